#ifndef TEPSNETCOMM_H
#define TEPSNETCOMM_H

#include "EpsNetHandoff.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetCommandData.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

#include <log4qt/classlogger.h>
#include <log4qt/logger.h>

class QThread;
class QUdpSocket;
class TecoRouteComm;

/// EPSNET client of one controller, reached over UDP or through a TecoRoute
/// relay client. It lives in the controller's communication thread and runs
/// one command at a time there: the command slots are invoked by name through
/// sendCommand(). The static part builds every request byte and reads answer
/// datagrams; it has no state and no side effects.
class TEpsNetComm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TEpsNetAnswerData::ErrorCodes lastCommStatus READ lastCommStatus NOTIFY lastCommStatusChanged)
    LOG4QT_DECLARE_QCLASS_LOGGER

public:
    /// Length of one wait for an answer, in milliseconds.
    static constexpr int DefaultSliceMs = 600;
    /// A wait for an answer looks for an abort at least this often.
    static constexpr int AbortLookMs = 20;
    /// Exchanges in a row that bring no usable data before a read gives up.
    static constexpr int MaxUnproductiveExchanges = 3;
    /// Bytes of one READN piece, telegrams of one READN datagram.
    static constexpr int MaxReadPiece = 100;
    static constexpr int MaxTelegramsPerDatagram = 5;
    /// Data bytes one WRITEN telegram carries (LE = data + 8 is one byte).
    static constexpr int MaxWritePiece = 247;
    /// File reading: bytes per read request, file bytes a read record holds,
    /// the largest file accepted.
    static constexpr int MaxFileBlock = 100;
    static constexpr int MaxFileRecordBytes = 200;
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    /// UDP: the controller's numeric IP address and port.
    TEpsNetComm(const QString& host, quint16 port, quint8 sourceAddr, quint8 destAddr, int timeoutMs);
    /// Through a logged-in relay client (not owned).
    TEpsNetComm(TecoRouteComm* route, quint8 sourceAddr, quint8 destAddr, int timeoutMs);
    ~TEpsNetComm() override;

    /// Hands a command to the communication thread and returns its command id.
    /// With an answer record the call blocks until the command has run and the
    /// record is filled; without one the result comes through answerReady.
    /// Never call it with an answer record from the communication thread.
    quint16 sendCommand(TEpsNetCommandData& command, TEpsNetAnswerData* answer);
    /// Commands handed over that have not finished yet.
    int pendingCommands() const { return mHandoff.pending(); }
    /// Once the communication thread has ended: commands still waiting end
    /// with ERR_ABORT without running, later ones at once; returns when no
    /// caller is inside sendCommand() any more. The destructor calls it too.
    void close();

    /// Thread-safe: ends the wait under way at once (within AbortLookMs)
    /// with ERR_ABORT.
    void abort();
    bool isAborted() const { return mAborted.load(std::memory_order_relaxed); }
    virtual TEpsNetAnswerData::ErrorCodes lastCommStatus() const;
    bool isRelay() const { return mRoute != nullptr; }

    /// Shorter slices make the time-out paths of tests fast (thread-safe).
    void setSliceMs(int ms) { mSliceMs.store(ms > 0 ? ms : 1, std::memory_order_relaxed); }
    int sliceMs() const { return mSliceMs.load(std::memory_order_relaxed); }
    int timeoutMs() const { return mTimeoutMs; }
    /// The longest one exchange waits for its answer over UDP: ceil(timeout /
    /// slice) + 1 slices, one slice at the least.
    int answerWaitMs() const;
    /// The thread the relay client returns to when the client quits.
    void setHomeThread(QThread* thread) { mHomeThread = thread; }

    /// The next command id of the process-wide counter (1, 2, ... 65535, 0, ...).
    static quint16 takeCommandId();

protected:
    bool event(QEvent* e) override;

signals:
    void answerReady(TEpsNetAnswerData answer);
    void lastCommStatusChanged(TEpsNetAnswerData::ErrorCodes status);

public slots:
    void init();
    void quit();

private slots:
    void _CONNECT(TEpsNetCommandData request);
    void _SETID(TEpsNetCommandData request);
    void _READN(TEpsNetCommandData request);
    void _READN_MULTI_MSG(TEpsNetCommandData request);
    void _WRITEN(TEpsNetCommandData request);
    void _READB(TEpsNetCommandData request);
    void _READBD(TEpsNetCommandData request);
    void _READ_FILE(TEpsNetCommandData request);
    void _READ_FILE_MULTI_CMD(TEpsNetCommandData request);
    void _READ_FILE_MULTI_MSG(TEpsNetCommandData request);

