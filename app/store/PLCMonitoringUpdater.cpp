#include "PLCMonitoringUpdater.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "DBValSym.h"
#include "PLC.h"
#include "PLCDb.h"
#include "PLCMonitoringGapMarker.h"
#include "PLCStrState.h"
#include "PLCStructure.h"
#include "StoreBusyTimeout.h"
#include "StoreTables.h"
#include "StoreTransaction.h"
#include "SEHThread.h"

#include <QDateTime>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace StoreTables;

namespace {

using Values = QList<const DBValue*>;

std::atomic<int> g_finalWaitMs{30000};
std::atomic<int> g_lockWindowMs{5000};
std::atomic<int> g_silenceLimitMs{5000};

QMutex g_createGateMutex;
std::function<void()> g_createGate;

// Errors after which the same rows would fail again: the database cannot
// take them (disk full, read-only, I/O, not a database).
bool isStorageFailure(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xFF;
    return ok && (code == 8 || code == 10 || code == 11 || code == 13 || code == 14 || code == 26);
}

} // namespace

PLCMonitoringUpdater::PLCMonitoringUpdater(std::shared_ptr<PLCMonitoringFeed> feed,
                                           std::shared_ptr<PLCMonitoringRun> run, PLC* plc)
    : QObject(nullptr)
    , m_feed(std::move(feed))
    , m_run(std::move(run))
    , m_backlog(PLCMonitoringBacklog::instance())
    , m_entry(m_backlog->add(plc))
    , m_retryTimer(new QTimer(this))
    , m_rerequestTimer(new QTimer(this))
    , m_watchTimer(new QTimer(this))
    , m_abort(std::make_shared<std::atomic<bool>>(false))
{
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(RetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &PLCMonitoringUpdater::onRetry);
    m_rerequestTimer->setSingleShot(true);
    m_rerequestTimer->setInterval(50);
    connect(m_rerequestTimer, &QTimer::timeout, this, &PLCMonitoringUpdater::onRerequest);
    m_watchTimer->setInterval(qBound(50, g_silenceLimitMs.load() / 4, 1000));
    connect(m_watchTimer, &QTimer::timeout, this, &PLCMonitoringUpdater::onWatch);
    m_feed->setWorker(this);
}

PLCMonitoringUpdater::~PLCMonitoringUpdater()
{
    m_feed->setWorker(nullptr);
}

void PLCMonitoringUpdater::setFinalWait(int milliseconds)
{
    g_finalWaitMs = qMax(0, milliseconds);
}

int PLCMonitoringUpdater::finalWait()
{
    return g_finalWaitMs.load();
}

void PLCMonitoringUpdater::setLockWindow(int milliseconds)
{
    g_lockWindowMs = qMax(0, milliseconds);
}

void PLCMonitoringUpdater::setSilenceLimit(int milliseconds)
{
    g_silenceLimitMs = qMax(1, milliseconds);
}

void PLCMonitoringUpdater::setCreateGate(const std::function<void()>& gate)
{
    QMutexLocker locker(&g_createGateMutex);
    g_createGate = gate;
}

void PLCMonitoringUpdater::deleteRuns(PLC* plc, const QList<int>& monitoringIds, int command)
{
    if (monitoringIds.isEmpty())
        return;
    auto* thread = new SEHThread("Kelmaris");
    auto* updater = new PLCMonitoringUpdater(std::make_shared<PLCMonitoringFeed>(), nullptr, plc);
    updater->m_deleteIds = monitoringIds;
    updater->m_deleteCommand = command;
    thread->start(QThread::LowestPriority);
    updater->moveToThread(thread);
    PLCMonitoringBacklog::instance()->adopt(updater->m_entry, thread, updater->m_abort);
    QMetaObject::invokeMethod(
        updater, [updater] { updater->finish({}, true); }, Qt::QueuedConnection);
}

void PLCMonitoringUpdater::destroy()
{
    publish(true);
    thread()->quit();
    delete this;
}

