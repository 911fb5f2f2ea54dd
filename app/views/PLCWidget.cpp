/*
 * Runs the tab of one controller: a menu tree whose current line decides which view the right pane
 * holds, with a progress bar while values load. treeItems maps each menu item to its line, and
 * nearly every slot starts from it, from m_plc or from the item behind a line. A change of line
 * first moves the fast update periods and then the view; icons and colours follow signals of the
 * menu items and the active monitoring. The tab owns its controller and deletes it in the
 * destructor, while a controller that goes first empties the tab through dropDefinition().
 */
#include "PLCWidget.h"

#include "PLCWMonitoring.h"

#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCParamStateList.h"
#include "PLCMonitoringDb.h"
#include "PLCStrState.h"
#include "PLCStructure.h"
#include "PLCUpdater.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PLCWGraph2D.h"
#include "PLCWParams.h"
#include "PLCWTreeWidget.h"
#include "Prompts.h"
#include "TecoRouteComm.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>

// Shared by all tabs: false while one of them has its question about a changed serial number open,
// so that no second question appears over it.
bool PLCWidget::s_askSerialNumber = true;

namespace {

const QString kSplitterKey = QStringLiteral("PLCWidget_Splitter");
constexpr uint FastUpdatePeriodMs = 100;

const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 187, 0);
const QColor kRed(255, 0, 0);

} // namespace

PLCWidget::PLCWidget(PLCDb* plc, QWidget* parent)
    : PLCMenuTreeTab(kSplitterKey, parent)
    , m_plc(plc)
{
    // The type of the property "plc", readable through the meta-object.
    qRegisterMetaType<QPointer<PLCDb>>("QPointer<PLCDb>");
    if (plc)
        connect(plc, &PLC::beforeDestroy, this, &PLCWidget::onPlcBeforeDestroy);

    // The frame starts with the empty list in the right pane.
    placeholderView = qobject_cast<QListWidget*>(currentView);

    // Built before the tree's signals are connected, so nothing done to the lines up to there
    // reaches the slots of this class.
    buildTree();

    // New lines are shown; hiding one costs the tree as much as a change, so
    // only the hidden ones are told.
    for (auto it = treeItems.cbegin(); it != treeItems.cend(); ++it)
        if (!it.key()->visibleToUser())
            it.value()->setHidden(true);
    // The signals connected in buildTree() tell only of later changes, so the present state is
    // brought into icons and colours once by hand.
    updateItemsIcon();
    updateItemsColor();

    // The update periods follow the current line before the view does.
    connect(tree, &QWidget::customContextMenuRequested, this, &PLCWidget::showContextMenu);
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &PLCWidget::updateItemsUpdadePeriod);
    connect(tree, &QTreeWidget::itemCollapsed, this, &PLCWidget::updateItemsUpdadePeriod);
    connect(tree, &QTreeWidget::itemExpanded, this, &PLCWidget::updateItemsUpdadePeriod);
    // Slots run in the order they were connected, so this connection has to stay above the one to
    // onTreeCurrentItemChanged().
    connect(tree, &QTreeWidget::currentItemChanged, this, &PLCWidget::updateItemsUpdadePeriod);
    connect(tree, &QTreeWidget::itemCollapsed, this, &PLCWidget::onItemCollapsed);
    connect(tree, &QTreeWidget::itemExpanded, this, &PLCWidget::onItemExpanded);
    connect(tree, &QTreeWidget::currentItemChanged, this, &PLCWidget::onTreeCurrentItemChanged);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &PLCWidget::onTreeItemDoubleClicked);
    connect(tree, &QTreeWidget::itemClicked, this, &PLCWidget::onTreeItemClicked);

    if (plc && plc->isOnline())
        startInitProgressBar();

    if (plc) {
        // Queued, so that the slots run from the event loop and not in the middle of the
        // controller's own work. They can therefore arrive after the definition or the controller
        // has gone, and they test their pointers.
        connect(plc, &PLCDb::activeMonitoringChanged, this, &PLCWidget::onNewActiveMonitoring, Qt::QueuedConnection);
        connect(plc, &PLC::realTimeChanged, this, &PLCWidget::onRealTimeChanged, Qt::QueuedConnection);
        // The number as it was when the tab opened; onSerialNumberChanged() names it as the old
        // one.
        serialNumber = plc->serialNumber();
        connect(plc, &PLC::serialNumberChanged, this, &PLCWidget::onSerialNumberChanged, Qt::QueuedConnection);
        // A monitoring that is already active follows its marks as well.
        if (plc->activeMonitoring())
            onNewActiveMonitoring();
    }
    // An invalid time gives the line its label with nothing after it until the first real time
    // arrives.
    onRealTimeChanged(QDateTime());
}

