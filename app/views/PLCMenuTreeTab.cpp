/*
 * Builds a two-pane tab with a controller menu tree on the left and a replaceable view on the
 * right, and keeps tree lines, context menu and window width in step with them. createLine()
 * stores the menu item in each line and the line in treeItems; later title and help signals, and
 * the default lookup of context commands, go through that map. A context menu starts with
 * startContextMenu(), is filled by the add functions, and its slots find their item again through
 * the action that sent the signal. Events of the view pane queue a check that may widen the
 * window.
 */
#include "PLCMenuTreeTab.h"

#include "AppSettings.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCWTreeWidget.h"
#include "QSplitterEx.h"
#include "WindowSizeWatch.h"

#include <QAction>
#include <QEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <memory>

// Both panes and their contents are created without a parent; adding them to the splitter and the
// layouts gives them one. The saved splitter state is restored last, when both panes are in place,
// and with nothing stored the splitter keeps its default division.
PLCMenuTreeTab::PLCMenuTreeTab(const QString& splitterKey, QWidget* parent)
    : QWidgetEx(parent)
    , m_splitterKey(splitterKey)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);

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
    // At least 200 pixels, and never narrower than the view shown needs (the
    // monitoring page's commands): the splitter then takes the room from the
    // tree down to its own 200, and the window is widened for the rest.
    viewPaneLayout->addStrut(200);
    viewPane->installEventFilter(this);
    splitter->addWidget(treePane);
    splitter->addWidget(viewPane);
    tree = new PLCWTreeWidget;
    treePaneLayout->addWidget(tree);
    currentView = new QListWidget;
    viewPaneLayout->addWidget(currentView);
    const QByteArray state = appSettings.value(m_splitterKey).toByteArray();
    if (!state.isEmpty())
        splitter->restoreState(state);
}

PLCMenuTreeTab::~PLCMenuTreeTab() = default;

bool PLCMenuTreeTab::eventFilter(QObject* watched, QEvent* event)
{
    // The pane's layout request follows a new view and every change of the
    // view's needs; a show that is not the window system's is the tab coming
    // into view again. The pane and the splitter lay themselves out first.
    if (watched == viewPane
        && (event->type() == QEvent::LayoutRequest || (event->type() == QEvent::Show && !event->spontaneous()))) {
        // Forgetting the checked view makes the next makeRoomForView() treat the current one as
        // new, so the width is checked again even if its need is unchanged.
        if (event->type() == QEvent::Show)
            m_roomView = nullptr;
        // A burst of layout requests leads to one check, run from the event loop once the pending
        // layouts are done.
        if (!m_roomCheckQueued) {
            m_roomCheckQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Reset before the check, so that a layout request raised by the widening
                    // itself can queue another one.
                    m_roomCheckQueued = false;
                    makeRoomForView();
                },
                Qt::QueuedConnection);
        }
    }
    // The event is only observed here; the pane still receives it.
    return QWidgetEx::eventFilter(watched, event);
}

void PLCMenuTreeTab::makeRoomForView()
{
    // A hidden tab leaves m_roomView and m_roomNeeded as they are; its next show event queues the
    // check again.
    if (!currentView || !isVisible())
        return;
    const int needed = splitter->minimumSizeHint().width();
    // The need is recorded even when it shrinks, so growing back counts as growth: with 650, 500
    // and 650 in turn, the third check may widen the window again. An unchanged or smaller need
    // for the same view does nothing.
    const bool grown = currentView != m_roomView || needed > m_roomNeeded;
    m_roomView = currentView;
    m_roomNeeded = needed;
    QWidget* w = window();
    const int missing = needed - splitter->width();
    // When the tab is its own window, w is the tab itself and its size is left alone.
    if (!grown || missing <= 0 || w == this || w->isMaximized() || w->isFullScreen())
        return;
    // A window the user has sized himself keeps his size for the whole run.
    WindowSizeWatch* watch = WindowSizeWatch::of(w);
    if (watch->userResized())
        return;
    QScreen* screen = w->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = w->frameGeometry();
    // width() leaves out the window's borders while the screen has to hold them too, so they are
    // taken off the available width.
    const int frameWidth = frame.width() - w->width();
    const int width = qMin(w->width() + missing, available.width() - frameWidth);
    if (width <= w->width())
        return;
    // Moved left as far as the widened window would reach out of the screen.
    const int left = qMax(available.left(), qMin(frame.left(), available.right() + 1 - width - frameWidth));
    // For a screen from 0 to 1919, a window 1000 wide with 16 of borders at left 900 and 80
    // missing: the width becomes 1080, and left becomes 1920 - 1080 - 16 = 824. The 1 is added
    // because QRect::right() is the last pixel inside. A frame that already fits is not moved.
    if (left != frame.left())
        w->move(left, frame.top());
    watch->resizeTo(QSize(width, w->height()));
}

