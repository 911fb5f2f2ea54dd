// The monitoring recorder against the in-process simulator on a copy of the
// empty database: the rows of a run through its whole life, reading a stored
// run back from a fixture, adding and removing a changing structure many
// times while recording, and database and controller failures.

#include "DuringWait.h"
#include "LogCapture.h"
#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringGapMarker.h"
#include "PLCMonitoringRow.h"
#include "PLCMonitoringSample.h"
#include "PLCMonitoringUpdater.h"
#include "PlcSimAnimator.h"
#include "StallWatchdog.h"
#include "WorkerGate.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <functional>

using namespace MonitoringTest;

class TestMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordingRows();
    void gapMarker_data();
    void gapMarker();
    void loader();
    void loaderFailures();
    void storedDateTime_data();
    void storedDateTime();
    void deleteMonitorings();
    void activeMonitoring();
    void removeAndAddWhileChanging();
    void databaseFailures();
    void firstStartWithoutValues_data();
    void firstStartWithoutValues();
    void runCannotBeCreated();
    void firstStartWaitsForItsRun();
    void cancelStartedBefore_data();
    void cancelStartedBefore();
    void copiesOfQueuedStructures_data();
    void copiesOfQueuedStructures();

private:
    // Waits until the copy holds `value`, then gives the recorder time to
    // store what it got.
    void waitForValue(PLCStrState* state, double value);

    Rig mRig;
};

void TestMonitoring::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoring::init()
{
    QVERIFY(mRig.freshDatabase());
    PLCMonitoringUpdater::setSilenceLimit(5000);
}

void TestMonitoring::cleanup()
{
    QVERIFY(!QSqlDatabase::database().rollback());
}

void TestMonitoring::waitForValue(PLCStrState* state, double value)
{
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(state->value().toDouble() - value) < 1e-3, 10000);
    QTest::qWait(200);
}

// ---- the rows of a run ----------------------------------------------------------

