#pragma once

#include "PLCMonitoringFeed.h"

#include <QObject>
#include <QSet>
#include <QVector>

#include <log4qt/classlogger.h>

#include <atomic>
#include <memory>

class PLC;
class PLCStructure;
class QSqlQuery;
class QTimer;

// The worker of a running monitoring, living on the monitoring's thread. It
// keeps the watched structures being read, one read at a time at Low
// priority, and writes the rows the feed collects through its thread's own
// database connection: one transaction per batch, in the order of the
// offers. While another connection holds the database it keeps the rows and
// tries again from a timer, so that its thread stays free for the calls of
// the monitoring; rows that the database refuses for any other reason are
// dropped with a log line, and the controller's lastError becomes 7.
class PLCMonitoringUpdater : public QObject
{
    Q_OBJECT

public:
    // `plc` receives lastError 7 (queued) when rows are refused.
    PLCMonitoringUpdater(std::shared_ptr<PLCMonitoringFeed> feed, int groupId, PLC* plc);
    ~PLCMonitoringUpdater() override;

    // Writes every pending row, waiting out a lock of another connection up
    // to `finalWaitMs`, then deletes the worker. Called blocking from the
    // monitoring's thread of birth; false when rows had to be dropped.
    Q_INVOKABLE bool destroy();
    // Processes nothing but what is queued before it, and forgets
    // `structure`: after a blocking call no event of the structure is left
    // in the worker.
    Q_INVOKABLE void forget(PLCStructure* structure);

    // Rows committed so far (any thread).
    qint64 writtenRows() const { return m_written.load(); }
    // Rows dropped so far (any thread).
    qint64 droppedRows() const { return m_dropped.load(); }

    // How long destroy() waits for a locked database before it drops rows.
    static void setFinalWait(int milliseconds);
    static constexpr int RetryIntervalMs = 100;
    // The worker's connection waits this long for a lock per attempt.
    static constexpr int AttemptBusyMs = 200;

private slots:
    void onStateLastUpdateChanged();
    // Rows are waiting in the feed.
    void onStateValueChanged();
    void onRetry();
    void onRerequest();

private:
    // One transaction over the pending rows. False when the database was
    // locked: the rows stay for the next attempt.
    bool writePending();
    bool prepareInsert();
    void reportDropped(int count, const QString& error);

    std::shared_ptr<PLCMonitoringFeed> m_feed;
    int m_groupId;
    PLC* m_plc;
    QVector<PLCMonitoringFeed::Row> m_pending;
    std::unique_ptr<QSqlQuery> m_insert;
    QTimer* m_retryTimer;
    QTimer* m_rerequestTimer;
    QSet<PLCStructure*> m_rerequest; // read again when the timer fires
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_dropped{0};

    LOG4QT_DECLARE_QCLASS_LOGGER
};
