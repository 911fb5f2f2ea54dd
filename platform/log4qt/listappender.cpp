/*
 * Keeps logged events in memory under a mutex and hands out copies, so a caller can examine them
 * while other threads still log.
 */
#include "log4qt/listappender.h"

namespace Log4Qt {

QList<LoggingEvent> ListAppender::list() const
{
    QMutexLocker locker(&mListMutex);
    return mEvents;
}

QStringList ListAppender::messages(Level minLevel) const
{
    QMutexLocker locker(&mListMutex);
    QStringList result;
    for (const LoggingEvent& e : mEvents)
        if (e.level >= minLevel)
            result << e.message;
    return result;
}

bool ListAppender::contains(const QString& message) const
{
    // messages() locks mListMutex itself, so this method takes no lock of its own.
    return messages().contains(message);
}

void ListAppender::clearList()
{
    QMutexLocker locker(&mListMutex);
    mEvents.clear();
}

void ListAppender::append(const LoggingEvent& event, const QString&)
{
    QMutexLocker locker(&mListMutex);
    mEvents << event;
}

} // namespace Log4Qt
