#pragma once

// A watchdog of the calling thread's event loop while it lives: a 20 ms
// timer notes the longest gap between its ticks beyond its interval, the gap
// up to longestMs() included. A test holds it to a limit that tells a frozen
// thread from a busy machine (the thread went on serving events), never to a
// speed: limitFor() the wait the fault guarded against would hold it for.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class StallWatchdog
{
public:
    static constexpr int TickMs = 20;

    // The shortest wait a test lets a fault hold the thread for: half of it
    // stands well clear of the stalls a loaded machine costs (about 1 s seen
    // with sanitizers beside a parallel suite).
    static constexpr int LeastHeldMs = 4000;

    // The limit on longestMs() when the fault would hold the thread for a
    // whole wait of heldMs (a lock, an answer time, a bound): half of it.
    // A wait shorter than LeastHeldMs is made longer, not its limit tighter.
    static constexpr qint64 limitFor(qint64 heldMs) { return heldMs / 2; }

    StallWatchdog()
    {
        m_tick.setInterval(TickMs);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
        m_sinceTick.start();
        m_tick.start();
    }

    // The gap up to now is not counted: the test's own blocking call.
    void skipGap() { m_sinceTick.start(); }

    qint64 longestMs()
    {
        note();
        return m_longestMs;
    }

private:
    void note()
    {
        m_longestMs = std::max(m_longestMs, m_sinceTick.elapsed() - TickMs);
        m_sinceTick.start();
    }

    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};
