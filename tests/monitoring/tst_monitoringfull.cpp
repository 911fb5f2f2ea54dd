// The recorder when the disk fills up at the moment a batch commits: every
// INSERT goes in, the COMMIT fails. Where the test may mount one, the
// database lies on a small tmpfs filled to its last page; the transaction
// helper's fault, which fails COMMIT as SQLite does on a full disk, stands
// in everywhere. The recorder and the page show the failed state with its
// reason, the log says it once, and a gap row breaks the series when space
// returns.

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

} // namespace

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
    QTest::newRow("database on a full tmpfs") << true;
    QTest::newRow("COMMIT failing as on a full disk") << false;
}

void TestMonitoringFull::commitFailsOnFullDisk()
{
    QFETCH(bool, tmpfs);
    SmallDisk disk(tmpfs ? 2048 : 0);
    if (tmpfs) {
        if (!disk.mounted())
            QSKIP("no tmpfs may be mounted here");
        QVERIFY(useDatabaseOn(disk));
    }
    QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = wal")).toString(), QStringLiteral("wal"));

    PLCDb plc;
    const QStringList names = mRig.statesOfType(QStringLiteral("TS_REAL")).mid(0, 2);
    QVERIFY(mRig.connect(plc));
    PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
    for (const QString& name : names)
        QVERIFY(m->addParamState(Rig::copyOf(plc, name)));
    QVERIFY(m->start());
    const int group = m->groupId();
    PLCWMonitoring page(&plc);

    PlcSimAnimator animator(&mRig.sim.engine(), &mRig.layout);
    QString error;
    // Only the first state changes: only its series loses rows.
    QVERIFY2(animator.addWave(names.first(), 30.0, 500, &error), qPrintable(error));
    animator.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(rows(group, names.first()).size() > 5, 20000);

    LogCapture log;
    if (tmpfs)
        QVERIFY(disk.fill());
    else
        StoreTransaction::setCommitFault(13);
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).store, PLCMonitoringBacklog::Failed, 20000);
    QCOMPARE(backlog()->status(&plc).reason, QStringLiteral("database or disk is full"));
    QTRY_VERIFY(page.statusLabel()->text().startsWith(
        QStringLiteral("Hodnoty monitoringu se nedaří uložit do databáze: database or disk is full.")));
    QTRY_COMPARE_WITH_TIMEOUT(plc.lastError(), 7, 10000);
    // Batch after batch is refused; the log said so once, and it was the
    // COMMIT that failed.
    const qint64 lostFirst = backlog()->status(&plc).lost;
    QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(&plc).lost >= lostFirst + 10, 20000);
    QCOMPARE(backlog()->status(&plc).store, PLCMonitoringBacklog::Failed);
    QCOMPARE(droppedCounts(log, group).size(), 1);
    QVERIFY(log.errors().join(QLatin1Char('\n')).contains(QStringLiteral("SQL Query: COMMIT")));
    const int storedWhileFull = rows(group).size();

    // Space returns: recording goes on behind a gap row of the series that
    // lost rows; the log gives the number of the rows refused since.
    if (tmpfs)
        QVERIFY(disk.free());
    else
        StoreTransaction::setCommitFault(0);
    QTRY_COMPARE_WITH_TIMEOUT(backlog()->status(&plc).store, PLCMonitoringBacklog::Storing, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(rows(group).size() > storedWhileFull + 5, 20000);
    animator.stop();
    QVERIFY(m->stop());
    QVERIFY(backlog()->waitForFinishing(20000));

    const QList<StoredRow> changing = rows(group, names.first());
    const QList<int> gaps = gapIndexes(changing);
    QCOMPARE(gaps.size(), 1);
    const int gap = gaps.first();
    QVERIFY(gap > 0 && gap < changing.size() - 1);
    QVERIFY(changing.at(gap - 1).time <= changing.at(gap).time);
    QVERIFY(changing.at(gap).time < changing.at(gap + 1).time);
    for (const StoredRow& row : rows(group, names.last()))
        QVERIFY(!row.isGap());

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
