#include "PLCMonitoringDb.h"

#include "EventLoopWait.h"
#include "PLC.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringFeed.h"
#include "PLCMonitoringGapMarker.h"
#include "PLCMonitoringUpdater.h"
#include "PLCStrState.h"
#include "SEHThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

using Row = PLCMonitoringFeed::Row;
using Command = PLCMonitoringBacklog::Command;

PLCMonitoringDb::PLCMonitoringDb(PLC* plc, const QString& name, const QString& description)
    : QObject(nullptr)
    , m_plc(plc)
    , m_name(name)
    , m_description(description)
{
    if (m_plc)
        connect(m_plc.data(), &PLC::isOnlineChanged, this, &PLCMonitoringDb::onPLCIsOnlineChanged);
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();
    backlog->beginRun(m_plc.data());
    connect(backlog, &PLCMonitoringBacklog::runCreated, this, &PLCMonitoringDb::onRunCreated);
    // Queued: a failure found while a command still runs is dealt with
    // after it.
    connect(backlog, &PLCMonitoringBacklog::commandFailed, this, &PLCMonitoringDb::onCommandFailed,
            Qt::QueuedConnection);
}

PLCMonitoringDb::~PLCMonitoringDb()
{
    stop();
    const QList<PLCStructure*> structures = m_order;
    m_order.clear();
    m_structures.clear();
    for (PLCStructure* structure : structures)
        deleteStructure(structure);
}

// ---- properties ----------------------------------------------------------------

QString PLCMonitoringDb::name() const
{
    return m_name;
}

void PLCMonitoringDb::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged(name);
}

QString PLCMonitoringDb::description() const
{
    return m_description;
}

void PLCMonitoringDb::setDescription(const QString& description)
{
    if (m_description == description)
        return;
    m_description = description;
    emit descriptionChanged(description);
}

int PLCMonitoringDb::dbId() const
{
    return m_dbId;
}

void PLCMonitoringDb::setDbId(int dbId)
{
    if (m_dbId == dbId)
        return;
    m_dbId = dbId;
    emit dbIdChanged(dbId);
}

bool PLCMonitoringDb::pause() const
{
    return m_pause;
}

void PLCMonitoringDb::setPause(bool pause)
{
    if (m_feed)
        m_feed->setPause(pause);
    if (m_pause == pause)
        return;
    m_pause = pause;
    emit pauseChanged(pause);
}

QDateTime PLCMonitoringDb::startTime() const
{
    return m_startTime;
}

void PLCMonitoringDb::setStartTime(const QDateTime& startTime)
{
    if (m_startTime == startTime)
        return;
    m_startTime = startTime;
    emit startTimeChanged(startTime);
}

bool PLCMonitoringDb::running() const
{
    return m_updater != nullptr;
}

QList<PLCStructure*> PLCMonitoringDb::paramStates() const
{
    return m_order;
}

bool PLCMonitoringDb::containsParamState(const QString& name) const
{
    return m_structures.contains(name);
}

// ---- recording -----------------------------------------------------------------

bool PLCMonitoringDb::waitForFreshValues(const QDateTime& since)
{
    for (PLCStructure* structure : qAsConst(m_order))
        structure->setUpdatePriority(PLCStructure::High);
    const auto stale = [this, &since]() -> PLCStructure* {
        for (PLCStructure* structure : qAsConst(m_order)) {
            const QDateTime updated = structure->lastUpdate();
            if (!updated.isValid() || updated < since)
                return structure;
        }
        return nullptr;
    };
    // The updater thread brings the values while the window keeps painting.
    // The events served meanwhile may delete this monitoring or its
    // controller, or take the controller off-line.
    const QPointer<PLCMonitoringDb> self(this);
    EventLoopWait::until([&] { return !self || !m_plc || !m_plc->isOnline() || !stale(); }, m_startTimeoutMs);
    if (!self)
        return false;
    if (EventLoopWait::shutdownRequested()) {
        logger()->info(QStringLiteral("The first start of the monitoring \"%1\" was ended by the shutdown.").arg(m_name));
        return false;
    }
    if (!m_plc || !m_plc->isOnline()) {
        logger()->error(QStringLiteral("The monitoring \"%1\" lost its controller while waiting for its first values.")
                            .arg(m_name));
        return false;
    }
    if (PLCStructure* structure = stale()) {
        logger()->error(QStringLiteral("The monitoring \"%1\" got no value of \"%2\" within %3 ms.")
                            .arg(m_name, structure->name())
                            .arg(m_startTimeoutMs));
        return false;
    }
    return true;
}

