#pragma once

#include "Enums.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

// The connect dialog's tab for a connection through the TecoRoute relay:
// server, relay user and password, the device name under which the relay
// knows the controller ("Vybrat" asks the relay for the account's devices),
// authorization and controller password.
class TecoRouteTab : public QWidget
{
    Q_OBJECT

public:
    explicit TecoRouteTab(QWidget* parent = nullptr);

    void getParams(QString& url, QString& user, QString& userPassword, QString& plcName,
                   Enums::Authorizations& authorization, QString& password) const;
    void setParams(const QString& url, const QString& user, const QString& userPassword, const QString& plcName,
                   Enums::Authorizations authorization, const QString& password);
    // "Vybrat" enabled exactly when the server and the user name are set.
    void updateControls();
    // True while the device list is being asked for.
    bool isRequestRunning() const { return m_requestRunning; }

signals:
    // A text change of the server, the user name or the device name.
    void paramsChanged();
    // The device-list request starts (true) or has ended (false).
    void requestRunningChanged(bool running);

public slots:
    // Asks the relay for the account's devices and lets the user pick one
    // into the device name; does nothing while a request runs.
    void selectPLCFromTecoRoute();

private:
    void setRequestRunning(bool running);

    QLineEdit* m_url;
    QLineEdit* m_user;
    QLineEdit* m_userPassword;
    QLineEdit* m_plcName;
    QPushButton* m_selectButton;
    QComboBox* m_authorization;
    QLineEdit* m_password;
    bool m_requestRunning = false;
};
