#pragma once

#include "PLCMonitoringFeed.h"
#include "PLCMonitoringRun.h"
#include "PLCStructure.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

#include <log4qt/classlogger.h>

#include <atomic>
#include <memory>

class PLC;
class PLCMonitoringUpdater;
class SEHThread;

// One monitoring run of a controller record: a named set of watched states
// whose every new value is stored, with its time, as a PLCStruct row of the
// run's value set while the controller is connected.
//
// The run owns copies of the watched structures. The first start() creates
// the value set, the PLCMonitoring row and the first value of every
// structure; from then on a worker on a thread of its own at the lowest
// priority writes one row per value change. A pause ends every series with a
// value row and a gap row; resuming starts them again.
//
// The public operations run on the GUI thread and never wait for the
// database: every row of the run (the first start's, a pause's, a resume's,
// an added or removed structure's, the stop's) and the deletion of a
// cancelled run go through the run's worker, which stores them in order and
// waits for a lock as it does for the values. A command whose rows the
// database refuses is reported by the backlog (PLCMonitoringBacklog::
// commandFailed, lastError 7) and not undone: the monitoring keeps the state
// of the last command, and the recorder breaks the series where rows were
// lost. Only a start whose run cannot be created stops.
//
// Whether the run exists is the recorders' to know (PLCMonitoringRun,
// shared by every recorder of the run, stopped ones still storing
// included): dbId() and groupId() are taken from their report that the run
// was created, and go back to 0 when a start's run could not be created.
class PLCMonitoringDb : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(int dbId READ dbId WRITE setDbId NOTIFY dbIdChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool pause READ pause WRITE setPause NOTIFY pauseChanged)
    Q_PROPERTY(QDateTime startTime READ startTime NOTIFY startTimeChanged)
    Q_PROPERTY(QList<PLCStructure*> paramStates READ paramStates NOTIFY paramStatesChanged)

public:
    PLCMonitoringDb(PLC* plc, const QString& name, const QString& description);
    // Stops a running monitoring (its last rows are written) and deletes the
    // watched structures.
    ~PLCMonitoringDb() override;

    virtual QString name() const;
    virtual void setName(const QString& name);
    virtual QString description() const;
    virtual void setDescription(const QString& description);
    // ID of the PLCMonitoring row; 0 before the first start.
    virtual int dbId() const;
    virtual void setDbId(int dbId);
    virtual bool pause() const;
    virtual void setPause(bool pause);
    // When the run first started; invalid until then.
    virtual QDateTime startTime() const;
    virtual void setStartTime(const QDateTime& startTime);

    PLC* plc() const { return m_plc; }
    // ID of the run's value set; 0 before the first start.
    int groupId() const { return m_groupId; }
    // Whether the recorder is at work.
    bool running() const;

    // Ends every series: a value row of each structure now, a gap row 100 ms
    // later; changes are not recorded until resumed. Without a recorder it
    // only sets pause.
    bool pauseMonitoring();
    // A value row of each structure now, then records changes again.
    bool resumeMonitoring();
    // Stops recording without last rows and deletes the stored run with its
    // values, off the GUI thread (by the run's worker, or by a worker of its
    // own when the monitoring is not running). A failure is reported as the
    // command Cancel.
    void cancel();

    // The watched structures.
    QList<PLCStructure*> paramStates() const;
    bool containsParamState(const QString& name) const;
    // False, with the caller keeping the structure, when a structure of
    // that name is watched already. Otherwise the structure is the
    // monitoring's from this moment, whatever the result; while running its
    // first row goes to the worker at once (unless paused), and the result
    // is whether it could be connected to the recorder. While the
    // controller is silent the worker stores no row of it until its first
    // fresh value (PLCMonitoringUpdater).
    bool addParamState(PLCStructure* structure);
    // Deletes the watched structure of that name. While running, its last
    // value row and a gap row go to the worker first (unless paused).
    bool removeParamState(const QString& name);

    // How long the first start waits for fresh values of the structures
    // (30 s unless set).
    int startTimeout() const { return m_startTimeoutMs; }
    void setStartTimeout(int milliseconds) { m_startTimeoutMs = milliseconds; }

    // How long stop() waits for the worker to store the last rows.
    static constexpr int StopWaitMs = 300;

