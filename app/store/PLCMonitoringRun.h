#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

// The stored run of a monitoring, shared by every recorder that has worked
// on it: the one recording now and stopped ones still storing their rows.
//
// A run is created once, by whichever of its recorders first stores a batch
// (the first start's rows, or values recorded after a restart): the stored
// IDs live here, not with a recorder, so that a monitoring stopped and
// started again before its run exists records into one run. A run whose
// creation is refused is abandoned: no recorder creates it afterwards, and
// the monitoring's next start begins a run of its own.
//
// A cancel marks the run; from then on no recorder creates it or stores a
// row of it, and exactly one party deletes it once it exists: the cancel
// itself when the run was created before, or the recorder that creates it
// while the cancel comes.
//
// IDs and flags are read from any thread; creating the run is serialised by
// createLock(), taken by the workers only (never the GUI thread).
class PLCMonitoringRun
{
public:
    struct NewRun
    {
        int plcId = 0;
        QString version;
        QString name;
        QString description;
    };

    // A run to be created with the first batch stored.
    explicit PLCMonitoringRun(const NewRun& newRun);
    // A run stored already, of the value set `groupId` (and the PLCMonitoring
    // row `runId`, 0 when it has none).
    static std::shared_ptr<PLCMonitoringRun> existing(int groupId, int runId = 0);

    const NewRun& newRun() const { return m_newRun; }

    int groupId() const { return m_groupId.load(); }
    int runId() const { return m_runId.load(); }
    bool created() const { return m_groupId.load() > 0; }
    // Its creation was refused: nothing of it is ever stored.
    bool abandoned() const { return m_abandoned.load(); }
    bool cancelled() const { return m_cancelled.load(); }
    // Whether a recorder may still create it.
    bool toCreate() const { return !created() && !abandoned() && !cancelled(); }
    // A recorder found the database locked while creating it: it is created
    // once the lock is gone, however long that takes.
    bool waitsForLock() const { return m_waitsForLock.load(); }
    void setWaitsForLock() { m_waitsForLock = true; }

    // Workers: held from before the transaction that creates the run until
    // its IDs are set here (or it is abandoned).
    QMutex* createLock() { return &m_createLock; }
    // Under createLock(), after the creating transaction has committed.
    void setCreated(int groupId, int runId);
    // Under createLock(): the creation was refused.
    void abandon() { m_abandoned = true; }

    // The run is cancelled. Returns the PLCMonitoring ID the caller must
    // delete (the run exists already), else 0: a recorder creating it
    // meanwhile deletes it itself.
    int cancel();
    // A recorder that has just created the run: the ID it must delete when
    // the run was cancelled meanwhile and nobody else deletes it, else 0.
    int claimDeletion();

private:
    PLCMonitoringRun() = default;

    NewRun m_newRun;
    QMutex m_createLock;
    std::atomic<int> m_groupId{0};
    std::atomic<int> m_runId{0};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_waitsForLock{false};
    std::atomic<bool> m_deletionClaimed{false};
};
