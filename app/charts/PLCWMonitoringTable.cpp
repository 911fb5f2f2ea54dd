/*
 * Gives the monitoring list its keyboard and mouse handling. Plain keys move a whole-row selection
 * through selectRow() or open the chart through the page; keys with other modifiers go to the
 * table's own handling.
 */
#include "PLCWMonitoringTable.h"

#include "PLCWMonitoring.h"

#include <QKeyEvent>

PLCWMonitoringTable::PLCWMonitoringTable(PLCWMonitoring* page)
    : QTableView(nullptr)
    , m_page(page)
{
}

void PLCWMonitoringTable::selectRow(int row)
{
    // A missing model or a row out of range gives an invalid index; the old selection is cleared
    // even then.
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (selectionModel())
        selectionModel()->clearSelection();
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    QTableView::selectRow(row);
    setFocus();
}

void PLCWMonitoringTable::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Without a current row the key is swallowed, so the code below can rely on a model with at
    // least one row.
    if (!current.isValid())
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Keys of the numeric pad carry KeypadModifier and count as plain keys.
    if (mods != Qt::NoModifier && mods != Qt::KeypadModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int rows = model()->rowCount();
    const int row = current.row();
    switch (event->key()) {
    case Qt::Key_Up:
        // With 5 rows, Up on row 0 goes to row 4, and Down on row 4 to row 0.
        selectRow(row > 0 ? row - 1 : rows - 1);
        break;
    case Qt::Key_Down:
        selectRow(row < rows - 1 ? row + 1 : 0);
        break;
    case Qt::Key_Home:
        selectRow(0);
        break;
    case Qt::Key_End:
        selectRow(rows - 1);
        break;
    case Qt::Key_Tab:
    case Qt::Key_F2:
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (m_page)
            m_page->onActShowDataChart();
        break;
    default:
        QTableView::keyPressEvent(event);
        break;
    }
}

void PLCWMonitoringTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handler is not called; a double click acts on the current row.
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (currentIndex().isValid() && (mods == Qt::NoModifier || mods == Qt::KeypadModifier) && m_page)
        m_page->onActShowDataChart();
}
