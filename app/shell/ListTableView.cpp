/*
 * Turns the navigation keys into a target row and leaves the move to goToRow, which sets the
 * current cell first, then the selection, then the focus. A double click goes through the virtual
 * runDefaultAction, so a subclass can replace the action without touching the event handling.
 */
#include "ListTableView.h"

#include <QKeyEvent>
#include <QMouseEvent>

ListTableView::ListTableView(int rowColumn, QWidget* parent)
    : QTableView(parent)
    , m_rowColumn(rowColumn)
{
}

void ListTableView::goToRow(int row)
{
    if (!model())
        return;
    const QModelIndex index = model()->index(row, m_rowColumn);
    // A row outside the model gives an invalid index; current cell, selection and focus then stay
    // as they were.
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    // QTableView::selectRow would move the current cell to the first column.
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setFocus();
}

void ListTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((currentIndex().isValid() && modifiers == Qt::NoModifier) || modifiers == Qt::KeypadModifier)
        runDefaultAction();
    event->accept();
}

void ListTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model()) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers != Qt::NoModifier && modifiers != Qt::KeypadModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    // With 5 rows last is 4: Down on row 4 goes to 0, Up on row 0 goes to 4.
    const int last = model()->rowCount() - 1;
    const int row = current.row();
    switch (event->key()) {
    case Qt::Key_Up:
        goToRow(row > 0 ? row - 1 : last);
        break;
    case Qt::Key_Down:
        goToRow(row < last ? row + 1 : 0);
        break;
    case Qt::Key_Home:
        goToRow(0);
        break;
    case Qt::Key_End:
        goToRow(last);
        break;
    default:
        // The base class decides whether the event is accepted, hence the return before accept().
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ListTableView::runDefaultAction()
{
    emit defaultActionRequested();
}