void TestMonitoring::recordingRows()
{
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    const QStringList reals = mRig.statesOfType(QStringLiteral("TS_REAL"));
    QVERIFY(reals.size() >= 4);
    const QStringList names = reals.mid(0, 3);

    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("Run"), QStringLiteral("Three temperatures"));
    QCOMPARE(plc.activeMonitoring(), m);
    QHash<QString, PLCStrState*> copies;
    for (const QString& name : names) {
        copies.insert(name, Rig::copyOf(plc, name));
        QVERIFY(m->addParamState(copies.value(name)));
    }
    // A second structure of a watched name is refused and stays the caller's.
    std::unique_ptr<PLCStrState> duplicate(Rig::copyOf(plc, names.first()));
    QVERIFY(!m->addParamState(duplicate.get()));
    QCOMPARE(m->paramStates().size(), 3);
    QVERIFY(m->containsParamState(names.first()));

    QSignalSpy runningSpy(m, &PLCMonitoringDb::runningChanged);
    QVERIFY(m->start());
    QVERIFY(m->running());
    QVERIFY(m->startTime().isValid());
    // The recorder creates the run, with its first rows, on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 10000);
    const int group = m->groupId();

    // One value set of this controller, one run, one first row per structure
    // at one time.
    QCOMPARE(count("PLCStructGroup"), 1);
    QCOMPARE(cell(QStringLiteral("SELECT [PLC] FROM [PLCStructGroup] WHERE [ID] = %1").arg(group)).toUInt(), plc.dbID());
    QCOMPARE(cell(QStringLiteral("SELECT [VersionSW] FROM [PLCStructGroup]")).toString(), kVersion);
    QCOMPARE(count("PLCMonitoring", QStringLiteral("[ID] = %1 AND [Name] = 'Run' AND [Description] = "
                                                   "'Three temperatures' AND [group] = %2")
                                        .arg(m->dbId())
                                        .arg(group)),
             1);
    QList<StoredRow> stored = rows(group);
    QCOMPARE(stored.size(), 3);
    QCOMPARE(cell(QStringLiteral("SELECT count(DISTINCT [DateTime]) FROM [PLCStruct]")).toInt(), 1);

    // A change is a row holding the value as read.
    PLCStrState* first = copies.value(names.first());
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("12.5")));
    waitForValue(first, 12.5);
    stored = rows(group, names.first());
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.last().value, first->initialData());
    QCOMPARE(rows(group).size(), 4);

    // Pause: a value row at t, a gap row at t + 100 ms, for every structure,
    // stored by the worker.
    QVERIFY(m->pauseMonitoring());
    QVERIFY(m->pause());
    QTRY_COMPARE(rows(group).size(), 4 + 6);
    QDateTime pausedAt;
    for (const QString& name : names) {
        stored = rows(group, name);
        QVERIFY(stored.size() >= 3);
        const StoredRow value = stored.at(stored.size() - 2);
        const StoredRow gap = stored.last();
        QVERIFY(!value.isGap());
        QVERIFY(gap.isGap());
        QCOMPARE(value.time.msecsTo(gap.time), 100);
        if (!pausedAt.isValid())
            pausedAt = value.time;
        QCOMPARE(value.time, pausedAt);
    }

    // Paused changes write nothing.
    const int beforeChange = rows(group).size();
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("13.5")));
    waitForValue(first, 13.5);
    QCOMPARE(rows(group).size(), beforeChange);

    // Resume: a value row per structure at one time, then changes again.
    QVERIFY(m->resumeMonitoring());
    QVERIFY(!m->pause());
    QTRY_COMPARE(rows(group).size(), beforeChange + 3);
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("14.5")));
    waitForValue(first, 14.5);
    QCOMPARE(rows(group).size(), beforeChange + 4);

    // Added while running: its first row at once. Removed while running: a
    // value row and a gap row 100 ms later.
    const QString extra = reals.at(3);
    QVERIFY(m->addParamState(Rig::copyOf(plc, extra)));
    QTRY_COMPARE(rows(group, extra).size(), 1);
    QVERIFY(m->removeParamState(extra));
    QVERIFY(!m->containsParamState(extra));
    QVERIFY(!m->removeParamState(extra));
    QTRY_COMPARE(rows(group, extra).size(), 3);
    stored = rows(group, extra);
    QCOMPARE(stored.size(), 3);
    QVERIFY(!stored.at(1).isGap());
    QVERIFY(stored.at(2).isGap());
    QCOMPARE(stored.at(1).time.msecsTo(stored.at(2).time), 100);

    // Stopping a paused run writes nothing.
    const int resumed = rows(group).size();
    QVERIFY(m->pauseMonitoring());
    QTRY_COMPARE(rows(group).size(), resumed + 6);
    const int paused = rows(group).size();
    QVERIFY(m->stop());
    QVERIFY(!m->running());
    QCOMPARE(rows(group).size(), paused);
    QCOMPARE(runningSpy.count(), 2);
    QCOMPARE(runningSpy.at(0).at(0).toBool(), true);
    QCOMPARE(runningSpy.at(1).at(0).toBool(), false);

    // Started again, it records into the same set without first rows; going
    // offline stops it with last rows.
    QVERIFY(m->start());
    QCOMPARE(m->groupId(), group);
    QCOMPARE(count("PLCMonitoring"), 1);
    QCOMPARE(rows(group).size(), paused);
    plc.stopCommunication();
    QTRY_VERIFY_WITH_TIMEOUT(!m->running(), 10000);
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(10000));
    QCOMPARE(rows(group).size(), paused + 3);
}

// ---- reading back -------------------------------------------------------------------

void TestMonitoring::gapMarker_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("gap");
    QTest::newRow("marker") << QByteArray(16, char(0xFF)) << true;
    QTest::newRow("16 bytes of a value") << QByteArray::fromHex("0000c8410000000000000000000000ff") << false;
    QTest::newRow("15 bytes of 0xFF") << QByteArray(15, char(0xFF)) << false;
    QTest::newRow("17 bytes of 0xFF") << QByteArray(17, char(0xFF)) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestMonitoring::gapMarker()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, gap);
    QCOMPARE(PLCMonitoringGapMarker::isGap(value), gap);
    QVERIFY(PLCMonitoringGapMarker::isGap(PLCMonitoringGapMarker::value()));
}

