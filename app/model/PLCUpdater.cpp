/*
 * Carries out a controller's queued writes and reads, one step per call of
 * synchronizeStructureValue(). A step with a write request does that write alone; otherwise an
 * empty batch is refilled and read with a single READN, and one structure then gets its bytes from
 * the answer. The answer and the offsets noted in the batch belong together, so no new read starts
 * until the batch is used up. The batch is shared with other code under the controller's
 * read-queue mutex, while a structure in use is held by its own request lock.
 */
#include "EpsNetBytes.h"
#include "PLCUpdater.h"

#include "LocalClock.h"
#include "PLC.h"
#include "PLCStructure.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetManager.h"

#include <QMutexLocker>
#include <QThread>
#include <QVector>

#include <algorithm>

namespace {

constexpr qint64 AreaSize = 65536;

// The memory letter of a location, compared as a character on every read.
char letterOf(const QString& location)
{
    // Empty, longer or non-ASCII locations give '\0', which matches no memory letter.
    return location.size() == 1 && location.at(0).unicode() < 128 ? char(location.at(0).unicode()) : '\0';
}

quint64 currentThreadNumber()
{
    return quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

} // namespace

PLCUpdater::PLCUpdater(PLC* plc)
    : QObject(nullptr)
    , m_plc(plc)
{
}

PLCUpdater::~PLCUpdater() = default;

void PLCUpdater::destroy()
{
    // The controller has to drop its pointer first, because the object is gone after the next
    // line; callers must not touch it afterwards.
    m_plc->forgetUpdater(this);
    delete this;
}

// Turns location and address into an area code and an offset below 65536, or returns UnknownArea
// when one request to one area cannot cover the record. For letter D, address 65546 becomes offset
// 10. Other letters than M and D keep the full address, so theirs must fit as it stands.
int PLCUpdater::requestArea(const PLCStructure* structure, int* offset)
{
    const int area = structure->memoryArea();
    const qint64 address = structure->address();
    const qint64 size = structure->size();
    if (area < 0 || area >= UnknownArea || address < 0 || size <= 0)
        return UnknownArea;
    // M pages run from code 3 up to 127, D pages from 128 up to 254; the part
    // of the address above 65535 is carried by the code.
    const char letter = letterOf(structure->location());
    qint64 inArea = address;
    if (letter == 'M') {
        if (area >= 128)
            return UnknownArea;
        inArea = address % AreaSize;
    } else if (letter == 'D') {
        inArea = address % AreaSize;
    }
    // The last byte may be the area's last: offset 65530 with size 6 passes, with size 7 it does
    // not.
    if (inArea + size > AreaSize)
        return UnknownArea;
    // Written only on success; callers that need just the code may pass null.
    if (offset)
        *offset = int(inArea);
    return area;
}

// Appends one span for a record inside one area, or two for an M or D record across a page
// boundary. On false nothing has been appended.
bool PLCUpdater::readSpans(const PLCStructure* structure, QVector<Span>* spans)
{
    int offset = 0;
    const int area = requestArea(structure, &offset);
    if (area != UnknownArea) {
        spans->append(Span{area, offset, structure->size()});
        return true;
    }
    // A record across a page boundary: the end of page n, then the start of n + 1.
    const char letter = letterOf(structure->location());
    const int first = structure->memoryArea();
    const qint64 address = structure->address();
    const qint64 size = structure->size();
    const bool isM = letter == 'M';
    if ((!isM && letter != 'D') || first >= UnknownArea || address < 0 || size <= 0)
        return false;
    const int last = isM ? 127 : 254;
    const qint64 inArea = address % AreaSize;
    // Address 65530 with size 10 gives a head of 6 bytes at offset 65530 and a tail of 4 bytes at
    // offset 0 of the next page.
    const qint64 head = AreaSize - inArea;
    const qint64 tail = size - head;
    // The last page has no successor: after 127 the codes belong to D, and 255 means no area. A
    // tail above 65536 bytes would need a third page.
    if (first + 1 > last || tail <= 0 || tail > AreaSize)
        return false;
    spans->append(Span{first, int(inArea), int(head)});
    spans->append(Span{first + 1, 0, int(tail)});
    return true;
}

// ---- batch ----------------------------------------------------------------------

void PLCUpdater::appendToBatch(PLCStructure* structure)
{
    // Offset -1 marks an entry without a place in an answer; readStructure() fills in both
    // numbers.
    m_batch.append(BatchEntry{structure, -1, 0});
}

bool PLCUpdater::takeFromBatch(BatchEntry* entry)
{
    if (m_batch.isEmpty())
        return false;
    *entry = m_batch.takeFirst();
    return true;
}

void PLCUpdater::removeFromBatch(const QObject* structure)
{
    // Drops every entry of the structure, comparing pointers only, so nothing of the structure
    // itself is read.
    m_batch.erase(std::remove_if(m_batch.begin(), m_batch.end(),
                                 [structure](const BatchEntry& e) {
                                     return static_cast<const QObject*>(e.structure) == structure;
                                 }),
                  m_batch.end());
}

// ---- one step -------------------------------------------------------------------

void PLCUpdater::synchronizeStructureValue()
{
    // Writes go first. The structure arrives with its request lock held, hence the unlock here
    // after the write.
    if (PLCStructure* structure = m_plc->takeWriteRequest()) {
        writeStructure(structure);
        structure->requestLock()->unlock();
        m_plc->writeRequestDone();
        return;
    }

    bool batchEmpty;
    {
        QMutexLocker locker(m_plc->readQueueMutex());
        batchEmpty = m_batch.isEmpty();
    }
    if (batchEmpty) {
        for (int taken = 0; taken < MaxBatch; ++taken) {
            PLCStructure* structure = m_plc->takeReadRequest(true);
            if (!structure)
                break;
            // Taking and releasing the lock at once waits for anyone still
            // working on the structure before its READN goes out.
            structure->requestLock()->unlock();
        }
        readStructure();
    }

    int offset = -1;
    int size = 0;
    // One structure per step, so a write request waiting meanwhile gets its turn before the rest
    // of the batch is decoded.
    if (PLCStructure* structure = m_plc->takeBatchedRequest(&offset, &size)) {
        applyReadValue(structure, offset, size);
        structure->requestLock()->unlock();
    }
}

void PLCUpdater::readStructure()
{
    QVector<int> regs;
    QVector<int> offsets;
    QVector<int> lengths;
    int total = 0;
    QList<PLCStructure*> unknown; // request locks held

    {
        QMutexLocker locker(m_plc->readQueueMutex());
        QVector<Span> spans;
        for (auto it = m_batch.begin(); it != m_batch.end();) {
            PLCStructure* structure = it->structure;
            spans.clear();
            if (!readSpans(structure, &spans)) {
                // The request lock is not recursive: a structure that is in the batch twice must
                // be locked only once, or this thread would block itself.
                if (!unknown.contains(structure)) {
                    structure->requestLock()->lock();
                    unknown.append(structure);
                }
                it = m_batch.erase(it);
                continue;
            }
            // Places follow the order of the spans: sizes 4, 10 and 6 get offsets 0, 4 and 14,
            // with a total of 20. A record split in two still lies in one piece in the answer,
            // since head and tail adjoin.
            it->offset = total;
            it->size = structure->size();
            for (const Span& span : qAsConst(spans)) {
                regs.append(span.area);
                offsets.append(span.offset);
                lengths.append(span.length);
            }
            total += it->size;
            ++it;
        }
    }

    // A structure without memory leaves the batch alone; the others are read.
    for (PLCStructure* structure : qAsConst(unknown)) {
        logger()->debug(QStringLiteral("Unknown location of the structure \"%1\""), structure->name());
        structure->setUpdatePriority(PLCStructure::Idle);
        structure->requestLock()->unlock();
    }
    if (regs.isEmpty())
        return;

    // Taken before the request goes out, so that applyReadValue() can tell a structure updated
    // during the read and keep its newer value.
    m_batchTime = LocalClock::now();
    TEpsNetAnswerData answer;
    if (TEpsNetManager* manager = m_plc->manager())
        manager->readN(regs.size(), regs.constData(), offsets.constData(), lengths.constData(), &answer);
    else
        answer.errorCode = TEpsNetAnswerData::ERR_COMMUNICATION;

    // An answer that does not bring every byte is a failure too.
    if (answer.errorCode != TEpsNetAnswerData::DATA_OK || answer.data.size() < total) {
        QMutexLocker locker(m_plc->readQueueMutex());
        const bool online = m_plc->isOnline();
        for (const BatchEntry& entry : qAsConst(m_batch)) {
            // While online, the failed structures are queued again at their current priority;
            // offline they are just dropped with the batch.
            if (online)
                m_plc->addRequest(entry.structure->updatePriority(), entry.structure);
            logger()->trace(QStringLiteral("PLCUpdater::readStructure() %2 - END ERROR %1"), currentThreadNumber(),
                            entry.structure->name());
        }
        m_batch.clear();
        return;
    }

    // Kept beyond this call, as the following steps cut their structures' bytes out of it.
    m_answerBytes = epsNetBytes(answer.data);

    // Served: back to Idle. Each structure is held by its request lock, taken
    // under the queue mutex, so that it cannot go away meanwhile.
    QList<PLCStructure*> served;
    {
        QMutexLocker locker(m_plc->readQueueMutex());
        for (const BatchEntry& entry : qAsConst(m_batch)) {
            if (!served.contains(entry.structure)) {
                entry.structure->requestLock()->lock();
                served.append(entry.structure);
            }
        }
    }
    for (PLCStructure* structure : qAsConst(served)) {
        structure->setUpdatePriority(PLCStructure::Idle);
        structure->requestLock()->unlock();
    }
}

void PLCUpdater::applyReadValue(PLCStructure* structure, int offset, int size)
{
    // The sum is formed in 64 bits so that it cannot overflow int before the comparison.
    if (offset < 0 || size < 0 || offset + qint64(size) > m_answerBytes.size())
        return;
    // A structure never loaded has an invalid lastUpdate and always takes the value.
    const QDateTime lastUpdate = structure->lastUpdate();
    // An update at or after the batch time wins over the bytes read, unless forceUpdate is set.
    if (structure->forceUpdate() || !lastUpdate.isValid() || lastUpdate < m_batchTime)
        structure->setData(m_answerBytes.mid(offset, size), true);
}

void PLCUpdater::writeStructure(PLCStructure* structure)
{
    int areaOffset = 0;
    // A known area is below 255 and its offset below 65536, so the casts to uchar and ushort for
    // writeN() lose nothing.
    const int area = requestArea(structure, &areaOffset);
    if (area == UnknownArea) {
        logger()->debug(QStringLiteral("Unknown location of the structure \"%1\""), structure->name());
        return;
    }
    QByteArray image;
    structure->toByteArray(image);
    const QList<char> data = epsNetList(image);

    TEpsNetAnswerData answer;
    if (TEpsNetManager* manager = m_plc->manager())
        manager->writeN(uchar(area), ushort(areaOffset), data, &answer);
    else
        answer.errorCode = TEpsNetAnswerData::ERR_COMMUNICATION;

    if (answer.errorCode != TEpsNetAnswerData::DATA_OK) {
        // Online only; offline the write is dropped and stays pending. A
        // write called off meanwhile (its mark cleared) is not tried again.
        if (structure->writePending() && !m_plc->addWriteRequest(structure))
            logger()->warn(QStringLiteral("The value of \"%1\" was not written: the controller went off-line."),
                           structure->name());
        return;
    }
    structure->setWritePending(false);
}
