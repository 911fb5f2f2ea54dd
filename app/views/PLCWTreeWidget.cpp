/*
 * Sets up a headerless tree of three columns and turns Return and Tab into signals, while other
 * keys keep the tree's own handling.
 */
#include "PLCWTreeWidget.h"

#include "PLCTreeWidgetDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>

PLCWTreeWidget::PLCWTreeWidget()
    : QTreeWidget(nullptr)
{
    setTabKeyNavigation(true);
    // The columns must exist before the header calls below address them by index.
    setColumnCount(3);
    header()->hide();
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(16);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    header()->setSectionResizeMode(2, QHeaderView::Fixed);
    header()->resizeSection(1, 25);
    header()->resizeSection(2, 25);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new PLCTreeWidgetDelegate(this));
    setIconSize(QSize(16, 16));
}

void PLCWTreeWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Enter on the keypad is Key_Enter, another code, and goes to the base class.
    case Qt::Key_Return:
        emit treeKeyReturnPressed();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        emit treeKeyTabPressed();
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}
