/*
 * Fetches batches of graph values from a controller through a handshake in one byte of the graph's
 * record. connectGraph() finds and checks the record, then takes the lock; loadData() writes the
 * start and step and sets the request bit. A timer polls until the controller has cleared that
 * bit, after which one read of the whole structure is asked for and onDataReady() checks the
 * answer before passing it on. The stage decides which timer events and reads still count, so it
 * must be set before anything that can trigger them. disconnectGraph() ends a running request and
 * gives back the lock.
 */
#include "PLCGraph2D.h"

#include "EpsNetBytes.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCStructureItem.h"
#include "PLCUpdater.h"
#include "PLCValueCodec.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetManager.h"

#include <QTimer>

#include <cmath>
#include <limits>

using namespace PLCItemNames;

namespace {

// The constants are bit positions: position 3 would give the mask 8. readBit() passes the position
// itself.
constexpr quint8 ReadyMask = 1u << PLCGraph2D::BitReady;
constexpr quint8 RequestMask = 1u << PLCGraph2D::BitRequest;

// The size check comes with the error code so that callers may index the bytes they asked for.
bool answered(const TEpsNetAnswerData& answer, int bytes)
{
    return answer.errorCode == TEpsNetAnswerData::DATA_OK && answer.data.size() >= bytes;
}

} // namespace

PLCGraph2D::PLCGraph2D(PLC* plc, const QString& structureName)
    : QObject(nullptr)
    , m_plc(plc)
    , m_structureName(structureName)
    , m_valX(std::numeric_limits<double>::max())
    , m_stepX(std::numeric_limits<double>::max())
    , m_pollTimer(new QTimer(this))
    , m_readTimer(new QTimer(this))
{
    // Single-shot, so the next poll is scheduled only once the previous one has been evaluated and
    // slow answers cannot pile up.
    m_pollTimer->setSingleShot(true);
    m_pollTimer->setInterval(PollMs);
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(ReadTimeoutMs);
    connect(m_pollTimer, &QTimer::timeout, this, &PLCGraph2D::checkProcessState);
    connect(m_readTimer, &QTimer::timeout, this, &PLCGraph2D::onReadTimeout);
    if (plc)
        connect(plc, &PLC::beforeDestroy, this, &PLCGraph2D::disconnectGraph);
}

PLCGraph2D::~PLCGraph2D()
{
    // Done first so that disconnectGraph() finds no running request and emits no commError() from
    // the destructor.
    stopRequest();
    if (m_structure)
        disconnectGraph();
}

PLCStrTG_GRAPH2D* PLCGraph2D::structure() const
{
    return m_structure.data();
}

TEpsNetManager* PLCGraph2D::manager() const
{
    return m_plc && m_plc->isOnline() ? m_plc->manager() : nullptr;
}

// ---- commands ---------------------------------------------------------------------

bool PLCGraph2D::readComR(quint8* comR)
{
    TEpsNetManager* m = manager();
    if (!m || !m_structure)
        return false;
    TEpsNetAnswerData answer;
    m->readN(uchar(m_memoryArea), m_comRAddress, 1, &answer);
    if (!answered(answer, 1))
        return false;
    *comR = quint8(answer.data.at(0));
    return true;
}

bool PLCGraph2D::readCode()
{
    TEpsNetManager* m = manager();
    if (!m || !m_structure)
        return false;
    TEpsNetAnswerData answer;
    m->readN(uchar(m_memoryArea), m_codeAddress, 2, &answer);
    if (!answered(answer, 2))
        return false;
    // The low byte comes first: 0x34 0x12 is 0x1234.
    const quint16 code = quint16(quint8(answer.data.at(0)) | (quint8(answer.data.at(1)) << 8));
    // The answer to our request must carry the code read here plus one; the cast lets 65535 wrap
    // to 0. onDataReady() compares against it.
    m_ownCode = quint16(code + 1);
    return true;
}

bool PLCGraph2D::readBit(bool* taken)
{
    TEpsNetManager* m = manager();
    if (!m || !m_structure)
        return false;
    TEpsNetAnswerData answer;
    m->readBD(uchar(m_memoryArea), m_comRAddress, uchar(BitReady), &answer);
    if (!answered(answer, 1))
        return false;
    *taken = answer.data.at(0) != 0;
    return true;
}

