// Backups on the controller record against the demo controller on the
// simulator and a copy of the shipped empty database: what a backup stores,
// a backup whose values do not come, what a restore puts into the controller
// rule by rule, loading a backup offline, deletion, and the lists of backups
// and of stored monitoring runs.

#include "BackupTestSupport.h"
#include "DBMSqlQuery.h"
#include "DatabaseLocker.h"
#include "EventLoopWait.h"
#include "DuringWait.h"
#include "LogCapture.h"
#include "ModelMetaTypes.h"
#include "PLCMonitoringDb.h"
#include "PLCStrState.h"
#include "StallWatchdog.h"
#include "StoreTables.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <algorithm>

using namespace BackupTest;

namespace {

// The names every complete parameter backup (data type 0) must store. They are compared sorted, so
// their order here is free, but the set has to match the parameters of the shipped definition
// file: a parameter added there has to be added here too.
const QStringList kAllParams = {
    "PAR_NAME",   "PAR_SERIAL", "PSW_USER",      "PSW_SERVICE",   "PSW_MASTER", "PSW_FACTORY", "DHW_SETPOINT",
    "DHW_HYST",   "CURVE_SHIFT", "COMP_MAX_STARTS", "MODE",        "HEAT_SYSTEM", "DHW_ENABLE", "COMP_DELAY",
    "LEGIO_START", "SERVICE_DATE", "HOLIDAY_START", "IP_ADDR",     "SMS_PHONE",  "DHW_PROGRAM"};
// The same for the states (data type 1). Several tests also walk this list to wait until each
// state has its first value before they disturb the controller or the database.
const QStringList kAllStates = {"T_OUT",      "T_FLOW",     "T_RETURN",   "T_DHW",      "HP_PRESSURE", "PUMP",
                                "COMPRESSOR", "ALARM",      "COMP_POWER", "ALARM_CODE", "COMP_HOURS", "DEFROST_TIME"};

// The busy timeout of the lock tests, a lock that ends within it and one that
// outlasts it (yet not the program's busy timeout): a window held for the
// lock shows far beyond the watchdog's limit.
constexpr int ShortLockMs = StallWatchdog::LeastHeldMs;
// The lock is released by a timer on the event loop, which can fire late; the extra second keeps
// such a release inside the busy timeout.
constexpr int BusyMs = ShortLockMs + 1000;
constexpr int LongLockMs = BusyMs + 2000;

// Takes its list by value, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QStringList names(const QList<PLCStructure*>& structures)
{
    QStringList list;
    for (PLCStructure* s : structures)
        list << s->name();
    return list;
}

// Puts "Part'ial" in place of the partial kind's label.
class ApostropheTranslator : public QTranslator
{
public:
    // For any other text the null string makes Qt go on to the next translator and at last to the
    // source text, so only this one label changes.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QLatin1String(context) == QLatin1String("PLCDb") && QString::fromUtf8(sourceText) == QStringLiteral("Částečná"))
            return QStringLiteral("Part'ial");
        return QString();
    }
    // A translator that has loaded no file reports itself empty. This one has its text in code, so
    // it must say otherwise to be installed like an ordinary one.
    bool isEmpty() const override { return false; }
};

} // namespace

// The tests count whole tables, so they rely on init() and cleanup() giving each test, and each
// data row, a database without stored backups, groups or structures.
class TestBackupStore : public QObject
{
    Q_OBJECT

private slots:
    // The second definition file is made once, after the fixture is set up, and serves the "other
    // version" rows of restoreBackup(). A failed check in makeOtherVersion() returns only from
    // that method, but it still counts against initTestCase(), and Qt Test then runs none of the
    // tests.
    void initTestCase()
    {
        registerModelMetaTypes();
        mFx.initTestCase();
        makeOtherVersion();
    }
    void init() { mFx.init(); }
    void cleanup()
    {
        // A check that fails before its test resets the shutdown leaves none
        // for the tests after it.
        EventLoopWait::resetShutdown();
        mFx.cleanup();
    }

    void createBackup_data();
    void createBackup();
    void createBackupWithoutValue();
    void createBackupInterrupted_data();
    void createBackupInterrupted();
    void underALock_data();
    void underALock();
    void restoreBackup_data();
    void restoreBackup();
    void partialRestoreLevels_data();
    void partialRestoreLevels();
    void loadFromBackup();
    void deleteBackupsAndHistories();
    void backupList();
    void monitoringList();

private:
    void makeOtherVersion();

    Fixture mFx;
};

