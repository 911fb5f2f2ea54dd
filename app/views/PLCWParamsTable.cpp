/*
 * Turns keys and double clicks on the table into moves between folders and rows. Both handlers
 * share their guards: without a valid current index the event is dropped, and with an open editor,
 * no model or a row without internal pointer it goes to the base class. Past them, a folder row
 * leads to goToFolder() and a value row to setCurrentCell(), with an editor opened only if the
 * value cell is editable. goToFolder() switches the model before it emits tableFolderChanged, so
 * receivers find the new folder in place.
 */
#include "PLCWParamsTable.h"

#include "EditorDelegate.h"
#include "PLCMenuItem.h"
#include "PLCWParams.h"
#include "PLCWParamsDM.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

PLCWParamsTable::PLCWParamsTable(PLCWParams* page)
    : QTableView(nullptr)
    , m_page(page)
{
}

PLCWParamsDM* PLCWParamsTable::paramsModel() const
{
    // Null both without a model and with a model of another class, so callers test the result
    // before they use it.
    return qobject_cast<PLCWParamsDM*>(model());
}

QModelIndex PLCWParamsTable::setCurrentCell(int row, int column)
{
    PLCWParamsDM* m = paramsModel();
    if (!m)
        return QModelIndex();
    const QModelIndex index = m->index(row, column);
    if (!index.isValid())
        return index;
    setCurrentIndex(index);
    scrollTo(index, EnsureVisible);
    setFocus();
    // currentChanged() does not run when the cell was current already, so the row is refreshed
    // here as well.
    m->refreshRow(index);
    return index;
}

void PLCWParamsTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
}

void PLCWParamsTable::goToFolder(PLCMenuItem* folder, PLCMenuItem* folderLeft)
{
    // No test for null here: both event handlers have checked the model before they call this.
    paramsModel()->setFolder(folder);
    emit tableFolderChanged(folder, folderLeft);
}

void PLCWParamsTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    PLCWParamsDM* m = paramsModel();
    if (state() == EditingState || !m || !current.internalPointer()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    if (PLCMenuItem* folder = PLCWParamsDM::folderOf(current)) {
        goToFolder(folder, nullptr);
        return;
    }
    const QModelIndex value = setCurrentCell(current.row(), PLCWParamsDM::ColValue);
    if (value.isValid() && (value.flags() & Qt::ItemIsEditable))
        edit(value);
}

void PLCWParamsTable::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    PLCWParamsDM* m = paramsModel();
    if (state() == EditingState || !m || !m->folder() || !current.internalPointer()) {
        QTableView::keyPressEvent(event);
        return;
    }

    const int key = event->key();
    PLCMenuItem* shown = m->folder();
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Handled before the row is looked at, so it works from folder and value rows alike. In a
    // folder without a parent the key is consumed and nothing moves.
    if (key == Qt::Key_Backspace) {
        if (PLCMenuItem* parent = shown->parentItem())
            goToFolder(parent, shown);
        return;
    }
    if (isReturn) {
        if (PLCMenuItem* folder = PLCWParamsDM::folderOf(current)) {
            goToFolder(folder, nullptr);
            return;
        }
    }

    const int row = current.row();
    const int last = m->rowCount() - 1;
    const int column = PLCWParamsDM::ColValue;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Return on a folder row has left the method above, so only rows without a folder get
        // here.
        const QModelIndex value = setCurrentCell(row, column);
        if (value.isValid() && (value.flags() & Qt::ItemIsEditable))
            edit(value);
        return;
    }
    case Qt::Key_Up:
        // Wraps at both ends: with 5 rows last is 4, so Up from row 0 goes to row 4 and Down from
        // row 4 goes to row 0.
        setCurrentCell(row > 0 ? row - 1 : last, column);
        return;
    case Qt::Key_Down:
        setCurrentCell(row < last ? row + 1 : 0, column);
        return;
    case Qt::Key_Home:
        setCurrentCell(0, column);
        return;
    case Qt::Key_End:
        setCurrentCell(last, column);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        if (QWidget* tree = m_page ? m_page->treeWidget() : nullptr)
            tree->setFocus(Qt::OtherFocusReason);
        return;
    default:
        QTableView::keyPressEvent(event);
        return;
    }
}

void PLCWParamsTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The bold text of the current row follows the cursor.
    if (PLCWParamsDM* m = paramsModel()) {
        m->refreshRow(previous);
        m->refreshRow(current);
    }
}

void PLCWParamsTable::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Once every text of the page has followed the language.
    QTimer::singleShot(0, this, [this] {
        if (auto* delegate = qobject_cast<EditorDelegate*>(itemDelegate()))
            delegate->refreshOpenEditor();
    });
}