void TestMonitoring::loader()
{
    QVERIFY(SqlTest::execFile(QFINDTESTDATA("data/stored_run.sql")));

    PLCDb record;
    QVERIFY(record.loadFromDb(1));
    // A decoder that holds no definition file is opened for the run's.
    PLC decoder;
    QList<PLCMonitoringSample> samples;
    QVERIFY(record.loadMonitoringSamples(1, true, samples, &decoder));
    QCOMPARE(decoder.softwareVersion(), kVersion);
    PLCStrState* tOut = decoder.stateByName(QStringLiteral("T_OUT"));
    QVERIFY(tOut);

    // Every known row in time order; the unknown name is skipped.
    QStringList seen;
    for (const PLCMonitoringSample& s : samples)
        seen << s.name + QLatin1Char('@') + s.time.toString(QStringLiteral("ss.zzz"));
    QCOMPARE(seen, QStringList({"T_OUT@00.000", "T_FLOW@00.000", "T_RETURN@00.000", "T_OUT@01.000",
                                "T_FLOW@01.000", "T_OUT@01.100", "T_OUT@02.000"}));
    const PLCMonitoringSample& value = samples.at(0);
    QCOMPARE(value.value.toDouble(), 21.5);
    QVERIFY(value.text.contains(QStringLiteral("21")));
    QVERIFY(!value.unit.isEmpty());
    QVERIFY(!value.hasEnum);
    QCOMPARE(value.time, QDateTime(QDate(2025, 3, 15), QTime(10, 0, 0)));
    QVERIFY(value.id > 0);
    // The marker is a gap; 16 bytes of a value are a value.
    const PLCMonitoringSample& gap = samples.at(5);
    QVERIFY(!gap.value.isValid());
    QVERIFY(gap.text.isEmpty());
    QCOMPARE(samples.at(4).value.toDouble(), 25.0);

    // Without all, the name with a single row goes. The decoder already
    // holds the run's file: it is not opened again.
    QVERIFY(record.loadMonitoringSamples(1, false, samples, &decoder));
    QCOMPARE(decoder.stateByName(QStringLiteral("T_OUT")), tOut);
    QCOMPARE(samples.size(), 6);
    for (const PLCMonitoringSample& s : samples)
        QVERIFY(s.name != QLatin1String("T_RETURN"));

    // The streaming form stops when told.
    int seenRows = 0;
    QVERIFY(record.loadMonitoringRows(1, true, &decoder, [&seenRows](const PLCMonitoringRow& row) {
        ++seenRows;
        return !row.gap;
    }));
    QCOMPARE(seenRows, 6);
}

void TestMonitoring::loaderFailures()
{
    QVERIFY(SqlTest::execFile(QFINDTESTDATA("data/stored_run.sql")));
    PLCDb record;
    QVERIFY(record.loadFromDb(1));
    PLC decoder;
    QList<PLCMonitoringSample> samples;

    // No such run; a run of a version without definition file.
    record.setLastError(0);
    QVERIFY(!record.loadMonitoringSamples(99, true, samples, &decoder));
    QCOMPARE(record.lastError(), 1);
    record.setLastError(0);
    QVERIFY(!record.loadMonitoringSamples(2, true, samples, &decoder));
    QCOMPARE(record.lastError(), 1);

    // A database error.
    QVERIFY(exec(QStringLiteral("ALTER TABLE [PLCStruct] RENAME TO [Gone]")));
    record.setLastError(0);
    QVERIFY(!record.loadMonitoringSamples(1, true, samples, &decoder));
    QCOMPARE(record.lastError(), 7);
}

void TestMonitoring::storedDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("milliseconds") << "2025-03-15 10:20:30.456" << QDateTime(QDate(2025, 3, 15), QTime(10, 20, 30, 456));
    QTest::newRow("seconds") << "2025-03-15 10:20:30" << QDateTime(QDate(2025, 3, 15), QTime(10, 20, 30));
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("letters") << "2025-0x-15 10:20:30.456" << QDateTime();
    QTest::newRow("no day 30 in February") << "2025-02-30 10:20:30.456" << QDateTime();
    QTest::newRow("hour 24") << "2025-03-15 24:00:00.000" << QDateTime();
    QTest::newRow("T separator") << "2025-03-15T10:20:30.456" << QDateTime();
    QTest::newRow("too long") << "2025-03-15 10:20:30.4567" << QDateTime();
}

void TestMonitoring::storedDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(PLCDb::parseStoredDateTime(text), expected);
    // Written back in the form the SQL layer writes.
    QCOMPARE(PLCDb::formatStoredDateTime(expected), expected.toString(kDateTimeFormat));
}

// ---- stored sets and the active monitoring ------------------------------------------

