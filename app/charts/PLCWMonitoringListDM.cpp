/*
 * Serves the monitoring list from two sources: row 0 is read live from the controller's active
 * monitoring while there is one, the other rows come from the query result by seeking. The flag
 * m_activeRow decides whether row 0 is the live one, and so shifts the stored rows by one. Signals
 * of the controller insert that row or reload the list; signals of the monitoring refresh its
 * cells.
 */
#include "PLCWMonitoringListDM.h"

#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCMonitoringDb.h"
#include "Prompts.h"

#include <QFont>
#include <QLocale>

namespace {

constexpr int ColumnCount = 6;

QString timeText(const QDateTime& time)
{
    return QLocale::system().toString(time, QLocale::ShortFormat);
}

} // namespace

PLCWMonitoringListDM::PLCWMonitoringListDM(PLCDb* plc)
    : QAbstractTableModel(nullptr)
    , m_plc(plc)
{
    m_activeRow = plc && plc->activeMonitoring();
    loadData();
    if (plc) {
        connect(plc, &PLCDb::activeMonitoringChanged, this, &PLCWMonitoringListDM::onActiveMonitoringChanged);
        if (PLCMonitoringDb* m = plc->activeMonitoring())
            watch(m);
    }
}

// Asks for both the flag and the object: the row can still be counted when the monitoring has
// already gone.
bool PLCWMonitoringListDM::hasActive() const
{
    return m_activeRow && m_plc && m_plc->activeMonitoring();
}

// The queued connections let the model read the monitoring from the event loop, after the code
// that emitted the signal has finished.
void PLCWMonitoringListDM::watch(PLCMonitoringDb* monitoring)
{
    connect(monitoring, &PLCMonitoringDb::startTimeChanged, this,
            &PLCWMonitoringListDM::onActiveMonitoringDataChanged, Qt::QueuedConnection);
    connect(monitoring, &PLCMonitoringDb::runningChanged, this, &PLCWMonitoringListDM::onActiveMonitoringDataChanged,
            Qt::QueuedConnection);
    // Under a lock the first start's run gets its ID later.
    connect(monitoring, &PLCMonitoringDb::dbIdChanged, this, &PLCWMonitoringListDM::onActiveMonitoringDataChanged,
            Qt::QueuedConnection);
}

// Takes the row count on success. On failure, or without a controller, it reports the error and
// leaves m_storedCount as it was.
bool PLCWMonitoringListDM::loadData()
{
    if (m_plc && m_plc->loadMonitoringList(m_query)) {
        m_storedCount = m_query.rowCount();
        return true;
    }
    Prompts::critical(nullptr, QString(),
                      tr("Chyba načtení dat z databáze!\n\nPopis chyby: ")
                          + MainWindowApi::plcErrorText(m_plc ? m_plc->lastError() : 0));
    return false;
}

void PLCWMonitoringListDM::reload()
{
    // The flag and the stored count both change the number of rows, so they are set between the
    // two reset calls.
    beginResetModel();
    m_activeRow = m_plc && m_plc->activeMonitoring();
    loadData();
    endResetModel();
}

void PLCWMonitoringListDM::onActiveMonitoringChanged(PLCMonitoringDb* monitoring)
{
    // Without an active monitoring the whole list is read again, as row 0 goes and the stored runs
    // may have changed.
    if (!monitoring) {
        reload();
        return;
    }
    if (!m_activeRow) {
        // With 3 stored runs the count goes from 3 to 4, and the run shown in row 0 moves to row
        // 1. The flag must change between the two calls, since rowCount() depends on it.
        beginInsertRows(QModelIndex(), 0, 0);
        m_activeRow = true;
        endInsertRows();
    } else {
        emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
    }
    watch(monitoring);
}

// Refreshes columns 0 to 4; the flag in column 5 is the same as long as the row is the active one.
void PLCWMonitoringListDM::onActiveMonitoringDataChanged()
{
    // A queued change can arrive after the monitoring has gone.
    if (hasActive())
        emit dataChanged(index(0, 0), index(0, 4));
}

int PLCWMonitoringListDM::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_storedCount + (m_activeRow ? 1 : 0);
}

int PLCWMonitoringListDM::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PLCWMonitoringListDM::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const int column = index.column();
    if (m_activeRow && index.row() == 0) {
        // The monitoring can go before the row is taken out; its cells are empty until then.
        PLCMonitoringDb* m = m_plc ? m_plc->activeMonitoring() : nullptr;
        if (!m)
            return QVariant();
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        const bool display = role == Qt::DisplayRole;
        switch (column) {
        case 0:
            // The edit role gives the time itself, so that sorting compares times and not their
            // local text.
            if (!display)
                return m->startTime();
            return m->startTime().isValid() ? timeText(m->startTime()) : tr("Monitorování nebylo zahájeno");
        case 1:
            return display ? QVariant(tr("Monitorování nebylo ukončeno")) : QVariant();
        case 2:
            return m->name();
        case 3:
            return m->description();
        case 4:
            return m->dbId();
        default:
            return display ? QVariant() : QVariant(true);
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // With an active row, model row 1 is stored row 0; without one the numbers are the same.
    const int row = index.row() - (m_activeRow ? 1 : 0);
    // Seeking moves the position of the one shared query, which is why m_query is mutable; the
    // values below belong to the row found here.
    if (row < 0 || row >= m_storedCount || !m_query.seek(row))
        return QVariant();
    const bool display = role == Qt::DisplayRole;
    switch (column) {
    case 0:
    case 1: {
        const QDateTime time = PLCDb::parseStoredDateTime(m_query.value(column).toString());
        return display ? QVariant(time.isValid() ? timeText(time) : QString()) : QVariant(time);
    }
    case 2:
    case 3:
        return m_query.value(column).toString();
    case 4:
        return m_query.value(4).toInt();
    default:
        return display ? QVariant() : QVariant(false);
    }
}

QVariant PLCWMonitoringListDM::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Čas prvního měření");
    case 1:
        return tr("Čas posledního měření");
    case 2:
        return tr("Název");
    case 3:
        return tr("Popis");
    // The ID and the active flag have no title; the list hides both columns.
    default:
        return QVariant();
    }
}
