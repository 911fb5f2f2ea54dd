// The recorder when the database or the controller fails, with the
// monitoring page beside it: a stop while another connection holds the
// database, a full database, and a controller that stops answering. Nothing
// is lost without being reported, the page says what goes on, and the GUI
// thread is never held for the length of a lock.

#include "DatabaseLocker.h"
#include "LogCapture.h"
#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCWMonitoring.h"
#include "PlcSimAnimator.h"

#include <QLabel>

using namespace MonitoringTest;

namespace {

PLCMonitoringBacklog* backlog()
{
    return PLCMonitoringBacklog::instance();
}

} // namespace

class TestMonitoringStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopUnderLock_data();
    void stopUnderLock();
    void runDeletedWhileRowsWait();
    void fullDatabase();
    void controllerSilent();

private:
    Rig mRig;
};

void TestMonitoringStore::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringStore::init()
{
    QVERIFY(mRig.freshDatabase());
    QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = wal")).toString(), QStringLiteral("wal"));
    PLCMonitoringUpdater::setFinalWait(30000);
    PLCMonitoringUpdater::setLockWindow(5000);
    PLCMonitoringUpdater::setSilenceLimit(5000);
}

void TestMonitoringStore::cleanup()
{
    // Nothing of one test's recorders is left for the next.
    QVERIFY(backlog()->waitForFinishing(60000));
    DBMSqlDatabase::setPragmas({});
}

void TestMonitoringStore::stopUnderLock_data()
{
    QTest::addColumn<int>("lockMs");
    QTest::addColumn<bool>("lost");
    // The final wait is 3 s here.
    QTest::newRow("shorter than the final wait") << 1500 << false;
    QTest::newRow("longer than the final wait") << 5000 << true;
}

// The stop returns while the lock is held, the event loop goes on, the page
// says how many rows wait; after the lock every row is stored, or, past the
// final wait, the loss is on the page and in the log.
void TestMonitoringStore::stopUnderLock()
{
    QFETCH(int, lockMs);
    QFETCH(bool, lost);
    PLCMonitoringUpdater::setFinalWait(3000);
    PLCMonitoringUpdater::setLockWindow(500);
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 3, &names);
    QVERIFY(m);
    const int group = m->groupId();
    PLCWMonitoring page(&plc);
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("21.5")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(group, names.first()).size(), 2, 10000);

    LogCapture log;
    DatabaseLocker locker(mRig.databaseFile());
    QVERIFY(locker.locked());
    // A change made under the lock waits in the worker.
    auto* watched = qobject_cast<PLCStrState*>(m->paramStates().first());
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("22.5")));
    QTRY_COMPARE_WITH_TIMEOUT(watched->value().toDouble(), 22.5, 10000);
    // Locked past the retry window, the running monitoring says so.
    QTRY_VERIFY2_WITH_TIMEOUT(
        page.statusLabel()->text().startsWith(QStringLiteral("Databáze je zamčena, na uložení čeká hodnot: 1.")),
        qPrintable(page.statusLabel()->text()), 10000);
    plc.deleteActiveMonitoring();

    // Returned with the lock still held; the event loop serves the page.
    bool served = false;
    QMetaObject::invokeMethod(this, [&served] { served = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(served, 5000);
    QVERIFY(backlog()->status(&plc).finishing);
    // The change and the three last rows.
    QTRY_VERIFY2_WITH_TIMEOUT(page.statusLabel()->text().contains(QStringLiteral("čeká hodnot: 4.")),
                              qPrintable(page.statusLabel()->text()), 5000);

    QTest::qWait(lockMs);
    locker.release();
    QVERIFY(backlog()->waitForFinishing(30000));
    if (!lost) {
        // The change under the lock and one last row per structure.
        QCOMPARE(rows(group).size(), 3 + 1 + 1 + 3);
        QCOMPARE(backlog()->status(&plc).lost, 0);
        QVERIFY(page.statusLabel()->text().isEmpty());
    } else {
        QCOMPARE(rows(group).size(), 3 + 1);
        QCOMPARE(backlog()->status(&plc).lost, 4);
        QCOMPARE(plc.lastError(), 7);
        QTRY_VERIFY(page.statusLabel()->text().contains(QStringLiteral("Neuložené hodnoty monitoringu: 4!")));
        QVERIFY(log.contains(QStringLiteral("4 monitoring rows of the group %1 were not stored: the database stayed "
                                            "locked")
                                 .arg(group)));
        // The loss belongs to that run: a new one starts clean.
        plc.createMonitoring(QStringLiteral("next"), QString());
        QTRY_VERIFY(!page.statusLabel()->text().contains(QStringLiteral("Neuložené")));
    }
}

// A stopped run's stored values are deleted (the run cancelled, or deleted
// from the list) while its last rows still wait for the lock: the rows go
// with their run, none is left pointing to the deleted set, and nothing
// counts as lost.
void TestMonitoringStore::runDeletedWhileRowsWait()
{
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    const int id = m->dbId();
    QTRY_VERIFY_WITH_TIMEOUT(rows(group).size() >= 2, 10000);

    LogCapture log;
    DatabaseLocker locker(mRig.databaseFile());
    QVERIFY(locker.locked());
    plc.deleteActiveMonitoring();
    QVERIFY(backlog()->status(&plc).finishing);
    // The deletion gets the database first.
    QVERIFY(locker.change(QStringLiteral("DELETE FROM [PLCStruct] WHERE [group] = %1").arg(group)));
    QVERIFY(locker.change(QStringLiteral("DELETE FROM [PLCMonitoring] WHERE [ID] = %1").arg(id)));
    QVERIFY(locker.change(QStringLiteral("DELETE FROM [PLCStructGroup] WHERE [ID] = %1").arg(group)));
    locker.commit();

    QVERIFY(backlog()->waitForFinishing(30000));
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] = %1").arg(group)).toInt(), 0);
    QCOMPARE(backlog()->status(&plc).lost, 0);
    QVERIFY(log.contains(QStringLiteral("The stored values of the group %1 were deleted: 2 monitoring rows waiting "
                                        "for them are not stored.")
                             .arg(group)));
}

