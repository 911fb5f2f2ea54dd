#pragma once

#include <QDialog>
#include <QString>

class PLCOpenDlgTable;
class QPushButton;
class QSortFilterProxyModel;
class SqlModelPLCList;

// The connection register ("Registr připojení"): the controllers offered for
// connecting. The caller reads the chosen row's connection settings after
// exec() accepted; removing rows only stops offering them.
class PLCOpenDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PLCOpenDlg(QWidget* parent = nullptr);
    // Saves the geometry and the table's header state.
    ~PLCOpenDlg() override;

    // The values of the last single selected row.
    int connType = 0; // 0 TecoRoute, 1 direct
    QString url;
    QString user;
    QString userPassword;
    QString serialNumber;
    int authorization = 0;
    QString password;
    QString ip;
    ushort port = 0;
    int dbID = 0;

    PLCOpenDlgTable* table() const { return m_table; }

public slots:
    void updateControls();
    void onConnect();
    void onDelete();

private:
    bool reloadList();

    SqlModelPLCList* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    PLCOpenDlgTable* m_table = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_connect = nullptr;
    QPushButton* m_cancel = nullptr;
};
