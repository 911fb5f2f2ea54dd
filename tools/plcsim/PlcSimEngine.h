#ifndef PLCSIMENGINE_H
#define PLCSIMENGINE_H

#include "PlcSimFault.h"
#include "PlcSimMemoryAgent.h"
#include "PlcSimRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

/// The simulated controller: memory areas, clock, identification, the graph
/// lock bit, the SD-card file service, a log of every request and scripted
/// faults. Transport-free and thread-safe: a front (UDP, the relay) hands it
/// request datagrams and sends back what it answers.
class PlcSimEngine
{
public:
    static constexpr int MemorySize = 65536;
    static constexpr quint8 IdentRegister = 3;
    static constexpr quint16 IdentOffset = 0;
    static constexpr quint8 ClockRegister = 2;
    static constexpr quint16 ClockOffset = 5;
    static constexpr int ClockSize = 8;
    /// Most file bytes one read-block answer carries.
    static constexpr int MaxFileBlock = 200;

    /// What to send back for one request.
    struct Reply
    {
        QByteArray datagram;  // empty: no answer
        int delayMs = 0;
        int copies = 1;
        int requestIndex = 0; // the request's index in the log
    };

    PlcSimEngine();
    PlcSimEngine(const PlcSimEngine&) = delete;
    PlcSimEngine& operator=(const PlcSimEngine&) = delete;

    /// Handles one request datagram and returns the answer datagram (empty for
    /// none); the request is recorded. Timing faults are not carried out here.
    QByteArray process(const QByteArray& requestDatagram);
    /// As process(), with the delay and copies a front has to carry out;
    /// \a peer names the sender in the request log.
    Reply handle(const QByteArray& requestDatagram, const QString& peer = QString());

    // ---- memory -----------------------------------------------------------------
    /// Writes bytes at offset; what would run past the end of the area wraps to 0.
    void setMemory(quint8 reg, quint16 offset, const QByteArray& bytes);
    QByteArray memory(quint8 reg, quint16 offset, int length) const;
    /// Replaces a whole area (shorter images are zero-filled, longer cut).
    void setRegisterImage(quint8 reg, const QByteArray& image);
    QByteArray registerImage(quint8 reg) const;
    /// The 13-byte identification record: 0, device type (LE), version text.
    void setIdentification(quint16 deviceType, const QString& version);
    static QByteArray identificationRecord(quint16 deviceType, const QString& version);

    // ---- clock ------------------------------------------------------------------
    /// The controller clock runs from dateTime on (SETID sets it too).
    void setClock(const QDateTime& dateTime);
    /// Stops the clock at dateTime (for exact tests); setClock starts it again.
    void freezeClock(const QDateTime& dateTime);
    QDateTime clock() const;
    static QByteArray clockRecord(const QDateTime& dateTime);

    // ---- SD card ----------------------------------------------------------------
    /// The directory that stands for the controller's SD card.
    void setSdCardDir(const QString& dir);
    QString sdCardDir() const;
    /// The bytes READ_FILE of \a path gives (a file or a directory listing);
    /// false when the path names nothing. Paths are case-insensitive.
    bool readSdPath(const QString& path, QByteArray* content) const;
    /// READ_FILE of \a path (case-insensitive, exactly as written) gives
    /// \a content, whatever the SD-card directory holds: for listings and files
    /// that a directory cannot show (crafted lines, unreadable entries).
    void setSdEntry(const QString& path, const QByteArray& content);
    void clearSdEntries();
    int openFileCount() const;

    // ---- faults -----------------------------------------------------------------
    /// Applies \a fault to the answer of the nth request from now (0: the next).
    void addFault(const PlcSimFault& fault, int nth = 0);
    /// Applies \a fault to every answer until clearFaults().
    void addPersistentFault(const PlcSimFault& fault);
    void clearFaults();
    /// Which requests a counted fault waits for: one with a telegram of
    /// \a service (READN 0x0B, WRITEN 0x0C, ...; -1 any) that, when \a reg is
    /// not -1, touches the byte at \a reg : \a offset.
    struct RequestMatch
    {
        int service = -1;
        int reg = -1;
        int offset = 0;
        bool matches(const PlcSimRequest& request) const;
        /// "SERVICE", "REG:OFFSET" or "SERVICE:REG:OFFSET", SERVICE one of
        /// readn, readb, writen, readbd, file (e.g. "writen", "4:0x10044").
        static bool parse(const QString& text, RequestMatch* match);
    };
    /// Applies \a fault to the answers of the next \a count requests that
    /// match (a refused or lost write of one structure, a read that never
    /// comes back); cleared by clearFaults().
    void addMatchedFault(const PlcSimFault& fault, const RequestMatch& match, int count = 1);
    /// A line of \a ms milliseconds one way: every answer leaves 2 × \a ms
    /// after its request came in (0, the default: at once).
    void setLatencyMs(int ms);
    int latencyMs() const;

    // ---- agents -----------------------------------------------------------------
    /// \a agent (not owned) sees every memory request from now on.
    void addAgent(PlcSimMemoryAgent* agent);
    void removeAgent(PlcSimMemoryAgent* agent);
    /// Applies \a fault to the answer of the next READN request that reads
    /// the byte at \a offset of register \a reg; once.
    void addReadFault(const PlcSimFault& fault, quint8 reg, quint16 offset);

    // ---- request log -----------------------------------------------------------
    QList<PlcSimRequest> requests() const;
    /// Requests seen so far (the log keeps only the latest ones, see setRequestLogLimit).
    int requestCount() const;
    /// Keeps at most \a limit requests in the log (default 10000), dropping the oldest.
    void setRequestLogLimit(int limit);
    void clearRequests();
    /// Parses a request datagram (no side effects).
    static PlcSimRequest parseRequest(const QByteArray& datagram);

private:
    struct OpenFile
    {
        QByteArray content;
    };

    QByteArray& area(quint8 reg);
    QByteArray readMemoryLocked(quint8 reg, quint16 offset, int length) const;
    QByteArray answerTelegram(const PlcSimTelegram& t, int index, const QList<PlcSimFault>& faults);
    QByteArray fileService(const PlcSimTelegram& t, int index, const QList<PlcSimFault>& faults);
    bool sdContentLocked(const QString& path, QByteArray* content) const;
    bool resolveSdPath(const QString& path, QString* absolute, bool* isDir, QString* canonical) const;
    QDateTime clockLocked() const;

    mutable QMutex mMutex;
    QHash<quint8, QByteArray> mAreas;
    qint64 mClockOffsetMs = 0;
    bool mClockFrozen = false;
    QDateTime mFrozenClock;
    QString mSdDir;
    QHash<QString, QByteArray> mSdEntries; // by lower-cased path
    QHash<quint32, OpenFile> mOpenFiles;
    quint32 mNextHandle = 1;
    QMap<int, QList<PlcSimFault>> mScheduledFaults; // by absolute request index
    QList<PlcSimFault> mPersistentFaults;
    struct MatchedFault
    {
        PlcSimFault fault;
        RequestMatch match;
        int remaining = 0;
    };
    QList<MatchedFault> mMatchedFaults;
    QList<PlcSimMemoryAgent*> mAgents;
    QList<PlcSimRequest> mRequests;
    int mRequestsSeen = 0;
    int mRequestLogLimit = 10000;
    int mLatencyMs = 0;
};

#endif // PLCSIMENGINE_H
