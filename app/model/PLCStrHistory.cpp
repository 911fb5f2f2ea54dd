/*
 * Names a history record after its head's signature, and keeps controller bytes undecoded under a
 * mutex while the flag is set, instead of passing them to the usual decoding.
 */
#include "PLCStrHistory.h"

#include "LocalClock.h"
#include "PLCStrHistoryHead.h"
#include "PLCStrState.h"

#include <QMutexLocker>

PLCStrHistory::PLCStrHistory(PLC* plc, Enums::SymbTypes type)
    : PLCStructure(plc, Enums::T_HISTORY)
{
    Q_UNUSED(type)
}

PLCStrHistoryHead* PLCStrHistory::head() const
{
    return qobject_cast<PLCStrHistoryHead*>(structure(PLCItemNames::Head));
}

QString PLCStrHistory::name() const
{
    const PLCStrHistoryHead* h = head();
    if (!h)
        return PLCStructure::name();
    return PLCStructure::name() + QLatin1Char('_') + QString::number(h->signature());
}

bool PLCStrHistory::addStructure(PLCStructure* structure)
{
    return PLCStructure::addStructure(structure);
}

void PLCStrHistory::setData(const QByteArray& bytes, bool fromPLC)
{
    if (!fromPLC || !m_keepReadBytes.load()) {
        PLCStructure::setData(bytes, fromPLC);
        return;
    }
    {
        QMutexLocker locker(&m_readBytesLock);
        m_readBytes = bytes;
    }
    // Called after the lock is released: a directly connected listener that calls readBytes()
    // would otherwise block for ever on the non-recursive mutex.
    setLastUpdate(LocalClock::now());
}

QByteArray PLCStrHistory::readBytes() const
{
    QMutexLocker locker(&m_readBytesLock);
    return m_readBytes;
}
