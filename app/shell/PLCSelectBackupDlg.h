#pragma once

#include <QDialog>
#include <QList>

class BackupListDM;
class PLCDb;
class PLCSelectBackupDlgTable;
class QPushButton;
class QSortFilterProxyModel;

// Lists the parameter (data type 0) or state (1) backups that fit the
// controller and lets the user choose one (to compare with or to open) or,
// in delete mode, several (a click toggles a row). Accepted only with at
// least one backup chosen; the IDs are in selectedIds. Does nothing to the
// backups itself.
class PLCSelectBackupDlg : public QDialog
{
    Q_OBJECT

public:
    PLCSelectBackupDlg(PLCDb* plc, int dataType, bool deleteMode, QWidget* parent = nullptr);
    ~PLCSelectBackupDlg() override;

    // Refused while no backup is chosen (a double click in delete mode may
    // have just deselected the last row).
    void accept() override;

    QList<int> selectedIds;

public slots:
    void updateControls();

private:
    bool m_deleteMode;
    PLCDb* m_plc;
    int m_dataType;
    BackupListDM* m_model;
    QSortFilterProxyModel* m_proxy;
    PLCSelectBackupDlgTable* m_table;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
