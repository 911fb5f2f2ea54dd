/*
 * Carries a signal from its handler to the GUI thread as one byte through a pipe, and closes the
 * window there. The constructor opens the pipe before it installs the handlers, and the destructor
 * undoes this in reverse. Pipe and previous handlers are global, because a signal handler receives
 * no object.
 */
#include "ShutdownSignals.h"

#include "EventLoopWait.h"
#include "MainWindow.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int gPipe[2] = {-1, -1};
struct sigaction gPrevious[3];

extern "C" void onShutdownSignal(int signalNumber)
{
    // write() may change errno under the code the signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending close: the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent)
    : QObject(parent)
{
    // Non-blocking at both ends: the handler must not wait on a full pipe, nor onSignal() on an
    // empty one.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log4Qt::Logger::logger("ShutdownSignals")->error("No pipe for the shutdown signals: %1",
                                                         QString::fromLocal8Bit(std::strerror(errno)));
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::onSignal);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

ShutdownSignals::~ShutdownSignals()
{
    if (gPipe[0] < 0)
        return;
    // The old handlers return first, so none writes to a closed pipe.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    delete m_notifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void ShutdownSignals::onSignal()
{
    unsigned char byte = 0;
    // Drains the pipe, so several signals cause one close; SIGTERM then SIGINT leaves SIGINT as
    // the last.
    while (::read(gPipe[0], &byte, 1) == 1)
        m_lastSignal = byte;
    Log4Qt::Logger::logger("ShutdownSignals")->info("Signal %1 received: closing the main window.", m_lastSignal);
    EventLoopWait::requestShutdown();
    if (auto* window = qobject_cast<MainWindow*>(m_window.data()))
        window->closeOnSignal();
    else if (m_window)
        m_window->close();
    else
        QCoreApplication::quit();
}
