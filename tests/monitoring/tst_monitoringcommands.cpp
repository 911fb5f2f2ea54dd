// The main window's monitoring commands inside the real application object,
// offscreen, on a controller connected to the simulator: the new-monitoring
// dialog, the commands through their actions with the signal each emits, the
// questions answered through Prompts, cancelling, a failed start, and a
// recording ended by a disconnection or by closing the window.

#include "AppTestMain.h"
#include "ColItem.h"
#include "DBMSqlDatabase.h"
#include "DatabaseLocker.h"
#include "DBMSys.h"
#include "DemoSimSetup.h"
#include "Enums.h"
#include "DuringWait.h"
#include "MainWindow.h"
#include "ModalAnswer.h"
#include "PLCDb.h"
#include "LogCapture.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCMonitoringEditDlg.h"
#include "PLCStrState.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "SimulatorConnect.h"
#include "StallWatchdog.h"
#include "StoreTransaction.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kServicePassword = QStringLiteral("2222");
constexpr int WatchdogMs = 20000;

int count(const QString& sql)
{
    QSqlQuery query;
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

int valueRows(int monitoringId)
{
    return count(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] IN "
                                "(SELECT [group] FROM [PLCMonitoring] WHERE [ID] = %1)")
                     .arg(monitoringId));
}

// One emission of monitoringStatusChanged, with whether the controller
// still had its monitoring at that moment.
struct Status
{
    int id;
    int state;
    bool hadMonitoring;
    bool operator==(const Status& o) const
    {
        return id == o.id && state == o.state && hadMonitoring == o.hadMonitoring;
    }
};

char* toString(const Status& s)
{
    return qstrdup(QStringLiteral("(%1, %2, %3)").arg(s.id).arg(s.state).arg(s.hadMonitoring).toLatin1().constData());
}

} // namespace

class TestMonitoringCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialog();
    void commandsInOrder();
    void answeringNoChangesNothing();
    void cancel_data();
    void cancel();
    void failedStart_data();
    void failedStart();
    void refusedStartThenStartAgain();
    void disconnectWhileRecording();
    void closingTheWindowWhileRecording();
    void closingTheWindowUnderLock_data();
    void closingTheWindowUnderLock();

private:
    // A window with a device tab of a controller connected to the simulator.
    bool openWindow();
    // Runs the action and waits for its queued slot; `modal` handles a modal
    // dialog the slot opens.
    void run(QAction* action, const std::function<void(QWidget*)>& modal = {}, bool announces = true);
    void createMonitoring(const QString& name);
    void addStates(int count);

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<MainWindow> mWindow;
    PLCDb* mPlc = nullptr;
    QList<Status> mStatus;
};

void TestMonitoringCommands::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installNamedDemo(mLayout, mSim.engine(), mSdCard.path(), QStringLiteral("Demo TQ"), QStringLiteral("SN-7"),
                              kServicePassword, &error),
             qPrintable(error));
}

void TestMonitoringCommands::init()
{
    PLCMonitoringUpdater::setFinalWait(30000);
    mSim.engine().clearFaults();
    QVERIFY(openWindow());
}

void TestMonitoringCommands::cleanup()
{
    mWindow.reset();
    mPlc = nullptr;
    mStatus.clear();
    QVERIFY(!mainWindow);
}

bool TestMonitoringCommands::openWindow()
{
    mWindow = std::make_unique<MainWindow>();
    connect(mWindow.get(), &MainWindow::monitoringStatusChanged, this, [this](PLCDb* plc, int id, int state) {
        mStatus.append({id, state, plc && plc->activeMonitoring() != nullptr});
    });
    PLCDb* plc = connectServiceToSimulator(mSim.port(), kServicePassword, 5000);
    if (!plc)
        return false;
    mWindow->openPLCTab(plc);
    mPlc = plc;
    return mWindow->currentPLC() == plc;
}

void TestMonitoringCommands::run(QAction* action, const std::function<void(QWidget*)>& modal, bool announces)
{
    mWindow->onIdle();
    QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    ModalAnswer answer(modal);
    const int before = mStatus.size();
    action->trigger();
    // The slots run queued; a command that is carried out announces itself.
    QTRY_VERIFY_WITH_TIMEOUT(answer.handled(), WatchdogMs);
    if (announces)
        QTRY_VERIFY_WITH_TIMEOUT(mStatus.size() > before, WatchdogMs);
}

