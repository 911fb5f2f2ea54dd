/*
 * Presents a controller's history list as a Qt table and gathers appended and changed rows into
 * batches before the views hear of them. m_rowCount is what the views have been told, so the list
 * may be ahead of it. onItemAdded() and onItemChanged() note the change and start a timer;
 * announcePending() then brings the views up to date. Removals and new columns call
 * announcePending() first, so that the list's indices and the announced rows agree when the change
 * begins.
 */
#include "PLCHistoryListDM.h"

#include "PLCDb.h"
#include "PLCHistoryItem.h"
#include "PLCHistoryList.h"

#include <QIcon>
#include <QLocale>

#include <algorithm>

PLCHistoryListDM::PLCHistoryListDM(PLCDb* plc)
    : QAbstractTableModel(nullptr)
    , m_list(plc ? plc->historyList() : nullptr)
    , m_plc(plc)
{
    m_announceTimer.setSingleShot(true);
    connect(&m_announceTimer, &QTimer::timeout, this, &PLCHistoryListDM::announcePending);
    if (!m_list)
        return;
    // Items already in the list count as announced: no view is attached yet.
    m_rowCount = m_list->itemCount();
    // Direct calls on the GUI thread: the list announces each change before
    // and after it happens.
    connect(m_list, &PLCHistoryList::itemAboutToBeAdded, this, &PLCHistoryListDM::onItemAboutToBeAdded);
    connect(m_list, &PLCHistoryList::itemAdded, this, &PLCHistoryListDM::onItemAdded);
    connect(m_list, &PLCHistoryList::itemChanged, this, &PLCHistoryListDM::onItemChanged);
    connect(m_list, &PLCHistoryList::itemAboutToBeRemoved, this, &PLCHistoryListDM::onItemAboutToBeRemoved);
    connect(m_list, &PLCHistoryList::itemRemoved, this, &PLCHistoryListDM::onItemRemoved);
    connect(m_list, &PLCHistoryList::itemsAboutToBeRemoved, this, &PLCHistoryListDM::onItemsAboutToBeRemoved);
    connect(m_list, &PLCHistoryList::itemsRemoved, this, &PLCHistoryListDM::onItemsRemoved);
    connect(m_list, &PLCHistoryList::columnAboutToBeAdded, this, &PLCHistoryListDM::onColumnAboutToBeAdded);
    connect(m_list, &PLCHistoryList::columnAdded, this, &PLCHistoryListDM::onColumnAdded);
    connect(m_list, &QObject::destroyed, this, &PLCHistoryListDM::onListDestroyed);
    connect(m_list, &PLCHistoryList::loadFromPLCFinished, this, &PLCHistoryListDM::announcePending);
}

PLCHistoryListDM::~PLCHistoryListDM() = default;

PLCHistoryItem* PLCHistoryListDM::item(int row) const
{
    // Both counts matter: m_rowCount hides rows not announced yet, and the list's own count guards
    // the time in a removal when the list has shrunk but m_rowCount has not.
    if (!m_list || row < 0 || row >= m_rowCount || row >= m_list->itemCount())
        return nullptr;
    return m_list->items().at(row);
}

QModelIndex PLCHistoryListDM::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column >= columnCount())
        return QModelIndex();
    PLCHistoryItem* it = item(row);
    // The item travels as the internal pointer, which the sorting proxy casts back to
    // PLCHistoryItem in its filter. A different pointer here would break that cast.
    return it ? createIndex(row, column, it) : QModelIndex();
}

// A table: items have no children.
int PLCHistoryListDM::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_list ? 0 : m_rowCount;
}

int PLCHistoryListDM::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FirstValueColumn + (m_list ? m_list->columns().size() : 0);
}

