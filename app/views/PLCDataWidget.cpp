/*
 * Shows a device's data as a tree of four roots beside a pane with the page of the current line.
 * Parameters and states come from stored backups, each loaded into a controller of its own, while
 * history and monitoring use the device's controller. openBackup() swaps a backup's lines in below
 * its root, and onTreeCurrentItemChanged() then builds the page for the line. The tab owns the
 * device's controller and both backups. Lines and pages point into those controllers, so they must
 * go before the controller they show; when one announces its end, the tab drops its content and
 * closes.
 */
#include "PLCDataWidget.h"

#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCStrState.h"
#include "PLCStructure.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PLCWMonitoring.h"
#include "PLCWParams.h"
#include "PLCWTreeWidget.h"
#include "Prompts.h"

#include <QAction>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

const QString PLCDataWidget::SplitterKey = QStringLiteral("PLCDataWidget_Splitter");

namespace {

// The export actions are polled at this pace, so they may follow a newly loaded backup about half
// a second late.
constexpr int IdleIntervalMs = 500;

// Disables the tab, blocks its tree's signals and shows the wait cursor on
// it for as long as it lives, or until restore(); every road out of a backup
// load gives the tab back as it was.
class BusyTab
{
public:
    BusyTab(QWidget* tab, QObject* tree)
        : m_tab(tab)
        , m_tree(tree)
    {
        m_tab->setEnabled(false);
        // The earlier state is kept because the tree's signals may already be blocked by a caller;
        // restore() then leaves them blocked.
        m_wasBlocked = m_tree->blockSignals(true);
        m_tab->setCursor(Qt::WaitCursor);
    }
    ~BusyTab() { restore(); }
    void restore()
    {
        // openBackup() calls restore() early and the destructor calls it again; the second call
        // must not undo what was set on the tab or the tree in between.
        if (m_restored)
            return;
        m_restored = true;
        if (m_tab) {
            m_tab->setCursor(Qt::ArrowCursor);
            m_tab->setEnabled(true);
        }
        if (m_tree)
            m_tree->blockSignals(m_wasBlocked);
    }

private:
    // Guarded pointers, so that restore() passes over a tab or tree destroyed in the meantime.
    QPointer<QWidget> m_tab;
    QPointer<QObject> m_tree;
    bool m_wasBlocked = false;
    bool m_restored = false;
};

} // namespace

PLCDataWidget::PLCDataWidget(PLCDb* plc, QWidget* parent)
    : PLCMenuTreeTab(SplitterKey, parent)
    , devicePLC(plc)
{
    // Any of the tab's controllers going away closes the tab; openBackup() makes the same
    // connection for each backup it loads.
    if (plc)
        connect(plc, &PLC::beforeDestroy, this, &PLCDataWidget::onControllerBeforeDestroy);

    const QIcon open(QStringLiteral(":/Images/open.png"));
    const QIcon exportIcon(QStringLiteral(":/Images/export.png"));
    actOpenParamsBackup = new QAction(open, tr("Výběr zálohy"), this);
    actOpenStatesBackup = new QAction(open, tr("Výběr zálohy"), this);
    actExportParams = new QAction(exportIcon, tr("Export"), this);
    actExportState = new QAction(exportIcon, tr("Export"), this);
    actOpenParamsBackup->setObjectName(QStringLiteral("actOpenParamsBackup"));
    actOpenStatesBackup->setObjectName(QStringLiteral("actOpenStatesBackup"));
    actExportParams->setObjectName(QStringLiteral("actExportParams"));
    actExportState->setObjectName(QStringLiteral("actExportState"));
    // Queued, so that the slots run from the event loop after the triggering menu has finished
    // with the action; openBackup() opens a dialog and clears that very context menu.
    connect(actOpenParamsBackup, &QAction::triggered, this, &PLCDataWidget::onActOpenParamsBackup,
            Qt::QueuedConnection);
    connect(actOpenStatesBackup, &QAction::triggered, this, &PLCDataWidget::onActOpenStatesBackup,
            Qt::QueuedConnection);
    connect(actExportParams, &QAction::triggered, this, &PLCDataWidget::onActExportParams, Qt::QueuedConnection);
    connect(actExportState, &QAction::triggered, this, &PLCDataWidget::onActExportState, Qt::QueuedConnection);

    // The tree is filled before its signals are connected, so nothing it emits meanwhile reaches
    // the handlers. The lines must exist before they can be hidden or given icons.
    buildTree();
    hideInvisibleLines();
    updateItemsIcon();

    connect(tree, &QWidget::customContextMenuRequested, this, &PLCDataWidget::showContextMenu);
    connect(tree, &QTreeWidget::currentItemChanged, this, &PLCDataWidget::onTreeCurrentItemChanged);
    connect(tree, &QTreeWidget::itemClicked, this, &PLCDataWidget::onTreeItemClicked);

    // No backup yet: nothing to export until one is chosen.
    onIdle();
    idleTimer = new QTimer(this);
    connect(idleTimer, &QTimer::timeout, this, &PLCDataWidget::onIdle);
    idleTimer->start(IdleIntervalMs);
}

