#include "EventLoopWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Deferred
{
    QPointer<QObject> context;
    std::function<void()> work;
};

// Only touched on the main thread.
int gMainDepth = 0;
int gMainWaits = 0;
bool gInputHeld = false;
QVector<Deferred> gDeferred;

std::atomic<bool> gShutdown{false};

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The event loop on the main thread turned with user input excluded.
// Qt's X11 platform moves the input it meets then (keys, clicks, and the
// window manager's close) into a queue of its own, and serves that queue only
// when the display next wakes the event loop: an idle window may not get such
// a wake-up for a long time. So once the outermost wait has returned, a
// posted call (after everything waiting at that moment) wakes the loop and
// turns it once with user input, which serves the held input in the order
// given. Should another wait run by then, its own end does it.
void noteExcludingTurn(bool main)
{
    if (main)
        gInputHeld = true;
}

void serveHeldInput()
{
    if (!gInputHeld)
        return;
    gInputHeld = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (gMainDepth > 0)
                return;
            if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->wakeUp();
            QCoreApplication::processEvents();
        },
        Qt::QueuedConnection);
}

void runDeferred()
{
    const QVector<Deferred> deferred = std::move(gDeferred);
    gDeferred.clear();
    for (const Deferred& d : deferred) {
        if (d.context)
            QMetaObject::invokeMethod(d.context.data(), d.work, Qt::QueuedConnection);
    }
}

} // namespace

EventLoopWait::Scope::Scope()
    : m_main(onMainThread())
{
    if (m_main)
        ++gMainDepth;
}

EventLoopWait::Scope::~Scope()
{
    if (m_main && --gMainDepth == 0) {
        runDeferred();
        serveHeldInput();
    }
}

bool EventLoopWait::until(const std::function<bool()>& ready, int boundMs, OnShutdown onShutdown)
{
    auto ended = [onShutdown] { return onShutdown == OnShutdown::End && gShutdown.load(); };
    if (ready() || ended())
        return ready();
    QDeadlineTimer deadline(std::max(0, boundMs));
    if (!QCoreApplication::instance()) {
        // No event loop to serve: a plain sleeping poll.
        while (!ready() && !ended() && !deadline.hasExpired())
            QThread::msleep(LookMs);
        return ready();
    }

    const bool main = onMainThread();
    if (main)
        ++gMainWaits;
    {
        Scope scope;
        QEventLoop loop;
        QTimer look;
        look.setInterval(LookMs);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (ready() || ended() || deadline.hasExpired())
                loop.quit();
        });
        look.start();
        noteExcludingTurn(main);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (main)
            --gMainWaits;
    }
    return ready();
}

void EventLoopWait::untilDone(const std::function<bool()>& done, const std::function<void()>& onShutdown)
{
    // A bound long beside anything waited for; the loop goes on past it.
    constexpr int LongMs = 60 * 60 * 1000;
    bool told = false;
    while (!done()) {
        until(done, LongMs, told ? OnShutdown::Continue : OnShutdown::End);
        if (!told && !done() && gShutdown.load()) {
            told = true;
            if (onShutdown)
                onShutdown();
        }
    }
}

void EventLoopWait::runElsewhere(const std::function<void()>& work, const std::function<void()>& onShutdown)
{
    // The thread is joined before this returns: it may use what lives here.
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<bool> finished{false};
    QThread* thread = QThread::create([&] {
        work();
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished.store(true);
        }
        ended.notify_all();
    });
    thread->setObjectName(QStringLiteral("EventLoopWait::runElsewhere"));
    thread->start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait_for(lock, std::chrono::milliseconds(QuickMs), [&finished] { return finished.load(); });
    }
    untilDone([&finished] { return finished.load(); }, onShutdown);
    thread->wait();
    delete thread;
}

void EventLoopWait::serveWaiting()
{
    Scope scope;
    noteExcludingTurn(onMainThread());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool EventLoopWait::active()
{
    return onMainThread() && gMainDepth > 0;
}

bool EventLoopWait::waiting()
{
    return onMainThread() && gMainWaits > 0;
}

void EventLoopWait::afterWaits(QObject* context, const std::function<void()>& work)
{
    if (!context)
        return;
    if (!active()) {
        work();
        return;
    }
    gDeferred.append({context, work});
}

void EventLoopWait::requestShutdown()
{
    gShutdown.store(true);
}

bool EventLoopWait::shutdownRequested()
{
    return gShutdown.load();
}

void EventLoopWait::resetShutdown()
{
    gShutdown.store(false);
}
