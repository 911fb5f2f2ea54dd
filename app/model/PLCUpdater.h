#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVector>

#include <log4qt/classlogger.h>

class PLC;
class PLCStructure;

// Drains one connected controller's request queues on a thread of its own.
// Each readOrWriteRequestReady() of the controller wakes it once; a wake-up
// performs one pending write, or else reads up to five queued structures with
// one READN, and hands out the value of at most one structure. Created without
// parent and owned by the controller, which deletes it inside its thread
// through destroy().
class PLCUpdater : public QObject
{
    Q_OBJECT

public:
    // Structures read by one READN at most.
    static constexpr int MaxBatch = 5;
    // Area code of a structure that has no memory to read or write.
    static constexpr int UnknownArea = 255;

    // One structure of the current read batch. `offset` is the position of its
    // bytes in the answer, fixed when the READN is sent (-1 before), so that a
    // structure leaving the batch meanwhile shifts nobody else's bytes.
    struct BatchEntry
    {
        PLCStructure* structure = nullptr;
        int offset = -1;
        int size = 0;
    };

    explicit PLCUpdater(PLC* plc);
    ~PLCUpdater() override;

    // Deletes the object; invoked by the controller with a blocking queued
    // call, so that the deletion happens in the updater's thread.
    Q_INVOKABLE void destroy();

    // The area code and the offset inside that area under which `structure`
    // is read and written: the structure's memoryArea() when its whole record
    // lies inside that one 64 KiB area, else UnknownArea (a negative address,
    // L, Q or S at or above 65536, a record crossing the end of its area, an
    // M page that would reach the D codes, no size).
    static int requestArea(const PLCStructure* structure, int* offset = nullptr);

    // One READN item.
    struct Span
    {
        int area = UnknownArea;
        int offset = 0;
        int length = 0;
    };
    // The READN items that read `structure`, appended to `spans`: one for a
    // record inside one area (see requestArea()), two for an M or D record
    // that runs from the end of one 64 KiB page into the next (the answer
    // brings their bytes one after the other, which is the record). False,
    // appending nothing, when the structure has no memory to read.
    static bool readSpans(const PLCStructure* structure, QVector<Span>* spans);

    // ---- the batch; every call below needs the controller's read-queue mutex
    void appendToBatch(PLCStructure* structure);
    // Removes the first entry; false when the batch is empty.
    bool takeFromBatch(BatchEntry* entry);
    // Removes every entry of `structure` (it is being destroyed).
    void removeFromBatch(const QObject* structure);
    int batchSize() const { return m_batch.size(); }

public slots:
    // One step: see the class comment.
    void synchronizeStructureValue();

protected:
    // One READN for the whole batch. Structures without a memory area leave the
    // batch (logged, set Idle); the rest are read. On failure the batch goes
    // back into the read queues (while online) and is emptied.
    void readStructure();
    void applyReadValue(PLCStructure* structure, int offset, int size);
    void writeStructure(PLCStructure* structure);

private:
    PLC* m_plc;
    QList<BatchEntry> m_batch; // guarded by the controller's read-queue mutex
    QByteArray m_answerBytes;
    QDateTime m_batchTime;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