public:
    // ---- datagrams and telegrams ----------------------------------------------
    /// Header (id, kind, 0x00, telegram byte count), the telegrams and one 0x00
    /// of padding when their length is odd.
    static QByteArray makeDatagram(const QList<char>& telegrams, quint16 datagramId, quint8 kind = 0x02);
    static QList<char> makeFixedTelegram(quint8 fc, quint8 sourceAddr, quint8 destAddr);
    static QList<char> makeVarTelegram(quint8 fc, const QList<char>& data, quint8 sourceAddr, quint8 destAddr);
    static QList<char> makeTokenTelegram(quint8 sourceAddr, quint8 destAddr);

    // ---- service messages -----------------------------------------------------
    static QList<char> pduSetTime(const QDateTime& dateTime);
    static QList<char> pduReadN(quint8 reg, quint16 offset, quint8 length);
    static QList<char> pduReadB(quint8 reg, quint16 offset, quint8 length);
    static QList<char> pduReadBD(quint8 reg, quint16 offset, quint8 length);
    static QList<char> pduWriteN(quint8 reg, quint16 offset, quint8 count, const QList<char>& data);
    /// The longest path the file open message holds (the 200-byte path area
    /// keeps one byte for the terminating zero).
    static constexpr int MaxFilePathLength = 199;
    /// File open message; empty when the path does not fit (longer than
    /// MaxFilePathLength once converted to 8-bit text).
    static QList<char> pduOpenFile(const QString& path, quint8 openMode, quint32 value);
    static QList<char> pduReadFileBlock(quint32 handle, quint32 fileOffset, quint32 count);
    static QList<char> pduCloseFile(quint32 handle);
    /// Messages that no command sends; only their bytes are fixed.
    static QList<char> pdu0E();
    static QList<char> pdu10(quint8 reg, quint16 offset, quint8 length, bool flag);
    static QList<char> pdu01(quint8 arg);

    // ---- telegram helpers -------------------------------------------------------
    /// The data bytes of one SD2 telegram (LE from its first copy); never more
    /// than the telegram holds.
    static QList<char> telegramData(const QList<char>& telegram);
    /// True when the telegram's frame check sequence is right; false for a
    /// telegram too short to hold what the check needs.
    static bool checkFcs(const QList<char>& telegram);
    /// Length of the SD2 telegram at \a pos of \a datagram (LE + 6, or 9 when
    /// LE is 3 or less); bytes beyond the end count as 0x00.
    static int telegramLength(const QByteArray& datagram, int pos);
    /// The bytes as lower-case hexadecimal digits, two per byte, no separators.
    static QString hexText(const QList<char>& bytes);

    // ---- reading answers ----------------------------------------------------------
    /// The datagram id of an answer, or -1 when it is too short to hold one.
    static int answerDatagramId(const QByteArray& datagram);
    /// Reads a single-telegram answer to \a request into \a answer. Returns
    /// false, leaving \a answer untouched, when the datagram carries a foreign
    /// id; otherwise sets the error code and appends the telegram's data.
    static bool readSingleAnswer(const QByteArray& datagram, const TEpsNetCommandData& request,
                                 TEpsNetAnswerData& answer);
    /// Reads an answer of several telegrams. As readSingleAnswer; the data of
    /// every accepted telegram is appended in order, and when
    /// \a telegramDataSizes is given it receives the data length of each.
    /// A bad telegram ends the reading; what came before it stays.
    static bool readMultiAnswer(const QByteArray& datagram, const TEpsNetCommandData& request,
                                TEpsNetAnswerData& answer, QVector<int>* telegramDataSizes = nullptr);

private:
    struct ReadPiece
    {
        quint8 reg;
        quint16 offset;
        int length;
    };

    void createSocket();
    /// Runs the handed-over commands on the communication thread.
    void runCommands();
    void invokeCommand(int method, const TEpsNetCommandData& command);
    /// Takes the next datagram id, writes it into the request and builds the datagram.
    QByteArray nextDatagram(TEpsNetCommandData& request, const QList<char>& telegrams);
    /// Sends the datagram and waits for the answer that carries \a datagramId;
    /// answers with other ids are dropped. DATA_OK when it arrived.
    int sendAndWait(const QByteArray& datagram, quint16 datagramId);
    int sendAndWaitUdp(const QByteArray& datagram, quint16 datagramId);
    int sendAndWaitRelay(const QByteArray& datagram, quint16 datagramId);
    /// Sends without waiting for the answer (a best-effort close after a failure).
    void sendOnly(const QByteArray& datagram);
    void receiveAnswer(const TEpsNetCommandData& request, TEpsNetAnswerData& answer);
    void receiveMultiMsg(const TEpsNetCommandData& request, TEpsNetAnswerData& answer, QVector<int>* sizes = nullptr);
    void finishCommand(const TEpsNetCommandData& request, TEpsNetAnswerData& answer);
    void logAnswer(const QString& text, int code);
    /// "Answer: " and the code's name.
    void logAnswer(int code);
    bool answerLogged(int code) const;
    bool silentAfterAbort() const { return mRoute && isAborted(); }

    /// One READN over any number of pieces, in datagrams of up to \a perDatagram telegrams.
    void readPieces(TEpsNetCommandData& request, TEpsNetAnswerData& answer, const QVector<ReadPiece>& pieces,
                    int perDatagram);
    void readBytes(TEpsNetCommandData& request, bool bitTest);
    void readFile(TEpsNetCommandData& request, int perDatagram, const QString& name);
    void closeFile(TEpsNetCommandData& request, quint32 handle, TEpsNetAnswerData& answer, bool exchange);

    QHostAddress mHost;
    quint16 mPort = 0;
    int mTimeoutMs = 0;
    quint8 mSourceAddr = 0;
    quint8 mDestAddr = 0;
    TecoRouteComm* mRoute = nullptr;
    QUdpSocket* mSocket = nullptr;
    std::atomic<int> mLastCommStatus{TEpsNetAnswerData::DATA_OK};
    quint16 mDatagramCounter = 0;
    std::atomic<bool> mAborted{false};
    std::atomic<int> mSliceMs{DefaultSliceMs};
    QThread* mHomeThread = nullptr;
    QByteArray mReceived; // the answer datagram of the last exchange
    EpsNetHandoff mHandoff;
    bool mRunning = false; // runCommands() is under way
};

#endif // TEPSNETCOMM_H
