/*
 * Turns calls from other threads into commands for an EPSNET client that lives in a thread of its
 * own. Each operation packs its arguments into a parameter block, with numbers low byte first, and
 * passes it through send(), which gives it to the client and returns the id. Construction starts
 * the thread, moves the client there and runs its init before connecting its signals. Destruction
 * aborts, quits the client in its thread, joins the thread and waits for callers to leave before
 * it deletes anything.
 */
#include "EpsNetBytes.h"
#include "TEpsNetManager.h"

#include "SEHThread.h"
#include "TEpsNetComm.h"
#include "TecoRouteComm.h"

#include <QMutexLocker>
#include <QTextCodec>

namespace {

QByteArray to8Bit(const QString& text)
{
    // Looked up once, on first use; the language makes this initialisation safe between threads.
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

void appendLe16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void appendLe32(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF)).append(char(v >> 24));
}

// Three bytes that open each memory command: register 4 with offset 300 gives 04 2C 01.
QByteArray memoryParams(uchar reg, ushort offset)
{
    QByteArray p;
    p.append(char(reg));
    appendLe16(p, offset);
    return p;
}

} // namespace

TEpsNetManager::TEpsNetManager(const QString& host, quint16 port, quint8 sourceAddr, quint8 destAddr, int timeoutMs)
{
    registerEpsNetMetaTypes();
    mThread = new SEHThread("Kelmaris");
    mThread->start(QThread::InheritPriority);
    mComm = new TEpsNetComm(host, port, sourceAddr, destAddr, timeoutMs);
    start();
}

TEpsNetManager::TEpsNetManager(TecoRouteComm* route, quint8 sourceAddr, quint8 destAddr, int timeoutMs)
{
    registerEpsNetMetaTypes();
    mThread = new SEHThread("Kelmaris");
    mThread->start(QThread::InheritPriority);
    mComm = new TEpsNetComm(route, sourceAddr, destAddr, timeoutMs);
    // Qt moves an object only from the thread it lives in and only if it has no parent, so the
    // route must meet both conditions here.
    if (route)
        route->moveToThread(mThread);
    start();
}

void TEpsNetManager::start()
{
    mComm->setHomeThread(QThread::currentThread());
    mComm->moveToThread(mThread);
    // Blocks until init has run in the client's thread, so no command can get ahead of it. The
    // thread must already be started, or this would wait forever.
    QMetaObject::invokeMethod(mComm, "init", Qt::BlockingQueuedConnection);
    connect(mComm, &TEpsNetComm::answerReady, this, &TEpsNetManager::answerReady);
    connect(mComm, &TEpsNetComm::lastCommStatusChanged, this, &TEpsNetManager::lastCommStatusChanged);
}

TEpsNetManager::~TEpsNetManager()
{
    // A wait under way ends at its next slice; commands still queued run into
    // the abort at once. The client is deleted once its thread has ended, so
    // that nothing of it runs while it goes, and once every caller has left
    // (one still waiting for the relay's mutex gets ERR_ABORT at once).
    mComm->abort();
    // Waits for the client's thread, so the manager must not be destroyed from that thread: the
    // call would wait for itself.
    QMetaObject::invokeMethod(mComm, "quit", Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    mComm->close();
    // The acquire load pairs with the decrement in send(), so whatever a caller did with the
    // client is finished before the delete.
    while (mCallers.load(std::memory_order_acquire) > 0)
        QThread::yieldCurrentThread();
    delete mComm;
    mComm = nullptr;
    delete mThread;
    mThread = nullptr;
}

void TEpsNetManager::abort()
{
    mComm->abort();
}

int TEpsNetManager::answerWaitMs() const
{
    return mComm->answerWaitMs();
}

TEpsNetAnswerData::ErrorCodes TEpsNetManager::lastCommStatus() const
{
    return mComm->lastCommStatus();
}

int TEpsNetManager::pendingCommands() const
{
    return mComm->pendingCommands();
}

void TEpsNetManager::setSliceMs(int ms)
{
    mComm->setSliceMs(ms);
}

quint16 TEpsNetManager::send(TEpsNetCommandData& command, TEpsNetAnswerData* answer)
{
    // Counted before the client is touched, so the destructor cannot delete it under a caller that
    // is already inside.
    mCallers.fetch_add(1, std::memory_order_acq_rel);
    quint16 id;
    // Through the relay only one blocking command is in flight at a time.
    if (mComm->isRelay() && answer) {
        QMutexLocker lock(&mMutex);
        id = mComm->sendCommand(command, answer);
    } else {
        id = mComm->sendCommand(command, answer);
    }
    mCallers.fetch_sub(1, std::memory_order_acq_rel); // the last touch of this object
    return id;
}

quint16 TEpsNetManager::connectPLC(TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::CONNECT;
    return send(c, answer);
}

quint16 TEpsNetManager::setId(const QDateTime& dateTime, TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::SETID;
    // The time travels as Qt's TextDate text, which carries whole seconds only.
    c.params = to8Bit(dateTime.toString(Qt::TextDate));
    return send(c, answer);
}

quint16 TEpsNetManager::readN(uchar reg, ushort offset, int length, TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::READN;
    c.params = memoryParams(reg, offset);
    appendLe32(c.params, quint32(length));
    return send(c, answer);
}

quint16 TEpsNetManager::readN(int count, const int* regs, const int* offsets, const int* lengths,
                              TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::READN;
    // Areas follow each other without a count or separator, seven bytes each: two areas make 14
    // bytes.
    for (int i = 0; i < count; ++i) {
        c.params += memoryParams(uchar(regs[i]), ushort(offsets[i]));
        appendLe32(c.params, quint32(lengths[i]));
    }
    return send(c, answer);
}

quint16 TEpsNetManager::writeN(uchar reg, ushort offset, QList<char> data, TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::WRITEN;
    c.params = memoryParams(reg, offset);
    // The count byte stops at 255 while all the data follows it. For 300 bytes the block holds
    // 304, and only its size tells the true length.
    c.params.append(char(qMin(data.size(), 255)));
    c.params += epsNetBytes(data);
    return send(c, answer);
}

quint16 TEpsNetManager::readB(uchar reg, ushort offset, uchar length, TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::READB;
    c.params = memoryParams(reg, offset);
    c.params.append(char(length));
    return send(c, answer);
}

quint16 TEpsNetManager::readBD(uchar reg, ushort offset, uchar length, TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::READBD;
    c.params = memoryParams(reg, offset);
    c.params.append(char(length));
    return send(c, answer);
}

QByteArray TEpsNetManager::readFileParams(const QString& path)
{
    // 2, the open mode 1, four bytes without meaning, then the path and its
    // NUL in a 200-byte area. A longer path is passed whole, and the client
    // refuses it without sending anything.
    QByteArray p(6, '\0');
    p[0] = 2;
    p[1] = 1;
    p += to8Bit(path);
    p.append('\0');
    // A 10-byte path makes 17 bytes and gets 189 zeros; one of 199 bytes fills the 206 exactly.
    if (p.size() < 206)
        p.append(QByteArray(206 - p.size(), '\0'));
    return p;
}

quint16 TEpsNetManager::readFile(const QString& path, TEpsNetAnswerData* answer)
{
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::READ_FILE;
    c.params = readFileParams(path);
    return send(c, answer);
}
