#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <functional>

class QObject;

// A bounded wait on the calling thread for something another thread brings
// (a controller's first values, say) that keeps the thread's event loop
// turning meanwhile: timers, sockets, queued signals and repaints are served,
// user input is not, so the window keeps painting and stays plainly busy.
// The condition is looked at every LookMs milliseconds; between the looks
// the thread sleeps in its event dispatcher.
//
// While a wait runs, whatever the served events do may delete the objects
// the waiting code works on: the condition and the code after the wait check
// them through QPointer. Work that must not run inside a wait (closing the
// main window) asks active() and defers itself with afterWaits().
class TALVEXQTUTILS_EXPORT EventLoopWait
{
public:
    static constexpr int LookMs = 5;

    // Waits until `ready` returns true or `boundMs` milliseconds passed, and
    // returns what `ready` returns at the end. `ready` is asked at once,
    // after every look and once more at the end; a wait that ends for another
    // reason than the awaited value (its objects gone, a controller off-line)
    // makes `ready` return true and the caller tells the cases apart.
    static bool until(const std::function<bool()>& ready, int boundMs);

    // Whether a wait runs on the application's main thread now.
    static bool active();

    // Runs `work` on `context`'s thread once the main thread's outermost wait
    // has returned, from that thread's event loop; at once when none runs.
    // Dropped when `context` is deleted first.
    static void afterWaits(QObject* context, const std::function<void()>& work);
};
