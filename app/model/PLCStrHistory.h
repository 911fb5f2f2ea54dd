#pragma once

#include "PLCStructure.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>

class PLCStrHistoryHead;

// The layout of one event and alarm history record: the nested "Head" and one
// nested structure per recorded value. The controller keeps one as its history
// record template; the history reader moves it along the history memory.
class PLCStrHistory : public PLCStructure
{
    Q_OBJECT

public:
    // Always of kind T_HISTORY; `type` is accepted for the structure factory.
    explicit PLCStrHistory(PLC* plc, Enums::SymbTypes type = Enums::T_HISTORY);

    // A deep copy as PLCStructure's; the reading's flag below stays.
    PLCStrHistory& operator=(const PLCStrHistory& other)
    {
        PLCStructure::operator=(other);
        return *this;
    }

    // The nested "Head", or null.
    PLCStrHistoryHead* head() const;

    // The file's name, "_" and the head's signature; the bare name without head.
    QString name() const override;
    bool addStructure(PLCStructure* structure) override;

    // While the history is read into a list, a record read from the
    // controller is only kept as bytes (readBytes()) and its time set: the
    // list decodes it once, on its own thread, whatever else decodes with
    // this structure meanwhile. Set from any thread.
    void setKeepReadBytes(bool keep) { m_keepReadBytes.store(keep); }
    void setData(const QByteArray& bytes, bool fromPLC) override;
    // The record last read while kept as bytes.
    QByteArray readBytes() const;

private:
    std::atomic<bool> m_keepReadBytes{false};
    mutable QMutex m_readBytesLock;
    QByteArray m_readBytes;
};