// A later definition file (02.06.00) of the same device type: without a
// serial-number structure, DHW_HYST of another kind, CURVE_SHIFT longer, and
// a parameter that 02.05.07 does not have.
void TestBackupStore::makeOtherVersion()
{
    // The environment variable must point at the source tree; without it the open check below
    // fails.
    QFile demo(qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(demo.readAll());
    // Replacing text that is not there would do nothing and leave the tests with an unchanged
    // definition. The check turns that into a failure that names the missing text, for example
    // after the shipped file has been reformatted.
    const auto replace = [&xml](const QString& from, const QString& to) {
        QVERIFY2(xml.contains(from), qPrintable(from));
        xml.replace(from, to);
    };
    // The first six digits of the file name are the software version: "02060001" is version
    // 02.06.00, the one restoreBackup() gives its inserted backup.
    replace(QStringLiteral("fileName=\"02050703\""), QStringLiteral("fileName=\"02060001\""));
    replace(QStringLiteral(" content=\"ContentSerialNumber\""), QString());
    // Only the type changes and the size stays, so when DHW_HYST is left out of a restore, its
    // type is the reason and not its length.
    replace(QStringLiteral("name=\"DHW_HYST\" type=\"TP_REAL\""), QStringLiteral("name=\"DHW_HYST\" type=\"TP_INT\""));
    // Eight bytes against the controller's six; the value restoreBackup() inserts for CURVE_SHIFT
    // has eight bytes as well.
    replace(QStringLiteral("name=\"CURVE_SHIFT\" type=\"TP_INT\" location=\"M\" address=\"65628\" size=\"6\""),
            QStringLiteral("name=\"CURVE_SHIFT\" type=\"TP_INT\" location=\"M\" address=\"65628\" size=\"8\""));
    // The section's heading comment serves as an anchor: it is kept, and the new structure goes in
    // right behind it.
    replace(QStringLiteral("  <!-- ============================== parameters ============================== -->\n"),
            QStringLiteral("  <!-- ============================== parameters ============================== -->\n"
                           "  <STRUCTURE name=\"NEW_FLAG\" type=\"TP_BOOL\" location=\"M\" address=\"65804\" size=\"1\" "
                           "vis=\"vis_Yes\" aut=\"aut_User\">\n"
                           "    <ITEM name=\"VAL\" type=\"BOOL\" address=\"65804\" size=\"1\" bit=\"0\"/>\n"
                           "  </STRUCTURE>\n"));
    // Loading checks the edited text before it is cached. The version goes into the cache alone;
    // the simulator is not given its identification, so the controller stays at 02.05.07 while a
    // backup can name 02.06.00.
    PlcSimDefLayout layout;
    QString error;
    QVERIFY2(layout.load(xml.toUtf8(), &error), qPrintable(error));
    Fixture::cacheDefinitionFile(layout.storedFile(), layout.fileName());
}

// ---- creating ------------------------------------------------------------------------

void TestBackupStore::createBackup_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("stored");

    // Parameters and states are marked together, so each row shows that the data type filters the
    // marks. HEAT_CURVE is in neither kAllParams nor kAllStates, and no row expects it to be
    // stored.
    const QStringList mixed = {"DHW_SETPOINT", "MODE", "T_OUT", "PUMP", "HEAT_CURVE"};
    // A complete backup ignores the marks: five structures are marked, yet all the parameters are
    // expected.
    QTest::newRow("all parameters") << 0 << true << mixed << kAllParams;
    QTest::newRow("marked parameters") << 0 << false << mixed << QStringList{"DHW_SETPOINT", "MODE"};
    QTest::newRow("marked states") << 1 << false << mixed << QStringList{"T_OUT", "PUMP"};
    QTest::newRow("all states") << 1 << true << QStringList() << kAllStates;
    // With nothing marked the backup still succeeds: it gets its record and its group, but no
    // structure rows.
    QTest::newRow("nothing marked") << 0 << false << QStringList() << QStringList();
}

// Makes one backup through PLCDb and then reads the tables with plain SQL, so that the stored form
// itself is checked and not only what PLCDb would read back.
void TestBackupStore::createBackup()
{
    QFETCH(int, dataType);
    QFETCH(bool, complete);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, stored);

    PLCDb plc;
    QVERIFY(mFx.connect(plc));
    // The marks sit on the structures, which exist once the controller is connected, so they are
    // set after connect() and before the backup.
    for (const QString& name : marked)
        plc.structureByName(name)->setIsSelForBackup(true);
    // A millisecond of slack, as the stored time is read back from text that is no finer than
    // milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    QVERIFY(plc.createBackup(dataType, complete, QStringLiteral("Před servisem"), QStringLiteral("Popis")));
    QCOMPARE(plc.lastError(), 0);

    QCOMPARE(count("PLCBackup"), 1);
    QSqlQuery backup(QSqlDatabase::database());
    // The inner join gives no row if the backup points to a group that does not exist, so next()
    // below also checks that link.
    QVERIFY(backup.exec("SELECT b.[Name], b.[Description], b.[Type], b.[DataType], b.[DateTime], g.[PLC], "
                        "g.[VersionSW], g.[ID] FROM [PLCBackup] b JOIN [PLCStructGroup] g ON b.[group] = g.[ID]"));
    QVERIFY(backup.next());
    QCOMPARE(backup.value(0).toString(), QStringLiteral("Před servisem"));
    QCOMPARE(backup.value(1).toString(), QStringLiteral("Popis"));
    QCOMPARE(backup.value(2).toString(), complete ? QStringLiteral("F") : QStringLiteral("P"));
    QCOMPARE(backup.value(3).toInt(), dataType);
    // The time is stored as text and must have exactly this form, milliseconds included, or it
    // does not parse.
    const QDateTime made = QDateTime::fromString(backup.value(4).toString(), "yyyy-MM-dd hh:mm:ss.zzz");
    QVERIFY(made >= before && made <= QDateTime::currentDateTime());
    QCOMPARE(backup.value(5).toUInt(), plc.dbID());
    QCOMPARE(backup.value(6).toString(), kVersion);
    const int group = backup.value(7).toInt();

    QSqlQuery rows(QSqlDatabase::database());
    QVERIFY(rows.exec(QStringLiteral("SELECT [Name], [DateTime], [Value] FROM [PLCStruct] WHERE [group] = %1").arg(group)));
    // Hides the helper names() for the rest of this test.
    QStringList names;
    while (rows.next()) {
        names << rows.value(0).toString();
        // A backup's values carry no time of their own; the one in PLCBackup holds for all of
        // them. The rows of a monitoring run, as monitoringList() inserts them, each have theirs.
        QVERIFY(rows.isNull(1));
        // The controller's bytes, exactly one image of the structure.
        QCOMPARE(rows.value(2).toByteArray(), mFx.memory(rows.value(0).toString()));
    }
    QCOMPARE(sorted(names), sorted(stored));
    // Counts the whole table, so a row written to any other group would show up here.
    QCOMPARE(count("PLCStruct"), stored.size());
}

