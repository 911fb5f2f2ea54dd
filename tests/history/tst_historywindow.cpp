// The history commands of the real main window inside the application
// object, offscreen, against the simulator: reading with the progress bar,
// the history page, the deletion dialog, and the whole round from reading to
// deleting.

#include "AppTestMain.h"
#include "DBMSqlDatabase.h"
#include "DatabaseLocker.h"
#include "DuringWait.h"
#include "EventLoopWait.h"
#include "HistoryDbSupport.h"
#include "HistoryLoadGate.h"
#include "HistoryTestSupport.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCConnectDlg.h"
#include "PLCDataWidget.h"
#include "PLCDb.h"
#include "PLCDeleteHistoryDlg.h"
#include "PLCHistoryItem.h"
#include "PLCHistoryListDM.h"
#include "PLCHistoryListDb.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCHistoryLoadNotifier.h"
#include "PLCMonitoringBacklog.h"
#include "PLCStrHistory.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PLCWidget.h"
#include "PdfReader.h"
#include "PrintGate.h"
#include "PromptRecorder.h"
#include "ShutdownSignals.h"
#include "StallWatchdog.h"
#include "WorkbookPart.h"
#include "XlsxWriteGate.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <memory>

using namespace HistoryTest;

namespace {

constexpr int WatchdogMs = 120000;
const QString kLoaded = QStringLiteral("Načítání historie alarmů a událostí bylo dokončeno");

QList<QProgressBar*> progressBars(MainWindow& w)
{
    return w.statusBar()->findChildren<QProgressBar*>();
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadWithProgress_data();
    void loadWithProgress();
    void listGoneMidRead();
    void refusedRecordEndsTheRead();
    void oneBoxPerFailedRead();
    void readUnderLock_data();
    void readUnderLock();
    void page();
    void filterAndDeleteAllOnShownPage();
    void selectionThroughAlarmsOnly_data();
    void selectionThroughAlarmsOnly();
    void deleteDialog();
    void deleteDialogFailure();
    void deletionLimit();
    void endToEnd();
    void exportToExcel();
    void workbookNotOpened();
    void exportWhileSaving_data();
    void exportWhileSaving();
    void exportTabClosedMidway_data();
    void exportTabClosedMidway();
    void exportSelectionToTqe();
    void printSelected();
    void printWhileServingEvents();
    void printEndedByShutdown_data();
    void printEndedByShutdown();
    void printTabClosedMidway();
    void selectedRowsForPrint_data();
    void selectedRowsForPrint();
    void storedHistoryLoadsWithProgress();
    void storedHistoryGoneMidLoad();
    void connectDuringLoad_data();
    void connectDuringLoad();
    void printTextFollowsLanguage();
    void otherTabFollowsDeletion();

private:
    // Loads the four events of a small history into a page of its own.
    PLCDb* loadSmallHistory();
    PLCDb* connectNew();
    // Connects to the simulator in a tab of the window and reads the
    // history while a page of it is shown; null on a failure.
    PLCDb* loadOnShownPage(std::unique_ptr<PLCWEventAndAlarmHistory>& page);
    void clickDelete(PLCDeleteHistoryDlg& dialog);
    // Registers the simulated controller and stores `records` generated
    // records for it; its database id, 0 on a failure.
    uint storeLargeHistory(int records);
    // A page shown over `records` generated records read from the database
    // in a stored-data tab (quicker than reading them from the controller);
    // null on a failure. Without `paintTable` its table paints nothing.
    PLCDb* storedOnShownPage(int records, std::unique_ptr<PLCWEventAndAlarmHistory>& page, bool paintTable = true);
    void switchLanguage(const QString& language);

    Rig mRig;
    std::unique_ptr<MainWindow> mWindow;
    // The simulated controller as registered by the first storeLargeHistory()
    // (the registration outlives init()).
    uint mOwnerId = 0;
    QString mOwnerVersion;
    QString mOwnerRecord;
};

void TestHistoryWindow::initTestCase()
{
    mRig.start();
}

void TestHistoryWindow::init()
{
    mRig.history.clear();
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStruct]")));
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCHistory]")));
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStructGroup]")));
    mWindow = std::make_unique<MainWindow>();
}

void TestHistoryWindow::cleanup()
{
    mWindow.reset();
}

PLCDb* TestHistoryWindow::connectNew()
{
    auto* plc = new PLCDb;
    if (!plc->connectEpsNet(Enums::aut_User, kUserPassword, QStringLiteral("127.0.0.1"), mRig.sim.port(), TimeoutMs,
                            false, true)) {
        qWarning("connect failed: %d", plc->lastError());
        delete plc;
        return nullptr;
    }
    return plc;
}

PLCDb* TestHistoryWindow::loadOnShownPage(std::unique_ptr<PLCWEventAndAlarmHistory>& page)
{
    PLCDb* plc = connectNew();
    if (!plc)
        return nullptr;
    mWindow->openPLCTab(plc);
    page = std::make_unique<PLCWEventAndAlarmHistory>(plc);
    page->resize(900, 700);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        return nullptr;
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    return finished.wait(WatchdogMs) || finished.count() == 1 ? plc : nullptr;
}

void TestHistoryWindow::clickDelete(PLCDeleteHistoryDlg& dialog)
{
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("deleteButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestHistoryWindow::loadWithProgress_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty") << 0;
    QTest::newRow("some") << 40;
}

void TestHistoryWindow::loadWithProgress()
{
    QFETCH(int, records);
    mRig.appendRecords(records);
    MainWindow& w = *mWindow;
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    // The device tab's own load bar goes first.
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && progressBars(w).isEmpty(), WatchdogMs);
    w.onIdle();
    QVERIFY(w.actPLCLoadHistory->isEnabled());

    w.onPLCLoadHistory();
    QCOMPARE(progressBars(w).size(), 1);
    QProgressBar* bar = progressBars(w).first();
    QCOMPARE(bar->width(), 100);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1500);
    // The name goes into rich text escaped.
    QCOMPARE(bar->toolTip(),
             QStringLiteral("<b>Demo &lt;TQ&gt; &amp; Co</b> - načítání historie alarmů a událostí"));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Načítání historie alarmů a událostí"));
    // Already while record 0 is read, a second start is refused.
    w.onIdle();
    QVERIFY(!w.actPLCLoadHistory->isEnabled());
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Nepodařilo se spustit načítání historie alarmů a událostí\\.$"));
        w.onPLCLoadHistory();
        QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
        QVERIFY(prompts.prompts().first().title.isEmpty());
    }

    // Every end, also of an empty history, removes the bar and says so.
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty(), WatchdogMs);
    QCOMPARE(w.statusBar()->currentMessage(), kLoaded);
    QCOMPARE(plc->historyList()->itemCount(), records);
    QCOMPARE(count(QStringLiteral("PLCStruct")), records);
    w.onIdle();
    QVERIFY(w.actPLCLoadHistory->isEnabled());
}

// A record the database refuses ends the reading with the store's error; the
// window does not call that a completed reading.
void TestHistoryWindow::refusedRecordEndsTheRead()
{
    mRig.appendRecords(5);
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [PLCStruct] WHEN NEW.[Name] = 'HIST_3' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    MainWindow& w = *mWindow;
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && progressBars(w).isEmpty(), WatchdogMs);
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Načítání historie alarmů a událostí se nezdařilo!\n\nPopis chyby: "
                                             "Databázová operace skončila s chybou\\.$"));
        w.onPLCLoadHistory();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
        QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    }
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty(), WatchdogMs);
    QVERIFY(w.statusBar()->currentMessage() != kLoaded);
    QCOMPARE(plc->historyList()->itemCount(), 2);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 2);
    QVERIFY(exec(QStringLiteral("DROP TRIGGER [refuse]")));
}

// Every failed reading shows its own box once, whatever readings came
// before it in the session.
void TestHistoryWindow::oneBoxPerFailedRead()
{
    mRig.appendRecords(3);
    MainWindow& w = *mWindow;
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && progressBars(w).isEmpty(), WatchdogMs);
    // A reading that succeeds first.
    w.onPLCLoadHistory();
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty(), WatchdogMs);
    QCOMPARE(w.statusBar()->currentMessage(), kLoaded);

    // From now on the database refuses the first record.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER [refuse] BEFORE UPDATE ON [PLCStruct] WHEN NEW.[Name] = 'HIST_1' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const auto dropTrigger = qScopeGuard([] { exec(QStringLiteral("DROP TRIGGER [refuse]")); });
    for (int reading = 1; reading <= 3; ++reading) {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Načítání historie alarmů a událostí se nezdařilo!\n\nPopis chyby: "
                                             "Databázová operace skončila s chybou\\.$"));
        w.onPLCLoadHistory();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered() && progressBars(w).isEmpty(), WatchdogMs);
        // Nothing more comes of this reading.
        QTest::qWait(200);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(w.statusBar()->currentMessage() != kLoaded);
    }
    QCOMPARE(plc->historyList()->itemCount(), 3);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 3);
}

enum class DuringWindowLock { Nothing, TabClosed, Shutdown };
Q_DECLARE_METATYPE(DuringWindowLock)

// The short lock of a reading; the busy timeout is a second longer. A window
// held for either shows far beyond the watchdog's limit; longer than the
// least such wait, as closing the tab costs a loaded sanitizer build up to
// 2.5 s of stall.
constexpr int ReadLockMs = StallWatchdog::LeastHeldMs + 2000;

void TestHistoryWindow::readUnderLock_data()
{
    QTest::addColumn<int>("lockMs"); // how long the lock holds; 0: past the busy timeout
    QTest::addColumn<DuringWindowLock>("during");
    QTest::newRow("lock shorter than the busy timeout") << ReadLockMs << DuringWindowLock::Nothing;
    QTest::newRow("lock outlasting the busy timeout") << 0 << DuringWindowLock::Nothing;
    QTest::newRow("tab closed during the wait") << 0 << DuringWindowLock::TabClosed;
    QTest::newRow("shutdown during the wait") << 0 << DuringWindowLock::Shutdown;
}

