#include "PLCMonitoringFeed.h"

#include "PLCDb.h"

#include <QMetaObject>

namespace {

// The local time's offset from UTC, asked of the system once a minute per
// thread: asking costs microseconds, and offsets change only at whole minutes.
qint64 localOffsetMs(qint64 msecs)
{
    struct Cache
    {
        qint64 from = 1;
        qint64 to = 0;
        qint64 offset = 0;
    };
    thread_local Cache cache;
    if (msecs < cache.from || msecs >= cache.to) {
        cache.from = msecs - (msecs % 60000 + 60000) % 60000;
        cache.to = cache.from + 60000;
        cache.offset = qint64(QDateTime::fromMSecsSinceEpoch(cache.from, Qt::LocalTime).offsetFromUtc()) * 1000;
    }
    return cache.offset;
}

} // namespace

QString PLCMonitoringFeed::Row::timeText() const
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs + localOffsetMs(msecs), Qt::UTC);
    return PLCDb::formatStoredDateTime(local);
}

void PLCMonitoringFeed::offer(const QString& name, const QByteArray& value)
{
    QMutexLocker locker(&m_mutex);
    if (!m_running.load() || m_pause.load())
        return;
    m_rows.append(Row{name, QDateTime::currentMSecsSinceEpoch(), value});
    if (m_worker && !m_told) {
        m_told = true;
        QMetaObject::invokeMethod(m_worker, "onStateValueChanged", Qt::QueuedConnection);
    }
}

QVector<PLCMonitoringFeed::Row> PLCMonitoringFeed::take()
{
    QMutexLocker locker(&m_mutex);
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
    m_told = false;
    if (m_worker && !m_rows.isEmpty()) {
        m_told = true;
        QMetaObject::invokeMethod(m_worker, "onStateValueChanged", Qt::QueuedConnection);
    }
}