// One state never delivers its value. The backup has to fail with error 2 and leave nothing
// behind, and while it waits it may hold neither the database nor the GUI thread.
void TestBackupStore::createBackupWithoutValue()
{
    PLCDb plc;
    QVERIFY(mFx.connect(plc));
    // Every state has its value except T_DHW, whose reads get no answer.
    for (const QString& name : kAllStates)
        QVERIFY(plc.structureByName(name)->waitForInitialLoading(LoadWaitMs));
    // Comes after the loop, which waits for T_DHW as well and would fail on it if its reads were
    // already unanswered.
    QVERIFY(mFx.silence(plc, "T_DHW"));

    // Another connection writes while the backup waits: the database is free.
    QStringList waited;
    bool otherWrote = false;
    QList<int> timeouts;
    // Stands in for the backup's own wait for a first value. It notes which structure is waited
    // for and the timeout the backup asks for, but waits for a length of its own; the false it
    // returns for T_DHW is what makes the backup give up.
    plc.setFirstValueWait([&](PLCStructure* structure, int timeoutMs) -> bool {
        waited << structure->name();
        if (structure->name() == QLatin1String("T_DHW")) {
            // Opened in the middle of the wait, on the same file, as another program would do it.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(mFx.databaseFile());
            if (other.open()) {
                QSqlQuery q(other);
                // Without a busy timeout the insert fails at once if the backup holds a lock,
                // instead of waiting until the lock has gone and hiding it.
                q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
                otherWrote = q.exec(QStringLiteral("INSERT INTO [PLC] ([DeviceType], [SerialNumber], [Name], "
                                                   "[VersionSW]) VALUES ('2A00', 'X', 'Other', '01.00.00')"));
                if (!otherWrote)
                    qWarning("%s", qPrintable(q.lastError().text()));
            }
        }
        timeouts << timeoutMs;
        // Long enough that a window held for it shows far beyond the
        // watchdog's limit.
        return structure->waitForInitialLoading(StallWatchdog::LeastHeldMs);
    });
    // Started right before the call, so that connecting and loading above do not count.
    StallWatchdog watchdog;
    QVERIFY(!plc.createBackup(1, true, QStringLiteral("B"), QString()));
    // Read before anything else, so that the checks and the removal of the connection are not
    // measured.
    const qint64 longest = watchdog.longestMs();
    // The handle and its query ended with the hook's block. Qt warns about a connection that is
    // removed while handles to it remain, so this must not move into the hook.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // The GUI thread went on serving events while it waited.
    QVERIFY2(longest < StallWatchdog::limitFor(StallWatchdog::LeastHeldMs),
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));

    QCOMPARE(plc.lastError(), 2);
    QVERIFY(otherWrote);
    // In the controller's structure order, up to the first that fails.
    QStringList order;
    // Collects the states in structure order and stops once T_DHW is in. If they come as in
    // kAllStates, the result is T_OUT, T_FLOW, T_RETURN, T_DHW, and no state behind T_DHW may have
    // been waited for.
    for (PLCStructure* s : plc.structures()) {
        if (s->classType() == Enums::ClassState && !order.contains("T_DHW"))
            order << s->name();
    }
    QCOMPARE(waited, order);
    // Each structure gets the full timeout, not what is left of a common one.
    QVERIFY(std::all_of(timeouts.cbegin(), timeouts.cend(), [](int ms) { return ms == PLCDb::FirstValueTimeoutMs; }));
    QCOMPARE(count("PLCBackup"), 0);
    QCOMPARE(count("PLCStructGroup"), 0);
    QCOMPARE(count("PLCStruct"), 0);
    // The other connection's row is still there: the failed backup did not take it back along with
    // its own work.
    QCOMPARE(count("PLC", "[DeviceType] = '2A00'"), 1);
}

void TestBackupStore::createBackupInterrupted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("controller goes off-line") << "off-line";
    QTest::newRow("controller deleted") << "deleted";
    QTest::newRow("program shutting down") << "shutdown";
}

// The backup waits for T_DHW, which gets no answer; meanwhile the controller
// goes off-line or is deleted, or the program is told to shut down. The wait
// ends at once, the backup fails with nothing stored, nothing of a deleted
// controller is touched, and a shutdown is logged as the end.
void TestBackupStore::createBackupInterrupted()
{
    QFETCH(QString, how);
    const bool deleted = how == QLatin1String("deleted");
    // On the heap because one row deletes the controller while its own createBackup() is running;
    // the QPointer then turns null, which the checks below use to tell the cases apart.
    QPointer<PLCDb> plc = new PLCDb;
    QVERIFY(mFx.connect(*plc));
    // Every other state has its value: the backup waits for T_DHW alone.
    for (const QString& name : kAllStates)
        QVERIFY(plc->structureByName(name)->waitForInitialLoading(LoadWaitMs));
    QVERIFY(mFx.silence(*plc, "T_DHW"));

    // Has to exist before createBackup(), which does not return until the wait is over. In the
    // "deleted" row the object goes away beneath a member function that is still on the stack, so
    // after its wait createBackup() must find that out before it touches any member.
    DuringWait during([&] {
        if (deleted)
            delete plc.data();
        else if (how == QLatin1String("shutdown"))
            EventLoopWait::requestShutdown();
        else
            plc->stopCommunication();
    });
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    const bool created = plc->createBackup(1, true, QStringLiteral("B"), QString());
    const qint64 took = clock.elapsed();
    // Read before the reset clears it. The reset in turn comes before the first check, because a
    // failing check leaves the function at once.
    const bool ended = EventLoopWait::shutdownRequested();
    EventLoopWait::resetShutdown();
    QVERIFY(!created);
    // Half the timeout is the proof that the interruption ended the wait and not its expiry.
    QVERIFY2(took < PLCDb::FirstValueTimeoutMs / 2, qPrintable(QString::number(took)));
    QCOMPARE(plc.isNull(), deleted);
    // A deleted controller has no error left to ask for.
    if (plc)
        QCOMPARE(plc->lastError(), 2);
    QCOMPARE(ended, how == QLatin1String("shutdown"));
    // Compared with the flag and not just required, so the message must also be absent when the
    // controller goes off-line or is deleted.
    QCOMPARE(log.contains(QStringLiteral("The backup \"B\" was ended by the shutdown while it waited for the value "
                                         "of \"T_DHW\".")),
             ended);
    // Closes the controller before the tables are counted. After the "deleted" row the pointer is
    // null, and deleting null does nothing.
    delete plc.data();
    QCOMPARE(count("PLCBackup"), 0);
    QCOMPARE(count("PLCStructGroup"), 0);
    QCOMPARE(count("PLCStruct"), 0);
}

// Another program holds the database while a backup is written or backups
// are deleted, with a busy timeout of BusyMs: the window keeps serving its
// events; a lock that ends within the timeout lets the command through, a
// longer one fails it (lastError 7) with the lock named in the log and
// nothing changed. A shutdown while the command waits (with the program's
// busy timeout, longer than the lock) ends the wait at once, with nothing
// changed.
void TestBackupStore::underALock_data()
{
    // The rows give only the circumstances; underALock() works out from them whether the command
    // must succeed.
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<int>("lockMs");
    QTest::addColumn<bool>("shutdown");
    QTest::newRow("backup, lock within the busy timeout") << false << ShortLockMs << false;
    QTest::newRow("backup, lock beyond it") << false << LongLockMs << false;
    QTest::newRow("backup, shutdown meanwhile") << false << LongLockMs << true;
    QTest::newRow("deletion, lock within the busy timeout") << true << ShortLockMs << false;
    QTest::newRow("deletion, lock beyond it") << true << LongLockMs << false;
    QTest::newRow("deletion, shutdown meanwhile") << true << LongLockMs << true;
}

