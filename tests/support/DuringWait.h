#pragma once

// What happens while a command of the program waits for the controller: the
// action runs once, from a 10 ms timer, as soon as EventLoopWait::until runs
// on this thread (a pacer's work alone does not count). The test's own
// blocking in the action can be left out of a StallWatchdog by calling its
// skipGap() at the action's end.

#include "EventLoopWait.h"

#include <QTimer>

#include <functional>

class DuringWait
{
public:
    explicit DuringWait(std::function<void()> action)
        : m_action(std::move(action))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!EventLoopWait::waiting())
                return;
            m_timer.stop();
            m_action();
        });
        m_timer.start();
    }

private:
    std::function<void()> m_action;
    QTimer m_timer;
};
