/*
 * Serves waiting events, then restarts the clock so their time is excluded.
 */
#include "EventLoopPacer.h"

EventLoopPacer::EventLoopPacer(int intervalMs)
    : m_intervalMs(intervalMs)
{
    m_sinceTurn.start();
}

void EventLoopPacer::turn()
{
    ++m_turns;
    EventLoopWait::serveWaiting();
    m_sinceTurn.start();
}
