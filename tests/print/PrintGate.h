#pragma once

// Runs `action` once, from a 5 ms timer on the thread that made the gate,
// while a print's progress bar (tool tip "Probíhá tisk ...") on the main
// window's status bar stands between empty and full: that the action ran at
// all shows that the thread served its events in the middle of a print. The
// bar's value and maximum at that moment are kept, and how often the bar
// moved after the action returned (a print told to stop there stops there).
// The action finds the bar in bar().

#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <functional>

class PrintGate
{
public:
    explicit PrintGate(QMainWindow* window, std::function<void()> action = nullptr)
        : m_window(window)
        , m_action(std::move(action))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
        m_timer.start();
    }
    PrintGate(const PrintGate&) = delete;
    PrintGate& operator=(const PrintGate&) = delete;

    bool acted() const { return m_acted; }
    int valueAtAction() const { return m_value; }
    int maximumAtAction() const { return m_maximum; }
    int movesAfterAction() const { return m_moves; }
    QProgressBar* bar() const { return m_bar; }

private:
    void look()
    {
        if (!m_window)
            return;
        for (QProgressBar* bar : m_window->statusBar()->findChildren<QProgressBar*>()) {
            if (bar->toolTip() != QStringLiteral("Probíhá tisk ...") || bar->value() <= 0
                || bar->value() >= bar->maximum())
                continue;
            m_timer.stop();
            m_value = bar->value();
            m_maximum = bar->maximum();
            m_bar = bar;
            if (m_action)
                m_action();
            m_acted = true;
            if (m_bar)
                QObject::connect(m_bar.data(), &QProgressBar::valueChanged, &m_timer, [this] { ++m_moves; });
            return;
        }
    }

    QPointer<QMainWindow> m_window;
    std::function<void()> m_action;
    QTimer m_timer;
    QPointer<QProgressBar> m_bar;
    bool m_acted = false;
    int m_value = -1;
    int m_maximum = -1;
    int m_moves = 0;
};