QVariant PLCHistoryListDM::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_list)
        return QVariant();
    const PLCHistoryItem* it = item(index.row());
    if (!it)
        return QVariant();
    const int column = index.column();
    if (role == Qt::UserRole)
        return it->dbId;
    if (role == Qt::TextAlignmentRole)
        return column >= FirstValueColumn ? QVariant(int(Qt::AlignCenter)) : QVariant();

    switch (column) {
    case ColSignature:
        if (role == Qt::DisplayRole)
            return QString::number(it->signature);
        // The raw number makes sorting numeric: 9 comes before 10, while as text "10" would come
        // before "9".
        if (role == Qt::EditRole)
            return it->signature;
        return QVariant();
    case ColTime:
        // The controller's wall clock: shown as it reads, never converted.
        if (role == Qt::DisplayRole)
            return QLocale::system().toString(it->time, QLocale::ShortFormat);
        if (role == Qt::EditRole)
            return it->time;
        return QVariant();
    case ColEvent:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return it->eventText;
        if (role == Qt::DecorationRole) {
            if (it->isActive)
                return QIcon(it->isAlarm ? QStringLiteral(":/Images/eventStartAlarm.png")
                                         : QStringLiteral(":/Images/eventStart.png"));
            return QIcon(it->isAlarm ? QStringLiteral(":/Images/eventEndAlarm.png")
                                     : QStringLiteral(":/Images/eventEnd.png"));
        }
        return QVariant();
    default:
        break;
    }

    // Model column 5 is the list's column 2. A column past the end gives an empty name and so an
    // empty cell.
    const QString name = m_list->columns().value(column - FirstValueColumn);
    if (name.isEmpty())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return it->formatedValues.value(name);
    case Qt::EditRole:
        return it->values.value(name);
    case Qt::DecorationRole: {
        const QVariant value = it->values.value(name);
        // Tested by type, not by truth: a number 0 or 1 gets no icon, and neither does a missing
        // value.
        if (value.userType() == QMetaType::Bool)
            return QIcon(value.toBool() ? QStringLiteral(":/Images/true.png") : QStringLiteral(":/Images/false.png"));
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant PLCHistoryListDM::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (section) {
    case ColSignature:
        return tr("Signatura");
    case ColTime:
        return tr("Datum a čas");
    case ColEvent:
        return tr("Událost");
    default:
        break;
    }
    const QString name = m_list ? m_list->columns().value(section - FirstValueColumn) : QString();
    // A value column shows its name in the header and its longer title as the tooltip; the fixed
    // columns above answer both roles with one text.
    if (role == Qt::DisplayRole)
        return name;
    return m_list ? m_list->columnTitle(name) : QString();
}

// ---- following the list -----------------------------------------------------------------

void PLCHistoryListDM::postAnnouncement()
{
    // The shot already under way announces whatever is waiting when it fires, so further changes
    // need no second one.
    if (m_announceTimer.isActive())
        return;
    // 30 ms after the last announcement the timer waits the remaining 70 ms. After 250 ms, or
    // before any announcement, the bound gives 0 and it fires when the event loop next runs.
    const qint64 since = m_lastAnnounce.isValid() ? m_lastAnnounce.elapsed() : AnnounceIntervalMs;
    m_announceTimer.start(int(qBound<qint64>(0, AnnounceIntervalMs - since, AnnounceIntervalMs)));
}

