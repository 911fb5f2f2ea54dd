#pragma once

#include <QDialog>

class PLCDb;
class QLineEdit;
class QPushButton;
class QTextEdit;

// Asks for a name and a description and backs up the current values of the
// controller's parameters (data type 0: the selected ones, or all of them
// when complete) or of its selected states (data type 1). Accepted once the
// backup exists; a failure is shown and the dialog stays.
class PLCCreateBackupDlg : public QDialog
{
    Q_OBJECT

public:
    PLCCreateBackupDlg(PLCDb* plc, int dataType, bool complete, QWidget* parent = nullptr);

public slots:
    void updateControls();
    void onOK();

private:
    PLCDb* m_plc;
    int m_dataType;
    bool m_complete;
    QLineEdit* m_name;
    QTextEdit* m_description;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