// Another program takes the database while the history is read, after the
// second record: the window goes on serving events; the reading completes
// after a short lock, and after a long one ends with one failure box, its bar
// removed and no word of completion, the two records before the lock kept in
// both the list and the database. A tab closed or a shutdown during the wait
// ends it all without a box; the shutdown does not wait out the busy timeout.
void TestHistoryWindow::readUnderLock()
{
    QFETCH(int, lockMs);
    QFETCH(DuringWindowLock, during);
    mRig.appendRecords(6);
    MainWindow& w = *mWindow;
    QPointer<PLCDb> plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && progressBars(w).isEmpty(), WatchdogMs);
    const int busyTimeout = DBMSqlDatabase::busyTimeout();
    DBMSqlDatabase::setBusyTimeout(during == DuringWindowLock::Shutdown ? 60000 : ReadLockMs + 1000);
    const auto restore = qScopeGuard([busyTimeout] {
        DBMSqlDatabase::setBusyTimeout(busyTimeout);
        EventLoopWait::resetShutdown();
    });

    std::unique_ptr<DatabaseLocker> locker;
    std::unique_ptr<DuringWait> act;
    bool acted = false;
    // What the test sets up lives no longer than the test.
    QObject scope;
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&locker] { locker->release(); });
    QObject::connect(plc->historyList(), &PLCHistoryList::itemAdded, &scope, [&](int index) {
        if (index != 1 || locker)
            return;
        locker = std::make_unique<DatabaseLocker>(QSqlDatabase::database().databaseName());
        QVERIFY(locker->locked());
        act = std::make_unique<DuringWait>([&] {
            acted = true;
            if (during == DuringWindowLock::TabClosed)
                delete w.tabWidget()->currentWidget();
            else if (during == DuringWindowLock::Shutdown)
                EventLoopWait::requestShutdown();
        });
        if (lockMs > 0)
            release.start(lockMs);
    });
    const bool fails = lockMs == 0 && during == DuringWindowLock::Nothing;
    {
        StallWatchdog watchdog;
        PromptRecorder prompts;
        if (fails)
            prompts.expectMessage(QStringLiteral("^Načítání historie alarmů a událostí se nezdařilo!\n\nPopis chyby: "
                                                 "Databázová operace skončila s chybou\\.$"));
        w.onPLCLoadHistory();
        QCOMPARE(progressBars(w).size(), 1);
        // Half the busy timeout of the shutdown's row.
        QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty() && prompts.allAnswered(), 30000);
        QTest::qWait(200);
        QVERIFY(acted);
        QVERIFY2(watchdog.longestMs() < StallWatchdog::limitFor(ReadLockMs),
                 qPrintable(QString::number(watchdog.longestMs())));
        QCOMPARE(prompts.count(), fails ? 1 : 0);
    }
    if (locker)
        locker->release();

    const int stored = lockMs > 0 ? 6 : 2;
    QCOMPARE(w.statusBar()->currentMessage() == kLoaded, lockMs > 0);
    if (during == DuringWindowLock::TabClosed) {
        QVERIFY(!plc);
        // The record being stored when the tab closed is stored or not at
        // all; nothing after it.
        QCOMPARE(count(QStringLiteral("PLCStruct")), 2);
        return;
    }
    QCOMPARE(plc->historyList()->itemCount(), stored);
    QCOMPARE(count(QStringLiteral("PLCStruct")), stored);
}

void TestHistoryWindow::listGoneMidRead()
{
    mRig.appendRecords(300);
    MainWindow& w = *mWindow;
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    // The device tab's own load bar goes first.
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && progressBars(w).isEmpty(), WatchdogMs);
    w.onPLCLoadHistory();
    QTRY_VERIFY_WITH_TIMEOUT(plc->historyList()->loadFromPLCPos() > 5, WatchdogMs);
    plc->clear(); // the list goes with the controller's definition
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty(), WatchdogMs);
}

void TestHistoryWindow::page()
{
    // Events and alarms, the newest one an event.
    QString error;
    QVERIFY(mRig.history.appendFile("1, 1, 2024-12-01T08:00:00, 1, 1\n"
                                    "2, 20, 2024-12-01T09:00:00, 1, 0\n"
                                    "3, 2, 2024-12-01T10:00:00, 1, 1\n"
                                    "4, 21, 2024-12-01T11:00:00, 1, 0\n",
                                    &error));
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    PLCWEventAndAlarmHistory online(plc);
    online.resize(900, 400);
    online.show();
    QList<QAction*> commands = online.commandBar()->actions();
    QCOMPARE(commands.size(), 5);
    QCOMPARE(commands.mid(0, 2), QList<QAction*>({mWindow->actPLCLoadHistory, mWindow->actPLCDeleteHistory}));
    QVERIFY(commands.at(2)->isSeparator());
    QCOMPARE(commands.at(3), online.exportAction());
    QCOMPARE(commands.at(4), online.printAction());
    QCOMPARE(online.printAction()->text(), QStringLiteral("Tisk vybraných alarmů a událostí"));
    QCOMPARE(online.printAction()->shortcut(), QKeySequence(QKeySequence::Print));
    QVERIFY(!online.printAction()->isEnabled());
    QTableView* table = online.table();
    QCOMPARE(table->columnWidth(2), 300);
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Alarms only, switched on before anything is listed: the columns that
    // arrive with the records keep the sort and get their width.
    online.alarmsOnlyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(online.proxy()->alarmsOnly(), WatchdogMs);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->actPLCLoadHistory->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QCOMPARE(online.proxy()->rowCount(), 2);
    QCOMPARE(online.proxy()->index(0, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(online.model()->columnCount(), 3 + 4);
    for (int c = 3; c < 7; ++c)
        QCOMPARE(table->columnWidth(c), 60);
    online.alarmsOnlyAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(online.proxy()->rowCount(), 4, WatchdogMs);
    QCOMPARE(online.proxy()->index(0, 0).data().toString(), QStringLiteral("4"));

    // Built for a controller that is not connected: no load command.
    plc->stopCommunication();
    PLCWEventAndAlarmHistory offline(plc);
    QCOMPARE(offline.commandBar()->actions().first(), mWindow->actPLCDeleteHistory);
    QCOMPARE(offline.commandBar()->actions().size(), 4);
    QCOMPARE(offline.proxy()->rowCount(), 4);
}

// Signatures in the order the page's table shows them, and those selected.
static QList<uint> shownSignatures(const QTableView* table)
{
    QList<uint> result;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        result << table->model()->index(row, 0).data(Qt::EditRole).toUInt();
    return result;
}

// The signatures of the rows print and export take, ascending.
static QList<uint> selectedSignatures(const PLCWEventAndAlarmHistory& page)
{
    QList<uint> result;
    for (const int row : page.selectedSourceRows())
        result << page.model()->index(row, 0).data(Qt::EditRole).toUInt();
    std::sort(result.begin(), result.end());
    return result;
}

static void clickRow(QTableView* table, uint signature, Qt::KeyboardModifiers modifiers)
{
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex index = table->model()->index(row, 0);
        if (index.data(Qt::EditRole).toUInt() == signature) {
            table->scrollTo(index);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(index).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row %1").arg(signature)));
}

void TestHistoryWindow::filterAndDeleteAllOnShownPage()
{
    // Alarms (odd signatures) and events alternate; the times run in
    // another order than the signatures.
    QString lines;
    for (int i = 1; i <= 12; ++i) {
        lines += QStringLiteral("%1, %2, 2024-12-01T%3:00:00, 1, %4\n")
                     .arg(i)
                     .arg(i % 2 ? i : 20 + i)
                     .arg(i * 5 % 12 + 8, 2, 10, QLatin1Char('0'))
                     .arg(i % 2);
    }
    QString error;
    QVERIFY2(mRig.history.appendFile(lines.toUtf8(), &error), qPrintable(error));
    std::unique_ptr<PLCWEventAndAlarmHistory> shown;
    PLCDb* plc = loadOnShownPage(shown);
    QVERIFY(plc);
    PLCWEventAndAlarmHistory& page = *shown;
    QTableView* table = page.table();
    table->sortByColumn(1, Qt::AscendingOrder);
    const QList<uint> byTime = {12, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7};
    QTRY_COMPARE_WITH_TIMEOUT(shownSignatures(table), byTime, WatchdogMs);
    QList<uint> alarmsByTime;
    for (uint signature : byTime) {
        if (signature % 2)
            alarmsByTime << signature;
    }

    // Two alarms and an event selected: the alarms stay selected.
    clickRow(table, 3, Qt::NoModifier);
    clickRow(table, 4, Qt::ControlModifier);
    clickRow(table, 7, Qt::ControlModifier);
    QCOMPARE(selectedSignatures(page), QList<uint>({3, 4, 7}));
    page.alarmsOnlyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(page.proxy()->alarmsOnly(), WatchdogMs);
    QCOMPARE(shownSignatures(table), alarmsByTime);
    QCOMPARE(selectedSignatures(page), QList<uint>({3, 7}));
    QVERIFY(page.printAction()->isEnabled());
    page.alarmsOnlyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!page.proxy()->alarmsOnly(), WatchdogMs);
    QCOMPARE(shownSignatures(table), byTime);
    QCOMPARE(selectedSignatures(page), QList<uint>({3, 7}));

    // Only an event selected: nothing is left to print once it is hidden.
    clickRow(table, 4, Qt::NoModifier);
    QVERIFY(page.printAction()->isEnabled());
    page.alarmsOnlyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(page.proxy()->alarmsOnly(), WatchdogMs);
    QVERIFY(selectedSignatures(page).isEmpty());
    QVERIFY(!page.printAction()->isEnabled());
    page.alarmsOnlyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!page.proxy()->alarmsOnly(), WatchdogMs);
    QCOMPARE(shownSignatures(table), byTime);

    // Everything deleted with the page shown: one removal reaches the table,
    // while the list still reports every item.
    clickRow(table, 9, Qt::NoModifier);
    QAbstractItemModelTester modelTester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(page.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removedRows(page.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy removedItems(plc->historyList(), &PLCHistoryList::itemRemoved);
    PLCDeleteHistoryDlg all(plc, mWindow.get());
    all.ageBox()->setCurrentIndex(0);
    all.show();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        clickDelete(all);
    }
    QCOMPARE(removedItems.count(), 12);
    QCOMPARE(removedRows.count(), 1);
    QCOMPARE(table->model()->rowCount(), 0);
    QVERIFY(selectedSignatures(page).isEmpty());
    QVERIFY(!page.printAction()->isEnabled());
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    QCOMPARE(count(QStringLiteral("PLCHistory")), 0);
    const QImage drawn = page.grab().toImage();
    QVERIFY(!drawn.isNull());
}

namespace {

// A plain table's own proxy over the page's rows, filtered as Qt filters:
// the rows it hides and shows again leave and come one run at a time.
class PlainAlarmsProxy : public QSortFilterProxyModel
{
public:
    void setAlarmsOnly(bool alarmsOnly)
    {
        m_alarmsOnly = alarmsOnly;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        const auto* item =
            static_cast<const PLCHistoryItem*>(sourceModel()->index(sourceRow, 0, sourceParent).internalPointer());
        return item && (!m_alarmsOnly || item->isAlarm);
    }

private:
    bool m_alarmsOnly = false;
};

int rowOf(const QTableView* view, uint signature)
{
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(Qt::EditRole).toUInt() == signature)
            return row;
    }
    return -1;
}

// The page's table and a plain table (a plain selection model over its own
// proxy of the same model) get the same clicks, keys and changes of the
// rows; after every step the rows selected, the current row and what the
// page's table paints must be the plain table's.
class TwinTables
{
public:
    TwinTables(PLCWEventAndAlarmHistory& page, PLCDb& plc, const PlcSimHistory& history)
        : m_page(page)
        , m_table(page.table())
        , m_plc(plc)
        , m_history(history)
    {
        m_proxy.setSourceModel(page.model());
        m_proxy.setSortRole(Qt::EditRole);
        m_proxy.setDynamicSortFilter(true);
        m_plain.setModel(&m_proxy);
        m_plain.setSelectionBehavior(QAbstractItemView::SelectRows);
        m_plain.setIconSize(m_table->iconSize());
        m_plain.setSortingEnabled(true);
        m_plain.sortByColumn(0, Qt::DescendingOrder);
        for (int column = 0; column < m_proxy.columnCount(); ++column)
            m_plain.setColumnWidth(column, m_table->columnWidth(column));
        m_plain.resize(m_table->size());
        m_plain.setUpdatesEnabled(false);
        m_plain.show();
    }

    QTableView& plain() { return m_plain; }
    const QStringList& steps() const { return m_steps; }

    // One step as the scripts and the random sequences write it.
    void run(const QString& step);
    // The page's table against the plain one.
    void compare();
    // What the page's table paints, scrolled to its top, middle and end.
    void checkEverywhere();
    QString randomStep(QRandomGenerator& rng);

private:
    void onBoth(const std::function<void(QTableView*)>& input)
    {
        input(m_table);
        input(&m_plain);
    }
    void drag(QTableView* view, uint from, uint to, Qt::KeyboardModifiers modifiers);
    void clickHeader(QTableView* view, uint signature, Qt::KeyboardModifiers modifiers);
    void read(uint signature, int minutes, bool alarm);
    void deleteBefore(int minutes);
    void checkPainted(const QList<uint>& selected);
    QList<uint> plainSelected() const;
    // Times in minutes from kStart, as read records carry them.
    QList<int> itemMinutes() const;
    bool deletionScattered(int minutes) const;

    PLCWEventAndAlarmHistory& m_page;
    QTableView* m_table;
    PLCDb& m_plc;
    const PlcSimHistory& m_history;
    PlainAlarmsProxy m_proxy;
    QTableView m_plain;
    QStringList m_steps;
};

Qt::KeyboardModifiers modifiersOf(const QString& word)
{
    Qt::KeyboardModifiers modifiers;
    if (word.contains(QLatin1String("ctrl")))
        modifiers |= Qt::ControlModifier;
    if (word.contains(QLatin1String("shift")))
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

void TwinTables::run(const QString& step)
{
    m_steps << step;
    // As between a user's inputs: the tables lay out their rows anew.
    QCoreApplication::processEvents();
    const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY(!words.isEmpty());
    const QString& verb = words.first();
    const auto number = [&words](int k) { return words.value(k).toInt(); };
    if (verb == QLatin1String("click") || verb == QLatin1String("ctrl") || verb == QLatin1String("shift")
        || verb == QLatin1String("ctrl+shift")) {
        const Qt::KeyboardModifiers modifiers = verb == QLatin1String("click") ? Qt::NoModifier : modifiersOf(verb);
        onBoth([&](QTableView* view) { clickRow(view, uint(number(1)), modifiers); });
    } else if (verb.endsWith(QLatin1String("drag"))) {
        onBoth([&](QTableView* view) { drag(view, uint(number(1)), uint(number(2)), modifiersOf(verb)); });
    } else if (verb.endsWith(QLatin1String("header"))) {
        onBoth([&](QTableView* view) { clickHeader(view, uint(number(1)), modifiersOf(verb)); });
    } else if (verb == QLatin1String("key")) {
        const int combined = QKeySequence::fromString(words.value(1))[0];
        QVERIFY2(combined != 0, qPrintable(step));
        const auto key = Qt::Key(combined & ~int(Qt::KeyboardModifierMask));
        const auto modifiers = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
        onBoth([&](QTableView* view) {
            view->setFocus();
            QTest::keyClick(view, key, modifiers);
        });
    } else if (verb == QLatin1String("alarms")) {
        const bool alarmsOnly = !m_page.proxy()->alarmsOnly();
        m_page.alarmsOnlyAction()->trigger();
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(m_page.proxy()->alarmsOnly(), alarmsOnly, WatchdogMs);
        m_proxy.setAlarmsOnly(alarmsOnly);
    } else if (verb == QLatin1String("sort")) {
        onBoth([&](QTableView* view) {
            const QHeaderView* header = view->horizontalHeader();
            const int column = number(1);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                     header->height() / 2));
        });
    } else if (verb == QLatin1String("scroll")) {
        onBoth([&](QTableView* view) {
            view->scrollTo(view->model()->index(rowOf(view, uint(number(1))), 0), QAbstractItemView::PositionAtTop);
        });
    } else if (verb == QLatin1String("read")) {
        read(uint(number(1)), number(2), words.value(3) == QLatin1String("alarm"));
    } else if (verb == QLatin1String("delete")) {
        deleteBefore(number(1));
    } else if (verb == QLatin1String("check")) {
        checkEverywhere();
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
    }
}