bool PLCMonitoringDb::start()
{
    if (running())
        return true;
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();
    backlog->clearFailure(m_plc.data());
    setPause(false);

    // The first start: every structure is read afresh; its first row holds
    // that value at the common start time. Nothing is stored before all
    // have one.
    // A run that exists, or that a stopped recorder has still to create,
    // goes on: its first rows are there or on their way. One whose creation
    // was refused is left behind, whether or not that was taken in yet.
    QVector<Row> firstRows;
    const bool create = !m_run || m_run->abandoned();
    if (create) {
        m_run.reset();
        m_entries.clear();
        m_groupId = 0;
        setDbId(0);
        const QDateTime time = QDateTime::currentDateTime();
        // The wait may end with this monitoring deleted.
        const QPointer<PLC> plc = m_plc;
        if (!waitForFreshValues(time)) {
            if (plc)
                plc->setLastError(2);
            return false;
        }
        firstRows = commandRows(time, Command::Start, false);
        auto* record = qobject_cast<PLCDb*>(m_plc.data());
        m_run = std::make_shared<PLCMonitoringRun>(PLCMonitoringRun::NewRun{
            record ? int(record->dbID()) : 0, m_plc ? m_plc->softwareVersion() : QString(), m_name, m_description});
    }

    // Not the monitoring's child: after a stop the thread outlives it until
    // the last rows are stored.
    m_feed = std::make_shared<PLCMonitoringFeed>();
    m_thread = new SEHThread("Kelmaris");
    m_updater = new PLCMonitoringUpdater(m_feed, m_run, m_plc.data());
    m_entry = m_updater->backlogEntry();
    m_entries.insert(m_entry);
    m_thread->start(QThread::LowestPriority);
    m_updater->moveToThread(m_thread);
    m_feed->push(firstRows);

    bool connected = true;
    for (PLCStructure* structure : qAsConst(m_order))
        connected = connectToRecorder(structure) && connected;
    m_feed->setRunning(true);
    for (PLCStructure* structure : qAsConst(m_order))
        structure->setUpdatePriority(PLCStructure::Low);
    emit runningChanged(true);
    if (!m_startTime.isValid())
        setStartTime(QDateTime::currentDateTime());

    if (create && !firstRows.isEmpty()) {
        // A free database creates the run with the first rows: the start
        // returns once it exists, however long its recorder takes. Under a
        // lock the recorder says so, and a shutdown does not wait for it: the
        // run gets its ID when it is created. The events served meanwhile may
        // stop, cancel or delete this monitoring.
        const QPointer<PLCMonitoringDb> self(this);
        const std::shared_ptr<PLCMonitoringRun> run = m_run;
        EventLoopWait::untilDone([&] {
            return !self || self->m_run != run || run->created() || run->abandoned() || run->cancelled()
                   || run->waitsForLock() || EventLoopWait::shutdownRequested();
        });
        if (!self)
            return false;
        if (m_run == run && run->created() && !run->cancelled()) {
            m_groupId = run->groupId();
            setDbId(run->runId());
        }
    }
    return connected;
}

void PLCMonitoringDb::onRunCreated(int entry, int groupId, int runId)
{
    Q_UNUSED(entry)
    // Whichever recorder of the run created it.
    if (!m_run || m_run->groupId() != groupId || m_run->runId() != runId)
        return;
    m_groupId = groupId;
    setDbId(runId);
}

void PLCMonitoringDb::onCommandFailed(int entry, PLC* plc, int command, const QString& reason)
{
    Q_UNUSED(plc)
    Q_UNUSED(reason)
    // A refused command keeps the state the user gave; only a start whose
    // run could not be created stops, leaving no run behind: the next start
    // is a first start.
    if (!m_entries.contains(entry) || command != Command::Start || !m_run || !m_run->abandoned())
        return;
    if (running())
        endRecorder({}, true);
    m_run.reset();
    m_entries.clear();
    m_groupId = 0;
    setDbId(0);
    setStartTime(QDateTime());
}

Row PLCMonitoringDb::commandRow(PLCStructure* structure, const QDateTime& time, int command)
{
    // When the value was read, taken before the value: a read that lands
    // between the two makes the row look older than its value, never newer.
    const QDateTime read = structure->lastUpdate();
    Row row{structure->name(), time.toMSecsSinceEpoch(), QByteArray(), command,
            read.isValid() ? read.toMSecsSinceEpoch() : 0};
    structure->toByteArray(row.value);
    return row;
}

