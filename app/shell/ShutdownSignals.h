#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a close of the main window, as if its
// close button had been pressed: the window saves what it saves on close and
// the event loop ends normally. The handler only writes a byte into a pipe
// (the one thing a signal handler may safely do); the GUI thread reads it
// through a socket notifier, so a signal that comes during start-up is acted
// on once the event loop runs. One instance at a time; the previous handlers
// come back when it is destroyed.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

    // The window a signal closes; until there is one, a signal only ends the
    // event loop.
    void setWindow(QWidget* window) { m_window = window; }

    // The signal received last (0: none yet).
    int lastSignal() const { return m_lastSignal; }

private slots:
    void onSignal();

private:
    QPointer<QWidget> m_window;
    QSocketNotifier* m_notifier = nullptr;
    int m_lastSignal = 0;
};
