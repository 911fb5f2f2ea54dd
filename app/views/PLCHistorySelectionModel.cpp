/*
 * Keeps the history table's row selection as flags per source row and gives the base class ranges
 * around the visible rows instead of the whole selection. select() records a command in the flags,
 * and selectedAt() weighs the committed ones against the command still pending. Changes of the
 * source, the sorting or the filter first adjust the flags, then showAroundVisibleRows() rebuilds
 * the ranges. The source's changes and the alarms-only switch come as pairs of signals; between
 * the two, m_sourceChanging or m_switching holds the rebuilding back, because flags and proxy rows
 * may not match.
 */
#include "PLCHistorySelectionModel.h"

#include "PLCHistoryListProxyDM.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

PLCHistorySelectionModel::PLCHistorySelectionModel(PLCHistoryListProxyDM* proxy, QTableView* table)
    : QItemSelectionModel(proxy, table)
    , m_proxy(proxy)
    , m_table(table)
{
    // Connected after the proxy: the flags follow the source once the proxy
    // has, so a source row maps to where the proxy shows it.
    if (QAbstractItemModel* source = proxy->sourceModel()) {
        // The proxy needs its source before this object is made: without one no flags are set up
        // and no source signal is connected.
        m_committed.assign(size_t(source->rowCount()), 0);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &PLCHistorySelectionModel::onSourceRowsAboutToChange);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &PLCHistorySelectionModel::onSourceRowsAboutToChange);
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { onSourceRowsInserted(first, last); });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { onSourceRowsRemoved(first, last); });
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &PLCHistorySelectionModel::onSourceLayoutAboutToBeChanged);
        connect(source, &QAbstractItemModel::layoutChanged, this, &PLCHistorySelectionModel::onSourceLayoutChanged);
        connect(source, &QAbstractItemModel::modelReset, this, &PLCHistorySelectionModel::onSourceReset);
    }
    // The proxy's own changes. Rows coming or going commit the pending
    // command first, as in the base class; sorting keeps it pending.
    connect(proxy, &QAbstractItemModel::rowsAboutToBeInserted, this, &PLCHistorySelectionModel::commit);
    connect(proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onProxyRowsAboutToBeRemoved(first, last); });
    connect(proxy, &QAbstractItemModel::columnsAboutToBeInserted, this, &PLCHistorySelectionModel::commit);
    connect(proxy, &QAbstractItemModel::layoutChanged, this, &PLCHistorySelectionModel::onProxyRowsChanged);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &PLCHistorySelectionModel::onProxyRowsChanged);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &PLCHistorySelectionModel::onProxyRowsChanged);
    connect(proxy, &QAbstractItemModel::columnsInserted, this, &PLCHistorySelectionModel::showAroundVisibleRows);
    connect(proxy, &PLCHistoryListProxyDM::alarmsOnlyAboutToChange, this,
            &PLCHistorySelectionModel::onAlarmsOnlyAboutToChange);
    connect(proxy, &PLCHistoryListProxyDM::alarmsOnlyChanged, this, &PLCHistorySelectionModel::onAlarmsOnlyChanged);

    // Other rows come into view.
    QScrollBar* bar = table->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &PLCHistorySelectionModel::showAroundVisibleRows);
    connect(bar, &QScrollBar::rangeChanged, this, &PLCHistorySelectionModel::showAroundVisibleRows);
    table->viewport()->installEventFilter(this);
}

bool PLCHistorySelectionModel::eventFilter(QObject* watched, QEvent* event)
{
    // A taller viewport can show rows that have no range yet, even if the scroll position stays.
    if (event->type() == QEvent::Resize && m_table && watched == m_table->viewport())
        showAroundVisibleRows();
    return QItemSelectionModel::eventFilter(watched, event);
}

// The effective state of a row: its committed flag overlaid by the pending command. Rows beyond
// the flags count as unselected.
bool PLCHistorySelectionModel::selectedAt(size_t sourceRow) const
{
    const bool committed = sourceRow < m_committed.size() && m_committed[sourceRow];
    if (!m_pending)
        return committed;
    const bool named = sourceRow < m_named.size() && m_named[sourceRow];
    // In the order the base class weighs a pending command.
    if ((m_pendingCommand & Deselect) && committed)
        return !named;
    // A named row flips and the others keep their state: committed and named gives unselected,
    // uncommitted and named gives selected.
    if (m_pendingCommand & Toggle)
        return committed != named;
    if ((m_pendingCommand & Select) && !committed)
        return named;
    return committed;
}

