// The EPSNET client: sending, waiting, receiving and the command slots.

#include "EpsNetBytes.h"
#include "TEpsNetComm.h"

#include "TecoRouteComm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMetaMethod>
#include <QNetworkDatagram>
#include <QTextCodec>
#include <QThread>
#include <QUdpSocket>

#include <limits>
#include <optional>

namespace {

// Process-wide command ids; the low 16 bits are the id.
std::atomic<quint32> commandCounter{1};

// Looked up once and kept. QTextCodec::codecForName returns null when Qt has no such codec, so
// callers test the result and fall back to Latin-1.
QTextCodec* codec8()
{
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec;
}

// Builds the value from its lowest byte up: 78 56 34 12 gives 0x12345678. The cast through quint8
// keeps a byte of 0x80 or more from being sign-extended over the higher ones. The caller must have
// checked that four bytes follow `at`.
quint32 le32(const QList<char>& b, int at)
{
    return quint32(quint8(b.at(at))) | quint32(quint8(b.at(at + 1))) << 8 | quint32(quint8(b.at(at + 2))) << 16
         | quint32(quint8(b.at(at + 3))) << 24;
}

// The bytes 34 12 give 0x1234; like its neighbours it checks no bounds itself.
quint16 le16(const QByteArray& b, int at)
{
    return quint16(quint8(b.at(at)) | quint8(b.at(at + 1)) << 8);
}

// Signed on purpose: a length field of FF FF FF FF becomes -1 here, which the READN slots then
// refuse as negative instead of taking it for a huge count.
qint32 le32s(const QByteArray& b, int at)
{
    return qint32(quint32(quint8(b.at(at))) | quint32(quint8(b.at(at + 1))) << 8
                  | quint32(quint8(b.at(at + 2))) << 16 | quint32(quint8(b.at(at + 3))) << 24);
}

// Outcomes that are logged at trace level only. An abort belongs here because it is asked for by
// the owner and is no fault of the line.
bool isQuietCode(int code)
{
    return code == TEpsNetAnswerData::DATA_OK || code == TEpsNetAnswerData::CONNECT_OK
        || code == TEpsNetAnswerData::ERR_ABORT;
}

// The names are resolved as text at run time, so they must match the declared slots letter for
// letter; a renamed slot still compiles but its commands are refused. Blocking changes the slot
// for READN and READ_FILE only, where the variant packs several telegrams into one datagram.
const char* slotFor(int type, bool blocking)
{
    switch (type) {
    case TEpsNetCommandData::CONNECT: return "_CONNECT";
    case TEpsNetCommandData::SETID: return "_SETID";
    case TEpsNetCommandData::READN: return blocking ? "_READN_MULTI_MSG" : "_READN";
    case TEpsNetCommandData::WRITEN: return "_WRITEN";
    case TEpsNetCommandData::READB: return "_READB";
    case TEpsNetCommandData::READBD: return "_READBD";
    case TEpsNetCommandData::READ_FILE: return blocking ? "_READ_FILE_MULTI_MSG" : "_READ_FILE";
    default: return nullptr;
    }
}

// The command slot's index in the meta-object, -1 for a type without a slot.
// The slots are looked up by their names, once.
int commandMethod(int type, bool blocking)
{
    // The tables end at READ_FILE. A type with a higher value gets -1 below until this bound is
    // raised along with slotFor.
    constexpr int Types = TEpsNetCommandData::READ_FILE + 1;
    struct Methods
    {
        int queued[Types];
        int blocking[Types];
    };
    // Callers reach this from their own threads; the initialisation of a function-local static
    // runs once even when several arrive together, and afterwards the tables are only read.
    static const Methods methods = [] {
        auto indexOf = [](const char* slot) {
            // indexOfMethod wants the full normalised signature, for example
            // "_READB(TEpsNetCommandData)", and returns -1 when there is none, the same value a
            // type without a slot gets.
            return slot ? TEpsNetComm::staticMetaObject.indexOfMethod(
                       (QByteArray(slot) + "(TEpsNetCommandData)").constData())
                        : -1;
        };
        Methods m;
        for (int t = 0; t < Types; ++t) {
            m.queued[t] = indexOf(slotFor(t, false));
            m.blocking[t] = indexOf(slotFor(t, true));
        }
        return m;
    }();
    if (type < 0 || type >= Types)
        return -1;
    return blocking ? methods.blocking[type] : methods.queued[type];
}

// Asks the communication thread, idle in its event loop, to run the commands.
QEvent::Type runCommandsEvent()
{
    // registerEventType hands out a new number on each call, so the result has to be kept: event()
    // recognises the wake-up by comparing with this same value.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// While commands keep coming, the communication thread still turns its event
// loop at least this often.
constexpr int EventLoopTurnMs = 5;

// A command that never ran: the queue was closed.
void failUnrun(const TEpsNetCommandData& command)
{
    // An asynchronous command has no record to fill and ends here without a report. For a blocking
    // one the record must be filled before its job is marked done, because its caller reads it
    // right after waking.
    if (TEpsNetAnswerData* answer = command.answer) {
        answer->errorCode = TEpsNetAnswerData::ERR_ABORT;
        answer->type = command.type;
        answer->commandId = command.commandId;
    }
}

// The answer record a slot fills: the caller's, or one of its own that lives
// until the slot returns.
class AnswerRecord
{
public:
    // The own record is built only when the request brings none. mAnswer may point into mOwn, so
    // an instance has to stay where it was made: a copy would still point into the original.
    explicit AnswerRecord(const TEpsNetCommandData& request)
    {
        if (request.answer) {
            mAnswer = request.answer;
        } else {
            mOwn.emplace();
            mAnswer = &*mOwn;
        }
    }
    TEpsNetAnswerData& operator*() { return *mAnswer; }
    TEpsNetAnswerData* operator->() { return mAnswer; }

private:
    std::optional<TEpsNetAnswerData> mOwn;
    TEpsNetAnswerData* mAnswer = nullptr;
};

} // namespace

// ---- construction and life ---------------------------------------------------

TEpsNetComm::TEpsNetComm(const QString& host, quint16 port, quint8 sourceAddr, quint8 destAddr, int timeoutMs)
    : mHost(host)
    , mPort(port)
    , mTimeoutMs(timeoutMs)
    , mSourceAddr(sourceAddr)
    , mDestAddr(destAddr)
{
    registerEpsNetMetaTypes();
}

// With a relay client, host and port stay unset. Whether mRoute is null decides at each step
// between the relay and the UDP socket.
TEpsNetComm::TEpsNetComm(TecoRouteComm* route, quint8 sourceAddr, quint8 destAddr, int timeoutMs)
    : mTimeoutMs(timeoutMs)
    , mSourceAddr(sourceAddr)
    , mDestAddr(destAddr)
    , mRoute(route)
{
    registerEpsNetMetaTypes();
}

// Closing has to happen here in the body, while the members still exist: callers blocked in
// sendCommand use the hand-off until they have left it.
TEpsNetComm::~TEpsNetComm()
{
    close();
}

// Jobs still queued are given ERR_ABORT and their callers released; the call then waits until
// nobody is inside sendCommand. Commands sent later are refused by push and end with ERR_ABORT as
// well.
void TEpsNetComm::close()
{
    mHandoff.close([](EpsNetHandoff::Job& job) { failUnrun(*job.command); });
}

// Lifts an earlier abort, which otherwise stays in force for the commands that follow. Has to run
// in this object's thread, since the socket is created as its child and Qt wants parent and child
// in one thread.
void TEpsNetComm::init()
{
    mAborted.store(false, std::memory_order_relaxed);
    if (!mRoute)
        createSocket();
}

// Runs in the communication thread. An object can only be pushed away from the thread it lives in,
// hence the check before the relay client is moved. Clearing mSocket lets a later command create a
// new one.
void TEpsNetComm::quit()
{
    if (mRoute) {
        mRoute->quit();
        // The relay client belongs to whoever created it: give it back.
        if (mHomeThread && mRoute->thread() == QThread::currentThread())
            mRoute->moveToThread(mHomeThread);
    }
    delete mSocket;
    mSocket = nullptr;
}

// Replaces an existing socket, and datagrams still waiting in the old one go with it. Port 0
// leaves the choice of the local port to the system.
void TEpsNetComm::createSocket()
{
    delete mSocket;
    mSocket = new QUdpSocket(this);
    mSocket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
}

// Callable from another thread. The flag goes up before the linger is ended, so that the woken
// thread already sees it and does not linger again. It stays set until init().
void TEpsNetComm::abort()
{
    mAborted.store(true, std::memory_order_relaxed);
    mHandoff.interrupt();
    if (mRoute)
        mRoute->abort();
}

// Rounds the time-out up to whole slices and adds one. With a slice of 200 ms, a time-out of 500
// ms gives 3 + 1 slices, so 800 ms; a time-out of 0 or less gives one slice. The 64-bit arithmetic
// and the final limit keep a huge time-out from overflowing int.
int TEpsNetComm::answerWaitMs() const
{
    const int slice = sliceMs();
    const qint64 slices = mTimeoutMs > 0 ? (qint64(mTimeoutMs) + slice - 1) / slice + 1 : 1;
    return int(qMin<qint64>(slices * slice, std::numeric_limits<int>::max()));
}

TEpsNetAnswerData::ErrorCodes TEpsNetComm::lastCommStatus() const
{
    return TEpsNetAnswerData::ErrorCodes(mLastCommStatus.load(std::memory_order_relaxed));
}

// Every connection in the process draws from the one counter, so concurrent callers get different
// ids until the 16 bits wrap: a count of 65537 gives id 1 again.
quint16 TEpsNetComm::takeCommandId()
{
    return quint16(commandCounter.fetch_add(1, std::memory_order_relaxed) & 0xFFFF);
}

// A non-null answer makes the call blocking: it returns once the record is filled. With null it
// returns after the hand-over and the result comes through answerReady. The caller's command is
// changed: it receives the answer pointer and, if its id was 0, a new id. A type without a slot
// returns 0 and leaves the answer untouched.
quint16 TEpsNetComm::sendCommand(TEpsNetCommandData& command, TEpsNetAnswerData* answer)
{
    command.answer = answer;
    if (command.commandId == 0)
        command.commandId = takeCommandId();
    const int method = commandMethod(command.type, answer != nullptr);
    if (method < 0)
        return 0;
    // A blocking call from the communication thread itself would wait for
    // itself: run it in place.
    if (answer && QThread::currentThread() == thread()) {
        // Bypasses the queue, so the command runs ahead of jobs that are still waiting there.
        invokeCommand(method, command);
        return command.commandId;
    }

    // A blocking command is handed over as it is (its caller waits); an
    // asynchronous one as a copy that the communication thread deletes.
    EpsNetHandoff::Job blocking;
    // Owns the asynchronous job until the queue has accepted it; if push refuses, the job and its
    // copy are freed on return.
    std::unique_ptr<EpsNetHandoff::Job> async;
    EpsNetHandoff::Job* job = &blocking;
    if (answer) {
        blocking.command = &command;
        blocking.blocking = true;
    } else {
        async = std::make_unique<EpsNetHandoff::Job>();
        async->copy = std::make_unique<TEpsNetCommandData>(command);
        async->command = async->copy.get();
        job = async.get();
    }
    job->method = method;

    const quint16 id = command.commandId;
    // Entered before the first use of the queue and left after the last, because close() waits for
    // this count. Without it the object could be destroyed while this thread is still in push,
    // postEvent or wait.
    mHandoff.enter();
    bool wake = false;
    if (mHandoff.push(job, &wake)) {
        // An accepted job belongs to the communication thread, whose complete() deletes it. That
        // may already have happened by now, so the pointer is only let go and the job is not
        // touched.
        async.release();
        if (wake)
            QCoreApplication::postEvent(this, new QEvent(runCommandsEvent()));
        if (answer)
            mHandoff.wait(*job);
    } else {
        // For a blocking caller this puts ERR_ABORT into its record; the command id is returned
        // all the same.
        failUnrun(command);
    }
    mHandoff.leave();
    return id;
}

// The wake-up is consumed even while a command runs. Nothing is lost by that: the outer
// runCommands either takes the queued jobs itself or posts a new event before it stops.
bool TEpsNetComm::event(QEvent* e)
{
    if (e->type() != runCommandsEvent())
        return QObject::event(e);
    // Commands run one at a time: a command waiting in a local event loop (the
    // relay) does not start the next one from there.
    if (!mRunning)
        runCommands();
    return true;
}

// Takes jobs until next() returns null, which also marks the thread as idle, so that the next push
// asks for a wake-up. After an abort next() is told not to linger, and the loop ends as soon as
// the queue is empty.
void TEpsNetComm::runCommands()
{
    mRunning = true;
    QDeadlineTimer turn(EventLoopTurnMs);
    while (EpsNetHandoff::Job* job = mHandoff.next(!isAborted())) {
        invokeCommand(job->method, *job->command);
        mHandoff.complete(job);
        // Commands still keep coming: give the event loop its turn (init,
        // quit, the relay's network) and go on from there. After an abort the
        // queue runs out first.
        if (turn.hasExpired() && !isAborted()) {
            // Leaving the loop here skips the null from next(), so the hand-off still counts this
            // thread as active and later pushes ask for no wake-up. This event is what brings the
            // thread back; without it queued commands would be stuck.
            QCoreApplication::postEvent(this, new QEvent(runCommandsEvent()));
            break;
        }
    }
    mRunning = false;
}

// The direct connection runs the slot to its end before returning, which is why the job can be
// marked done right afterwards. The slot gets the command by value and may write the datagram id
// into its copy. The index must not be negative; sendCommand has checked that. Qt numbers
// inherited methods first, so it also holds for a subclass.
void TEpsNetComm::invokeCommand(int method, const TEpsNetCommandData& command)
{
    metaObject()->method(method).invoke(this, Qt::DirectConnection, Q_ARG(TEpsNetCommandData, command));
}

// ---- send, wait and receive ------------------------------------------------------

QByteArray TEpsNetComm::nextDatagram(TEpsNetCommandData& request, const QList<char>& telegrams)
{
    // Each datagram gets its own id, a repeated question included, so that a late answer to the
    // earlier one can be told apart. The id is left in the request, from where the slots pass it
    // on to sendAndWait; this call therefore has to come first.
    const quint16 id = mDatagramCounter++;
    request.datagramId = id;
    return makeDatagram(telegrams, id);
}

// Clears the last answer, so a failed exchange leaves nothing old to evaluate. DATA_OK means only
// that an answer was accepted and lies in mReceived; whether its content is good is decided by
// receiveAnswer or receiveMultiMsg.
int TEpsNetComm::sendAndWait(const QByteArray& datagram, quint16 datagramId)
{
    mReceived.clear();
    return mRoute ? sendAndWaitRelay(datagram, datagramId) : sendAndWaitUdp(datagram, datagramId);
}

int TEpsNetComm::sendAndWaitUdp(const QByteArray& datagram, quint16 datagramId)
{
    if (!mSocket)
        createSocket();
    const qint64 written = mSocket->writeDatagram(datagram, mHost, mPort);
    // Tested before the send result, so an abort is reported as such even when the send failed
    // too.
    if (isAborted())
        return TEpsNetAnswerData::ERR_ABORT;
    if (written < 0) {
        // Nothing left the machine (no route, no address): waiting for an
        // answer would only cost the whole time-out.
        logger()->debug(QStringLiteral("Socket error: %1, %2").arg(int(mSocket->error())).arg(mSocket->errorString()));
        return TEpsNetAnswerData::ERR_COMMUNICATION;
    }

    // Answers to earlier requests (other ids) are dropped without extending
    // the wait. The socket is watched in short looks, so that an abort from
    // another thread ends the wait at once.
    const int look = qMin(sliceMs(), AbortLookMs);
    QDeadlineTimer deadline(answerWaitMs());
    for (;;) {
        while (mSocket->hasPendingDatagrams()) {
            const QNetworkDatagram in = mSocket->receiveDatagram(qMax<qint64>(mSocket->pendingDatagramSize(), 0));
            const QByteArray data = in.data();
            // Compared as int: the expected id lies between 0 and 65535, so a negative result for
            // the received data matches no request.
            if (answerDatagramId(data) == int(datagramId)) {
                // Later datagrams go to whoever answered.
                mHost = in.senderAddress();
                mPort = quint16(in.senderPort());
                mReceived = data;
                return TEpsNetAnswerData::DATA_OK;
            }
            logger()->debug(QStringLiteral("Dropped an answer with a foreign datagram id %1, expected %2")
                                .arg(answerDatagramId(data)).arg(datagramId));
        }
        // Comes after the pending datagrams have been looked through: an answer that is already
        // here wins over an abort or an expired time-out.
        if (isAborted())
            return TEpsNetAnswerData::ERR_ABORT;
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            logger()->debug(QStringLiteral("Socket error: %1, %2")
                                .arg(int(QAbstractSocket::SocketTimeoutError))
                                .arg(mSocket->errorString()));
            return TEpsNetAnswerData::ERR_COMMUNICATION;
        }
        // False is also the normal end of a look without data, reported as SocketTimeoutError; the
        // loop then goes round until the deadline. Only another error with nothing left to read
        // gives up the exchange.
        if (!mSocket->waitForReadyRead(int(qMin<qint64>(left, look)))
            && mSocket->error() != QAbstractSocket::SocketTimeoutError && !mSocket->hasPendingDatagrams()) {
            logger()->debug(QStringLiteral("Socket error: %1, %2").arg(int(mSocket->error())).arg(mSocket->errorString()));
            // A new socket on a new local port; an abort set meanwhile stays set.
            createSocket();
            return TEpsNetAnswerData::ERR_COMMUNICATION;
        }
    }
}

