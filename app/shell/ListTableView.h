#pragma once

#include <QTableView>

class QKeyEvent;
class QMouseEvent;

// The list table of the program's dialogs (device chooser, connection
// register, stored data, backup choice): a table of whole rows whose keys and
// double click act on rows.
//
// Keys count only while the table has a valid current index; without one a
// key is swallowed. A key with a modifier (other than the keypad one) goes to
// QTableView. Up and Down move one row and wrap around at the ends, Home and
// End go to the first and the last row; every other key goes to QTableView.
//
// A double click runs the dialog's default action (runDefaultAction(), which
// emits defaultActionRequested()) when the table has a valid current index
// and no modifier is held, or when only the keypad modifier is held; it never
// reaches QTableView.
class ListTableView : public QTableView
{
    Q_OBJECT

public:
    // `rowColumn`: the column of the cell that goToRow() makes current.
    explicit ListTableView(int rowColumn, QWidget* parent = nullptr);

    // Makes the cell (row, rowColumn) current when it exists, scrolls it into
    // view, selects its row and focuses the table; nothing when it does not.
    void goToRow(int row);

    int rowColumn() const { return m_rowColumn; }

signals:
    void defaultActionRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The dialog's default action; emits defaultActionRequested().
    virtual void runDefaultAction();

private:
    int m_rowColumn;
};
