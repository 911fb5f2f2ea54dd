#pragma once

#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringFeed.h"
#include "PLCMonitoringRun.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVector>

#include <log4qt/classlogger.h>

#include <atomic>
#include <functional>
#include <memory>

class PLC;
class PLCStructure;
class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QTimer;

// The worker of a running monitoring, living on the monitoring's thread. It
// keeps the watched structures being read, one read at a time at Low
// priority, and writes the rows the feed collects through its thread's own
// database connection: one transaction per batch, in the order of the
// offers.
//
// While another connection holds the database it keeps the rows and tries
// again from a timer, so that its thread stays free for the calls of the
// monitoring. Rows that the database refuses (disk full, read-only, a
// refused row) are given up, and the controller's lastError becomes 7; a
// database that goes on refusing them for the same reason gets one log line
// when it begins and one with their number when it ends. Once storing works
// again, a gap row of every structure that lost rows breaks its series where
// the loss began, and the series starts again as after a silence (below):
// the values lost were read from the controller, which may go on giving the
// same value, so the series does not wait for a change. A lost gap row is a
// lost row like the others: a series that a silence broke while storing
// failed gets its gap row once storing works. One break is one gap row: a
// series already ended by a gap row (stored, waiting or owed) gets no
// second one before its next value row.
//
// When no watched structure has got a fresh value for longer than the
// silence limit (the controller does not answer; the latest structure added
// has been waiting for its value that long too), every series is broken
// with a gap row after its last fresh value (and after its last row); when
// values come back, each structure's first fresh value is stored, changed
// or not, and recording goes on; a value row of the series taken before it
// (a changed value, a command's value read after the break) starts the
// series instead, and nothing is stored while paused (the resume's row
// starts it). Until then no command stores a row of a silent series
// (neither the value read before the silence, at the command's time, nor a
// second gap row). A structure added during the silence counts as silent
// from the start: it has no row, not even the first one of the add, until
// its first fresh value, which starts its series whether or not it differs
// from the value the structure held. So does a structure never read yet
// (added before the controller's first reading reached it): no command
// stores the value it holds, and its first fresh value starts its series.
//
// It writes the rows of its run (PLCMonitoringRun): the first start's value
// set and rows, the rows of a pause, a resume, an added or removed
// structure and of the stop come through its feed like the values, wait for
// a lock like them, and a command whose rows are refused is reported
// (PLCMonitoringBacklog::commandFailed). The run is created by whichever of
// its recorders stores first; a run whose creation is refused is abandoned
// and reported as a failed start. Rows of a cancelled run are not stored.
//
// Its state goes to the process-wide backlog (PLCMonitoringBacklog). When
// the monitoring stops, finish() hands it the last rows; it stores them and
// everything still waiting alone, retrying from its timer, gives up after
// the final wait, and then destroys itself and ends its thread.
class PLCMonitoringUpdater : public QObject
{
    Q_OBJECT

public:
    // Records into `run`, created with the first batch when it does not
    // exist yet; `plc` receives lastError 7 when rows are refused.
    PLCMonitoringUpdater(std::shared_ptr<PLCMonitoringFeed> feed, std::shared_ptr<PLCMonitoringRun> run, PLC* plc);
    ~PLCMonitoringUpdater() override;

    // Deletes the stored runs `monitoringIds` of `plc` on a worker of their
    // own, off the calling thread, waiting for a lock up to the final wait;
    // a failure is reported as `command`.
    static void deleteRuns(PLC* plc, const QList<int>& monitoringIds, int command);

    // Announces the worker's end to the backlog, quits its thread and
    // deletes it; the last step of finish().
    Q_INVOKABLE void destroy();
    // Takes `lastRows` after every row still waiting and stores them alone,
    // as long as the database is locked up to the final wait (or until the
    // abort flag is set); then destroys the worker. With `discard` the
    // waiting rows go instead (counted as lost unless the run is
    // cancelled), and the run is deleted when deleteWhenFinished() asked for
    // it or this worker created it as it was cancelled.
    void finish(const QVector<PLCMonitoringFeed::Row>& lastRows, bool discard = false);
    // The stored run `runId` (a cancelled run's) is deleted by this worker
    // when it finishes, before it ends; call it queued before finish().
    void deleteWhenFinished(int runId);
    // Processes nothing but what is queued before it, and forgets
    // `structure`: after a blocking call no event of the structure is left
    // in the worker.
    Q_INVOKABLE void forget(PLCStructure* structure);
    // A structure whose series the worker breaks when the controller falls
    // silent; called on the worker's thread.
    void watch(PLCStructure* structure, const QString& name);

