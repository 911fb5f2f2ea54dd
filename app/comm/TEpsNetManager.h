#ifndef TEPSNETMANAGER_H
#define TEPSNETMANAGER_H

#include "TEpsNetAnswerData.h"
#include "TEpsNetCommandData.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class SEHThread;
class TEpsNetComm;
class TecoRouteComm;

/// The front of the communication with one connected controller. It owns the
/// communication thread and the EPSNET client living in it; any other thread
/// hands commands over through the operations below. Each returns the
/// command's 16-bit id. With an answer record the call blocks until the
/// command has run and the record holds its result; without one it returns
/// at once and the result arrives through answerReady.
class TEpsNetManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TEpsNetAnswerData::ErrorCodes lastCommStatus READ lastCommStatus NOTIFY lastCommStatusChanged)

public:
    /// Direct connection over UDP to a numeric IP address.
    TEpsNetManager(const QString& host, quint16 port, quint8 sourceAddr, quint8 destAddr, int timeoutMs);
    /// Connection through a logged-in relay client; the manager moves it to
    /// the communication thread while connected but never deletes it.
    TEpsNetManager(TecoRouteComm* route, quint8 sourceAddr, quint8 destAddr, int timeoutMs);
    /// Aborts a wait under way, closes the connection and ends the thread.
    ~TEpsNetManager() override;

    quint16 connectPLC(TEpsNetAnswerData* answer = nullptr);
    quint16 setId(const QDateTime& dateTime, TEpsNetAnswerData* answer = nullptr);
    quint16 readN(uchar reg, ushort offset, int length, TEpsNetAnswerData* answer = nullptr);
    /// Several areas in one command: item i is register regs[i] (low 8 bits),
    /// offset offsets[i] (low 16 bits), length lengths[i].
    quint16 readN(int count, const int* regs, const int* offsets, const int* lengths,
                  TEpsNetAnswerData* answer = nullptr);
    /// Data of any length: what does not fit one telegram goes out in
    /// consecutive writes.
    quint16 writeN(uchar reg, ushort offset, QList<char> data, TEpsNetAnswerData* answer = nullptr);
    quint16 readB(uchar reg, ushort offset, uchar length, TEpsNetAnswerData* answer = nullptr);
    /// Tests and takes bit \a length of the byte at \a offset: the answer's
    /// first byte is non-zero when the bit was taken.
    quint16 readBD(uchar reg, ushort offset, uchar length, TEpsNetAnswerData* answer = nullptr);
    /// Reads a file (or a directory listing) from the controller's SD card.
    quint16 readFile(const QString& path, TEpsNetAnswerData* answer = nullptr);

    /// Thread-safe: the command under way ends at once with ERR_ABORT, and so
    /// does every command after it. For a connection that is going away.
    void abort();
    /// The longest one exchange waits for its answer.
    int answerWaitMs() const;

    virtual TEpsNetAnswerData::ErrorCodes lastCommStatus() const;
    /// Commands handed over that have not finished yet (asynchronous ones and
    /// blocking calls waiting for their answers).
    int pendingCommands() const;

    /// Wait slice of the client, 600 ms unless a test shortens it.
    void setSliceMs(int ms);
    /// Parameter block of a READ_FILE command (206 bytes for a path that fits).
    static QByteArray readFileParams(const QString& path);

signals:
    void answerReady(TEpsNetAnswerData answer);
    void lastCommStatusChanged(TEpsNetAnswerData::ErrorCodes status);

private:
    void start();
    quint16 send(TEpsNetCommandData& command, TEpsNetAnswerData* answer);

    TEpsNetComm* mComm = nullptr;
    SEHThread* mThread = nullptr;
    QMutex mMutex;
    std::atomic<int> mCallers{0}; // threads inside send()
};

#endif // TEPSNETMANAGER_H
