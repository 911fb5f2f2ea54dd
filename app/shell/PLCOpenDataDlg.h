#pragma once

#include <QDialog>

class PLCOpenDataDlgTable;
class QPushButton;
class QSortFilterProxyModel;
class SqlModelPLCList;

// The stored data ("Otevřít data"): every controller kept in the local
// database. Opens one as a stored-data tab (the caller does, with dbID after
// exec() accepted), imports and exports export files, deletes a controller
// with all its data.
class PLCOpenDataDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PLCOpenDataDlg(QWidget* parent = nullptr);
    // Saves the geometry and the table's header state.
    ~PLCOpenDataDlg() override;

    // The selected row's ID; 0 at first.
    int dbID = 0;

    PLCOpenDataDlgTable* table() const { return m_table; }

public slots:
    void updateControls();
    void onOpen();
    void onImport();
    void onExport();
    void onDelete();

private:
    bool reloadList();
    int selectedId() const;

    SqlModelPLCList* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    PLCOpenDataDlgTable* m_table = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
};