// Differs from the UDP way in three points: it needs the relay in its Data state, it sends up to
// twice, and it accepts a reply whose id comes out negative, leaving the verdict on it to the
// evaluation. Both sends carry the same datagram id, so a reply to either one matches.
int TEpsNetComm::sendAndWaitRelay(const QByteArray& datagram, quint16 datagramId)
{
    if (mRoute->commState() != TecoRouteComm::Data) {
        logger()->debug(QStringLiteral("TecoRoute server last error: (Current state: %1) %2")
                            .arg(TecoRouteComm::stateName(mRoute->commState()),
                                 TecoRouteComm::errorText(mRoute->lastError())));
        return TEpsNetAnswerData::ERR_COMMUNICATION;
    }
    for (int attempt = 0; attempt < 2 && !isAborted(); ++attempt) {
        mRoute->sendEpsNetData(datagram.constData(), datagram.size());
        // A relay that left the Data state during the send would not carry a second one either, so
        // the loop ends and the return below tells abort from failure.
        if (isAborted() || mRoute->commState() != TecoRouteComm::Data)
            break;
        if (mRoute->epsNetDataReady()) {
            const QByteArray reply = mRoute->getEpsNetData();
            if (answerDatagramId(reply) == int(datagramId) || answerDatagramId(reply) < 0) {
                mReceived = reply;
                return TEpsNetAnswerData::DATA_OK;
            }
            logger()->debug(QStringLiteral("Dropped an answer with a foreign datagram id %1, expected %2")
                                .arg(answerDatagramId(reply)).arg(datagramId));
        }
    }
    // Two sends without a reply are a failure of the line, not an abort: only
    // a real abort (teardown) reports ERR_ABORT.
    return isAborted() ? TEpsNetAnswerData::ERR_ABORT : TEpsNetAnswerData::ERR_COMMUNICATION;
}

