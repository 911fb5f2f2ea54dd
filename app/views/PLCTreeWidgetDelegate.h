#pragma once

#include <QStyledItemDelegate>

class QTreeWidget;

// Paints the mark columns (1 and 2) of the menu tree with the icon at the
// left, vertically centred.
class PLCTreeWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PLCTreeWidgetDelegate(QTreeWidget* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeWidget* m_tree;
};