bool PLCGraph2D::writeValue(const QString& itemName, const QVariant& value)
{
    TEpsNetManager* m = manager();
    if (!m || !m_structure)
        return false;
    const PLCStructureItem* item = m_structure->item(itemName);
    if (!item)
        return false;
    // The bytes of the value just requested: the structure's stored copy may
    // still be held back by a pending write of someone else.
    QByteArray bytes(item->span(), '\0');
    if (!encodeItemValue(value, item, bytes.data()))
        return false;
    TEpsNetAnswerData answer;
    int areaOffset = 0;
    PLCUpdater::requestArea(m_structure, &areaOffset);
    m->writeN(uchar(m_memoryArea), ushort(areaOffset + item->offset()), epsNetList(bytes), &answer);
    return answer.errorCode == TEpsNetAnswerData::DATA_OK;
}

bool PLCGraph2D::writeComR(quint8 comR)
{
    TEpsNetManager* m = manager();
    if (!m || !m_structure)
        return false;
    TEpsNetAnswerData answer;
    m->writeN(uchar(m_memoryArea), m_comRAddress, QList<char>{char(comR)}, &answer);
    return answer.errorCode == TEpsNetAnswerData::DATA_OK;
}

// ---- binding and locking ----------------------------------------------------------

bool PLCGraph2D::connectGraph()
{
    // Already bound: only the lock is tried again, so a caller may repeat connectGraph() after
    // graphLocked().
    if (m_structure)
        return lock();
    if (!m_plc)
        return false;

    PLCStructure* found = m_plc->structureByName(m_structureName);
    auto* graph = qobject_cast<PLCStrTG_GRAPH2D*>(found);
    // The exits before lock() emit no signal; the caller learns of them by the return value alone.
    if (!found || !graph || Enums::classTypeOf(found->type()) != Enums::ClassRegul)
        return false;

    int areaOffset = 0;
    const int area = PLCUpdater::requestArea(graph, &areaOffset);
    if (area == PLCUpdater::UnknownArea) {
        logger()->debug(QStringLiteral("Unknown location of the structure \"%1\""), graph->name());
        return false;
    }
    // The handshake items must lie inside the record (which lies inside its area).
    for (const QString& name : {COMR, CODE, VALX}) {
        const PLCStructureItem* item = graph->item(name);
        // Widened to 64 bits so that the sum cannot overflow. In a record of 12 bytes an item of 2
        // bytes fits at offset 10 but not at 11.
        if (!item || item->offset() < 0 || qint64(item->offset()) + item->span() > graph->size()) {
            logger()->debug(QStringLiteral("The graph \"%1\" has no usable item \"%2\"."), graph->name(), name);
            return false;
        }
    }
    // readCode() reads two bytes, and a shorter item would mix in its neighbour.
    if (graph->item(CODE)->span() < 2)
        return false;

    // Connected before the members are set, so a failure here leaves the object unbound.
    m_readyConnection = connect(graph, &PLCStructure::lastUpdateChanged, this, &PLCGraph2D::onDataReady);
    if (!m_readyConnection)
        return false;
    m_structure = graph;
    m_memoryArea = area;
    m_comRAddress = quint16(areaOffset + graph->item(COMR)->offset());
    m_codeAddress = quint16(areaOffset + graph->item(CODE)->offset());
    return lock();
}

bool PLCGraph2D::lock()
{
    quint8 comR = 0;
    if (!readComR(&comR)) {
        emit commError();
        return false;
    }
    // A cleared READY bit means that another client holds the graph, so no attempt to take it is
    // made.
    if (!(comR & ReadyMask)) {
        emit graphLocked();
        return false;
    }
    // Read before the bit is taken, so a failure here leaves no lock to give back.
    if (!readCode()) {
        emit commError();
        return false;
    }
    bool taken = false;
    if (!readBit(&taken)) {
        logger()->trace(QStringLiteral("Graph lock communication error (READBD ComR.m_bitREADY)"));
        emit commError();
        return false;
    }
    // Another client may have come in between the first look at READY and this one; only this
    // answer decides.
    if (!taken) {
        logger()->trace(QStringLiteral("Graph lock failed."));
        emit graphLocked();
        return false;
    }
    logger()->trace(QStringLiteral("Graph was successfully locked"));
    m_locked = true;
    return true;
}

