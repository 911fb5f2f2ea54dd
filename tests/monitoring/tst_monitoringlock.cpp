// Every monitoring command while another connection holds the database:
// the GUI thread is never held for the length of the lock, the command's
// rows are stored once it ends (or the run deleted), and what cannot be
// done past the final wait of a stopped recorder is reported on the page
// and in the log, with the monitoring's state saying what did happen.

#include "DatabaseLocker.h"
#include "LogCapture.h"
#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCWMonitoring.h"
#include "StallWatchdog.h"

#include <QLabel>

using namespace MonitoringTest;

namespace {

PLCMonitoringBacklog* backlog()
{
    return PLCMonitoringBacklog::instance();
}

// The GUI connection's busy timeout in the commands' tests.
constexpr int GuiBusyMs = StallWatchdog::LeastHeldMs + 1000;

} // namespace

class TestMonitoringLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandUnderLock_data();
    void commandUnderLock();
    void addUnderLockThenPauseAndStop();
    void restartWhileStopping();
    void cancelAfterStopUnderLock_data();
    void cancelAfterStopUnderLock();

private:
    Rig mRig;
};

void TestMonitoringLock::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringLock::init()
{
    QVERIFY(mRig.freshDatabase());
    QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = wal")).toString(), QStringLiteral("wal"));
    PLCMonitoringUpdater::setFinalWait(30000);
}

void TestMonitoringLock::cleanup()
{
    // Nothing of one test's recorders is left for the next.
    QVERIFY(backlog()->waitForFinishing(60000));
}

void TestMonitoringLock::commandUnderLock_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("lockMs");
    QTest::addColumn<int>("finalWaitMs");
    // The GUI connection waits GuiBusyMs for a lock here: a command held
    // for it, or for the lock, shows far beyond the watchdog's limit.
    const struct
    {
        const char* name;
        int lockMs;
        int finalWaitMs;
    } locks[] = {{"shorter than the busy timeout", StallWatchdog::LeastHeldMs, 30000},
                 {"longer than the busy timeout", GuiBusyMs + 1000, 30000},
                 {"past the final wait", StallWatchdog::LeastHeldMs, 800}};
    for (const char* command : {"start", "pause", "resume", "add", "remove", "cancel", "stop"}) {
        for (const auto& lock : locks)
            QTest::addRow("%s, %s", command, lock.name) << QString::fromLatin1(command) << lock.lockMs
                                                        << lock.finalWaitMs;
    }
}

// Each command while another connection holds the database: the GUI thread
// goes on serving events; once the lock ends the command's rows are stored
// (or its run deleted), or, past the final wait of a stopped recorder, the
// loss or the failure is on the page and in the log, and the monitoring's
// state says what did happen.
void TestMonitoringLock::commandUnderLock()
{
    QFETCH(QString, command);
    QFETCH(int, lockMs);
    QFETCH(int, finalWaitMs);
    PLCMonitoringUpdater::setFinalWait(finalWaitMs);
    PLCDb plc;
    const QStringList names = mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 3);
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
    for (const QString& name : names.mid(0, 2))
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    if (command != QLatin1String("start")) {
        QVERIFY(m->start());
        QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 10000);
        if (command == QLatin1String("resume"))
            QVERIFY(m->pauseMonitoring());
        // The first rows, and the pause's.
        QTRY_COMPARE(rows(m->groupId()).size(), command == QLatin1String("resume") ? 2 + 4 : 2);
    }
    const int id = m->dbId();
    const int group = m->groupId();
    const int before = group > 0 ? rows(group).size() : 0;
    PLCWMonitoring page(&plc);
    // The GUI connection's wait for a lock, shorter than the program's.
    QVERIFY(exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(GuiBusyMs)));

    LogCapture log;
    DatabaseLocker locker(mRig.databaseFile());
    QVERIFY(locker.locked());
    // The command itself included.
    StallWatchdog watchdog;
    if (command == QLatin1String("start")) {
        QVERIFY(m->start());
    } else if (command == QLatin1String("pause")) {
        QVERIFY(m->pauseMonitoring());
    } else if (command == QLatin1String("resume")) {
        QVERIFY(m->resumeMonitoring());
    } else if (command == QLatin1String("add")) {
        QVERIFY(m->addParamState(Rig::copyOf(plc, names.at(2))));
    } else if (command == QLatin1String("remove")) {
        QVERIFY(m->removeParamState(names.at(1)));
    } else if (command == QLatin1String("cancel")) {
        // As the main window cancels.
        m->cancel();
        plc.deleteActiveMonitoring();
    } else if (command == QLatin1String("stop")) {
        plc.deleteActiveMonitoring();
    }
    QTest::qWait(lockMs);
    locker.release();
    QVERIFY(backlog()->waitForFinishing(30000));
    QTest::qWait(200);
    const qint64 longest = watchdog.longestMs();
    // Held for the lock, the thread would be held for min(lockMs, GuiBusyMs).
    QVERIFY2(longest < StallWatchdog::limitFor(StallWatchdog::LeastHeldMs),
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));

    const bool past = finalWaitMs < lockMs;
    if (command == QLatin1String("start")) {
        // Running all the while, the run is created once the lock ends.
        QVERIFY(m->running());
        QTRY_VERIFY(m->dbId() > 0);
        QTRY_COMPARE(rows(m->groupId()).size(), 2);
        QTRY_COMPARE(count("PLCMonitoring", QStringLiteral("[ID] = %1").arg(m->dbId())), 1);
    } else if (command == QLatin1String("pause")) {
        QVERIFY(m->pause());
        QTRY_COMPARE(rows(group).size(), before + 4);
        for (const QString& name : names.mid(0, 2)) {
            const QList<StoredRow> stored = rows(group, name);
            QVERIFY(stored.last().isGap());
            QVERIFY(!stored.at(stored.size() - 2).isGap());
            QCOMPARE(stored.at(stored.size() - 2).time.msecsTo(stored.last().time), 100);
        }
    } else if (command == QLatin1String("resume")) {
        QVERIFY(!m->pause());
        QTRY_COMPARE(rows(group).size(), before + 2);
    } else if (command == QLatin1String("add")) {
        QVERIFY(m->containsParamState(names.at(2)));
        QTRY_COMPARE(rows(group, names.at(2)).size(), 1);
    } else if (command == QLatin1String("remove")) {
        QVERIFY(!m->containsParamState(names.at(1)));
        QTRY_COMPARE(rows(group).size(), before + 2);
        QVERIFY(rows(group, names.at(1)).last().isGap());
    } else if (command == QLatin1String("cancel") && !past) {
        QCOMPARE(count("PLCMonitoring", QStringLiteral("[ID] = %1").arg(id)), 0);
        QCOMPARE(rows(group).size(), 0);
        QVERIFY(page.statusLabel()->text().isEmpty());
    } else if (command == QLatin1String("cancel")) {
        // The run stays stored, and the page and the log say so.
        QCOMPARE(count("PLCMonitoring", QStringLiteral("[ID] = %1").arg(id)), 1);
        QCOMPARE(rows(group).size(), before);
        QTRY_VERIFY2(page.statusLabel()->text().startsWith(
                         QStringLiteral("Zrušení monitoringu se nezdařilo: database is locked")),
                     qPrintable(page.statusLabel()->text()));
        QCOMPARE(plc.lastError(), 7);
        QVERIFY(log.contains(QStringLiteral("The stored monitoring runs %1 were not deleted: database is locked").arg(id)));
    } else if (command == QLatin1String("stop") && !past) {
        QCOMPARE(rows(group).size(), before + 2);
        QCOMPARE(backlog()->status(&plc).lost, 0);
    } else if (command == QLatin1String("stop")) {
        QCOMPARE(rows(group).size(), before);
        QCOMPARE(backlog()->status(&plc).lost, 2);
        QTRY_VERIFY(page.statusLabel()->text().contains(QStringLiteral("Neuložené hodnoty monitoringu: 2!")));
        QVERIFY(log.contains(QStringLiteral("2 monitoring rows of the group %1 were not stored: the database stayed "
                                            "locked")
                                 .arg(group)));
    }
    plc.deleteActiveMonitoring();
}

