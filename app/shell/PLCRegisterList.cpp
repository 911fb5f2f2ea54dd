/*
 * Chains a query model, a sort proxy and a table view into the list of controllers, then hides
 * columns and restores the header. show() builds that chain and goToId() searches the finished
 * proxy, so show() has to come first. fitHeaderTexts() runs from the event loop once show() has
 * returned.
 */
#include "PLCRegisterList.h"

#include "AppSettings.h"
#include "DBMSqlQuery.h"
#include "HeaderStateFit.h"
#include "ListTableView.h"
#include "PLCDb.h"
#include "SqlModelPLCList.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace PLCRegisterList {

namespace {

constexpr int LastReadColumn = 15;

} // namespace

void fitHeaderTexts(QTableView* table)
{
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        // A hidden section reports size 0 and would otherwise be resized too.
        if (header->isSectionHidden(column))
            continue;
        const int need = header->sectionSizeHint(column);
        if (header->sectionSize(column) < need)
            header->resizeSection(column, need);
    }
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
    // Title 0 goes to column 1, past the ID. The query must be set first, because the model
    // refuses headers for columns it does not have.
    for (int i = 0; i < titles.size(); ++i)
        model->setHeaderData(i + 1, Qt::Horizontal, titles.at(i), Qt::EditRole);
    table->setModel(proxy);
    table->setSortingEnabled(true);
    table->hideColumn(0);
    // With firstHidden 12 this hides columns 12 to 15; with 16 it hides none.
    for (int column = firstHidden; column <= LastReadColumn; ++column)
        table->hideColumn(column);
    table->horizontalHeader()->setSectionsMovable(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Without a saved state the columns fit their headers and rows on the
    // first show; a saved width never cuts a header's text either.
    HeaderStateFit::restoreOrFit(table, appSettings.value(headerKey).toByteArray());
    // The table is the timer's context, so the call is dropped if the table is destroyed first.
    QTimer::singleShot(0, table, [table] { fitHeaderTexts(table); });
    return true;
}

void goToId(ListTableView* table, const QSortFilterProxyModel* proxy, int id)
{
    // Row 0 stays the answer when no ID matches. Rows are counted in the proxy's sorted order, the
    // same one the view shows.
    int row = 0;
    for (int i = 0; i < proxy->rowCount(); ++i) {
        if (proxy->index(i, 0).data().toInt() == id)
            row = i;
    }
    table->goToRow(row);
}

} // namespace PLCRegisterList