PLCWidget::~PLCWidget()
{
    // The splitter is saved while its panes still exist. The views go before the tree, which the
    // parameter pages were given, and before the controller whose structures they show.
    saveSplitterState();
    stopInitProgressBar();
    deleteViews();
    delete viewPane;
    viewPane = nullptr;
    delete tree;
    tree = nullptr;
    treeItems.clear();
    if (m_plc) {
        // Deleting the controller announces beforeDestroy, which must not
        // reach this half-destroyed tab.
        disconnect(m_plc, nullptr, this, nullptr);
        // When the controller went first, onPlcBeforeDestroy() has cleared m_plc, and this branch
        // is not entered.
        delete m_plc.data();
    }
}

QPointer<PLCDb> PLCWidget::plc() const
{
    return m_plc;
}

// ---- the tree's content ------------------------------------------------------

void PLCWidget::buildTree()
{
    // The lines point at the menu's items: when the controller drops its
    // definition (a new connection of the same object clears it), the lines
    // and the views of its structures go with it.
    if (m_plc && m_plc->menu())
        connect(m_plc->menu(), &QObject::destroyed, this, &PLCWidget::dropDefinition);

    // The top-level lines are collected here and handed over in one call, so the model announces
    // one insertion for all of them.
    QList<QTreeWidgetItem*> topLevel;
    realTimeItem = new QTreeWidgetItem(QStringList(QString()));
    topLevel.append(realTimeItem);
    addRoot(Enums::ClassParams, &paramsRootItem, &topLevel);
    addRoot(Enums::ClassState, &statesRootItem, &topLevel);
    addRoot(Enums::ClassHistory, &historyRootItem, &topLevel);
    addRoot(Enums::ClassMonitor, &monitoringRootItem, &topLevel);
    addRoot(Enums::ClassRegul, &graphRootItem, &topLevel);
    // The marks' icons go on before the lines join the tree, whose model
    // would announce each of them.
    updateTreeIcons();
    tree->insertTopLevelItems(0, topLevel);
}

void PLCWidget::addRoot(Enums::ClassTypes classType, QTreeWidgetItem** member,
                        QList<QTreeWidgetItem*>* topLevel)
{
    *member = addRootLine(m_plc ? m_plc->menu() : nullptr, classType, true, topLevel);
    // The root line may be missing, as when there is no controller or no menu. The member then
    // stays null and there is nothing to connect.
    if (*member)
        connectItem(menuItemOf(*member));
}

// Connects the item and, by recursion, its whole subtree. With the item as sender and this as
// context, a connection ends when either of the two is destroyed.
void PLCWidget::connectItem(PLCMenuItem* item)
{
    connect(item, &PLCMenuItem::visibleToUserChanged, this, [this, item] { updateLineVisibility(item); });
    connect(item, &PLCMenuItem::compareResultChanged, this, [this, item] { updateItemColor(item); });
    for (PLCMenuItem* child : item->children())
        connectItem(child);
}

void PLCWidget::onItemVisibilityChanged()
{
    updateLineVisibility(qobject_cast<PLCMenuItem*>(sender()));
}

void PLCWidget::updateLineVisibility(PLCMenuItem* item)
{
    // Looked up before the item is dereferenced, so an item without a line ends here.
    QTreeWidgetItem* line = treeItems.value(item);
    if (!line)
        return;
    // Hiding a line lays the tree out again even when nothing changes.
    const bool hidden = !item->visibleToUser();
    if (line->isHidden() != hidden)
        line->setHidden(hidden);
}

void PLCWidget::onItemCollapsed(QTreeWidgetItem*) {}

void PLCWidget::onItemExpanded(QTreeWidgetItem*) {}

// ---- the right pane ----------------------------------------------------------

// The one place where the right pane's views are made, by the class of the
// chosen line's root. A class whose view does not exist yet returns null and
// the pane shows the empty placeholder list:
// - ClassParams, ClassState: the parameter and state table,
//   PLCWParams(m_plc, tree, folder, select, rootClass == ClassParams, this, nullptr),
//   made anew for every selection;
// - ClassHistory: PLCWEventAndAlarmHistory(m_plc), made once (historyView);
// - ClassMonitor: PLCWMonitoring(m_plc), made once (monitoringView);
// - ClassRegul: PLCWGraph2D(), made once (graphView); the selection sets its
//   graph.
QWidget* PLCWidget::createView(Enums::ClassTypes rootClass, PLCMenuItem* folder, PLCStrState* select)
{
    // Only makes the widget. The caller keeps it in one of the view members, through which
    // deleteViews() later deletes it.
    switch (rootClass) {
    case Enums::ClassParams:
    case Enums::ClassState:
        return new PLCWParams(m_plc, tree, folder, select, rootClass == Enums::ClassParams, this, nullptr);
    case Enums::ClassRegul:
        return new PLCWGraph2D;
    case Enums::ClassHistory:
        return new PLCWEventAndAlarmHistory(m_plc);
    case Enums::ClassMonitor:
        return new PLCWMonitoring(m_plc);
    default:
        return nullptr;
    }
}

