// The program in a real X server of its own (Xvfb, the xcb platform): what
// reaches it through the display while a command waits with the window
// painting (a print, a wait for another program's lock, a workbook's save)
// is served as soon as the command's wait has returned, with no further
// event from the display: the window manager's close, and keys typed into
// an editor, in their order.

#include "AppTestMain.h"
#include "DBMSqlDatabase.h"
#include "DatabaseLocker.h"
#include "EventLoopPacer.h"
#include "EventLoopWait.h"
#include "HistoryDbSupport.h"
#include "HistoryTestSupport.h"
#include "MainWindow.h"
#include "OwnXDisplay.h"
#include "PLCDb.h"
#include "PLCHistoryListDb.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCStrHistory.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PdfReader.h"
#include "PrintGate.h"
#include "PromptRecorder.h"
#include "XDisplayClient.h"
#include "WorkbookPart.h"
#include "XlsxWriteGate.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace HistoryTest;

namespace {

constexpr int WatchdogMs = 120000;
// How long the test's loop goes on after the command without the input.
constexpr int LongAfterMs = 3000;
// The held input comes at the event loop's next turn after the command
// (tens of milliseconds); held back, it would not come for the whole of the
// loop after the command. Half of that tells the two apart on a loaded
// machine too.
constexpr qint64 ServedWithinMs = LongAfterMs / 2;

enum class Command { PacedWork, Print, LockWait, ExcelSave };

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Notes when a widget is hidden, and ends a loop then.
class HideWatch : public QObject
{
public:
    HideWatch(QWidget* widget, const QElapsedTimer& clock, QEventLoop& loop)
        : m_clock(clock)
        , m_loop(loop)
    {
        widget->installEventFilter(this);
    }
    qint64 hiddenAt = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && hiddenAt < 0) {
            hiddenAt = m_clock.elapsed();
            m_loop.quit();
        }
        return false;
    }

private:
    const QElapsedTimer& m_clock;
    QEventLoop& m_loop;
};

} // namespace

Q_DECLARE_METATYPE(Command)

class TestHeldInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeDuringWait_data();
    void closeDuringWait();
    void keysDuringWait_data();
    void keysDuringWait();

private:
    // Runs `command` from the event loop as a menu's action would and the
    // loop on until `served` says so, or LongAfterMs after the command. The
    // command's end and the time `served` first held, on `clock`.
    void runInLoop(const std::function<void()>& command, QEventLoop& loop, const QElapsedTimer& clock);
    // Runs one of the commands; `during` once as it waits, the wait going on
    // a while after it. False when something failed.
    void runCommand(Command command, const std::function<void()>& during);
    uint storeHistory(int records);
    // A page shown over `records` stored records in a stored-data tab,
    // every row selected, its table not painting; null on a failure.
    void showStored(int records, std::unique_ptr<PLCWEventAndAlarmHistory>& page);

    Rig mRig;
    XDisplayClient mX;
    std::unique_ptr<MainWindow> mWindow;
    uint mOwnerId = 0;
    QString mOwnerVersion;
    QString mOwnerRecord;
    qint64 mEndedAt = -1;
    // What the command leaves for the checks.
    QString mPdf;
    QString mWorkbook;
    int mRecords = 0;
    bool mOk = false;
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestHeldInput::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(mX.valid());
    // The tests close the main window with no other one open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    mRig.start();
}

void TestHeldInput::init()
{
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStruct]")));
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCHistory]")));
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStructGroup]")));
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mEndedAt = -1;
    mOk = false;
}

void TestHeldInput::cleanup()
{
    mWindow.reset();
    mDir.reset();
}

uint TestHeldInput::storeHistory(int records)
{
    if (mOwnerId == 0) {
        auto* owner = new PLCDb;
        const bool connected = owner->connectEpsNet(Enums::aut_User, kUserPassword, QStringLiteral("127.0.0.1"),
                                                    mRig.sim.port(), TimeoutMs, false, true);
        if (connected && owner->historyTemplate()) {
            owner->stopCommunication();
            mOwnerId = owner->dbID();
            mOwnerVersion = owner->softwareVersion();
            mOwnerRecord = owner->historyTemplate()->name();
        }
        delete owner;
        if (mOwnerId == 0)
            return 0;
    }
    return storeGenerated(mRig.history, mOwnerId, mOwnerVersion, mOwnerRecord, records, kStart) ? mOwnerId : 0;
}

