#pragma once

#include <QDialog>
#include <QPointer>

class PLCDb;
class QLineEdit;
class QPushButton;
class QTextEdit;

// Asks for a name and a description and backs up the current values of the
// controller's parameters (data type 0: the selected ones, or all of them
// when complete) or of its selected states (data type 1). Accepted once the
// backup exists; a failure is shown and the dialog stays. A controller gone
// while the backup waited for its values fails it like a silent one.
class PLCCreateBackupDlg : public QDialog
{
    Q_OBJECT

public:
    PLCCreateBackupDlg(PLCDb* plc, int dataType, bool complete, QWidget* parent = nullptr);

public slots:
    void updateControls();
    void onOK();

private:
    QPointer<PLCDb> m_plc; // the backup serves events while it waits
    int m_dataType;
    bool m_complete;
    QLineEdit* m_name;
    QTextEdit* m_description;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