void PLCWidget::showView(QWidget* view)
{
    // The old view is taken out of the layout and hidden but not deleted, so the views made once
    // keep their state until they are chosen again.
    if (currentView && currentView != view) {
        viewPaneLayout->removeWidget(currentView);
        currentView->hide();
    }
    if (!view)
        return;
    viewPaneLayout->addWidget(view);
    currentView = view;
    view->show();
}

void PLCWidget::onTreeCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    Q_UNUSED(previous)
    if (!m_plc || !tree)
        return;
    PLCMenuItem* item = menuItemOf(current);
    if (!item)
        return;
    PLCStructure* structure = item->structure();
    const Enums::ClassTypes rootClass = rootOf(item)->classType();

    QWidget* view = nullptr;
    if (isParamsOrStates(rootClass)) {
        PLCMenuItem* folder = item;
        PLCStrState* select = nullptr;
        // A line with a structure opens the folder around it with that structure selected; a
        // folder line opens the folder itself.
        if (structure) {
            folder = item->parentItem();
            select = qobject_cast<PLCStrState*>(structure);
        } else {
            // Only direct children count. Subfolders and hidden items are passed over, and if
            // nothing is left select stays null.
            for (PLCMenuItem* child : item->children()) {
                if (child->structure() && child->visibleToUser()) {
                    select = qobject_cast<PLCStrState*>(child->structure());
                    break;
                }
            }
        }
        if (currentView) {
            viewPaneLayout->removeWidget(currentView);
            currentView->hide();
        }
        // A reference to the member pointer, so the lines below replace whichever page belongs to
        // the root. The page of the other root stays alive, hidden.
        QWidget*& member = rootClass == Enums::ClassParams ? paramsView : statesView;
        // The page about to be deleted may be the one on show. Without this reset showView() would
        // call hide() on a deleted widget.
        if (currentView == member)
            currentView = nullptr;
        // The old page goes before the new one is made, so two pages of the same root never exist
        // side by side.
        delete member;
        member = createView(rootClass, folder, select);
        view = member;
    } else if (rootClass == Enums::ClassRegul) {
        if (!graphView)
            graphView = createView(rootClass, item, nullptr);
        if (auto* graph = qobject_cast<PLCWGraph2D*>(graphView))
            graph->setGraph(m_plc, structure);
        view = graphView;
    } else if (rootClass == Enums::ClassMonitor) {
        if (!monitoringView)
            monitoringView = createView(rootClass, item, nullptr);
        view = monitoringView;
    } else if (rootClass == Enums::ClassHistory) {
        if (!historyView)
            historyView = createView(rootClass, item, nullptr);
        view = historyView;
    }
    // Reached for the roots without a view of their own. The first placeholder comes from the
    // constructor, but deleteViews() deletes it, so it may have to be made again.
    if (!view) {
        if (!placeholderView)
            placeholderView = new QListWidget;
        view = placeholderView;
    }
    showView(view);
}

void PLCWidget::deleteViews()
{
    if (currentView && viewPaneLayout)
        viewPaneLayout->removeWidget(currentView);
    currentView = nullptr;
    // Works on the addresses of the members so that each is set back to null. A second call, as
    // from the destructor after dropDefinition(), then finds nothing to delete.
    for (QWidget** view : {&paramsView, &statesView, &historyView, &graphView, &monitoringView}) {
        delete *view;
        *view = nullptr;
    }
    delete placeholderView;
    placeholderView = nullptr;
}

void PLCWidget::dropDefinition()
{
    // The progress bar comes first, because stopping it also ends the connections to structures
    // that are about to go.
    stopInitProgressBar();
    deleteViews();
    clearContextMenu();
    // The registrations are only forgotten, not undone: their structures go with the definition,
    // and calling them here could reach deleted objects.
    periodRegistrations.clear();
    clearTree();
    // onRealTimeChanged() and updateItemsIcon() can still be called after this and return early on
    // a null pointer.
    realTimeItem = paramsRootItem = statesRootItem = historyRootItem = monitoringRootItem = graphRootItem = nullptr;
}

void PLCWidget::onPlcBeforeDestroy()
{
    // The views show structures of the controller that is going; they go at
    // once, the tab itself after the deferred close.
    dropDefinition();
    // Cleared before close(), so that the tab's destructor does not delete a controller that is
    // already being destroyed.
    m_plc.clear();
    close();
}

void PLCWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateItemsUpdadePeriod();
}

// ---- update periods ------------------------------------------------------------

bool PLCWidget::isNearCurrent(const QTreeWidgetItem* line) const
{
    // Near means the current line, its siblings and its direct children. With a parameter current,
    // that is its whole folder; with a folder current, the entries in it and the lines beside it.
    const QTreeWidgetItem* current = tree ? tree->currentItem() : nullptr;
    if (!current || !line)
        return false;
    // Top-level lines have a null parent, so the roots count as siblings of each other.
    return line->parent() == current->parent() || line->parent() == current;
}