void PLCMonitoringUpdater::finish(const QVector<PLCMonitoringFeed::Row>& lastRows, bool discard)
{
    m_finishing = true;
    m_finishingFor.start();
    m_feed->setWorker(nullptr);
    m_watchTimer->stop();
    m_rerequestTimer->stop();
    m_rerequest.clear();
    // The silence is still known here: a silent series takes no last value
    // of the stop, nor of a command still in the feed.
    takeFeed();
    if (discard || (m_run && m_run->cancelled())) {
        discardRun();
    } else {
        for (const PLCMonitoringFeed::Row& row : lastRows) {
            if (keepCommandRow(row))
                appendPending(row);
        }
    }
    m_watched.clear();
    m_freshAt.clear();
    m_restartOwed.clear();
    m_restartCommand.clear();
    m_silentSeries.clear();
    m_lastRowMs.clear();
    m_silent = false;
    // Every row that waits is counted at once, before the first attempt,
    // which may wait for a lock.
    publish();
    finishStep();
}

void PLCMonitoringUpdater::deleteWhenFinished(int runId)
{
    if (runId > 0 && !m_deleteIds.contains(runId))
        m_deleteIds.append(runId);
    if (m_deleteCommand == 0)
        m_deleteCommand = PLCMonitoringBacklog::Cancel;
}

void PLCMonitoringUpdater::discardRun()
{
    if (m_discard)
        return;
    m_discard = true;
    if (m_deleteCommand == 0)
        m_deleteCommand = PLCMonitoringBacklog::Cancel;
    // What waits goes with a cancelled run (whoever deletes it). The run of
    // a start that failed was never created: its rows are lost.
    if (m_run && !m_run->cancelled())
        reportDropped(m_pending.size(), QStringLiteral("the monitoring run was not created"));
    m_pending.clear();
    m_gapsOwed.clear();
}

void PLCMonitoringUpdater::finishStep()
{
    // Cancelled while its rows still waited for the database.
    if (m_run && m_run->cancelled() && !m_discard) {
        discardRun();
        publish();
    }
    if (m_discard) {
        if (m_abort->load() && !m_deleteIds.isEmpty()) {
            failDeletion(QStringLiteral("the program ended before the database could take it"),
                         QString::fromUtf8(PLCMonitoringBacklog::EndedBeforeDeleted));
        } else if (!deleteStoredRuns()) {
            if (!m_backlog->finalWaitOver(m_finishingFor, g_finalWaitMs.load())) {
                publish();
                m_retryTimer->start();
                return;
            }
            failDeletion(QStringLiteral("database is locked"), QStringLiteral("database is locked"));
        }
        destroy();
        return;
    }
    if (m_abort->load() && !m_pending.isEmpty()) {
        giveUp(QStringLiteral("the program ended before the database could take them"), false,
               QString::fromUtf8(PLCMonitoringBacklog::EndedBeforeStored));
    } else if (!writePending()) {
        if (!m_backlog->finalWaitOver(m_finishingFor, g_finalWaitMs.load())) {
            publish();
            m_retryTimer->start();
            return;
        }
        giveUp(QStringLiteral("the database stayed locked"), false,
               QString::fromUtf8(PLCMonitoringBacklog::StayedLocked));
    }
    if (!m_deleteIds.isEmpty()) {
        // It created the run as the run was cancelled: it deletes it.
        discardRun();
        finishStep();
        return;
    }
    destroy();
}

bool PLCMonitoringUpdater::deleteStoredRuns()
{
    if (m_deleteIds.isEmpty())
        return true;
    StoreTransaction transaction(connection());
    try {
        transaction.begin();
        PLCDb::removeValueSets(tPLCMonitoring, monitoringGroup, m_deleteIds);
        transaction.commit();
    } catch (const DBMSqlError& e) {
        transaction.rollback();
        if (StoreTransaction::isBusy(e.error()))
            return false;
        logger()->error(e.text());
        failDeletion(e.error().text(), DBMSqlError::reasonOf(e.error()));
        return true;
    }
    logger()->info(QStringLiteral("%1 stored monitoring runs were deleted.").arg(m_deleteIds.size()));
    m_deleteIds.clear();
    m_deleted = true;
    return true;
}