void TwinTables::drag(QTableView* view, uint from, uint to, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex start = view->model()->index(rowOf(view, from), 0);
    const QModelIndex end = view->model()->index(rowOf(view, to), 0);
    QVERIFY(start.isValid() && end.isValid());
    view->scrollTo(start, QAbstractItemView::PositionAtCenter);
    const QPoint a = view->visualRect(start).center();
    const QPoint b = view->visualRect(end).center();
    QVERIFY(view->viewport()->rect().contains(b));
    QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, a);
    for (int k = 1; k <= 3; ++k) {
        const QPoint at = a + (b - a) * k / 3;
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, b);
}

void TwinTables::clickHeader(QTableView* view, uint signature, Qt::KeyboardModifiers modifiers)
{
    const int row = rowOf(view, signature);
    QVERIFY(row >= 0);
    view->scrollTo(view->model()->index(row, 0));
    QHeaderView* header = view->verticalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                      QPoint(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2));
}

void TwinTables::read(uint signature, int minutes, bool alarm)
{
    PlcSimHistory::Record record = m_history.generatedRecord(0, kStart);
    record.signature = signature;
    record.id = alarm ? 1 : 20;
    record.alarm = alarm;
    record.time = kStart.addSecs(qint64(minutes) * 60);
    QString error;
    const QByteArray bytes = m_history.encode(record, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    PLCStrHistory* structure = m_plc.historyTemplate();
    QVERIFY(structure);
    structure->setData(bytes, false);
    QVERIFY(m_plc.historyList()->addItem(structure, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_page.model()->rowCount(), m_plc.historyList()->itemCount(), WatchdogMs);
}

void TwinTables::deleteBefore(int minutes)
{
    auto* list = qobject_cast<PLCHistoryListDb*>(m_plc.historyList());
    QVERIFY(list);
    QVERIFY(list->deleteItems(kStart.addSecs(qint64(minutes) * 60)));
    QTRY_COMPARE_WITH_TIMEOUT(m_page.model()->rowCount(), list->itemCount(), WatchdogMs);
}

QList<int> TwinTables::itemMinutes() const
{
    QList<int> minutes;
    for (const PLCHistoryItem* item : m_plc.historyList()->items())
        minutes << int(kStart.secsTo(item->time) / 60);
    return minutes;
}

bool TwinTables::deletionScattered(int minutes) const
{
    const QList<int> times = itemMinutes();
    bool kept = false;
    for (const int time : times) {
        if (time >= minutes)
            kept = true;
        else if (kept)
            return true;
    }
    return false;
}

QList<uint> TwinTables::plainSelected() const
{
    QList<uint> result;
    for (int row = 0; row < m_proxy.rowCount(); ++row) {
        if (m_plain.selectionModel()->isRowSelected(row, QModelIndex()))
            result << m_proxy.index(row, 0).data(Qt::EditRole).toUInt();
    }
    return result;
}

void TwinTables::checkPainted(const QList<uint>& selected)
{
    const QItemSelectionModel* selection = m_table->selectionModel();
    const QAbstractItemModel* model = m_table->model();
    const int rows = model->rowCount();
    const int lastColumn = model->columnCount() - 1;
    // The column headers: every column selected with every row, highlighted
    // with any.
    for (const int column : {0, lastColumn}) {
        QCOMPARE(selection->isColumnSelected(column, QModelIndex()), rows > 0 && selected.size() == rows);
        QCOMPARE(selection->columnIntersectsSelection(column, QModelIndex()), !selected.isEmpty());
    }
    const int first = m_table->rowAt(0);
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    for (int row = qMax(0, first); row <= last; ++row) {
        const QModelIndex cell = model->index(row, 0);
        const bool wanted = selected.contains(cell.data(Qt::EditRole).toUInt());
        const QString where = QStringLiteral("row %1").arg(row);
        QVERIFY2(selection->isRowSelected(row, QModelIndex()) == wanted, qPrintable(where));
        QVERIFY2(selection->rowIntersectsSelection(row, QModelIndex()) == wanted, qPrintable(where));
        QVERIFY2(selection->isSelected(cell) == wanted, qPrintable(where));
        QVERIFY2(selection->isSelected(cell.siblingAtColumn(lastColumn)) == wanted, qPrintable(where));
    }
}

void TwinTables::compare()
{
    // The tables lay out their rows before they paint them.
    QCoreApplication::processEvents();
    QCOMPARE(shownSignatures(m_table), shownSignatures(&m_plain));
    // Print and export take the rows in the order shown.
    const QList<uint> selected = plainSelected();
    QList<uint> taken;
    for (const int row : m_page.selectedSourceRows())
        taken << m_page.model()->index(row, 0).data(Qt::EditRole).toUInt();
    QCOMPARE(taken, selected);
    QCOMPARE(m_page.printAction()->isEnabled(), !selected.isEmpty());
    QCOMPARE(m_page.exportAction()->isEnabled(), !selected.isEmpty());
    const auto current = [](const QTableView* view) {
        const QModelIndex index = view->currentIndex();
        return index.isValid() ? QStringLiteral("%1, column %2")
                                     .arg(index.siblingAtColumn(0).data(Qt::EditRole).toUInt())
                                     .arg(index.column())
                               : QStringLiteral("none");
    };
    QCOMPARE(current(m_table), current(&m_plain));
    checkPainted(selected);
}

void TwinTables::checkEverywhere()
{
    QCoreApplication::processEvents();
    const QList<uint> selected = plainSelected();
    QScrollBar* bar = m_table->verticalScrollBar();
    for (const int value : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
        bar->setValue(value);
        checkPainted(selected);
        if (QTest::currentTestFailed())
            return;
    }
}

QString TwinTables::randomStep(QRandomGenerator& rng)
{
    const QList<uint> shown = shownSignatures(&m_plain);
    const QList<int> times = itemMinutes();
    const int pick = shown.isEmpty() ? 76 : rng.bounded(100);
    const auto any = [&] { return shown.at(rng.bounded(shown.size())); };
    const QString modifiers[] = {QString(), QStringLiteral("ctrl-"), QStringLiteral("shift-")};
    if (pick < 10)
        return QStringLiteral("click %1").arg(any());
    if (pick < 20)
        return QStringLiteral("ctrl %1").arg(any());
    if (pick < 32)
        return QStringLiteral("shift %1").arg(any());
    if (pick < 35)
        return QStringLiteral("ctrl+shift %1").arg(any());
    if (pick < 40) {
        const int from = rng.bounded(shown.size());
        const int to = qBound(0, from + rng.bounded(-5, 6), shown.size() - 1);
        return QStringLiteral("%1drag %2 %3").arg(modifiers[rng.bounded(3)]).arg(shown.at(from)).arg(shown.at(to));
    }
    if (pick < 46)
        return QStringLiteral("%1header %2").arg(modifiers[rng.bounded(3)]).arg(any());
    if (pick < 76) {
        static const char* const keys[] = {"Down", "Up",   "PgDown", "PgUp", "Home",  "End",
                                           "Left", "Right", "Space", "Ctrl+Space"};
        static const char* const withKeys[] = {"", "Shift+", "Ctrl+"};
        if (rng.bounded(40) == 0)
            return QStringLiteral("key Ctrl+A");
        const QString key = QLatin1String(keys[rng.bounded(int(std::size(keys)))]);
        if (key.contains(QLatin1String("Space")))
            return QStringLiteral("key %1").arg(key);
        return QStringLiteral("key %1%2").arg(QLatin1String(withKeys[rng.bounded(3)]), key);
    }
    if (pick < 84)
        return QStringLiteral("alarms");
    if (pick < 87)
        return QStringLiteral("sort %1").arg(rng.bounded(2));
    if (pick < 90)
        return QStringLiteral("scroll %1").arg(any());
    const int oldest = *std::min_element(times.begin(), times.end());
    const int newest = *std::max_element(times.begin(), times.end());
    if (pick >= 96 && times.size() > 100) {
        // The oldest few go; the records read out of turn make it a
        // scattered deletion now and then. One of those with every row
        // selected in one piece is left out: the plain selection model then
        // keeps the one range it held (its corner rows may be gone), by a
        // shortcut of its own, where the page's keeps the rows left.
        QList<int> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const int before = sorted.at(rng.bounded(1, 7));
        const bool everyRow = !shown.isEmpty() && plainSelected().size() == shown.size();
        if (!(everyRow && deletionScattered(before)))
            return QStringLiteral("delete %1").arg(before);
    }
    // A record read: the newest, or one older than others (times of their
    // own, between those of the generated records).
    uint signature = 0;
    for (const PLCHistoryItem* item : m_plc.historyList()->items())
        signature = qMax(signature, item->signature);
    int minutes = newest + 37;
    if (rng.bounded(2) == 0) {
        do
            minutes = oldest - 18 + 37 * rng.bounded(0, (newest - oldest) / 37 + 2);
        while (times.contains(minutes));
    }
    return QStringLiteral("read %1 %2 %3")
        .arg(signature + 1)
        .arg(minutes)
        .arg(rng.bounded(2) ? QStringLiteral("alarm") : QStringLiteral("event"));
}

} // namespace

void TestHistoryWindow::selectionThroughAlarmsOnly_data()
{
    // Signatures 1 to 150, newest first; an alarm where (signature - 1) % 9
    // is even, else an event (110 is one, 111 and 100 alarms). A script's
    // steps, then with a seed that many random ones.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("seed");
    const QString through = QStringLiteral("alarms; check; alarms; check; sort 0; check; sort 0; check");
    QTest::newRow("every row, then Ctrl+A") << QStringLiteral("key Ctrl+A; %1; key Ctrl+A").arg(through) << 0;
    QTest::newRow("every row, then Ctrl-click and Shift-clicks")
        << QStringLiteral("key Ctrl+A; %1; ctrl 100; shift 20; shift 90").arg(through) << 0;
    QTest::newRow("none, then Ctrl-clicks") << QStringLiteral("%1; ctrl 75; ctrl 98; ctrl 100; ctrl 2").arg(through)
                                            << 0;
    const QString scattered = QStringLiteral("click 140; ctrl 139; ctrl 75; ctrl 74; ctrl 10; ctrl 3");
    QTest::newRow("scattered, then Ctrl-clicks")
        << QStringLiteral("%1; %2; ctrl 75; ctrl 98; ctrl 100; ctrl 2").arg(scattered, through) << 0;
    QTest::newRow("scattered, then Ctrl-click and Shift-clicks")
        << QStringLiteral("%1; %2; ctrl 100; shift 20; shift 90").arg(scattered, through) << 0;
    QTest::newRow("contiguous, then a click") << QStringLiteral("click 120; shift 60; %1; click 98").arg(through) << 0;

    // An event deselected stays so through the filter: the Shift-click
    // starts at the row above it, which was made current.
    QTest::newRow("deselected event, filter on and off, Shift-click")
        << QStringLiteral("click 110; ctrl 110; alarms; alarms; shift 100") << 0;
    QTest::newRow("deselected event, filter on and off, Shift-click above it")
        << QStringLiteral("click 110; ctrl 110; alarms; alarms; shift 120") << 0;
    // A pending range is taken in before rows come or go.
    QTest::newRow("click, a record read, Ctrl+Down, Shift+Down")
        << QStringLiteral("click 120; read 151 12000 alarm; key Ctrl+Down; key Shift+Down") << 0;
    QTest::newRow("click, alarms only, Ctrl+Down, Shift+Down")
        << QStringLiteral("click 145; alarms; key Ctrl+Down; key Shift+Down; alarms; key Shift+Down") << 0;
    QTest::newRow("click, a record deleted, Ctrl+Down, Shift+Down")
        << QStringLiteral("click 120; delete 1; key Ctrl+Down; key Shift+Down") << 0;
    // A scattered deletion keeps a deselected row's flags as they were.
    QTest::newRow("deselected row through a scattered deletion")
        << QStringLiteral("read 151 -100 alarm; click 120; ctrl 120; delete 300; key Ctrl+Down; key Shift+Down")
        << 0;
    // A hidden current row gives way to the shown row above it.
    QTest::newRow("event current, alarms only, Down") << QStringLiteral("click 110; alarms; key Down") << 0;
    QTest::newRow("first row current and hidden, alarms only, Down")
        << QStringLiteral("click 150; alarms; key Down; alarms; key Shift+Up") << 0;
    QTest::newRow("event current, alarms only, scrolled, Shift-click")
        << QStringLiteral("click 110; alarms; scroll 91; shift 82") << 0;
    QTest::newRow("range, alarms only on and off, Shift-click")
        << QStringLiteral("click 110; shift 100; alarms; alarms; shift 90") << 0;
    QTest::newRow("random, seed 1") << QString() << 1;
    QTest::newRow("random, seed 2") << QString() << 2;
    QTest::newRow("random, seed 3") << QString() << 3;
}

// The history table against a plain table with a plain selection model over
// its own proxy, which filters as Qt does (rows leaving and coming): the same
// clicks, keys, switches of "alarms only", sorting, records read and
// deleted, step by step. Print and export take what the page's table shows
// selected, in the order shown, wherever it is scrolled.
void TestHistoryWindow::selectionThroughAlarmsOnly()
{
    QFETCH(QString, script);
    QFETCH(int, seed);
    constexpr int Records = 150;
    constexpr int RandomSteps = 200;
    std::unique_ptr<PLCWEventAndAlarmHistory> shown;
    // Neither table paints (slow in the sanitizer's build); what the page's
    // table would paint is checked where it is asked for.
    PLCDb* plc = storedOnShownPage(Records, shown, false);
    QVERIFY(plc);
    PLCWEventAndAlarmHistory& page = *shown;
    QTRY_COMPARE_WITH_TIMEOUT(page.table()->model()->rowCount(), Records, WatchdogMs);
    TwinTables twins(page, *plc, mRig.history);
    QVERIFY(QTest::qWaitForWindowExposed(&twins.plain()));
    QCOMPARE(twins.plain().viewport()->size(), page.table()->viewport()->size());
    // The same start for both: the first row current (as focus makes it)
    // and nothing selected.
    for (QTableView* view : {page.table(), &twins.plain()}) {
        view->setCurrentIndex(view->model()->index(0, 0));
        view->selectionModel()->clearSelection();
    }
    twins.compare();
    QVERIFY(!QTest::currentTestFailed());

    const auto failed = [&twins] {
        if (!QTest::currentTestFailed())
            return false;
        qWarning("steps: %s", qPrintable(twins.steps().join(QStringLiteral("; "))));
        return true;
    };
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        twins.run(step.trimmed());
        if (failed())
            return;
        twins.compare();
        if (failed())
            return;
    }
    if (seed == 0)
        return;
    QRandomGenerator rng{quint32(seed)};
    for (int k = 0; k < RandomSteps; ++k) {
        twins.run(twins.randomStep(rng));
        if (failed())
            return;
        twins.compare();
        if (failed())
            return;
    }
    twins.checkEverywhere();
    failed();
}