// The result of the send is ignored, as nobody waits for an outcome. closeFile uses this when the
// line has already failed.
void TEpsNetComm::sendOnly(const QByteArray& datagram)
{
    if (mRoute)
        return; // the relay has no send without a wait
    if (!mSocket)
        createSocket();
    mSocket->writeDatagram(datagram, mHost, mPort);
}

// Evaluates what the last sendAndWait left in mReceived, so it belongs after a DATA_OK and before
// the next exchange, which clears it.
void TEpsNetComm::receiveAnswer(const TEpsNetCommandData& request, TEpsNetAnswerData& answer)
{
    readSingleAnswer(mReceived, request, answer);
}

// The callers treat sizes as one length per answer telegram, in order, and cut answer.data apart
// with them.
void TEpsNetComm::receiveMultiMsg(const TEpsNetCommandData& request, TEpsNetAnswerData& answer, QVector<int>* sizes)
{
    readMultiAnswer(mReceived, request, answer, sizes);
}

// The last step of each command slot. When silentAfterAbort() holds, it neither reports nor
// changes the stored status, and type and id of the record stay as they were.
void TEpsNetComm::finishCommand(const TEpsNetCommandData& request, TEpsNetAnswerData& answer)
{
    if (silentAfterAbort())
        return;
    if (!logger()->isTraceEnabled() && !isQuietCode(answer.errorCode))
        logger()->debug(QStringLiteral("Answer: %1").arg(TEpsNetAnswerData::errorName(answer.errorCode)));
    // exchange returns the previous status, so the signal goes out on a change only: ten good
    // answers in a row emit it once at most.
    if (mLastCommStatus.exchange(answer.errorCode, std::memory_order_relaxed) != answer.errorCode)
        emit lastCommStatusChanged(TEpsNetAnswerData::ErrorCodes(answer.errorCode));
    answer.type = request.type;
    answer.commandId = request.commandId;
    // A blocking caller reads its own record and gets no signal. The record of an asynchronous
    // command dies with the slot; receivers in other threads get a copy through Qt's queued
    // connection.
    if (!request.answer)
        emit answerReady(answer);
}

