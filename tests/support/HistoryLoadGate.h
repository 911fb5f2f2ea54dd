#pragma once

// Holds the reading of a stored history (PLCHistoryDbReader) as a group's
// rows are about to be selected, until the test's own thread has acted:
// `action` runs once on the thread that made the gate, from a 5 ms timer,
// while the reading waits on its thread, and the reading goes on when the
// action has returned. That the action ran at all shows that this thread
// served its events during the query. Only the first selection is held.
// Wants kelmaris_store besides kelmaris_testsupport.

#include "PLCHistoryDbReader.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

class HistoryLoadGate
{
public:
    // Bound of the hold, should this thread never serve the timer.
    static constexpr int HoldBoundMs = 120000;

    explicit HistoryLoadGate(std::function<void()> action = nullptr)
        : m_action(std::move(action))
    {
        PLCHistoryDbReader::setSelectHook([this] { hold(); });
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!m_entered.tryAcquire())
                return;
            m_timer.stop();
            if (m_action)
                m_action();
            m_acted = true;
            m_release.release();
        });
        m_timer.start();
    }
    ~HistoryLoadGate()
    {
        PLCHistoryDbReader::setSelectHook(nullptr);
        m_release.release();
    }
    HistoryLoadGate(const HistoryLoadGate&) = delete;
    HistoryLoadGate& operator=(const HistoryLoadGate&) = delete;

    // The action ran while a selection was held.
    bool acted() const { return m_acted; }

private:
    void hold()
    {
        if (m_held.exchange(true))
            return;
        m_entered.release();
        m_release.tryAcquire(1, HoldBoundMs);
    }

    std::function<void()> m_action;
    QTimer m_timer;
    QSemaphore m_entered;
    QSemaphore m_release;
    std::atomic<bool> m_held{false};
    bool m_acted = false;
};