void TestHistoryWindow::deleteDialog()
{
    QString error;
    const QDateTime old = QDateTime(QDate::currentDate().addYears(-2), QTime(10, 0), Qt::UTC);
    const QDateTime recent = QDateTime(QDate::currentDate().addDays(-2), QTime(10, 0), Qt::UTC);
    QVERIFY(mRig.history.setRecord(0, {1, 20, old, true, false, {}}, &error));
    QVERIFY(mRig.history.setRecord(1, {2, 1, recent, true, true, {}}, &error));
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 2);

    PLCDeleteHistoryDlg dialog(plc, mWindow.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vymazání historie alarmů a událostí"));
    QCOMPARE(dialog.ageBox()->count(), 6);
    QCOMPARE(dialog.ageBox()->currentText(), QStringLiteral("Rok"));
    QCOMPARE(dialog.ageBox()->currentData().toInt(), -365);
    dialog.show();
    const QString limit =
        QLocale::system().toString(QDate::currentDate().addDays(-365), QLocale::ShortFormat);
    {
        // No: nothing is deleted and the dialog stays.
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::No);
        clickDelete(dialog);
        const Prompts::Request& q = prompts.prompts().first();
        QCOMPARE(q.title, QStringLiteral("Vymazání historie alarmů a událostí"));
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(q.text, QStringLiteral("Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí "
                                        "zařízení <b>Demo &lt;TQ&gt; &amp; Co</b>) vzniklou před <b>%1</b>?")
                             .arg(limit));
    }
    QCOMPARE(count(QStringLiteral("PLCStruct")), 2);
    QVERIFY(dialog.isVisible());

    // Yes: the records older than a year go.
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("vzniklou před"), QMessageBox::Yes);
        clickDelete(dialog);
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(count(QStringLiteral("PLCStruct")), 1);
    QCOMPARE(plc->historyList()->itemCount(), 1);
    QCOMPARE(plc->historyList()->items().first()->signature, 2u);

    // "Vše" asks about everything.
    PLCDeleteHistoryDlg all(plc, mWindow.get());
    all.ageBox()->setCurrentIndex(0);
    all.show();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        clickDelete(all);
        QCOMPARE(prompts.prompts().first().text,
                 QStringLiteral("Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí zařízení "
                                "<b>Demo &lt;TQ&gt; &amp; Co</b>?"));
    }
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    QCOMPARE(plc->historyList()->itemCount(), 0);
}

