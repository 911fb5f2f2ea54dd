#pragma once

// A watchdog of the calling thread's event loop while it lives: a 20 ms
// timer notes the longest gap between its ticks beyond its interval, the gap
// up to longestMs() included. A test asserts a generous bound on it (the
// thread went on serving events), never a speed.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class StallWatchdog
{
public:
    static constexpr int TickMs = 20;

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