// A structure added while the database is locked, then a pause and a stop
// once it is free: the added structure is the monitoring's throughout and
// every row is stored.
void TestMonitoringLock::addUnderLockThenPauseAndStop()
{
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    const QString added = mRig.statesOfType(QStringLiteral("TS_REAL")).at(2);
    {
        DatabaseLocker locker(mRig.databaseFile());
        QVERIFY(locker.locked());
        QVERIFY(m->addParamState(Rig::copyOf(plc, added)));
        QVERIFY(m->pauseMonitoring());
        QTest::qWait(500);
    }
    QVERIFY(m->stop());
    QVERIFY(backlog()->waitForFinishing(30000));
    // The first rows, the added structure's first row, the pause's value
    // and gap rows; none at the stop of a paused run.
    QCOMPARE(rows(group).size(), 2 + 1 + 3 * 2);
    QCOMPARE(rows(group, added).size(), 3);
    QVERIFY(rows(group, added).last().isGap());
    QCOMPARE(backlog()->status(&plc).lost, 0);
    plc.deleteActiveMonitoring();
}

// Stopped while the database is locked and started again before the stopped
// recorder has stored its rows: the new recorder records, whenever the old
// one ends.
void TestMonitoringLock::restartWhileStopping()
{
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    DatabaseLocker locker(mRig.databaseFile());
    QVERIFY(locker.locked());
    m->stop();
    QVERIFY(backlog()->status(&plc).finishing);
    QVERIFY(m->start());
    locker.release();
    QVERIFY(backlog()->waitForFinishing(30000));
    const int stored = rows(group).size();
    QCOMPARE(stored, 2 + 2);
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("27.5")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(group).size(), stored + 1, 5000);
    plc.deleteActiveMonitoring();
}

void TestMonitoringLock::cancelAfterStopUnderLock_data()
{
    QTest::addColumn<bool>("created");
    QTest::newRow("the run not created yet") << false;
    QTest::newRow("the run created, its last rows waiting") << true;
}

// Stopped without the window (the controller went off-line) while the
// database is locked, then cancelled: once the lock ends, nothing of the run
// is stored, whether the stopped recorder had still to create it or only to
// store its last rows.
void TestMonitoringLock::cancelAfterStopUnderLock()
{
    QFETCH(bool, created);
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
    for (const QString& name : mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 2))
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    if (created) {
        QVERIFY(m->start());
        QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 10000);
        QTRY_COMPARE(rows(m->groupId()).size(), 2);
    }
    DatabaseLocker locker(mRig.databaseFile());
    QVERIFY(locker.locked());
    if (!created)
        QVERIFY(m->start());
    // As when the controller goes off-line.
    m->stop();
    QVERIFY(backlog()->status(&plc).finishing);
    // As the main window cancels.
    m->cancel();
    plc.deleteActiveMonitoring();
    QTest::qWait(300);
    locker.release();
    QVERIFY(backlog()->waitForFinishing(30000));
    QCOMPARE(count(QStringLiteral("PLCMonitoring")), 0);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
}

QTEST_MAIN(TestMonitoringLock)
#include "tst_monitoringlock.moc"
