#include "PLCDataWidget.h"

#include "AppSettings.h"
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
#include "QSplitterEx.h"

#include <QAction>
#include <QListWidget>
#include <QQueue>
#include <QTimer>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <memory>

const QString PLCDataWidget::SplitterKey = QStringLiteral("PLCDataWidget_Splitter");

namespace {

constexpr int IdleIntervalMs = 500;

bool isParamsOrStates(Enums::ClassTypes classType)
{
    return classType == Enums::ClassParams || classType == Enums::ClassState;
}

// Every line of the subtree of `root`, the root first, level by level.
template <typename F>
void forEachLine(QTreeWidgetItem* root, F f)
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
        m_wasBlocked = m_tree->blockSignals(true);
        m_tab->setCursor(Qt::WaitCursor);
    }
    ~BusyTab() { restore(); }
    void restore()
    {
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
    QPointer<QWidget> m_tab;
    QPointer<QObject> m_tree;
    bool m_wasBlocked = false;
    bool m_restored = false;
};

} // namespace

PLCDataWidget::PLCDataWidget(PLCDb* plc, QWidget* parent)
    : QWidgetEx(parent)
    , devicePLC(plc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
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
    connect(actOpenParamsBackup, &QAction::triggered, this, &PLCDataWidget::onActOpenParamsBackup,
            Qt::QueuedConnection);
    connect(actOpenStatesBackup, &QAction::triggered, this, &PLCDataWidget::onActOpenStatesBackup,
            Qt::QueuedConnection);
    connect(actExportParams, &QAction::triggered, this, &PLCDataWidget::onActExportParams, Qt::QueuedConnection);
    connect(actExportState, &QAction::triggered, this, &PLCDataWidget::onActExportState, Qt::QueuedConnection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitterEx(Qt::Horizontal, this);
    layout->addWidget(splitter);
    treePane = new QWidget;
    treePaneLayout = new QVBoxLayout(treePane);
    treePaneLayout->setContentsMargins(5, 5, 5, 5);
    treePaneLayout->setSpacing(0);
    treePane->setMinimumWidth(200);
    viewPane = new QWidget;
    viewPaneLayout = new QVBoxLayout(viewPane);
    viewPaneLayout->setContentsMargins(5, 5, 5, 5);
    viewPaneLayout->setSpacing(0);
    viewPane->setMinimumWidth(200);
    splitter->addWidget(treePane);
    splitter->addWidget(viewPane);
    tree = new PLCWTreeWidget;
    treePaneLayout->addWidget(tree);
    currentView = new QListWidget;
    viewPaneLayout->addWidget(currentView);
    const QByteArray state = appSettings.value(SplitterKey).toByteArray();
    if (!state.isEmpty())
        splitter->restoreState(state);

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
    appSettings.setValue(SplitterKey, splitter->saveState());
    idleTimer->stop();
    qDeleteAll(contextActions);
    contextActions.clear();
    contextMenu.clear();
    if (currentView && viewPaneLayout)
        viewPaneLayout->removeWidget(currentView);
    delete currentView;
    currentView = nullptr;
    delete viewPane;
    viewPane = nullptr;
    delete tree;
    tree = nullptr;
    treeItems.clear();
    // Deleting a controller announces beforeDestroy, which must not reach
    // this half-destroyed tab. The backups go first: the root item of a
    // loaded backup names the device's controller as its owner.
    for (QPointer<PLCDb>* member : {&paramsBackupPLC, &statesBackupPLC, &devicePLC}) {
        if (PLCDb* plc = member->data()) {
            disconnect(plc, &PLC::beforeDestroy, this, &PLCDataWidget::onControllerBeforeDestroy);
            member->clear();
            delete plc;
        }
    }
}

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
    qDeleteAll(contextActions);
    contextActions.clear();
    contextMenu.clear();
    if (currentView) {
        viewPaneLayout->removeWidget(currentView);
        delete currentView;
        currentView = nullptr;
    }
    if (tree) {
        const QSignalBlocker blocker(tree);
        tree->clear();
    }
    treeItems.clear();
    paramsRootItem = statesRootItem = historyRootItem = monitoringRootItem = nullptr;
}

