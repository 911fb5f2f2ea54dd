/*
 * Lists the stored monitoring runs of one controller, opens them as chart or table tabs and shows
 * the state of the active run. Tab 0 is the list and the tabs after it each belong to one run,
 * found again by its ID. Commands read the selected rows or the current tab and then reload the
 * list or close tabs. Signals from the main widget, the active monitoring and the backlog come in
 * beside them and refresh the buttons, the list or the status text. The status text is built
 * afresh from the current state each time, and the layout then decides which row it stands in.
 */
#include "PLCWMonitoring.h"

#include "ElidedLabel.h"
#include "Enums.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCWMonitoringDataChart.h"
#include "PLCWMonitoringDataGrid.h"
#include "PLCWMonitoringList.h"
#include "PLCWMonitoringListDM.h"
#include "PLCWMonitoringListProxy.h"
#include "PLCWMonitoringTable.h"
#include "Prompts.h"
#include "QTabWidgetEx.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QSet>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Compared through inherits(), which looks at the class names known to Qt at run time. Renaming
// either class means changing its string here, as the compiler will not notice.
const char* const ChartClass = "PLCWMonitoringDataChart";
const char* const GridClass = "PLCWMonitoringDataGrid";

// A reason ends its sentence, before whatever follows it.
QString sentenceEnd(QString reason)
{
    reason = reason.trimmed();
    // "disk is full" becomes "disk is full." while a text that ends in a full stop or an
    // exclamation mark, or is empty, stays as it is.
    if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')))
        reason += QLatin1Char('.');
    return reason;
}

} // namespace