public slots:
    // Starts recording. The first start waits for a fresh value of every
    // structure (read at High priority, at most startTimeout()), then has
    // the worker store the value set, the PLCMonitoring row and the first
    // rows in one transaction; it waits a moment for that (dbId() is set
    // then, or once a lock lets the worker create the run). Without fresh
    // values nothing is stored: false, lastError 2. The wait for the values
    // serves the thread's events (user input excluded) and ends early when
    // the controller is or goes off-line or the program is shutting down
    // (EventLoopWait::requestShutdown(): logged, nothing created); a
    // monitoring deleted by them
    // returns false without touching anything of itself.
    bool start();
    // Ends the recording: the last value row of each structure (unless
    // paused) goes to the worker, which stores it after every row still
    // waiting and then ends. Waits StopWaitMs at most for that; a locked
    // database keeps the worker going alone (PLCMonitoringBacklog). False
    // when rows were given up within the wait. Nothing happens when not
    // running.
    bool stop();

signals:
    void nameChanged(QString name);
    void descriptionChanged(QString description);
    void dbIdChanged(int dbId);
    void runningChanged(bool running);
    void pauseChanged(bool pause);
    void startTimeChanged(QDateTime startTime);
    void paramStatesChanged(QList<PLCStructure*> paramStates);

protected slots:
    void onPLCIsOnlineChanged(bool isOnline);

private slots:
    void onRunCreated(int entry, int groupId, int runId);
    void onCommandFailed(int entry, PLC* plc, int command, const QString& reason);

protected:
    // While running: the structure's first row (unless paused) goes to the
    // worker, and it is connected to the recorder (false when that fails).
    bool connectParamState(PLCStructure* structure, const QDateTime& time);
    // While running: disconnected from the recorder; its value row and a
    // gap row 100 ms later go to the worker (unless paused).
    bool disconnectParamState(PLCStructure* structure, const QDateTime& time);

private:
    // Waits until every structure holds a value read after `since`; false
    // when the bound passes, the controller is off-line or this monitoring
    // is deleted meanwhile.
    bool waitForFreshValues(const QDateTime& since);
    // A value row of every structure at `time`, and with `gaps` a gap row of
    // each GapDelayMs later.
    QVector<PLCMonitoringFeed::Row> commandRows(const QDateTime& time, int command, bool gaps) const;
    // A row of the structure's current value of a command, for the worker,
    // with the time the value was read.
    static PLCMonitoringFeed::Row commandRow(PLCStructure* structure, const QDateTime& time, int command);
    // The gap row GapDelayMs after a command's value row.
    static PLCMonitoringFeed::Row gapRowAfter(const PLCMonitoringFeed::Row& valueRow);
    // Ends the worker: it stores `lastRows` after everything waiting, or,
    // with `discard`, deletes the run instead. False when rows were given up
    // within the short wait.
    bool endRecorder(const QVector<PLCMonitoringFeed::Row>& lastRows, bool discard);
    bool connectToRecorder(PLCStructure* structure);
    // With `drain`, nothing of the structure is left in the worker after it
    // returns; stop() has the worker go instead.
    void disconnectFromRecorder(PLCStructure* structure, bool drain = true);
    void deleteStructure(PLCStructure* structure);

    QPointer<PLC> m_plc;
    QString m_name;
    QString m_description;
    int m_dbId = 0;
    bool m_pause = false;
    QDateTime m_startTime;
    int m_groupId = 0;
    SEHThread* m_thread = nullptr;
    PLCMonitoringUpdater* m_updater = nullptr;
    QHash<QString, PLCStructure*> m_structures;
    QList<PLCStructure*> m_order; // the structures in the order they were added
    QHash<PLCStructure*, QList<QMetaObject::Connection>> m_connections;
    std::shared_ptr<PLCMonitoringFeed> m_feed; // the current run's, while running
    // The stored run, from the first start until its creation fails.
    std::shared_ptr<PLCMonitoringRun> m_run;
    int m_entry = 0; // the backlog entry of the last recorder
    QSet<int> m_entries; // the backlog entries of the run's recorders
    int m_startTimeoutMs = 30000;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
