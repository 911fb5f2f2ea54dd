/*
 * Serves the waiting events, then restarts the interval clock, so handling time doesn't count.
 */
#include "EventLoopPacer.h"

#include <QCoreApplication>

EventLoopPacer::EventLoopPacer(int intervalMs)
    : m_intervalMs(intervalMs)
{
    m_sinceTurn.start();
}

void EventLoopPacer::turn()
{
    ++m_turns;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceTurn.start();
}