void TestMonitoringCommands::createMonitoring(const QString& name)
{
    run(mWindow->actPLCCreateNewMonitoring, [name](QWidget* modal) {
        auto* dialog = qobject_cast<PLCMonitoringEditDlg*>(modal);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit")), name);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    });
    QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring(), WatchdogMs);
}

// Adds copies of the first `count` real states, as the device tree does.
void TestMonitoringCommands::addStates(int count)
{
    int added = 0;
    for (const PlcSimDefLayout::Structure& s : mLayout.structures()) {
        if (s.type != QLatin1String("TS_REAL") || added == count)
            continue;
        PLCStrState* original = mPlc->stateByName(s.name);
        QVERIFY(original);
        PLCStructure* copy = PLCStructure::create(original->type(), mPlc);
        *copy = *original;
        QVERIFY(mPlc->activeMonitoring()->addParamState(copy));
        ++added;
    }
    QCOMPARE(added, count);
}

// ---- the dialog ------------------------------------------------------------------

void TestMonitoringCommands::dialog()
{
    PLCMonitoringEditDlg dialog(mWindow.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vytvoření nového monitoringu"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("nameEdit"));
    auto* description = dialog.findChild<QPlainTextEdit*>(QStringLiteral("descriptionEdit"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
    QVERIFY(name && description && ok);

    // The name is as long as the database keeps it.
    const ColItem* column = DBMSqlDatabase::getDBM(DBMSqlDatabase::defaultName())->getColItem(3, 1);
    QVERIFY(column && column->Length > 0);
    QCOMPARE(name->maxLength(), int(column->Length));

    // OK only with a name; the description may stay empty.
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Run"));
    QVERIFY(ok->isEnabled());
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Night"));
    QTest::keyClicks(description, QStringLiteral("two lines"));
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("of text"));
    QVERIFY(dialog.name().isEmpty());
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.name(), QStringLiteral("Night"));
    QCOMPARE(dialog.description(), QStringLiteral("two lines\nof text"));
}

// ---- the commands ------------------------------------------------------------------

void TestMonitoringCommands::commandsInOrder()
{
    PromptRecorder prompts;
    createMonitoring(QStringLiteral("Run"));
    PLCMonitoringDb* m = mPlc->activeMonitoring();
    QCOMPARE(m->name(), QStringLiteral("Run"));
    QCOMPARE(mStatus, QList<Status>({{0, Enums::MonitoringStateNew, true}}));
    QVERIFY(!mWindow->actPLCCreateNewMonitoring->isEnabled());
    // Nothing to record yet.
    QVERIFY(!mWindow->actPLCStartMonitoring->isEnabled());
    addStates(3);
    mWindow->onIdle();
    QVERIFY(mWindow->actPLCStartMonitoring->isEnabled());
    QVERIFY(!mWindow->actPLCPauseMonitoring->isEnabled());
    QVERIFY(mWindow->actPLCCancelMonitoring->isEnabled());

    run(mWindow->actPLCStartMonitoring);
    QVERIFY(m->running());
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 30000);
    const int id = m->dbId();
    QVERIFY(id > 0);
    QCOMPARE(valueRows(id), 3);
    QVERIFY(!mWindow->actPLCStartMonitoring->isEnabled());
    QVERIFY(mWindow->actPLCPauseMonitoring->isEnabled());
    QVERIFY(mWindow->actPLCStopMonitoring->isEnabled());

    run(mWindow->actPLCPauseMonitoring);
    QVERIFY(m->pause());
    QTRY_COMPARE(valueRows(id), 3 + 6);
    QVERIFY(mWindow->actPLCStartMonitoring->isEnabled());
    QVERIFY(!mWindow->actPLCPauseMonitoring->isEnabled());

    run(mWindow->actPLCStartMonitoring);
    QVERIFY(!m->pause());
    QTRY_COMPARE(valueRows(id), 3 + 6 + 3);

    prompts.expectMessage(QStringLiteral("^Opravdu si přejete ukončit monitoring\\?$"), QMessageBox::Yes);
    run(mWindow->actPLCStopMonitoring);
    QTRY_COMPARE_WITH_TIMEOUT(mStatus.size(), 5, WatchdogMs);
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
    QVERIFY(valueRows(id) >= 3 + 6 + 3 + 3);
    QCOMPARE(mStatus, QList<Status>({{0, Enums::MonitoringStateNew, true},
                                     {id, Enums::MonitoringStateStart, true},
                                     {id, Enums::MonitoringStatePause, true},
                                     {id, Enums::MonitoringStateStart, true},
                                     {id, Enums::MonitoringStateEnd, false}}));
    QCOMPARE(prompts.prompts().first().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(prompts.prompts().first().defaultButton, QMessageBox::NoButton);
    mWindow->onIdle();
    QVERIFY(mWindow->actPLCCreateNewMonitoring->isEnabled());
    QVERIFY(!mWindow->actPLCCancelMonitoring->isEnabled());
}

void TestMonitoringCommands::answeringNoChangesNothing()
{
    PromptRecorder prompts;
    createMonitoring(QStringLiteral("Kept"));
    addStates(2);
    mWindow->onIdle();
    run(mWindow->actPLCStartMonitoring);
    PLCMonitoringDb* m = mPlc->activeMonitoring();
    const int rows = valueRows(m->dbId());
    prompts.expectMessage(QStringLiteral("ukončit monitoring"), QMessageBox::No);
    run(mWindow->actPLCStopMonitoring, {}, false);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    prompts.expectMessage(QStringLiteral("zrušit monitoring"), QMessageBox::No);
    run(mWindow->actPLCCancelMonitoring, {}, false);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QCoreApplication::processEvents();
    QCOMPARE(mPlc->activeMonitoring(), m);
    QVERIFY(m->running());
    QVERIFY(!m->pause());
    QCOMPARE(valueRows(m->dbId()), rows);
    QCOMPARE(mStatus.size(), 2);
}

void TestMonitoringCommands::cancel_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("locked");
    QTest::newRow("recording") << true << false;
    QTest::newRow("never started") << false << false;
    QTest::newRow("locked past the final wait") << true << true;
}

void TestMonitoringCommands::cancel()
{
    QFETCH(bool, started);
    QFETCH(bool, locked);
    PromptRecorder prompts;
    const int runs = count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]"));
    const int sets = count(QStringLiteral("SELECT count(*) FROM [PLCStructGroup]"));
    const int values = count(QStringLiteral("SELECT count(*) FROM [PLCStruct]"));
    createMonitoring(QStringLiteral("Cancelled"));
    addStates(3);
    mWindow->onIdle();
    if (started)
        run(mWindow->actPLCStartMonitoring);
    if (started) // the recorder creates the run on its own thread
        QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, 30000);
    const int id = mPlc->activeMonitoring()->dbId();
    QCOMPARE(id > 0, started);

    // No monitoring page was ever opened: the command itself removes the
    // stored run.
    prompts.expectMessage(QStringLiteral("^Opravdu si přejete zrušit monitoring a vymazat uložené hodnoty\\?$"),
                          QMessageBox::Yes);
    std::unique_ptr<DatabaseLocker> locker;
    if (locked) {
        // The run cannot be deleted: the user is told, and it stays.
        PLCMonitoringUpdater::setFinalWait(500);
        locker = std::make_unique<DatabaseLocker>(QSqlDatabase::database().databaseName());
        QVERIFY(locker->locked());
        prompts.expectMessage(QStringLiteral("^Zrušení monitoringu se nezdařilo!\n\nPopis chyby: database is locked$"));
    }
    run(mWindow->actPLCCancelMonitoring);
    QTRY_VERIFY_WITH_TIMEOUT(!mPlc->activeMonitoring(), WatchdogMs);
    QCOMPARE(mStatus.last(), Status({id, Enums::MonitoringStateCancel, true}));
    if (locked) {
        QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
        QCOMPARE(prompts.prompts().last().icon, QMessageBox::Critical);
        locker.reset();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring] WHERE [ID] = %1").arg(id)), 1);
        return;
    }
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]")), runs);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCStructGroup]")), sets);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCStruct]")), values);
}

