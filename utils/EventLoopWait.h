#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <functional>

class QObject;

// The one way the main thread lets its event loop turn while it waits for
// something or works through something long: timers, sockets, queued signals
// and repaints are served, user input is not, so the window keeps painting
// and stays plainly busy. The input given meanwhile (keys, clicks, the window
// manager's close) is held and served, in its order, as soon as the event
// loop is back from the outermost wait.
//
// until() waits for a condition another thread or a socket brings (a
// controller's first values, say); EventLoopPacer (beside it) lets long work
// on the main thread serve waiting events now and then. While either runs on
// the main thread, active() is true: work that must not run inside them
// (closing the main window) defers itself with afterWaits() and runs once the
// outermost of them has returned.
//
// Whatever the served events do may delete the objects the waiting code
// works on: the condition and the code after the wait check them through
// QPointer.
//
// A shutdown (requestShutdown(), from a termination signal) ends every wait
// at once, and each one started afterwards returns at once, unless it is one
// of the shutdown's own waits (OnShutdown::Continue). The code after the wait
// asks shutdownRequested() to tell that end from the others.
class TALVEXQTUTILS_EXPORT EventLoopWait
{
public:
    static constexpr int LookMs = 5;

    enum class OnShutdown { End, Continue };

    // Waits until `ready` returns true or `boundMs` milliseconds passed, and
    // returns what `ready` returns at the end. `ready` is asked at once,
    // after every look and once more at the end; a wait that ends for another
    // reason than the awaited value (its objects gone, a controller off-line)
    // makes `ready` return true and the caller tells the cases apart.
    static bool until(const std::function<bool()>& ready, int boundMs, OnShutdown onShutdown = OnShutdown::End);

    // Waits until `done` returns true, however long that takes: what it
    // waits for has bounds of its own (an answer time-out, a busy time-out).
    // A shutdown does not end the wait; it calls `onShutdown` once, which
    // cuts that work short (aborts a connection, say).
    static void untilDone(const std::function<bool()>& done,
                          const std::function<void()>& onShutdown = std::function<void()>());

    // Runs `work` on a thread of its own and returns when it has ended; on
    // the main thread the wait serves events as until() does (a close is
    // deferred), once the work has taken longer than QuickMs: quick work
    // costs no turn of the event loop. A shutdown does not end the wait
    // (`work` always runs to its end; `onShutdown` may cut it short, as in
    // untilDone()). The thread gets its own database connections (the SQL
    // layer's clones), so a statement waiting for another program's lock
    // does not hold the window. `work` must not touch widgets; what it emits
    // to objects of the main thread arrives there queued, in order, during
    // the wait.
    static constexpr int QuickMs = 10;
    static void runElsewhere(const std::function<void()>& work,
                             const std::function<void()>& onShutdown = std::function<void()>());

    // Serves the events waiting now, user input excluded, and returns.
    static void serveWaiting();

    // Whether a wait or a pacer runs on the application's main thread now.
    static bool active();
    // Whether until() runs on the main thread now (a pacer alone does not
    // count).
    static bool waiting();

    // Runs `work` on `context`'s thread once the main thread's outermost wait
    // has returned, from that thread's event loop; at once when none runs.
    // Dropped when `context` is deleted first.
    static void afterWaits(QObject* context, const std::function<void()>& work);

    // Ends the waits under way and the ones to come: the program is closing.
    // Safe from any thread (not from a signal handler).
    static void requestShutdown();
    static bool shutdownRequested();
    // For tests that go on after a shutdown they asked for.
    static void resetShutdown();

    // Marks the main thread as inside a wait for its life (a pacer's work):
    // active() holds and deferred work waits until the outermost one ends.
    // Does nothing on another thread.
    class TALVEXQTUTILS_EXPORT Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_main;
    };
};