void TestBackupStore::underALock()
{
    QFETCH(bool, deleting);
    QFETCH(int, lockMs);
    QFETCH(bool, shutdown);
    // In the shutdown rows the timeout is longer than the lock, so without the shutdown the
    // command would get through. Its failure can then only come from the shutdown.
    const int busyMs = shutdown ? DBMSqlDatabase::busyTimeout() : BusyMs;
    // ShortLockMs lies one second below BusyMs, so the command gets through; LongLockMs lies two
    // seconds above it, so the command fails. A shutdown fails it whatever the times.
    const bool through = lockMs < busyMs && !shutdown;

    // The worker connections copy the main one's options.
    struct BusyTimeout
    {
        // Sets the timeout for this test alone; the destructor puts the program's own back, also
        // when a check leaves the function early.
        explicit BusyTimeout(int ms) { reopen(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ms)); }
        ~BusyTimeout() { reopen(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DBMSqlDatabase::busyTimeout())); }
        static void reopen(const QString& options)
        {
            // The false asks for the connection without opening it. Connect options take effect
            // only when a connection is opened, hence the order: close, set, open.
            QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            db.close();
            db.setConnectOptions(options);
            db.open();
        }
    } busy(busyMs);

    // Declared after the timeout guard and so destroyed before it: the main connection is not
    // reopened while this controller still exists.
    PLCDb plc;
    QVERIFY(mFx.connect(plc));
    // With every value present the backup has no first value to wait for, so the time measured
    // below is spent on the lock.
    for (const QString& name : kAllStates)
        QVERIFY(plc.structureByName(name)->waitForInitialLoading(LoadWaitMs));
    // The deletion rows need something to delete: a backup with a single structure. The other rows
    // start without one.
    const int doomed = deleting ? insertBackup(int(plc.dbID()), "F", 1, {{"T_OUT", "1"}}) : 0;
    // Taken before the lock, as the state a failed command must leave unchanged.
    const QList<int> before = {count("PLCBackup"), count("PLCStructGroup"), count("PLCStruct")};

    DatabaseLocker locker(mFx.databaseFile());
    QVERIFY(locker.locked());
    // The release runs on this thread's event loop. A command that blocked the thread while
    // waiting would also hold up the release, and the lock would outlast its timeout.
    QTimer::singleShot(lockMs, [&locker] { locker.release(); });
    DuringWait during([shutdown] {
        if (shutdown)
            EventLoopWait::requestShutdown();
    });
    // Opened after the preparations, so that only messages of the command itself are counted.
    LogCapture log;
    StallWatchdog watchdog;
    QElapsedTimer clock;
    clock.start();
    const bool done = deleting ? plc.deleteBackups({doomed})
                               : plc.createBackup(1, true, QStringLiteral("Pod zámkem"), QString());
    const qint64 took = clock.elapsed();
    const qint64 longest = watchdog.longestMs();
    EventLoopWait::resetShutdown();
    // The limit is the one for the shorter lock, so a thread held for the whole of either lock
    // exceeds it.
    QVERIFY2(longest < StallWatchdog::limitFor(ShortLockMs),
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));
    // The command came back long before the lock ended, so it did not simply wait it out.
    if (shutdown)
        QVERIFY2(took < lockMs / 2, qPrintable(QString::number(took)));
    // After a shutdown the command returns while the lock is still held; the tables are counted
    // only when the timer has released it.
    QTRY_VERIFY_WITH_TIMEOUT(!locker.locked(), 2 * LongLockMs);

    QCOMPARE(done, through);
    const QList<int> after = {count("PLCBackup"), count("PLCStructGroup"), count("PLCStruct")};
    if (through) {
        QCOMPARE(plc.lastError(), 0);
        QVERIFY(log.errors().isEmpty());
        const int sign = deleting ? -1 : 1;
        // A deletion takes away one backup, one group and one structure row, so 1, 1, 1 becomes 0,
        // 0, 0. A backup adds one record, one group and a row for each of the twelve states, so 0,
        // 0, 0 becomes 1, 1, 12.
        QCOMPARE(after, (QList<int>{before[0] + sign, before[1] + sign,
                                    before[2] + (deleting ? -1 : int(kAllStates.size()))}));
    } else {
        QCOMPARE(plc.lastError(), 7);
        // The statement's error, and the database's own reason beside it.
        QCOMPARE(log.errors().size(), 1);
        // An end by shutdown is logged as information, as it was asked for; a lock that outlasts
        // the timeout is a warning.
        const QStringList messages = log.messages(shutdown ? Log4Qt::Level::INFO_INT : Log4Qt::Level::WARN_INT);
        const QString end = shutdown ? QStringLiteral(" was ended by the shutdown: database is locked")
                                     : QStringLiteral(" failed: database is locked");
        // A failed backup has its own wording, "was not stored", while a deletion says "failed".
        // After a shutdown both end alike.
        const QString backupEnd = shutdown ? end : QStringLiteral(" was not stored: database is locked");
        // Only the end of the message is compared, since what stands before it depends on the
        // command.
        QVERIFY2(std::any_of(messages.cbegin(), messages.cend(),
                             [&](const QString& m) { return m.endsWith(deleting ? end : backupEnd); }),
                 qPrintable(messages.join('\n')));
        QCOMPARE(after, before);
    }
}

// ---- restoring -----------------------------------------------------------------------