bool PLCGraph2D::disconnectGraph()
{
    // A request cut short still ends with its one outcome.
    const bool interrupted = isBusy();
    // The busy state is sampled before this call because the call resets the stage.
    stopRequest();
    bool released = false;
    // Only a lock of our own is given back: setting READY under another
    // client's lock would break its handshake.
    if (m_structure && m_locked) {
        // The byte is read first so that the write keeps its other bits. If either command fails,
        // the result is false and the binding is dropped all the same.
        quint8 comR = 0;
        if (readComR(&comR))
            released = writeComR(quint8(comR | ReadyMask));
    }
    forgetStructure();
    // Emitted after the binding is cleared, so a slot that connects again starts from a clean
    // state.
    if (interrupted)
        emit commError();
    return released;
}

void PLCGraph2D::forgetStructure()
{
    if (m_readyConnection)
        disconnect(m_readyConnection);
    m_readyConnection = QMetaObject::Connection();
    m_structure = nullptr;
    m_locked = false;
}

// ---- one request --------------------------------------------------------------------

bool PLCGraph2D::loadData(double valX, double stepX, bool skipStepX)
{
    // A request still running is replaced without a signal of its own.
    stopRequest();
    m_valX = valX;
    m_stepX = stepX;
    m_skipStepX = skipStepX;
    m_recheckCount = 0;
    if (m_structure) {
        m_structure->setValX(valX);
        m_structure->setStepX(stepX);
    }
    return sendRequest();
}

bool PLCGraph2D::sendRequest()
{
    // The first failed command ends the request; nothing after it is sent.
    quint8 comR = 0;
    // The order matters: the values must be in the controller before the request bit tells it to
    // start, and the short circuit keeps the bit unset when one of them fails.
    if (!m_structure || !writeValue(VALX, m_valX) || (!m_skipStepX && !writeValue(STEPX, m_stepX))
        || !readComR(&comR) || !writeComR(quint8(comR | RequestMask))) {
        failRequest();
        return false;
    }
    m_recheckCount = 0;
    m_stage = Stage::Polling;
    m_pollTimer->start();
    return true;
}

void PLCGraph2D::checkProcessState()
{
    if (m_stage != Stage::Polling)
        return;
    m_pollTime = QDateTime::currentDateTime();
    quint8 comR = 0;
    if (!readComR(&comR)) {
        failRequest();
        return;
    }
    if (comR & RequestMask) {
        // With a limit of 3, the first two busy answers restart the timer and the third fails the
        // request.
        ++m_recheckCount;
        if (m_recheckCount < MaxPolls)
            m_pollTimer->start();
        else
            failRequest();
        return;
    }

    // The batch is ready: one read of the whole structure brings it. Reads
    // applied before this poll went out cannot hold it.
    m_stage = Stage::Reading;
    m_batchFrom = m_pollTime;
    // Stage, start time and timer are all set before the read is asked for, so an answer arriving
    // during that call is already accepted.
    m_readTimer->start();
    if (m_structure->updatePriority() == PLCStructure::Normal)
        m_plc->addRequestLocked(PLCStructure::Normal, m_structure);
    else
        m_structure->setUpdatePriority(PLCStructure::Normal);
}

void PLCGraph2D::onDataReady(const QDateTime& time)
{
    // Every read of the structure lands here (the initial load, a reload of
    // all values, another view); only the one after the request counts.
    if (m_stage != Stage::Reading || !m_structure)
        return;
    if (!time.isValid() || time < m_batchFrom)
        return;
    // This copy still shows the request as pending; the stage stays at Reading, and a later read
    // or the timeout ends it.
    if (m_structure->comR() & RequestMask)
        return;

    // Stopped before any signal, because a slot may call loadData() at once and a later stop would
    // end that new request.
    stopRequest();
    if (m_structure->code() != m_ownCode) {
        emit commError();
        return;
    }
    const QVariantList values = m_structure->valY();
    const double answeredValX = m_structure->valX();
    // The controller must have advanced X by one step per value: from 10 with step 0.5, 20 values
    // must end at 20. Comparing at three decimals absorbs small floating-point differences, and
    // the finite check is needed because two equal infinities would match.
    const double expected = double(values.size()) * m_stepX + m_valX;
    if (!std::isfinite(answeredValX) || !std::isfinite(expected) || round(answeredValX, 3) != round(expected, 3)) {
        emit commError();
        return;
    }
    emit dataReceived(values);
}

void PLCGraph2D::onReadTimeout()
{
    if (m_stage == Stage::Reading)
        failRequest();
}

void PLCGraph2D::failRequest()
{
    stopRequest();
    emit commError();
}

void PLCGraph2D::stopRequest()
{
    // Resets only this object's side and may also be called when no request is running.
    m_stage = Stage::Idle;
    m_pollTimer->stop();
    m_readTimer->stop();
}