void TestMonitoring::deleteMonitorings()
{
    QVERIFY(exec("INSERT INTO [PLC] ([ID], [DeviceType], [SerialNumber], [Name], [VersionSW]) "
                 "VALUES (1, '1F40', 'SN-1', 'A', '02.05.07')"));
    for (int g = 1; g <= 4; ++g) {
        QVERIFY(exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (%1, 1, '%2')")
                         .arg(g)
                         .arg(kVersion)));
        QVERIFY(exec(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [Value]) VALUES (%1, 'T_OUT', x'01')")
                         .arg(g)));
    }
    QVERIFY(exec("INSERT INTO [PLCMonitoring] ([ID], [Name], [group]) VALUES (10, 'a', 1), (11, 'b', 2), "
                 "(12, 'c', 3)"));
    QVERIFY(exec("INSERT INTO [PLCBackup] ([ID], [Name], [group]) VALUES (20, 'backup', 4)"));

    PLCDb plc;
    QVERIFY(plc.deleteMonitorings({10, 12, 99}));
    QVERIFY(plc.deleteMonitorings({}));
    QCOMPARE(count("PLCMonitoring"), 1);
    QCOMPARE(count("PLCMonitoring", "[ID] = 11"), 1);
    QCOMPARE(count("PLCStructGroup"), 2);
    QCOMPARE(count("PLCStruct"), 2);
    QCOMPARE(count("PLCBackup"), 1);

    QVERIFY(exec("CREATE TRIGGER [refuse] BEFORE DELETE ON [PLCStructGroup] BEGIN SELECT RAISE(ABORT, 'no'); END"));
    QVERIFY(!plc.deleteMonitorings({11}));
    QCOMPARE(plc.lastError(), 7);
    QCOMPARE(count("PLCStruct"), 2);
}

void TestMonitoring::activeMonitoring()
{
    PLCDb plc;
    QSignalSpy spy(&plc, &PLCDb::activeMonitoringChanged);
    QPointer<PLCMonitoringDb> first = plc.createMonitoring(QStringLiteral("a"), QString());
    QCOMPARE(first->name(), QStringLiteral("a"));
    QCOMPARE(first->plc(), &plc);
    QCOMPARE(first->dbId(), 0);
    QVERIFY(!first->startTime().isValid());
    // A new one replaces the old, which is deleted.
    QPointer<PLCMonitoringDb> second = plc.createMonitoring(QStringLiteral("b"), QStringLiteral("d"));
    QVERIFY(!first);
    QCOMPARE(plc.activeMonitoring(), second.data());
    plc.deleteActiveMonitoring();
    QVERIFY(!second);
    QCOMPARE(plc.activeMonitoring(), nullptr);
    plc.deleteActiveMonitoring();
    QCOMPARE(spy.count(), 4);

    // The setters announce changes only.
    PLCMonitoringDb m(&plc, QStringLiteral("x"), QString());
    QSignalSpy names(&m, &PLCMonitoringDb::nameChanged);
    m.setName(QStringLiteral("x"));
    m.setName(QStringLiteral("y"));
    QCOMPARE(names.count(), 1);
    QVERIFY(m.stop());
}

// ---- lifetime -------------------------------------------------------------------------

// The controller answers all the time: most reads of a copy end after the
// copy is removed again, before the recorder hears of them, and still count
// as answers. With a short silence limit, a recorder that counted only the
// reads of structures still watched would break the series for a silence.
// The limit stands clear above a read on a loaded machine (about 1 s was
// seen), and the churn outlasts it twice.
void TestMonitoring::removeAndAddWhileChanging()
{
    constexpr int SilenceMs = 3000;
    PLCMonitoringUpdater::setSilenceLimit(SilenceMs);
    LogCapture log(Log4Qt::Level::WARN_INT);
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    const QString name = mRig.statesOfType(QStringLiteral("TS_REAL")).first();
    // Each copy holds the controller's value: the first reading has reached
    // the original (a copy of a state never read holds no value to store).
    QVERIFY(plc.stateByName(name)->waitForInitialLoading(20000));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("churn"), QString());
    QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    QVERIFY(m->start());

    PlcSimAnimator animator(&mRig.sim.engine(), &mRig.layout);
    QString error;
    QVERIFY2(animator.addWave(name, 40.0, 300, &error), qPrintable(error));
    animator.start(5);

    int rounds = 0;
    QElapsedTimer churn;
    churn.start();
    for (int i = 0; i < 300 || churn.elapsed() < 2 * SilenceMs; ++i, ++rounds) {
        QVERIFY(m->removeParamState(name));
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
        QTest::qWait(i % 3);
    }
    QTest::qWait(100);
    animator.stop();
    QVERIFY(m->stop());
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(10000));

    QCOMPARE(log.countStartingWith(QStringLiteral("No fresh value")), 0);

    // Every removal ended the series with a value and a gap; every addition
    // began it again.
    const QList<StoredRow> stored = rows(m->groupId(), name);
    int gaps = 0;
    for (const StoredRow& row : stored)
        gaps += row.isGap() ? 1 : 0;
    QCOMPARE(gaps, rounds);
    QVERIFY(stored.size() >= 1 + 3 * rounds + 1);
    plc.deleteActiveMonitoring();
}