void TestBackupStore::restoreBackup_data()
{
    QTest::addColumn<QString>("backup");    // how the backup is made
    QTest::addColumn<QString>("serial");    // the receiving controller's serial number
    QTest::addColumn<int>("authorization"); // its login level
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("restored");

    // The levels are kept as int, the type of the data column, and turned back into the
    // enumeration when the controller is connected.
    const int service = Enums::aut_Service;
    const int factory = Enums::aut_Factory;
    const QStringList partial = {"DHW_SETPOINT", "CURVE_SHIFT"};
    QTest::newRow("complete, same serial") << "complete" << kSerial << service << true << 0 << kAllParams;
    // A complete backup belongs to its controller: with another serial number it is refused as a
    // whole with error 8, and even the factory level does not change that.
    QTest::newRow("complete, other serial") << "complete" << "SN-99999" << factory << false << 8 << QStringList();
    // "00000000" stands for a controller without a serial number, which accepts a complete backup
    // of its type.
    QTest::newRow("complete, no serial") << "complete" << "00000000" << service << true << 0 << kAllParams;
    // A partial backup may go to another controller. T_OUT was marked too but is a state, so a
    // parameter backup does not contain it.
    QTest::newRow("partial, other serial") << "partial" << "SN-99999" << factory << true << 0 << partial;
    // Both are user-level parameters: a service technician sees and edits them.
    QTest::newRow("partial, service level") << "partial" << kSerial << service << true << 0 << partial;
    // One of the four structures is left: DHW_HYST has another type, CURVE_SHIFT another size, and
    // NEW_FLAG does not exist in the controller. Each is skipped by itself and the restore still
    // succeeds.
    QTest::newRow("other version: type, size, missing") << "other version" << kSerial << service << true << 0
                                                        << QStringList{"DHW_SETPOINT"};
    // The serial number is checked for the whole backup, so here not even DHW_SETPOINT, which
    // fits, is restored.
    QTest::newRow("other version of another controller")
        << "other version, other controller" << kSerial << service << false << 8 << QStringList();
}

void TestBackupStore::restoreBackup()
{
    QFETCH(QString, backup);
    QFETCH(QString, serial);
    QFETCH(int, authorization);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QStringList, restored);

    // The backup: DHW_SETPOINT 48.5 and CURVE_SHIFT 2 (the demo values).
    int backupId = 0;
    // The simulator runs 02.05.07, so a backup of the later version cannot be made through it and
    // is written into the tables directly.
    if (backup.startsWith(QLatin1String("other version"))) {
        const int plc = backup.endsWith(QLatin1String("other controller")) ? insertPLC(kDeviceType, "SN-7")
                                                                           : insertPLC(kDeviceType, kSerial);
        backupId = insertBackup(plc, "F", 0,
                                {{"DHW_SETPOINT", reals({48.5f, 35, 60})},
                                 {"DHW_HYST", QByteArray(12, '\x01')},
                                 {"CURVE_SHIFT", QByteArray::fromHex("0200f6ff0a000000")},
                                 {"NEW_FLAG", QByteArray(1, '\x01')}},
                                QStringLiteral("02.06.00"));
    } else {
        PLCDb origin;
        QVERIFY(mFx.connect(origin));
        const bool complete = backup == QLatin1String("complete");
        origin.structureByName("DHW_SETPOINT")->setIsSelForBackup(true);
        origin.structureByName("CURVE_SHIFT")->setIsSelForBackup(true);
        // A state, marked to show that it stays out of a parameter backup.
        origin.structureByName("T_OUT")->setIsSelForBackup(true);
        QVERIFY(origin.createBackup(0, complete, QStringLiteral("B"), QString()));
        // It is the only backup in the table, so no condition is needed.
        backupId = cell("SELECT [ID] FROM [PLCBackup]").toInt();
    }

    // The receiving controller holds other values meanwhile.
    mFx.setTarget("DHW_SETPOINT", "50");
    mFx.setTarget("CURVE_SHIFT", "-3");
    // Set before connecting, as the controller's serial number is expected to be known as soon as
    // the connection stands.
    mFx.setValue("ContentSerialNumber", serial);
    PLCDb plc;
    QVERIFY(mFx.connect(plc, Enums::Authorizations(authorization)));
    QCOMPARE(plc.serialNumber(), serial);
    auto* setpoint = plc.stateByName("DHW_SETPOINT");
    // The controller's value has to be in place first. Otherwise a first read arriving later could
    // be mistaken for a restored value, or the other way round.
    QVERIFY(setpoint->waitForInitialLoading(LoadWaitMs));
    QVERIFY(plc.structureByName("CURVE_SHIFT")->waitForInitialLoading(LoadWaitMs));
    QCOMPARE(setpoint->value().toDouble(), 50.0);

    LogCapture log;
    QList<PLCStructure*> list;
    // The list is filled with the structures that were given their backup values; a refused
    // restore must leave it empty.
    QCOMPARE(plc.restoreBackup(backupId, list), ok);
    QCOMPARE(plc.lastError(), error);
    QCOMPARE(sorted(names(list)), sorted(restored));
    if (error == 8)
        QCOMPARE(log.errors().size(), 1);
    // An exact comparison, so the backup of the other controller, which is refused before its
    // structures count, is left out.
    if (backup == QLatin1String("other version"))
        QVERIFY(log.contains("The structure \"CURVE_SHIFT\" has 8 bytes in the backup and 6 in the controller; "
                             "it is not restored."));

    // Restored values wait to be written and keep reads off; the rest shows
    // the controller's values. Nothing is queued yet: the caller writes.
    for (PLCStructure* s : plc.structures())
        QCOMPARE(s->writePending(), restored.contains(s->name()));
    QCOMPARE(plc.writeRequestCount(), 0);
    // 48.5 comes from the backup, 50 from the controller, so the value alone tells whether the
    // structure was restored.
    QCOMPARE(setpoint->value().toDouble(), restored.contains("DHW_SETPOINT") ? 48.5 : 50.0);
    if (restored.contains("CURVE_SHIFT"))
        QCOMPARE(plc.stateByName("CURVE_SHIFT")->value().toInt(), 2);

    // Released again, the structure takes the controller's value anew.
    if (restored.contains("DHW_SETPOINT")) {
        // (A read of the same millisecond as the restored value would not
        // count as newer.)
        QTRY_VERIFY(QDateTime::currentDateTime() > setpoint->lastUpdate());
        PLCDb::releaseRestored(setpoint);
        QVERIFY(!setpoint->writePending());
        // The controller still answers 50, which also shows that the restored 48.5 was never
        // written to it.
        QTRY_COMPARE_WITH_TIMEOUT(setpoint->value().toDouble(), 50.0, LoadWaitMs);
    }
}

