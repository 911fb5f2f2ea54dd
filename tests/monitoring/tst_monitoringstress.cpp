// The recorder under load: 50 structures changing every 10 ms while another
// connection holds the database for 15 s, then stored runs deleted on the
// GUI thread while recording goes on. Every change must be stored once.

#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PlcSimAnimator.h"

#include <atomic>

using namespace MonitoringTest;

class TestMonitoringStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lockedDatabase_data();
    void lockedDatabase();

private:
    Rig mRig;
};

void TestMonitoringStress::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringStress::lockedDatabase_data()
{
    // The program keeps its database in WAL mode; the shipped file comes
    // with a rollback journal.
    QTest::addColumn<QString>("journal");
    QTest::newRow("wal") << "wal";
    QTest::newRow("rollback journal") << "delete";
}

void TestMonitoringStress::lockedDatabase()
{
    QFETCH(QString, journal);
    QVERIFY(mRig.freshDatabase());
    QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = %1").arg(journal)).toString(), journal);
    PLCDb plc;
    QVERIFY(mRig.connect(plc));

    // Other stored runs of the controller, deleted later.
    QList<int> others;
    for (int i = 0; i < 5; ++i) {
        QVERIFY(exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                         .arg(plc.dbID())
                         .arg(kVersion)));
        const int group = cell(QStringLiteral("SELECT max([ID]) FROM [PLCStructGroup]")).toInt();
        QVERIFY(exec(QStringLiteral("INSERT INTO [PLCMonitoring] ([Name], [group]) VALUES ('old %1', %2)").arg(i).arg(group)));
        others << cell(QStringLiteral("SELECT max([ID]) FROM [PLCMonitoring]")).toInt();
        for (int r = 0; r < 200; ++r)
            QVERIFY(exec(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                                        "(%1, 'T_OUT', '2025-01-01 00:00:00.000', x'0000ac41')")
                             .arg(group)));
    }

    constexpr int Structures = 50;
    const QStringList reals = mRig.statesOfType(QStringLiteral("TS_REAL"));
    QVERIFY(!reals.isEmpty());
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("load"), QString());
    QList<PLCStrState*> copies;
    for (int i = 0; i < Structures; ++i) {
        PLCStrState* copy = Rig::copyOf(plc, reals.at(i % reals.size()), QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(m->addParamState(copy));
        copies << copy;
    }
    QVERIFY(m->start());
    const int group = m->groupId();
    QCOMPARE(count("PLCStruct", QStringLiteral("[group] = %1").arg(group)), Structures);

    // The changes the copies see from now on, wherever they are decoded.
    std::atomic<int> changes{0};
    for (PLCStrState* copy : qAsConst(copies))
        connect(copy, &PLCStrState::valueChanged, copy, [&changes] { ++changes; }, Qt::DirectConnection);

    PlcSimAnimator animator(&mRig.sim.engine(), &mRig.layout);
    QString error;
    for (const QString& name : reals)
        QVERIFY2(animator.addWave(name, 30.0, 2000, &error), qPrintable(error));

    // Another connection holds a write transaction for 15 s.
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(mRig.databaseFile());
        QVERIFY(locker.open());
        QVERIFY(exec(QStringLiteral("BEGIN IMMEDIATE"), locker));
        QVERIFY(exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (0, 'lock')"), locker));
        animator.start(10);
        QTest::qWait(10000);
        animator.stop();
        QTest::qWait(5000);
        QVERIFY(exec(QStringLiteral("ROLLBACK"), locker));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    QVERIFY(changes.load() > Structures);

    // The GUI thread deletes stored runs while the recorder catches up and
    // goes on recording.
    animator.start(10);
    for (int id : qAsConst(others)) {
        QVERIFY(plc.deleteMonitorings({id}));
        QTest::qWait(300);
    }
    animator.stop();
    QCOMPARE(count("PLCMonitoring"), 1);

    // Once the values rest, stopping writes one last row per structure.
    int seen = -1;
    while (seen != changes.load()) {
        seen = changes.load();
        QTest::qWait(1000);
    }
    QVERIFY(m->stop());
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(30000));
    QCOMPARE(count("PLCStruct", QStringLiteral("[group] = %1").arg(group)), Structures + changes.load() + Structures);
    QCOMPARE(plc.lastError(), 0);
}

QTEST_GUILESS_MAIN(TestMonitoringStress)
#include "tst_monitoringstress.moc"