void PLCMonitoringUpdater::takeFeed()
{
    const QVector<PLCMonitoringFeed::Row> rows = m_feed->take();
    for (const PLCMonitoringFeed::Row& row : rows) {
        if (row.command == PLCMonitoringBacklog::NoCommand) {
            // A value offered is a value read: its series speaks again.
            m_lastOfferedMs[row.name] = row.msecs;
            m_silentSeries.remove(row.name);
        } else if (!keepCommandRow(row)) {
            continue;
        }
        appendPending(row);
    }
}

void PLCMonitoringUpdater::appendPending(PLCMonitoringFeed::Row row)
{
    if (PLCMonitoringGapMarker::isGap(row.value)) {
        // One break, one gap row: a series whose last row is a gap already
        // (stored, waiting, or owed after a failed store) is not broken
        // again, by a silence found before its next value for one.
        if (m_broken.contains(row.name))
            return;
        m_broken.insert(row.name);
    } else {
        // A value row after its series' break starts the series again.
        m_broken.remove(row.name);
        m_restartOwed.remove(row.name);
        const int command = m_restartCommand.take(row.name);
        if (row.command == PLCMonitoringBacklog::NoCommand)
            row.command = command;
    }
    m_pending.append(row);
    qint64& last = m_lastRowMs[row.name];
    last = qMax(last, row.msecs);
}

void PLCMonitoringUpdater::countAsSilent(const QString& name)
{
    if (m_silent && m_lastOfferedMs.value(name, 0) <= m_silentSinceMs)
        m_silentSeries.insert(name);
}

bool PLCMonitoringUpdater::keepCommandRow(const PLCMonitoringFeed::Row& row)
{
    // A structure never read yet (a copy of one the controller's first
    // reading has not reached) holds no value of the controller: no row of
    // it is stored, and its series starts with its first fresh value.
    // The row that starts it stands for the command: refused, the command
    // failed.
    if (row.readMs == 0) {
        if (!PLCMonitoringGapMarker::isGap(row.value)) {
            m_restartOwed.insert(row.name);
            m_restartCommand.insert(row.name, row.command);
        }
        return false;
    }
    // A structure added during the silence (its add's row, or a command's
    // row taken before the worker has seen the structure) holds a value not
    // read now: its series waits for a fresh one like those the silence
    // broke.
    countAsSilent(row.name);
    if (!m_silentSeries.contains(row.name))
        return true;
    // The series ended with its silence's gap row. A value read before it
    // is not the value at the command's time, and a further gap row breaks
    // nothing: neither is stored.
    if (row.readMs <= m_silentSinceMs + GapDelayMs) {
        logger()->debug(QStringLiteral("The controller is silent: no row of \"%1\" for the command %2 in the group %3.")
                            .arg(row.name)
                            .arg(row.command)
                            .arg(groupId()));
        return false;
    }
    // Read after the silence began: the command's value starts the series
    // again, and counts as its first fresh value.
    if (!PLCMonitoringGapMarker::isGap(row.value)) {
        m_silentSeries.remove(row.name);
        m_lastOfferedMs[row.name] = row.msecs;
    }
    return true;
}

void PLCMonitoringUpdater::forget(PLCStructure* structure)
{
    m_rerequest.remove(structure);
    m_watched.remove(structure);
    m_freshAt.remove(structure);
}

void PLCMonitoringUpdater::watch(PLCStructure* structure, const QString& name)
{
    if (m_finishing)
        return;
    m_watched.insert(structure, name);
    // Added while the controller is silent (also while paused, when no row
    // came with it), or added again while its series is silent: its first
    // fresh value starts the series, whether or not it differs from the
    // value the structure holds.
    countAsSilent(name);
    if (m_silentSeries.contains(name))
        m_restartOwed.insert(name);
    if (!m_clock.isValid())
        m_clock.start();
    m_lastWatchedAt = m_clock.elapsed();
    m_freshAt.insert(structure, m_lastWatchedAt);
    // The silence counts from the start as well: a controller that never
    // answers is silent too.
    if (!m_sinceFresh.isValid()) {
        m_sinceFresh.start();
        m_lastFreshMs = QDateTime::currentMSecsSinceEpoch();
    }
    if (!m_watchTimer->isActive())
        m_watchTimer->start();
}

