#include "PLCMonitoringUpdater.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "PLC.h"
#include "PLCStructure.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace StoreTables;

namespace {

std::atomic<int> g_finalWaitMs{30000};

} // namespace

PLCMonitoringUpdater::PLCMonitoringUpdater(std::shared_ptr<PLCMonitoringFeed> feed, int groupId, PLC* plc)
    : QObject(nullptr)
    , m_feed(std::move(feed))
    , m_groupId(groupId)
    , m_plc(plc)
    , m_retryTimer(new QTimer(this))
    , m_rerequestTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(RetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &PLCMonitoringUpdater::onRetry);
    m_rerequestTimer->setSingleShot(true);
    m_rerequestTimer->setInterval(50);
    connect(m_rerequestTimer, &QTimer::timeout, this, &PLCMonitoringUpdater::onRerequest);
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

bool PLCMonitoringUpdater::destroy()
{
    m_feed->setWorker(nullptr);
    m_retryTimer->stop();
    m_pending += m_feed->take();
    const qint64 before = m_dropped.load();
    QElapsedTimer waited;
    waited.start();
    while (!writePending()) {
        if (waited.elapsed() >= g_finalWaitMs.load()) {
            reportDropped(m_pending.size(), QStringLiteral("the database stayed locked"));
            m_pending.clear();
            break;
        }
        QThread::msleep(RetryIntervalMs);
    }
    const bool complete = m_dropped.load() == before;
    delete this;
    return complete;
}

void PLCMonitoringUpdater::forget(PLCStructure* structure)
{
    m_rerequest.remove(structure);
}

void PLCMonitoringUpdater::onStateLastUpdateChanged()
{
    auto* structure = qobject_cast<PLCStructure*>(sender());
    if (!m_feed->running() || !structure)
        return;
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
    if (!m_feed->running())
        return;
    for (PLCStructure* structure : structures)
        structure->setUpdatePriority(PLCStructure::Low);
}

void PLCMonitoringUpdater::onStateValueChanged()
{
    m_pending += m_feed->take();
    // A batch that waits for a lock goes with the next attempt.
    if (m_retryTimer->isActive())
        return;
    if (!writePending())
        m_retryTimer->start();
}

void PLCMonitoringUpdater::onRetry()
{
    m_pending += m_feed->take();
    if (!writePending())
        m_retryTimer->start();
}

bool PLCMonitoringUpdater::prepareInsert()
{
    if (m_insert)
        return true;
    QSqlDatabase db = DBMSqlDatabase::database();
    if (!db.isOpen()) {
        reportDropped(m_pending.size(), db.lastError().text());
        return false;
    }
    if (DBMSqlDatabase::isSQLite(db)) {
        // Short waits per attempt keep the thread free between attempts.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(AttemptBusyMs));
    }
    DBMSqlQuery model(tPLCStruct);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                            .arg(model.getDBMTableCode(), model.getDBMColCode(structGroup, false, true),
                                 model.getDBMColCode(structName, false, true),
                                 model.getDBMColCode(structDateTime, false, true),
                                 model.getDBMColCode(structValue, false, true));
    auto insert = std::make_unique<QSqlQuery>(db);
    if (!insert->prepare(sql)) {
        reportDropped(m_pending.size(), insert->lastError().text() + QStringLiteral("\r\nSQL Query: ") + sql);
        return false;
    }
    m_insert = std::move(insert);
    return true;
}

bool PLCMonitoringUpdater::writePending()
{
    if (m_pending.isEmpty())
        return true;
    if (!prepareInsert()) {
        m_pending.clear();
        return true;
    }
    StoreTransaction transaction(DBMSqlDatabase::database());
    try {
        transaction.begin();
    } catch (const DBMSqlError& e) {
        if (StoreTransaction::isBusy(e.error()))
            return false;
        reportDropped(m_pending.size(), e.text());
        m_pending.clear();
        return true;
    }

    int refused = 0;
    QString refusal;
    for (const PLCMonitoringFeed::Row& row : qAsConst(m_pending)) {
        m_insert->bindValue(0, m_groupId);
        m_insert->bindValue(1, row.name);
        m_insert->bindValue(2, row.timeText());
        m_insert->bindValue(3, row.value);
        if (m_insert->exec())
            continue;
        const QSqlError error = m_insert->lastError();
        if (StoreTransaction::isBusy(error)) {
            transaction.rollback();
            return false;
        }
        ++refused;
        if (refusal.isEmpty())
            refusal = error.text();
    }
    try {
        transaction.commit();
    } catch (const DBMSqlError& e) {
        transaction.rollback();
        if (StoreTransaction::isBusy(e.error()))
            return false;
        reportDropped(m_pending.size(), e.text());
        m_pending.clear();
        return true;
    }
    m_written += m_pending.size() - refused;
    m_pending.clear();
    if (refused > 0)
        reportDropped(refused, refusal);
    return true;
}

void PLCMonitoringUpdater::reportDropped(int count, const QString& error)
{
    if (count <= 0)
        return;
    m_dropped += count;
    logger()->error(QStringLiteral("%1 monitoring rows of the group %2 were not stored: %3")
                        .arg(count)
                        .arg(m_groupId)
                        .arg(error));
    if (PLC* plc = m_plc)
        QMetaObject::invokeMethod(plc, [plc] { plc->setLastError(7); }, Qt::QueuedConnection);
}
