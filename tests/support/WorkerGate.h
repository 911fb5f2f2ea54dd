#pragma once

// Holds work that a worker thread reaches through a test hook (the hook's
// setter is given) until the test's own thread has acted: `action` runs once
// on the thread that made the gate, from a 5 ms timer, while the work waits
// on its thread, and the work goes on when the action has returned. That the
// action ran at all shows that this thread served its events meanwhile. Work
// reaching the hook on the gate's own thread is not held (nothing could serve
// the timer) and is told by reachedOnThisThread(). Only the first arrival is
// held.

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

class WorkerGate
{
public:
    using HookSetter = void (*)(const std::function<void()>&);

    // Bound of the hold, should this thread never serve the timer.
    static constexpr int HoldBoundMs = 120000;

    WorkerGate(HookSetter setHook, std::function<void()> action)
        : m_setHook(setHook)
        , m_action(std::move(action))
        , m_thread(QThread::currentThread())
    {
        m_setHook([this] { hold(); });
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
    ~WorkerGate()
    {
        m_setHook(nullptr);
        m_release.release();
    }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    // The action ran while the work was held on another thread.
    bool acted() const { return m_acted; }
    bool reachedOnThisThread() const { return m_onThisThread.load(); }

private:
    void hold()
    {
        if (QThread::currentThread() == m_thread) {
            m_onThisThread = true;
            return;
        }
        if (m_held.exchange(true))
            return;
        m_entered.release();
        m_release.tryAcquire(1, HoldBoundMs);
    }

    HookSetter m_setHook;
    std::function<void()> m_action;
    QThread* m_thread;
    QTimer m_timer;
    QSemaphore m_entered;
    QSemaphore m_release;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_onThisThread{false};
    bool m_acted = false;
};