    // Rows committed so far (any thread).
    qint64 writtenRows() const { return m_written.load(); }
    // Rows dropped so far (any thread).
    qint64 droppedRows() const { return m_dropped.load(); }
    // The worker's entry in the backlog.
    int backlogEntry() const { return m_entry; }
    // Set from any thread: a finishing worker gives up its rows at once.
    std::shared_ptr<std::atomic<bool>> abortFlag() const { return m_abort; }

    // How long a stopped monitoring's rows wait for a locked database
    // before they are given up.
    static void setFinalWait(int milliseconds);
    static int finalWait();
    // How long the database may stay locked before the page says so.
    static void setLockWindow(int milliseconds);
    // How long without any fresh value counts as a controller that does
    // not answer.
    static void setSilenceLimit(int milliseconds);
    static constexpr int RetryIntervalMs = 100;
    // The worker's connection waits this long for a lock per attempt.
    static constexpr int AttemptBusyMs = 200;
    // A gap row follows the last value of its series by this much.
    static constexpr int GapDelayMs = 100;
    // Tests: called on the recorder's thread before it creates a run.
    static void setCreateGate(const std::function<void()>& gate);

private slots:
    void onStateLastUpdateChanged();
    // Rows are waiting in the feed.
    void onStateValueChanged();
    void onRetry();
    void onRerequest();
    void onWatch();

private:
    // One transaction over the pending rows (after the gap rows owed). False
    // when the database was locked: the rows stay for the next attempt.
    bool writePending();
    // While recording: writePending(), and a retry later when rows or gap
    // rows are left.
    void attempt();
    // The thread's connection, waiting for a lock up to AttemptBusyMs.
    QSqlDatabase connection();
    bool prepareInsert();
    // The rows could not be stored and are given up; their series get a gap
    // row once storing works again. `error` goes to the log; `reason` (the
    // database's words, or one of the backlog's own reasons; `error` when
    // empty) to the user. `storage`: the database refuses them (the Failed
    // state); the log says so once per change of state, not per batch.
    void giveUp(const QString& error, bool storage, const QString& reason = QString());
    // Logs the rows given up without a line of their own since the
    // database began to refuse them.
    void reportQuietLosses();
    void reportDropped(int count, const QString& error);
    // Tells the backlog what changed.
    void publish(bool done = false);
    // The commands of `rows` could not complete, for `reason` (the
    // database's words or one of the backlog's own reasons, untranslated).
    void failCommands(const QVector<PLCMonitoringFeed::Row>& rows, const QString& reason);
    void failCommand(int command, const QString& reason);
    // The runs to delete stay stored: `error` for the log, `reason` for the
    // user.
    void failDeletion(const QString& error, const QString& reason);
    // Inside the write transaction: the run's value set and row (throws);
    // their IDs in *groupId and *runId.
    void insertRun(int* groupId, int* runId);
    // The run's value set; 0 while it is not created.
    int groupId() const { return m_run ? m_run->groupId() : 0; }
    // Rows of the run were given up before it was created: it never will
    // be, and its start failed (`error` for the log, `reason` for the user).
    void abandonRun(const QString& error, const QString& reason);
    // One transaction deleting the runs to delete. False when the database
    // was locked.
    bool deleteStoredRuns();
    // Inside the write transaction: false when the value set is gone; the
    // rows waiting for it are then dropped without counting as lost.
    bool groupExists();
    void finishStep();
    // The run is cancelled (or abandoned): nothing more of it is stored;
    // rows of an abandoned run count as lost.
    void discardRun();
    // The rows offered since the last call go to the pending ones (a
    // command's rows only as keepCommandRow() says).
    void takeFeed();
    // Whether a command's row (a stop's, a pause's, ...) is stored: not
    // when its structure was never read, nor when its series is silent and
    // its value was read before the silence.
    bool keepCommandRow(const PLCMonitoringFeed::Row& row);
    // While the controller is silent, the series `name` counts as silent
    // unless it has had a value read since the silence began: a structure
    // added during a silence has none.
    void countAsSilent(const QString& name);
    // A row for the next batch; a gap row of a series ended by a gap row
    // already is not taken.
    void appendPending(PLCMonitoringFeed::Row row);