void TestHistoryWindow::deleteDialogFailure()
{
    mRig.appendRecords(3);
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QVERIFY(exec("CREATE TRIGGER [keep] BEFORE DELETE ON [PLCStruct] BEGIN SELECT RAISE(ABORT, 'kept'); END"));

    PLCDeleteHistoryDlg dialog(plc, mWindow.get());
    dialog.ageBox()->setCurrentIndex(0);
    dialog.show();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        prompts.expectMessage(QStringLiteral("^Vymazání historie se nezdařilo!\n\nPopis chyby: "
                                             "Databázová operace skončila s chybou\\.$"));
        clickDelete(dialog);
        QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Critical);
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(plc->historyList()->itemCount(), 3);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 3);
    QVERIFY(exec("DROP TRIGGER [keep]"));
}

void TestHistoryWindow::deletionLimit()
{
    QCOMPARE(PLCDeleteHistoryDlg::limit(-365, QDate(2025, 3, 15)),
             QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC));
    QCOMPARE(PLCDeleteHistoryDlg::limit(-30, QDate(2025, 3, 30)),
             QDateTime(QDate(2025, 2, 28), QTime(0, 0), Qt::UTC));
    QVERIFY(!PLCDeleteHistoryDlg::limit(0, QDate(2025, 3, 15)).isValid());
}

void TestHistoryWindow::endToEnd()
{
    mRig.appendRecords(250);
    MainWindow& w = *mWindow;
    {
        PLCDb* plc = connectNew();
        QVERIFY(plc);
        w.openPLCTab(plc);
        // The device tab's own load bar goes first.
        QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && progressBars(w).isEmpty(), WatchdogMs);
        PLCWEventAndAlarmHistory page(plc);
        w.onIdle();
        w.actPLCLoadHistory->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!progressBars(w).isEmpty(), WatchdogMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), kLoaded, WatchdogMs);
        QVERIFY(progressBars(w).isEmpty());
        QCOMPARE(page.proxy()->rowCount(), 250);
        QCOMPARE(count(QStringLiteral("PLCStruct")), 250);
        plc->stopCommunication();
    }

    // Reconnected: the rows come from the database.
    PLCDb* again = connectNew();
    QVERIFY(again);
    w.openPLCTab(again);
    PLCWEventAndAlarmHistory page(again);
    QCOMPARE(page.proxy()->rowCount(), 250);

    // "Vše" through the window's command and its modal dialog.
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<PLCDeleteHistoryDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->ageBox()->setCurrentIndex(0);
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        clickDelete(*dialog);
        answered = true;
    });
    w.onPLCDeleteHistory();
    QVERIFY(answered);
    QCOMPARE(page.proxy()->rowCount(), 0);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    again->stopCommunication();

    PLCDb* third = connectNew();
    QVERIFY(third);
    QCOMPARE(third->historyList()->itemCount(), 0);
    delete third;
}

namespace {

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit UrlRecorder(const QString& scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }

private:
    QString m_scheme;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

PLCDb* TestHistoryWindow::loadSmallHistory()
{
    QString error;
    if (!mRig.history.appendFile("1, 1, 2024-12-01T08:00:00, 1, 1\n"
                                 "2, 20, 2024-12-01T09:00:00, 1, 0\n"
                                 "3, 2, 2024-12-01T10:00:00, 1, 1\n"
                                 "4, 21, 2024-12-01T11:00:00, 1, 0\n",
                                 &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    PLCDb* plc = connectNew();
    if (!plc)
        return nullptr;
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    if (!finished.wait(WatchdogMs) && finished.isEmpty())
        return nullptr;
    return plc;
}

// The page's export of the selected rows to a workbook: the file dialog's
// entry, the bar while it runs, the workbook handed to the desktop, an old
// file kept until a new one is complete.
void TestHistoryWindow::exportToExcel()
{
    PLCDb* plc = loadSmallHistory();
    QVERIFY(plc);
    PLCWEventAndAlarmHistory page(plc);
    page.show();
    QVERIFY(!page.exportAction()->isEnabled());
    page.table()->selectRow(0);
    page.table()->selectionModel()->select(page.proxy()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(page.exportAction()->isEnabled());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("history.xlsx"));
    UrlRecorder opened(QStringLiteral("file"));
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("^Exportovaná data$"), file);
        prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
        page.exportAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
        const Prompts::Request& ask = prompts.prompts().first();
        QCOMPARE(ask.filter, QStringLiteral("Soubory TQE (*.tqe);;Sešit aplikace Excel (*.xlsx)"));
        // The program asks about overwriting itself; the dialog must not.
        QCOMPARE(ask.fileOptions, int(QFileDialog::DontConfirmOverwrite));
        QVERIFY(ask.directory.endsWith(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Information);
    }
    QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(file)}));
    QVERIFY(progressBars(*mWindow).isEmpty());
    // Two rows (signatures 4 and 2, in the table's order) under the header.
    const QByteArray sheet = unzipPart(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(sheet.contains("<row r=\"3\""));
    QVERIFY(!sheet.contains("<row r=\"4\""));
    QVERIFY(sheet.contains("<c r=\"A2\" s=\"") && sheet.contains("<v>4</v>"));

    // The window's one status-bar bar shows from the first row on, with the
    // count of items as its range, and goes at the end. The first row lets
    // the timer run.
    QStringList barsSeen;
    QTimer::singleShot(0, this, [&] {
        for (const QProgressBar* bar : progressBars(*mWindow))
            barsSeen << QStringLiteral("%1 %2..%3 %4 %5")
                            .arg(bar->toolTip())
                            .arg(bar->minimum())
                            .arg(bar->maximum())
                            .arg(bar->width())
                            .arg(bar->isVisibleTo(mWindow.get()));
    });
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), dir.filePath(QStringLiteral("bar.xlsx")));
        prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
        page.onActExport();
    }
    QCOMPARE(barsSeen, QStringList{QStringLiteral("Probíhá export ... 0..2 100 1")});
    QVERIFY(progressBars(*mWindow).isEmpty());
    opened.urls.clear();

    // Refusing to replace an existing file leaves it as it was.
    const QByteArray before = readFile(file);
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), file);
        prompts.expectMessage(QStringLiteral("již existuje"), QMessageBox::No);
        page.onActExport();
    }
    QCOMPARE(readFile(file), before);

    // A save that fails says so twice (the workbook, the export) and deletes
    // nothing first: here the target is a directory.
    const QString folder = dir.filePath(QStringLiteral("folder.xlsx"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.xlsx/inside")));
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), folder);
        prompts.expectMessage(QStringLiteral("již existuje"), QMessageBox::Yes);
        prompts.expectMessage(QStringLiteral("^Chyba při práci s aplikací Microsoft Excel\\.$"));
        prompts.expectMessage(QStringLiteral("^Export dat nebyl úspěšný\\.$"));
        page.onActExport();
        QCOMPARE(prompts.prompts().at(2).title, QStringLiteral("Export do Excelu"));
        QCOMPARE(prompts.prompts().at(2).parent, nullptr);
        QCOMPARE(prompts.prompts().at(2).icon, QMessageBox::Critical);
    }
    QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    QVERIFY(opened.urls.isEmpty());

    // A name without a suffix gets the chosen filter's; an existing file is
    // then asked about once.
    for (const QString& filter : {QStringLiteral("Soubory TQE (*.tqe)"), QStringLiteral("Sešit aplikace Excel (*.xlsx)")}) {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), dir.filePath(QStringLiteral("plain")), filter);
        prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
        page.onActExport();
    }
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("plain.tqe"))).size() > 0);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("plain.xlsx"))).size() > 0);
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), dir.filePath(QStringLiteral("plain")));
        prompts.expectMessage(QStringLiteral("^Soubor \".*plain\\.tqe\" již existuje\\."), QMessageBox::No);
        page.onActExport();
    }

    // A wrong suffix, capitals included.
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), dir.filePath(QStringLiteral("history.XLSX")));
        prompts.expectMessage(QStringLiteral("Soubor musí mít příponu \\.tqe nebo \\.xlsx\\.$"));
        page.onActExport();
    }
}

