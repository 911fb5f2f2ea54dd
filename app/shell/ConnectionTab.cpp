/*
 * Builds the form for a direct connection and moves its four values in and out together. The
 * validators set in the constructor act on typing, while getParams does not consult them and
 * returns the address text as it stands. Changes of address or port leave as paramsChanged, and
 * repolish then refreshes the look of those two edits.
 */
#include "ConnectionTab.h"

#include "AuthorizationCombo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QStyle>

namespace {

// Each part is up to 199, 200 to 249 or 250 to 255: 249 fits the second alternative, 256 fits
// none.
const char* const IpPattern = "((1{0,1}[0-9]{0,2}|2[0-4]{1,1}[0-9]{1,1}|25[0-5]{1,1})\\.){3,3}"
                              "(1{0,1}[0-9]{0,2}|2[0-4]{1,1}[0-9]{1,1}|25[0-5]{1,1})";

void repolishWidget(QWidget* widget)
{
    // A style sheet rule is not matched again by itself when a property it tests changes; dropping
    // the style first makes polish match afresh.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

ConnectionTab::ConnectionTab(QWidget* parent)
    : QWidget(parent)
    , m_authorization(new QComboBox(this))
    , m_password(new QLineEdit(this))
    , m_ip(new QLineEdit(this))
    , m_port(new QLineEdit(this))
{
    m_authorization->setObjectName(QStringLiteral("authorization"));
    m_password->setObjectName(QStringLiteral("password"));
    m_ip->setObjectName(QStringLiteral("ip"));
    m_port->setObjectName(QStringLiteral("port"));

    fillAuthorizationCombo(m_authorization);
    m_password->setEchoMode(QLineEdit::Password);
    m_ip->setValidator(
        new QRegExpValidator(QRegExp(QString::fromLatin1(IpPattern), Qt::CaseSensitive), m_ip));
    m_port->setValidator(new QIntValidator(1, 65535, m_port));

    auto* form = new QFormLayout(this);
    form->addRow(tr("Autorizace:"), m_authorization);
    form->addRow(tr("Heslo:"), m_password);
    form->addRow(tr("IP adresa:"), m_ip);
    form->addRow(tr("Port:"), m_port);

    // textChanged fires for setText too, so setParams can emit paramsChanged twice, first with the
    // new address beside the old port.
    connect(m_ip, &QLineEdit::textChanged, this, &ConnectionTab::paramsChanged);
    connect(m_port, &QLineEdit::textChanged, this, &ConnectionTab::paramsChanged);
}

void ConnectionTab::getParams(Enums::Authorizations& authorization, QString& password, QString& ip,
                              ushort& port) const
{
    authorization = authorizationOf(m_authorization);
    password = m_password->text();
    ip = m_ip->text();
    bool ok = false;
    port = m_port->text().toUShort(&ok);
    if (!ok)
        port = 0;
}

void ConnectionTab::setParams(Enums::Authorizations authorization, const QString& password, const QString& ip,
                              ushort port)
{
    // The enum value is used as the row, so the combo's rows must follow the enum values from 0.
    m_authorization->setCurrentIndex(int(authorization));
    m_password->setText(password);
    m_ip->setText(ip);
    m_port->setText(QString::number(port));
}

void ConnectionTab::setInputsEnabled(bool enabled)
{
    m_authorization->setEnabled(enabled);
    m_password->setEnabled(enabled);
    m_ip->setEnabled(enabled);
    m_port->setEnabled(enabled);
}

void ConnectionTab::repolish()
{
    repolishWidget(m_ip);
    repolishWidget(m_port);
}
