// Commands while the controller is silent: once the recorder has broken a
// series with its silence's gap row, no command stores a row of it again
// until the controller gives a fresh value: neither the value read before
// the silence at the command's time (a point the chart would draw though it
// was never read) nor a second gap row. A value read after the silence is
// stored as every command stores it.

#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"

using namespace MonitoringTest;

namespace {

PLCMonitoringBacklog* backlog()
{
    return PLCMonitoringBacklog::instance();
}

} // namespace

class TestMonitoringSilence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsDuringSilence_data();
    void commandsDuringSilence();

private:
    Rig mRig;
};

void TestMonitoringSilence::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringSilence::init()
{
    QVERIFY(mRig.freshDatabase());
    PLCMonitoringUpdater::setFinalWait(30000);
    PLCMonitoringUpdater::setLockWindow(5000);
    PLCMonitoringUpdater::setSilenceLimit(1000);
}

void TestMonitoringSilence::cleanup()
{
    mRig.sim.engine().clearFaults();
    QVERIFY(backlog()->waitForFinishing(60000));
    PLCMonitoringUpdater::setSilenceLimit(5000);
}

void TestMonitoringSilence::commandsDuringSilence_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("rowsAfterGap"); // value rows of each series after its gap row
    const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(',')); };
    QTest::newRow("stop") << steps("stop") << 0;
    QTest::newRow("pause, stop") << steps("pause,stop") << 0;
    QTest::newRow("pause, resume, stop") << steps("pause,resume,stop") << 0;
    QTest::newRow("remove, stop") << steps("remove,stop") << 0;
    // The controller answers again: its fresh value starts each series
    // anew, and the stop's row holds a value read after the silence.
    QTest::newRow("answer, stop") << steps("answer,stop") << 2;
    // Added again while silent, its copy holds the value read before the
    // silence too: its series starts again with its first fresh value.
    QTest::newRow("remove, add, answer, stop") << steps("remove,add,answer,stop") << 2;
    // Answering while paused writes nothing; the resume's row is read after
    // the silence.
    QTest::newRow("pause, answer, resume, stop") << steps("pause,answer,resume,stop") << 2;
}

void TestMonitoringSilence::commandsDuringSilence()
{
    QFETCH(QStringList, steps);
    QFETCH(int, rowsAfterGap);
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    QVERIFY(group > 0);
    QTRY_COMPARE(rows(group).size(), names.size());

    // Silent: every series ends with a gap row after its last value.
    mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).silent, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(group).size(), 2 * names.size(), 10000);
    for (const QString& name : qAsConst(names))
        QVERIFY(rows(group, name).last().isGap());
    QVERIFY(plc.isOnline());

    for (const QString& step : qAsConst(steps)) {
        if (step == QLatin1String("stop")) {
            m->stop();
        } else if (step == QLatin1String("pause")) {
            QVERIFY(m->pauseMonitoring());
        } else if (step == QLatin1String("resume")) {
            QVERIFY(m->resumeMonitoring());
        } else if (step == QLatin1String("remove")) {
            QVERIFY(m->removeParamState(names.first()));
        } else if (step == QLatin1String("add")) {
            QVERIFY(m->addParamState(Rig::copyOf(plc, names.first())));
        } else if (step == QLatin1String("answer")) {
            const QDateTime answered = QDateTime::currentDateTime();
            mRig.sim.engine().clearFaults();
            for (PLCStructure* structure : m->paramStates())
                QTRY_VERIFY_WITH_TIMEOUT(structure->lastUpdate() > answered, 20000);
            if (!m->pause()) {
                // Each series starts again with its first fresh value.
                for (const QString& name : qAsConst(names))
                    QTRY_VERIFY_WITH_TIMEOUT(!rows(group, name).last().isGap(), 10000);
            }
        } else {
            QFAIL(qPrintable(step));
        }
    }
    QVERIFY(!m->running());
    QVERIFY(backlog()->waitForFinishing(20000));

    for (const QString& name : qAsConst(names)) {
        const QList<StoredRow> series = rows(group, name);
        const QList<int> gaps = gapIndexes(series);
        // One gap row: a command adds none to the silence's.
        QCOMPARE(gaps.size(), 1);
        const int gap = gaps.first();
        QVERIFY2(gap > 0, qPrintable(name));
        QCOMPARE(series.size() - gap - 1, rowsAfterGap);
        for (int i = gap + 1; i < series.size(); ++i)
            QVERIFY(series.at(gap).time < series.at(i).time);
    }
    plc.deleteActiveMonitoring();
}

QTEST_MAIN(TestMonitoringSilence)
#include "tst_monitoringsilence.moc"