PLCWMonitoring::PLCWMonitoring(PLCDb* plc, QWidget* parent)
    : QWidgetEx(parent)
    , m_plc(plc)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    auto makeAction = [this](const char* icon, void (PLCWMonitoring::*slot)()) {
        auto* a = new QAction(QIcon(QString::fromLatin1(icon)), QString(), this);
        // Queued, so the slot runs from the event loop after the action's signal has returned. The
        // slots open dialogs, reset the list and change tabs, none of which then happens inside
        // the click.
        connect(a, &QAction::triggered, this, slot, Qt::QueuedConnection);
        return a;
    };
    m_actDelete = makeAction(":/Images/delete.png", &PLCWMonitoring::onActDelete);
    m_actDelete->setShortcut(QKeySequence::Delete);
    m_actChart = makeAction(":/Images/chart.png", &PLCWMonitoring::onActShowDataChart);
    m_actTable = makeAction(":/Images/table.png", &PLCWMonitoring::onActShowDataGrid);
    m_actPrint = makeAction(":/Images/print.png", &PLCWMonitoring::onActPrint);
    m_actPrint->setShortcut(QKeySequence::Print);
    m_actExport = makeAction(":/Images/export.png", &PLCWMonitoring::onActExport);

    auto* row = new QHBoxLayout;
    m_commandRow = row;
    m_mainBar = new QToolBar(this);
    m_monitoringBar = new QToolBar(this);
    // The commands keep their room whatever the language; a long status
    // text is shortened in its place instead (its whole text as tool tip).
    m_mainBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_monitoringBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_statusLabel = new ElidedLabel(this);
    row->addWidget(m_mainBar);
    row->addSpacing(50);
    row->addWidget(m_monitoringBar);
    row->addSpacing(30);
    row->addWidget(m_statusLabel);
    row->addStretch(1);
    layout->addLayout(row);
    // A status text the row has no room for goes here, under the commands.
    m_statusRow = new QHBoxLayout;
    m_statusRow->setContentsMargins(6, 0, 6, 0);
    layout->addLayout(m_statusRow);

    MainWindowApi* window = mainWindowApi();
    const bool online = plc && plc->isOnline() && window;
    // The start, pause, stop, cancel and create actions belong to the main window and are only
    // borrowed here. Without a connected controller or a window they are left out.
    if (online)
        m_mainBar->addAction(window->action(MainWindowApi::ActPLCCreateNewMonitoring));
    m_mainBar->addAction(m_actDelete);
    m_mainBar->addSeparator();
    m_mainBar->addAction(m_actChart);
    m_mainBar->addAction(m_actTable);
    m_mainBar->addSeparator();
    m_mainBar->addAction(m_actExport);
    m_mainBar->addAction(m_actPrint);
    if (online) {
        m_monitoringBar->addAction(window->action(MainWindowApi::ActPLCStartMonitoring));
        m_monitoringBar->addAction(window->action(MainWindowApi::ActPLCPauseMonitoring));
        m_monitoringBar->addAction(window->action(MainWindowApi::ActPLCStopMonitoring));
        m_monitoringBar->addSeparator();
        m_monitoringBar->addAction(window->action(MainWindowApi::ActPLCCancelMonitoring));
    }
    // Hidden at first; the status and active controller slots show it when there is a monitoring
    // to command.
    m_monitoringBar->hide();

    m_tabs = new QTabWidgetEx(this);
    m_tabs->setMovable(true);
    m_tabs->setTabsClosable(true);
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &PLCWMonitoring::onTabCloseRequested);

    // The list must be added first and is tab 0. The loops over run tabs start at 1 and the close
    // request refuses 0.
    m_list = new PLCWMonitoringList(plc, this);
    m_tabs->addTab(m_list, QString());
    if (QWidget* close = m_tabs->tabBar()->tabButton(0, QTabBar::RightSide))
        close->hide();
    connect(m_tabs, &QTabWidget::currentChanged, this, &PLCWMonitoring::updateListControls);

    // Bound to the selection model the table has now. Giving the table another model would create
    // a new selection model without this connection.
    connect(m_list->table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PLCWMonitoring::updateListControls);
    connect(m_list->model(), &QAbstractItemModel::dataChanged, this, &PLCWMonitoring::onListDataChanged);
    // A reload or a new active row changes the selection's meaning too.
    connect(m_list->proxy(), &QAbstractItemModel::modelReset, this, &PLCWMonitoring::updateListControls);
    connect(m_list->proxy(), &QAbstractItemModel::rowsInserted, this, &PLCWMonitoring::updateListControls);
    if (window && window->mainWidget()) {
        // Connected by text and checked only at run time: the signal and slot signatures have to
        // match these strings to the letter.
        connect(window->mainWidget(), SIGNAL(monitoringStatusChanged(PLCDb*, int, int)), this,
                SLOT(onMonitoringStatusChanged(PLCDb*, int, int)));
        connect(window->mainWidget(), SIGNAL(activePlcChanged(PLCDb*)), this, SLOT(onActivePlcChanged(PLCDb*)));
    }
    if (plc && plc->activeMonitoring()) {
        // Remembered so that a later status report for the same monitoring does not connect its
        // signals a second time.
        m_watched = plc->activeMonitoring();
        watchMonitoring(plc->activeMonitoring());
    }

    connect(PLCMonitoringBacklog::instance(), &PLCMonitoringBacklog::changed, this,
            &PLCWMonitoring::onParamStatesChanged);
    // Runs are deleted off the GUI thread, and a stopped run's last rows
    // are stored there after the list has shown it: the list follows when
    // they are. (A recorder may end while its monitoring is being torn
    // down: that reload waits for the next turn of the event loop.)
    auto reloadOwn = [this](PLC* plc) {
        // The backlog serves all controllers, so news of another one is ignored here. The guarded
        // pointer covers a controller that has been deleted.
        if (m_plc && plc == m_plc.data())
            reloadList();
    };
    connect(PLCMonitoringBacklog::instance(), &PLCMonitoringBacklog::runsDeleted, this, reloadOwn);
    connect(PLCMonitoringBacklog::instance(), &PLCMonitoringBacklog::recorderEnded, this, reloadOwn,
            Qt::QueuedConnection);

    retranslateUi();
    updateListControls();
}

PLCDb* PLCWMonitoring::plc() const
{
    return m_plc.data();
}

void PLCWMonitoring::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidgetEx::changeEvent(event);
}

bool PLCWMonitoring::event(QEvent* event)
{
    // The base class handles the event first, because the widths read in placeStatusLabel() are
    // right only after the layout has been applied.
    const bool result = QWidgetEx::event(event);
    // The layout has placed the row by now (a new status text, a toolbar
    // shown or hidden, a new width all come as one of these).
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        placeStatusLabel();
    return result;
}