void PLCMonitoringUpdater::onStateLastUpdateChanged()
{
    // Tested first: once the monitoring has stopped, the sender may be gone.
    if (!m_feed->running() || m_finishing)
        return;
    // The controller answered, whichever structure it was. A structure
    // removed after its read and before its time came here is no sender
    // any more (its connection is gone), but its read counts all the same:
    // while structures are replaced quickly, most reads come so, and the
    // controller must not seem silent.
    m_sinceFresh.start();
    m_lastFreshMs = QDateTime::currentMSecsSinceEpoch();
    if (!m_watchTimer->isActive())
        m_watchTimer->start();
    if (m_silent) {
        m_silent = false;
        logger()->info(QStringLiteral("The controller answers again; the monitoring of the group %1 goes on.")
                           .arg(groupId()));
        publish();
    }
    auto* structure = qobject_cast<PLCStructure*>(sender());
    if (!structure)
        return;

    if (m_freshAt.contains(structure))
        m_freshAt[structure] = m_clock.elapsed();
    m_silentSeries.remove(m_watched.value(structure, structure->name()));
    const QString name = structure->name();
    if (m_restartOwed.contains(name) && !m_feed->pause()) {
        // Its series was broken (a silence, rows lost): it starts again with
        // the value read now, changed or not. A changed value was offered
        // before its time was announced: it is in the feed already, starts
        // the series itself, and must not be stored twice. While paused the
        // resume's row starts it.
        takeFeed();
        auto* state = qobject_cast<PLCStrState*>(structure);
        if (m_restartOwed.remove(name) && state)
            appendPending({name, m_lastFreshMs, state->initialData()});
        if (!m_retryTimer->isActive())
            attempt();
        publish();
    }

    // One read at a time: the next one is asked for once the clock has
    // moved past the last, so that a structure is not read twice within the
    // resolution of its time stamp.
    if (structure->lastUpdate() < QDateTime::currentDateTime()) {
        structure->setUpdatePriority(PLCStructure::Low);
    } else {
        m_rerequest.insert(structure);
        if (!m_rerequestTimer->isActive())
            m_rerequestTimer->start();
    }
}

void PLCMonitoringUpdater::onRerequest()
{
    const QSet<PLCStructure*> structures = std::exchange(m_rerequest, {});
    if (!m_feed->running() || m_finishing)
        return;
    for (PLCStructure* structure : structures)
        structure->setUpdatePriority(PLCStructure::Low);
}

void PLCMonitoringUpdater::onWatch()
{
    if (!m_feed->running() || m_finishing || !m_sinceFresh.isValid())
        return;
    // A structure without a fresh value for half the limit is asked for
    // again: a read lost on the way (a failed exchange, a value that came
    // too early to count) must not end its series for good. Setting the
    // priority anew queues it, once, wherever it stands.
    const qint64 now = m_clock.elapsed();
    for (auto it = m_freshAt.begin(); it != m_freshAt.end(); ++it) {
        if (now - it.value() <= g_silenceLimitMs.load() / 2)
            continue;
        it.value() = now;
        it.key()->setUpdatePriority(PLCStructure::Idle);
        it.key()->setUpdatePriority(PLCStructure::Low);
    }
    if (m_silent)
        return;
    if (m_feed->pause()) {
        // A pause breaks the series itself; the silence counts from its end.
        m_sinceFresh.start();
        return;
    }
    if (m_sinceFresh.elapsed() <= g_silenceLimitMs.load() || now - m_lastWatchedAt <= g_silenceLimitMs.load())
        return;
    m_silent = true;
    m_silentSinceMs = m_lastFreshMs;
    logger()->warn(QStringLiteral("No fresh value for %1 ms: the controller does not answer; the series of the "
                                  "group %2 are broken.")
                       .arg(m_sinceFresh.elapsed())
                       .arg(groupId()));
    // The same gap rows as a pause writes, after the last fresh value, and
    // after every row of the series: a command's row written before the
    // silence was found (a resume's, an added structure's) is not left
    // standing after its gap, joined to the next fresh value.
    const QByteArray gap = PLCMonitoringGapMarker::value();
    takeFeed();
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it) {
        const qint64 after = qMax(m_lastFreshMs, m_lastRowMs.value(it.value(), 0));
        appendPending({it.value(), after + GapDelayMs, gap});
        m_restartOwed.insert(it.value());
        m_silentSeries.insert(it.value());
    }
    if (!m_retryTimer->isActive())
        attempt();
    publish();
}