// Lets a caller skip building a costly text, such as the hex dump of a long read, when it would
// not be logged. The levels must stay the same as in logAnswer.
bool TEpsNetComm::answerLogged(int code) const
{
    if (silentAfterAbort())
        return false;
    return isQuietCode(code) ? logger()->isTraceEnabled() : logger()->isDebugEnabled();
}

void TEpsNetComm::logAnswer(int code)
{
    if (answerLogged(code))
        logAnswer(QStringLiteral("Answer: %1").arg(TEpsNetAnswerData::errorName(code)), code);
}

void TEpsNetComm::logAnswer(const QString& text, int code)
{
    if (silentAfterAbort())
        return;
    if (isQuietCode(code))
        logger()->trace(text);
    else
        logger()->debug(text);
}

// ---- commands ------------------------------------------------------------------

void TEpsNetComm::_CONNECT(TEpsNetCommandData request)
{
    AnswerRecord answer(request);
    const QByteArray d = nextDatagram(request, makeFixedTelegram(0x49, mSourceAddr, mDestAddr));
    logger()->trace(QStringLiteral("Command: CONNECT()"));
    answer->errorCode = sendAndWait(d, request.datagramId);
    // The answer is evaluated only after a successful exchange; otherwise the transport's error
    // stays in the record. The other slots follow the same pattern.
    if (answer->errorCode == TEpsNetAnswerData::DATA_OK)
        receiveAnswer(request, *answer);
    logAnswer(answer->errorCode);
    finishCommand(request, *answer);
}

