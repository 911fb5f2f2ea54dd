/*
 * Answers local time from per-thread caches, which therefore need no lock.
 */
#include "LocalClock.h"

QDateTime LocalClock::now()
{
    struct Cache
    {
        qint64 msecs = -1;
        QDateTime time;
    };
    thread_local Cache cache;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    if (msecs != cache.msecs || !cache.time.isValid()) {
        cache.time = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
        cache.msecs = msecs;
    }
    return cache.time;
}

qint64 LocalClock::offsetMs(qint64 utcMs)
{
    struct Cache
    {
        // An empty range, so the first call misses whatever its time.
        qint64 from = 1;
        qint64 to = 0;
        qint64 offset = 0;
    };
    thread_local Cache cache;
    if (utcMs < cache.from || utcMs >= cache.to) {
        // The double modulo also rounds down before 1970: -1 has the remainder 59999, so the
        // minute runs from -60000 to 0.
        cache.from = utcMs - (utcMs % 60000 + 60000) % 60000;
        cache.to = cache.from + 60000;
        cache.offset = qint64(QDateTime::fromMSecsSinceEpoch(cache.from, Qt::LocalTime).offsetFromUtc()) * 1000;
    }
    return cache.offset;
}
