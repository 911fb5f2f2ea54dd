#pragma once

#include "Enums.h"
#include "MainWindowApi.h"
#include "QWidgetEx.h"

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QQueue>
#include <QTreeWidgetItem>

class PLCMenu;
class PLCMenuItem;
class PLCWTreeWidget;
class QAction;
class QSplitterEx;
class QVBoxLayout;

// What the device tab and the stored-data tab share: the controller's menu
// as a tree in the left pane of a splitter, a view in the right pane, the
// lines' titles and help following their menu items, and the print marks,
// expand and help commands of the tree's context menu.
//
// A subclass builds its lines with addRootLine() and createLine(), which map
// each menu item to its line (treeItems), and keeps the marks' icons up to
// date in marksChanged().
//
// The view pane is never narrower than its view needs. Where the window is
// too narrow for that (its own minimum is smaller, as the main window's is),
// the tab widens it when a view is shown, when the tab comes into view and
// when the shown view's need grows, within the window's screen; a maximized
// or full-screen window is left alone, and so is, for the rest of the run, a
// window the user has resized since the program showed it.
class PLCMenuTreeTab : public QWidgetEx
{
    Q_OBJECT

public:
    PLCWTreeWidget* treeWidget() const { return tree; }
    QTreeWidgetItem* lineOf(PLCMenuItem* item) const { return treeItems.value(item); }
    QWidget* currentViewWidget() const { return currentView; }
    QMenu* treeContextMenu() { return &contextMenu; }

    // Top-level lines of the menu roots; null when the menu has none of that
    // class. The main window reads them directly.
    QTreeWidgetItem* paramsRootItem = nullptr;
    QTreeWidgetItem* statesRootItem = nullptr;
    QTreeWidgetItem* historyRootItem = nullptr;
    QTreeWidgetItem* monitoringRootItem = nullptr;

public slots:
    void onTitleChanged(QObject* menuItem);
    void onHelpChanged(QObject* menuItem);
    void onActSelectForPrint();
    void onActUnselectForPrint();
    void onActCollapseAll();
    void onActExpandAll();
    void onActMenuItemHelp();
    void expandSubtree(QTreeWidgetItem* item);
    void collapseSubtree(QTreeWidgetItem* item);

protected:
    // Lays out the splitter with the tree on the left and an empty list as
    // the current view on the right; the splitter's state is kept under
    // `splitterKey`.
    explicit PLCMenuTreeTab(const QString& splitterKey, QWidget* parent = nullptr);
    ~PLCMenuTreeTab() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Keeps the splitter's state; a subclass calls it first in its
    // destructor, while both panes still stand.
    void saveSplitterState();

    // The line of the menu's root of `classType` (with its whole subtree when
    // withChildren), appended to topLevel; null without such a root. Every
    // line of topLevel is made bold.
    QTreeWidgetItem* addRootLine(PLCMenu* menu, Enums::ClassTypes classType, bool withChildren,
                                 QList<QTreeWidgetItem*>* topLevel);
    QTreeWidgetItem* createLine(PLCMenuItem* item, bool withChildren, QList<QTreeWidgetItem*>* lines);
    // Forgets every line (the tree's signals blocked meanwhile).
    void clearTree();

    // The context menu's own actions go, with every entry of the menu.
    void clearContextMenu();
    // The menu item of the tree's line at `pos` (the line in *line), with the
    // context menu emptied for its entries; null, the menu as it was, where
    // no line of a menu item is.
    PLCMenuItem* startContextMenu(const QPoint& pos, QTreeWidgetItem** line);
    // The main window's command `which`, when there is a window.
    void addWindowAction(MainWindowApi::Action which);
    QAction* addContextAction(const QString& text, const QString& icon, PLCMenuItem* item, const char* slot);
    // "Vybrat pro tisk" and "Odebrat pro tisk".
    void addPrintMarkActions(PLCMenuItem* item);
    // "Sbal vše" or "Rozbal vše" after a separator, by the line's state.
    void addExpandAction(PLCMenuItem* item, QTreeWidgetItem* line);
    // "Zobrazit nápovědu" after a separator when the item has help.
    void addHelpAction(PLCMenuItem* item);

    // Flips the backup mark (column 1) or the print mark (column 2); false
    // for another column.
    static bool toggleMarkInColumn(PLCMenuItem* item, int column);

    // The menu item of the context action that sent the signal, when it is
    // still one of the tab's.
    PLCMenuItem* actionMenuItem() const;
    virtual bool isKnownItem(PLCMenuItem* item) const { return treeItems.contains(item); }
    // The line that shows `item` for the context commands.
    virtual QTreeWidgetItem* commandLine(PLCMenuItem* item) const { return treeItems.value(item); }
    // A mark of a line changed by a context command.
    virtual void marksChanged() = 0;

    static PLCMenuItem* menuItemOf(const QTreeWidgetItem* line);
    static PLCMenuItem* rootOf(PLCMenuItem* item);
    static bool isParamsOrStates(Enums::ClassTypes classType)
    {
        return classType == Enums::ClassParams || classType == Enums::ClassState;
    }

    // Every line of the subtree of `root`, the root first, level by level.
    template <typename F>
    static void forEachLine(QTreeWidgetItem* root, F f)
    {
        if (!root)
            return;
        QQueue<QTreeWidgetItem*> queue;
        queue.enqueue(root);
        while (!queue.isEmpty()) {
            QTreeWidgetItem* line = queue.dequeue();
            f(line);
            for (int i = 0; i < line->childCount(); ++i)
                queue.enqueue(line->child(i));
        }
    }

    QSplitterEx* splitter = nullptr;
    QWidget* treePane = nullptr;
    QWidget* viewPane = nullptr;
    QVBoxLayout* treePaneLayout = nullptr;
    QVBoxLayout* viewPaneLayout = nullptr;
    PLCWTreeWidget* tree = nullptr;
    QWidget* currentView = nullptr;
    QMenu contextMenu;
    QHash<PLCMenuItem*, QTreeWidgetItem*> treeItems;
    QList<QAction*> contextActions;

private:
    // Widens the window by what the splitter lacks for both panes' minimum,
    // once for a view newly shown and whenever the need has grown since the
    // last check.
    void makeRoomForView();

    QString m_splitterKey;
    bool m_roomCheckQueued = false;
    QPointer<QWidget> m_roomView;
    int m_roomNeeded = 0;
};