// ---- failures -------------------------------------------------------------------------

void TestMonitoring::databaseFailures()
{
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    const QStringList names = mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 3);
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("refused"), QString());
    for (const QString& name : names)
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    QVERIFY(m->start());
    // The recorder creates the run, with its first rows, on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->groupId() > 0, 10000);
    const int group = m->groupId();
    const int stored = rows(group).size();
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [PLCStruct] WHEN NEW.[group] = %1 "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(m->groupId())));
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();

    // Rows the worker cannot store are reported on the controller.
    plc.setLastError(0);
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("31.5")));
    QTRY_COMPARE_WITH_TIMEOUT(plc.lastError(), 7, 10000);

    // Every command whose rows are refused is reported as failed, with the
    // database's reason; the monitoring keeps the state the command gave.
    QSignalSpy failed(backlog, &PLCMonitoringBacklog::commandFailed);
    struct Step
    {
        PLCMonitoringBacklog::Command command;
        std::function<bool()> run;
        bool paused; // afterwards
    };
    const QList<Step> steps = {
        {PLCMonitoringBacklog::Pause, [m] { return m->pauseMonitoring(); }, true},
        {PLCMonitoringBacklog::Resume, [m] { return m->resumeMonitoring(); }, false},
        {PLCMonitoringBacklog::Remove, [m, &names] { return m->removeParamState(names.last()); }, false},
    };
    for (const Step& step : steps) {
        plc.setLastError(0);
        failed.clear();
        QVERIFY(step.run());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QCOMPARE(failed.first().at(2).toInt(), int(step.command));
        QVERIFY(failed.first().at(3).toString().contains(QStringLiteral("refused")));
        QCOMPARE(plc.lastError(), 7);
        QCOMPARE(backlog->status(&plc).failedCommand, int(step.command));
        // Taken in once more: nothing is undone later.
        QTest::qWait(50);
        QCOMPARE(m->pause(), step.paused);
        QVERIFY(m->running());
    }
    QVERIFY(!m->containsParamState(names.last()));
    // The stop hands the last rows to the worker, which reports the refusal.
    plc.setLastError(0);
    m->stop();
    QVERIFY(!m->running());
    QVERIFY(backlog->waitForFinishing(10000));
    QTRY_COMPARE(plc.lastError(), 7);

    // Started again (no first rows), a structure added while the database
    // refuses is the monitoring's; deleting the running monitoring is clean.
    QVERIFY(m->start());
    plc.setLastError(0);
    failed.clear();
    QVERIFY(m->addParamState(Rig::copyOf(plc, mRig.statesOfType(QStringLiteral("TS_REAL")).at(3))));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.first().at(2).toInt(), int(PLCMonitoringBacklog::Add));
    QCOMPARE(plc.lastError(), 7);
    QCOMPARE(m->paramStates().size(), 3);
    plc.setLastError(0);
    plc.deleteActiveMonitoring();
    QVERIFY(backlog->waitForFinishing(10000));
    QTRY_COMPARE(plc.lastError(), 7);
    QCOMPARE(rows(group).size(), stored);
}

void TestMonitoring::firstStartWithoutValues_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("logged");
    // Bounds long enough that a thread held for one shows far beyond the
    // stall limit.
    const QString noValue = QStringLiteral("The monitoring \"silent\" got no value of \"%1\" within %2 ms.")
                                .arg(mRig.statesOfType(QStringLiteral("TS_REAL")).first())
                                .arg(StallWatchdog::LeastHeldMs);
    const QString lost = QStringLiteral("The monitoring \"silent\" lost its controller while waiting for its first values.");
    QTest::newRow("silent controller") << "nothing" << StallWatchdog::LeastHeldMs << noValue;
    QTest::newRow("controller goes off-line") << "off-line" << 5000 << lost;
    QTest::newRow("monitoring deleted") << "monitoring deleted" << 5000 << QString();
    QTest::newRow("controller deleted") << "controller deleted" << 5000 << QString();
}