PLCDataWidget::~PLCDataWidget()
{
    // The order matters from here on: the splitter is saved while the tree and the pane still
    // exist, and the page goes before the tree and the controllers it was given.
    saveSplitterState();
    idleTimer->stop();
    clearContextMenu();
    if (currentView && viewPaneLayout)
        viewPaneLayout->removeWidget(currentView);
    delete currentView;
    currentView = nullptr;
    delete viewPane;
    viewPane = nullptr;
    delete tree;
    tree = nullptr;
    // The map's values are lines that were deleted with the tree.
    treeItems.clear();
    // Deleting a controller announces beforeDestroy, which must not reach
    // this half-destroyed tab. The backups go first: the root item of a
    // loaded backup names the device's controller as its owner.
    for (QPointer<PLCDb>* member : {&paramsBackupPLC, &statesBackupPLC, &devicePLC}) {
        if (PLCDb* plc = member->data()) {
            disconnect(plc, &PLC::beforeDestroy, this, &PLCDataWidget::onControllerBeforeDestroy);
            // The member is emptied before the delete, so that nothing running during the
            // controller's destruction finds it through this tab.
            member->clear();
            delete plc;
        }
    }
}

// Answers with the controller of the one selected line, which may be null. With no tree, no
// selection or several selected lines it is the device's controller.
PLCDb* PLCDataWidget::plc() const
{
    if (!tree)
        return devicePLC.data();
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.size() == 1) {
        PLCMenuItem* item = menuItemOf(selected.first());
        return item ? qobject_cast<PLCDb*>(item->plc()) : nullptr;
    }
    return devicePLC.data();
}

void PLCDataWidget::onControllerBeforeDestroy(PLC* plc)
{
    // A backup's root item names the device's controller as its owner: once
    // that is gone, the root answers for its own controller again.
    if (plc == devicePLC.data()) {
        for (PLCDb* backup : {paramsBackupPLC.data(), statesBackupPLC.data()}) {
            PLCMenu* menu = backup ? backup->menu() : nullptr;
            for (PLCMenuItem* root : menu ? menu->children() : QList<PLCMenuItem*>()) {
                if (root->m_plc == plc)
                    root->m_plc = backup;
            }
        }
    }
    // The lines and views show menu items and structures of the controller
    // that is going; they go at once, the tab itself after the deferred
    // close.
    dropContent();
    close();
}

void PLCDataWidget::dropContent()
{
    // The menu and the page refer to menu items and lines, so they are dropped before the lines
    // themselves.
    clearContextMenu();
    if (currentView) {
        viewPaneLayout->removeWidget(currentView);
        delete currentView;
        currentView = nullptr;
    }
    clearTree();
    // The root pointers would dangle after clearTree(); selectMenuItem() and openBackup() test
    // them for null.
    paramsRootItem = statesRootItem = historyRootItem = monitoringRootItem = nullptr;
}

