#pragma once

#include <QStyledItemDelegate>

class QTableView;

// Paints the history table: the icons of the value columns stand centred
// above their text.
class PLCHistoryListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PLCHistoryListDelegate(QTableView* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTableView* m_table;
};