void TestHeldInput::showStored(int records, std::unique_ptr<PLCWEventAndAlarmHistory>& page)
{
    const uint id = storeHistory(records);
    QVERIFY(id != 0);
    auto stored = std::make_unique<PLCDb>();
    QVERIFY(stored->loadFromDb(int(id)));
    mWindow->openDataTab(stored.get());
    PLCDb* plc = stored.release(); // the tab's
    auto shown = std::make_unique<PLCWEventAndAlarmHistory>(plc);
    shown->table()->setUpdatesEnabled(false);
    shown->show();
    QTRY_COMPARE_WITH_TIMEOUT(shown->proxy()->rowCount(), records, WatchdogMs);
    shown->table()->selectAll();
    page = std::move(shown);
}

void TestHeldInput::runInLoop(const std::function<void()>& command, QEventLoop& loop, const QElapsedTimer& clock)
{
    QTimer::singleShot(0, &loop, [&, command] {
        command();
        mEndedAt = clock.elapsed();
        QTimer::singleShot(LongAfterMs, &loop, &QEventLoop::quit);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
    watchdog.start(WatchdogMs);
    loop.exec();
}

void TestHeldInput::runCommand(Command command, const std::function<void()>& during)
{
    // The wait goes on for a while after the action: what it sent through
    // the display reaches the program during the wait.
    auto act = [during] {
        during();
        EventLoopWait::until([] { return false; }, 300);
    };
    switch (command) {
    case Command::PacedWork: {
        // Work on this thread that serves waiting events now and then, as
        // long work does, and leaves nothing behind that would wake the event
        // loop after it.
        EventLoopPacer pacer(20);
        QElapsedTimer work;
        work.start();
        int turnsAfter = -1;
        while (turnsAfter < 0 || pacer.turns() < turnsAfter + 10) {
            QTest::qSleep(1);
            pacer.step();
            if (turnsAfter < 0 && work.elapsed() >= 500) {
                act();
                turnsAfter = pacer.turns();
            }
        }
        break;
    }
    case Command::Print: {
        // A page of a few thousand stored records, every one selected.
        mRecords = 2000;
        std::unique_ptr<PLCWEventAndAlarmHistory> shown;
        showStored(mRecords, shown);
        QVERIFY(shown);
        PLCWEventAndAlarmHistory& page = *shown;
        mPdf = mDir->filePath(QStringLiteral("history.pdf"));
        PromptRecorder prompts;
        prompts.expectPrint(PdfReader::toPdf(mPdf));
        PrintGate gate(mWindow.get(), act);
        page.onActPrint();
        QVERIFY(gate.acted());
        QCOMPARE(prompts.count(), 1);
        break;
    }
    case Command::LockWait: {
        // A deletion of the stored history while another program holds the
        // database; the action once the wait has run for a second, the lock
        // released after it.
        mRecords = 20;
        const uint id = storeHistory(mRecords);
        QVERIFY(id != 0);
        PLCDb stored;
        QVERIFY(stored.loadFromDb(int(id)));
        auto* list = qobject_cast<PLCHistoryListDb*>(stored.historyList());
        QVERIFY(list);
        const int busyTimeout = DBMSqlDatabase::busyTimeout();
        DBMSqlDatabase::setBusyTimeout(WatchdogMs);
        const auto restore = qScopeGuard([busyTimeout] { DBMSqlDatabase::setBusyTimeout(busyTimeout); });
        DatabaseLocker locker(QSqlDatabase::database().databaseName());
        QVERIFY(locker.locked());
        QElapsedTimer waited;
        QTimer look;
        look.setInterval(10);
        bool acted = false;
        connect(&look, &QTimer::timeout, [&] {
            if (!EventLoopWait::waiting())
                return;
            if (!waited.isValid())
                waited.start();
            if (waited.elapsed() < 1000)
                return;
            look.stop();
            act();
            acted = true;
            locker.release();
        });
        look.start();
        const bool deleted = list->deleteItems(QDateTime());
        QVERIFY(acted);
        QVERIFY(deleted);
        QCOMPARE(list->itemCount(), 0);
        break;
    }
    case Command::ExcelSave: {
        mRecords = 50;
        std::unique_ptr<PLCWEventAndAlarmHistory> shown;
        showStored(mRecords, shown);
        QVERIFY(shown);
        PLCWEventAndAlarmHistory& page = *shown;
        mWorkbook = mDir->filePath(QStringLiteral("history.xlsx"));
        UrlRecorder opened;
        XlsxWriteGate gate(act);
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), mWorkbook);
        prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
        page.onActExport();
        QVERIFY(gate.acted());
        QVERIFY(!gate.writtenOnThisThread());
        QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(mWorkbook)}));
        break;
    }
    }
    mOk = true;
}