void PLCMenuTreeTab::saveSplitterState()
{
    appSettings.setValue(m_splitterKey, splitter->saveState());
}

// ---- lines -------------------------------------------------------------------

QTreeWidgetItem* PLCMenuTreeTab::addRootLine(PLCMenu* menu, Enums::ClassTypes classType, bool withChildren,
                                             QList<QTreeWidgetItem*>* topLevel)
{
    PLCMenuItem* root = menu ? menu->childByClassType(classType) : nullptr;
    if (!root)
        return nullptr;
    QTreeWidgetItem* rootLine = createLine(root, withChildren, topLevel);
    // Only the top-level lines are in this list; createLine() gathers the children in lists of
    // their own, so they keep the normal font.
    for (QTreeWidgetItem* line : qAsConst(*topLevel)) {
        QFont font = line->font(0);
        font.setBold(true);
        line->setFont(0, font);
    }
    return rootLine;
}

// Depth first: each call makes one line, registers it in treeItems and, with withChildren, makes
// the lines below it. The line is only appended to `lines`; the caller has to put it into the tree
// or under a parent line.
QTreeWidgetItem* PLCMenuTreeTab::createLine(PLCMenuItem* item, bool withChildren, QList<QTreeWidgetItem*>* lines)
{
    auto* line = new QTreeWidgetItem(QStringList(item->title()));
    // Each connection carries its menu item: asking sender() walks every
    // connection into the tab, thousands of them. They end with the item, a
    // backup's with its controller object.
    connect(item, &PLCItem::titleChanged, this, [this, item] { onTitleChanged(item); });
    const bool folder = !item->structure();
    const QString help = item->help();
    if (folder)
        line->setToolTip(0, help);
    if (!help.isEmpty())
        line->setWhatsThis(0, help);
    if (folder || !help.isEmpty())
        connect(item, &PLCItem::helpChanged, this, [this, item] { onHelpChanged(item); });
    // Stored as a pointer to a QObject subclass, which menuItemOf() reads back as QObject* and
    // casts.
    line->setData(0, Qt::UserRole, QVariant::fromValue(item));
    lines->append(line);
    treeItems.insert(item, line);
    if (withChildren) {
        QList<QTreeWidgetItem*> children;
        for (PLCMenuItem* child : item->children())
            createLine(child, true, &children);
        // Attached in one call after the whole subtree below them is built.
        line->addChildren(children);
    }
    return line;
}

// Clearing the tree deletes its lines, so the map has to be emptied with it, or lookups would
// return deleted lines. A title or help signal arriving afterwards finds no line and does nothing.
void PLCMenuTreeTab::clearTree()
{
    if (tree) {
        const QSignalBlocker blocker(tree);
        tree->clear();
    }
    treeItems.clear();
}

// Null for a null line and for a line that carries no menu item.
PLCMenuItem* PLCMenuTreeTab::menuItemOf(const QTreeWidgetItem* line)
{
    if (!line)
        return nullptr;
    return qobject_cast<PLCMenuItem*>(line->data(0, Qt::UserRole).value<QObject*>());
}

PLCMenuItem* PLCMenuTreeTab::rootOf(PLCMenuItem* item)
{
    while (item && item->parentItem())
        item = item->parentItem();
    return item;
}

void PLCMenuTreeTab::onTitleChanged(QObject* menuItem)
{
    auto* item = qobject_cast<PLCMenuItem*>(menuItem);
    if (QTreeWidgetItem* line = treeItems.value(item))
        line->setText(0, item->title());
}

void PLCMenuTreeTab::onHelpChanged(QObject* menuItem)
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

// Opens the line itself and then each child that has children of its own; leaves have nothing to
// expand and are skipped.
void PLCMenuTreeTab::expandSubtree(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->childCount() > 0)
            expandSubtree(item->child(i));
}

void PLCMenuTreeTab::collapseSubtree(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->setExpanded(false);
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->childCount() > 0)
            collapseSubtree(item->child(i));
}

// The return value tells the caller whether a mark changed; other columns leave the item
// untouched.
bool PLCMenuTreeTab::toggleMarkInColumn(PLCMenuItem* item, int column)
{
    if (column == 1)
        item->setIsSelForBackup(!item->isSelForBackup());
    else if (column == 2)
        item->setIsSelForPrint(!item->isSelForPrint());
    else
        return false;
    return true;
}

// ---- context menu ----------------------------------------------------------------

void PLCMenuTreeTab::clearContextMenu()
{
    // Deleting an action also takes it out of the menu. What clear() then removes are the
    // separators and the main window's actions; the latter are not owned by the menu and live on.
    qDeleteAll(contextActions);
    contextActions.clear();
    contextMenu.clear();
}