bool PLCHistorySelectionModel::isSourceRowSelected(int sourceRow) const
{
    // A proxy row that maps to nothing arrives here as -1 and counts as unselected.
    return sourceRow >= 0 && selectedAt(size_t(sourceRow));
}

int PLCHistorySelectionModel::sourceRowOf(int proxyRow) const
{
    return m_proxy->mapToSource(m_proxy->index(proxyRow, 0)).row();
}

// Walks the proxy, so the source rows come in the order the table shows them and rows hidden by
// the filter are left out.
QList<int> PLCHistorySelectionModel::selectedSourceRows() const
{
    QList<int> rows;
    if (m_count == 0)
        return rows;
    const int count = m_proxy->rowCount();
    for (int row = 0; row < count; ++row) {
        const int source = sourceRowOf(row);
        if (isSourceRowSelected(source))
            rows.append(source);
    }
    return rows;
}

void PLCHistorySelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    if (command == NoUpdate)
        return;
    const size_t rows = m_committed.size();
    // Clear drops the pending command along with the committed rows, so the commit below finds
    // nothing to fold in.
    if (command & Clear) {
        std::fill(m_committed.begin(), m_committed.end(), 0);
        m_pending = false;
        m_named.clear();
    }
    // With Current the new command replaces the pending one instead of adding to it. A drag that
    // names rows 2 to 5 and then 2 to 3 thus leaves 4 and 5 as they were before the drag.
    if (!(command & Current))
        commit();
    if (command & (Toggle | Select | Deselect)) {
        m_named.assign(rows, 0);
        // The ranges' columns are ignored: a single cell names its whole row. Ranges of another
        // model or below a parent are skipped, since their rows would name the wrong flags.
        for (const QItemSelectionRange& range : selection) {
            if (!range.isValid() || range.model() != model() || range.parent().isValid())
                continue;
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const int source = sourceRowOf(row);
                if (source >= 0 && size_t(source) < rows)
                    m_named[size_t(source)] = 1;
            }
        }
        m_pending = true;
        m_pendingCommand = command;
    }
    afterChange();
}

void PLCHistorySelectionModel::clear()
{
    select(QItemSelection(), Clear);
    clearCurrentIndex();
}

// The blocker silences the base class's signals and selectedRowsChanged() alike.
void PLCHistorySelectionModel::reset()
{
    const QSignalBlocker quiet(this);
    clear();
}

// Folds the pending command into the committed flags. m_pending is cleared after the loop, because
// selectedAt() needs it to weigh the command; a row's result depends on its own flags alone, so
// they can be overwritten in place.
void PLCHistorySelectionModel::commit()
{
    if (!m_pending)
        return;
    for (size_t row = 0; row < m_committed.size(); ++row)
        m_committed[row] = selectedAt(row) ? 1 : 0;
    m_pending = false;
    m_named.clear();
}

// Counts the effective state, the pending command included, in a pass over all the flags.
void PLCHistorySelectionModel::countSelected()
{
    m_count = 0;
    for (size_t row = 0; row < m_committed.size(); ++row)
        m_count += selectedAt(row) ? 1 : 0;
}

// Clears committed flags alone, so a pending command has to be committed before this is called.
void PLCHistorySelectionModel::dropHiddenRows()
{
    for (size_t row = 0; row < m_committed.size(); ++row) {
        if (m_committed[row] && !m_proxy->acceptsSourceRow(int(row)))
            m_committed[row] = 0;
    }
}

// The order matters: showAroundVisibleRows() reads m_count, and receivers of the signal should
// find both the count and the ranges up to date.
void PLCHistorySelectionModel::afterChange()
{
    countSelected();
    showAroundVisibleRows();
    emit selectedRowsChanged();
}