// A first start against a controller that sends no fresh values: the start
// fails, with nothing stored, once its bound has passed or at once when the
// controller goes off-line or the monitoring or the controller is deleted
// meanwhile. The GUI thread goes on serving events all the while.
void TestMonitoring::firstStartWithoutValues()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, boundMs);
    QFETCH(QString, logged);
    QPointer<PLCDb> plc = new PLCDb;
    QVERIFY(mRig.connect(*plc));
    QPointer<PLCMonitoringDb> m = plc->createMonitoring(QStringLiteral("silent"), QString());
    QVERIFY(m->addParamState(Rig::copyOf(*plc, mRig.statesOfType(QStringLiteral("TS_REAL")).first())));
    m->setStartTimeout(boundMs);
    mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    // The copy's value was read before now, even within the same millisecond.
    QTest::qWait(20);
    plc->setLastError(0);

    // What happens while the start waits.
    StallWatchdog watchdog;
    DuringWait during([&] {
        if (meanwhile == QLatin1String("off-line"))
            plc->stopCommunication();
        else if (meanwhile == QLatin1String("monitoring deleted"))
            plc->deleteActiveMonitoring();
        else if (meanwhile == QLatin1String("controller deleted"))
            delete plc.data();
    });
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m->start());
    const qint64 longest = watchdog.longestMs();
    const qint64 elapsed = clock.elapsed();
    mRig.sim.engine().clearFaults();
    QVERIFY2(longest < StallWatchdog::limitFor(boundMs),
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));
    if (meanwhile == QLatin1String("nothing"))
        QVERIFY2(elapsed >= boundMs - 20, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < boundMs / 2, qPrintable(QString::number(elapsed)));
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.errors().join(QLatin1Char('\n'))));

    QCOMPARE(plc.isNull(), meanwhile == QLatin1String("controller deleted"));
    QCOMPARE(m.isNull(), meanwhile.endsWith(QLatin1String("deleted")));
    if (plc)
        QCOMPARE(plc->lastError(), 2);
    if (m) {
        QCOMPARE(m->dbId(), 0);
        QCOMPARE(m->groupId(), 0);
        QVERIFY(!m->running());
    }
    delete plc.data();
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(10000));
    QCOMPARE(count("PLCStructGroup"), 0);
    QCOMPARE(count("PLCMonitoring"), 0);
    QCOMPARE(count("PLCStruct"), 0);
}

// The database refuses the first start's run: the start did not happen. The
// failure is reported, the monitoring stops with nothing stored, and a later
// start is a first start again.
void TestMonitoring::runCannotBeCreated()
{
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("refused"), QString());
    QVERIFY(m->addParamState(Rig::copyOf(plc, mRig.statesOfType(QStringLiteral("TS_REAL")).first())));
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [PLCMonitoring] "
                                "BEGIN SELECT RAISE(ABORT, 'no runs'); END")));
    PLCMonitoringBacklog* backlog = PLCMonitoringBacklog::instance();
    QSignalSpy failed(backlog, &PLCMonitoringBacklog::commandFailed);
    QVERIFY(m->start());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.first().at(2).toInt(), int(PLCMonitoringBacklog::Start));
    QVERIFY(failed.first().at(3).toString().contains(QStringLiteral("no runs")));
    QTRY_VERIFY(!m->running());
    QCOMPARE(m->dbId(), 0);
    QVERIFY(!m->startTime().isValid());
    QCOMPARE(plc.lastError(), 7);
    QCOMPARE(backlog->status(&plc).failedCommand, int(PLCMonitoringBacklog::Start));
    QVERIFY(backlog->waitForFinishing(10000));
    QCOMPARE(count("PLCStructGroup"), 0);
    QCOMPARE(count("PLCStruct"), 0);

    QVERIFY(exec(QStringLiteral("DROP TRIGGER [refuse]")));
    QVERIFY(m->start());
    QTRY_VERIFY(m->dbId() > 0);
    QCOMPARE(backlog->status(&plc).failedCommand, int(PLCMonitoringBacklog::NoCommand));
    QTRY_COMPARE(count("PLCStruct"), 1);
    plc.deleteActiveMonitoring();
    QVERIFY(backlog->waitForFinishing(10000));
}

