#pragma once

#include <QElapsedTimer>

// Lets the calling thread's event loop turn during a long piece of work on
// that thread, so that the window keeps repainting: the work calls step()
// often (after each element of a file, say), and once `intervalMs` have
// passed since the last turn, step() serves the events that are waiting,
// user input excluded. A pacer of 0 ms never turns the loop.
class EventLoopPacer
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

    int m_intervalMs;
    int m_steps = 0;
    int m_turns = 0;
    QElapsedTimer m_sinceTurn;
};