// ---- the tree's content ------------------------------------------------------

void PLCDataWidget::buildTree()
{
    // The parameter and state roots get their lines below with a backup.
    PLCMenu* menu = devicePLC ? devicePLC->menu() : nullptr;
    QList<QTreeWidgetItem*> topLevel;
    paramsRootItem = addRootLine(menu, Enums::ClassParams, false, &topLevel);
    statesRootItem = addRootLine(menu, Enums::ClassState, false, &topLevel);
    historyRootItem = addRootLine(menu, Enums::ClassHistory, true, &topLevel);
    monitoringRootItem = addRootLine(menu, Enums::ClassMonitor, true, &topLevel);
    tree->insertTopLevelItems(0, topLevel);
}

void PLCDataWidget::hideInvisibleLines()
{
    // The map leads from menu item to line: the key knows whether the user may see it, the value
    // is what gets hidden.
    for (auto it = treeItems.cbegin(); it != treeItems.cend(); ++it) {
        QTreeWidgetItem* line = it.value();
        if (line == paramsRootItem || line == statesRootItem)
            continue;
        const bool hidden = !it.key()->visibleToUser();
        if (line->isHidden() != hidden)
            line->setHidden(hidden);
    }
    // The roots stay, with or without a backup below them.
    for (QTreeWidgetItem* root : {paramsRootItem, statesRootItem})
        if (root)
            root->setHidden(false);
}

// Climbs to the root line; a root gives itself and null gives null.
QTreeWidgetItem* PLCDataWidget::topLevelOf(QTreeWidgetItem* line) const
{
    while (line && line->parent())
        line = line->parent();
    return line;
}

// Moves the tree's cursor to the line of an item without changing the page. An item that is
// hidden, has no line or lies under the other root is ignored: a state item passed with isParams
// true ends at statesRootItem, not paramsRootItem, and nothing moves.
void PLCDataWidget::selectMenuItem(bool isParams, PLCMenuItem* item)
{
    QTreeWidgetItem* root = isParams ? paramsRootItem : statesRootItem;
    if (!tree || !root || !item || !item->visibleToUser())
        return;
    QTreeWidgetItem* line = commandLine(item);
    if (!line || topLevelOf(line) != root)
        return;
    // With signals on, the move would run onTreeCurrentItemChanged(), which deletes the open
    // parameter page and builds another.
    const QSignalBlocker blocker(tree);
    line->setExpanded(true);
    tree->setCurrentItem(line, 0, QItemSelectionModel::ClearAndSelect);
    tree->scrollToItem(line, QAbstractItemView::EnsureVisible);
}

// ---- the right pane ----------------------------------------------------------

void PLCDataWidget::replaceView(QWidget* view)
{
    // There may be no page here: onTreeCurrentItemChanged() deletes a parameter page before it
    // builds the next one.
    if (currentView) {
        viewPaneLayout->removeWidget(currentView);
        delete currentView;
    }
    currentView = view;
    viewPaneLayout->addWidget(view);
    view->show();
}

