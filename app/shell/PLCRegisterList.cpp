#include "PLCRegisterList.h"

#include "AppSettings.h"
#include "DBMSqlQuery.h"
#include "ListTableView.h"
#include "PLCDb.h"
#include "SqlModelPLCList.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace PLCRegisterList {

namespace {
constexpr int LastReadColumn = 15;
}

bool show(ListTableView* table, QAbstractItemView::SelectionMode mode, SqlModelPLCList* model,
          QSortFilterProxyModel* proxy, bool offeredOnly, const QStringList& titles, int firstHidden,
          const QString& headerKey)
{
    table->setSelectionMode(mode);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();

    DBMSqlQuery query;
    if (!PLCDb::loadPLCList(query, offeredOnly))
        return false;
    model->setQuery(query);
    proxy->setSourceModel(model);
    for (int i = 0; i < titles.size(); ++i)
        model->setHeaderData(i + 1, Qt::Horizontal, titles.at(i), Qt::EditRole);
    table->setModel(proxy);
    table->setSortingEnabled(true);
    table->hideColumn(0);
    for (int column = firstHidden; column <= LastReadColumn; ++column)
        table->hideColumn(column);
    table->horizontalHeader()->setSectionsMovable(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->restoreState(appSettings.value(headerKey).toByteArray());
    return true;
}

void goToId(ListTableView* table, const QSortFilterProxyModel* proxy, int id)
{
    int row = 0;
    for (int i = 0; i < proxy->rowCount(); ++i) {
        if (proxy->index(i, 0).data().toInt() == id)
            row = i;
    }
    table->goToRow(row);
}

} // namespace PLCRegisterList