    std::shared_ptr<PLCMonitoringFeed> m_feed;
    std::shared_ptr<PLCMonitoringRun> m_run; // null for a worker deleting runs
    PLCMonitoringBacklog* m_backlog;
    int m_entry;
    QVector<PLCMonitoringFeed::Row> m_pending;
    std::unique_ptr<QSqlQuery> m_insert;
    // Whether the run's value set still exists: a stopped monitoring still
    // storing may see its stored run deleted (cancelled, or deleted from
    // the list), and its rows must not outlive it.
    std::unique_ptr<QSqlQuery> m_groupExists;
    bool m_shortWaits = false; // the connection's wait is set
    QTimer* m_retryTimer;
    QTimer* m_rerequestTimer;
    QTimer* m_watchTimer;
    QSet<PLCStructure*> m_rerequest; // read again when the timer fires
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_dropped{0};

    // Storing: since when the database is locked (invalid: it is not), and
    // the gap row owed to each series that lost rows (its first lost time).
    QElapsedTimer m_lockedSince;
    PLCMonitoringBacklog::Store m_store = PLCMonitoringBacklog::Storing;
    QString m_reason;
    QHash<QString, qint64> m_gapsOwed;
    qint64 m_unreported = 0;
    qint64 m_quietlyDropped = 0;
    PLCMonitoringBacklog::Report m_published;
    // Commands that failed since the last report.
    QList<int> m_failed;
    QString m_failure;

    bool m_created = false; // the run was created since the last report
    bool m_holdingCreateLock = false; // within the transaction creating it

    // Stored runs to delete (a cancelled run, runs deleted from the list),
    // and the command that asked for it.
    QList<int> m_deleteIds;
    int m_deleteCommand = 0;
    bool m_discard = false;
    bool m_deleted = false;

    // The controller's answers: when the last fresh value came, and the
    // structures seen (name by structure).
    QElapsedTimer m_sinceFresh;
    qint64 m_lastFreshMs = 0;
    QHash<PLCStructure*, QString> m_watched;
    // When each structure last got a fresh value (m_clock's time): one that
    // gets none for a while is asked for again, in case its read was lost.
    QElapsedTimer m_clock;
    QHash<PLCStructure*, qint64> m_freshAt;
    // When the latest structure began to be watched (m_clock's time): the
    // controller is silent only once that one, too, has waited for a value
    // for the whole limit. A structure replaced by a copy of itself before
    // its read came back asked nothing the controller could leave unanswered.
    qint64 m_lastWatchedAt = 0;
    // The series broken by a silence or by rows lost to a failed store,
    // whose next value row starts them again: the next value read is
    // stored, changed or not, unless a value row of the series is taken for
    // storing before it (by name: command rows come by name).
    QSet<QString> m_restartOwed;
    // The command whose row of a structure never read was not stored: the
    // row that starts its series stands for it.
    QHash<QString, int> m_restartCommand;
    // The series whose latest row is a gap row: stored, waiting, or owed
    // after a failed store. A further gap row breaks nothing and is not
    // taken; the next value row of the series ends it.
    QSet<QString> m_broken;
    // The same, leaving the pending rows out: the series whose last row
    // stored or owed is a gap row. Rows of such a series that are refused
    // are behind that gap already and owe none of their own; the series
    // starts again once storing works (m_restartWhenStored).
    QSet<QString> m_brokenBeforePending;
    QSet<QString> m_restartWhenStored;
    // When each series last got a value through the feed.
    QHash<QString, qint64> m_lastOfferedMs;
    // The time of each series' latest row taken for storing.
    QHash<QString, qint64> m_lastRowMs;
    bool m_silent = false;
    qint64 m_silentSinceMs = 0; // the last fresh value before the silence
    // The series broken by a silence's gap row, and those of structures
    // added during the silence, that have had no fresh value since (by
    // name: their command rows come by name).
    QSet<QString> m_silentSeries;

    // Finishing after the monitoring stopped.
    bool m_finishing = false;
    QElapsedTimer m_finishingFor;
    std::shared_ptr<std::atomic<bool>> m_abort;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
