// Commands whose rows wait for a lock or are refused when their batch
// commits (as on a full disk), in the orders a user and the controller give
// them: afterwards exactly the run the user kept is stored, the monitoring
// names it, the page says what the monitoring does, a changed value is
// stored, and every row given up is counted on the page and in the log. A
// cancel leaves nothing of the run, whatever its recorders were doing.

#include "DatabaseLocker.h"
#include "LogCapture.h"
#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCWMonitoring.h"
#include "StoreTransaction.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>

using namespace MonitoringTest;

namespace {

PLCMonitoringBacklog* backlog()
{
    return PLCMonitoringBacklog::instance();
}

// SQLite's code of a full disk, as the COMMIT of a batch fails with it.
constexpr int DiskFull = 13;

// The rows the log says were given up (of any group).
qint64 loggedLosses(const LogCapture& log)
{
    const QRegularExpression line(QStringLiteral("^(\\d+) (?:further )?monitoring rows of the group \\d+ were not stored"));
    qint64 lost = 0;
    for (const QString& message : log.messages()) {
        const QRegularExpressionMatch m = line.match(message);
        if (m.hasMatch())
            lost += m.captured(1).toLongLong();
    }
    return lost;
}

// Polls `ready` without serving any event of this thread: what the
// recorders report waits meanwhile.
bool pollWithoutEvents(const std::function<bool()>& ready, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > boundMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

class TestMonitoringOwner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptRun_data();
    void keptRun();
    void cancelAfterStoppedRecorderCreatedRun();

private:
    Rig mRig;
};

void TestMonitoringOwner::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringOwner::init()
{
    QVERIFY(mRig.freshDatabase());
    QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = wal")).toString(), QStringLiteral("wal"));
    PLCMonitoringUpdater::setFinalWait(30000);
    PLCMonitoringUpdater::setLockWindow(5000);
    PLCMonitoringUpdater::setSilenceLimit(5000);
}

void TestMonitoringOwner::cleanup()
{
    StoreTransaction::setCommitFault(0);
    QVERIFY(backlog()->waitForFinishing(60000));
}

void TestMonitoringOwner::keptRun_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::newRow("start, off-line stop, start again, all before the run exists")
        << QStringLiteral("restart before created");
    QTest::newRow("pause and resume refused together") << QStringLiteral("pause resume refused");
    QTest::newRow("first start refused, storing works again, started again") << QStringLiteral("start refused");
}

