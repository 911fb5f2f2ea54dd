// Closing the main window while another connection holds the database and
// a monitoring's rows wait to be stored: the question counts every waiting
// row (the stop's last row of each structure included), rows stored while
// it is open let the window close after the answer, and "wait" waits the
// whole final wait from the answer, however long the user took.

#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "EventLoopWait.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCStrState.h"
#include "PlcSimAnimator.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "ShutdownSignals.h"
#include "SimulatorConnect.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kServicePassword = QStringLiteral("2222");
constexpr int WatchdogMs = 20000;
constexpr int FinalWaitMs = 3000;

int valueRows(int monitoringId)
{
    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] IN "
                                   "(SELECT [group] FROM [PLCMonitoring] WHERE [ID] = %1)")
                        .arg(monitoringId))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

PLCMonitoringBacklog* backlog()
{
    return PLCMonitoringBacklog::instance();
}

// A second connection holding the database in an exclusive transaction
// until release().
class Lock
{
public:
    Lock()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(QSqlDatabase::database().databaseName());
        // Behind a batch the recorder may be committing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        m_locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~Lock() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        if (!QSqlDatabase::contains(name()))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name(), false);
            if (m_locked)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name());
        m_locked = false;
    }

private:
    static QString name() { return QStringLiteral("windowCloseLock"); }
    bool m_locked = false;
};

} // namespace

class TestWindowClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeWhileRowsWait_data();
    void closeWhileRowsWait();
    void signalWhileAsked();

private:
    void recordBehindLock(std::unique_ptr<Lock>* lock, int* id, int* stored);

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<MainWindow> mWindow;
    PLCDb* mPlc = nullptr;
};

void TestWindowClose::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installNamedDemo(mLayout, mSim.engine(), mSdCard.path(), QStringLiteral("Demo TQ"), QStringLiteral("SN-7"),
                              kServicePassword, &error),
             qPrintable(error));
}

void TestWindowClose::init()
{
    PLCMonitoringUpdater::setFinalWait(FinalWaitMs);
    mWindow = std::make_unique<MainWindow>();
    mPlc = connectServiceToSimulator(mSim.port(), kServicePassword, 5000);
    QVERIFY(mPlc);
    mWindow->openPLCTab(mPlc);
    mWindow->show();
}

void TestWindowClose::cleanup()
{
    mWindow.reset();
    EventLoopWait::resetShutdown();
    mPlc = nullptr;
    backlog()->finishShutdown(0);
    PLCMonitoringUpdater::setFinalWait(30000);
}

void TestWindowClose::closeWhileRowsWait_data()
{
    QTest::addColumn<bool>("wait");        // the answer
    QTest::addColumn<QString>("released"); // when the lock ends
    QTest::newRow("stored while asked, then wait") << true << "while asked";
    QTest::newRow("stored while asked, then quit") << false << "while asked";
    QTest::newRow("wait after a slow answer") << true << "after the answer";
    QTest::newRow("quit without them") << false << "never";
}

// Starts a monitoring of three states, then holds the database and changes
// a value until rows wait: the run's ID and its rows stored before the lock.
void TestWindowClose::recordBehindLock(std::unique_ptr<Lock>* lock, int* id, int* stored)
{
    PLCMonitoringDb* m = mPlc->createMonitoring(QStringLiteral("Closed"), QString());
    QStringList names;
    for (const PlcSimDefLayout::Structure& s : mLayout.structures()) {
        if (s.type == QLatin1String("TS_REAL") && names.size() < 3)
            names << s.name;
    }
    QCOMPARE(names.size(), 3);
    for (const QString& name : qAsConst(names)) {
        PLCStrState* original = mPlc->stateByName(name);
        QVERIFY(original);
        PLCStructure* copy = PLCStructure::create(original->type(), mPlc);
        *copy = *original;
        QVERIFY(m->addParamState(copy));
    }
    QVERIFY(m->start());
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 30000);
    *id = m->dbId();

    // Values change while the database is held: rows pile up.
    *lock = std::make_unique<Lock>();
    QVERIFY((*lock)->locked());
    *stored = valueRows(*id);
    QVERIFY(*stored >= 3);
    PlcSimAnimator animator(&mSim.engine(), &mLayout);
    QString error;
    QVERIFY2(animator.addWave(names.first(), 30.0, 500, &error), qPrintable(error));
    animator.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(backlog()->status(mPlc).waiting >= 3, WatchdogMs);
    animator.stop();
}

