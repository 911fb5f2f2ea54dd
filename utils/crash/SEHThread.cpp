#include "SEHThread.h"

#include "CrashGuard.h"

#include <cxxabi.h>
#include <exception>

SEHThread::SEHThread(const char* name, QObject* parent)
    : QThread(parent), mName(name)
{
}

void SEHThread::run()
{
    CrashGuard guard(mName ? mName : "", "SEHThread::run");
    try {
        QThread::run();
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation, not an error
    } catch (...) {
        // An exception that escaped the event loop: reported as uncaught while
        // the guard still names this thread, then the process ends.
        std::terminate();
    }
}

void SEHThread::sleep(long seconds)
{
    QThread::sleep(static_cast<unsigned long>(qMax(0L, seconds)));
}

void SEHThread::msleep(long milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(qMax(0L, milliseconds)));
}

void SEHThread::usleep(long microseconds)
{
    QThread::usleep(static_cast<unsigned long>(qMax(0L, microseconds)));
}