void TestHeldInput::closeDuringWait_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("paced work") << Command::PacedWork;
    QTest::newRow("history print") << Command::Print;
    QTest::newRow("lock wait past its first second") << Command::LockWait;
    QTest::newRow("Excel save") << Command::ExcelSave;
}

// The window manager's close during the command: the command runs to its
// end (the whole printout, the rows deleted, the workbook saved) with the
// window open, and the window closes right after it, from the event loop
// alone.
void TestHeldInput::closeDuringWait()
{
    QFETCH(Command, command);
    const xcb_window_t window = xcb_window_t(mWindow->windowHandle()->winId());
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    HideWatch closed(mWindow.get(), clock, loop);
    bool openAtEnd = false;
    runInLoop(
        [&] {
            runCommand(command, [&] { QVERIFY(mX.closeWindow(window)); });
            openAtEnd = mWindow->isVisible();
        },
        loop, clock);
    QVERIFY(mOk);
    QVERIFY(openAtEnd);
    QVERIFY2(closed.hiddenAt >= 0, "the window did not close");
    QVERIFY(!mWindow->isVisible());
    const qint64 after = closed.hiddenAt - mEndedAt;
    qInfo("closed %lld ms after the command's end", after);
    QVERIFY2(after >= 0 && after <= ServedWithinMs, qPrintable(QStringLiteral("closed %1 ms after the end").arg(after)));

    if (command == Command::Print) {
        const int pages = PdfReader::pages(mPdf);
        QVERIFY(pages > 1);
        QVERIFY(PdfReader::text(mPdf, pages).contains(QStringLiteral("str. %1 z %1").arg(pages)));
    } else if (command == Command::LockWait) {
        QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    } else if (command == Command::ExcelSave) {
        const QByteArray sheet = unzipPart(mWorkbook, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.contains(QStringLiteral("<row r=\"%1\"").arg(mRecords + 1).toUtf8()));
    }
}

void TestHeldInput::keysDuringWait_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("paced work") << Command::PacedWork;
    QTest::newRow("history print") << Command::Print;
    QTest::newRow("lock wait past its first second") << Command::LockWait;
}

// Keys typed on the keyboard into an editor while the command waits: none is
// served during the wait, all are in the editor right after it, in order.
void TestHeldInput::keysDuringWait()
{
    QFETCH(Command, command);
    const QString typed = QStringLiteral("kelmaris42");
    QLineEdit editor;
    editor.setWindowTitle(QStringLiteral("editor"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(mX.focus(xcb_window_t(editor.windowHandle()->winId())));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), &editor, WatchdogMs);

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    qint64 complete = -1;
    connect(&editor, &QLineEdit::textChanged, &loop, [&] {
        if (editor.text() == typed && complete < 0) {
            complete = clock.elapsed();
            loop.quit();
        }
    });
    QString atEnd;
    runInLoop(
        [&] {
            runCommand(command, [&] { QVERIFY(mX.type(typed)); });
            atEnd = editor.text();
        },
        loop, clock);
    QVERIFY(mOk);
    QCOMPARE(atEnd, QString());
    QCOMPARE(editor.text(), typed);
    const qint64 after = complete - mEndedAt;
    qInfo("typed text complete %lld ms after the command's end", after);
    QVERIFY2(after >= 0 && after <= ServedWithinMs, qPrintable(QStringLiteral("typed %1 ms after the end").arg(after)));
}

// The sandboxed run starts the display and the test on it.
int main(int argc, char** argv)
{
    std::unique_ptr<OwnXDisplay> display;
    if (!KelmarisTest::sandboxDir().isEmpty()) {
        display = std::make_unique<OwnXDisplay>();
        if (display->display().isEmpty()) {
            std::fprintf(stderr, "FAIL: Xvfb did not start\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    return KelmarisTest::runAppTest(argc, argv, [](int testArgc, char** testArgv) {
        TestHeldInput test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, testArgc, testArgv);
    });
}

#include "tst_heldinput.moc"