// Where the desktop has no program for the workbook (the offscreen platform
// opens nothing), the user is told that it was saved and where, and the log
// keeps it too.
void TestHistoryWindow::workbookNotOpened()
{
    PLCDb* plc = loadSmallHistory();
    QVERIFY(plc);
    PLCWEventAndAlarmHistory page(plc);
    page.show();
    page.table()->selectRow(1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("history.xlsx"));
    LogCapture log(Log4Qt::Level::WARN_INT);
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), file);
        prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.\n\nSešit je uložen v souboru\n") +
                              QRegularExpression::escape(QDir::toNativeSeparators(file)) +
                              QStringLiteral("\n\nSystém ho nedokázal otevřít\\."));
        page.onActExport();
        QVERIFY(prompts.allAnswered());
        QCOMPARE(prompts.prompts().size(), 2);
        QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Warning);
        QCOMPARE(prompts.prompts().at(1).parent, static_cast<QWidget*>(&page));
    }
    QVERIFY(unzipPart(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<row r=\"2\""));
    QVERIFY2(log.countStartingWith(QStringLiteral("The desktop did not open the exported workbook")) == 1,
             qPrintable(log.messages().join(QLatin1Char('\n'))));
}

// The workbook is saved on a thread of its own while the window keeps
// serving its events, the export's bar full; a shutdown meanwhile ends the
// export without a box, opens nothing and keeps an old file as it was, the
// log says why; a failure meanwhile gives both boxes.
void TestHistoryWindow::exportWhileSaving_data()
{
    QTest::addColumn<QString>("during");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("nothing else") << "nothing" << false;
    QTest::newRow("shutdown") << "shutdown" << false;
    QTest::newRow("shutdown, an old file") << "shutdown" << true;
    QTest::newRow("failure") << "failure" << false;
}

void TestHistoryWindow::exportWhileSaving()
{
    QFETCH(QString, during);
    QFETCH(bool, oldFile);
    const auto reset = qScopeGuard([] { EventLoopWait::resetShutdown(); });
    PLCDb* plc = loadSmallHistory();
    QVERIFY(plc);
    PLCWEventAndAlarmHistory page(plc);
    page.show();
    page.table()->selectAll();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("history.xlsx"));
    const QByteArray oldContent("the workbook saved last week");
    if (oldFile) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
    }
    UrlRecorder opened(QStringLiteral("file"));
    LogCapture log(Log4Qt::Level::INFO_INT);
    QStringList barsWhileSaving;
    XlsxWriteGate gate([&] {
        for (const QProgressBar* bar : progressBars(*mWindow))
            barsWhileSaving << QStringLiteral("%1 %2/%3").arg(bar->toolTip()).arg(bar->value()).arg(bar->maximum());
        if (during == QLatin1String("shutdown"))
            EventLoopWait::requestShutdown();
        else if (during == QLatin1String("failure"))
            QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
    });
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), file);
        if (oldFile)
            prompts.expectMessage(QStringLiteral("již existuje"), QMessageBox::Yes);
        if (during == QLatin1String("nothing")) {
            prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
        } else if (during == QLatin1String("failure")) {
            prompts.expectMessage(QStringLiteral("^Chyba při práci s aplikací Microsoft Excel\\.$"));
            prompts.expectMessage(QStringLiteral("^Export dat nebyl úspěšný\\.$"));
        }
        page.onActExport();
        if (during == QLatin1String("failure")) {
            QCOMPARE(prompts.prompts().at(1).title, QStringLiteral("Export do Excelu"));
            QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Critical);
            QCOMPARE(prompts.prompts().at(2).icon, QMessageBox::Critical);
        }
    }
    QVERIFY(!gate.writtenOnThisThread());
    QVERIFY(gate.acted());
    QCOMPARE(barsWhileSaving, QStringList{QStringLiteral("Probíhá export ... 4/4")});
    QVERIFY(progressBars(*mWindow).isEmpty());

    if (during == QLatin1String("nothing")) {
        QCOMPARE(opened.urls, QList<QUrl>({QUrl::fromLocalFile(file)}));
        QVERIFY(unzipPart(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<row r=\"5\""));
        return;
    }
    QVERIFY(opened.urls.isEmpty());
    if (during == QLatin1String("failure")) {
        QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
        return;
    }
    if (oldFile)
        QCOMPARE(readFile(file), oldContent);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
             oldFile ? QStringList{QStringLiteral("history.xlsx")} : QStringList());
    QCOMPARE(log.count(QStringLiteral("The history export to \"%1\" was ended by the shutdown; nothing was saved.")
                           .arg(QDir::toNativeSeparators(file))),
             1);
}

// The export serves events while it writes the rows and while it saves the
// workbook; a tab closed meanwhile takes the page and the controller with it,
// and the export ends without them.
void TestHistoryWindow::exportTabClosedMidway_data()
{
    QTest::addColumn<bool>("whileSaving");
    QTest::newRow("while the rows are written") << false;
    QTest::newRow("while the workbook is saved") << true;
}

void TestHistoryWindow::exportTabClosedMidway()
{
    QFETCH(bool, whileSaving);
    mRig.appendRecords(60);
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);

    QPointer<PLCWEventAndAlarmHistory> page = new PLCWEventAndAlarmHistory(plc);
    QPointer<PLCDb> guard(plc);
    page->show();
    page->table()->selectAll();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("closed.xlsx"));
    UrlRecorder opened(QStringLiteral("file"));
    // The page and the controller go, with the window.
    const auto closeTab = [&]() {
        delete page.data();
        mWindow.reset();
        delete guard.data();
    };
    std::unique_ptr<XlsxWriteGate> gate;
    if (whileSaving)
        gate = std::make_unique<XlsxWriteGate>(closeTab);
    else
        QTimer::singleShot(0, closeTab); // the first row written lets it run
    PromptRecorder prompts;
    prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), file);
    prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
    page->onActExport();
    QVERIFY(!page);
    QVERIFY(!guard);
    QVERIFY(!gate || gate->acted());
    QCOMPARE(prompts.prompts().last().parent, nullptr);
    QVERIFY(unzipPart(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains("<row r=\"61\""));
}

namespace {

// The stored values (Base64) of the history records in an export file.
QStringList exportedHistoryValues(const QString& file)
{
    QXmlStreamReader xml(qUncompress(readFile(file)));
    QStringList values;
    int depth = 0; // inside a PLCHistory element
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (depth > 0 || xml.name() == QLatin1String("PLCHistory")))
            ++depth;
        else if (xml.isEndElement() && depth > 0)
            --depth;
        if (depth > 0 && xml.isStartElement() && xml.name() == QLatin1String("PLCStruct"))
            values << xml.attributes().value(QStringLiteral("Value")).toString();
    }
    if (xml.hasError())
        values << QStringLiteral("unreadable: ") + xml.errorString();
    values.sort();
    return values;
}

} // namespace

// The page's export of the chosen rows to a *.tqe file, while another
// program holds the database: the rows still stored are looked up with the
// export on a thread of its own, so the window keeps serving and shows the
// export's bar; the file holds exactly the records selected when the command
// ran, though the user selects everything meanwhile.
void TestHistoryWindow::exportSelectionToTqe()
{
    const uint id = storeLargeHistory(30);
    QVERIFY(id != 0);
    PLCDb stored;
    QVERIFY(stored.loadFromDb(int(id)));
    PLCWEventAndAlarmHistory page(&stored);
    page.show();
    QCOMPARE(page.proxy()->rowCount(), 30);
    const int last = page.proxy()->columnCount() - 1;
    QItemSelection chosen(page.proxy()->index(1, 0), page.proxy()->index(3, last));
    chosen.select(page.proxy()->index(7, 0), page.proxy()->index(7, last));
    page.table()->selectionModel()->select(chosen, QItemSelectionModel::Select);
    QStringList expected;
    for (const int row : page.selectedSourceRows()) {
        const int rowId = stored.historyList()->items().at(row)->dbId;
        expected << QString::fromLatin1(
            cell(QStringLiteral("SELECT [Value] FROM [PLCStruct] WHERE [ID] = %1").arg(rowId)).toByteArray().toBase64());
    }
    QCOMPARE(expected.size(), 4);
    expected.sort();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("chosen.tqe"));
    {
        // Readers wait for another program's lock only without the
        // write-ahead log.
        QCOMPARE(cell(QStringLiteral("PRAGMA journal_mode = DELETE")).toString(), QStringLiteral("delete"));
        struct WalAgain
        {
            ~WalAgain() { exec(QStringLiteral("PRAGMA journal_mode = wal")); }
        } walAgain;
        DatabaseLocker locker(QSqlDatabase::database().databaseName());
        QVERIFY(locker.locked());
        // Longer than the least such wait: the export costs a loaded
        // sanitizer build up to 2.5 s of stall besides.
        constexpr int LockMs = StallWatchdog::LeastHeldMs + 2000;
        QString barSeen;
        bool writtenUnderLock = true;
        DuringWait during([&] {
            page.table()->selectAll();
            // Well after the bar's delay, while the export waits for the
            // lock; a window held for it shows far beyond the watchdog's
            // limit.
            QTimer::singleShot(LockMs, &page, [&] {
                const QList<QProgressBar*> bars = progressBars(*mWindow);
                barSeen = bars.size() == 1 ? bars.first()->toolTip() : QString::number(bars.size());
                writtenUnderLock = QFileInfo::exists(file);
                locker.release();
            });
        });
        StallWatchdog watchdog;
        {
            PromptRecorder prompts;
            prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), file);
            prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
            page.onActExport();
        }
        const qint64 longest = watchdog.longestMs();
        QVERIFY(!locker.locked());
        QVERIFY2(longest < StallWatchdog::limitFor(LockMs),
                 qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));
        QCOMPARE(barSeen, QStringLiteral("Probíhá export ..."));
        QVERIFY(!writtenUnderLock);
    }
    QVERIFY(progressBars(*mWindow).isEmpty());
    QCOMPARE(page.selectedSourceRows().size(), 30);
    QCOMPARE(exportedHistoryValues(file), expected);
}

