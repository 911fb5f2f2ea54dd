#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <log4qt/classlogger.h>

class PLC;
class PLCWParamsTable;

// The item delegate of the parameter and state table: paints the current row
// bold and the selected cell by page kind, and edits a value in place with an
// editor fitted to the structure's type (popups for phone numbers and time
// programs). Edited values are checked against the structure's limits and
// the range of its type and written through the structure; an editor left
// untouched writes nothing.
class EditorDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    EditorDelegate(PLC* plc, PLCWParamsTable* table, bool isParams);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Measured in bold, as the current row is painted, so that a column
    // fitted to its content does not cut the row the cursor is on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The text of a number as the controller's locale writes it (a '.' is
    // read as the decimal point too); false when it is not a number.
    static bool parseNumber(const QString& text, const QLocale& locale, double* value);
    // The four bytes of a dotted IPv4 address, each field read as a decimal
    // number, an empty field as 0; false when a field is not 0..255 or the
    // address has not four fields.
    static bool parseIp(const QString& text, QVariantList* bytes);

public slots:
    // Brings the table's open combo editor to the items of the moment (the
    // controller's or the program's language changed) over its whole cell;
    // the item the user chose stays chosen.
    void refreshOpenEditor();

private slots:
    void commitAndCloseEditor();
    void rollbackAndCloseEditor();

private:
    QPointer<PLC> m_plc;
    PLCWParamsTable* m_table;
    bool m_isParams;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