void PLCWMonitoring::placeStatusLabel()
{
    // A hidden page has no settled widths to measure.
    if (!isVisible())
        return;
    auto* label = qobject_cast<ElidedLabel*>(m_statusLabel);
    const QString text = m_statusLabel->text();
    bool below = m_statusBelow;
    if (text.isEmpty()) {
        below = false;
    } else if (!m_statusBelow) {
        // Shortened beside the commands: the text takes a line of its own.
        below = label && label->isElided();
    } else if (width() > m_statusBelowWidth || text != m_statusBelowText) {
        // Back beside the commands when the row's free end holds it all.
        QLayoutItem* freeEnd = m_commandRow->itemAt(m_commandRow->count() - 1);
        // The last item of the row is the stretch, and its width is the space left over. With a
        // stretch of 300 and a spacing of 6 there is room for 294, so a text needing 310 stays
        // below.
        const int room = freeEnd ? freeEnd->geometry().width() - m_commandRow->spacing() : 0;
        below = room < m_statusLabel->sizeHint().width();
    }
    // Moving the label causes another layout request, which leads back here. Returning when
    // nothing changes ends that circle.
    if (below == m_statusBelow)
        return;
    m_statusBelow = below;
    if (below) {
        // Width and text are kept as the mark for coming back up. A text moved down at a width of
        // 800 is measured again only when the page grows beyond 800 or the text changes, so it
        // does not jump between the rows.
        m_statusBelowWidth = width();
        m_statusBelowText = text;
        m_commandRow->removeWidget(m_statusLabel);
        m_statusRow->addWidget(m_statusLabel);
    } else {
        m_statusRow->removeWidget(m_statusLabel);
        // Goes in before the stretch, which has to stay the last item because its width is what
        // gets measured.
        m_commandRow->insertWidget(m_commandRow->count() - 1, m_statusLabel);
    }
}

void PLCWMonitoring::retranslateUi()
{
    m_actDelete->setText(tr("Odstranění vybraných monitoringů"));
    m_actChart->setText(tr("Zobrazit jako graf"));
    m_actTable->setText(tr("Zobrazit jako tabulku"));
    m_actPrint->setText(tr("Tisk"));
    m_actExport->setText(tr("Export"));
    m_tabs->setTabText(0, tr("Seznam monitoringů"));
    // The status text is put together from translated parts, so it is built again in the new
    // language.
    onParamStatesChanged();
}

// ---- selection and tabs ------------------------------------------------------------------------

QList<PLCWMonitoring::Selected> PLCWMonitoring::selectedRows() const
{
    QList<Selected> out;
    const QAbstractItemModel* m = m_list->proxy();
    for (const QModelIndex& index : m_list->table()->selectionModel()->selectedRows(0)) {
        Selected s;
        // Rows are read through the proxy, as its order is the one the table shows. Column 4 holds
        // the ID, column 2 the name, and an invalid value in column 1 marks the active run.
        s.id = m->data(m->index(index.row(), 4), Qt::EditRole).toInt();
        s.name = m->data(m->index(index.row(), 2), Qt::EditRole).toString();
        s.active = !m->data(m->index(index.row(), 1), Qt::EditRole).isValid();
        out.append(s);
    }
    return out;
}

PLCWMonitoring::Selected PLCWMonitoring::tabMonitoring(int index) const
{
    Selected s;
    QWidget* w = m_tabs->widget(index);
    if (auto* chart = qobject_cast<PLCWMonitoringDataChart*>(w)) {
        s.id = chart->monitoringId();
        s.name = chart->name();
    } else if (auto* grid = qobject_cast<PLCWMonitoringDataGrid*>(w)) {
        s.id = grid->monitoringId();
        s.name = grid->name();
    }
    return s;
}

void PLCWMonitoring::findMonitoringTabs(int id, int& chartIndex, int& gridIndex) const
{
    // Both results are set at once, so a caller finds -1 for a view that is not open.
    chartIndex = -1;
    gridIndex = -1;
    for (int i = 1; i < m_tabs->count(); ++i) {
        QWidget* w = m_tabs->widget(i);
        if (tabMonitoring(i).id != id)
            continue;
        if (w->inherits(ChartClass))
            chartIndex = i;
        else if (w->inherits(GridClass))
            gridIndex = i;
    }
}

void PLCWMonitoring::closeMonitoringTabs(int id)
{
    // After a removal the next tab slides into the same index, so i advances only when a tab
    // stays. If tab 2 is removed, the old tab 3 is looked at as tab 2.
    for (int i = 1; i < m_tabs->count();) {
        if (tabMonitoring(i).id == id) {
            // The page is fetched before removeTab(), which does not delete it; afterwards the
            // index would give another page.
            QWidget* w = m_tabs->widget(i);
            m_tabs->removeTab(i);
            w->deleteLater();
        } else {
            ++i;
        }
    }
}

