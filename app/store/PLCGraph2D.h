#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <log4qt/classlogger.h>

class PLC;
class PLCStrTG_GRAPH2D;
class QTimer;
class TEpsNetManager;

// Loads the points of one 2-D characteristic (a TG_GRAPH2D structure) through
// the controller's handshake: take the graph's lock (READBD of COMR's READY
// bit, own code = CODE + 1), write the wanted start (VALX) and step (STEPX),
// raise COMR's request bit, poll COMR every 100 ms until the controller clears
// it, then read the whole structure and accept the batch only when it carries
// the own code and VALX advanced past the points it returns.
//
// Every command is a blocking call of the controller's communication manager
// on the GUI thread. Each request ends in exactly one of dataReceived,
// graphLocked or commError. The controller and the structure are watched, not
// owned: a structure deleted by PLC::clear or a controller gone offline ends
// the request with commError and makes the release a no-op.
class PLCGraph2D : public QObject
{
    Q_OBJECT

public:
    // COMR bits.
    static constexpr int BitReady = 0;   // set: the graph is free
    static constexpr int BitRequest = 1; // set by the client, cleared by the controller
    // Delay of each poll of COMR.
    static constexpr int PollMs = 100;
    // Polls made before a request bit still set counts as a failure.
    static constexpr int MaxPolls = 11;
    // How long the structure's read may take once the request bit cleared.
    static constexpr int ReadTimeoutMs = 2000;

    PLCGraph2D(PLC* plc, const QString& structureName);
    // Releases a lock still held (sets READY).
    ~PLCGraph2D() override;

    // Binds the structure (once) and takes the lock. False without a signal
    // when the structure does not exist, is no 2-D characteristic or has no
    // memory to address; false after graphLocked or commError otherwise.
    bool connectGraph();
    // Asks for the batch starting at valX. With skipStepX only VALX is
    // written, else STEPX too. True when the request went out; otherwise
    // commError has been emitted.
    bool loadData(double valX, double stepX, bool skipStepX);

    // The bound structure; null before connectGraph and after the release.
    PLCStrTG_GRAPH2D* structure() const;
    QString structureName() const { return m_structureName; }
    // CODE + 1 read when the lock was taken; 0xFFFF before.
    quint16 ownCode() const { return m_ownCode; }
    bool isLocked() const { return m_locked; }
    // A request is waiting for the controller or for its batch.
    bool isBusy() const { return m_stage != Stage::Idle; }

public slots:
    // Releases the lock (sets READY) and forgets the structure; a request
    // under way ends with commError. False when no lock was held or the
    // release failed.
    bool disconnectGraph();

signals:
    void dataReceived(QVariantList values);
    // The graph is busy: READY clear, or the lock refused.
    void graphLocked();
    // A command failed, the request timed out, or the answer was not ours.
    void commError();

protected slots:
    // A read of the bound structure has been applied (its lastUpdate time).
    void onDataReady(const QDateTime& time);
    void checkProcessState();
    void onReadTimeout();

private:
    enum class Stage { Idle, Polling, Reading };

    TEpsNetManager* manager() const;
    // Blocking commands; false when the controller is offline or the
    // command failed. None of them emits a signal.
    bool readComR(quint8* comR);
    bool readCode();
    bool readBit(bool* taken);
    bool writeValue(const QString& itemName, const QVariant& value);
    bool writeComR(quint8 comR);
    bool lock();
    bool sendRequest();
    // Ends the current request with commError.
    void failRequest();
    void stopRequest();
    void forgetStructure();

    QPointer<PLC> m_plc;
    QString m_structureName;
    QPointer<PLCStrTG_GRAPH2D> m_structure;
    QMetaObject::Connection m_readyConnection;
    int m_memoryArea = 255;
    quint16 m_comRAddress = 0; // within the memory area
    quint16 m_codeAddress = 0;
    quint16 m_ownCode = 0xFFFF;
    bool m_locked = false;
    double m_valX;
    double m_stepX;
    bool m_skipStepX = false;
    int m_recheckCount = 0;
    Stage m_stage = Stage::Idle;
    QDateTime m_pollTime;    // when the last poll went out
    QDateTime m_batchFrom;   // reads stamped earlier are not the batch
    QTimer* m_pollTimer;
    QTimer* m_readTimer;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