// The previous menu's actions are deleted only here, when the next menu starts, so they outlive
// the closing of their menu and a queued slot can still read its item from them.
PLCMenuItem* PLCMenuTreeTab::startContextMenu(const QPoint& pos, QTreeWidgetItem** line)
{
    *line = tree ? tree->itemAt(pos) : nullptr;
    PLCMenuItem* item = menuItemOf(*line);
    if (item)
        clearContextMenu();
    return item;
}

void PLCMenuTreeTab::addWindowAction(MainWindowApi::Action which)
{
    MainWindowApi* window = mainWindowApi();
    // Not added to contextActions, because clearContextMenu() deletes everything in that list and
    // this action belongs to the main window.
    if (QAction* action = window ? window->action(which) : nullptr)
        contextMenu.addAction(action);
}

QAction* PLCMenuTreeTab::addContextAction(const QString& text, const QString& icon, PLCMenuItem* item,
                                          const char* slot)
{
    auto* action = new QAction(QIcon(icon), text, this);
    action->setData(QVariant::fromValue(item));
    // Queued, so the command runs from the event loop and not inside the action's triggered()
    // signal.
    connect(action, SIGNAL(triggered()), this, slot, Qt::QueuedConnection);
    contextActions.append(action);
    contextMenu.addAction(action);
    return action;
}

void PLCMenuTreeTab::addPrintMarkActions(PLCMenuItem* item)
{
    // A folder offers both commands whatever its own mark; an item with a structure offers only
    // the one that would change its mark.
    const bool folder = !item->structure();
    addContextAction(tr("Vybrat pro tisk"), QStringLiteral(":/Images/selForPrint.png"), item,
                     SLOT(onActSelectForPrint()))
        ->setEnabled(folder || !item->isSelForPrint());
    addContextAction(tr("Odebrat pro tisk"), QStringLiteral(":/Images/unselForPrint.png"), item,
                     SLOT(onActUnselectForPrint()))
        ->setEnabled(folder || item->isSelForPrint());
}

void PLCMenuTreeTab::addExpandAction(PLCMenuItem* item, QTreeWidgetItem* line)
{
    contextMenu.addSeparator();
    if (line->isExpanded())
        addContextAction(tr("Sbal vše"), QStringLiteral(":/Images/treeFolderClosed.png"), item,
                         SLOT(onActCollapseAll()));
    else
        addContextAction(tr("Rozbal vše"), QStringLiteral(":/Images/treeFolderOpened.png"), item,
                         SLOT(onActExpandAll()));
}

void PLCMenuTreeTab::addHelpAction(PLCMenuItem* item)
{
    if (item->help().isEmpty())
        return;
    contextMenu.addSeparator();
    QAction* help = addContextAction(tr("Zobrazit nápovědu"), QString(), item, SLOT(onActMenuItemHelp()));
    // createAction() hands over a new action without a parent; only its icon is wanted, and the
    // pointer deletes the action on return.
    std::unique_ptr<QAction> whatsThis(QWhatsThis::createAction());
    help->setIcon(whatsThis->icon());
}

// Works only inside a slot started by a context action: called directly, sender() is null and so
// is the result. The slots then do nothing.
PLCMenuItem* PLCMenuTreeTab::actionMenuItem() const
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return nullptr;
    auto* item = qobject_cast<PLCMenuItem*>(action->data().value<QObject*>());
    return isKnownItem(item) ? item : nullptr;
}

void PLCMenuTreeTab::onActSelectForPrint()
{
    if (PLCMenuItem* item = actionMenuItem()) {
        item->setIsSelForPrint(true);
        marksChanged();
    }
}

void PLCMenuTreeTab::onActUnselectForPrint()
{
    if (PLCMenuItem* item = actionMenuItem()) {
        item->setIsSelForPrint(false);
        marksChanged();
    }
}

void PLCMenuTreeTab::onActCollapseAll()
{
    if (PLCMenuItem* item = actionMenuItem())
        collapseSubtree(commandLine(item));
}

void PLCMenuTreeTab::onActExpandAll()
{
    if (PLCMenuItem* item = actionMenuItem())
        expandSubtree(commandLine(item));
}

void PLCMenuTreeTab::onActMenuItemHelp()
{
    PLCMenuItem* item = actionMenuItem();
    QTreeWidgetItem* line = item ? commandLine(item) : nullptr;
    if (!item || !line || !tree)
        return;
    // The rectangle is in viewport coordinates, so the viewport, not the tree, maps it to the
    // screen.
    const QRect rect = tree->visualItemRect(line);
    QWhatsThis::showText(tree->viewport()->mapToGlobal(rect.topLeft()), item->help(), this);
}
