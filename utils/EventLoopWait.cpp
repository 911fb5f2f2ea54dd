#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>

namespace {

struct Deferred
{
    QPointer<QObject> context;
    std::function<void()> work;
};

// Both only touched on the main thread.
int gMainDepth = 0;
QVector<Deferred> gDeferred;

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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

bool EventLoopWait::until(const std::function<bool()>& ready, int boundMs)
{
    if (ready())
        return true;
    QDeadlineTimer deadline(std::max(0, boundMs));
    if (!QCoreApplication::instance()) {
        // No event loop to serve: a plain sleeping poll.
        while (!ready() && !deadline.hasExpired())
            QThread::msleep(LookMs);
        return ready();
    }

    const bool main = onMainThread();
    if (main)
        ++gMainDepth;
    {
        QEventLoop loop;
        QTimer look;
        look.setInterval(LookMs);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (ready() || deadline.hasExpired())
                loop.quit();
        });
        look.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (main && --gMainDepth == 0)
        runDeferred();
    return ready();
}

bool EventLoopWait::active()
{
    return onMainThread() && gMainDepth > 0;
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