// The parameters hold the time as text in Qt::TextDate form. A text that does not parse ends with
// ERR_SETTID and nothing is sent.
void TEpsNetComm::_SETID(TEpsNetCommandData request)
{
    AnswerRecord answer(request);
    const QString text = codec8() ? codec8()->toUnicode(request.params) : QString::fromLatin1(request.params);
    const QDateTime time = QDateTime::fromString(text, Qt::TextDate);
    logger()->trace(QStringLiteral("Command: SETID(%1)").arg(time.toString(Qt::TextDate)));
    if (!time.isValid()) {
        answer->errorCode = TEpsNetAnswerData::ERR_SETTID;
    } else {
        const QByteArray d = nextDatagram(request, makeVarTelegram(0x63, pduSetTime(time), mSourceAddr, mDestAddr));
        answer->errorCode = sendAndWait(d, request.datagramId);
        if (answer->errorCode == TEpsNetAnswerData::DATA_OK) {
            // A separate record, so that the acknowledge byte does not end up in the caller's
            // data.
            TEpsNetAnswerData reply;
            receiveAnswer(request, reply);
            // Only a single byte 0xE5 counts as accepted. Any other reply becomes ERR_SETTID,
            // whatever error its evaluation gave, while a failed exchange keeps its own code.
            const bool acknowledged = reply.errorCode == TEpsNetAnswerData::DATA_OK && reply.data.size() == 1
                                   && quint8(reply.data.at(0)) == 0xE5;
            answer->errorCode = acknowledged ? TEpsNetAnswerData::DATA_OK : TEpsNetAnswerData::ERR_SETTID;
        }
    }
    logAnswer(answer->errorCode);
    finishCommand(request, *answer);
}

void TEpsNetComm::_READB(TEpsNetCommandData request)
{
    readBytes(request, false);
}

void TEpsNetComm::_READBD(TEpsNetCommandData request)
{
    readBytes(request, true);
}

// Serves READB and READBD, which differ in the request they build and in the logged name. The
// parameters are register, offset (two bytes, low first) and length: 01 10 00 08 reads register 1,
// offset 16, length 8. Fewer than four bytes give ERR_DATAFORMAT without sending; further ones are
// ignored.
void TEpsNetComm::readBytes(TEpsNetCommandData& request, bool bitTest)
{
    AnswerRecord answer(request);
    const QString name = bitTest ? QStringLiteral("READBD") : QStringLiteral("READB");
    const QByteArray& p = request.params;
    if (p.size() < 4) {
        logger()->trace(QStringLiteral("Command: %1()").arg(name));
        answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
    } else {
        const quint8 reg = quint8(p.at(0));
        const quint16 offset = le16(p, 1);
        const quint8 length = quint8(p.at(3));
        const QList<char> pdu = bitTest ? pduReadBD(reg, offset, length) : pduReadB(reg, offset, length);
        const QByteArray d = nextDatagram(request, makeVarTelegram(0x6C, pdu, mSourceAddr, mDestAddr));
        logger()->trace(QStringLiteral("Command: %1(%2, %3, %4)"), name, reg, offset, length);
        answer->errorCode = sendAndWait(d, request.datagramId);
        if (answer->errorCode == TEpsNetAnswerData::DATA_OK)
            receiveAnswer(request, *answer);
    }
    logAnswer(answer->errorCode);
    finishCommand(request, *answer);
}