void PLCMonitoringUpdater::onStateValueChanged()
{
    takeFeed();
    // A batch that waits for a lock goes with the next attempt.
    if (m_retryTimer->isActive())
        return;
    attempt();
    publish();
}

void PLCMonitoringUpdater::onRetry()
{
    if (m_finishing) {
        finishStep();
        return;
    }
    takeFeed();
    attempt();
    publish();
}

void PLCMonitoringUpdater::attempt()
{
    // Rows that wait for a lock, and the gap rows owed to series that lost
    // rows (written as soon as storing works again), are tried again.
    if (!writePending() || !m_gapsOwed.isEmpty())
        m_retryTimer->start();
}

QSqlDatabase PLCMonitoringUpdater::connection()
{
    QSqlDatabase db = DBMSqlDatabase::database();
    // Short waits per attempt keep the thread free between attempts. The
    // connection is the thread's own: set once, kept for its lifetime.
    if (!m_shortWaits)
        m_shortWaits = StoreBusyTimeout::set(db, AttemptBusyMs);
    return db;
}

bool PLCMonitoringUpdater::prepareInsert()
{
    if (m_insert)
        return true;
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        const QString reason = DBMSqlError::reasonOf(db.lastError());
        giveUp(db.lastError().text(), true,
               reason.isEmpty() ? QString::fromUtf8(PLCMonitoringBacklog::NotOpen) : reason);
        return false;
    }
    DBMSqlQuery model(tPLCStruct);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                            .arg(model.getDBMTableCode(), model.getDBMColCode(structGroup, false, true),
                                 model.getDBMColCode(structName, false, true),
                                 model.getDBMColCode(structDateTime, false, true),
                                 model.getDBMColCode(structValue, false, true));
    auto insert = std::make_unique<QSqlQuery>(db);
    if (!insert->prepare(sql)) {
        giveUp(insert->lastError().text() + QStringLiteral("\r\nSQL Query: ") + sql, true,
               DBMSqlError::reasonOf(insert->lastError()));
        return false;
    }
    DBMSqlQuery groups(tPLCStructGroup);
    const QString groupSql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                 .arg(groups.getDBMTableCode(), groups.getDBMColCode(groupID, false, true));
    auto groupExists = std::make_unique<QSqlQuery>(db);
    if (!groupExists->prepare(groupSql)) {
        giveUp(groupExists->lastError().text() + QStringLiteral("\r\nSQL Query: ") + groupSql, true,
               DBMSqlError::reasonOf(groupExists->lastError()));
        return false;
    }
    m_insert = std::move(insert);
    m_groupExists = std::move(groupExists);
    return true;
}

bool PLCMonitoringUpdater::groupExists()
{
    m_groupExists->bindValue(0, groupId());
    if (!m_groupExists->exec())
        return true; // the inserts that follow tell what is wrong
    const bool exists = m_groupExists->next();
    m_groupExists->finish();
    return exists;
}