Row PLCMonitoringDb::gapRowAfter(const Row& valueRow)
{
    // The same read as the value row it follows: both go, or neither, when
    // the series is silent.
    Row gap = valueRow;
    gap.msecs += PLCMonitoringUpdater::GapDelayMs;
    gap.value = PLCMonitoringGapMarker::value();
    return gap;
}

QVector<Row> PLCMonitoringDb::commandRows(const QDateTime& time, int command, bool gaps) const
{
    QVector<Row> rows;
    QVector<Row> gapRows;
    for (PLCStructure* structure : m_order) {
        rows.append(commandRow(structure, time, command));
        if (gaps)
            gapRows.append(gapRowAfter(rows.last()));
    }
    return rows + gapRows;
}

bool PLCMonitoringDb::stop()
{
    if (!running())
        return true;
    PLCMonitoringBacklog::instance()->clearFailure(m_plc.data());
    // The last value row of each structure, taken now; the worker stores it
    // after every row still waiting. Nothing here waits for the database.
    QVector<Row> lastRows;
    if (!m_pause)
        lastRows = commandRows(QDateTime::currentDateTime(), Command::Stop, false);
    return endRecorder(lastRows, false);
}

void PLCMonitoringDb::cancel()
{
    PLCMonitoringBacklog::instance()->clearFailure(m_plc.data());
    // Paused, the recorder takes nothing more.
    setPause(true);
    // Every recorder of the run stores nothing more of it: the one running,
    // stopped ones still storing, one that creates the run later. A run
    // created already is deleted here, one created meanwhile by the
    // recorder that creates it.
    const int created = m_run ? m_run->cancel() : 0;
    if (running()) {
        // The ending recorder deletes it, within the moment it is waited
        // for when the database is free.
        PLCMonitoringUpdater* updater = m_updater;
        QMetaObject::invokeMethod(
            updater, [updater, created] { updater->deleteWhenFinished(created); }, Qt::QueuedConnection);
        endRecorder({}, true);
    } else if (created > 0) {
        PLCMonitoringUpdater::deleteRuns(m_plc.data(), {created}, Command::Cancel);
    }
}

bool PLCMonitoringDb::endRecorder(const QVector<Row>& lastRows, bool discard)
{
    // No new rows; the worker stores those still waiting (or deletes the
    // run) and goes, on its own thread, which the backlog keeps until it
    // ends.
    m_feed->setRunning(false);
    for (PLCStructure* structure : qAsConst(m_order))
        disconnectFromRecorder(structure, false);
    PLCMonitoringUpdater* updater = m_updater;
    m_updater = nullptr;
    SEHThread* thread = m_thread;
    m_thread = nullptr;
    m_feed.reset();
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();
    const int entry = updater->backlogEntry();
    const qint64 lostBefore = backlog->lost(entry);
    backlog->adopt(entry, thread, updater->abortFlag());
    QMetaObject::invokeMethod(
        updater, [updater, lastRows, discard] { updater->finish(lastRows, discard); }, Qt::QueuedConnection);
    // A database that is not locked takes the rows at once: that moment is
    // waited for, and what the worker reported is taken in.
    bool ok = true;
    if (thread->wait(StopWaitMs)) {
        QCoreApplication::sendPostedEvents(backlog, QEvent::MetaCall);
        ok = backlog->lost(entry) == lostBefore;
    }
    emit runningChanged(false);
    return ok;
}

bool PLCMonitoringDb::pauseMonitoring()
{
    if (!running()) {
        setPause(true);
        return true;
    }
    PLCMonitoringBacklog::instance()->clearFailure(m_plc.data());
    // Values offered before this moment are recorded, later ones are not;
    // the pause's rows follow them.
    const QDateTime time = m_feed->setPause(true);
    if (!m_pause) {
        m_pause = true;
        emit pauseChanged(true);
    }
    m_feed->push(commandRows(time, Command::Pause, true));
    return true;
}

bool PLCMonitoringDb::resumeMonitoring()
{
    if (running()) {
        PLCMonitoringBacklog::instance()->clearFailure(m_plc.data());
        // Written while still paused: the values offered from now on follow.
        m_feed->push(commandRows(QDateTime::currentDateTime(), Command::Resume, false));
    }
    setPause(false);
    return true;
}

