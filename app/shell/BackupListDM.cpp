/*
 * Shows a backup query in a table through a sorting proxy. Display text and stored value are kept
 * apart by role: the view gets a localised date while the proxy sorts by the raw value. The ID
 * column stays in the model though hidden, and selectedIds() reads it back.
 */
#include "BackupListDM.h"

#include "DBMSqlQuery.h"
#include "PLCDb.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace {

// These positions must match the column order of the query given to showList().
enum Column { ColDateTime = 4, ColDescription = 5, ColId = 6 };

} // namespace

BackupListDM::BackupListDM(QObject* parent)
    : QSqlQueryModel(parent)
{
}

QVariant BackupListDM::data(const QModelIndex& index, int role) const
{
    return listData(*this, index, role);
}

QVariant BackupListDM::listData(const QSqlQueryModel& model, const QModelIndex& index, int role)
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole && index.column() == ColDateTime) {
        // The qualified call bypasses the virtual data(); a plain one would come back here through
        // BackupListDM::data() without end.
        const QDateTime time = PLCDb::parseStoredDateTime(model.QSqlQueryModel::data(index, Qt::EditRole).toString());
        return QLocale::system().toString(time, QLocale::ShortFormat);
    }
    if (role == Qt::ToolTipRole && index.column() == ColDescription)
        return model.QSqlQueryModel::data(index, Qt::EditRole);
    return model.QSqlQueryModel::data(index, role);
}

void BackupListDM::showList(QSqlQueryModel* model, DBMSqlQuery& query, QSortFilterProxyModel* proxy,
                            QTableView* table)
{
    model->setQuery(query);
    // The whole list, so that sorting and the last row see every backup.
    while (model->canFetchMore())
        model->fetchMore();
    // One translation of the headers wherever the list is shown.
    const QString headers[] = {tr("Zařízení"), tr("Sériové číslo"), tr("Název zálohy"),
                               tr("Typ zálohy"), tr("Datum a čas"), tr("Popis")};
    for (int column = 0; column < 6; ++column)
        model->setHeaderData(column, Qt::Horizontal, headers[column], Qt::EditRole);

    proxy->setSourceModel(model);
    // Sorting by the display role would order the dates as localised text, not by their stored
    // form.
    proxy->setSortRole(Qt::EditRole);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // The table needs its model first, since sorting, hiding and resizing below address its
    // columns.
    table->setModel(proxy);
    table->setSortingEnabled(true);
    table->sortByColumn(ColDateTime, Qt::DescendingOrder);
    table->setColumnHidden(ColId, true);
    for (int column = 0; column <= ColDateTime; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // With the ID hidden, the last visible column is the description, which takes the remaining
    // width.
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
}

QList<int> BackupListDM::selectedIds(const QTableView* table)
{
    QList<int> ids;
    // A table has no selection model until it is given a model; the result is then empty.
    const QItemSelectionModel* selection = table->selectionModel();
    if (!selection)
        return ids;
    for (const QModelIndex& row : selection->selectedRows())
        ids << row.sibling(row.row(), ColId).data(Qt::DisplayRole).toInt();
    return ids;
}