// Rebuilds the base class's ranges from the flags. They go to the base class's select() directly:
// this class's own select() would take them as a new command and lose the selected rows outside
// them.
void PLCHistorySelectionModel::showAroundVisibleRows()
{
    if (!m_table || m_sourceChanging || m_switching)
        return;
    QItemSelection ranges;
    const int count = m_proxy->rowCount();
    const int lastColumn = m_proxy->columnCount() - 1;
    if (m_count > 0 && count > 0 && lastColumn >= 0 && m_count == size_t(count)) {
        // Every row shown: one range, as the base class would hold, so that
        // the headers show every column selected.
        ranges.append(QItemSelectionRange(m_proxy->index(0, 0), m_proxy->index(count - 1, lastColumn)));
    } else if (m_count > 0 && count > 0 && lastColumn >= 0) {
        // No more rows than fit the viewport at the least row height, a
        // viewport's worth above and below, so that scrolling shows no row
        // before its selection is here.
        const int height = qMax(0, m_table->viewport()->height());
        // A viewport 600 high with a least row height of 20 gives a page of 31 rows; with row 100
        // at the top, rows 69 to 162 are looked at. The 1 in qMax() keeps the division from
        // hitting zero.
        const int page = height / qMax(1, m_table->verticalHeader()->minimumSectionSize()) + 1;
        // rowAt() gives -1 where no row lies, which is taken as row 0.
        const int top = qMax(0, m_table->rowAt(0));
        const int first = qMax(0, top - page);
        const int last = qMin(count - 1, top + 2 * page);
        int runStart = -1;
        // Goes one row past the last, which counts as unselected and so closes a run still open:
        // with 7 and 8 selected in a window of 5 to 8, row 9 ends the run.
        for (int row = first; row <= last + 1; ++row) {
            const bool selected = row <= last && isSourceRowSelected(sourceRowOf(row));
            if (selected && runStart < 0)
                runStart = row;
            if (!selected && runStart >= 0) {
                ranges.append(
                    QItemSelectionRange(m_proxy->index(runStart, 0), m_proxy->index(row - 1, lastColumn)));
                runStart = -1;
            }
        }
        const QAbstractItemModel* source = m_proxy->sourceModel();
        // When the selected rows all lie outside the window, the first one the proxy shows is
        // given to the base class, so that its hasSelection() still answers true. The loop stops
        // as soon as one is found.
        for (size_t row = 0; ranges.isEmpty() && source && row < m_committed.size(); ++row) {
            if (!selectedAt(row))
                continue;
            const QModelIndex shown = m_proxy->mapFromSource(source->index(int(row), 0));
            if (shown.isValid())
                ranges.append(QItemSelectionRange(shown, m_proxy->index(shown.row(), lastColumn)));
        }
    }
    // Nothing to show and nothing shown: a selection command would be idle work.
    if (ranges.isEmpty() && !hasSelection())
        return;
    // Equal ranges change nothing and signal nothing.
    QItemSelectionModel::select(ranges, ClearAndSelect);
}

void PLCHistorySelectionModel::onSourceRowsAboutToChange()
{
    m_sourceChanging = true;
}

void PLCHistorySelectionModel::onSourceRowsInserted(int first, int last)
{
    m_sourceChanging = false;
    const size_t at = size_t(qBound(0, first, int(m_committed.size())));
    const size_t added = size_t(qMax(0, last - first + 1));
    // The flags behind the new rows shift with them: 1, 0, 1 with two rows inserted at 1 becomes
    // 1, 0, 0, 0, 1.
    m_committed.insert(m_committed.begin() + long(at), added, 0);
    // The command is still pending here if the proxy took in none of the new rows, since its
    // insertions commit it. The named rows must then shift as well.
    if (m_pending && at <= m_named.size())
        m_named.insert(m_named.begin() + long(at), added, 0);
    // New rows come unselected: the count stands, and a record read one
    // after another costs what the rows around the visible ones cost.
    showAroundVisibleRows();
    emit selectedRowsChanged();
}

void PLCHistorySelectionModel::onSourceRowsRemoved(int first, int last)
{
    m_sourceChanging = false;
    // The bounds are clamped to the flags at hand, so m_named, empty while nothing is pending, is
    // left alone.
    auto erase = [first, last](std::vector<char>& flags) {
        const long from = qBound(0L, long(first), long(flags.size()));
        const long to = qBound(from, long(last) + 1, long(flags.size()));
        flags.erase(flags.begin() + from, flags.begin() + to);
    };
    erase(m_committed);
    erase(m_named);
    afterChange();
}

void PLCHistorySelectionModel::onSourceLayoutAboutToBeChanged()
{
    m_sourceChanging = true;
    m_savedCommitted.clear();
    m_savedNamed.clear();
    const QAbstractItemModel* source = m_proxy->sourceModel();
    if (!source)
        return;
    // The flagged rows, to be found where the change moves them; a pending
    // Deselect's rows too, which count as unselected until it is committed.
    for (size_t row = 0; row < m_committed.size(); ++row) {
        // Persistent indexes follow their rows through the change: the history model collects its
        // own after this signal, so those made here are moved with the rest.
        if (m_committed[row])
            m_savedCommitted.append(QPersistentModelIndex(source->index(int(row), 0)));
        if (m_pending && row < m_named.size() && m_named[row])
            m_savedNamed.append(QPersistentModelIndex(source->index(int(row), 0)));
    }
}