// The parameters are register, offset (two bytes, low first), a count byte and then the data from
// byte 4 on.
void TEpsNetComm::_WRITEN(TEpsNetCommandData request)
{
    AnswerRecord answer(request);
    const QByteArray& p = request.params;
    if (p.size() < 4) {
        logger()->trace(QStringLiteral("Command: WRITEN()"));
        answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
    } else {
        const quint8 reg = quint8(p.at(0));
        const quint16 offset = le16(p, 1);
        const QByteArray data = p.mid(4);
        // The write may reach the end of the 16-bit address range but not pass it: one byte at
        // offset 65535 is accepted, two are refused. This also keeps the narrowed offset of each
        // piece below from wrapping round.
        if (offset + data.size() > 65536) {
            logger()->trace(QStringLiteral("Command: WRITEN(%1, %2, %3, %4)")
                                .arg(reg).arg(offset).arg(data.size()).arg(QString::fromLatin1(data.toHex())));
            answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        } else {
            // A long write goes out as consecutive WRITENs that each fit one
            // telegram; the first failure ends it.
            int done = 0;
            // Runs at least once, so a write without data still sends its telegram. If a piece
            // could hold 200 bytes, 450 bytes would go out as 200, 200 and 50. Pieces written
            // before a failure are not taken back.
            do {
                const int n = qMin(int(data.size()) - done, MaxWritePiece);
                // A write that fits one telegram passes on the count byte from the parameters; a
                // split one cannot use it and counts each piece itself.
                const quint8 count = data.size() <= MaxWritePiece ? quint8(p.at(3)) : quint8(n);
                const QList<char> chunk = epsNetList(data.mid(done, n));
                const quint16 at = quint16(offset + done);
                const QByteArray d = nextDatagram(
                    request, makeVarTelegram(0x63, pduWriteN(reg, at, count, chunk), mSourceAddr, mDestAddr));
                if (logger()->isTraceEnabled())
                    logger()->trace(QStringLiteral("Command: WRITEN(%1, %2, %3, %4)"), reg, at, count, hexText(chunk));
                answer->errorCode = sendAndWait(d, request.datagramId);
                if (answer->errorCode == TEpsNetAnswerData::DATA_OK)
                    receiveAnswer(request, *answer);
                done += n;
            } while (answer->errorCode == TEpsNetAnswerData::DATA_OK && done < data.size());
        }
    }
    logAnswer(answer->errorCode);
    finishCommand(request, *answer);
}

// Reads one area: register, offset (two bytes) and length (four bytes, signed), low bytes first.
// Anything after these seven bytes is ignored; with fewer, no piece is made and the command ends
// with DATA_OK, no data and no exchange.
void TEpsNetComm::_READN(TEpsNetCommandData request)
{
    AnswerRecord answer(request);
    QVector<ReadPiece> pieces;
    const QByteArray& p = request.params;
    bool valid = true;
    if (p.size() >= 7) {
        const quint8 reg = quint8(p.at(0));
        const quint16 offset = le16(p, 1);
        const qint32 length = le32s(p, 3);
        logger()->trace(QStringLiteral("Command: READN(%1, %2, %3)"), reg, offset, length);
        // The sum is formed in 64 bits, because a length near the top of qint32 would overflow int
        // and could slip past the limit.
        valid = length >= 0 && offset + qint64(length) <= 65536;
        for (int done = 0; valid && done < length; done += MaxReadPiece)
            pieces.append({reg, quint16(offset + done), qMin(length - done, MaxReadPiece)});
    }
    if (!valid) {
        answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        logAnswer(answer->errorCode);
        finishCommand(request, *answer);
        return;
    }
    readPieces(request, *answer, pieces, 1);
}

// Takes a list of seven-byte entries laid out as in _READN and returns their data joined in the
// same order, without separators, so the caller has to cut it by the lengths it asked for. An
// incomplete entry at the end is ignored.
void TEpsNetComm::_READN_MULTI_MSG(TEpsNetCommandData request)
{
    AnswerRecord answer(request);
    QVector<ReadPiece> pieces;
    const QByteArray& p = request.params;
    bool valid = true;
    for (int i = 0; i + 7 <= p.size(); i += 7) {
        const quint8 reg = quint8(p.at(i));
        const quint16 offset = le16(p, i + 1);
        const qint32 length = le32s(p, i + 3);
        logger()->trace(QStringLiteral("Command: READN_MULTI_MSG[%4](%1, %2, %3)"), reg, offset, length, i / 7);
        // One bad entry refuses the whole command before anything is sent. The loop still goes on,
        // but only to log the remaining entries.
        if (length < 0 || offset + qint64(length) > 65536)
            valid = false;
        for (int done = 0; valid && done < length; done += MaxReadPiece)
            pieces.append({reg, quint16(offset + done), qMin(length - done, MaxReadPiece)});
    }
    if (!valid) {
        answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        logAnswer(answer->errorCode);
        finishCommand(request, *answer);
        return;
    }
    readPieces(request, *answer, pieces, MaxTelegramsPerDatagram);
}

// Asks for up to perDatagram pieces at a time and appends their data in order. `next` moves on
// only over accepted pieces, so the collected data has no gaps. An empty list ends with DATA_OK
// and no exchange.
void TEpsNetComm::readPieces(TEpsNetCommandData& request, TEpsNetAnswerData& answer, const QVector<ReadPiece>& pieces,
                             int perDatagram)
{
    // Every answer telegram must bring exactly its piece; from the first one
    // that does not, the pieces are asked for again, a bounded number of times.
    int next = 0;
    // Counts exchanges that brought no usable piece. Only a fully accepted datagram sets it back;
    // a partly accepted one leaves it alone, and the loop still ends because `next` has moved on.
    int unproductive = 0;
    answer.errorCode = TEpsNetAnswerData::DATA_OK;
    while (next < pieces.size()) {
        const int n = qMin(perDatagram, int(pieces.size()) - next);
        QList<char> telegrams;
        for (int k = 0; k < n; ++k) {
            const ReadPiece& piece = pieces.at(next + k);
            // The length is narrowed to one byte here, so MaxReadPiece has to fit into it.
            telegrams += makeVarTelegram(0x6C, pduReadN(piece.reg, piece.offset, quint8(piece.length)), mSourceAddr,
                                         mDestAddr);
        }
        const QByteArray d = nextDatagram(request, telegrams);
        answer.errorCode = sendAndWait(d, request.datagramId);
        if (answer.errorCode != TEpsNetAnswerData::DATA_OK)
            break;
        TEpsNetAnswerData reply;
        QVector<int> sizes;
        if (perDatagram == 1) {
            receiveAnswer(request, reply);
            sizes.append(reply.data.size());
        } else {
            receiveMultiMsg(request, reply, &sizes);
        }
        int accepted = 0;
        int bytes = 0;
        // Stops at the first size that is off. If pieces of 200, 200 and 50 bytes were asked for
        // and 200, 150 and 50 came, only the first is kept, and the next datagram starts again
        // with the second piece.
        while (accepted < n && accepted < sizes.size() && sizes.at(accepted) == pieces.at(next + accepted).length) {
            bytes += sizes.at(accepted);
            ++accepted;
        }
        // Done before the reply's error is looked at, so a failed read can leave its good
        // beginning in the record next to the error code.
        answer.data += reply.data.mid(0, bytes);
        next += accepted;
        if (reply.errorCode != TEpsNetAnswerData::DATA_OK) {
            answer.errorCode = reply.errorCode;
            logAnswer(answer.errorCode);
            finishCommand(request, answer);
            return;
        }
        if (accepted == n) {
            unproductive = 0;
            continue;
        }
        logger()->debug(QStringLiteral("READN answer out of line with its request: %1 of %2 telegrams usable")
                            .arg(accepted).arg(n));
        // The counter moves only when nothing was accepted. With a limit of 3, the fourth such
        // exchange ends the read with ERR_DATAFORMAT.
        if (accepted == 0 && ++unproductive > MaxUnproductiveExchanges) {
            answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
            break;
        }
    }
    if (answerLogged(answer.errorCode)) {
        logAnswer(QStringLiteral("Answer: %1, %2").arg(TEpsNetAnswerData::errorName(answer.errorCode), hexText(answer.data)),
                  answer.errorCode);
    }
    finishCommand(request, answer);
}

