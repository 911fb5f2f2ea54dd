#pragma once

#include "EventLoopPacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressBar;

// A long load of a monitoring tab (its chart or its value grid) on the GUI
// thread, in its order: the event loop turns now and then (EventLoopPacer:
// repaints, timers and sockets are served, user input is not, and a close of
// the main window waits until the load has ended), and once the load has
// taken half a second a progress bar on the main window's status bar follows
// it until it ends.
//
// Whatever the served events do may delete the tab or the controller record:
// the loader checks them after each step.
class MonitoringLoadProgress
{
    Q_DECLARE_TR_FUNCTIONS(MonitoringLoadProgress)

public:
    static constexpr int ShowAfterMs = 500;

    // `name`: the monitoring's name for the bar's tool tip; without `withBar`
    // the load only keeps the window painting (a refresh of a few rows).
    explicit MonitoringLoadProgress(const QString& name, bool withBar = true);
    ~MonitoringLoadProgress();
    MonitoringLoadProgress(const MonitoringLoadProgress&) = delete;
    MonitoringLoadProgress& operator=(const MonitoringLoadProgress&) = delete;

    // After each row: `done` is the part of the load done, 0 to 1.
    void step(double done)
    {
        m_pacer.step();
        if (m_pacer.turns() != m_turns)
            turned(done);
    }

    // The bar while it shows, else null.
    QProgressBar* bar() const;
    // How often the event loop has turned so far.
    int turns() const { return m_pacer.turns(); }

    // The time between two turns of the event loop (tests make it short).
    static void setTurnMs(int ms);
    static int turnMs();

private:
    void turned(double done);

    EventLoopPacer m_pacer;
    QString m_name;
    bool m_withBar;
    int m_turns = 0;
    QElapsedTimer m_elapsed;
    QPointer<QProgressBar> m_bar;
};