// ---- the tree's content ------------------------------------------------------

void PLCDataWidget::buildTree()
{
    QList<QTreeWidgetItem*> topLevel;
    addRoot(Enums::ClassParams, false, &paramsRootItem, &topLevel);
    addRoot(Enums::ClassState, false, &statesRootItem, &topLevel);
    addRoot(Enums::ClassHistory, true, &historyRootItem, &topLevel);
    addRoot(Enums::ClassMonitor, true, &monitoringRootItem, &topLevel);
    tree->insertTopLevelItems(0, topLevel);
}

void PLCDataWidget::addRoot(Enums::ClassTypes classType, bool withChildren, QTreeWidgetItem** member,
                            QList<QTreeWidgetItem*>* topLevel)
{
    *member = nullptr;
    if (!devicePLC || !devicePLC->menu())
        return;
    PLCMenuItem* root = devicePLC->menu()->childByClassType(classType);
    if (!root)
        return;
    *member = createLine(root, withChildren, topLevel);
    for (QTreeWidgetItem* line : qAsConst(*topLevel)) {
        QFont font = line->font(0);
        font.setBold(true);
        line->setFont(0, font);
    }
}

QTreeWidgetItem* PLCDataWidget::createLine(PLCMenuItem* item, bool withChildren, QList<QTreeWidgetItem*>* lines)
{
    auto* line = new QTreeWidgetItem(QStringList(item->title()));
    // Each connection carries its menu item (no sender() lookups); they end
    // with the item, a backup's with its controller object.
    connect(item, &PLCItem::titleChanged, this, [this, item] { onTitleChanged(item); });
    const bool folder = !item->structure();
    const QString help = item->help();
    if (folder)
        line->setToolTip(0, help);
    if (!help.isEmpty())
        line->setWhatsThis(0, help);
    if (folder || !help.isEmpty())
        connect(item, &PLCItem::helpChanged, this, [this, item] { onHelpChanged(item); });
    line->setData(0, Qt::UserRole, QVariant::fromValue(item));
    lines->append(line);
    treeItems.insert(item, line);
    if (withChildren) {
        QList<QTreeWidgetItem*> children;
        for (PLCMenuItem* child : item->children())
            createLine(child, true, &children);
        line->addChildren(children);
    }
    return line;
}

void PLCDataWidget::hideInvisibleLines()
{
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

PLCMenuItem* PLCDataWidget::menuItemOf(const QTreeWidgetItem* line) const
{
    if (!line)
        return nullptr;
    return qobject_cast<PLCMenuItem*>(line->data(0, Qt::UserRole).value<QObject*>());
}

PLCMenuItem* PLCDataWidget::rootOf(PLCMenuItem* item)
{
    while (item && item->parentItem())
        item = item->parentItem();
    return item;
}

QTreeWidgetItem* PLCDataWidget::topLevelOf(QTreeWidgetItem* line) const
{
    while (line && line->parent())
        line = line->parent();
    return line;
}

void PLCDataWidget::onTitleChanged(QObject* menuItem)
{
    auto* item = qobject_cast<PLCMenuItem*>(menuItem);
    if (QTreeWidgetItem* line = treeItems.value(item))
        line->setText(0, item->title());
}

void PLCDataWidget::onHelpChanged(QObject* menuItem)
{
    auto* item = qobject_cast<PLCMenuItem*>(menuItem);
    QTreeWidgetItem* line = treeItems.value(item);
    if (!line)
        return;
    if (!item->structure())
        line->setToolTip(0, item->help());
    else
        line->setWhatsThis(0, item->help());
}

void PLCDataWidget::expandSubtree(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->childCount() > 0)
            expandSubtree(item->child(i));
}

void PLCDataWidget::collapseSubtree(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->setExpanded(false);
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->childCount() > 0)
            collapseSubtree(item->child(i));
}

void PLCDataWidget::selectMenuItem(bool isParams, PLCMenuItem* item)
{
    QTreeWidgetItem* root = isParams ? paramsRootItem : statesRootItem;
    if (!tree || !root || !item || !item->visibleToUser())
        return;
    QTreeWidgetItem* line = menuItemOf(root) == item ? root : treeItems.value(item);
    if (!line || topLevelOf(line) != root)
        return;
    const QSignalBlocker blocker(tree);
    line->setExpanded(true);
    tree->setCurrentItem(line, 0, QItemSelectionModel::ClearAndSelect);
    tree->scrollToItem(line, QAbstractItemView::EnsureVisible);
}

