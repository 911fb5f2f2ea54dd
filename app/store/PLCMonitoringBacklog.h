#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class PLC;
class QThread;

// What the monitoring recorders have not stored yet, for the whole process.
//
// Every recorder (PLCMonitoringUpdater) has an entry here from its start
// until its last row is stored or given up. Its worker reports, through
// queued calls, how many rows wait for the database, whether storing works,
// whether the controller answers, and the rows it had to give up. The
// monitoring page shows this for its controller; the main window asks before
// it closes while rows wait.
//
// A stopped monitoring's worker goes on alone on its thread until its rows
// are stored; the backlog keeps that thread and deletes it when it ends.
//
// Lives on the GUI thread; its operations are called there, except report()
// and the abort flags, which any thread may use.
class PLCMonitoringBacklog : public QObject
{
    Q_OBJECT

public:
    // The monitoring commands whose rows (or deletion) a worker carries
    // out; a command that cannot complete is reported by its kind.
    enum Command
    {
        NoCommand,
        Start,  // the first start: the run's value set, its row and first rows
        Pause,  // a value row and a gap row of each structure
        Resume, // a value row of each structure
        Add,    // the first row of a structure added while running
        Remove, // the value row and gap row of a structure removed while running
        Stop,   // the last row of each structure
        Cancel, // the run and its rows deleted
        Delete, // stored runs deleted from the list
    };
    // The command's name, as a message names it.
    static QString commandText(int command);

    // Why a command failed or rows were not stored, as the user reads it:
    // the database's own words ("database or disk is full", the same in
    // every language) as they are, the program's own reasons (below)
    // translated. Reasons travel untranslated, so that a text shown later
    // follows the language of that moment.
    static QString reasonText(const QString& reason);
    // The program's own reasons, untranslated.
    static const char* const EndedBeforeStored;
    static const char* const EndedBeforeDeleted;
    static const char* const StayedLocked;
    static const char* const NotOpen;
    static const char* const NoRowId;

    enum Store
    {
        Storing, // rows are stored as they come (or wait for a short lock)
        Locked,  // the database stays locked past the retry window
        Failed,  // the database refuses the rows (disk full, read-only, ...)
    };

    // What a worker tells about itself.
    struct Report
    {
        int waiting = 0;        // rows not stored yet
        Store store = Storing;
        QString reason;         // the database's error while Locked or Failed
        bool silent = false;    // no fresh value for longer than the limit
        qint64 lost = 0;        // rows given up since the last report
        bool done = false;      // the worker has ended
        // Commands that could not complete since the last report, with the
        // database's reason.
        QList<int> failed;
        QString failure;
        int groupId = 0;           // the run was created: its value set
        int runId = 0;             // and its PLCMonitoring row
        bool deleted = false;      // stored runs were deleted
        bool handedOver = false;   // a stopped monitoring's last rows are in `waiting`
    };

    // The sum over the recorders of one controller (or of all).
    struct Status
    {
        int waiting = 0;
        Store store = Storing;
        QString reason;
        bool silent = false;
        bool finishing = false; // a stopped monitoring's worker still stores rows
        qint64 lost = 0;        // rows of the current run given up
        int failedCommand = NoCommand; // the last command that could not complete
        QString failure;        // and why
    };

    // The instance; created on first use, which must be on the GUI thread.
    static PLCMonitoringBacklog* instance();

    // A new monitoring run of the controller: what the page shows of losses
    // and failures starts afresh (the log keeps the earlier ones).
    void beginRun(const PLC* plc);
    // A command of the controller's monitoring begins: an earlier failure
    // is no longer shown.
    void clearFailure(const PLC* plc);
    // A new recorder of the controller; returns its entry.
    int add(PLC* plc);
    // From the worker's thread: queued to the GUI thread.
    void report(int entry, const Report& report);
    // The worker of a stopped monitoring stores its rows alone; its thread
    // is deleted here when it ends. `abort` makes it give up at once.
    void adopt(int entry, QThread* thread, std::shared_ptr<std::atomic<bool>> abort);

    Status status(const PLC* plc) const;
    Status total() const;
    // Rows the recorder of that entry has given up so far.
    qint64 lost(int entry) const { return m_entries.value(entry).lost; }

    // The window is closing: losses from now on count as losses at exit.
    void beginShutdown();
    // Waits (serving events) until every stopped monitoring's rows are
    // stored or `boundMs` has passed; then the others give up. Returns the
    // rows given up since beginShutdown() (or since the program started).
    qint64 finishShutdown(int boundMs);
    // Waits up to `boundMs` for every stopped monitoring's rows, serving no
    // user input; true when none is left.
    bool waitForFinishing(int boundMs);
    // Waits up to `boundMs`, serving no user input, until the worker of
    // every stopped monitoring has taken its last rows, so that the count of
    // waiting rows holds them; true when all have.
    bool waitForHandOver(int boundMs);

    // While the user decides whether to wait for them, the stopped
    // monitorings' rows are not given up; once the question is answered
    // their final wait starts anew.
    void holdFinalWait();
    void restartFinalWait();
    // Whether a worker finishing since `since` has waited `boundMs` for the
    // database (any thread).
    bool finalWaitOver(const QElapsedTimer& since, int boundMs) const;

signals:
    void changed();
    // A command of the recorder of `entry` could not complete, for
    // `reason` (reasonText(), translated); `plc` is compared only (the
    // controller may be gone).
    void commandFailed(int entry, PLC* plc, int command, const QString& reason);
    // The recorder of `entry` created its run (the first start's, or one
    // started again before the run existed).
    void runCreated(int entry, int groupId, int runId);
    // Stored runs of the controller were deleted.
    void runsDeleted(PLC* plc);
    // A stopped recorder of the controller has ended: the rows it still
    // had are stored (or given up), so its run is as it stays.
    void recorderEnded(PLC* plc);
    // No stopped monitoring has rows left (all stored or given up).
    void finishingDone();

private:
    explicit PLCMonitoringBacklog(QObject* parent = nullptr);
    void apply(int entry, const Report& report);
    void threadEnded(int entry);

    struct Entry
    {
        QPointer<PLC> plc;
        const PLC* key = nullptr; // compared only; the controller may be gone
        Report last;
        int run = 0; // the controller's run the recorder belongs to
        qint64 lost = 0;
        QThread* thread = nullptr; // while finishing
        std::shared_ptr<std::atomic<bool>> abort;
    };
    struct Failure
    {
        int command = NoCommand;
        QString reason;
    };
    QHash<int, Entry> m_entries;
    QHash<const PLC*, int> m_runs;          // the current run of each controller
    QHash<const PLC*, Failure> m_failures;  // the last failed command of each
    int m_nextEntry = 1;
    qint64 m_lost = 0;
    qint64 m_lostAtShutdown = 0;
    // Where the final waits count from at the earliest (QElapsedTimer's
    // clock); the largest value holds them.
    std::atomic<qint64> m_finalWaitFrom{0};
};
