#include "ListTableView.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

ListTableView::ListTableView(int goToColumn, QWidget* parent)
    : QTableView(parent)
    , m_goToColumn(goToColumn)
{
}

void ListTableView::goToRow(int row)
{
    if (!model())
        return;
    const QModelIndex index = model()->index(row, m_goToColumn);
    if (!index.isValid())
        return;
    // Through the selection model: the view's own calls would toggle the
    // row in a multi-selection list and move the current cell to column 0.
    QItemSelectionModel* selection = selectionModel();
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    const QItemSelectionModel::SelectionFlags select =
        selectionMode() == MultiSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    selection->select(index, select | QItemSelectionModel::Rows);
    setFocus();
}

void ListTableView::keyPressEvent(QKeyEvent* event)
{
    if (!currentIndex().isValid()) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers != Qt::NoModifier && modifiers != Qt::KeypadModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int rows = model()->rowCount();
    const int row = currentIndex().row();
    switch (event->key()) {
    case Qt::Key_Up:
        goToRow(row > 0 ? row - 1 : rows - 1);
        break;
    case Qt::Key_Down:
        goToRow(row + 1 < rows ? row + 1 : 0);
        break;
    case Qt::Key_Home:
        goToRow(0);
        break;
    case Qt::Key_End:
        goToRow(rows - 1);
        break;
    default:
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ListTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (currentIndex().isValid() && (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier))
        emit defaultActionRequested();
    event->accept();
}