void PLCWidget::updatePeriodsBelow(PLCMenuItem* item)
{
    // Compares what should be registered with what is, and calls the structure only on a
    // difference, so repeated runs with the same current line change nothing.
    if (PLCStructure* structure = item->structure()) {
        const bool near = isNearCurrent(treeItems.value(item));
        auto it = periodRegistrations.find(item);
        if (near && it == periodRegistrations.end()) {
            // The returned value is kept under the item because unregisterUpdatePeriod() needs it
            // to take back just this registration.
            periodRegistrations.insert(item, structure->registerUpdatePeriod(FastUpdatePeriodMs));
        } else if (!near && it != periodRegistrations.end()) {
            structure->unregisterUpdatePeriod(it.value());
            periodRegistrations.erase(it);
        }
    }
    // Goes on below items that are not near as well, since those may still hold a registration
    // from the line that was current before.
    for (PLCMenuItem* child : item->children())
        updatePeriodsBelow(child);
}

void PLCWidget::updateItemsUpdadePeriod()
{
    if (!m_plc || !tree || !m_plc->menu())
        return;
    // Both roots are walked each time: when the cursor moves from a parameter to a state, the
    // parameters must lose their fast period in the same run.
    for (PLCMenuItem* item : m_plc->menu()->children())
        if (isParamsOrStates(item->classType()))
            updatePeriodsBelow(item);
}

// ---- initial load ------------------------------------------------------------------

void PLCWidget::startInitProgressBar()
{
    // A load followed earlier is ended first; otherwise its connections would stay and its bar
    // would be left behind in the status bar.
    stopInitProgressBar();
    if (!m_plc)
        return;
    m_unloaded.clear();
    m_loadTotal = 0;
    const QList<PLCStructure*> structures = m_plc->structures();
    m_unloaded.reserve(structures.size());
    // One more than the structures, for the connection to their list further down.
    m_loadConnections.reserve(structures.size() + 1);
    for (PLCStructure* structure : structures) {
        // A structure outside every readable area never gets a value; waiting
        // for it would keep the bar for good.
        if (PLCUpdater::requestArea(structure) == PLCUpdater::UnknownArea)
            continue;
        // Counts structures that already have a value too: with 200 readable ones of which 50 are
        // loaded, the bar starts at 50 of 200.
        ++m_loadTotal;
        if (!structure->lastUpdate().isValid()) {
            m_unloaded.insert(structure);
            // With this as context the lambda runs on the tab's thread even when the signal comes
            // from the updater's, so m_unloaded is changed by one thread only.
            m_loadConnections.append(connect(structure, &PLCStructure::lastUpdateChanged, this,
                                             [this, structure] { onStructureLoaded(structure); }));
        }
    }
    // The updater loads structures meanwhile, on its own thread: one loaded
    // between the look above and its connection announced itself to nobody.
    for (auto it = m_unloaded.begin(); it != m_unloaded.end();) {
        // If such a structure's signal still arrives, onStructureLoaded() no longer finds it in
        // the set and does not count it again.
        if ((*it)->lastUpdate().isValid())
            it = m_unloaded.erase(it);
        else
            ++it;
    }
    // Structures deleted with the controller's definition are no longer
    // waited for. Only their list deletes them, all at once: one connection
    // to it, not one per structure, which every reload would make and undo.
    if (PLCParamStateList* list = m_plc->paramStateList()) {
        m_loadConnections.append(connect(list, &QObject::destroyed, this, [this] {
            // Uses only the number of structures still awaited and does not touch them. With 30 of
            // 200 unread the total falls to 170, the set is empty, and the update below ends the
            // load.
            m_loadTotal -= m_unloaded.size();
            m_unloaded.clear();
            if (initProgressBar)
                initProgressBar->setMaximum(m_loadTotal);
            updateInitProgressBar();
        }));
    }
    initProgressBar = new QProgressBar;
    initProgressBar->setMaximum(m_loadTotal);
    initProgressBar->setFixedWidth(100);
    initProgressBar->setToolTip(QStringLiteral("%1 - ").arg(m_plc->name()) + QStringLiteral("  ")
                                + tr("načítání parametrů a stavů"));
    // The status bar becomes the bar's parent. Without a window it has none, and
    // stopInitProgressBar() deletes it in either case.
    if (MainWindowApi* window = mainWindowApi())
        window->statusBar()->addPermanentWidget(initProgressBar);
    // When nothing was left to load, this call ends the load at once and deletes the bar that was
    // just made.
    updateInitProgressBar();
}

void PLCWidget::stopInitProgressBar()
{
    // The bar doubles as the mark that a load is being followed, so calling this without one does
    // nothing.
    if (!initProgressBar)
        return;
    delete initProgressBar;
    initProgressBar = nullptr;
    m_unloaded.clear();
    // Cuts exactly the connections made for this load and leaves other connections to the same
    // structures alone.
    for (const QMetaObject::Connection& c : qAsConst(m_loadConnections))
        disconnect(c);
    m_loadConnections.clear();
}

