/*
 * Collects the parameters of a direct or a relayed connection and keeps the dialog open until a
 * connection succeeds or the user gives up. Both constructors build the same widgets and then fill
 * and select one tab, and connectToPLC follows whichever tab is current. m_busy is the shared
 * state: it locks the controls, blocks a second attempt and keeps the dialog from being dismissed
 * meanwhile. After a failed attempt the state returns to Idle before a message is shown, so the
 * user can correct the input and try again with the same m_plc.
 */
#include "PLCConnectDlg.h"

#include "CenteredButtonRow.h"
#include "ConnectionTab.h"
#include "EventLoopWait.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "Prompts.h"
#include "TecoRouteComm.h"
#include "TecoRouteTab.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <log4qt/logger.h>

#include <memory>

namespace {
// Limits the direct attempt alone; the relay calls are given no time-out here.
constexpr int DirectConnectTimeoutMs = 6000;
}

PLCConnectDlg::PLCConnectDlg(Enums::Authorizations authorization, const QString& password, const QString& ip,
                             ushort port, QWidget* parent, bool autoConnect)
    : QDialog(parent)
{
    // build() has to come first, as it creates the tabs that setParams fills. The final
    // updateControls judges the button by the filled-in values.
    build(autoConnect);
    m_connectionTab->setParams(authorization, password, ip, port);
    m_tabWidget->setCurrentWidget(m_connectionTab);
    updateControls();
}

PLCConnectDlg::PLCConnectDlg(const QString& url, const QString& user, const QString& userPassword,
                             const QString& plcName, Enums::Authorizations authorization, const QString& password,
                             QWidget* parent, bool autoConnect)
    : QDialog(parent)
{
    build(autoConnect);
    m_tecoRouteTab->setParams(url, user, userPassword, plcName, authorization, password);
    m_tabWidget->setCurrentWidget(m_tecoRouteTab);
    updateControls();
}

void PLCConnectDlg::build(bool autoConnect)
{
    setWindowTitle(tr("Připojení k zařízení"));
    // Only the dialog's own buttons (or Escape) end it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                   & ~(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint));
    resize(400, 180);

    m_tabWidget = new QTabWidget(this);
    m_connectionTab = new ConnectionTab;
    m_tecoRouteTab = new TecoRouteTab;
    m_tabWidget->addTab(m_connectionTab, tr("Přímé připojení"));
    m_tabWidget->addTab(m_tecoRouteTab, tr("TecoRoute"));
    m_rememberPassword = new QCheckBox(this);
    m_writeToRegister = new QCheckBox(this);
    m_rememberPassword->setChecked(true);
    m_writeToRegister->setChecked(true);
    m_busyBar = new QProgressBar(this);
    m_busyLabel = new QLabel(tr("Připojování"), this);
    m_connectButton = new QPushButton(tr("Připojit"), this);
    m_cancelButton = new QPushButton(tr("Storno"), this);

    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_rememberPassword->setObjectName(QStringLiteral("rememberPassword"));
    m_writeToRegister->setObjectName(QStringLiteral("writeToRegister"));
    m_busyBar->setObjectName(QStringLiteral("busyBar"));
    m_busyLabel->setObjectName(QStringLiteral("busyLabel"));
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QFormLayout;
    form->addRow(m_busyLabel, m_busyBar);
    form->addRow(tr("Zapamatovat heslo"), m_rememberPassword);
    form->addRow(tr("Zapsat do registru připojení"), m_writeToRegister);
    auto* buttons = centeredButtonRow({m_connectButton, m_cancelButton});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabWidget);
    layout->addLayout(form);
    layout->addSpacing(20);
    layout->addLayout(buttons);
    m_connectButton->setDefault(true);

    connect(m_connectButton, &QPushButton::clicked, this, &PLCConnectDlg::connectToPLC);
    connect(m_cancelButton, &QPushButton::clicked, this, &PLCConnectDlg::reject);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &PLCConnectDlg::updateControls);
    connect(m_connectionTab, &ConnectionTab::paramsChanged, this, &PLCConnectDlg::updateControls);
    connect(m_tecoRouteTab, &TecoRouteTab::paramsChanged, this, &PLCConnectDlg::updateControls);
    connect(m_tecoRouteTab, &TecoRouteTab::requestRunningChanged, this, &PLCConnectDlg::onRelayRequestRunning);

    updateControls();
    setBusy(Idle);

    // Queued, because build() runs before the constructor has filled in the parameters. A direct
    // call would try to connect with an empty form.
    if (autoConnect)
        QMetaObject::invokeMethod(this, "connectToPLC", Qt::QueuedConnection);
}

// Enables the connect button when the current tab has what it cannot do without: an address and a
// non-zero port, or the relay's URL, user and controller name. Passwords may be empty.
void PLCConnectDlg::updateControls()
{
    // Typing or a tab change reported during an attempt must not enable the button again; setBusy
    // calls this method once the state is Idle.
    if (m_busy != Idle)
        return;
    if (m_tabWidget->currentWidget() == m_connectionTab) {
        Enums::Authorizations authorization;
        QString password, ip;
        ushort port = 0;
        m_connectionTab->getParams(authorization, password, ip, port);
        m_connectButton->setEnabled(!ip.isEmpty() && port != 0);
        m_connectionTab->repolish();
    } else {
        QString url, user, userPassword, plcName, password;
        Enums::Authorizations authorization;
        m_tecoRouteTab->getParams(url, user, userPassword, plcName, authorization, password);
        m_connectButton->setEnabled(!url.isEmpty() && !user.isEmpty() && !plcName.isEmpty());
        m_tecoRouteTab->updateControls();
    }
}

