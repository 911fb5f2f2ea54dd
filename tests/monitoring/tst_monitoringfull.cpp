// The recorder when the disk fills up at the moment a batch commits: every
// INSERT goes in, the COMMIT fails. Where the test may mount one, the
// database lies on a small tmpfs filled to its last page; the transaction
// helper's fault, which fails COMMIT as SQLite does on a full disk, stands
// in everywhere. The recorder and the page show the failed state with its
// reason, the log says it once, and a gap row breaks each series that lost
// rows when space returns. Such a series starts again as after a silence:
// with the first value read once storing works, changed or not, or with the
// row of a command (a resume, a stop) when that comes first; once, and never
// timed before its gap row. The controller may also fall silent while
// storing fails: the silence's gap rows are refused with the rest, and every
// series, one that lost nothing else too, still gets its one gap row; and
// values refused after a silence's stored gap row owe no second one.

#include "LogCapture.h"
#include "MonitoringRig.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCWMonitoring.h"
#include "PlcSimAnimator.h"
#include "StoreTransaction.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

using namespace MonitoringTest;

namespace {

PLCMonitoringBacklog* backlog()
{
    return PLCMonitoringBacklog::instance();
}

// A tmpfs of `sizeKiB` on a directory of its own, unmounted when it goes.
class SmallDisk
{
public:
    explicit SmallDisk(int sizeKiB)
    {
        m_mounted = m_dir.isValid()
                    && QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1k").arg(sizeKiB), QStringLiteral("tmpfs"),
                                          m_dir.path()})
                           == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Fills the disk to its last byte with a file that can be removed.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        for (int chunk : {65536, 4096, 1}) {
            const QByteArray bytes(chunk, 'x');
            while (filler.write(bytes) == chunk) {
            }
        }
        return true;
    }
    bool free() { return QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The counts of the log lines that give up rows of `group`, in order.
QList<int> droppedCounts(const LogCapture& log, int group)
{
    const QRegularExpression line(QStringLiteral("^(\\d+) (?:further )?monitoring rows of the group %1 were not stored")
                                      .arg(group));
    QList<int> counts;
    for (const QString& message : log.messages()) {
        const QRegularExpressionMatch m = line.match(message);
        if (m.hasMatch())
            counts << m.captured(1).toInt();
    }
    return counts;
}

// What the monitoring does around the failure.
enum class Then {
    Record, // records on
    PauseAndResume, // paused while storing fails, resumed once it works
    Stop, // stopped as soon as storing works
    // The controller falls silent while storing fails; storing works during
    // the silence, then the controller answers.
    SilentStoringWorks,
    // The controller falls silent while storing fails and answers while it
    // still fails; then storing works.
    SilentAnswers,
    // The controller falls silent as storing works again: the silence is
    // found after the gap rows owed are stored; then it answers.
    SilentAsItWorks,
    // The controller falls silent while storing works (its gap rows are
    // stored); storing fails, the controller answers while it fails, then
    // storing works.
    SilentFirst,
};

// The controller that does not answer answers again at `*at`; true once
// every structure has been read after it.
bool answerAgain(PlcSimEngine& engine, const QList<PLCStructure*>& structures, QDateTime* at)
{
    *at = QDateTime::currentDateTime();
    engine.clearFaults();
    for (const PLCStructure* structure : structures) {
        if (!QTest::qWaitFor([&] { return structure->lastUpdate() > *at; }, 20000))
            return false;
    }
    return true;
}

// Waits until `structure` has been read twice from now on: the worker has
// then taken the first of these reads, since it asks for each read once it
// has taken the one before.
bool readTwice(const PLCStructure* structure)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!QTest::qWaitFor([&] { return structure->lastUpdate() > now; }, 10000))
        return false;
    const QDateTime first = structure->lastUpdate();
    return QTest::qWaitFor([&] { return structure->lastUpdate() > first; }, 10000);
}

} // namespace

Q_DECLARE_METATYPE(Then)

class TestMonitoringFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commitFailsOnFullDisk_data();
    void commitFailsOnFullDisk();

private:
    // Moves the test's database onto `disk`.
    bool useDatabaseOn(const SmallDisk& disk);

    Rig mRig;
};

void TestMonitoringFull::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringFull::init()
{
    QVERIFY(mRig.freshDatabase());
    PLCMonitoringUpdater::setFinalWait(30000);
    PLCMonitoringUpdater::setLockWindow(5000);
    PLCMonitoringUpdater::setSilenceLimit(5000);
}