void PLCWMonitoring::updateListControls()
{
    QWidget* current = m_tabs->currentWidget();
    const bool onList = current == m_list;
    const bool onChart = current && current->inherits(ChartClass);
    const bool onTable = current && current->inherits(GridClass);
    const QList<Selected> rows = selectedRows();
    // Only a single selected row counts for opening a view. Two rows, no row or a run without an
    // ID all give 0 and leave chart and table off.
    const int id = rows.size() == 1 ? rows.first().id : 0;
    bool anyActive = false;
    for (const Selected& s : rows)
        anyActive = anyActive || s.active;
    // From the list either view can be opened; on a run's tab only the other one is offered, so a
    // chart tab offers the table and a table tab the chart.
    m_actChart->setEnabled((onList && id > 0) || onTable);
    m_actTable->setEnabled((onList && id > 0) || onChart);
    // The active run is still being written: it is never deleted or
    // exported from here, alone or among others.
    const bool stored = onList && !rows.isEmpty() && !anyActive;
    m_actDelete->setEnabled(stored);
    m_actExport->setEnabled(stored);
    m_actPrint->setEnabled(onChart);
}

void PLCWMonitoring::reloadList()
{
    // The same runs stay selected (the stopped run the End state selected,
    // say): a reload resets the rows.
    QSet<QPair<int, bool>> selected;
    // The pair of ID and active flag is remembered, as row numbers mean nothing after the reset. A
    // run that has changed from active to stored in between has another key and is not selected
    // again.
    for (const Selected& s : selectedRows())
        selected.insert({s.id, s.active});
    m_list->model()->reload();
    const QAbstractItemModel* m = m_list->proxy();
    QItemSelection selection;
    QModelIndex current;
    for (int row = 0; row < m->rowCount(); ++row) {
        const QPair<int, bool> key(m->data(m->index(row, 4), Qt::EditRole).toInt(),
                                   !m->data(m->index(row, 1), Qt::EditRole).isValid());
        if (!selected.contains(key))
            continue;
        selection.select(m->index(row, 0), m->index(row, m->columnCount() - 1));
        // The first match becomes the current row, so that the keyboard carries on from there.
        if (!current.isValid())
            current = m->index(row, 0);
    }
    QItemSelectionModel* selectionModel = m_list->table()->selectionModel();
    if (current.isValid()) {
        // Moving the current row must not touch the selection, hence NoUpdate; the next call then
        // replaces the selection in one step. When no earlier row is found, both are skipped.
        selectionModel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    updateListControls();
}

void PLCWMonitoring::onListDataChanged()
{
    updateListControls();
}

void PLCWMonitoring::showTab(const Selected& s, bool chart, bool fromList)
{
    if (s.id == 0)
        return;
    int chartIndex;
    int gridIndex;
    findMonitoringTabs(s.id, chartIndex, gridIndex);
    // A reference, so that the index of a newly inserted tab lands in the same variable as one
    // found already, and the last line serves both cases.
    int& own = chart ? chartIndex : gridIndex;
    if (own < 0) {
        QWidget* w;
        if (chart)
            w = new PLCWMonitoringDataChart(m_plc, s.id, s.name);
        else
            w = new PLCWMonitoringDataGrid(m_plc, s.id, s.name);
        const QIcon icon(QString::fromLatin1(chart ? ":/Images/chart.png" : ":/Images/table.png"));
        const int other = chart ? gridIndex : chartIndex;
        int at;
        // The active run opened from the list goes right behind the list. Others go to the end, or
        // next to their other view with the chart on the left: a table joins a chart at 3 as tab
        // 4, while a chart joins a table at 3 as tab 3 and pushes it to 4.
        if (fromList && s.active)
            at = 1;
        else if (other < 0)
            at = m_tabs->count();
        else
            at = chart ? other : other + 1;
        own = m_tabs->insertTab(at, w, icon, s.name);
    }
    m_tabs->setCurrentIndex(own);
}

void PLCWMonitoring::onActShowDataChart()
{
    if (m_tabs->currentWidget() == m_list) {
        // A never started monitoring (ID 0) has nothing to show.
        for (const Selected& s : selectedRows())
            showTab(s, true, true);
        return;
    }
    // On a run's tab the run is taken from the tab itself, whatever is selected in the list, and
    // the new view opens beside the current one.
    showTab(tabMonitoring(m_tabs->currentIndex()), true, false);
}

void PLCWMonitoring::onActShowDataGrid()
{
    if (m_tabs->currentWidget() == m_list) {
        for (const Selected& s : selectedRows())
            showTab(s, false, true);
        return;
    }
    showTab(tabMonitoring(m_tabs->currentIndex()), false, false);
}

void PLCWMonitoring::onTabCloseRequested(int index)
{
    // The list can also be asked to close by other means than its hidden button, so index 0 is
    // refused here as well.
    if (index <= 0)
        return;
    // Deleting the page is enough: the tab widget drops the tab of a page that goes away, and
    // currentChanged then updates the buttons.
    if (QWidget* w = m_tabs->widget(index))
        w->deleteLater();
}

// ---- commands --------------------------------------------------------------------------------------

void PLCWMonitoring::onActDelete()
{
    if (Prompts::question(this, QString(), tr("Opravdu si přejete odstranit všechny vybrané monitoringy?"))
        != QMessageBox::Yes)
        return;
    QList<int> ids;
    // The selection is read after the question has been answered, since it can change while the
    // dialog is open. A run that is active by then, or has no ID, is passed over.
    for (const Selected& s : selectedRows()) {
        if (!s.active && s.id > 0)
            ids.append(s.id);
    }
    // Deleted off the GUI thread; a failure is told when it is known.
    if (m_plc && !ids.isEmpty())
        m_plc->deleteMonitoringsLater(ids);
    // The tabs close at once, without waiting for the deletion, so that no view goes on reading a
    // run that is about to vanish.
    for (int id : qAsConst(ids))
        closeMonitoringTabs(id);
    // Reloads straight away; when the deletion is done, runsDeleted reloads the list once more.
    m_list->model()->reload();
    updateListControls();
}

void PLCWMonitoring::onActExport()
{
    QList<int> ids;
    for (const Selected& s : selectedRows()) {
        if (!s.active && s.id > 0)
            ids.append(s.id);
    }
    MainWindowApi* window = mainWindowApi();
    // Nothing is exported when the selection holds no stored run, even if the action was triggered
    // before the buttons caught up.
    if (!window || ids.isEmpty())
        return;
    QVariantList list;
    for (int id : qAsConst(ids))
        list.append(id);
    const QVariantList none;
    // The runs go in as the second of three lists, the other two being empty. All three are local,
    // so these pointers hold only for the length of the call.
    window->exportStoredData(this, m_plc.data(), &none, &list, &none);
}

void PLCWMonitoring::onActPrint()
{
    if (auto* chart = qobject_cast<PLCWMonitoringDataChart*>(m_tabs->currentWidget()))
        chart->print();
}

// ---- monitoring state ----------------------------------------------------------------------------------

void PLCWMonitoring::onParamStatesChanged()
{
    // First the plain state of the active monitoring, then what the backlog reports for this
    // controller. Without an active monitoring the first part is empty, but the backlog's problems
    // are still shown, as a stopped run may have rows waiting.
    PLCMonitoringDb* m = m_plc ? m_plc->activeMonitoring() : nullptr;
    QString text;
    if (m) {
        const bool any = !m->paramStates().isEmpty();
        if (m->running() && m->pause())
            text = any ? tr("Monitoring je pozastaven.") : tr("Monitoring je pozastaven a nemá vybrány žádné parametry!");
        else if (m->running())
            text = any ? tr("Monitoring je spuštěn.") : tr("Monitoring je spuštěn, ale nejsou zvoleny žádné parametry!");
        else
            text = any ? tr("Monitoring je připraven pro spuštění.") : tr("Monitoring nemá vybrány žádné parametry!");
    }
    // What the recorders of this controller have not stored: said plainly,
    // in place of a "running" that would not be true.
    const PLCMonitoringBacklog::Status store =
        m_plc ? PLCMonitoringBacklog::instance()->status(m_plc.data()) : PLCMonitoringBacklog::Status();
    QStringList problems;
    // Several problems can hold at once and are joined in this order. Failed, locked and finishing
    // exclude one another, so a waiting count is given in one sentence at most.
    if (store.silent)
        problems << tr("Řídicí systém neodpovídá, hodnoty se nezaznamenávají.");
    if (store.store == PLCMonitoringBacklog::Failed) {
        // The database's own words ("database or disk is full") end the
        // sentence, before what follows it.
        problems << tr("Hodnoty monitoringu se nedaří uložit do databáze: %1")
                        .arg(sentenceEnd(PLCMonitoringBacklog::reasonText(store.reason)));
    } else if (store.store == PLCMonitoringBacklog::Locked) {
        // A count only of what does wait: a deletion waits with no rows.
        problems << (store.waiting > 0 ? tr("Databáze je zamčena, na uložení čeká hodnot: %1.").arg(store.waiting)
                                       : tr("Databáze je zamčena."));
    } else if (store.finishing && store.waiting > 0) {
        // Rows waiting during normal recording are not mentioned; only when a recorder is
        // finishing does the count matter to the user.
        problems << tr("Na uložení do databáze čeká hodnot: %1.").arg(store.waiting);
    }
    if (store.lost > 0)
        problems << tr("Neuložené hodnoty monitoringu: %1!").arg(store.lost);
    if (store.failedCommand != PLCMonitoringBacklog::NoCommand)
        problems << tr("%1 se nezdařilo: %2")
                        .arg(PLCMonitoringBacklog::commandText(store.failedCommand),
                             sentenceEnd(PLCMonitoringBacklog::reasonText(store.failure)));
    if (!problems.isEmpty()) {
        // The state sentence stays in front only while values really are being stored. With 5 lost
        // values and storing under way both sentences appear; with a locked database or a silent
        // controller only the problems do.
        const bool recording = m && m->running() && store.store == PLCMonitoringBacklog::Storing && !store.silent;
        text = (recording ? text + QLatin1Char(' ') : QString()) + problems.join(QLatin1Char(' '));
    }
    m_statusLabel->setText(text);
}

// Plain connections: calling this twice for one monitoring would run the slot twice for each
// change, so callers keep m_watched up to date.
void PLCWMonitoring::watchMonitoring(PLCMonitoringDb* monitoring)
{
    connect(monitoring, &PLCMonitoringDb::paramStatesChanged, this, &PLCWMonitoring::onParamStatesChanged);
    // A first start whose run cannot be created stops later, without a
    // command of the window.
    connect(monitoring, &PLCMonitoringDb::pauseChanged, this, &PLCWMonitoring::onParamStatesChanged);
    connect(monitoring, &PLCMonitoringDb::runningChanged, this, &PLCWMonitoring::onParamStatesChanged);
}

void PLCWMonitoring::onActivePlcChanged(PLCDb* plc)
{
    if (!plc || plc != m_plc)
        return;
    // When this controller comes to the front, visibility follows the state last reported, so a
    // bar hidden by an end or a cancel stays hidden.
    m_monitoringBar->setVisible(plc->activeMonitoring() && m_lastState != Enums::MonitoringStateEnd
                                && m_lastState != Enums::MonitoringStateCancel);
}

void PLCWMonitoring::onMonitoringStatusChanged(PLCDb* plc, int id, int state)
{
    if (!plc || plc != m_plc)
        return;
    PLCMonitoringDb* active = plc->activeMonitoring();
    // State 0 carries no change of its own, so the last one goes on counting: after an end, a
    // report of 0 keeps the bar hidden, and the rest of the slot is skipped.
    const int effective = state != 0 ? state : m_lastState;
    m_monitoringBar->setVisible(active && effective != Enums::MonitoringStateEnd
                                && effective != Enums::MonitoringStateCancel);
    if (state == 0)
        return;
    if (state == Enums::MonitoringStateNew && active) {
        // Each new monitoring object is connected once, even if its new state is reported again.
        if (m_watched != active) {
            m_watched = active;
            watchMonitoring(active);
        }
        // Relies on the proxy showing the new monitoring in the first row.
        m_list->table()->selectRow(0);
    } else if (state == Enums::MonitoringStateEnd) {
        const QAbstractItemModel* m = m_list->proxy();
        // The stopped run is looked up by its ID in the proxy's order, so that its row is selected
        // and the commands for stored runs apply to it. If it is not listed, the selection stays.
        for (int row = 0; row < m->rowCount(); ++row) {
            if (m->data(m->index(row, 4), Qt::EditRole).toInt() == id) {
                m_list->table()->selectRow(row);
                break;
            }
        }
    } else if (state == Enums::MonitoringStateCancel && active) {
        // The cancel command deletes the run's rows itself; the page only
        // closes what shows it and lists the rest again.
        closeMonitoringTabs(active->dbId());
    }
    updateListControls();
    onParamStatesChanged();
    // Has to follow onParamStatesChanged(): the monitoring object still exists here, and its text
    // would otherwise say that it is ready to start. Later changes fill the label again.
    if (active && (state == Enums::MonitoringStateEnd || state == Enums::MonitoringStateCancel))
        m_statusLabel->clear();
    // Stored last, because the visibility above needs the state from before this report.
    m_lastState = state;
}