void TestMonitoringCommands::failedStart_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("endsEarly");
    // Bounds long enough that a window held for one shows far beyond the
    // stall limit; longer than the least such wait, as closing the window
    // after the start costs a loaded sanitizer build up to 2 s of stall.
    const int boundMs = StallWatchdog::LeastHeldMs + 2000;
    QTest::newRow("silent controller") << "nothing" << boundMs << false;
    QTest::newRow("disconnected") << "disconnect" << boundMs << true;
    QTest::newRow("device tab closed") << "tab closed" << boundMs << true;
    QTest::newRow("window closed") << "window closed" << boundMs << false;
}

// A first start that gets no values fails with the communication error after
// its bound, or at once when the controller is disconnected or its tab
// closed while the start waits; the window paints all the while, under the
// wait cursor. A window closed meanwhile closes once the start has failed,
// not inside it.
void TestMonitoringCommands::failedStart()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, boundMs);
    QFETCH(bool, endsEarly);
    PromptRecorder prompts;
    const int runs = count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]"));
    if (meanwhile == QLatin1String("window closed"))
        mWindow->show();
    createMonitoring(QStringLiteral("Silent"));
    addStates(1);
    mWindow->onIdle();
    mPlc->activeMonitoring()->setStartTimeout(boundMs);
    QPointer<PLCDb> plc = mPlc;
    mSim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    prompts.expectMessage(QStringLiteral("^Spuštění monitoringu se nezdařilo!\n\nPopis chyby: Chyba komunikace se zařízením\\.$"));

    StallWatchdog watchdog;
    bool closedInside = true;
    bool waitCursor = false;
    DuringWait during([&] {
        waitCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (meanwhile == QLatin1String("disconnect"))
            mWindow->onPLCDisconnect();
        else if (meanwhile == QLatin1String("tab closed"))
            mWindow->onClose();
        else if (meanwhile == QLatin1String("window closed"))
            closedInside = mWindow->close();
    });
    QElapsedTimer clock;
    clock.start();
    run(mWindow->actPLCStartMonitoring, {}, false);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs + boundMs);
    const qint64 elapsed = clock.elapsed();
    const qint64 longest = watchdog.longestMs();
    mSim.engine().clearFaults();
    QVERIFY2(longest < StallWatchdog::limitFor(boundMs),
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));
    if (endsEarly)
        QVERIFY2(elapsed < boundMs / 2, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed >= boundMs - 20, qPrintable(QString::number(elapsed)));
    QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]")), runs);
    QVERIFY(waitCursor);
    QVERIFY(!QGuiApplication::overrideCursor());

    if (meanwhile == QLatin1String("tab closed")) {
        // Nothing announced of a controller that is gone.
        QVERIFY(!plc);
        QTest::qWait(50);
        QCOMPARE(mStatus.size(), 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(mStatus.size(), 2, WatchdogMs);
    QCOMPARE(mStatus.last(), Status({0, Enums::MonitoringStateStart, true}));
    QVERIFY(!mPlc->activeMonitoring()->running());
    if (meanwhile == QLatin1String("window closed")) {
        QVERIFY(!closedInside);
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->isVisible(), WatchdogMs);
    }
}