void TestMonitoringFull::cleanup()
{
    StoreTransaction::setCommitFault(0);
    QVERIFY(backlog()->waitForFinishing(60000));
    // Off a disk that is about to go.
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    db.close();
    db.setDatabaseName(mRig.databaseFile());
}

bool TestMonitoringFull::useDatabaseOn(const SmallDisk& disk)
{
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    db.close();
    const QString file = disk.filePath(QStringLiteral("Kelmaris.db3"));
    if (!QFile::copy(mRig.databaseFile(), file))
        return false;
    db.setDatabaseName(file);
    return db.open();
}

void TestMonitoringFull::commitFailsOnFullDisk_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::addColumn<Then>("then");
    for (const bool tmpfs : {true, false}) {
        const char* where = tmpfs ? "database on a full tmpfs" : "COMMIT failing as on a full disk";
        QTest::addRow("%s, recording on", where) << tmpfs << Then::Record;
        QTest::addRow("%s, paused while it fails", where) << tmpfs << Then::PauseAndResume;
        QTest::addRow("%s, stopped once it works", where) << tmpfs << Then::Stop;
    }
    QTest::newRow("COMMIT failing as on a full disk, silent, storing works, the controller answers")
        << false << Then::SilentStoringWorks;
    QTest::newRow("COMMIT failing as on a full disk, silent, the controller answers, storing works")
        << false << Then::SilentAnswers;
    QTest::newRow("COMMIT failing as on a full disk, silent as storing works, the controller answers")
        << false << Then::SilentAsItWorks;
    QTest::newRow("silent, COMMIT failing as on a full disk, the controller answers, storing works")
        << false << Then::SilentFirst;
}