// The class of the line's root decides the page. Parameter and state lines get a new page each
// time, while a monitoring or history page already open is kept. A line without a menu item leaves
// the pane alone.
void PLCDataWidget::onTreeCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    Q_UNUSED(previous)
    PLCMenuItem* item = menuItemOf(current);
    if (!item || !tree)
        return;
    const Enums::ClassTypes rootClass = rootOf(item)->classType();
    QWidget* view = nullptr;
    switch (rootClass) {
    case Enums::ClassParams:
    case Enums::ClassState: {
        // The page shows a whole folder with one structure selected. A structure's line opens its
        // parent folder with that structure selected; a folder's line opens the folder with its
        // first visible structure selected.
        PLCMenuItem* folder = item;
        PLCStrState* select = nullptr;
        if (PLCStructure* structure = item->structure()) {
            folder = item->parentItem();
            select = qobject_cast<PLCStrState*>(structure);
        } else {
            for (PLCMenuItem* child : item->children()) {
                if (child->structure() && child->visibleToUser()) {
                    // The search ends at the first visible structure even if it is not a
                    // PLCStrState; select is then null and the page opens without a selection.
                    select = qobject_cast<PLCStrState*>(child->structure());
                    break;
                }
            }
        }
        // The page of the previous line goes before the new one is built:
        // it may show a folder of another backup.
        if (currentView && currentView->inherits("PLCWParams")) {
            viewPaneLayout->removeWidget(currentView);
            delete currentView;
            currentView = nullptr;
        }
        const bool isParams = rootClass == Enums::ClassParams;
        // Until a backup is chosen the controller passed here is null, as the root lines can be
        // selected without one.
        view = new PLCWParams(isParams ? paramsBackupPLC.data() : statesBackupPLC.data(), tree, folder, select,
                              isParams, nullptr, this);
        break;
    }
    case Enums::ClassMonitor:
        // Returning here keeps the open page and its state when the cursor moves between lines of
        // the same root.
        if (currentView && currentView->inherits("PLCWMonitoring"))
            return;
        view = new PLCWMonitoring(devicePLC.data());
        break;
    case Enums::ClassHistory:
        if (currentView && currentView->inherits("PLCWEventAndAlarmHistory"))
            return;
        view = new PLCWEventAndAlarmHistory(devicePLC.data());
        break;
    default:
        // An empty list fills the pane for a root class without a page.
        view = new QListWidget;
        break;
    }
    replaceView(view);
}

// ---- backups -------------------------------------------------------------------

void PLCDataWidget::onActOpenParamsBackup()
{
    openBackup(Enums::ClassParams);
}

void PLCDataWidget::onActOpenStatesBackup()
{
    openBackup(Enums::ClassState);
}

void PLCDataWidget::dropBackupLines(QTreeWidgetItem* root)
{
    // The context menu's actions may carry menu items of the backup that
    // goes.
    clearContextMenu();
    if (!root)
        return;
    // The lines are taken out of treeItems while they still exist, since the walk reads the menu
    // item from each; deleting them first would leave dangling lines in the map. The root itself
    // stays.
    for (int i = 0; i < root->childCount(); ++i) {
        forEachLine(root->child(i), [this](QTreeWidgetItem* line) {
            if (PLCMenuItem* item = menuItemOf(line))
                treeItems.remove(item);
        });
    }
    qDeleteAll(root->takeChildren());
}

