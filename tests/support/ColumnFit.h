#pragma once

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <algorithm>

// The shown columns of a table whose width is not the one a fit to the texts
// of the moment gives: the header's text and the cells', as a first show
// (QTableView::resizeColumnsToContents) fits them. Each entry names the
// column's header, its width and the fit.
inline QStringList unfittedColumns(QTableView* table)
{
    QStringList unfitted;
    QHeaderView* header = table->horizontalHeader();
    const QAbstractItemView* view = table; // sizeHintForColumn is public here
    for (int column = 0; column < header->count(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        const int fit = std::max(header->isHidden() ? 0 : header->sectionSizeHint(column),
                                 view->sizeHintForColumn(column));
        if (table->columnWidth(column) != fit)
            unfitted << QStringLiteral("%1 (%2, fit %3)")
                            .arg(table->model()->headerData(column, Qt::Horizontal).toString())
                            .arg(table->columnWidth(column))
                            .arg(fit);
    }
    return unfitted;
}