// ---- files -----------------------------------------------------------------------

void TEpsNetComm::_READ_FILE(TEpsNetCommandData request)
{
    readFile(request, 1, QStringLiteral("READ_FILE"));
}

void TEpsNetComm::_READ_FILE_MULTI_CMD(TEpsNetCommandData request)
{
    readFile(request, 1, QStringLiteral("READ_FILE"));
}

void TEpsNetComm::_READ_FILE_MULTI_MSG(TEpsNetCommandData request)
{
    readFile(request, MaxTelegramsPerDatagram, QStringLiteral("READ_FILE_MULTI_MSG"));
}

// Never replaces an error already in the answer; a failure to close shows only when everything
// before it went well. Without `exchange` the request is sent and forgotten, which over the relay
// means it is not sent at all.
void TEpsNetComm::closeFile(TEpsNetCommandData& request, quint32 handle, TEpsNetAnswerData& answer, bool exchange)
{
    const QByteArray d = nextDatagram(request, makeVarTelegram(0x6C, pduCloseFile(handle), mSourceAddr, mDestAddr));
    if (!exchange) {
        sendOnly(d);
        return;
    }
    const int code = sendAndWait(d, request.datagramId);
    if (code != TEpsNetAnswerData::DATA_OK) {
        if (answer.errorCode == TEpsNetAnswerData::DATA_OK)
            answer.errorCode = code;
        return;
    }
    TEpsNetAnswerData reply;
    receiveAnswer(request, reply);
    if (answer.errorCode == TEpsNetAnswerData::DATA_OK)
        answer.errorCode = reply.errorCode;
}