// A partial backup gives each structure back by the level the user needs to
// see it: the definition file's level, else the structure's "AUTH" item, else
// Factory. The controller here runs a definition file (02.07.00) in which
// CURVE_SHIFT is a user's, COMP_MAX_STARTS a service technician's and
// HEAT_SYSTEM a master technician's parameter; COMP_DELAY names no level and
// has no "AUTH" item, MODE names none and has one.
void TestBackupStore::partialRestoreLevels_data()
{
    QTest::addColumn<int>("level");     // the controller's login level
    QTest::addColumn<QString>("name");  // the structure, by its level in the file
    QTest::addColumn<int>("authItem");  // MODE's "AUTH" value
    QTest::addColumn<bool>("restored");

    const int user = Enums::aut_User, service = Enums::aut_Service, master = Enums::aut_MasterService,
              factory = Enums::aut_Factory;
    // The last number is written to MODE's "AUTH" in every row, but it decides only in the rows
    // that name MODE.
    QTest::newRow("user; file: user") << user << "CURVE_SHIFT" << 0 << true;
    QTest::newRow("user; file: service") << user << "COMP_MAX_STARTS" << 0 << false;
    QTest::newRow("service; file: user") << service << "CURVE_SHIFT" << 0 << true;
    QTest::newRow("service; file: service") << service << "COMP_MAX_STARTS" << 0 << true;
    QTest::newRow("service; file: master") << service << "HEAT_SYSTEM" << 0 << false;
    QTest::newRow("master; file: master") << master << "HEAT_SYSTEM" << 0 << true;
    // With neither a level in the file nor an "AUTH" item the strictest level applies, so a
    // service technician does not get the structure back and the factory level below does.
    QTest::newRow("service; no level, no AUTH") << service << "COMP_DELAY" << 0 << false;
    QTest::newRow("factory; no level, no AUTH") << factory << "COMP_DELAY" << 0 << true;
    QTest::newRow("service; no level, AUTH user") << service << "MODE" << user << true;
    QTest::newRow("service; no level, AUTH service") << service << "MODE" << service << true;
    QTest::newRow("service; no level, AUTH factory") << service << "MODE" << factory << false;
    QTest::newRow("factory; no level, AUTH factory") << factory << "MODE" << factory << true;
}

void TestBackupStore::partialRestoreLevels()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QFETCH(int, authItem);
    QFETCH(bool, restored);

    QFile demo(qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(demo.readAll());
    const auto replace = [&xml](const QString& from, const QString& to) {
        QVERIFY2(xml.contains(from), qPrintable(from));
        xml.replace(from, to);
    };
    // A file name of its own, so that this version stands in the cache beside the others and does
    // not replace the one the other tests use.
    replace(QStringLiteral("fileName=\"02050703\""), QStringLiteral("fileName=\"02070001\""));
    replace(QStringLiteral("name=\"HEAT_SYSTEM\" type=\"TP_LONG_ENUM\" location=\"M\" address=\"65644\" size=\"4\" "
                           "vis=\"vis_Yes\" aut=\"aut_Service\""),
            QStringLiteral("name=\"HEAT_SYSTEM\" type=\"TP_LONG_ENUM\" location=\"M\" address=\"65644\" size=\"4\" "
                           "vis=\"vis_Yes\" aut=\"aut_MasterService\""));
    // The level is removed, not changed. The start of the title belongs to the search text because
    // size and level alone could fit other structures as well, and replace() changes every match.
    replace(QStringLiteral("size=\"12\" vis=\"vis_Yes\" aut=\"aut_Service\">\n    <TITLE lang=\"cs\">Blokace"),
            QStringLiteral("size=\"12\" vis=\"vis_Yes\">\n    <TITLE lang=\"cs\">Blokace"));
    replace(QStringLiteral("size=\"4\" vis=\"vis_Yes\" aut=\"aut_User\">\n    <TITLE lang=\"cs\">Režim"),
            QStringLiteral("size=\"4\" vis=\"vis_Yes\">\n    <TITLE lang=\"cs\">Režim"));
    // The new item takes the byte behind VAL, inside the four bytes MODE already occupies, so
    // neither the structure's size nor its neighbours move.
    replace(QStringLiteral("<ITEM name=\"VAL\" type=\"USINT\" address=\"65640\" size=\"1\"/>"),
            QStringLiteral("<ITEM name=\"VAL\" type=\"USINT\" address=\"65640\" size=\"1\"/>\n"
                           "    <ITEM name=\"AUTH\" type=\"USINT\" address=\"65641\" size=\"1\"/>"));
    PlcSimDefLayout layout;
    QString error;
    QVERIFY2(layout.load(xml.toUtf8(), &error), qPrintable(error));
    // Both steps are needed: the simulator has to report 02.07.00, and the cache must hold the
    // definition that belongs to it.
    Fixture::cacheDefinitionFile(layout.storedFile(), layout.fileName());
    PlcSimEngine& engine = mFx.mSim.engine();
    QVERIFY2(layout.applyIdentification(engine, &error), qPrintable(error));
    QVERIFY2(layout.setValue(engine, QStringLiteral("MODE.AUTH"), QString::number(authItem), &error),
             qPrintable(error));
    const QString password = QStringLiteral("7777");
    // Indexed by the login level, so the order here has to follow the values of the enumeration,
    // from user to factory.
    const char* contents[] = {"ContentPasswordUser", "ContentPasswordService", "ContentPasswordMasterService",
                              "ContentPasswordFactory"};
    // Gives the row's level a password known to this test, before the connection logs in with it.
    mFx.setValue(QString::fromLatin1(contents[level]), password);

    // The backup holds other values than the controller.
    const int backupId = insertBackup(insertPLC(kDeviceType, kSerial), "P", 0,
                                      {{"CURVE_SHIFT", QByteArray::fromHex("0500f6ff0a00")},
                                       {"COMP_MAX_STARTS", QByteArray::fromHex("090001000c00")},
                                       {"HEAT_SYSTEM", QByteArray::fromHex("03003f00")},
                                       {"COMP_DELAY", QByteArray::fromHex("40771b0060ea000040771b00")},
                                       {"MODE", QByteArray::fromHex("02000f00")}},
                                      QStringLiteral("02.07.00"));

    PLCDb plc;
    QVERIFY(plc.connectEpsNet(Enums::Authorizations(level), password, QStringLiteral("127.0.0.1"), mFx.mSim.port(),
                              TimeoutMs, false, true));
    QCOMPARE(plc.softwareVersion(), QStringLiteral("02.07.00"));
    // With a lower level than asked for, the rows would test something else.
    QCOMPARE(int(plc.authorization()), level);
    PLCStructure* target = plc.structureByName(name);
    QVERIFY(target);
    QVERIFY(target->waitForInitialLoading(LoadWaitMs));
    // The level of MODE is read from its "AUTH" item, so its value has to be there before the
    // restore, whichever structure the row names.
    QVERIFY(plc.structureByName("MODE")->waitForInitialLoading(LoadWaitMs));

    QList<PLCStructure*> list;
    int skipped = -1;
    QVERIFY(plc.restoreBackup(backupId, list, &skipped));
    QCOMPARE(list.contains(target), restored);
    // The backup has five structures, and each is either in the list or counted as skipped: with
    // two restored, three must be skipped. The start value of -1 shows that the count was really
    // set.
    QCOMPARE(skipped, 5 - list.size());
}

