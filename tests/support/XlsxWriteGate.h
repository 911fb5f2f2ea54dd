#pragma once

// Holds the saving of an Excel workbook (XlsxWorkbook::write) at its start
// until the test's own thread has acted: `action` runs once on the thread
// that made the gate, from a 5 ms timer, while the write waits on its thread,
// and the write goes on when the action has returned. That the action ran
// at all shows that this thread served its events during the save. A write
// on the gate's own thread is not held (nothing could serve the timer) and
// is told by writtenOnThisThread(). Only the first write is held. Wants
// kelmaris_store (which brings kelmaris_xlsx) besides kelmaris_testsupport.

#include <xlsx/XlsxWorkbook.h>

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

class XlsxWriteGate
{
public:
    // Bound of the hold, should this thread never serve the timer.
    static constexpr int HoldBoundMs = 120000;

    explicit XlsxWriteGate(std::function<void()> action = nullptr)
        : m_action(std::move(action))
        , m_thread(QThread::currentThread())
    {
        XlsxWorkbook::setWriteHook([this] { hold(); });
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
    ~XlsxWriteGate()
    {
        XlsxWorkbook::setWriteHook(nullptr);
        m_release.release();
    }
    XlsxWriteGate(const XlsxWriteGate&) = delete;
    XlsxWriteGate& operator=(const XlsxWriteGate&) = delete;

    // The action ran while a write was held on another thread.
    bool acted() const { return m_acted; }
    bool writtenOnThisThread() const { return m_onThisThread.load(); }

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

    std::function<void()> m_action;
    QThread* m_thread;
    QTimer m_timer;
    QSemaphore m_entered;
    QSemaphore m_release;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_onThisThread{false};
    bool m_acted = false;
};
