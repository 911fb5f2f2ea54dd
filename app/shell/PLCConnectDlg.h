#pragma once

#include "Enums.h"

#include <QDialog>

class ConnectionTab;
class PLCDb;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TecoRouteTab;

// Connects to a controller, directly (tab "Přímé připojení") or through the
// TecoRoute relay (tab "TecoRoute"). "Připojit" makes the controller object on
// the first attempt and reuses it for every further one; Accepted means
// connected. The caller takes plc() in either case: it owns a connected
// controller after Accepted, and deletes the object after Rejected.
//
// While a connect, a relay trial log-in or a device-list request runs (each
// waits in a local event loop) the dialog is busy: tabs, check boxes and
// buttons are disabled and neither Escape, "Storno", a further connectToPLC()
// nor "Vybrat" has any effect, so that nothing runs inside the running
// attempt or ends the dialog under it.
class PLCConnectDlg : public QDialog
{
    Q_OBJECT

public:
    // Direct connection: the direct tab filled and current.
    PLCConnectDlg(Enums::Authorizations authorization, const QString& password, const QString& ip, ushort port,
                  QWidget* parent = nullptr, bool autoConnect = false);
    // Relay connection: the TecoRoute tab filled and current.
    PLCConnectDlg(const QString& url, const QString& user, const QString& userPassword, const QString& plcName,
                  Enums::Authorizations authorization, const QString& password, QWidget* parent = nullptr,
                  bool autoConnect = false);

    // The controller object of the first connect attempt; null before it.
    PLCDb* plc() const { return m_plc; }
    bool isBusy() const { return m_busy != Idle; }

public slots:
    // Connects through the current tab; nothing while busy.
    void connectToPLC();
    // Nothing while busy.
    void reject() override;

protected slots:
    // "Připojit" follows the current tab's fields; nothing while busy.
    void updateControls();

private slots:
    void onRelayRequestRunning(bool running);

private:
    enum Busy { Idle, Asking, Connecting };

    void build(bool autoConnect);
    // Idle enables everything and hides the busy bar; Asking (a relay
    // question) disables and shows only the wait cursor; Connecting disables
    // and runs the busy bar.
    void setBusy(Busy busy);
    void connectDirect();
    void connectTecoRoute();
    // After a failed attempt: when a shutdown ended it, closes the dialog
    // (Rejected) without a message and returns true.
    bool closedForShutdown();
    void showConnectError();

    PLCDb* m_plc = nullptr;
    QTabWidget* m_tabWidget;
    ConnectionTab* m_connectionTab;
    TecoRouteTab* m_tecoRouteTab;
    QCheckBox* m_rememberPassword;
    QCheckBox* m_writeToRegister;
    QProgressBar* m_busyBar;
    QLabel* m_busyLabel;
    QPushButton* m_connectButton;
    QPushButton* m_cancelButton;
    Busy m_busy = Idle;
};