// Replaces the backup under one root: choose, load into a separate controller, drop the old page,
// lines and controller, then hang the new lines below the root. Up to the successful load nothing
// of the old backup is touched, so cancelling or failing keeps it.
void PLCDataWidget::openBackup(Enums::ClassTypes classType)
{
    const bool isParams = classType == Enums::ClassParams;
    MainWindowApi* window = mainWindowApi();
    if (!devicePLC || !window)
        return;
    QList<int> ids;
    if (!window->chooseBackup(this, devicePLC, isParams ? 0 : 1, &ids))
        return;
    // The dialog ran an event loop: the controller may have gone meanwhile.
    if (!devicePLC || ids.isEmpty() || ids.first() <= 0)
        return;
    const int backupId = ids.first();

    // Blocked signals matter as much as the disabled tab: removing lines can move the tree's
    // current line, and onTreeCurrentItemChanged() would then build a page from a half-replaced
    // backup.
    BusyTab busy(this, tree);
    // The backup is loaded apart first: one that cannot be loaded (its
    // definition file left the cache) leaves the tab as it was.
    auto loaded = std::make_unique<PLCDb>(nullptr);
    const bool ok = loaded->loadFromBackup(backupId, Enums::aut_Factory, nullptr);
    if (!ok || !loaded->menu()) {
        // Restored before the message, so that the tab is not left disabled under a wait cursor
        // while the box is open. The failed controller is freed on return, after its error text
        // has been read.
        busy.restore();
        Prompts::critical(this, QString(),
                          (isParams ? tr("Chyba načtení parametrů ze zálohy!") : tr("Chyba načtení stavů ze zálohy!"))
                              + tr("\n\nPopis chyby: ") + MainWindowApi::plcErrorText(loaded->lastError()));
        return;
    }

    QTreeWidgetItem* root = isParams ? paramsRootItem : statesRootItem;
    QPointer<PLCDb>& backupPlc = isParams ? paramsBackupPLC : statesBackupPLC;
    int& backupIdMember = isParams ? paramsBackupId : statesBackupId;

    // The page of the old backup goes with its lines.
    if (currentView && currentView->inherits("PLCWParams")) {
        // The old page holds the controller and folder about to be dropped, so an empty list takes
        // its place first.
        replaceView(new QListWidget);
    }
    dropBackupLines(root);
    // The root line points at the old backup's menu item. It goes back to the device's own item,
    // so that it does not dangle if the new backup has no root of this class.
    if (root && devicePLC->menu())
        root->setData(0, Qt::UserRole, QVariant::fromValue(devicePLC->menu()->childByClassType(classType)));
    if (PLCDb* old = backupPlc.data()) {
        // Without the disconnect, the end of the old backup would announce beforeDestroy and close
        // the whole tab.
        disconnect(old, &PLC::beforeDestroy, this, &PLCDataWidget::onControllerBeforeDestroy);
        old->deleteLater();
    }

    // The id and the controller change together; the exports need both and send this id for this
    // controller.
    backupIdMember = backupId;
    // A QPointer does not own its target: from here the tab must delete the controller, here at
    // the next backup or in the destructor.
    backupPlc = loaded.release();
    // Set before hideInvisibleLines() below asks the items whether they are visible.
    backupPlc->menu()->setVisibleOnlyInitializedStructures(true);
    backupPlc->setLocale(devicePLC->locale());
    connect(backupPlc.data(), &PLC::beforeDestroy, this, &PLCDataWidget::onControllerBeforeDestroy);

    PLCMenuItem* backupRoot = backupPlc->menu()->childByClassType(classType);
    if (backupRoot && root) {
        // The root line stays the device's: its owner is the device's
        // controller, its lines below are the backup's.
        backupRoot->m_plc = devicePLC.data();
        root->setData(0, Qt::UserRole, QVariant::fromValue(backupRoot));
        QList<QTreeWidgetItem*> children;
        for (PLCMenuItem* child : backupRoot->children())
            createLine(child, true, &children);
        root->addChildren(children);
        hideInvisibleLines();
        updateItemsIcon();
    }

    busy.restore();
    if (root) {
        {
            // The handler is called by hand with signals blocked, because setCurrentItem() emits
            // nothing when the root is already current. This way the page is built exactly once in
            // either case.
            const QSignalBlocker blocker(tree);
            tree->setCurrentItem(root, 0, QItemSelectionModel::ClearAndSelect);
        }
        onTreeCurrentItemChanged(root, nullptr);
    }
}

void PLCDataWidget::onActExportParams()
{
    MainWindowApi* window = mainWindowApi();
    if (!window || !paramsBackupPLC || paramsBackupId == 0)
        return;
    // The backup's id travels in the first list; the same empty list serves as the other two.
    const QVariantList backups{paramsBackupId};
    const QVariantList none;
    window->exportStoredData(this, paramsBackupPLC.data(), &backups, &none, &none);
}

void PLCDataWidget::onActExportState()
{
    MainWindowApi* window = mainWindowApi();
    if (!window || !statesBackupPLC || statesBackupId == 0)
        return;
    const QVariantList backups{statesBackupId};
    const QVariantList none;
    window->exportStoredData(this, statesBackupPLC.data(), &backups, &none, &none);
}

void PLCDataWidget::onIdle()
{
    // The QPointer turns null by itself when its controller is deleted, so the next tick disables
    // the export without any notice.
    actExportParams->setEnabled(paramsBackupPLC && paramsBackupId != 0);
    actExportState->setEnabled(statesBackupPLC && statesBackupId != 0);
}