// ---- the right pane ----------------------------------------------------------

void PLCDataWidget::replaceView(QWidget* view)
{
    if (currentView) {
        viewPaneLayout->removeWidget(currentView);
        delete currentView;
    }
    currentView = view;
    viewPaneLayout->addWidget(view);
    view->show();
}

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
        PLCMenuItem* folder = item;
        PLCStrState* select = nullptr;
        if (PLCStructure* structure = item->structure()) {
            folder = item->parentItem();
            select = qobject_cast<PLCStrState*>(structure);
        } else {
            for (PLCMenuItem* child : item->children()) {
                if (child->structure() && child->visibleToUser()) {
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
        view = new PLCWParams(isParams ? paramsBackupPLC.data() : statesBackupPLC.data(), tree, folder, select,
                              isParams, nullptr, this);
        break;
    }
    case Enums::ClassMonitor:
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
    qDeleteAll(contextActions);
    contextActions.clear();
    contextMenu.clear();
    if (!root)
        return;
    for (int i = 0; i < root->childCount(); ++i) {
        forEachLine(root->child(i), [this](QTreeWidgetItem* line) {
            if (PLCMenuItem* item = menuItemOf(line))
                treeItems.remove(item);
        });
    }
    qDeleteAll(root->takeChildren());
}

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

    BusyTab busy(this, tree);
    // The backup is loaded apart first: one that cannot be loaded (its
    // definition file left the cache) leaves the tab as it was.
    auto loaded = std::make_unique<PLCDb>(nullptr);
    const bool ok = loaded->loadFromBackup(backupId, Enums::aut_Factory, nullptr);
    if (!ok || !loaded->menu()) {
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
        replaceView(new QListWidget);
    }
    dropBackupLines(root);
    if (root && devicePLC->menu())
        root->setData(0, Qt::UserRole, QVariant::fromValue(devicePLC->menu()->childByClassType(classType)));
    if (PLCDb* old = backupPlc.data()) {
        disconnect(old, &PLC::beforeDestroy, this, &PLCDataWidget::onControllerBeforeDestroy);
        old->deleteLater();
    }

    backupIdMember = backupId;
    backupPlc = loaded.release();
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
    for (QTreeWidgetItem* root : {paramsRootItem, statesRootItem}) {
        forEachLine(root, [&](QTreeWidgetItem* line) {
            PLCMenuItem* item = menuItemOf(line);
            if (!item)
                return;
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
    if (column == 1)
        item->setIsSelForBackup(!item->isSelForBackup());
    else if (column == 2)
        item->setIsSelForPrint(!item->isSelForPrint());
    else
        return;
    updateItemsIcon();
}

// ---- context menu ----------------------------------------------------------------

QAction* PLCDataWidget::addContextAction(const QString& text, const QString& icon, PLCMenuItem* item,
                                         const char* slot)
{
    auto* action = new QAction(QIcon(icon), text, this);
    action->setData(QVariant::fromValue(item));
    connect(action, SIGNAL(triggered()), this, slot, Qt::QueuedConnection);
    contextActions.append(action);
    contextMenu.addAction(action);
    return action;
}

bool PLCDataWidget::isKnownItem(PLCMenuItem* item) const
{
    if (!item)
        return false;
    return treeItems.contains(item) || item == menuItemOf(paramsRootItem) || item == menuItemOf(statesRootItem);
}

PLCMenuItem* PLCDataWidget::actionMenuItem() const
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return nullptr;
    auto* item = qobject_cast<PLCMenuItem*>(action->data().value<QObject*>());
    return isKnownItem(item) ? item : nullptr;
}

void PLCDataWidget::showContextMenu(const QPoint& pos)
{
    if (!tree)
        return;
    QTreeWidgetItem* line = tree->itemAt(pos);
    PLCMenuItem* item = menuItemOf(line);
    if (!item)
        return;
    const Enums::ClassTypes rootClass = rootOf(item)->classType();
    qDeleteAll(contextActions);
    contextActions.clear();
    contextMenu.clear();

    MainWindowApi* window = mainWindowApi();
    auto add = [&](MainWindowApi::Action which) {
        if (QAction* action = window ? window->action(which) : nullptr)
            contextMenu.addAction(action);
    };

    switch (rootClass) {
    case Enums::ClassParams:
        add(MainWindowApi::ActPLCParamBackupDelete);
        contextMenu.addSeparator();
        contextMenu.addAction(actExportParams);
        add(MainWindowApi::ActPLCParamPrint);
        break;
    case Enums::ClassState:
        add(MainWindowApi::ActPLCStateBackupDelete);
        contextMenu.addSeparator();
        contextMenu.addAction(actExportState);
        add(MainWindowApi::ActPLCStatePrint);
        break;
    case Enums::ClassHistory:
        add(MainWindowApi::ActPLCDeleteHistory);
        break;
    default:
        break;
    }

    if (isParamsOrStates(rootClass)) {
        const bool folder = !item->structure();
        contextMenu.addSeparator();
        addContextAction(tr("Vybrat pro tisk"), QStringLiteral(":/Images/selForPrint.png"), item,
                         SLOT(onActSelectForPrint()))
            ->setEnabled(folder || !item->isSelForPrint());
        addContextAction(tr("Odebrat pro tisk"), QStringLiteral(":/Images/unselForPrint.png"), item,
                         SLOT(onActUnselectForPrint()))
            ->setEnabled(folder || item->isSelForPrint());
        if (folder && line->childCount() > 0) {
            contextMenu.addSeparator();
            if (line->isExpanded())
                addContextAction(tr("Sbal vše"), QStringLiteral(":/Images/treeFolderClosed.png"), item,
                                 SLOT(onActCollapseAll()));
            else
                addContextAction(tr("Rozbal vše"), QStringLiteral(":/Images/treeFolderOpened.png"), item,
                                 SLOT(onActExpandAll()));
        }
        if (!item->help().isEmpty()) {
            contextMenu.addSeparator();
            QAction* help = addContextAction(tr("Zobrazit nápovědu"), QString(), item, SLOT(onActMenuItemHelp()));
            std::unique_ptr<QAction> whatsThis(QWhatsThis::createAction());
            help->setIcon(whatsThis->icon());
        }
    }

    contextMenu.popup(tree->viewport()->mapToGlobal(pos));
}

void PLCDataWidget::onActSelectForPrint()
{
    if (PLCMenuItem* item = actionMenuItem()) {
        item->setIsSelForPrint(true);
        updateItemsIcon();
    }
}

void PLCDataWidget::onActUnselectForPrint()
{
    if (PLCMenuItem* item = actionMenuItem()) {
        item->setIsSelForPrint(false);
        updateItemsIcon();
    }
}

void PLCDataWidget::onActCollapseAll()
{
    PLCMenuItem* item = actionMenuItem();
    QTreeWidgetItem* line = menuItemOf(paramsRootItem) == item ? paramsRootItem
                            : menuItemOf(statesRootItem) == item ? statesRootItem
                                                                 : treeItems.value(item);
    collapseSubtree(line);
}

void PLCDataWidget::onActExpandAll()
{
    PLCMenuItem* item = actionMenuItem();
    QTreeWidgetItem* line = menuItemOf(paramsRootItem) == item ? paramsRootItem
                            : menuItemOf(statesRootItem) == item ? statesRootItem
                                                                 : treeItems.value(item);
    expandSubtree(line);
}

void PLCDataWidget::onActMenuItemHelp()
{
    PLCMenuItem* item = actionMenuItem();
    QTreeWidgetItem* line = menuItemOf(paramsRootItem) == item ? paramsRootItem
                            : menuItemOf(statesRootItem) == item ? statesRootItem
                                                                 : treeItems.value(item);
    if (!item || !line || !tree)
        return;
    const QRect rect = tree->visualItemRect(line);
    QWhatsThis::showText(tree->viewport()->mapToGlobal(rect.topLeft()), item->help(), this);
}