void PLCMonitoringUpdater::giveUp(const QString& error, bool storage, const QString& reason)
{
    // Every series that lost a row owes one gap row where its loss began,
    // whether a value row was lost or a gap row (a silence's, a pause's):
    // the gap row owed then ends the series until its next value row. One
    // break, one gap row: a series whose last row stored or owed is a gap
    // owes none for rows lost after it, and starts again once storing works.
    for (const PLCMonitoringFeed::Row& row : qAsConst(m_pending)) {
        if (m_brokenBeforePending.contains(row.name)) {
            if (!m_gapsOwed.contains(row.name))
                m_restartWhenStored.insert(row.name);
        } else if (!m_gapsOwed.contains(row.name)) {
            m_gapsOwed.insert(row.name, row.msecs);
        }
        m_broken.insert(row.name);
    }
    m_brokenBeforePending = m_broken;
    const int count = m_pending.size();
    // The log gets `error`, the user the reason alone.
    const QString why = reason.isEmpty() ? error : reason;
    failCommands(m_pending, why);
    m_pending.clear();
    if (count > 0)
        abandonRun(error, why);
    if (!storage) {
        reportDropped(count, error);
        return;
    }
    if (m_store == PLCMonitoringBacklog::Failed && m_reason == why) {
        // Said once when the database began to refuse them; from then on
        // the rows are counted (the page shows them) and the log gets their
        // number when the state changes again.
        m_dropped += count;
        m_unreported += count;
        m_quietlyDropped += count;
    } else {
        reportQuietLosses();
        reportDropped(count, error);
    }
    m_store = PLCMonitoringBacklog::Failed;
    m_reason = why;
}

void PLCMonitoringUpdater::reportQuietLosses()
{
    if (m_quietlyDropped <= 0)
        return;
    logger()->error(QStringLiteral("%1 further monitoring rows of the group %2 were not stored: %3")
                        .arg(m_quietlyDropped)
                        .arg(groupId())
                        .arg(m_reason));
    m_quietlyDropped = 0;
}

void PLCMonitoringUpdater::failCommands(const QVector<PLCMonitoringFeed::Row>& rows, const QString& reason)
{
    for (const PLCMonitoringFeed::Row& row : rows) {
        // The start's rows belong to a created run: refused, they are lost
        // values; the start failed only when its run could not be created.
        if (row.command != PLCMonitoringBacklog::NoCommand && row.command != PLCMonitoringBacklog::Start)
            failCommand(row.command, reason);
    }
}

void PLCMonitoringUpdater::failDeletion(const QString& error, const QString& reason)
{
    QStringList ids;
    for (int id : qAsConst(m_deleteIds))
        ids << QString::number(id);
    logger()->error(QStringLiteral("The stored monitoring runs %1 were not deleted: %2").arg(ids.join(QStringLiteral(", ")), error));
    failCommand(m_deleteCommand, reason);
    m_deleteIds.clear();
}

void PLCMonitoringUpdater::failCommand(int command, const QString& reason)
{
    if (!m_failed.contains(command))
        m_failed.append(command);
    m_failure = reason;
}

void PLCMonitoringUpdater::insertRun(int* groupId, int* runId)
{
    const PLCMonitoringRun::NewRun& newRun = m_run->newRun();
    *groupId = PLCDb::newValueSet(newRun.plcId, newRun.version);
    DBMSqlQuery monitoring(tPLCMonitoring);
    *runId = monitoring.newRecWithIdentity(Values() << DBValSym(monitoringName, newRun.name)
                                                    << DBValSym(monitoringDescription, newRun.description)
                                                    << DBValSym(monitoringGroup, *groupId));
    if (*groupId <= 0 || *runId <= 0)
        throw DBMSqlError(QSqlError(QStringLiteral("no row ID"), QString::fromUtf8(PLCMonitoringBacklog::NoRowId)),
                          QStringLiteral("INSERT"));
}

void PLCMonitoringUpdater::abandonRun(const QString& error, const QString& reason)
{
    if (!m_run || m_run->created() || m_run->cancelled())
        return;
    // Another recorder of the run may be creating it this moment.
    const bool lockHere = !m_holdingCreateLock;
    if (lockHere)
        m_run->createLock()->lock();
    if (!m_run->created() && !m_run->abandoned()) {
        m_run->abandon();
        logger()->error(QStringLiteral("The monitoring run \"%1\" was not created: %2").arg(m_run->newRun().name, error));
        failCommand(PLCMonitoringBacklog::Start, reason);
    }
    if (lockHere)
        m_run->createLock()->unlock();
}

