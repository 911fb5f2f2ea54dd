/*
 * Collects what a relay connection needs and can fill in the device name by asking the relay. The
 * fields themselves hold the values; getParams() and setParams() move all six at once. The device
 * request runs from the button through a temporary relay client, whose results are copied before
 * it is closed, and ends in an error message or a chooser dialog. A running flag keeps a second
 * request from starting meanwhile.
 */
#include "TecoRouteTab.h"

#include "AppSettings.h"
#include "AuthorizationCombo.h"
#include "PLCSelectFromTecoRouteDlg.h"
#include "Prompts.h"
#include "TecoRouteComm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

TecoRouteTab::TecoRouteTab(QWidget* parent)
    : QWidget(parent)
    , m_url(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_userPassword(new QLineEdit(this))
    , m_plcName(new QLineEdit(this))
    , m_selectButton(new QPushButton(tr("Vybrat"), this))
    , m_authorization(new QComboBox(this))
    , m_password(new QLineEdit(this))
{
    m_url->setObjectName(QStringLiteral("url"));
    m_user->setObjectName(QStringLiteral("user"));
    m_userPassword->setObjectName(QStringLiteral("userPassword"));
    m_plcName->setObjectName(QStringLiteral("plcName"));
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    m_authorization->setObjectName(QStringLiteral("authorization"));
    m_password->setObjectName(QStringLiteral("password"));

    // Only a starting value: edits made in this tab are not written back to the setting.
    m_url->setText(appSettings.value(QStringLiteral("tecoRouteUri"), QString::fromLatin1(TecoRouteComm::m_defaultUrl))
                       .toString());
    m_userPassword->setEchoMode(QLineEdit::Password);
    m_password->setEchoMode(QLineEdit::Password);
    fillAuthorizationCombo(m_authorization);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_plcName);
    nameRow->addWidget(m_selectButton);

    auto* form = new QFormLayout(this);
    form->addRow(tr("TecoRoute server:"), m_url);
    form->addRow(tr("Uživatelské jméno:"), m_user);
    form->addRow(tr("Uživatelské heslo:"), m_userPassword);
    form->addRow(tr("Jméno zařízení:"), nameRow);
    form->addRow(tr("Autorizace:"), m_authorization);
    form->addRow(tr("Heslo:"), m_password);

    // These three connections follow the initial setText(), so building the tab sends no
    // paramsChanged(). Passwords and authorization send none at all.
    connect(m_url, &QLineEdit::textChanged, this, &TecoRouteTab::paramsChanged);
    connect(m_user, &QLineEdit::textChanged, this, &TecoRouteTab::paramsChanged);
    connect(m_plcName, &QLineEdit::textChanged, this, &TecoRouteTab::paramsChanged);
    connect(m_selectButton, &QPushButton::clicked, this, &TecoRouteTab::selectPLCFromTecoRoute);
    // Sets the button's first state. The tab does not repeat this when a text changes, so a
    // listener of paramsChanged() has to call updateControls().
    updateControls();
}

void TecoRouteTab::getParams(QString& url, QString& user, QString& userPassword, QString& plcName,
                             Enums::Authorizations& authorization, QString& password) const
{
    url = m_url->text();
    user = m_user->text();
    userPassword = m_userPassword->text();
    plcName = m_plcName->text();
    authorization = authorizationOf(m_authorization);
    password = m_password->text();
}

void TecoRouteTab::setParams(const QString& url, const QString& user, const QString& userPassword,
                             const QString& plcName, Enums::Authorizations authorization, const QString& password)
{
    m_url->setText(url);
    m_user->setText(user);
    m_userPassword->setText(userPassword);
    m_plcName->setText(plcName);
    // The enum value is used directly as a row index, so fillAuthorizationCombo() must add its
    // entries in the order of Enums::Authorizations.
    m_authorization->setCurrentIndex(int(authorization));
    m_password->setText(password);
}

void TecoRouteTab::updateControls()
{
    m_selectButton->setEnabled(!m_url->text().isEmpty() && !m_user->text().isEmpty());
}

void TecoRouteTab::setRequestRunning(bool running)
{
    // Set before the signal, so that a listener calling isRequestRunning() already gets the new
    // value.
    m_requestRunning = running;
    emit requestRunningChanged(running);
}

void TecoRouteTab::selectPLCFromTecoRoute()
{
    // Nothing while a request runs, nor while the dialog is busy connecting
    // (it disables the tab then).
    if (m_requestRunning || !isEnabled())
        return;
    QString url, user, userPassword, plcName, password;
    Enums::Authorizations authorization;
    // getParams() fills all six values, but the request uses just the server, the user and the
    // user's password.
    getParams(url, user, userPassword, plcName, authorization, password);

    // The device name "?" asks the relay for the account's device list.
    setRequestRunning(true);
    setCursor(Qt::WaitCursor);
    auto relay = std::make_unique<TecoRouteComm>(url, user, userPassword, QStringLiteral("?"), QString());
    relay->init();
    relay->routeConnect();
    unsetCursor();
    // State, error and items are copied out here because the client is closed and deleted before
    // they are judged.
    const TecoRouteComm::TRouteCommState state = relay->commState();
    const int error = relay->lastError();
    const QStringList items = relay->getPlcItems();
    relay->routeClose();
    relay->quit();
    relay.reset();
    // Ended before any message or chooser opens, so listeners do not count the time the user
    // spends in those dialogs as a running request.
    setRequestRunning(false);

    // A relay error word keeps the state Select: it is a failure all the same.
    if (state != TecoRouteComm::Select || error != TecoRouteComm::HttpDataOk) {
        Prompts::critical(this, QString(),
                          tr("Chyba připojení k zařízení přes TecoRoute server!\n\nPopis chyby: ")
                              + TecoRouteComm::errorText(error));
        return;
    }
    PLCSelectFromTecoRouteDlg dlg(this, items);
    // Leaving the chooser without accepting keeps the old device name. An accepted name that
    // differs from it sends paramsChanged() through the field's textChanged.
    if (dlg.exec() == QDialog::Accepted)
        m_plcName->setText(dlg.selectedName());
}
