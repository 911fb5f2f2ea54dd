// Commands while the controller is silent: once the recorder has broken a
// series with its silence's gap row, no command stores a row of it again
// until the controller gives a fresh value: neither the value read before
// the silence at the command's time (a point the chart would draw though it
// was never read) nor a second gap row. A value read after the silence is
// stored as every command stores it. A structure added during the silence
// is silent from the start: no row of it at all until its first fresh
// value, which starts its series even when it equals the value the
// structure held when it was added.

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
    void silenceFoundAfterACommand();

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
    QTest::addColumn<int>("newRows"); // value rows of the structure added new during the silence
    const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(',')); };
    QTest::newRow("stop") << steps("stop") << 0 << 0;
    QTest::newRow("pause, stop") << steps("pause,stop") << 0 << 0;
    QTest::newRow("pause, resume, stop") << steps("pause,resume,stop") << 0 << 0;
    QTest::newRow("remove, stop") << steps("remove,stop") << 0 << 0;
    // The controller answers again: its fresh value starts each series
    // anew, and the stop's row holds a value read after the silence.
    QTest::newRow("answer, stop") << steps("answer,stop") << 2 << 0;
    // Added again while silent, its copy holds the value read before the
    // silence too: its series starts again with its first fresh value.
    QTest::newRow("remove, add, answer, stop") << steps("remove,add,answer,stop") << 2 << 0;
    // Answering while paused writes nothing; the resume's row is read after
    // the silence.
    QTest::newRow("pause, answer, resume, stop") << steps("pause,answer,resume,stop") << 2 << 0;
    // A structure never watched before, added during the silence: neither
    // the add nor a later command stores its held value or a gap row.
    QTest::newRow("add new, stop") << steps("add new,stop") << 0 << 0;
    QTest::newRow("add new, pause, resume, stop") << steps("add new,pause,resume,stop") << 0 << 0;
    QTest::newRow("add new, remove new, stop") << steps("add new,remove new,stop") << 0 << 0;
    // Added while paused no row comes with it; the resume's is not stored.
    QTest::newRow("pause, add new, resume, stop") << steps("pause,add new,resume,stop") << 0 << 0;
    // Its first fresh value starts it, also when it equals the value held
    // at the add (no value change announces it).
    QTest::newRow("add new, answer, stop") << steps("add new,answer,stop") << 2 << 2;
    QTest::newRow("add new, change, answer, stop") << steps("add new,change,answer,stop") << 2 << 2;
    QTest::newRow("pause, add new, answer, resume, stop") << steps("pause,add new,answer,resume,stop") << 2 << 2;
}

void TestMonitoringSilence::commandsDuringSilence()
{
    QFETCH(QStringList, steps);
    QFETCH(int, rowsAfterGap);
    QFETCH(int, newRows);
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    // Not watched yet; the controller's own state has its value, read
    // before the silence, which a copy added later holds.
    const QString added = mRig.statesOfType(QStringLiteral("TS_REAL")).value(2);
    QVERIFY(!added.isEmpty());
    QVERIFY(plc.stateByName(added)->waitForInitialLoading(20000));
    QByteArray held;
    QDateTime answered;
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
        } else if (step == QLatin1String("add new")) {
            PLCStrState* copy = Rig::copyOf(plc, added);
            held = copy->initialData();
            QVERIFY(m->addParamState(copy));
        } else if (step == QLatin1String("remove new")) {
            QVERIFY(m->removeParamState(added));
        } else if (step == QLatin1String("change")) {
            QVERIFY(mRig.setValue(added, QStringLiteral("-12.25")));
        } else if (step == QLatin1String("answer")) {
            // A fresh value is told from a row of the steps before by its time.
            QTest::qWait(50);
            answered = QDateTime::currentDateTime();
            mRig.sim.engine().clearFaults();
            for (PLCStructure* structure : m->paramStates())
                QTRY_VERIFY_WITH_TIMEOUT(structure->lastUpdate() > answered, 20000);
            if (!m->pause()) {
                // Each series starts again with its first fresh value.
                for (const QString& name : qAsConst(names))
                    QTRY_VERIFY_WITH_TIMEOUT(!rows(group, name).last().isGap(), 10000);
                if (m->containsParamState(added))
                    QTRY_VERIFY_WITH_TIMEOUT(!rows(group, added).isEmpty(), 10000);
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

    // The structure added during the silence: values read after it only.
    const QList<StoredRow> series = rows(group, added);
    QVERIFY(gapIndexes(series).isEmpty());
    QCOMPARE(series.size(), newRows);
    if (newRows > 0) {
        QVERIFY(series.first().time >= answered);
        // A changed value is stored once; an unchanged one is stored too.
        QCOMPARE(series.first().value == held, !steps.contains(QStringLiteral("change")));
    }
    plc.deleteActiveMonitoring();
}

// The controller falls silent during a pause; a structure is added and the
// run resumed before the silence is found: the resume's rows hold values
// read before it. The silence's gap row follows them, so that no series
// ends with a value the controller did not give, and the first fresh value
// after the silence starts each series anew.
void TestMonitoringSilence::silenceFoundAfterACommand()
{
    PLCDb plc;
    QStringList names;
    PLCMonitoringDb* m = mRig.startRun(plc, 2, &names);
    QVERIFY(m);
    const int group = m->groupId();
    QVERIFY(group > 0);
    QTRY_COMPARE(rows(group).size(), names.size());

    QVERIFY(m->pauseMonitoring());
    const QString added = mRig.statesOfType(QStringLiteral("TS_REAL")).value(2);
    QVERIFY(m->addParamState(Rig::copyOf(plc, added)));
    names << added;
    // A pause breaks the series itself: no silence is found while it lasts.
    mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    QTest::qWait(500);
    QVERIFY(!backlog()->status(&plc).silent);
    QVERIFY(m->resumeMonitoring());
    QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).silent, 20000);
    for (const QString& name : qAsConst(names)) {
        QTRY_VERIFY_WITH_TIMEOUT(!rows(group, name).isEmpty() && rows(group, name).last().isGap(), 10000);
        // The resume's value row, then the silence's gap row.
        const QList<StoredRow> series = rows(group, name);
        QVERIFY2(series.size() >= 2 && !series.at(series.size() - 2).isGap(), qPrintable(name));
    }

    const QDateTime answered = QDateTime::currentDateTime();
    mRig.sim.engine().clearFaults();
    for (const QString& name : qAsConst(names))
        QTRY_VERIFY_WITH_TIMEOUT(!rows(group, name).last().isGap(), 20000);
    m->stop();
    QVERIFY(backlog()->waitForFinishing(20000));
    for (const QString& name : qAsConst(names)) {
        const QList<StoredRow> series = rows(group, name);
        const int gap = gapIndexes(series).last();
        QVERIFY2(gap + 1 < series.size() && series.at(gap + 1).time >= answered, qPrintable(name));
    }
    plc.deleteActiveMonitoring();
}

QTEST_MAIN(TestMonitoringSilence)
#include "tst_monitoringsilence.moc"