// ---- marks and clicks ----------------------------------------------------------

void PLCDataWidget::updateItemsIcon()
{
    if (!tree)
        return;
    const QIcon selPrint(QStringLiteral(":/Images/selForPrint.png"));
    const QIcon unselPrint(QStringLiteral(":/Images/unselForPrint.png"));
    // Print marks exist only below these two roots; history and monitoring lines get no icon here.
    for (QTreeWidgetItem* root : {paramsRootItem, statesRootItem}) {
        forEachLine(root, [&](QTreeWidgetItem* line) {
            PLCMenuItem* item = menuItemOf(line);
            if (!item)
                return;
            // A root with no lines below has nothing to print, so its mark is cleared; elsewhere
            // the icon follows the item's own mark.
            if (line == root && line->childCount() == 0)
                line->setIcon(2, QIcon());
            else
                line->setIcon(2, item->isSelForPrint() ? selPrint : unselPrint);
        });
    }
}

void PLCDataWidget::onTreeItemClicked(QTreeWidgetItem* line, int column)
{
    PLCMenuItem* item = menuItemOf(line);
    if (!item || !isParamsOrStates(rootOf(item)->classType()))
        return;
    // A root without a backup has nothing to mark.
    if (!line->parent() && line->childCount() == 0)
        return;
    if (toggleMarkInColumn(item, column))
        updateItemsIcon();
}

// ---- context menu ----------------------------------------------------------------

bool PLCDataWidget::isKnownItem(PLCMenuItem* item) const
{
    if (!item)
        return false;
    // The roots are compared separately because openBackup() puts the backup's root item on the
    // root line without entering it in treeItems. The pointer is only compared, not followed.
    return treeItems.contains(item) || item == menuItemOf(paramsRootItem) || item == menuItemOf(statesRootItem);
}

// Looks at the roots first, for the same reason as isKnownItem(); an item without a line gives
// null.
QTreeWidgetItem* PLCDataWidget::commandLine(PLCMenuItem* item) const
{
    return menuItemOf(paramsRootItem) == item   ? paramsRootItem
           : menuItemOf(statesRootItem) == item ? statesRootItem
                                                : treeItems.value(item);
}

void PLCDataWidget::showContextMenu(const QPoint& pos)
{
    if (!tree)
        return;
    QTreeWidgetItem* line = nullptr;
    PLCMenuItem* item = startContextMenu(pos, &line);
    if (!item)
        return;
    const Enums::ClassTypes rootClass = rootOf(item)->classType();

    switch (rootClass) {
    case Enums::ClassParams:
        addWindowAction(MainWindowApi::ActPLCParamBackupDelete);
        contextMenu.addSeparator();
        // The action belongs to the tab and is shared by every menu opened, so its enabled state
        // is the one onIdle() last set.
        contextMenu.addAction(actExportParams);
        addWindowAction(MainWindowApi::ActPLCParamPrint);
        break;
    case Enums::ClassState:
        addWindowAction(MainWindowApi::ActPLCStateBackupDelete);
        contextMenu.addSeparator();
        contextMenu.addAction(actExportState);
        addWindowAction(MainWindowApi::ActPLCStatePrint);
        break;
    case Enums::ClassHistory:
        addWindowAction(MainWindowApi::ActPLCDeleteHistory);
        break;
    default:
        break;
    }

    if (isParamsOrStates(rootClass)) {
        contextMenu.addSeparator();
        addPrintMarkActions(item);
        // A root without a backup has nothing to expand.
        if (!item->structure() && line->childCount() > 0)
            addExpandAction(item, line);
        addHelpAction(item);
    }

    // popup() returns at once and the menu stays open while events run. A backup or controller can
    // go before the user chooses, which is why dropBackupLines() and dropContent() clear the menu.
    // The position is in the viewport's coordinates, not the tree's.
    contextMenu.popup(tree->viewport()->mapToGlobal(pos));
}
