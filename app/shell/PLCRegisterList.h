#pragma once

#include <QAbstractItemView>

class ListTableView;
class QSortFilterProxyModel;
class QString;
class QStringList;
class QTableView;
class SqlModelPLCList;

// The register of controllers as the connection register and the
// stored-data dialog list it: column 0 holds the row's ID.
namespace PLCRegisterList {

// Sets the table to whole-row selection in `mode` without a vertical header,
// loads the register into `model` (only the rows offered for connecting when
// offeredOnly) and shows it through `proxy`, sortable, with `titles` over the
// columns from 1 on, without column 0 and without the columns from
// firstHidden to the last one a dialog reads (15). The header's state comes
// from the setting `headerKey`. False, with the table empty, when the
// register cannot be read.
bool show(ListTableView* table, QAbstractItemView::SelectionMode mode, SqlModelPLCList* model,
          QSortFilterProxyModel* proxy, bool offeredOnly, const QStringList& titles, int firstHidden,
          const QString& headerKey);

// Widens every shown column of `table` that is narrower than its header's
// text ("Verze software" beside a saved width).
void fitHeaderTexts(QTableView* table);

// Makes the row whose ID is `id` current; the first row when there is none.
void goToId(ListTableView* table, const QSortFilterProxyModel* proxy, int id);

} // namespace PLCRegisterList
