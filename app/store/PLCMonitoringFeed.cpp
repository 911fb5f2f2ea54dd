/*
 * Rows gather in one mutex-guarded vector until the worker's slot runs and take() swaps them out.
 * tellWorker() sets m_told so that further rows queue no second call. take() and setWorker() clear
 * it.
 */
#include "PLCMonitoringFeed.h"

#include "LocalClock.h"
#include "PLCDb.h"

#include <QMetaObject>

QString PLCMonitoringFeed::Row::timeText() const
{
    // The local offset is added to a UTC-labelled time, so its fields read local time: msecs 0
    // with offset 3600000 gives 01:00.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs + LocalClock::offsetMs(msecs), Qt::UTC);
    return PLCDb::formatStoredDateTime(local);
}

void PLCMonitoringFeed::offer(const QString& name, const QByteArray& value)
{
    QMutexLocker locker(&m_mutex);
    if (!m_running.load() || m_pause.load())
        return;
    m_rows.append(Row{name, QDateTime::currentMSecsSinceEpoch(), value});
    tellWorker();
}

void PLCMonitoringFeed::push(const QVector<Row>& rows)
{
    if (rows.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    m_rows += rows;
    tellWorker();
}

void PLCMonitoringFeed::tellWorker()
{
    if (m_worker && !m_told) {
        m_told = true;
        QMetaObject::invokeMethod(m_worker, "onStateValueChanged", Qt::QueuedConnection);
    }
}

QVector<PLCMonitoringFeed::Row> PLCMonitoringFeed::take()
{
    QMutexLocker locker(&m_mutex);
    // Cleared under the lock that empties m_rows, so the next row added queues a new call.
    m_told = false;
    QVector<Row> rows;
    rows.swap(m_rows);
    return rows;
}

void PLCMonitoringFeed::setRunning(bool running)
{
    QMutexLocker locker(&m_mutex);
    m_running.store(running);
}

QDateTime PLCMonitoringFeed::setPause(bool pause)
{
    QMutexLocker locker(&m_mutex);
    m_pause.store(pause);
    return QDateTime::currentDateTime();
}

void PLCMonitoringFeed::setWorker(QObject* worker)
{
    QMutexLocker locker(&m_mutex);
    m_worker = worker;
    // A call queued to the previous worker never reaches this one, so waiting rows are announced
    // again.
    m_told = false;
    if (!m_rows.isEmpty())
        tellWorker();
}
