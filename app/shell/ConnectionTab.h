#pragma once

#include "Enums.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// The connect dialog's tab for a direct connection over the local network:
// authorization, password, IP address and UDP port.
class ConnectionTab : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionTab(QWidget* parent = nullptr);

    // The authorization is aut_User when no item is current; the port is 0
    // when its text is empty or no 16-bit number.
    void getParams(Enums::Authorizations& authorization, QString& password, QString& ip, ushort& port) const;
    void setParams(Enums::Authorizations authorization, const QString& password, const QString& ip, ushort port);
    // Enables or disables the four inputs.
    void setInputsEnabled(bool enabled);
    // Re-polishes the address and port edits, so that the red text of input
    // their validator does not accept follows the text.
    void repolish();

signals:
    // A text change of the address or the port.
    void paramsChanged();

private:
    QComboBox* m_authorization;
    QLineEdit* m_password;
    QLineEdit* m_ip;
    QLineEdit* m_port;
};