// The time is checked again because the notice may be queued and a reload may have reset it since.
// Removal from the set comes last and succeeds once per structure, so a repeated notice changes
// nothing.
void PLCWidget::onStructureLoaded(PLCStructure* structure)
{
    // A running count: one structure's news per call, so that following the
    // load costs little beside the reads themselves.
    if (!initProgressBar || !structure->lastUpdate().isValid() || !m_unloaded.remove(structure))
        return;
    updateInitProgressBar();
}

void PLCWidget::updateInitProgressBar()
{
    if (!initProgressBar || !m_plc)
        return;
    initProgressBar->setValue(m_loadTotal - m_unloaded.size());
    if (!m_unloaded.isEmpty())
        return;
    // Stopped before the controller is told, so that whoever reacts to the loaded state finds no
    // load in progress.
    stopInitProgressBar();
    m_plc->setIsLoaded(true);
    // Handles the current line as if it had just been chosen. For a parameter or state line this
    // replaces the page by a new one, made with the values now loaded.
    if (QTreeWidgetItem* current = tree ? tree->currentItem() : nullptr)
        onTreeCurrentItemChanged(current, current);
}

void PLCWidget::reloadParamsAndStates()
{
    if (!m_plc || !m_plc->isOnline())
        return;
    stopInitProgressBar();
    // All unread before the first of them is asked for again: the updater
    // works meanwhile and the bar starts from nothing.
    const QList<PLCStructure*> structures = m_plc->structures();
    for (PLCStructure* structure : structures)
        structure->setLastUpdate(QDateTime());
    startInitProgressBar();
    // Asked for only now, when startInitProgressBar() has connected to the structures, so the
    // answers are counted.
    for (PLCStructure* structure : structures)
        structure->setUpdatePriority(PLCStructure::High);
}

// ---- clock and serial number -----------------------------------------------------

void PLCWidget::onRealTimeChanged(const QDateTime& time)
{
    // A queued time can still arrive after dropDefinition() has set the line to null.
    if (!tree || !realTimeItem)
        return;
    const QString text = time.isValid() ? QLocale::system().toString(time, QLocale::ShortFormat) : QString();
    realTimeItem->setText(0, tr("Aktuální datum a čas: %1").arg(text));
}