void PLCHistoryListDM::announcePending()
{
    // Also called directly, ahead of the timer: the waiting shot is then needless, and the
    // interval counts from this announcement.
    m_announceTimer.stop();
    m_lastAnnounce.start();
    if (!m_list)
        return;
    // Items are only ever appended: the new ones stand after the announced.
    const int count = m_list->itemCount();
    // With 10 rows announced and 13 in the list, rows 10 to 12 are inserted. m_rowCount changes
    // between begin and end because Qt expects rowCount() to give the old count until then.
    if (count > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    }
    if (m_changedFirst <= m_changedLast) {
        // The range is emptied before the signal, so that a change noted by a receiver starts a
        // new range instead of being wiped.
        const int first = m_changedFirst;
        const int last = qMin(m_changedLast, m_rowCount - 1);
        m_changedFirst = 0;
        m_changedLast = -1;
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
}

// Nothing to prepare: the insertion is announced later, when the item is already in the list.
void PLCHistoryListDM::onItemAboutToBeAdded(int index)
{
    Q_UNUSED(index)
}

void PLCHistoryListDM::onItemAdded(int index)
{
    Q_UNUSED(index)
    postAnnouncement();
}

void PLCHistoryListDM::onItemChanged(int index)
{
    // A row not announced yet shows its new fields when it is.
    if (index < 0 || index >= m_rowCount)
        return;
    if (m_changedFirst > m_changedLast) {
        m_changedFirst = index;
        m_changedLast = index;
    } else {
        // One range covers all waiting changes: rows 4 and 90 are announced as 4 to 90, the
        // unchanged rows between them included.
        m_changedFirst = qMin(m_changedFirst, index);
        m_changedLast = qMax(m_changedLast, index);
    }
    postAnnouncement();
}

void PLCHistoryListDM::onItemAboutToBeRemoved(int index)
{
    if (m_run != Run::None)
        return; // announced with the run
    // Brings m_rowCount level with the list, so that `index` names a row the views know.
    announcePending();
    beginRemoveRows(QModelIndex(), index, index);
}

void PLCHistoryListDM::onItemRemoved(int index)
{
    Q_UNUSED(index)
    if (m_run != Run::None)
        return;
    --m_rowCount;
    endRemoveRows();
}

void PLCHistoryListDM::onItemsAboutToBeRemoved(const QList<int>& indices)
{
    // Rows still waiting are announced first: the indices count them.
    announcePending();
    // m_run stays None, so onItemsRemoved() has nothing to end.
    if (indices.isEmpty())
        return;
    m_runIndices = indices;
    // Relies on ascending indices without duplicates: 4, 5, 6 span 3 rows and are 3 items, so one
    // range; 4 and 6 span 3 rows but are 2 items, so a layout change.
    if (indices.last() - indices.first() + 1 == indices.size()) {
        m_run = Run::Range;
        beginRemoveRows(QModelIndex(), indices.first(), indices.last());
        return;
    }
    m_run = Run::Layout;
    emit layoutAboutToBeChanged();
    // Taken after the signal: a proxy keeps its own as indexes of this model.
    m_runPersistent = persistentIndexList();
}

void PLCHistoryListDM::onItemsRemoved()
{
    // The run's state is moved to locals and cleared before the closing signals, so that slots
    // they call find no run under way.
    const Run run = m_run;
    m_run = Run::None;
    const QList<int> removed = std::move(m_runIndices);
    m_runIndices.clear();
    if (run == Run::None || !m_list)
        return;
    // Set before index() is called below, which checks rows against the new count.
    m_rowCount = m_list->itemCount();
    if (run == Run::Range) {
        endRemoveRows();
        return;
    }
    // A row moves up by the number of removed rows before it; a removed
    // row's indexes become invalid.
    const QModelIndexList from = std::move(m_runPersistent);
    m_runPersistent.clear();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // With rows 2 and 5 removed, row 7 has two removed rows before it and becomes 5, row 3
        // becomes 2, and row 5 is found itself and gets an invalid index.
        const auto at = std::lower_bound(removed.begin(), removed.end(), index.row());
        if (at != removed.end() && *at == index.row())
            to.append(QModelIndex());
        else
            to.append(this->index(index.row() - int(at - removed.begin()), index.column()));
    }
    // The two lists must match entry by entry, which is why a removed row adds an invalid index
    // instead of being skipped.
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

void PLCHistoryListDM::onColumnAboutToBeAdded(int position, const QString& name)
{
    Q_UNUSED(name)
    announcePending();
    // Kept for onColumnAdded(), which is told the name but not the position. List position 0 is
    // model column 3.
    m_pendingColumn = FirstValueColumn + position;
    beginInsertColumns(QModelIndex(), m_pendingColumn, m_pendingColumn);
}

void PLCHistoryListDM::onColumnAdded(const QString& name)
{
    Q_UNUSED(name)
    endInsertColumns();
    const int column = m_pendingColumn;
    m_pendingColumn = -1;
    // Sent after the insertion has ended, so that receivers find the column in place.
    emit columnAdded(column);
}

void PLCHistoryListDM::onListDestroyed()
{
    // The list is gone already; its rows and columns with it.
    beginResetModel();
    // Changes still waiting are dropped with the rows; a timer still running finds no list and
    // announces nothing.
    m_rowCount = 0;
    m_changedFirst = 0;
    m_changedLast = -1;
    endResetModel();
}
