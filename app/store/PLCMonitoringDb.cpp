#include "PLCMonitoringDb.h"

#include "DBMSqlQuery.h"
#include "DBValSym.h"
#include "PLC.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringFeed.h"
#include "PLCMonitoringGapMarker.h"
#include "PLCMonitoringUpdater.h"
#include "PLCStrState.h"
#include "SEHThread.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QThread>

using namespace StoreTables;

namespace {

using Values = QList<const DBValue*>;

// The gap row follows the last value row of a series by this much.
constexpr int GapDelayMs = 100;

} // namespace

PLCMonitoringDb::PLCMonitoringDb(PLC* plc, const QString& name, const QString& description)
    : QObject(nullptr)
    , m_plc(plc)
    , m_name(name)
    , m_description(description)
    , m_feed(std::make_shared<PLCMonitoringFeed>())
{
    if (m_plc)
        connect(m_plc.data(), &PLC::isOnlineChanged, this, &PLCMonitoringDb::onPLCIsOnlineChanged);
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

void PLCMonitoringDb::failed(const QString& text)
{
    logger()->error(text);
    if (m_plc)
        m_plc->setLastError(7);
}

// ---- recording -----------------------------------------------------------------

bool PLCMonitoringDb::waitForFreshValues(const QDateTime& since)
{
    for (PLCStructure* structure : qAsConst(m_order))
        structure->setUpdatePriority(PLCStructure::High);
    QElapsedTimer waited;
    waited.start();
    for (PLCStructure* structure : qAsConst(m_order)) {
        while (structure->lastUpdate() < since || !structure->lastUpdate().isValid()) {
            if (waited.elapsed() >= m_startTimeoutMs) {
                logger()->error(QStringLiteral("The monitoring \"%1\" got no value of \"%2\" within %3 ms.")
                                    .arg(m_name, structure->name())
                                    .arg(m_startTimeoutMs));
                return false;
            }
            SEHThread::usleep(50);
        }
    }
    return true;
}

bool PLCMonitoringDb::start()
{
    if (running())
        return true;
    setPause(false);

    if (m_dbId == 0) {
        // Every structure is read afresh; its first row holds that value at
        // the common start time. Nothing is stored before all have one.
        const QDateTime time = QDateTime::currentDateTime();
        if (!waitForFreshValues(time)) {
            if (m_plc)
                m_plc->setLastError(2);
            return false;
        }
        StoreTransaction transaction;
        try {
            transaction.begin();
            auto* record = qobject_cast<PLCDb*>(m_plc.data());
            DBMSqlQuery group(tPLCStructGroup);
            const int groupId = group.newRecWithIdentity(
                Values() << DBValSym(groupPLC, record ? int(record->dbID()) : 0)
                         << DBValSym(groupVersionSW, m_plc ? m_plc->softwareVersion() : QString()));
            DBMSqlQuery monitoring(tPLCMonitoring);
            const int id = monitoring.newRecWithIdentity(Values() << DBValSym(monitoringName, m_name)
                                                                  << DBValSym(monitoringDescription, m_description)
                                                                  << DBValSym(monitoringGroup, groupId));
            m_groupId = groupId;
            for (PLCStructure* structure : qAsConst(m_order)) {
                if (writeValueRow(structure, time) <= 0)
                    throw DBMSqlError(QSqlError(QStringLiteral("no row ID")), QStringLiteral("INSERT"));
            }
            transaction.commit();
            setDbId(id);
        } catch (const DBMSqlError& e) {
            transaction.rollback();
            m_groupId = 0;
            failed(e.text());
            return false;
        }
    }

    // Not the monitoring's child: after a stop the thread outlives it until
    // the last rows are stored.
    m_thread = new SEHThread("Kelmaris");
    m_updater = new PLCMonitoringUpdater(m_feed, m_groupId, m_plc.data());
    m_thread->start(QThread::LowestPriority);
    m_updater->moveToThread(m_thread);

    bool connected = true;
    for (PLCStructure* structure : qAsConst(m_order))
        connected = connectToRecorder(structure) && connected;
    m_feed->setRunning(true);
    for (PLCStructure* structure : qAsConst(m_order))
        structure->setUpdatePriority(PLCStructure::Low);
    emit runningChanged(true);
    if (!m_startTime.isValid())
        setStartTime(QDateTime::currentDateTime());
    return connected;
}

bool PLCMonitoringDb::stop()
{
    if (!running())
        return true;
    // The last value row of each structure, taken now; the worker stores it
    // after every row still waiting. Nothing here waits for the database.
    QVector<PLCMonitoringFeed::Row> lastRows;
    if (!m_pause) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (PLCStructure* structure : qAsConst(m_order)) {
            QByteArray bytes;
            structure->toByteArray(bytes);
            lastRows.append({structure->name(), now, bytes});
        }
    }

    // No new rows; the worker stores those still waiting and goes, on its
    // own thread, which the backlog keeps until it ends.
    m_feed->setRunning(false);
    for (PLCStructure* structure : qAsConst(m_order))
        disconnectFromRecorder(structure, false);
    PLCMonitoringUpdater* updater = m_updater;
    m_updater = nullptr;
    SEHThread* thread = m_thread;
    m_thread = nullptr;
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();
    const int entry = updater->backlogEntry();
    const qint64 lostBefore = backlog->lost(entry);
    backlog->adopt(entry, thread, updater->abortFlag());
    QMetaObject::invokeMethod(
        updater, [updater, lastRows] { updater->finish(lastRows); }, Qt::QueuedConnection);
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
    // Values offered before this moment are recorded, later ones are not.
    const QDateTime time = m_feed->setPause(true);
    if (!m_pause) {
        m_pause = true;
        emit pauseChanged(true);
    }
    try {
        StoreTransaction transaction;
        transaction.begin();
        if (!writeValueRows(time) || !writeEndRows(time.addMSecs(GapDelayMs)))
            return false;
        transaction.commit();
    } catch (const DBMSqlError& e) {
        failed(e.text());
        return false;
    }
    return true;
}