// Three states: the first changes all the time; the second changes twice
// while storing fails, then holds its value; the third never changes.
void TestMonitoringFull::commitFailsOnFullDisk()
{
    QFETCH(bool, tmpfs);
    QFETCH(Then, then);
    const bool silence = then == Then::SilentStoringWorks || then == Then::SilentAnswers
                         || then == Then::SilentAsItWorks || then == Then::SilentFirst;
    if (silence)
        PLCMonitoringUpdater::setSilenceLimit(1000);
    SmallDisk disk(tmpfs ? 2048 : 0);
    if (tmpfs) {
        if (!disk.mounted())
            QSKIP("no tmpfs may be mounted here");
        QVERIFY(useDatabaseOn(disk));
    }
    QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = wal")).toString(), QStringLiteral("wal"));

    PLCDb plc;
    const QStringList names = mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 3);
    QCOMPARE(names.size(), 3);
    const QString& changing = names.at(0);
    const QString& held = names.at(1);
    const QString& still = names.at(2);
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
    for (const QString& name : names)
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    QVERIFY(m->start());
    const int group = m->groupId();
    PLCWMonitoring page(&plc);
    PLCStructure* heldState = nullptr;
    for (PLCStructure* structure : m->paramStates()) {
        if (structure->name() == held)
            heldState = structure;
    }
    QVERIFY(heldState);

    PlcSimAnimator animator(&mRig.sim.engine(), &mRig.layout);
    QString error;
    QVERIFY2(animator.addWave(changing, 30.0, 500, &error), qPrintable(error));
    animator.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(rows(group, changing).size() > 5, 20000);

    QDateTime answered;
    if (then == Then::SilentFirst) {
        // Silent while storing works: every series ends with its stored
        // gap row.
        mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
        QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).silent, 20000);
        for (const QString& name : names)
            QTRY_VERIFY2_WITH_TIMEOUT(rows(group, name).last().isGap(), qPrintable(name), 10000);
    }

    LogCapture log;
    if (tmpfs)
        QVERIFY(disk.fill());
    else
        StoreTransaction::setCommitFault(13);
    // The first values read after the silence are refused: they follow
    // the stored gap rows, and the series owe no second one.
    if (then == Then::SilentFirst)
        QVERIFY(answerAgain(mRig.sim.engine(), m->paramStates(), &answered));
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).store, PLCMonitoringBacklog::Failed, 20000);
    QCOMPARE(backlog()->status(&plc).reason, QStringLiteral("database or disk is full"));
    QTRY_VERIFY(page.statusLabel()->text().startsWith(
        QStringLiteral("Hodnoty monitoringu se nedaří uložit do databáze: database or disk is full.")));
    QTRY_COMPARE_WITH_TIMEOUT(plc.lastError(), 7, 10000);

    // The held state changes twice; its rows are refused with the others
    // (a batch or two may be under way when a value is read).
    QByteArray heldValue = heldState->initialData();
    for (const char* value : {"-12.25", "-13.5"}) {
        QVERIFY(mRig.setValue(held, QString::fromLatin1(value)));
        QTRY_VERIFY_WITH_TIMEOUT(heldState->initialData() != heldValue, 10000);
        heldValue = heldState->initialData();
    }
    for (int batch = 0; batch < 3; ++batch) {
        const qint64 lost = backlog()->status(&plc).lost;
        QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).lost > lost, 20000);
    }
    // Batch after batch is refused; the log said so once, and it was the
    // COMMIT that failed.
    const qint64 lostFirst = backlog()->status(&plc).lost;
    QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).lost >= lostFirst + 10, 20000);
    QCOMPARE(backlog()->status(&plc).store, PLCMonitoringBacklog::Failed);
    QCOMPARE(droppedCounts(log, group).size(), 1);
    QVERIFY(log.errors().join(QLatin1Char('\n')).contains(QStringLiteral("SQL Query: COMMIT")));
    if (then == Then::PauseAndResume) {
        // The pause's value and gap rows are refused too: every series
        // lost rows.
        const qint64 lostBefore = backlog()->status(&plc).lost;
        QVERIFY(m->pauseMonitoring());
        QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).lost >= lostBefore + 2 * names.size(), 20000);
    }
    if (then == Then::SilentStoringWorks || then == Then::SilentAnswers) {
        // The controller falls silent: the silence's gap rows are refused
        // with the rest.
        mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
        QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).silent && backlog()->status(&plc).waiting == 0, 20000);
        if (then == Then::SilentAnswers) {
            // It answers while storing still fails: the first values read
            // after the silence are refused too.
            QVERIFY(answerAgain(mRig.sim.engine(), m->paramStates(), &answered));
            for (PLCStructure* structure : m->paramStates())
                QVERIFY(readTwice(structure));
            const qint64 lost = backlog()->status(&plc).lost;
            QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).lost > lost, 20000);
        }
    }
    const int storedWhileFull = rows(group).size();

    // Space returns: recording goes on behind a gap row of each series that
    // lost rows; the log gives the number of the rows refused since.
    const QDateTime works = QDateTime::currentDateTime();
    if (then == Then::SilentAsItWorks)
        mRig.sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    if (tmpfs)
        QVERIFY(disk.free());
    else
        StoreTransaction::setCommitFault(0);
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).store, PLCMonitoringBacklog::Storing, 20000);
    QDateTime resumed;
    if (then == Then::Record) {
        // The held state is read again and again without a change: its
        // series starts again with the first value read, once.
        QTRY_VERIFY_WITH_TIMEOUT(gapIndexes(rows(group, held)).size() == 1 && !rows(group, held).last().isGap(),
                                 10000);
        QVERIFY(readTwice(heldState));
        QTRY_VERIFY_WITH_TIMEOUT(rows(group).size() > storedWhileFull + 5, 20000);
    } else if (then == Then::PauseAndResume) {
        // Nothing but the gap rows while paused, however often the states
        // are read.
        QTRY_COMPARE_WITH_TIMEOUT(rows(group).size(), storedWhileFull + names.size(), 10000);
        for (PLCStructure* structure : m->paramStates())
            QVERIFY(readTwice(structure));
        QCOMPARE(rows(group).size(), storedWhileFull + names.size());
        const int changingRows = rows(group, changing).size();
        resumed = QDateTime::currentDateTime();
        QVERIFY(m->resumeMonitoring());
        QVERIFY(readTwice(heldState));
        QTRY_VERIFY_WITH_TIMEOUT(rows(group, changing).size() > changingRows + 5, 20000);
    } else if (then == Then::SilentStoringWorks || then == Then::SilentAsItWorks) {
        // Stored while the controller is silent: every series ends with a
        // gap row, also the one that lost nothing but the silence's.
        QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).silent, 20000);
        for (const QString& name : names)
            QTRY_VERIFY2_WITH_TIMEOUT(rows(group, name).last().isGap(), qPrintable(name), 10000);
        QVERIFY(answerAgain(mRig.sim.engine(), m->paramStates(), &answered));
    }
    if (silence) {
        // Each series starts again with a value read after the silence (the
        // rows read once per look: they grow between two reads).
        const auto startedAgain = [&](const QString& name) {
            const QList<StoredRow> series = rows(group, name);
            return !series.isEmpty() && !series.last().isGap() && series.last().time >= answered;
        };
        for (const QString& name : names)
            QTRY_VERIFY2_WITH_TIMEOUT(startedAgain(name), qPrintable(name), 10000);
        QVERIFY(readTwice(heldState));
    }
    animator.stop();
    const QDateTime stopped = QDateTime::currentDateTime();
    QVERIFY(m->stop());
    QVERIFY(backlog()->waitForFinishing(20000));

    // After each gap row a value row, stored after the gap and timed after
    // it; series that lost nothing have none.
    for (const QString& name : names) {
        const QList<StoredRow> series = rows(group, name);
        const QList<int> gaps = gapIndexes(series);
        if (silence) {
            // Between the series' last value before the silence and its
            // first value after it stands exactly one gap row, stored before
            // that value; after it only values the controller gave after
            // the silence. One break is one gap row: never two in a row.
            int first = 0;
            while (first < series.size() && series.at(first).time < answered)
                ++first;
            QVERIFY2(first >= 2 && first < series.size(), qPrintable(name));
            QVERIFY2(series.at(first - 1).isGap() && !series.at(first - 2).isGap(), qPrintable(name));
            QVERIFY2(series.at(first - 1).id < series.at(first).id, qPrintable(name));
            for (int i = first; i < series.size(); ++i)
                QVERIFY2(!series.at(i).isGap(), qPrintable(name));
            for (int i = 1; i < series.size(); ++i)
                QVERIFY2(!series.at(i - 1).isGap() || !series.at(i).isGap(), qPrintable(name));
            if (then == Then::SilentAsItWorks) {
                // A value read before the silence may be stored after the
                // gap row owed, and a second break follow it; the series
                // that hold their value start again with their first fresh
                // value, and the stop's row follows.
                if (name == changing)
                    continue;
                QCOMPARE(series.size() - first, 2);
                for (int i = first; i < series.size(); ++i)
                    QCOMPARE(series.at(i).value, name == held ? heldValue : series.first().value);
                QVERIFY(series.at(first).time < stopped);
                QVERIFY(series.last().time >= stopped);
                continue;
            }
        }
        if (name == still && (then == Then::Record || then == Then::Stop)) {
            QVERIFY(gaps.isEmpty());
            QCOMPARE(series.size(), 2); // the first rows and the stop's
            continue;
        }
        QCOMPARE(gaps.size(), 1);
        const int gap = gaps.first();
        QVERIFY2(gap > 0 && gap < series.size() - 1, qPrintable(name));
        QVERIFY(series.at(gap - 1).time <= series.at(gap).time);
        for (int i = 0; i < series.size(); ++i) {
            if (i < gap)
                QVERIFY(series.at(i).id < series.at(gap).id);
            if (i > gap) {
                QVERIFY(series.at(i).id > series.at(gap).id);
                QVERIFY2(series.at(gap).time < series.at(i).time, qPrintable(name));
                QVERIFY(!series.at(i).isGap());
            }
        }
        const QList<StoredRow> after = series.mid(gap + 1);
        if (then == Then::PauseAndResume)
            QVERIFY2(after.first().time >= resumed, qPrintable(name));
        if (name == changing)
            continue;
        // A series that holds its value: the row that starts it again
        // (the first value read once storing works, or the resume's) and
        // the stop's; stopped at once, the stop's row may start it.
        int beforeStop = 0;
        for (const StoredRow& row : after) {
            QCOMPARE(row.value, name == held ? heldValue : series.first().value);
            beforeStop += row.time < stopped ? 1 : 0;
        }
        QVERIFY(after.last().time >= stopped);
        if (then == Then::Stop) {
            QVERIFY2(beforeStop <= 1, qPrintable(name));
        } else {
            QCOMPARE(after.size(), 2);
            QVERIFY(after.first().time >= works);
            QVERIFY(after.first().time < stopped);
        }
    }

    const QList<int> counts = droppedCounts(log, group);
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.at(0) + counts.at(1), int(backlog()->status(&plc).lost));
    QCOMPARE(log.countStartingWith(QStringLiteral("Storing works again")), 1);
    QVERIFY(page.statusLabel()->text().contains(
        QStringLiteral("Neuložené hodnoty monitoringu: %1!").arg(backlog()->status(&plc).lost)));
    plc.deleteActiveMonitoring();
}

QTEST_MAIN(TestMonitoringFull)
#include "tst_monitoringfull.moc"