void TestMonitoringOwner::keptRun()
{
    QFETCH(QString, sequence);
    PLCDb plc;
    const QStringList names = mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 2);
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
    for (const QString& name : names)
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    PLCWMonitoring page(&plc);
    LogCapture log;
    // Rows expected given up, at least.
    qint64 lostAtLeast = 0;

    if (sequence == QLatin1String("restart before created")) {
        DatabaseLocker locker(mRig.databaseFile());
        QVERIFY(locker.locked());
        QVERIFY(m->start());
        QCOMPARE(m->dbId(), 0);
        // As when the controller goes off-line, and comes back.
        m->stop();
        QVERIFY(m->start());
        QTest::qWait(300);
    } else if (sequence == QLatin1String("pause resume refused")) {
        QVERIFY(m->start());
        QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 10000);
        QTRY_COMPARE(rows(m->groupId()).size(), 2);
        {
            DatabaseLocker locker(mRig.databaseFile());
            QVERIFY(locker.locked());
            QVERIFY(m->pauseMonitoring());
            QVERIFY(m->resumeMonitoring());
            StoreTransaction::setCommitFault(DiskFull);
        }
        // The batch of both is refused: a value and a gap row of each
        // structure, and a value row of each.
        QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).lost >= 6, 10000);
        lostAtLeast = 6;
        StoreTransaction::setCommitFault(0);
        // Storing works: each series is broken where the refused rows were,
        // and starts again with its next value read, changed or not. The
        // rows are read once per look: they grow between two reads.
        const auto startedAgain = [&](const QString& name) {
            const QList<StoredRow> series = rows(m->groupId(), name);
            return !series.isEmpty() && !series.last().isGap() && gapIndexes(series).size() == 1;
        };
        for (const QString& name : names)
            QTRY_VERIFY_WITH_TIMEOUT(startedAgain(name), 10000);
    } else if (sequence == QLatin1String("start refused")) {
        // Storing works again, and values come, before the monitoring hears
        // of its failed start (the error box of the window may be open
        // then).
        QMetaObject::Connection recovered = connect(
            backlog(), &PLCMonitoringBacklog::commandFailed, this,
            [this, &names](int, PLC*, int command, const QString&) {
                if (command != PLCMonitoringBacklog::Start)
                    return;
                StoreTransaction::setCommitFault(0);
                for (int i = 0; i < 20; ++i) {
                    mRig.setValue(names.first(), QString::number(20 + i));
                    QThread::msleep(50);
                }
            });
        {
            DatabaseLocker locker(mRig.databaseFile());
            QVERIFY(locker.locked());
            QVERIFY(m->start());
            StoreTransaction::setCommitFault(DiskFull);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m->running(), 10000);
        disconnect(recovered);
        // Nothing of the refused start is stored, and it left no ID.
        QCOMPARE(m->dbId(), 0);
        QCOMPARE(m->groupId(), 0);
        QTest::qWait(500);
        QCOMPARE(count(QStringLiteral("PLCMonitoring")), 0);
        QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
        QCOMPARE(plc.lastError(), 7);
        lostAtLeast = 2;
        QVERIFY(backlog()->status(&plc).lost >= lostAtLeast);
        QVERIFY(m->start());
    }

    // Exactly the run the user kept, named by the monitoring, recording.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).waiting, 0, 10000);
    QCOMPARE(count(QStringLiteral("PLCMonitoring")), 1);
    QCOMPARE(cell(QStringLiteral("SELECT [ID] FROM [PLCMonitoring]")).toInt(), m->dbId());
    QCOMPARE(cell(QStringLiteral("SELECT [group] FROM [PLCMonitoring]")).toInt(), m->groupId());
    QCOMPARE(count(QStringLiteral("PLCStruct"), QStringLiteral("[group] <> %1").arg(m->groupId())), 0);
    QVERIFY(m->running());
    QVERIFY(!m->pause());
    QTRY_VERIFY2(page.statusLabel()->text().startsWith(QStringLiteral("Monitoring je spuštěn.")),
                 qPrintable(page.statusLabel()->text()));
    for (const QString& name : names)
        QVERIFY(!rows(m->groupId(), name).isEmpty());

    // A changed value is stored (the simulator keeps its values from one
    // test to the next).
    static int change = 0;
    const int stored = rows(m->groupId(), names.last()).size();
    QVERIFY(mRig.setValue(names.last(), QString::number(27.5 + ++change)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(m->groupId(), names.last()).size(), stored + 1, 10000);
    QVERIFY(!rows(m->groupId(), names.last()).last().isGap());

    // Every row given up is counted, on the page and in the log.
    const qint64 lost = backlog()->status(&plc).lost;
    QVERIFY2(lost >= lostAtLeast, qPrintable(QString::number(lost)));
    QCOMPARE(loggedLosses(log), lost);
    if (lost > 0) {
        QVERIFY2(page.statusLabel()->text().contains(QStringLiteral("Neuložené hodnoty monitoringu: %1!").arg(lost)),
                 qPrintable(page.statusLabel()->text()));
    }
    if (sequence == QLatin1String("pause resume refused")) {
        // The series are broken where the refused rows were.
        for (const QString& name : names)
            QCOMPARE(gapIndexes(rows(m->groupId(), name)).size(), 1);
    }
    plc.deleteActiveMonitoring();
}

// Started and stopped (the controller went off-line) under a lock; the lock
// ends, the stopped recorder creates the run, stores its rows and ends; the
// cancel comes before the monitoring has heard of the run: it is deleted.
void TestMonitoringOwner::cancelAfterStoppedRecorderCreatedRun()
{
    PLCDb plc;
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
    for (const QString& name : mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 2))
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    {
        DatabaseLocker locker(mRig.databaseFile());
        QVERIFY(locker.locked());
        QVERIFY(m->start());
        m->stop();
        QVERIFY(backlog()->status(&plc).finishing);
    }
    QVERIFY(pollWithoutEvents([] { return count(QStringLiteral("PLCStruct")) == 4; }, 10000));
    // Its last report is on its way.
    QThread::msleep(300);
    QCOMPARE(m->dbId(), 0);
    // As the main window cancels.
    m->cancel();
    plc.deleteActiveMonitoring();
    QVERIFY(backlog()->waitForFinishing(30000));
    QTRY_COMPARE(count(QStringLiteral("PLCMonitoring")), 0);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    QCOMPARE(count(QStringLiteral("PLCStructGroup")), 0);
}

QTEST_MAIN(TestMonitoringOwner)
#include "tst_monitoringowner.moc"
