#pragma once

#include "EventLoopWait.h"
#include "TalvexQtUtilsGlobal.h"

#include <QElapsedTimer>

// Lets the calling thread's event loop turn during a long piece of work on
// that thread, so that the window keeps repainting: the work calls step()
// often (after each element of a file, say), and once `intervalMs` have
// passed since the last turn, step() serves the events that are waiting,
// user input excluded (EventLoopWait::serveWaiting). A pacer of 0 ms never
// turns the loop.
//
// For its whole life a pacer on the main thread counts as a wait there
// (EventLoopWait::active()): a close of the main window asked for meanwhile
// runs once the pacer, and so the work, has ended.
class TALVEXQTUTILS_EXPORT EventLoopPacer
{
public:
    explicit EventLoopPacer(int intervalMs);

    void step()
    {
        if (m_intervalMs > 0 && ++m_steps % StepsPerLook == 0 && m_sinceTurn.elapsed() >= m_intervalMs)
            turn();
    }

    // How often the loop has turned so far.
    int turns() const { return m_turns; }

private:
    // Looking at the clock costs more than a step of most work.
    static constexpr int StepsPerLook = 16;

    void turn();

    EventLoopWait::Scope m_scope;
    int m_intervalMs;
    int m_steps = 0;
    int m_turns = 0;
    QElapsedTimer m_sinceTurn;
};