void PLCWidget::onSerialNumberChanged()
{
    if (!s_askSerialNumber)
        return;
    MainWindowApi* window = mainWindowApi();
    // A change of the number during a restore passes without a question.
    if (window && window->restoreInProgress())
        return;
    if (!m_plc)
        return;

    s_askSerialNumber = false;
    // Sets the flag back on every way out of the method. The flag is static, so this works even if
    // the tab was deleted while the question was open.
    struct AskAgain
    {
        ~AskAgain() { s_askSerialNumber = true; }
    } askAgain;
    QPointer<PLCWidget> self(this);
    const QMessageBox::StandardButton answer = Prompts::message(
        QMessageBox::Question, this, QString(),
        tr("Výrobní číslo zařízení bylo změněno.\nPřejete si vytvořit nové připojení k tomuto zařízení?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The question ran an event loop of its own: the tab or its controller
    // may be gone by now.
    if (!self)
        return;

    if (answer != QMessageBox::Yes) {
        // The serial number in the text is the one noted by the constructor, under which the data
        // continue to be stored.
        Prompts::warning(
            this, QString(),
            tr("Veškerá data ze zařízení budou nadále ukládána do databáze pod staré výrobní číslo %1.")
                .arg(serialNumber));
        return;
    }
    // The tab can outlive its controller for a while, as it closes deferred, so this is tested
    // apart from self.
    if (!m_plc)
        return;

    // A new connection by the same way with the same settings. This tab's
    // own controller goes first (which closes this tab), whichever tab is
    // current.
    PLCDb* plc = m_plc;
    // Everything the new connection needs is copied to locals first: deleting the controller
    // announces beforeDestroy, which clears m_plc and closes this tab.
    const Enums::ConnectionTypes connType = plc->connType();
    const Enums::Authorizations authorization = plc->authorization();
    const QString password = plc->password();
    const QString ip = plc->ip();
    const ushort port = plc->port();
    const QString url = plc->url();
    const QString user = plc->user();
    const QString userPassword = plc->userPassword();
    // The route's name for the controller where there is a route, otherwise the controller's own
    // name.
    const QString relayName = plc->route() ? plc->route()->plcName() : plc->name();
    delete plc;

    // Fetched again, because the earlier pointer dates from before the question and the deletion.
    window = mainWindowApi();
    if (!window)
        return;
    if (connType == Enums::ConnectionUDP) {
        window->queueConnectToPLC(true, authorization, password, ip, port);
    } else {
        // Called by name and queued: the slot is looked up at run time, so its name and the
        // argument types here must match its declaration exactly, or the call fails without a
        // compile error.
        QMetaObject::invokeMethod(window->mainWidget(), "connectToPLC", Qt::QueuedConnection, Q_ARG(bool, true),
                                  Q_ARG(QString, url), Q_ARG(QString, user), Q_ARG(QString, userPassword),
                                  Q_ARG(QString, relayName), Q_ARG(Enums::Authorizations, authorization),
                                  Q_ARG(QString, password));
    }
}

void PLCWidget::selectMenuItem(bool isParams, PLCMenuItem* item)
{
    QTreeWidgetItem* root = isParams ? paramsRootItem : statesRootItem;
    QTreeWidgetItem* line = treeItems.value(item);
    // The line is tested before the item is used, so an item unknown to the tree ends here; a
    // hidden one is not selected either.
    if (!tree || !root || !line || !item->visibleToUser())
        return;
    // Climbs to the top-level line to make sure the item lies under the root that was asked for; a
    // state is not selected when a parameter was meant.
    QTreeWidgetItem* top = line;
    while (top->parent())
        top = top->parent();
    if (top != root)
        return;
    {
        // Without the blocker the new current line would reach onTreeCurrentItemChanged(), which
        // deletes the page on show and builds another. It also silences the update of the periods,
        // hence the call by hand after this block.
        const QSignalBlocker blocker(tree);
        line->setExpanded(true);
        tree->setCurrentItem(line, 0, QItemSelectionModel::ClearAndSelect);
        tree->scrollToItem(line, QAbstractItemView::EnsureVisible);
    }
    // The view stays as it is, but the fast reads move with the current line.
    updateItemsUpdadePeriod();
}

// ---- marks -------------------------------------------------------------------------

void PLCWidget::updateTreeIcons()
{
    if (!tree)
        return;
    const QIcon selBackup(QStringLiteral(":/Images/selForBackup.png"));
    const QIcon unselBackup(QStringLiteral(":/Images/unselForBackup.png"));
    const QIcon selPrint(QStringLiteral(":/Images/selForPrint.png"));
    const QIcon unselPrint(QStringLiteral(":/Images/unselForPrint.png"));
    for (QTreeWidgetItem* root : {paramsRootItem, statesRootItem}) {
        // Each line reads its marks from its item afresh, so callers change the item first and
        // then call this.
        forEachLine(root, [&](QTreeWidgetItem* line) {
            PLCMenuItem* item = menuItemOf(line);
            if (!item)
                return;
            line->setIcon(1, item->isSelForBackup() ? selBackup : unselBackup);
            line->setIcon(2, item->isSelForPrint() ? selPrint : unselPrint);
        });
    }
}

void PLCWidget::updateItemsIcon()
{
    if (!tree || !monitoringRootItem)
        return;
    PLCMonitoringDb* monitoring = m_plc ? m_plc->activeMonitoring() : nullptr;
    QIcon rootIcon;
    if (monitoring) {
        // The pause is asked for only while the monitoring runs; one that is not running shows the
        // icon of a new one. Without a monitoring the icon stays empty.
        if (!monitoring->running())
            rootIcon = QIcon(QStringLiteral(":/Images/monitoringNew.png"));
        else if (monitoring->pause())
            rootIcon = QIcon(QStringLiteral(":/Images/buttonPause.png"));
        else
            rootIcon = QIcon(QStringLiteral(":/Images/buttonPlay.png"));
    }
    monitoringRootItem->setIcon(1, rootIcon);
    const QIcon sel(QStringLiteral(":/Images/monitoredSel.png"));
    const QIcon unsel(QStringLiteral(":/Images/monitoredUnsel.png"));
    forEachLine(monitoringRootItem, [&](QTreeWidgetItem* line) {
        // The walk includes the root, whose icon was set above and would be overwritten here.
        if (line == monitoringRootItem)
            return;
        PLCMenuItem* item = menuItemOf(line);
        PLCStructure* structure = item ? item->structure() : nullptr;
        // Compared by name, because the monitoring holds copies of the structures, not the ones in
        // the menu. Folders, and all lines when there is no monitoring, lose their icon.
        if (monitoring && structure)
            line->setIcon(1, monitoring->containsParamState(structure->name()) ? sel : unsel);
        else
            line->setIcon(1, QIcon());
    });
}

void PLCWidget::onNewActiveMonitoring()
{
    if (m_plc) {
        if (PLCMonitoringDb* monitoring = m_plc->activeMonitoring()) {
            // This method can run more than once for the same monitoring. Without the unique
            // connection each run would add another call of updateItemsIcon() per change.
            connect(monitoring, &PLCMonitoringDb::runningChanged, this, &PLCWidget::updateItemsIcon,
                    Qt::UniqueConnection);
            connect(monitoring, &PLCMonitoringDb::pauseChanged, this, &PLCWidget::updateItemsIcon,
                    Qt::UniqueConnection);
            connect(monitoring, &PLCMonitoringDb::paramStatesChanged, this, &PLCWidget::updateItemsIcon,
                    Qt::UniqueConnection);
        }
    }
    // Also runs without an active monitoring, which is how the marks disappear when one ends.
    updateItemsIcon();
}

void PLCWidget::updateItemColor(PLCMenuItem* item)
{
    QTreeWidgetItem* line = treeItems.value(item);
    if (!tree || !line)
        return;
    const Enums::ClassTypes rootClass = rootOf(item)->classType();
    if (!isParamsOrStates(rootClass) || !m_plc)
        return;
    // Without a comparison every result is crInvalid; a folder's result
    // walks its whole subtree, which a load would repeat for every value.
    if (!(rootClass == Enums::ClassParams ? m_plc->compareToPLCParams() : m_plc->compareToPLCState()))
        return;
    QColor color = kBlack;
    // New structures give green and a different value or data type gives red; any other result
    // leaves the line as it is.
    switch (item->compareResult()) {
    case PLCStrState::crNewStructure:
        color = kGreen;
        break;
    case PLCStrState::crDifferentValue:
    case PLCStrState::crDifferentDataType:
        color = kRed;
        break;
    default:
        break;
    }
    // Red is never replaced and black never set here: the colour of a folder
    // tells the worst difference below it until resetItemColors. So no line
    // is coloured below any line under it (black, green, red), and the climb
    // ends at the first line that has the colour already, or red.
    if (color == kBlack)
        return;
    // A red result under a green folder turns the line, the folder and a black root red. A green
    // result under a red folder colours its own line and stops at the folder.
    for (; line; line = line->parent()) {
        const QColor current = line->foreground(0).color();
        if (current == kRed || current == color)
            break;
        line->setForeground(0, QBrush(color));
    }
}

void PLCWidget::onUpdateItemColor()
{
    if (auto* item = qobject_cast<PLCMenuItem*>(sender()))
        updateItemColor(item);
}

void PLCWidget::updateItemsColor()
{
    for (QTreeWidgetItem* root : {paramsRootItem, statesRootItem})
        forEachLine(root, [this](QTreeWidgetItem* line) {
            if (PLCMenuItem* item = menuItemOf(line))
                updateItemColor(item);
        });
}

void PLCWidget::resetItemColors(QTreeWidgetItem* item)
{
    forEachLine(item, [](QTreeWidgetItem* line) { line->setForeground(0, QBrush(kBlack)); });
}

// ---- clicks --------------------------------------------------------------------------

void PLCWidget::toggleMonitoring(PLCStructure* structure)
{
    PLCMonitoringDb* monitoring = m_plc ? m_plc->activeMonitoring() : nullptr;
    if (!monitoring || !structure)
        return;
    if (monitoring->containsParamState(structure->name())) {
        // The icons are not touched here: updateItemsIcon() is connected to the monitoring's
        // paramStatesChanged signal.
        monitoring->removeParamState(structure->name());
        return;
    }
    // The monitoring gets an object of its own, created with the same type and then assigned the
    // contents. create() may give null, and then nothing is added.
    std::unique_ptr<PLCStructure> copy(PLCStructure::create(structure->type(), m_plc));
    if (!copy)
        return;
    *copy = *structure;
    // The monitoring owns the copy unless it refuses it for its name; a
    // copy it took stays its own even when it cannot record it.
    PLCStructure* added = copy.release();
    if (!monitoring->addParamState(added) && !monitoring->paramStates().contains(added))
        delete added;
}

void PLCWidget::onTreeItemClicked(QTreeWidgetItem* line, int column)
{
    if (!m_plc)
        return;
    PLCMenuItem* item = menuItemOf(line);
    if (!item)
        return;
    PLCStructure* structure = item->structure();
    const Enums::ClassTypes rootClass = rootOf(item)->classType();
    if (rootClass == Enums::ClassMonitor) {
        // A single click toggles only in column 1, where the monitoring icon is. Clicks on other
        // columns just choose the line, and the backup and print marks do not apply under this
        // root.
        if (structure && column == 1 && m_plc->activeMonitoring())
            toggleMonitoring(structure);
        return;
    }
    if (isParamsOrStates(rootClass) && toggleMarkInColumn(item, column))
        updateTreeIcons();
}

void PLCWidget::onTreeItemDoubleClicked(QTreeWidgetItem* line, int column)
{
    Q_UNUSED(column)
    if (!m_plc)
        return;
    PLCMenuItem* item = menuItemOf(line);
    // Here the column does not matter, but only lines under the monitoring root react, and folders
    // have no structure to toggle.
    if (!item || rootOf(item)->classType() != Enums::ClassMonitor)
        return;
    if (item->structure() && m_plc->activeMonitoring())
        toggleMonitoring(item->structure());
}

// ---- context menu ----------------------------------------------------------------------

void PLCWidget::showContextMenu(const QPoint& pos)
{
    if (!m_plc || !tree)
        return;
    QTreeWidgetItem* line = nullptr;
    // Gives the item under the position and its line; without an item no menu is shown.
    PLCMenuItem* item = startContextMenu(pos, &line);
    if (!item)
        return;
    const Enums::ClassTypes rootClass = rootOf(item)->classType();
    const bool folder = !item->structure();

    switch (rootClass) {
    case Enums::ClassParams:
        addWindowAction(MainWindowApi::ActPLCParamBackup);
        addWindowAction(MainWindowApi::ActPLCParamFullBackup);
        addWindowAction(MainWindowApi::ActPLCParamBackupDelete);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCParamRestore);
        addWindowAction(MainWindowApi::ActPLCParamCompare);
        addWindowAction(MainWindowApi::ActPLCParamCompareEnd);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCParamAndStateReload);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCParamPrint);
        break;
    case Enums::ClassState:
        addWindowAction(MainWindowApi::ActPLCStateBackup);
        addWindowAction(MainWindowApi::ActPLCStateBackupDelete);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCStateCompare);
        addWindowAction(MainWindowApi::ActPLCStateCompareEnd);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCParamAndStateReload);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCStatePrint);
        break;
    case Enums::ClassRegul:
        // The actions belong to the graph view, so they appear only once that view has been made.
        // The cast gives null for a view that does not exist yet.
        if (auto* graph = qobject_cast<PLCWGraph2D*>(graphView)) {
            contextMenu.addAction(graph->showAction());
            contextMenu.addAction(graph->refreshAction());
            contextMenu.addAction(graph->printAction());
        }
        break;
    case Enums::ClassMonitor: {
        addWindowAction(MainWindowApi::ActPLCCreateNewMonitoring);
        contextMenu.addSeparator();
        addWindowAction(MainWindowApi::ActPLCStartMonitoring);
        addWindowAction(MainWindowApi::ActPLCPauseMonitoring);
        addWindowAction(MainWindowApi::ActPLCStopMonitoring);
        addWindowAction(MainWindowApi::ActPLCCancelMonitoring);
        contextMenu.addSeparator();
        PLCMonitoringDb* monitoring = m_plc->activeMonitoring();
        // Offers either removal or addition, depending on what the monitoring holds now. The slots
        // are named as strings, so renaming one of them breaks its entry only at run time.
        if (item->structure() && monitoring) {
            if (monitoring->containsParamState(item->structure()->name()))
                addContextAction(tr("Odebrat z monitoringu"), QStringLiteral(":/Images/monitoredUnsel.png"), item,
                                 SLOT(onActRemoveMonitoringStructure()));
            else
                addContextAction(tr("Přidat do monitoringu"), QStringLiteral(":/Images/monitoredSel.png"), item,
                                 SLOT(onActAddMonitoringStructure()));
            contextMenu.addSeparator();
        }
        break;
    }
    case Enums::ClassHistory:
        addWindowAction(MainWindowApi::ActPLCLoadHistory);
        addWindowAction(MainWindowApi::ActPLCDeleteHistory);
        break;
    default:
        break;
    }

    if (isParamsOrStates(rootClass)) {
        contextMenu.addSeparator();
        // For a single item only the entry that would change its mark is enabled; a folder keeps
        // both.
        addContextAction(tr("Vybrat pro zálohování"), QStringLiteral(":/Images/selForBackup.png"), item,
                         SLOT(onActSelectForBackup()))
            ->setEnabled(folder || !item->isSelForBackup());
        addContextAction(tr("Odebrat pro zálohování"), QStringLiteral(":/Images/unselForBackup.png"), item,
                         SLOT(onActUnselectForBackup()))
            ->setEnabled(folder || item->isSelForBackup());
        addPrintMarkActions(item);
        if (folder)
            addExpandAction(item, line);
        addHelpAction(item);
    }

    // popup() returns at once, unlike exec(), so the menu stays open while the event loop goes on.
    // Items and monitoring may change before an entry is chosen, and the action slots check both
    // again.
    contextMenu.popup(tree->viewport()->mapToGlobal(pos));
}