bool PLCMonitoringDb::resumeMonitoring()
{
    bool ok = true;
    try {
        StoreTransaction transaction;
        transaction.begin();
        ok = writeAllValues(false);
        transaction.commit();
    } catch (const DBMSqlError& e) {
        failed(e.text());
        ok = false;
    }
    setPause(false);
    return ok;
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
    if (!m_pause) {
        try {
            if (PLCDb::saveStructValue(structure, m_groupId, false, true, time) <= 0) {
                failed(QStringLiteral("The first value of \"%1\" got no row ID.").arg(structure->name()));
                return false;
            }
        } catch (const DBMSqlError& e) {
            failed(e.text());
            return false;
        }
    }
    if (!connectToRecorder(structure))
        return false;
    structure->setUpdatePriority(PLCStructure::Low);
    return true;
}

bool PLCMonitoringDb::disconnectParamState(PLCStructure* structure, const QDateTime& time)
{
    // Nothing of the structure is in the worker's hands after this.
    disconnectFromRecorder(structure);
    if (m_pause)
        return true;
    try {
        StoreTransaction transaction;
        transaction.begin();
        if (writeValueRow(structure, time) <= 0 || writeEndRow(structure, time.addMSecs(GapDelayMs)) <= 0)
            return false;
        transaction.commit();
    } catch (const DBMSqlError& e) {
        failed(e.text());
        return false;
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

// ---- rows ------------------------------------------------------------------------

int PLCMonitoringDb::writeValueRow(PLCStructure* structure, const QDateTime& time)
{
    return PLCDb::saveStructValue(structure, m_groupId, false, true, time);
}

int PLCMonitoringDb::writeEndRow(PLCStructure* structure, const QDateTime& time)
{
    DBMSqlQuery query(tPLCStruct);
    return query.newRecWithIdentity(Values() << DBValSym(structGroup, m_groupId)
                                             << DBValSym(structName, structure->name())
                                             << DBValSym(structDateTime, time)
                                             << DBValSym(structValue, PLCMonitoringGapMarker::value()));
}

bool PLCMonitoringDb::writeAllValues(bool wait)
{
    const QDateTime time = QDateTime::currentDateTime();
    if (wait && !waitForFreshValues(time))
        return false;
    return writeValueRows(time);
}

bool PLCMonitoringDb::writeValueRows(const QDateTime& time)
{
    for (PLCStructure* structure : qAsConst(m_order)) {
        if (writeValueRow(structure, time) <= 0)
            return false;
    }
    return true;
}

bool PLCMonitoringDb::writeEndRows()
{
    return writeEndRows(QDateTime::currentDateTime().addMSecs(GapDelayMs));
}

bool PLCMonitoringDb::writeEndRows(const QDateTime& time)
{
    for (PLCStructure* structure : qAsConst(m_order)) {
        if (writeEndRow(structure, time) <= 0)
            return false;
    }
    return true;
}