// The first start's run is refused when its batch commits (as on a full
// disk); storing works again, and values come, while its error box is open.
// The refused start leaves no run and no ID, and the next start records
// into a run of its own.
void TestMonitoringCommands::refusedStartThenStartAgain()
{
    PromptRecorder prompts;
    const int runs = count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]"));
    createMonitoring(QStringLiteral("Refused"));
    addStates(2);
    const QString changing = mPlc->activeMonitoring()->paramStates().first()->name();
    static int change = 0;
    prompts.expectMessage(QStringLiteral("^Spuštění monitoringu se nezdařilo!"), QMessageBox::Ok,
                          [&](const Prompts::Request&) {
                              StoreTransaction::setCommitFault(0);
                              for (int i = 0; i < 10; ++i) {
                                  QString error;
                                  QVERIFY2(mLayout.setValue(mSim.engine(), changing,
                                                            QString::number(40 + ++change), &error),
                                           qPrintable(error));
                                  QTest::qWait(100);
                              }
                          });
    {
        DatabaseLocker locker(QSqlDatabase::database().databaseName());
        QVERIFY(locker.locked());
        run(mWindow->actPLCStartMonitoring);
        QVERIFY(mPlc->activeMonitoring()->running());
        StoreTransaction::setCommitFault(13);
    }
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    StoreTransaction::setCommitFault(0);
    QPointer<PLCMonitoringDb> m = mPlc->activeMonitoring();
    QTRY_VERIFY_WITH_TIMEOUT(!m->running(), WatchdogMs);
    QTest::qWait(300);
    QCOMPARE(m->dbId(), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]")), runs);

    run(mWindow->actPLCStartMonitoring);
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, WatchdogMs);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]")), runs + 1);
    const int stored = valueRows(m->dbId());
    QVERIFY(stored >= 2);
    QString error;
    QVERIFY2(mLayout.setValue(mSim.engine(), changing, QString::number(40 + ++change), &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(valueRows(m->dbId()) > stored, WatchdogMs);
    mPlc->deleteActiveMonitoring();
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
}

// ---- recordings that end without the commands --------------------------------------

void TestMonitoringCommands::disconnectWhileRecording()
{
    createMonitoring(QStringLiteral("Cut"));
    addStates(3);
    mWindow->onIdle();
    run(mWindow->actPLCStartMonitoring);
    PLCMonitoringDb* m = mPlc->activeMonitoring();
    const int rows = valueRows(m->dbId());
    mPlc->stopCommunication();
    QTRY_VERIFY_WITH_TIMEOUT(!m->running(), WatchdogMs);
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    // The last value of every state.
    QCOMPARE(valueRows(m->dbId()), rows + 3);
    mWindow->onIdle();
    QVERIFY(!mWindow->actPLCStartMonitoring->isEnabled());
    QVERIFY(!mWindow->actPLCCancelMonitoring->isEnabled());
}

void TestMonitoringCommands::closingTheWindowWhileRecording()
{
    createMonitoring(QStringLiteral("Closed"));
    addStates(3);
    mWindow->onIdle();
    run(mWindow->actPLCStartMonitoring);
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, 30000);
    const int id = mPlc->activeMonitoring()->dbId();
    const int rows = valueRows(id);
    QPointer<PLCDb> plc = mPlc;
    QVERIFY(mWindow->close());
    mWindow.reset();
    QVERIFY(!plc);
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    QCOMPARE(valueRows(id), rows + 3);
}