// Opens the file, reads it block by block and closes it. Of the parameters it uses byte 1 as the
// mode and the bytes from 6 on as the path, which ends at the first zero byte or at the end of the
// parameters.
void TEpsNetComm::readFile(TEpsNetCommandData& request, int perDatagram, const QString& name)
{
    AnswerRecord answer(request);
    const QByteArray& p = request.params;
    const quint8 mode = p.size() > 1 ? quint8(p.at(1)) : 0;
    QByteArray path8 = p.mid(6);
    const int nul = path8.indexOf('\0');
    if (nul >= 0)
        path8.truncate(nul);
    const QString path = codec8() ? codec8()->toUnicode(path8) : QString::fromLatin1(path8);
    logger()->trace(QStringLiteral("Command: %1(%2)").arg(name, path));

    // The last status word from the controller. finish() takes it by reference and adds it to the
    // logged answer when it is not 0, so it must be set before finish() is called.
    quint32 status = 0;
    auto finish = [&] {
        const QString code = TEpsNetAnswerData::errorName(answer->errorCode);
        logAnswer(status ? QStringLiteral("Answer: %1 (%2)").arg(code).arg(status) : QStringLiteral("Answer: %1").arg(code),
                  answer->errorCode);
        finishCommand(request, *answer);
    };

    // Open.
    const QList<char> open = pduOpenFile(path, mode, 0);
    // The limit applies to the 8-bit path as received, not to the decoded text. Nothing has been
    // opened yet, so there is nothing to close.
    if (open.isEmpty() || path8.size() > MaxFilePathLength) {
        logger()->debug(QStringLiteral("The file path is too long: %1").arg(path));
        answer->errorCode = TEpsNetAnswerData::ERR_OPENFILE;
        finish();
        return;
    }
    const QByteArray openDatagram = nextDatagram(request, makeVarTelegram(0x6C, open, mSourceAddr, mDestAddr));
    answer->errorCode = sendAndWait(openDatagram, request.datagramId);
    if (answer->errorCode != TEpsNetAnswerData::DATA_OK) {
        finish();
        return;
    }
    TEpsNetAnswerData opened;
    receiveAnswer(request, opened);
    if (opened.errorCode != TEpsNetAnswerData::DATA_OK) {
        answer->errorCode = opened.errorCode;
        finish();
        return;
    }
    // Three words of four bytes are needed: status at 0, handle at 4 and file size at 8. The check
    // keeps the reads below inside the list.
    if (opened.data.size() < 12) {
        answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        finish();
        return;
    }
    status = le32(opened.data, 0);
    if (status != 0) {
        answer->errorCode = TEpsNetAnswerData::ERR_OPENFILE;
        finish();
        return;
    }
    const quint32 handle = le32(opened.data, 4);
    // Goes through qint32, so a size of FF FF FF FF turns into -1 and is refused by the range
    // check.
    const qint64 size = qint32(le32(opened.data, 8));
    // From here on the file is open on the controller, so this exit has to close it; closeFile
    // leaves ERR_OPENFILE in place.
    if (size < 0 || size > MaxFileSize) {
        logger()->debug(QStringLiteral("The file size is out of range: %1").arg(size));
        answer->errorCode = TEpsNetAnswerData::ERR_OPENFILE;
        closeFile(request, handle, *answer, true);
        finish();
        return;
    }

    // Read. Every record must bring the bytes its request asked for; a short
    // block ends the walk of its datagram and the next one asks from the new
    // end of the data.
    int unproductive = 0;
    bool failed = false;
    // The amount of data held is also the next file offset, so the record has to start out empty
    // and may only grow by consecutive blocks. A file of size 0 goes straight to the close.
    while (answer->data.size() < size) {
        QList<char> telegrams;
        QVector<int> wanted;
        qint64 requested = 0;
        const qint64 held = answer->data.size();
        // With blocks of 200 bytes, a file of 1100 bytes and room for enough telegrams, the first
        // datagram asks for five blocks and stops at 1000; the second asks for the last 100. With
        // perDatagram 1 each datagram carries one block.
        do {
            const int w = int(qMin<qint64>(size - held - requested, MaxFileBlock));
            telegrams += makeVarTelegram(0x6C, pduReadFileBlock(handle, quint32(held + requested), quint32(w)),
                                         mSourceAddr, mDestAddr);
            wanted.append(w);
            requested += w;
        } while (requested < 1000 && wanted.size() < perDatagram && held + requested < size);

        const QByteArray readDatagram = nextDatagram(request, telegrams);
        answer->errorCode = sendAndWait(readDatagram, request.datagramId);
        if (answer->errorCode != TEpsNetAnswerData::DATA_OK) {
            failed = true;
            break;
        }
        TEpsNetAnswerData reply;
        QVector<int> sizes;
        if (perDatagram == 1) {
            receiveAnswer(request, reply);
            sizes.append(reply.data.size());
        } else {
            receiveMultiMsg(request, reply, &sizes);
        }
        // Unlike in readPieces, nothing of a reply with an error is kept.
        if (reply.errorCode != TEpsNetAnswerData::DATA_OK) {
            answer->errorCode = reply.errorCode;
            failed = true;
            break;
        }
        const qint64 before = answer->data.size();
        int at = 0;
        // Pairs each record with the block it answers. Records beyond the requested ones are
        // ignored; blocks without a record are asked for again by the next datagram.
        for (int k = 0; k < sizes.size() && k < wanted.size(); ++k) {
            const QList<char> rec = reply.data.mid(at, sizes.at(k));
            at += sizes.at(k);
            // A record starts with 16 bytes before its file data, with the status at 0 and the
            // byte count at 12.
            if (rec.size() < 16) {
                answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
                break;
            }
            status = le32(rec, 0);
            if (status != 0) {
                answer->errorCode = TEpsNetAnswerData::ERR_READFILE;
                break;
            }
            const quint32 count = le32(rec, 12);
            // Compared as unsigned before any conversion to int, so a count of FF FF FF FF is
            // refused here instead of turning negative in the size check below.
            if (count > quint32(MaxFileRecordBytes) || count > quint32(wanted.at(k))) {
                logger()->debug(QStringLiteral("File read record with a count of %1 for %2 bytes").arg(count).arg(wanted.at(k)));
                answer->errorCode = TEpsNetAnswerData::ERR_READFILE;
                break;
            }
            if (rec.size() != 16 + int(count)) {
                answer->errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
                break;
            }
            answer->data += rec.mid(16);
            // The following blocks were requested as if this one were full. If blocks at 0 and 200
            // were asked for and the first brings 150 bytes, appending the second would leave a
            // hole; the next datagram asks from 150.
            if (int(count) < wanted.at(k))
                break;
        }
        // Records accepted before the bad one stay in the answer, so the caller may find part of
        // the file next to the error code.
        if (answer->errorCode != TEpsNetAnswerData::DATA_OK) {
            failed = true;
            break;
        }
        // Any new byte counts as progress here. Only a run of exchanges without one, such as
        // records with a count of 0, ends the read, which keeps a file that has become shorter
        // from looping for ever.
        if (answer->data.size() > before) {
            unproductive = 0;
        } else if (++unproductive > MaxUnproductiveExchanges) {
            logger()->debug(QStringLiteral("The file stopped at %1 of %2 bytes").arg(answer->data.size()).arg(size));
            answer->errorCode = TEpsNetAnswerData::ERR_READFILE;
            failed = true;
            break;
        }
    }

    // Close: always once the file is open; after a failure on a silent or
    // aborted line only sent, not waited for. The first error is kept.
    const bool lineDown = answer->errorCode == TEpsNetAnswerData::ERR_COMMUNICATION
                       || answer->errorCode == TEpsNetAnswerData::ERR_ABORT;
    const quint32 failedStatus = status;
    // An error in a record says nothing against the line, so the close is then still exchanged;
    // only a silent or aborted line is spared the wait.
    closeFile(request, handle, *answer, !(failed && lineDown));
    status = failed ? failedStatus : 0;
    finish();
}