void PLCMonitoringDb::onPLCIsOnlineChanged(bool isOnline)
{
    if (!isOnline && running())
        stop();
}

// ---- the watched structures ----------------------------------------------------

bool PLCMonitoringDb::addParamState(PLCStructure* structure)
{
    if (!structure || m_structures.contains(structure->name()))
        return false;
    PLCMonitoringBacklog::instance()->clearFailure(m_plc.data());
    // A copy takes over its original's read priority but sits in no read
    // queue: as Idle it is queued by the next priority it is given.
    structure->setUpdatePriority(PLCStructure::Idle);
    m_structures.insert(structure->name(), structure);
    m_order.append(structure);
    emit paramStatesChanged(m_order);
    if (!running())
        return true;
    return connectParamState(structure, QDateTime::currentDateTime());
}

bool PLCMonitoringDb::removeParamState(const QString& name)
{
    PLCStructure* structure = m_structures.value(name);
    if (!structure)
        return false;
    PLCMonitoringBacklog::instance()->clearFailure(m_plc.data());
    bool ok = true;
    if (running())
        ok = disconnectParamState(structure, QDateTime::currentDateTime());
    m_structures.remove(name);
    m_order.removeOne(structure);
    deleteStructure(structure);
    emit paramStatesChanged(m_order);
    return ok;
}

bool PLCMonitoringDb::connectParamState(PLCStructure* structure, const QDateTime& time)
{
    if (!m_pause)
        m_feed->push({commandRow(structure, time, Command::Add)});
    if (!connectToRecorder(structure))
        return false;
    structure->setUpdatePriority(PLCStructure::Low);
    return true;
}

bool PLCMonitoringDb::disconnectParamState(PLCStructure* structure, const QDateTime& time)
{
    // Nothing of the structure is in the worker's hands after this; its
    // last rows follow every value it offered.
    disconnectFromRecorder(structure);
    if (!m_pause) {
        const Row value = commandRow(structure, time, Command::Remove);
        m_feed->push({value, gapRowAfter(value)});
    }
    return true;
}

bool PLCMonitoringDb::connectToRecorder(PLCStructure* structure)
{
    QList<QMetaObject::Connection> connections;
    connections << connect(structure, SIGNAL(lastUpdateChanged(QDateTime)), m_updater,
                           SLOT(onStateLastUpdateChanged()), Qt::QueuedConnection);
    bool connected = bool(connections.last());
    if (auto* state = qobject_cast<PLCStrState*>(structure)) {
        // The value is taken where it is decoded; the worker only writes it.
        std::shared_ptr<PLCMonitoringFeed> feed = m_feed;
        connections << connect(
            state, &PLCStrState::valueChanged, state,
            [feed, state](const QVariant&) { feed->offer(state->name(), state->initialData()); },
            Qt::DirectConnection);
        connected = connected && bool(connections.last());
    } else {
        connected = false;
    }
    if (m_plc) {
        // Stays until the structure is deleted.
        connect(structure, &PLCStructure::beforeDestroy, m_plc.data(), &PLC::onStructureBeforeDestroy,
                Qt::UniqueConnection);
    }
    m_connections[structure] += connections;
    PLCMonitoringUpdater* updater = m_updater;
    const QString name = structure->name();
    QMetaObject::invokeMethod(
        updater, [updater, structure, name] { updater->watch(structure, name); }, Qt::QueuedConnection);
    if (!connected)
        logger()->error(QStringLiteral("The monitoring \"%1\" cannot record \"%2\".").arg(m_name, structure->name()));
    return connected;
}

void PLCMonitoringDb::disconnectFromRecorder(PLCStructure* structure, bool drain)
{
    const QList<QMetaObject::Connection> connections = m_connections.take(structure);
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
    // Whatever the worker was sent about the structure before is done with
    // once this returns.
    PLCMonitoringUpdater* updater = m_updater;
    if (updater && drain)
        QMetaObject::invokeMethod(
            updater, [updater, structure] { updater->forget(structure); }, Qt::BlockingQueuedConnection);
}

void PLCMonitoringDb::deleteStructure(PLCStructure* structure)
{
    disconnectFromRecorder(structure);
    // Out of the controller's queues first, then a read in progress ends:
    // nothing decodes into the structure while it is being destroyed.
    emit structure->beforeDestroy();
    {
        QMutexLocker readDone(structure->requestLock());
    }
    delete structure;
}
