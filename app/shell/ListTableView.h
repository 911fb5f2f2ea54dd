#pragma once

#include <QTableView>

// The key and mouse handling that the dialogs' list tables share (the relay
// device chooser, the connection register, the stored-data list, the backup
// chooser).
//
// A key is handled only while the table has a valid current index; otherwise
// it is swallowed. With a modifier other than none or the keypad's the key goes
// to the item view. Otherwise Up and Down move one row and wrap around, Home
// and End go to the first and the last row; other keys go to the item view.
// A double click asks for the dialog's default action
// (defaultActionRequested) when the table has a valid current index and no
// modifier, or exactly the keypad modifier, is held.
class ListTableView : public QTableView
{
    Q_OBJECT

public:
    // `goToColumn`: the column whose cell goToRow() makes current.
    explicit ListTableView(int goToColumn, QWidget* parent = nullptr);

    // Makes (row, goToColumn) current when it exists: scrolls it into view,
    // selects its row and focuses the table.
    void goToRow(int row);

signals:
    void defaultActionRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_goToColumn;
};