// The recorder that creates the run on its thread is held back, with the
// database free, for longer than a quarter of a second: the first start
// returns once the run exists, its IDs known, serving the window's events
// meanwhile (the gate's action runs on this thread).
void TestMonitoring::firstStartWaitsForItsRun()
{
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("held"), QString());
    QVERIFY(m->addParamState(Rig::copyOf(plc, mRig.statesOfType(QStringLiteral("TS_REAL")).first())));
    {
        WorkerGate gate(&PLCMonitoringUpdater::setCreateGate, [] { QThread::msleep(400); });
        QVERIFY(m->start());
        QVERIFY(gate.acted());
    }
    QVERIFY(m->groupId() > 0);
    QVERIFY(m->dbId() > 0);
    QCOMPARE(rows(m->groupId()).size(), 1);
    plc.deleteActiveMonitoring();
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(10000));
}

void TestMonitoring::cancelStartedBefore_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("started again") << true;
    QTest::newRow("stopped") << false;
}

// A monitoring whose run was created by an earlier start is cancelled: the
// run goes with its values, whichever recorder deletes it.
void TestMonitoring::cancelStartedBefore()
{
    QFETCH(bool, running);
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("twice"), QString());
    QVERIFY(m->addParamState(Rig::copyOf(plc, mRig.statesOfType(QStringLiteral("TS_REAL")).first())));
    QVERIFY(m->start());
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 30000);
    const int id = m->dbId();
    QVERIFY(id > 0);
    QVERIFY(m->stop());
    if (running)
        QVERIFY(m->start());
    QCOMPARE(m->running(), running);
    QSignalSpy deleted(PLCMonitoringBacklog::instance(), &PLCMonitoringBacklog::runsDeleted);
    m->cancel();
    plc.deleteActiveMonitoring();
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(10000));
    QTRY_COMPARE(deleted.count(), 1);
    QCOMPARE(count("PLCMonitoring"), 0);
    QCOMPARE(count("PLCStructGroup"), 0);
    QCOMPARE(count("PLCStruct"), 0);
}

// The tree copies a structure whatever its read priority is at that moment;
// the copy sits in no read queue, so the monitoring must not take the copied
// priority for a queued read: neither the first read of its start nor the
// next reads of a structure added while it runs may get lost.
void TestMonitoring::copiesOfQueuedStructures_data()
{
    QTest::addColumn<int>("priority");
    QTest::newRow("High") << int(PLCStructure::High);
    QTest::newRow("Normal") << int(PLCStructure::Normal);
    QTest::newRow("Low") << int(PLCStructure::Low);
}

void TestMonitoring::copiesOfQueuedStructures()
{
    QFETCH(int, priority);
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    const QStringList reals = mRig.statesOfType(QStringLiteral("TS_REAL"));
    QVERIFY(reals.size() >= 2);

    // A copy taken while the original waits for its answer, which the
    // simulator holds back.
    auto copyWhileQueued = [&](const QString& name) -> PLCStrState* {
        PLCStrState* original = plc.stateByName(name);
        mRig.sim.engine().setLatencyMs(400);
        original->setUpdatePriority(PLCStructure::Priorities(priority));
        PLCStrState* copy = Rig::copyOf(plc, name);
        mRig.sim.engine().setLatencyMs(0);
        return copy;
    };

    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("copies"), QString());
    m->setStartTimeout(10000);
    PLCStrState* first = copyWhileQueued(reals.at(0));
    QCOMPARE(int(first->updatePriority()), priority);
    QVERIFY(m->addParamState(first));
    QVERIFY(m->start());

    PLCStrState* second = copyWhileQueued(reals.at(1));
    QCOMPARE(int(second->updatePriority()), priority);
    QVERIFY(m->addParamState(second));
    const int before = rows(m->groupId(), reals.at(1)).size();
    QVERIFY(mRig.setValue(reals.at(1), QString::number(10 + priority) + QStringLiteral(".5"))); // new in every row
    QTRY_VERIFY_WITH_TIMEOUT(rows(m->groupId(), reals.at(1)).size() > before, 15000);
    QVERIFY(m->stop());
    plc.deleteActiveMonitoring();
}

QTEST_GUILESS_MAIN(TestMonitoring)
#include "tst_monitoring.moc"