// The page's print of the selected rows: the print dialog through the prompt
// seam, the three chosen events in the PDF and not the fourth, the progress
// bar gone afterwards.
void TestHistoryWindow::printSelected()
{
    PLCDb* plc = loadSmallHistory();
    QVERIFY(plc);
    PLCWEventAndAlarmHistory page(plc);
    page.resize(900, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTableView* table = page.table();
    QCOMPARE(page.proxy()->rowCount(), 4);
    QVERIFY(!page.printAction()->isEnabled());
    // Rows 0, 1 and 3 (signatures 4, 3 and 1), picked by clicks.
    auto rowPoint = [&](int row) { return table->visualRect(page.proxy()->index(row, 0)).center(); };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(3));
    QCOMPARE(page.selectedSourceRows().size(), 3);
    QVERIFY(page.printAction()->isEnabled());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("history.pdf"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    page.printAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered() && QFileInfo(out).size() > 0, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(page.findChildren<QProgressBar*>().isEmpty() && progressBars(*mWindow).isEmpty(),
                             WatchdogMs);
    QCOMPARE(prompts.count(), 1);
    const QString text = PdfReader::text(out);
    // Date and time stand on lines of their own.
    for (const char* time : {"11:00:00", "10:00:00", "08:00:00"})
        QVERIFY2(text.contains(QLatin1String(time)), time);
    QVERIFY(!text.contains(QStringLiteral("09:00:00")));
    QVERIFY(text.indexOf(QStringLiteral("11:00:00")) < text.indexOf(QStringLiteral("08:00:00")));
    for (const char* name : {"Ohřev TUV", "Vysoký tlak chladiva", "Porucha čidla venkovní teploty"})
        QVERIFY2(text.contains(QString::fromUtf8(name)), name);
    QVERIFY(text.contains(QStringLiteral("str. 1 z 1")));
}

// A print of a few thousand records serves the window's events between its
// rows: the bar on the status bar is seen half-way, the print action is
// disabled until the print has ended (a print asked for meanwhile does not
// start), and the printout is whole.
void TestHistoryWindow::printWhileServingEvents()
{
    constexpr int Records = 2000;
    std::unique_ptr<PLCWEventAndAlarmHistory> shown;
    QVERIFY(storedOnShownPage(Records, shown));
    PLCWEventAndAlarmHistory& page = *shown;
    QTRY_COMPARE_WITH_TIMEOUT(page.proxy()->rowCount(), Records, WatchdogMs);
    page.table()->selectAll();
    QVERIFY(page.printAction()->isEnabled());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("history.pdf"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    bool enabledMeanwhile = true;
    PrintGate gate(mWindow.get(), [&] {
        enabledMeanwhile = page.printAction()->isEnabled();
        page.printAction()->trigger();
        page.onActPrint();
    });
    page.onActPrint();
    QVERIFY(gate.acted());
    QCOMPARE(gate.maximumAtAction(), 4 * Records);
    QVERIFY(!enabledMeanwhile);
    QCOMPARE(prompts.count(), 1);
    QVERIFY(page.printAction()->isEnabled());
    QVERIFY(progressBars(*mWindow).isEmpty());
    const int pages = PdfReader::pages(out);
    QVERIFY(pages > 1);
    QVERIFY(PdfReader::text(out, pages).contains(QStringLiteral("str. %1 z %1").arg(pages)));
}

void TestHistoryWindow::printEndedByShutdown_data()
{
    QTest::addColumn<bool>("signal");
    QTest::newRow("termination signal") << true;
    QTest::newRow("main window closed") << false;
}

// A termination signal during a print ends it at the next row: no box, no
// file of that name, the log says why, and the window closes once the print
// has ended. A close of the main window meanwhile lets the print write its
// whole file first: the window closes once the print has ended, from the
// event loop's next turn.
void TestHistoryWindow::printEndedByShutdown()
{
    QFETCH(bool, signal);
    std::unique_ptr<PLCWEventAndAlarmHistory> shown;
    QVERIFY(storedOnShownPage(600, shown));
    PLCWEventAndAlarmHistory& page = *shown;
    QTRY_COMPARE_WITH_TIMEOUT(page.proxy()->rowCount(), 600, WatchdogMs);
    page.table()->selectAll();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    ShutdownSignals shutdown;
    shutdown.setWindow(mWindow.get());
    const auto reset = qScopeGuard([] {
        EventLoopWait::resetShutdown();
        PLCMonitoringBacklog::instance()->finishShutdown(0);
    });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("history.pdf"));
    LogCapture log(Log4Qt::Level::INFO_INT);
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    bool closing = false;
    int movesAfterStop = 0;
    int movesAfterClose = 0;
    PrintGate gate(mWindow.get(), [&] {
        // The bar stands still from the moment the program is closing, and
        // goes on to its end after a close of the window.
        connect(gate.bar(), &QProgressBar::valueChanged, [&] {
            if (EventLoopWait::shutdownRequested())
                ++movesAfterStop;
            if (closing)
                ++movesAfterClose;
        });
        if (signal) {
            ::raise(SIGTERM);
        } else {
            mWindow->close();
            closing = true;
        }
    });
    page.onActPrint();
    const bool openAfterPrint = mWindow->isVisible();
    QVERIFY(gate.acted());
    QVERIFY(EventLoopWait::shutdownRequested() == signal);
    QCOMPARE(movesAfterStop, 0);
    QCOMPARE(prompts.count(), 1);
    QVERIFY(progressBars(*mWindow).isEmpty());
    const QString ended = QStringLiteral("The history print to \"%1\" was ended by the shutdown; nothing was printed.")
                              .arg(QDir::toNativeSeparators(out));
    if (signal) {
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(log.count(ended), 1);
        QCOMPARE(shutdown.lastSignal(), SIGTERM);
    } else {
        QVERIFY(movesAfterClose > 0);
        QCOMPARE(log.count(ended), 0);
        // Whole, and the window still open when the print returned.
        QVERIFY(openAfterPrint);
        const int pages = PdfReader::pages(out);
        QVERIFY(pages > 1);
        QVERIFY(PdfReader::text(out, pages).contains(QStringLiteral("str. %1 z %1").arg(pages)));
    }
    // The close waited for the print.
    QTRY_VERIFY_WITH_TIMEOUT(!mWindow->isVisible(), WatchdogMs);
}

// A tab closed during a print, its controller and the page with it, changes
// nothing of the printout: the same words in the same places as a print of
// the same rows left alone, the device block included.
void TestHistoryWindow::printTabClosedMidway()
{
    constexpr int Records = 400;
    std::unique_ptr<PLCWEventAndAlarmHistory> shown;
    QPointer<PLCDb> plc = storedOnShownPage(Records, shown);
    QVERIFY(plc);
    QTRY_COMPARE_WITH_TIMEOUT(shown->proxy()->rowCount(), Records, WatchdogMs);
    shown->table()->selectAll();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    const QString cut = dir.filePath(QStringLiteral("tab-closed.pdf"));
    {
        PromptRecorder prompts;
        prompts.expectPrint(PdfReader::toPdf(whole));
        shown->onActPrint();
        QCOMPARE(prompts.count(), 1);
    }
    const QStringList expected = PdfReader::layoutLines(whole);
    QVERIFY(expected.size() > 10 * Records);
    QVERIFY(PdfReader::text(whole, 1).contains(kSerial));

    QPointer<QWidget> tab = mWindow->tabWidget()->currentWidget();
    QVERIFY(qobject_cast<PLCDataWidget*>(tab));
    QPointer<PLCWEventAndAlarmHistory> page = shown.get();
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(cut));
    PrintGate gate(mWindow.get(), [&] {
        shown.reset();
        delete tab.data(); // and its controller
    });
    page->onActPrint();
    QVERIFY(gate.acted());
    QVERIFY(!page);
    QVERIFY(!tab);
    QVERIFY(!plc);
    QCOMPARE(prompts.count(), 1);
    QVERIFY(progressBars(*mWindow).isEmpty());
    QCOMPARE(PdfReader::layoutLines(cut), expected);
}

void TestHistoryWindow::selectedRowsForPrint_data()
{
    QTest::addColumn<int>("selection");
    QTest::newRow("rows clicked out of order") << 1;
    QTest::newRow("overlapping ranges") << 2;
    QTest::newRow("rows selected in pieces") << 3;
    QTest::newRow("one row deselected") << 4;
}

// The rows print and export take, as rows of the model in the order shown,
// however the selection was made.
void TestHistoryWindow::selectedRowsForPrint()
{
    QFETCH(int, selection);
    std::unique_ptr<PLCWEventAndAlarmHistory> shown;
    PLCDb* plc = storedOnShownPage(150, shown);
    QVERIFY(plc);
    PLCWEventAndAlarmHistory& page = *shown;
    QTableView* table = page.table();
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 150, WatchdogMs);
    QItemSelectionModel* model = table->selectionModel();
    const QAbstractItemModel* proxy = table->model();
    const int last = proxy->columnCount() - 1;
    auto cells = [proxy](int top, int left, int bottom, int right) {
        return QItemSelection(proxy->index(top, left), proxy->index(bottom, right));
    };

    QList<int> shownRows; // expected, as rows of the table
    switch (selection) {
    case 1:
        clickRow(table, 40, Qt::NoModifier);
        for (uint signature : {12u, 77u, 3u})
            clickRow(table, signature, Qt::ControlModifier);
        shownRows = {150 - 77, 150 - 40, 150 - 12, 150 - 3};
        break;
    case 2:
        model->select(cells(10, 0, 20, last), QItemSelectionModel::Select);
        model->select(cells(15, 0, 30, last), QItemSelectionModel::Select);
        model->select(cells(2, 0, 4, last), QItemSelectionModel::Select);
        shownRows = {2, 3, 4};
        for (int row = 10; row <= 30; ++row)
            shownRows << row;
        break;
    case 3:
        // Row 5 in two pieces, row 8 in part, row 9 whole: the table selects
        // whole rows, so a part selects the row.
        model->select(cells(5, 0, 5, 1), QItemSelectionModel::Select);
        model->select(cells(8, 1, 8, 2), QItemSelectionModel::Select);
        model->select(cells(5, 2, 5, last), QItemSelectionModel::Select);
        model->select(cells(9, 0, 9, last), QItemSelectionModel::Select);
        shownRows = {5, 8, 9};
        break;
    case 4:
        table->selectAll();
        model->select(proxy->index(4, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        for (int row = 0; row < 150; ++row) {
            if (row != 4)
                shownRows << row;
        }
        break;
    }
    QList<int> expected;
    for (const int row : qAsConst(shownRows))
        expected << page.proxy()->mapToSource(proxy->index(row, 0)).row();
    QCOMPARE(page.selectedSourceRows(), expected);
    QVERIFY(page.printAction()->isEnabled());
}

uint TestHistoryWindow::storeLargeHistory(int records)
{
    if (mOwnerId == 0) {
        std::unique_ptr<PLCDb> owner(connectNew());
        if (!owner || !owner->historyTemplate())
            return 0;
        owner->stopCommunication();
        mOwnerId = owner->dbID();
        mOwnerVersion = owner->softwareVersion();
        mOwnerRecord = owner->historyTemplate()->name();
    }
    if (!storeGenerated(mRig.history, mOwnerId, mOwnerVersion, mOwnerRecord, records, kStart))
        return 0;
    return mOwnerId;
}

PLCDb* TestHistoryWindow::storedOnShownPage(int records, std::unique_ptr<PLCWEventAndAlarmHistory>& page,
                                             bool paintTable)
{
    const uint id = storeLargeHistory(records);
    if (id == 0)
        return nullptr;
    auto* stored = new PLCDb;
    if (!stored->loadFromDb(int(id))) {
        delete stored;
        return nullptr;
    }
    mWindow->openDataTab(stored);
    page = std::make_unique<PLCWEventAndAlarmHistory>(stored);
    page->table()->setUpdatesEnabled(paintTable);
    page->resize(900, 700);
    page->show();
    return QTest::qWaitForWindowExposed(page.get()) ? stored : nullptr;
}

// A large stored history read when its controller is opened: the window
// keeps serving events with a bar on the status bar, a close asked for
// meanwhile waits for the end, and the list is what the database holds, in
// the order of its rows.
void TestHistoryWindow::storedHistoryLoadsWithProgress()
{
    constexpr int Records = 4000;
    const uint id = storeLargeHistory(Records);
    QVERIFY(id != 0);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));

    PLCHistoryLoadNotifier::setShowAfterMs(0);
    int turns = 0;
    int barMaximum = 0;
    QString barTip;
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!EventLoopWait::active())
            return;
        if (turns++ == 0)
            mWindow->close();
        for (QProgressBar* bar : progressBars(*mWindow)) {
            barMaximum = bar->maximum();
            barTip = bar->toolTip();
        }
    });
    during.start();
    PLCDb stored;
    const bool loaded = stored.loadFromDb(int(id));
    during.stop();
    PLCHistoryLoadNotifier::setShowAfterMs(500);
    QVERIFY(loaded);
    QVERIFY(turns > 0);
    QCOMPARE(barMaximum, Records);
    QCOMPARE(barTip, QStringLiteral("<b>Demo &lt;TQ&gt; &amp; Co</b> - načítání historie alarmů a událostí"));
    QVERIFY(progressBars(*mWindow).isEmpty());
    QVERIFY(mWindow->isVisible());

    const QList<int> ids = column(QStringLiteral("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]"));
    const QList<PLCHistoryItem*>& items = stored.historyList()->items();
    QCOMPARE(items.size(), Records);
    for (int i = 0; i < Records; ++i) {
        QCOMPARE(items.at(i)->dbId, ids.at(i));
        QCOMPARE(items.at(i)->signature, mRig.history.generatedRecord(i, kStart).signature);
    }
    // The close asked for during the reading comes now.
    QTRY_VERIFY_WITH_TIMEOUT(!mWindow->isVisible(), WatchdogMs);
}