bool PLCMonitoringUpdater::writePending()
{
    if (m_pending.isEmpty() && m_gapsOwed.isEmpty())
        return true;
    if (m_run && m_run->cancelled()) {
        // Nothing more of a cancelled run is stored: its rows go with it.
        m_pending.clear();
        m_gapsOwed.clear();
        return true;
    }
    if (m_run && m_run->abandoned()) {
        reportDropped(m_pending.size(), QStringLiteral("the monitoring run was not created"));
        m_pending.clear();
        m_gapsOwed.clear();
        return true;
    }
    if (!prepareInsert())
        return true;

    // The first batch of a run that does not exist yet creates it, unless
    // another recorder of the run does so this moment: the lock is held
    // until the run's IDs are known, so that it is created once.
    bool creating = false;
    if (m_run && !m_run->created()) {
        if (!m_run->createLock()->tryLock())
            return false;
        if (m_run->created() || !m_run->toCreate()) {
            m_run->createLock()->unlock();
            return writePending();
        }
        creating = true;
        m_holdingCreateLock = true;
        std::function<void()> gate;
        {
            QMutexLocker locker(&g_createGateMutex);
            gate = g_createGate;
        }
        if (gate)
            gate();
    }
    struct CreateLockGuard
    {
        PLCMonitoringUpdater* self;
        bool held;
        ~CreateLockGuard()
        {
            if (held) {
                self->m_holdingCreateLock = false;
                self->m_run->createLock()->unlock();
            }
        }
    } createLockGuard{this, creating};
    int groupId = creating ? 0 : this->groupId();
    int runId = 0;

    // The gap rows owed go first: they are older than every pending row.
    QVector<PLCMonitoringFeed::Row> rows;
    rows.reserve(m_gapsOwed.size() + m_pending.size());
    for (auto it = m_gapsOwed.cbegin(); it != m_gapsOwed.cend(); ++it)
        rows.append({it.key(), it.value(), PLCMonitoringGapMarker::value()});

    StoreTransaction transaction(DBMSqlDatabase::database());
    auto busy = [this, creating] {
        // The first start waits for its run no longer: it gets its ID when
        // the lock is gone.
        if (creating)
            m_run->setWaitsForLock();
        if (!m_lockedSince.isValid())
            m_lockedSince.start();
        if (m_store != PLCMonitoringBacklog::Failed && m_lockedSince.elapsed() >= g_lockWindowMs.load()) {
            m_store = PLCMonitoringBacklog::Locked;
            m_reason = QStringLiteral("database is locked");
        }
        return false;
    };
    try {
        transaction.begin();
        if (creating)
            insertRun(&groupId, &runId);
    } catch (const DBMSqlError& e) {
        transaction.rollback();
        if (StoreTransaction::isBusy(e.error()))
            return busy();
        giveUp(e.text(), isStorageFailure(e.error()), DBMSqlError::reasonOf(e.error()));
        return true;
    }

    if (!creating && !groupExists()) {
        transaction.rollback();
        logger()->info(QStringLiteral("The stored values of the group %1 were deleted: %2 monitoring rows waiting for "
                                      "them are not stored.")
                           .arg(groupId)
                           .arg(m_pending.size()));
        m_pending.clear();
        m_gapsOwed.clear();
        m_lockedSince.invalidate();
        reportQuietLosses();
        m_store = PLCMonitoringBacklog::Storing;
        m_reason.clear();
        return true;
    }

    int refused = 0;
    QString refusal;
    QString refusalReason;
    QVector<PLCMonitoringFeed::Row> refusedRows;
    // The series owed a gap row that have a value row after it here.
    QSet<QString> restarted;
    auto insert = [&](const PLCMonitoringFeed::Row& row) {
        m_insert->bindValue(0, groupId);
        m_insert->bindValue(1, row.name);
        m_insert->bindValue(2, row.timeText());
        m_insert->bindValue(3, row.value);
        return m_insert->exec();
    };
    rows += m_pending;
    for (const PLCMonitoringFeed::Row& row : qAsConst(rows)) {
        if (insert(row)) {
            if (!PLCMonitoringGapMarker::isGap(row.value)
                && (m_gapsOwed.contains(row.name) || m_restartWhenStored.contains(row.name)))
                restarted.insert(row.name);
            continue;
        }
        const QSqlError error = m_insert->lastError();
        if (StoreTransaction::isBusy(error)) {
            transaction.rollback();
            return busy();
        }
        if (isStorageFailure(error)) {
            transaction.rollback();
            giveUp(error.text(), true, DBMSqlError::reasonOf(error));
            return true;
        }
        ++refused;
        refusedRows.append(row);
        if (refusal.isEmpty()) {
            refusal = error.text();
            refusalReason = DBMSqlError::reasonOf(error);
        }
    }
    try {
        transaction.commit();
    } catch (const DBMSqlError& e) {
        // A failed COMMIT may leave the transaction open (always when busy):
        // it is ended here, so that the connection takes the next attempt.
        // A run created in it is not created.
        transaction.rollback();
        if (StoreTransaction::isBusy(e.error()))
            return busy();
        giveUp(e.text(), isStorageFailure(e.error()), DBMSqlError::reasonOf(e.error()));
        return true;
    }
    if (creating) {
        m_run->setCreated(groupId, runId);
        m_created = true;
        // Cancelled while it was being created: nobody else deletes it.
        if (const int cancelled = m_run->claimDeletion())
            deleteWhenFinished(cancelled);
    }
    reportQuietLosses();
    if (!m_gapsOwed.isEmpty() || !m_restartWhenStored.isEmpty()) {
        // The series that lost rows after their gap row are broken there.
        for (auto it = m_gapsOwed.cbegin(); it != m_gapsOwed.cend(); ++it)
            m_restartWhenStored.insert(it.key());
        logger()->info(QStringLiteral("Storing works again: %1 series of the group %2 are broken where rows were lost.")
                           .arg(m_restartWhenStored.size())
                           .arg(groupId));
        // The values lost were read from the controller, which may give the
        // same value for a long time: a series without a value row here
        // starts again as after a silence, with its next value read.
        for (const QString& name : qAsConst(m_restartWhenStored)) {
            if (!restarted.contains(name))
                m_restartOwed.insert(name);
        }
        m_gapsOwed.clear();
        m_restartWhenStored.clear();
    }
    m_brokenBeforePending = m_broken;
    m_lockedSince.invalidate();
    m_store = PLCMonitoringBacklog::Storing;
    m_reason.clear();
    m_written += m_pending.size() - refused;
    m_pending.clear();
    if (refused > 0) {
        reportDropped(refused, refusal);
        failCommands(refusedRows, refusalReason);
    }
    return true;
}

