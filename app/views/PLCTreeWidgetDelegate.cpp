#include "PLCTreeWidgetDelegate.h"

#include <QTreeWidget>

PLCTreeWidgetDelegate::PLCTreeWidgetDelegate(QTreeWidget* tree)
    : QStyledItemDelegate(tree)
    , m_tree(tree)
{
}

void PLCTreeWidgetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (index.column() == 1 || index.column() == 2) {
        opt.decorationAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.decorationPosition = QStyleOptionViewItem::Right;
    }
    // The base class initialises its own copy from the index again; hand it
    // the adjusted one through the widget's style directly.
    const QWidget* widget = opt.widget ? opt.widget : m_tree;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    else
        QStyledItemDelegate::paint(painter, opt, index);
}