void PLCHistorySelectionModel::onSourceLayoutChanged()
{
    m_sourceChanging = false;
    const QAbstractItemModel* source = m_proxy->sourceModel();
    const size_t rows = source ? size_t(source->rowCount()) : 0;
    // Flags are rebuilt from where the saved rows stand now; a row removed by the change has an
    // invalid index and loses its flag.
    auto restore = [rows](std::vector<char>& flags, QList<QPersistentModelIndex>& saved) {
        flags.assign(rows, 0);
        for (const QPersistentModelIndex& index : qAsConst(saved)) {
            if (index.isValid() && size_t(index.row()) < rows)
                flags[size_t(index.row())] = 1;
        }
        saved.clear();
    };
    restore(m_committed, m_savedCommitted);
    if (m_pending)
        restore(m_named, m_savedNamed);
    else
        m_named.clear();
    afterChange();
}

// Source rows from before a reset can't be matched to the new ones, so the pending command goes
// too. With no row selected, there are no ranges to rebuild.
void PLCHistorySelectionModel::onSourceReset()
{
    m_sourceChanging = false;
    const QAbstractItemModel* source = m_proxy->sourceModel();
    m_committed.assign(source ? size_t(source->rowCount()) : 0, 0);
    m_named.clear();
    m_pending = false;
    m_count = 0;
    emit selectedRowsChanged();
}

void PLCHistorySelectionModel::onProxyRowsAboutToBeRemoved(int first, int last)
{
    // As the base class: the pending command is committed, then the rows
    // leave the selection. The proxy still maps them.
    commit();
    for (int row = first; row <= last; ++row) {
        // Needed for rows the filter takes out while the source keeps them; for rows leaving the
        // source, onSourceRowsRemoved() erases the flags altogether.
        const int source = sourceRowOf(row);
        if (source >= 0 && size_t(source) < m_committed.size())
            m_committed[size_t(source)] = 0;
    }
}

void PLCHistorySelectionModel::onProxyRowsChanged()
{
    // Within a source change the proxy's signals come before the flags have been moved; the
    // source's own handler, which runs after the proxy, updates everything. During a switch
    // onAlarmsOnlyChanged() does.
    if (m_sourceChanging || m_switching)
        return;
    afterChange();
}

void PLCHistorySelectionModel::onAlarmsOnlyAboutToChange()
{
    m_switching = true;
    m_rowsBeforeSwitch = m_proxy->rowCount();
    m_currentHidden = false;
    m_currentTarget = -1;
    const QModelIndex current = currentIndex();
    // No current row, or one that stays shown, needs no replacement.
    if (!current.isValid() || m_proxy->acceptsSourceRow(sourceRowOf(current.row())))
        return;
    // The row the base class would make current as the hidden rows went, a
    // run at a time from the bottom: the nearest row above that stays shown,
    // else the nearest below.
    m_currentHidden = true;
    m_currentColumn = current.column();
    // With alarms in rows 1 and 5 and the current row 3 hidden, row 1 is taken; with an alarm in 5
    // alone, row 5; with none, the target stays -1. It is kept as a source row because the switch
    // renumbers the proxy's rows.
    for (int row = current.row() - 1; row >= 0 && m_currentTarget < 0; --row) {
        const int source = sourceRowOf(row);
        if (m_proxy->acceptsSourceRow(source))
            m_currentTarget = source;
    }
    for (int row = current.row() + 1; row < m_rowsBeforeSwitch && m_currentTarget < 0; ++row) {
        const int source = sourceRowOf(row);
        if (m_proxy->acceptsSourceRow(source))
            m_currentTarget = source;
    }
}

void PLCHistorySelectionModel::onAlarmsOnlyChanged()
{
    // Released first, or the afterChange() below would leave the ranges as they were.
    m_switching = false;
    // Switched on, it only hides rows; off, it only shows them again: the
    // count tells whether any came or went, which commits the pending command.
    const int rows = m_proxy->rowCount();
    // Comes before dropHiddenRows(), which looks at committed flags alone: rows named by the
    // pending command and now hidden would otherwise stay selected.
    if (rows != m_rowsBeforeSwitch)
        commit();
    if (rows < m_rowsBeforeSwitch)
        dropHiddenRows();
    // Before the table scrolls to the new current row.
    countSelected();
    if (m_currentHidden) {
        const QAbstractItemModel* source = m_proxy->sourceModel();
        QModelIndex target;
        if (source && m_currentTarget >= 0)
            target = m_proxy->mapFromSource(source->index(m_currentTarget, m_currentColumn));
        // NoUpdate moves the current row without touching the selection. If no row is left to take
        // over, the target is invalid and the table has no current row.
        setCurrentIndex(target, NoUpdate);
        m_currentHidden = false;
    }
    afterChange();
}
