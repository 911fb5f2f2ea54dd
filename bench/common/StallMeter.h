#pragma once

// The longest time the calling thread's event loop did not turn: a timer of
// 5 ms on that thread notes the gap since its previous tick. The gap before
// the first tick and after the last one (up to stop()) count as well, so a
// stall that starts or ends the measured span is not missed. Header-only;
// include it from a bench's .cpp as "../common/StallMeter.h".

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace bench {

class StallMeter
{
public:
    StallMeter()
    {
        m_tick.setInterval(5);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    }

    void start()
    {
        m_longestNs = 0;
        m_longestEndNs = 0;
        m_ticks = 0;
        m_sinceStart.start();
        m_sinceTick.start();
        m_tick.start();
    }

    // Ends the span; returns the longest stall in milliseconds.
    double stop()
    {
        note();
        m_tick.stop();
        return longestMs();
    }

    double longestMs() const { return m_longestNs / 1e6; }
    // When the longest stall ended, in milliseconds from start().
    double longestEndMs() const { return m_longestEndNs / 1e6; }
    int ticks() const { return m_ticks; }

private:
    void note()
    {
        const qint64 gap = m_sinceTick.nsecsElapsed();
        if (gap > m_longestNs) {
            m_longestNs = gap;
            m_longestEndNs = m_sinceStart.nsecsElapsed();
        }
        m_sinceTick.start();
        ++m_ticks;
    }

    QTimer m_tick;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
    int m_ticks = 0;
};

} // namespace bench
