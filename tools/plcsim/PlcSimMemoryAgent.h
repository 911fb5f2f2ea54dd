#ifndef PLCSIMMEMORYAGENT_H
#define PLCSIMMEMORYAGENT_H

#include <QByteArray>

/// A piece of the simulated controller's own program that works on its memory
/// as requests come in (the graph handshake, for one). The engine calls it
/// with its lock held and the whole area of the register concerned
/// (PlcSimEngine::MemorySize bytes), so an agent must not call back into the
/// engine from these functions. Agents are not owned by the engine.
class PlcSimMemoryAgent
{
public:
    virtual ~PlcSimMemoryAgent() = default;

    /// Before a READN or READB of \a length bytes at \a offset is answered.
    virtual void beforeRead(QByteArray& area, quint8 reg, quint16 offset, int length)
    {
        Q_UNUSED(area) Q_UNUSED(reg) Q_UNUSED(offset) Q_UNUSED(length)
    }
    /// A READBD of bit \a bit of the byte at \a offset: true when the agent
    /// answers it itself (with *taken), false to leave it to the engine.
    virtual bool readBit(QByteArray& area, quint8 reg, quint16 offset, int bit, bool* taken)
    {
        Q_UNUSED(area) Q_UNUSED(reg) Q_UNUSED(offset) Q_UNUSED(bit) Q_UNUSED(taken)
        return false;
    }
    /// After a WRITEN of \a length bytes at \a offset has been carried out.
    virtual void afterWrite(QByteArray& area, quint8 reg, quint16 offset, int length)
    {
        Q_UNUSED(area) Q_UNUSED(reg) Q_UNUSED(offset) Q_UNUSED(length)
    }
};

#endif // PLCSIMMEMORYAGENT_H
