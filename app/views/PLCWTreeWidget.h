#pragma once

#include <QTreeWidget>

// The menu tree of the device and stored-data tabs: column 0 the menu item's
// title (the PLCMenuItem* as user-role data), columns 1 and 2 the marks. The
// owner handles the context menu. Return and Tab are handed to the owner's
// table as signals instead of the tree's own handling.
class PLCWTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    PLCWTreeWidget();

signals:
    void treeKeyReturnPressed();
    void treeKeyTabPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