// Fills a PLCDb from a stored backup without any controller, then uses the same object for two
// loads that fail.
void TestBackupStore::loadFromBackup()
{
    const int plcId = insertPLC(kDeviceType, kSerial, "Registered");
    // Eight bytes: the text, filled up with zeros. PAR_SERIAL below is filled up to sixteen in the
    // same way.
    const QByteArray factory = QByteArray("4444") + QByteArray(4, '\0');
    // NO_SUCH is not in the definition file; such a row must be passed over without failing the
    // load.
    const int id = insertBackup(plcId, "F", 0,
                                {{"DHW_SETPOINT", reals({41.5f, 35, 60})},
                                 {"PSW_FACTORY", factory},
                                 {"PAR_SERIAL", QByteArray("BACKED-UP") + QByteArray(7, '\0')},
                                 {"NO_SUCH", QByteArray(4, '\0')}});

    PLCDb plc;
    QVERIFY(plc.loadFromBackup(id, Enums::aut_Factory, &kFactoryPassword));
    QVERIFY(!plc.isOnline());
    QCOMPARE(plc.dbID(), uint(plcId));
    QCOMPARE(plc.serialNumber(), kSerial); // the register's, not the backed-up one
    QCOMPARE(plc.softwareVersion(), kVersion);
    QCOMPARE(plc.authorization(), Enums::aut_Factory);
    QCOMPARE(plc.password(), kFactoryPassword);
    QCOMPARE(plc.stateByName("DHW_SETPOINT")->value().toDouble(), 41.5);
    // DHW_HYST is not in the backup, so it has no value and no time of an update.
    QVERIFY(!plc.structureByName("DHW_HYST")->lastUpdate().isValid());

    const QString wrong = QStringLiteral("1234");
    // The object was loaded successfully just before. A failed load must not leave that older
    // content in place, hence the check of isInit().
    QVERIFY(!plc.loadFromBackup(id, Enums::aut_Factory, &wrong));
    QCOMPARE(plc.lastError(), 3);
    QVERIFY(!plc.isInit());

    // No such backup: no device type, so no definition file.
    LogCapture log;
    QVERIFY(!plc.loadFromBackup(id + 100, Enums::aut_User, nullptr));
    QCOMPARE(plc.lastError(), 1);
    QVERIFY(log.contains("The definitional file is inaccessible. (PLC version: )"));
}

// ---- deleting ------------------------------------------------------------------------

void TestBackupStore::deleteBackupsAndHistories()
{
    // Sets up two controllers and the three kinds of records that share the group table (backups,
    // monitoring runs and histories), so that a deletion reaching too far shows in the counts.
    const int mine = insertPLC(kDeviceType, kSerial);
    const int other = insertPLC(kDeviceType, "SN-7");
    const QList<QPair<QString, QByteArray>> values = {{"A", "1"}, {"B", "2"}};
    const int first = insertBackup(mine, "F", 0, values);
    const int second = insertBackup(mine, "P", 1, values);
    const int foreign = insertBackup(other, "F", 0, values);
    const int monitoringGroup = insert(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                                           .arg(mine)
                                           .arg(kVersion));
    insert(QStringLiteral("INSERT INTO [PLCMonitoring] ([Name], [group]) VALUES ('M', %1)").arg(monitoringGroup));
    const int historyGroup = insert(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                                        .arg(mine)
                                        .arg(kVersion));
    const int history = insert(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(historyGroup));
    insert(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [Value]) VALUES (%1, 'H', x'01')").arg(historyGroup));

    // The deletions need only the controller's database ID, no connection.
    PLCDb plc{uint(mine)};
    // There is no backup 999; an unknown ID does not make the deletion fail.
    QVERIFY(plc.deleteBackups({first, second, 999}));
    QCOMPARE(count("PLCBackup"), 1);
    QCOMPARE(cell("SELECT [ID] FROM [PLCBackup]").toInt(), foreign);
    QCOMPARE(count("PLCMonitoring"), 1);
    QCOMPARE(count("PLCHistory"), 1);
    // Of five groups the two of the deleted backups are gone, which leaves three. Of seven
    // structure rows (two in each backup and one in the history) four are gone, which also leaves
    // three.
    QCOMPARE(count("PLCStructGroup"), 3);
    QCOMPARE(count("PLCStruct"), 3);

    QVERIFY(plc.deleteHistories({history}));
    QCOMPARE(count("PLCHistory"), 0);
    // The history's single row went with its group; the two left belong to the other controller's
    // backup.
    QCOMPARE(count("PLCStruct"), 2);
    QCOMPARE(count("PLCMonitoring"), 1);

    // A failing statement rolls back and says so.
    QVERIFY(exec("CREATE TRIGGER [refuse] BEFORE DELETE ON [PLCStructGroup] BEGIN SELECT RAISE(ABORT, 'no'); END"));
    LogCapture log;
    QVERIFY(!plc.deleteBackups({foreign}));
    QCOMPARE(plc.lastError(), 7);
    QCOMPARE(count("PLCBackup"), 1);
    QCOMPARE(log.errors().size(), 1);
}

// ---- lists ---------------------------------------------------------------------------