// A database that cannot grow: the page shows the error with its reason;
// when space returns, recording goes on behind a gap row of every series
// that lost rows, and the log keeps its lines.
void TestMonitoringStore::fullDatabase()
{
    // Space that can be given back later.
    QVERIFY(exec(QStringLiteral("CREATE TABLE [filler] ([data] BLOB)")));
    for (int i = 0; i < 20; ++i)
        QVERIFY(exec(QStringLiteral("INSERT INTO [filler] VALUES (zeroblob(8000))")));
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    PLCWMonitoring page(&plc);
    // The connection of a recorder started from now on may not make the
    // file any larger.
    QVERIFY(m->stop());
    QVERIFY(backlog()->waitForFinishing(10000));
    const int pages = cell(QStringLiteral("PRAGMA page_count")).toInt();
    DBMSqlDatabase::setPragmas({QStringLiteral("PRAGMA max_page_count = %1").arg(pages)});
    QVERIFY(m->start());

    LogCapture log;
    PlcSimAnimator animator(&mRig.sim.engine(), &mRig.layout);
    QString error;
    // Only the first state changes: only its series loses rows.
    QVERIFY2(animator.addWave(names.first(), 30.0, 500, &error), qPrintable(error));
    animator.start(10);
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).store, PLCMonitoringBacklog::Failed, 60000);
    QVERIFY(backlog()->status(&plc).reason.contains(QStringLiteral("full")));
    QTRY_VERIFY(page.statusLabel()->text().startsWith(
        QStringLiteral("Hodnoty monitoringu se nedaří uložit do databáze: ")));
    QVERIFY(!page.statusLabel()->text().contains(QStringLiteral("Monitoring je spuštěn.")));
    QTRY_COMPARE_WITH_TIMEOUT(plc.lastError(), 7, 10000);
    const QList<StoredRow> before = rows(group);

    // Space returns: storing works again, behind gap rows.
    QVERIFY(exec(QStringLiteral("DELETE FROM [filler]")));
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).store, PLCMonitoringBacklog::Storing, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(rows(group).size() > before.size() + 10, 20000);
    animator.stop();
    QVERIFY(m->stop());
    QVERIFY(backlog()->waitForFinishing(20000));
    // A gap in the series that lost rows, between its rows before the loss
    // and after it; none in the other.
    const QList<StoredRow> changing = rows(group, names.first());
    const QList<int> gaps = gapIndexes(changing);
    // (A full file may still take a few rows on its last page now and then:
    // each loss gets its gap.)
    QVERIFY(!gaps.isEmpty());
    for (int gap : qAsConst(gaps)) {
        QVERIFY(gap > 0 && gap < changing.size() - 1);
        QVERIFY(!changing.at(gap - 1).isGap() && !changing.at(gap + 1).isGap());
        QVERIFY(changing.at(gap - 1).time <= changing.at(gap).time);
        QVERIFY(changing.at(gap).time < changing.at(gap + 1).time);
    }
    for (const StoredRow& row : rows(group, names.last()))
        QVERIFY(!row.isGap());
    QVERIFY(page.statusLabel()->text().contains(QStringLiteral("Neuložené hodnoty monitoringu: ")));
    QVERIFY(log.countStartingWith(QStringLiteral("Storing works again")) >= 1);
    plc.deleteActiveMonitoring();
}

// The controller stops answering for a while during a run: a gap row spans
// the outage, the page says so, and values are recorded again afterwards.
void TestMonitoringStore::controllerSilent()
{
    PLCMonitoringUpdater::setSilenceLimit(1000);
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    PLCWMonitoring page(&plc);
    QTRY_COMPARE(page.statusLabel()->text(), QStringLiteral("Monitoring je spuštěn."));

    mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).silent, 20000);
    QTRY_VERIFY(page.statusLabel()->text().contains(QStringLiteral("Řídicí systém neodpovídá")));
    QVERIFY(plc.isOnline());
    QVERIFY(m->running());
    QTRY_COMPARE_WITH_TIMEOUT(rows(group).size(), 2 + 2, 10000);
    for (const QString& name : names)
        QVERIFY(rows(group, name).last().isGap());

    // The value changes while the controller is silent: its first answer
    // brings a fresh, changed value, which is stored once.
    QVERIFY(mRig.setValue(names.first(), QStringLiteral("17.5")));
    mRig.sim.engine().clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(!backlog()->status(&plc).silent, 30000);
    // Every series starts again with a fresh value after its gap.
    for (const QString& name : names)
        QTRY_VERIFY_WITH_TIMEOUT(!rows(group, name).last().isGap(), 10000);
    QTRY_COMPARE(page.statusLabel()->text(), QStringLiteral("Monitoring je spuštěn."));
    QTest::qWait(300);
    const QList<StoredRow> stored = rows(group, names.first());
    QVERIFY(stored.at(1).isGap());
    QVERIFY(stored.at(1).time < stored.at(2).time);
    // No value is stored twice.
    for (const QString& name : names) {
        const QList<StoredRow> series = rows(group, name);
        for (int i = 1; i < series.size(); ++i)
            QVERIFY2(series.at(i).isGap() || series.at(i).value != series.at(i - 1).value, qPrintable(name));
    }
    plc.deleteActiveMonitoring();
}

QTEST_MAIN(TestMonitoringStore)
#include "tst_monitoringstore.moc"