void PLCWidget::onActSelectForBackup()
{
    if (PLCMenuItem* item = actionMenuItem()) {
        item->setIsSelForBackup(true);
        updateTreeIcons();
    }
}

void PLCWidget::onActUnselectForBackup()
{
    if (PLCMenuItem* item = actionMenuItem()) {
        item->setIsSelForBackup(false);
        updateTreeIcons();
    }
}

void PLCWidget::onActAddMonitoringStructure()
{
    PLCMenuItem* item = actionMenuItem();
    PLCMonitoringDb* monitoring = m_plc ? m_plc->activeMonitoring() : nullptr;
    // If the structure was added while the menu was open, toggleMonitoring() would take it out
    // again, so that case ends here.
    if (!item || !item->structure() || !monitoring || monitoring->containsParamState(item->structure()->name()))
        return;
    toggleMonitoring(item->structure());
}

void PLCWidget::onActRemoveMonitoringStructure()
{
    PLCMenuItem* item = actionMenuItem();
    PLCMonitoringDb* monitoring = m_plc ? m_plc->activeMonitoring() : nullptr;
    if (!item || !item->structure() || !monitoring)
        return;
    // Removes by name directly rather than through toggleMonitoring(), which would add the
    // structure if it had already been taken out.
    monitoring->removeParamState(item->structure()->name());
}