void TestBackupStore::backupList()
{
    const int a = insertPLC(kDeviceType, kSerial, "Alpha");
    const int b = insertPLC(kDeviceType, "SN-7", "Beta");
    // Same serial number but another device type, so its backup must appear in none of the lists.
    const int c = insertPLC("2A00", kSerial, "Gamma");
    const int aFull = insertBackup(a, "F", 0, {}, kVersion, "A full", "2024-01-01 10:00:00.000");
    const int aPart = insertBackup(a, "P", 0, {}, kVersion, "A part", "2024-01-02 10:00:00.000");
    const int aStates = insertBackup(a, "P", 1, {}, kVersion, "A states");
    const int bPart = insertBackup(b, "P", 0, {}, kVersion, "B part");
    insertBackup(c, "F", 0, {}, kVersion, "C full");

    // Runs the static query and copies its seven columns: controller name, serial number, backup
    // name, kind, time, description and ID. When the query fails the rows stay as they are.
    const auto list = [](const QString& serial, int dataType, QList<QVariantList>* rows) {
        DBMSqlQuery query;
        if (!PLCDb::loadBackupList(kDeviceType, serial, dataType, query))
            return false;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < 7; ++i)
                row << query.value(i);
            rows->append(row);
        }
        // Ordered by ID, which here is the order of insertion, so the checks can use fixed
        // positions; the order the query itself gives is not tested.
        std::sort(rows->begin(), rows->end(),
                  [](const QVariantList& l, const QVariantList& r) { return l.at(6).toInt() < r.at(6).toInt(); });
        return true;
    };

    QList<QVariantList> rows;
    QVERIFY(list(kSerial, 0, &rows));
    // Only "A full" and "A part" fit. "A states" is of the other data type, "B part" has another
    // serial number and "C full" another device type.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), (QVariantList{"Alpha", kSerial, "A full", QStringLiteral("Kompletní"),
                                       "2024-01-01 10:00:00.000", "About A full", aFull}));
    QCOMPARE(rows.at(1).at(3).toString(), QStringLiteral("Částečná"));
    QCOMPARE(rows.at(1).at(6).toInt(), aPart);

    // A controller without serial number sees every controller's backups of
    // its device type.
    rows.clear();
    QVERIFY(list("00000000", 0, &rows));
    // "B part" joins the two, while "C full" stays out: the device type still counts when the
    // serial number does not.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(2).at(6).toInt(), bPart);
    QCOMPARE(rows.at(2).at(1).toString(), QStringLiteral("SN-7"));

    rows.clear();
    QVERIFY(list(kSerial, 1, &rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(6).toInt(), aStates);

    // The labels are translated at the time of the call, apostrophes and all.
    ApostropheTranslator translator;
    QCoreApplication::installTranslator(&translator);
    rows.clear();
    // The result is kept and checked only after the translator is removed. A failing check would
    // leave the function with the translator still installed although it is a local object.
    const bool listed = list(kSerial, 0, &rows);
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(listed);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).at(3).toString(), QStringLiteral("Kompletní"));
    // An apostrophe would end an SQL string literal, so this label shows whether a translated text
    // gets through the query unharmed.
    QCOMPARE(rows.at(1).at(3).toString(), QStringLiteral("Part'ial"));
}

void TestBackupStore::monitoringList()
{
    const int mine = insertPLC(kDeviceType, kSerial);
    const int other = insertPLC(kDeviceType, "SN-7");
    // Stores one monitoring run with a T_OUT row for each given time. arg() fills every %1 at
    // once, so the name also ends up in the description.
    const auto run = [](int plc, const QString& name, const QStringList& times) {
        const int group = insert(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                                     .arg(plc)
                                     .arg(kVersion));
        const int id = insert(QStringLiteral("INSERT INTO [PLCMonitoring] ([Name], [Description], [group]) "
                                             "VALUES ('%1', 'About %1', %2)")
                                  .arg(name)
                                  .arg(group));
        for (const QString& time : times) {
            insert(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) "
                                  "VALUES (%1, 'T_OUT', '%2', x'00000000')")
                       .arg(group)
                       .arg(time));
        }
        return id;
    };
    // The times are out of order on purpose: the first row is neither the earliest nor the latest.
    // Start and end of the run, 10:00:00 and 11:30:00, must therefore be the smallest and the
    // largest time, not the first and the last row.
    const int full = run(mine, "Full", {"2024-03-01 10:00:05.000", "2024-03-01 10:00:00.000", "2024-03-01 11:30:00.000"});
    const int empty = run(mine, "Empty", {});
    // Its ID is not needed, since the run of another controller must not be listed.
    run(other, "Foreign", {"2024-03-01 10:00:00.000"});

    PLCDb plc{uint(mine)};
    // Collects the rows by their ID, so the checks do not depend on the order of the query.
    const auto list = [&plc](QMap<int, QVariantList>* rows) {
        rows->clear();
        DBMSqlQuery query;
        if (!plc.loadMonitoringList(query))
            return false;
        while (query.next()) {
            QVariantList row;
            // The driver may give a NULL as a typed null value; turned into a plain QVariant it
            // compares equal to the one the check expects.
            for (int i = 0; i < 5; ++i)
                row << (query.isNull(i) ? QVariant() : query.value(i));
            rows->insert(query.value(4).toInt(), row);
        }
        return true;
    };

    QMap<int, QVariantList> rows;
    QVERIFY(list(&rows));
    // The map gives its keys in ascending order, and "Full" was stored before "Empty".
    QCOMPARE(rows.keys(), (QList<int>{full, empty}));
    QCOMPARE(rows.value(full), (QVariantList{"2024-03-01 10:00:00.000", "2024-03-01 11:30:00.000", "Full",
                                            "About Full", full}));
    // A run without any value is still listed, with neither start nor end.
    QCOMPARE(rows.value(empty), (QVariantList{QVariant(), QVariant(), "Empty", "About Empty", empty}));

    // The run being recorded stays out only once it is stored.
    PLCMonitoringDb* recording = plc.createMonitoring(QStringLiteral("Now"), QString());
    QVERIFY(list(&rows));
    QCOMPARE(rows.size(), 2);
    // Makes the running recording pass for the stored run "Empty", which then has to vanish from
    // the list. Before this it had no ID, so there was nothing to leave out.
    recording->setDbId(empty);
    QVERIFY(list(&rows));
    QCOMPARE(rows.keys(), QList<int>{full});
}

// The class with Q_OBJECT is declared in this source file, so the code moc generates for it has to
// be included below, where the class is complete.
QTEST_MAIN(TestBackupStore)
#include "tst_backupstore.moc"