void TestMonitoringCommands::closingTheWindowUnderLock_data()
{
    QTest::addColumn<bool>("wait");
    QTest::newRow("wait for the rows") << true;
    QTest::newRow("quit without them") << false;
}

// Closing while another connection holds the database: the window says that
// rows wait and offers to wait or to quit. Waiting keeps it open until every
// row is stored; quitting reports the rows that were not.
void TestMonitoringCommands::closingTheWindowUnderLock()
{
    QFETCH(bool, wait);
    mWindow->show();
    createMonitoring(QStringLiteral("Locked"));
    addStates(3);
    mWindow->onIdle();
    run(mWindow->actPLCStartMonitoring);
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, 30000);
    const int id = mPlc->activeMonitoring()->dbId();
    const int rows = valueRows(id);

    // Another connection holds the database until release().
    DatabaseLocker locker(QSqlDatabase::database().databaseName());
    QVERIFY(locker.locked());

    LogCapture log;
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Hodnoty monitoringu čekají na uložení do databáze \\(\\d+\\)"),
                              wait ? QMessageBox::Yes : QMessageBox::No);
        QCOMPARE(mWindow->close(), !wait);
    }
    if (wait) {
        // Open and served while the lock lasts; closed once it is gone.
        QVERIFY(mWindow->isVisible());
        bool served = false;
        QTimer::singleShot(0, this, [&served] { served = true; });
        QTRY_VERIFY(served);
        QVERIFY(mWindow->isVisible());
        locker.release();
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->isVisible(), WatchdogMs);
        QVERIFY(mWindow->exitWaitMs() > 0);
        mWindow.reset();
        QCOMPARE(PLCMonitoringBacklog::instance()->finishShutdown(1000), 0);
        QCOMPARE(valueRows(id), rows + 3);
    } else {
        QCOMPARE(mWindow->exitWaitMs(), 0);
        mWindow.reset();
        // The rows are given up at once, and said so.
        QCOMPARE(PLCMonitoringBacklog::instance()->finishShutdown(0), 3);
        QCOMPARE(log.countStartingWith(QStringLiteral("3 monitoring rows of the group")), 1);
        locker.release();
        QCOMPARE(valueRows(id), rows);
    }
}

KELMARIS_APP_TEST_MAIN(TestMonitoringCommands)
#include "tst_monitoringcommands.moc"