void PLCMonitoringUpdater::reportDropped(int count, const QString& error)
{
    if (count <= 0)
        return;
    m_dropped += count;
    m_unreported += count;
    logger()->error(QStringLiteral("%1 monitoring rows of the group %2 were not stored: %3")
                        .arg(count)
                        .arg(groupId())
                        .arg(error));
}

void PLCMonitoringUpdater::publish(bool done)
{
    if (done)
        reportQuietLosses();
    PLCMonitoringBacklog::Report report;
    report.waiting = m_pending.size();
    report.store = m_store;
    report.reason = m_reason;
    report.silent = m_silent;
    report.lost = m_unreported;
    report.done = done;
    report.failed = m_failed;
    report.failure = m_failure;
    if (m_created) {
        report.groupId = groupId();
        report.runId = m_run->runId();
    }
    report.deleted = m_deleted;
    report.handedOver = m_finishing;
    if (!done && report.lost == 0 && report.waiting == m_published.waiting && report.store == m_published.store
        && report.reason == m_published.reason && report.silent == m_published.silent && report.failed.isEmpty()
        && !m_created && !m_deleted && report.handedOver == m_published.handedOver)
        return;
    m_unreported = 0;
    m_failed.clear();
    m_failure.clear();
    m_created = false;
    m_deleted = false;
    m_published = report;
    m_backlog->report(m_entry, report);
}