void TestWindowClose::closeWhileRowsWait()
{
    QFETCH(bool, wait);
    QFETCH(QString, released);

    std::unique_ptr<Lock> held;
    int id = 0;
    int stored = 0;
    recordBehindLock(&held, &id, &stored);
    if (QTest::currentTestFailed())
        return;
    Lock& lock = *held;
    const int waiting = backlog()->status(mPlc).waiting;

    int shown = -1;
    bool closed = false;
    {
        PromptRecorder prompts;
        prompts.expectMessage(
            QStringLiteral("^Hodnoty monitoringu čekají na uložení do databáze \\((\\d+)\\)"),
            wait ? QMessageBox::Yes : QMessageBox::No, [&](const Prompts::Request& r) {
                shown = QRegularExpression(QStringLiteral("\\((\\d+)\\)")).match(r.text).captured(1).toInt();
                if (released == QLatin1String("while asked")) {
                    lock.release();
                    QTRY_VERIFY_WITH_TIMEOUT(!backlog()->total().finishing, WatchdogMs);
                } else if (released == QLatin1String("after the answer")) {
                    // Longer than the final wait: nothing is given up while
                    // the user decides.
                    QTest::qWait(FinalWaitMs + 1000);
                    QVERIFY(backlog()->total().finishing);
                }
            });
        closed = mWindow->close();
    }
    // The stop's last row of each structure is among those counted.
    QVERIFY2(shown >= waiting + 3, qPrintable(QStringLiteral("%1 shown, %2 waiting").arg(shown).arg(waiting)));

    if (released == QLatin1String("while asked")) {
        // Nothing left to wait for: the window closes after the answer.
        QVERIFY(closed);
        QVERIFY(!mWindow->isVisible());
        QCOMPARE(valueRows(id), stored + shown);
        QCOMPARE(backlog()->finishShutdown(0), 0);
    } else if (released == QLatin1String("after the answer")) {
        // Open until the rows are stored, a full final wait after the answer.
        QVERIFY(!closed);
        QVERIFY(mWindow->isVisible());
        lock.release();
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->isVisible(), WatchdogMs);
        QCOMPARE(valueRows(id), stored + shown);
        QCOMPARE(backlog()->finishShutdown(0), 0);
    } else {
        QVERIFY(closed);
        QCOMPARE(mWindow->exitWaitMs(), 0);
        mWindow.reset();
        // Every row counted is given up, and said so.
        QCOMPARE(backlog()->finishShutdown(0), qint64(shown));
        lock.release();
        QCOMPARE(valueRows(id), stored);
    }
}

// A termination signal while the close question is open closes the question
// and the close goes on as after a signal: whatever the question would have
// been answered, the exit waits the signal's bound for the rows, so rows the
// database takes within it are stored.
void TestWindowClose::signalWhileAsked()
{
    std::unique_ptr<Lock> lock;
    int id = 0;
    int stored = 0;
    recordBehindLock(&lock, &id, &stored);
    if (QTest::currentTestFailed())
        return;

    ShutdownSignals shutdown;
    shutdown.setWindow(mWindow.get());
    int shown = -1;
    bool closed = false;
    {
        PromptRecorder prompts;
        // Answered "quit without them" after the signal: the signal holds.
        prompts.expectMessage(QStringLiteral("^Hodnoty monitoringu čekají na uložení do databáze \\((\\d+)\\)"),
                              QMessageBox::No, [&](const Prompts::Request& r) {
                                  shown = QRegularExpression(QStringLiteral("\\((\\d+)\\)"))
                                              .match(r.text)
                                              .captured(1)
                                              .toInt();
                                  ::raise(SIGTERM);
                                  QTRY_COMPARE(shutdown.lastSignal(), SIGTERM);
                              });
        closed = mWindow->close();
    }
    QVERIFY(closed);
    QVERIFY(!mWindow->isVisible());
    QCOMPARE(mWindow->exitWaitMs(), int(MainWindow::SignalExitWaitMs));
    mWindow.reset();
    // The lock ends well within the bound: every row counted is stored.
    QTimer::singleShot(1000, [&lock] { lock->release(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(backlog()->finishShutdown(MainWindow::SignalExitWaitMs), 0);
    QVERIFY2(clock.elapsed() < MainWindow::SignalExitWaitMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(valueRows(id), stored + shown);
}

KELMARIS_APP_TEST_MAIN(TestWindowClose)
#include "tst_windowclose.moc"