// The controller's definition is cleared (its list with it) while the stored
// history is read: the reading ends there, nothing half-built stays.
void TestHistoryWindow::storedHistoryGoneMidLoad()
{
    const uint id = storeLargeHistory(4000);
    QVERIFY(id != 0);
    PLCHistoryLoadNotifier::setShowAfterMs(0);
    auto stored = std::make_unique<PLCDb>();
    bool cleared = false;
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!EventLoopWait::active() || cleared || !stored->historyList() || stored->historyList()->itemCount() == 0)
            return;
        cleared = true;
        stored->clear();
    });
    during.start();
    LogCapture log(Log4Qt::Level::WARN_INT);
    QVERIFY(!stored->loadFromDb(int(id)));
    during.stop();
    PLCHistoryLoadNotifier::setShowAfterMs(500);
    QVERIFY(cleared);
    QVERIFY(!stored->historyList());
    QVERIFY(progressBars(*mWindow).isEmpty());
    QCOMPARE(log.countStartingWith(QStringLiteral("The history list went while it was read")), 1);
    stored.reset();
}

void TestHistoryWindow::connectDuringLoad_data()
{
    QTest::addColumn<bool>("inQuery"); // else while the rows are decoded
    QTest::addColumn<bool>("shutdown"); // else the controller's stored-data tab is closed
    // The other pairings end the load as these do; the store test has them.
    QTest::newRow("shutdown while decoding") << false << true;
    QTest::newRow("stored-data tab closed during the query") << true << false;
}

// Connecting through the window's connect dialog to a controller with a
// large stored history, its stored data open in a tab: while the stored
// history is selected (held there by a gate, which shows that the window
// served its events meanwhile) or halfway through its decoding, the program
// shuts down or that tab is closed. A shutdown closes the dialog without a
// box and opens no tab with a part of the history; a closed tab changes
// nothing of the connect, whose tab lists the whole history.
void TestHistoryWindow::connectDuringLoad()
{
    QFETCH(bool, inQuery);
    QFETCH(bool, shutdown);
    constexpr int Records = 1000;
    const uint id = storeLargeHistory(Records);
    QVERIFY(id != 0);
    auto* stored = new PLCDb;
    QVERIFY(stored->loadFromDb(int(id)));
    mWindow->openDataTab(stored);
    QPointer<QWidget> dataTab = mWindow->tabWidget()->currentWidget();
    QVERIFY(dataTab && dataTab->inherits("PLCDataWidget"));
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    const auto reset = qScopeGuard([] { EventLoopWait::resetShutdown(); });

    bool acted = false;
    const auto act = [&] {
        acted = true;
        if (shutdown)
            EventLoopWait::requestShutdown();
        else
            delete dataTab.data();
    };
    QObject scope;
    HistoryLoadGate gate([&] {
        if (inQuery) {
            act();
            return;
        }
        auto* dialog = qobject_cast<PLCConnectDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog && dialog->plc() && dialog->plc()->historyList());
        QObject::connect(dialog->plc()->historyList(), &PLCHistoryList::itemAdded, &scope, [&](int index) {
            if (index == Records / 2)
                act();
        });
    });
    PromptRecorder noPrompts;
    LogCapture log;
    const bool connected =
        mWindow->connectToPLC(true, Enums::aut_User, kUserPassword, QStringLiteral("127.0.0.1"), mRig.sim.port());
    QVERIFY(gate.acted());
    QVERIFY(acted);
    QCOMPARE(noPrompts.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(*mWindow).isEmpty(), WatchdogMs);

    QList<PLCWidget*> deviceTabs;
    for (int i = 0; i < mWindow->tabWidget()->count(); ++i) {
        if (auto* tab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->widget(i)))
            deviceTabs << tab;
    }
    if (shutdown) {
        QVERIFY(!connected);
        QVERIFY(deviceTabs.isEmpty());
        QVERIFY(dataTab);
        QCOMPARE(log.countStartingWith(QStringLiteral("Reading the stored history of %1 was ended by the shutdown.")
                                           .arg(kName)),
                 1);
        QVERIFY(log.contains(
            QStringLiteral("The connect was ended by the shutdown: the dialog closes without an error message.")));
        return;
    }
    QVERIFY(connected);
    QVERIFY(!dataTab);
    QCOMPARE(deviceTabs.size(), 1);
    PLCDb* plc = deviceTabs.first()->plc();
    QVERIFY(plc && plc->historyList());
    const QList<int> ids = column(QStringLiteral("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]"));
    const QList<PLCHistoryItem*>& items = plc->historyList()->items();
    QCOMPARE(items.size(), Records);
    for (int i = 0; i < Records; ++i)
        QCOMPARE(items.at(i)->dbId, ids.at(i));
    plc->stopCommunication();
}

void TestHistoryWindow::switchLanguage(const QString& language)
{
    if (language == QLatin1String("cs"))
        mWindow->onCzech();
    else if (language == QLatin1String("en"))
        mWindow->onEnglish();
    else
        mWindow->onGerman();
    QTRY_COMPARE_WITH_TIMEOUT(mWindow->isoLocale(), language, WatchdogMs);
}

void TestHistoryWindow::printTextFollowsLanguage()
{
    PLCDb* plc = loadSmallHistory();
    QVERIFY(plc);
    PLCWEventAndAlarmHistory page(plc);
    page.show();
    const QList<QPair<QString, QString>> texts = {
        {QStringLiteral("en"), QStringLiteral("Print selected alarms and events")},
        {QStringLiteral("de"), QStringLiteral("Ausgewählte Alarme und Ereignisse drucken")},
        {QStringLiteral("cs"), QStringLiteral("Tisk vybraných alarmů a událostí")}};
    for (const auto& text : texts) {
        switchLanguage(text.first);
        QTRY_COMPARE_WITH_TIMEOUT(page.printAction()->text(), text.second, WatchdogMs);
        QCOMPARE(page.printAction()->toolTip(), text.second);
    }
}

// The stored-data tab lists the history of the controller connected in the
// device tab: a deletion in the device tab empties it; records deleted by
// another program are not exported as if they were there.
void TestHistoryWindow::otherTabFollowsDeletion()
{
    mRig.appendRecords(40);
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QCOMPARE(plc->historyList()->itemCount(), 40);
    auto* stored = new PLCDb;
    QVERIFY(stored->loadFromDb(int(plc->dbID())));
    mWindow->openDataTab(stored);
    PLCWEventAndAlarmHistory page(stored);
    page.show();
    QCOMPARE(page.proxy()->rowCount(), 40);

    // Five rows selected, then deleted from the database behind the program.
    page.table()->selectionModel()->select(
        QItemSelection(page.proxy()->index(0, 0), page.proxy()->index(4, page.proxy()->columnCount() - 1)),
        QItemSelectionModel::Select);
    QStringList ids;
    for (int row : page.selectedSourceRows())
        ids << QString::number(stored->historyList()->items().at(row)->dbId);
    QCOMPARE(ids.size(), 5);
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStruct] WHERE [ID] IN (%1)").arg(ids.join(QLatin1Char(',')))));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("vanished.tqe"));
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("."), file);
        prompts.expectMessage(QStringLiteral("^Vybrané záznamy historie už v databázi nejsou\\.\n\nNic nebylo "
                                             "exportováno\\.$"));
        page.onActExport();
        QVERIFY(prompts.allAnswered());
        QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Warning);
    }
    QVERIFY(!QFileInfo::exists(file));

    // Everything deleted in the device tab: the stored-data tab's list
    // empties with it.
    PLCDeleteHistoryDlg all(plc, mWindow.get());
    all.ageBox()->setCurrentIndex(0);
    all.show();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        clickDelete(all);
    }
    QCOMPARE(plc->historyList()->itemCount(), 0);
    QCOMPARE(stored->historyList()->itemCount(), 0);
    QCOMPARE(page.proxy()->rowCount(), 0);
    QVERIFY(!page.exportAction()->isEnabled());
}

KELMARIS_APP_TEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