void PLCConnectDlg::setBusy(Busy busy)
{
    // Stored first, since updateControls returns early for any other state than Idle.
    m_busy = busy;
    const bool on = busy == Idle;
    m_tabWidget->setEnabled(on);
    m_rememberPassword->setEnabled(on);
    m_writeToRegister->setEnabled(on);
    m_connectButton->setEnabled(on);
    m_cancelButton->setEnabled(on);
    m_busyBar->setVisible(busy == Connecting);
    m_busyLabel->setVisible(busy == Connecting);
    // A range of 0 to 0 makes the bar show activity without a percentage, as the length of an
    // attempt is unknown.
    if (busy == Connecting)
        m_busyBar->setRange(0, 0);
    // The button was enabled above with the rest; this takes it back if the input is incomplete.
    if (on)
        updateControls();
}

// For requests the relay tab makes itself. connectToPLC refuses to start while one runs, so the
// Idle at its end does not unlock the dialog in the middle of a connect.
void PLCConnectDlg::onRelayRequestRunning(bool running)
{
    setBusy(running ? Asking : Idle);
}

// Reached by the cancel button and by Escape, which ignores that the button is disabled. The test
// keeps the dialog alive while an attempt still uses its members.
void PLCConnectDlg::reject()
{
    if (m_busy != Idle || m_tecoRouteTab->isRequestRunning())
        return;
    QDialog::reject();
}

// The test is needed besides the disabled button, because the queued automatic start does not go
// through the button.
void PLCConnectDlg::connectToPLC()
{
    if (m_busy != Idle || m_tecoRouteTab->isRequestRunning())
        return;
    if (m_tabWidget->currentWidget() == m_connectionTab)
        connectDirect();
    else
        connectTecoRoute();
}

void PLCConnectDlg::connectDirect()
{
    // Made at the first attempt and kept for later ones. Its last error is read by
    // showConnectError, so it has to exist before that is called.
    if (!m_plc)
        m_plc = new PLCDb(nullptr);
    setBusy(Connecting);
    Enums::Authorizations authorization;
    QString password, ip;
    ushort port = 0;
    m_connectionTab->getParams(authorization, password, ip, port);
    if (!m_plc->connectEpsNet(authorization, password, ip, port, DirectConnectTimeoutMs,
                              m_rememberPassword->isChecked(), m_writeToRegister->isChecked())) {
        setBusy(Idle);
        if (!closedForShutdown())
            showConnectError();
        return;
    }
    accept();
}

// Works in two stages, a trial log-in at the relay and then the real connection through m_plc. A
// refusal in the first stage is explained with TecoRouteComm's texts, one in the second with the
// controller's.
void PLCConnectDlg::connectTecoRoute()
{
    QString url, user, userPassword, plcName, password;
    Enums::Authorizations authorization;
    m_tecoRouteTab->getParams(url, user, userPassword, plcName, authorization, password);

    // A trial log-in first, so that a relay refusal gets the relay's own words.
    setBusy(Asking);
    setCursor(Qt::WaitCursor);
    auto relay = std::make_unique<TecoRouteComm>(url, user, userPassword, plcName, QString());
    relay->init();
    relay->routeConnect();
    unsetCursor();
    // State and error are read before the session is closed and the object destroyed; later there
    // would be nothing to ask. Data is the only state that counts as success.
    const bool selected = relay->commState() == TecoRouteComm::Data;
    const int relayError = relay->lastError();
    // The trial session is ended before m_plc opens its own, so the two do not exist side by side.
    relay->routeClose();
    relay->quit();
    relay.reset();
    if (!selected) {
        setBusy(Idle);
        if (closedForShutdown())
            return;
        Prompts::critical(this, QString(),
                          tr("Chyba připojení k zařízení přes TecoRoute server!\n\nPopis chyby: ")
                              + TecoRouteComm::errorText(relayError));
        return;
    }

    if (!m_plc)
        m_plc = new PLCDb(nullptr);
    // The state goes from Asking to Connecting without passing Idle, so the controls stay locked
    // between the stages and only the busy bar appears.
    setBusy(Connecting);
    if (!m_plc->connectTecoRoute(url, user, userPassword, plcName, authorization, password,
                                 m_rememberPassword->isChecked(), m_writeToRegister->isChecked())) {
        setBusy(Idle);
        if (!closedForShutdown())
            showConnectError();
        return;
    }
    accept();
}

// True means that the dialog has already been rejected, and the caller must return without a
// message. The callers ask only after a failed attempt, so a connection that succeeded is still
// accepted.
bool PLCConnectDlg::closedForShutdown()
{
    // The program is closing for a termination signal: the attempt was cut
    // short, not refused, and a message box would keep the program alive.
    if (!EventLoopWait::shutdownRequested())
        return false;
    Log4Qt::Logger::logger("PLCConnectDlg")->info("The connect was ended by the shutdown: the dialog closes without an error message.");
    // Calls the base class directly, so the busy test of this class's reject() cannot hold the
    // dialog open.
    QDialog::reject();
    return true;
}

void PLCConnectDlg::showConnectError()
{
    Prompts::critical(this, QString(),
                      tr("Chyba připojení k zařízení!\n\nPopis chyby: ")
                          + MainWindowApi::plcErrorText(m_plc->lastError()));
}
