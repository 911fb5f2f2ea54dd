/*
 * Lets the standard delegate draw the history cells after moving the icon of a value column above
 * its text.
 */
#include "PLCHistoryListDelegate.h"

#include "PLCHistoryListDM.h"

#include <QTableView>

PLCHistoryListDelegate::PLCHistoryListDelegate(QTableView* table)
    : QStyledItemDelegate(table)
    , m_table(table)
{
}

void PLCHistoryListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The base paint() fills its own copy from the index again but keeps the decoration position
    // and alignment set here.
    if (index.column() >= PLCHistoryListDM::FirstValueColumn) {
        opt.decorationAlignment = Qt::AlignHCenter | Qt::AlignBottom;
        opt.decorationPosition = QStyleOptionViewItem::Top;
    }
    QStyledItemDelegate::paint(painter, opt, index);
}
