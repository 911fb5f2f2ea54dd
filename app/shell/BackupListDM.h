#pragma once

#include <QSqlQueryModel>

class DBMSqlQuery;
class QSortFilterProxyModel;
class QTableView;

// The list of backups (PLCDb::loadBackupList) as the backup dialogs show it:
// column 4 as a short date and time, column 5 (the description) as its own
// tool tip.
class BackupListDM : public QSqlQueryModel
{
    Q_OBJECT

public:
    explicit BackupListDM(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The data() of every backup list model.
    static QVariant listData(const QSqlQueryModel& model, const QModelIndex& index, int role);

    // Puts the executed `query` into `model` with the list's headers in the
    // program's language, and shows it in `table` through `proxy`: sorted
    // by the stored values without regard to case, newest first, the ID
    // hidden, whole rows selected.
    static void showList(QSqlQueryModel* model, DBMSqlQuery& query, QSortFilterProxyModel* proxy,
                         QTableView* table);

    // The backup IDs of the rows selected in `table`, in the order of its
    // selection model.
    static QList<int> selectedIds(const QTableView* table);
};
