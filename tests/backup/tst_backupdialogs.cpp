// The backup dialogs and the main window's backup, restore and compare
// commands inside the real application object, offscreen, against the demo
// controller on the simulator: the create dialog, the chooser in both modes,
// the restore dialog's states with unanswered, refused and stopped writes,
// the commands with their prompts answered, and a backup and restore from
// the window end to end.

#include "AppTestMain.h"
#include "BackupTestSupport.h"
#include "DuringWait.h"
#include "EventLoopWait.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCCreateBackupDlg.h"
#include "PLCRestoreBackupDlg.h"
#include "PLCSelectBackupDlg.h"
#include "PLCSelectBackupDlgTable.h"
#include "PLCStrState.h"
#include "PLCWParams.h"
#include "PLCWParamsTable.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PromptRecorder.h"

#include <log4qt/logger.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

using namespace BackupTest;

namespace {

// Upper bound for the waits that poll with QTRY macros. Those macros return as soon as their
// condition holds, so a passing run does not spend this time; only a failing one waits the full 30
// seconds.
constexpr int WatchdogMs = 30000;

// Steps carried out one after another from a timer, so that they also run
// inside the event loop of a modal dialog: each waits for its condition.
class Steps : public QObject
{
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    // The timer is a member and the object itself is the connection's context, so the polling ends
    // when the Steps object goes out of scope, even with steps left over.
    Steps()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    // Nothing runs here: the step is only queued, and the timer needs a running event loop to
    // reach it. Queue the steps first and then make the call that blocks in the dialog. Returns
    // the object so that steps can be chained.
    Steps& then(Condition condition, Action action)
    {
        m_steps.append({std::move(condition), std::move(action)});
        m_timer.start();
        return *this;
    }
    // True from the moment the last step is taken off the list, which is just before its action
    // runs. The tests read it after the blocking call has returned, where false means that an
    // expected dialog or prompt did not appear.
    bool done() const { return m_steps.isEmpty(); }

private:
    void tick()
    {
        // With the list empty the polling stops by itself; a later then() starts it again.
        if (m_steps.isEmpty()) {
            m_timer.stop();
            return;
        }
        // Only the condition at the head of the list is evaluated, so a later condition is not
        // called before the step in front of it has been taken. It may therefore rely on what that
        // step did.
        if (!m_steps.first().first())
            return;
        // The action is copied out and its step removed before it is called, so it can add steps
        // to the list without disturbing the function being run, and a finished step cannot be met
        // again at the next tick.
        const Action action = m_steps.takeFirst().second;
        action();
    }

    QTimer m_timer;
    QList<QPair<Condition, Action>> m_steps;
};

// Gives null when no modal widget is open or when the active one has another type, for example a
// box on top of the dialog. That lets the same call serve as the condition of a step and as the
// access to the dialog within its action.
template <typename T>
T* modal()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Matches the complete label, so the Czech texts passed by the tests must equal the dialog's own.
// Gives null when no button carries the text, which also happens if the label changes: the restore
// dialog's "Spustit" turns into "Ukončit" while it runs, so tests keep the pointer rather than
// look it up again.
QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Enough as long as a dialog has a single table view, since findChild returns one match and does
// not tell whether there are more.
QTableView* table(QWidget* dialog)
{
    return dialog->findChild<QTableView*>();
}

// Clicks a row of a list at column 2.
void clickRow(QTableView* view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the view. Column 2 holds the backup's name and is shown; a hidden column such as 6 would
    // give an empty rectangle and no place to click.
    const QRect rect = view->visualRect(view->model()->index(row, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// The IDs of the rows the selection model holds.
QList<int> selectionIds(QTableView* view)
{
    // Read from the selection model and not from the dialog, so that a test can compare the
    // dialog's own selectedIds with what the view really has selected. The ID sits in column 6,
    // which the view hides.
    QList<int> ids;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        ids << index.sibling(index.row(), 6).data().toInt();
    // Ordered by ID, because the order of selectedRows() need not be the order in which the rows
    // were clicked.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Takes the list by value, so the caller's list, often the dialog's selectedIds, keeps its order.
// Used where only the set of IDs matters.
QList<int> sortedIds(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A device tab that counts the serial-number checks it is asked for.
class CountingTab : public PLCWidget
{
    Q_OBJECT

public:
    using PLCWidget::PLCWidget;
    int serialChecks = 0;

public slots:
    // Has the name of the slot that noSerialNumberQuestionDuringARestore invokes on the real tab.
    // A call by name looks in the most derived meta-object first, so it lands here and is counted
    // without bringing up the question.
    void onSerialNumberChanged() { ++serialChecks; }
};

} // namespace

// Runs against one simulator and one database that are shared by the tests, so init() empties both
// before a test and cleanup() checks that no window or prompt handler is left. A test typically
// connects a PLCDb, stores or inserts backups, drives a dialog directly or through a window
// command, and then looks at the prompts, the database rows and the simulator's memory. Commands
// that block in a modal dialog are driven by Steps queued beforehand, and boxes are answered by a
// PromptRecorder or a handler of the test's own.
class TestBackupDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createDialog();
    void createDialogControllerGone();
    void createDialogEndedByShutdown();
    void chooser();
    void chooserKeysAndListFailure();
    void restoreWaitsForTheRetriedWrite();
    void restoreStopped();
    void restoreRefusedOffline();
    void partialRestoreAtServiceLevel();
    void restoreListHeadersTranslated();
    void restoreSerialNumberCheckAfterTheDialog();
    void noSerialNumberQuestionDuringARestore();
    void compareCommands();
    void deleteCommands();
    void backupAndRestoreFromTheWindow();

private:
    PLCDb* connectNew(Enums::Authorizations authorization = Enums::aut_Service);
    int backupOf(PLCDb* plc, bool complete, const QString& name);
    // A complete backup of SN-00042, then the controller connected again
    // after its serial number was cleared; null when something failed.
    PLCDb* connectWithSerialCleared();
    // Register and offset of a structure's first byte as a fault address.
    PlcSimEngine::RequestMatch writeOf(const QString& name);
    int writes(const QString& name);

    Fixture mFx;
};

void TestBackupDialogs::initTestCase()
{
    // Started once for the whole run; between tests the simulator is only reset by init().
    mFx.startSimulator();
}

// Puts the shared state back before a test, so that neither the result nor the row counts of one
// test depend on the one before it.
void TestBackupDialogs::init()
{
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::ERROR_INT);
    mFx.resetSimulator();
    // A test that fails between creating and dropping its trigger leaves it in the database. It
    // has to go before the deletions below, because one variant refuses deleting from
    // PLCStructGroup.
    exec(QStringLiteral("DROP TRIGGER IF EXISTS [refuse]"));
    // Tests count rows without a filter, such as 20 in PLCStruct after one complete backup, so
    // leftovers would break them. PLC is emptied last, after the tables holding the data recorded
    // for it.
    for (const char* table : {"PLCBackup", "PLCMonitoring", "PLCHistory", "PLCStruct", "PLCStructGroup", "PLC"})
        QVERIFY(exec(QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(table))));
}

void TestBackupDialogs::cleanup()
{
    // A check that fails before its test resets the shutdown leaves none
    // for the tests after it.
    EventLoopWait::resetShutdown();
    // The tests own their MainWindow in a unique_ptr, so the global pointer must be null again
    // once a test has returned.
    QVERIFY(!mainWindow);
    QVERIFY(!Prompts::hasHandler());
}

// The caller owns the result: dialog tests keep it in a unique_ptr, window tests hand it to a tab
// that deletes it. Null means that the connection failed.
PLCDb* TestBackupDialogs::connectNew(Enums::Authorizations authorization)
{
    auto* plc = new PLCDb;
    if (!mFx.connect(*plc, authorization)) {
        // The error code is read before the object is deleted, since it is gone afterwards.
        qWarning("connect failed: %d", plc->lastError());
        delete plc;
        return nullptr;
    }
    return plc;
}

// Returns the ID of the new parameter backup, or 0 when it could not be made, which is why callers
// test for a value above 0. The first argument of createBackup selects the kind: 0 for parameters,
// 1 for states.
int TestBackupDialogs::backupOf(PLCDb* plc, bool complete, const QString& name)
{
    if (!plc->createBackup(0, complete, name, QString()))
        return 0;
    // The ID is found as the highest one in the table, which is right only while nothing else
    // inserts backups between the two statements.
    return cell(QStringLiteral("SELECT max([ID]) FROM [PLCBackup]")).toInt();
}

PLCDb* TestBackupDialogs::connectWithSerialCleared()
{
    {
        // The block ends the first connection before the serial number changes, so the number is
        // read afresh by the second one. The backup made here still carries the old number, and
        // restoring it is what changes the number back.
        std::unique_ptr<PLCDb> origin(connectNew());
        if (!origin || backupOf(origin.get(), true, "all") <= 0)
            return nullptr;
    }
    mFx.setValue("ContentSerialNumber", "00000000");
    return connectNew();
}

// Builds a pattern that fits write requests starting at the structure's first byte. It serves two
// ends: injecting a fault for that structure's write, and counting such writes in writes().
PlcSimEngine::RequestMatch TestBackupDialogs::writeOf(const QString& name)
{
    quint8 reg = 0;
    quint16 offset = 0;
    mFx.area(name, &reg, &offset);
    PlcSimEngine::RequestMatch match;
    // Service 0x0C is the write request; restoreStopped uses it alone, without register and
    // offset, to match any write.
    match.service = 0x0C;
    match.reg = reg;
    match.offset = offset;
    return match;
}

// Counts requests and not successful writes: an attempt that the simulator left unanswered is
// included, so one lost write and its repetition give 2. The count runs from the last reset or
// clearRequests().
int TestBackupDialogs::writes(const QString& name)
{
    const PlcSimEngine::RequestMatch match = writeOf(name);
    int n = 0;
    for (const PlcSimRequest& r : mFx.mSim.engine().requests())
        n += match.matches(r) ? 1 : 0;
    return n;
}

// ---- create dialog -------------------------------------------------------------------

void TestBackupDialogs::createDialog()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    // Temporary dialogs, built only to read their titles. The second argument chooses states (1)
    // or parameters (0), the third a complete backup.
    QCOMPARE(PLCCreateBackupDlg(plc.get(), 1, false).windowTitle(), QStringLiteral("Vytvoření zálohy vybraných stavů"));
    QCOMPARE(PLCCreateBackupDlg(plc.get(), 0, false).windowTitle(),
             QStringLiteral("Vytvoření zálohy nastavení vybraných parametrů"));

    PLCCreateBackupDlg dialog(plc.get(), 0, true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vytvoření kompletní zálohy nastavení parametrů"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* name = dialog.findChild<QLineEdit*>();
    QPushButton* ok = button(&dialog, "OK");
    QVERIFY(name && ok);
    // As long as the database keeps a name.
    QCOMPARE(name->maxLength(), 50);
    QVERIFY(!ok->isEnabled());
    // Keys are typed instead of calling setText(), so the field's limit and the enabling of OK are
    // exercised as by a user: of the 60 characters 50 remain.
    QTest::keyClicks(name, QString(60, QLatin1Char('x')));
    QCOMPARE(name->text().size(), 50);
    QVERIFY(ok->isEnabled());
    name->clear();
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Jaro"));
    QVERIFY(ok->isEnabled()); // the description may stay empty

    // A failure is shown and the dialog stays.
    QVERIFY(exec("CREATE TRIGGER [refuse] BEFORE INSERT ON [PLCBackup] BEGIN SELECT RAISE(ABORT, 'no'); END"));
    {
        // Kept in its own block so that this recorder is gone before the next one is set up. The
        // pattern is anchored at both ends, which pins the whole message and not just its
        // beginning.
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Chyba vytvoření zálohy!\n\nPopis chyby: Databázová operace skončila s chybou\\.$"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    }
    // With the trigger gone the same dialog, still holding "Jaro", is confirmed again. This shows
    // that a failed attempt leaves it usable.
    QVERIFY(exec("DROP TRIGGER [refuse]"));

    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Záloha byla úspěšně vytvořena\\.$"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(cell("SELECT [Name] FROM [PLCBackup]").toString(), QStringLiteral("Jaro"));
    // A complete backup stores one row for each of the demo controller's 20 restorable structures,
    // the same number that restoreWaitsForTheRetriedWrite sees as the progress bar's maximum.
    QCOMPARE(count("PLCStruct"), 20);
}

// The controller is deleted while the backup waits, under the wait cursor,
// for a value that does not come: the dialog reports the failure and stays,
// with nothing stored.
void TestBackupDialogs::createDialogControllerGone()
{
    // A QPointer and not a unique_ptr, because the controller is deleted from within the wait; the
    // pointer then turns null and the test can check that this really happened.
    QPointer<PLCDb> plc = connectNew();
    QVERIFY(plc);
    // No value arrives for T_DHW, and selecting it for the partial state backup forces the backup
    // to wait for exactly that value.
    QVERIFY(mFx.silence(*plc, "T_DHW"));
    plc->structureByName("T_DHW")->setIsSelForBackup(true);

    PLCCreateBackupDlg dialog(plc, 1, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("Zima"));
    bool waitCursor = false;
    // The callback runs while the backup is waiting. The cursor must be sampled here, since it is
    // restored by the time the click returns, and sampled before the controller is deleted, which
    // ends the wait.
    DuringWait during([&] {
        waitCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        delete plc.data();
    });
    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Chyba vytvoření zálohy!\n\nPopis chyby: Chyba komunikace se zařízením\\.$"));
    // The click returns only after the backup has failed and the box has been answered, so
    // everything can be checked directly below.
    QTest::mouseClick(button(&dialog, "OK"), Qt::LeftButton);
    QVERIFY(prompts.allAnswered());
    // Null proves that the callback ran; without it the test could pass on a failure of another
    // origin.
    QVERIFY(!plc);
    QVERIFY(waitCursor);
    // The cursor must be taken back on the failure path too, or the whole application would keep
    // showing it.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dialog.isVisible());
    QCOMPARE(count("PLCBackup"), 0);
    QCOMPARE(count("PLCStruct"), 0);
}

// A shutdown while the backup waits for a value that does not come: the wait
// ends at once, the dialog goes without a box (a box would keep the program
// alive), the log says why, and nothing is stored.
void TestBackupDialogs::createDialogEndedByShutdown()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    QVERIFY(mFx.silence(*plc, "T_DHW"));
    plc->structureByName("T_DHW")->setIsSelForBackup(true);

    PLCCreateBackupDlg dialog(plc.get(), 1, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(), QStringLiteral("Zima"));
    // The shutdown is requested from inside the wait, not before it, so the backup has already
    // begun when it is told to end.
    DuringWait during([] { EventLoopWait::requestShutdown(); });
    LogCapture log;
    PromptRecorder prompts; // nothing is asked
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button(&dialog, "OK"), Qt::LeftButton);
    const qint64 took = clock.elapsed();
    // The flag is read and then reset ahead of the checks, as it applies to the whole process and
    // would cut short later waits. Its value is kept to prove that the shutdown was requested at
    // all.
    const bool ended = EventLoopWait::shutdownRequested();
    EventLoopWait::resetShutdown();
    QVERIFY(ended);
    // Half of the first-value timeout tells the two ways out apart: a wait that ignored the
    // shutdown would run for the full timeout and fail here.
    QVERIFY2(took < PLCDb::FirstValueTimeoutMs / 2, qPrintable(QString::number(took)));
    QVERIFY(prompts.prompts().isEmpty());
    // Rejected is also the result of a dialog that was never finished, so this check counts only
    // together with the next one, which shows that the dialog has closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(log.contains(QStringLiteral(
        "The backup \"Zima\" was ended by the shutdown while it waited for the value of \"T_DHW\".")));
    QCOMPARE(count("PLCBackup"), 0);
    QCOMPARE(count("PLCStruct"), 0);
}

// ---- chooser ---------------------------------------------------------------------------

void TestBackupDialogs::chooser()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    const int me = int(plc->dbID());
    // Inserted out of date order on purpose: by ID the sequence is oldest, newest, middle, while
    // the list must show newest, middle, oldest. A list sorted by ID in either direction would
    // fail.
    const int oldest = insertBackup(me, "F", 0, {}, kVersion, "oldest", "2024-01-01 08:00:00.000");
    const int newest = insertBackup(me, "P", 0, {}, kVersion, "newest", "2024-03-01 08:00:00.000");
    const int middle = insertBackup(me, "F", 0, {}, kVersion, "middle", "2024-02-01 08:00:00.000");
    // A state backup of the same controller. It must not appear in the parameter chooser, hence
    // three rows and not four.
    insertBackup(me, "F", 1, {}, kVersion, "states");

    // Choose mode: newest first, the first row chosen, one row at a time.
    {
        PLCSelectBackupDlg dialog(plc.get(), 0, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Výběr zálohy parametrů zařízení"));
        dialog.show();
        QTableView* view = table(&dialog);
        // Checks the consistency of the model for as long as the block lasts, including during the
        // clicks below.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(view->model()->rowCount(), 3);
        QVERIFY(view->isColumnHidden(6));
        QCOMPARE(view->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Typ zálohy"));
        QCOMPARE(view->model()->index(0, 2).data().toString(), QStringLiteral("newest"));
        // The kind stored as "P" is displayed as a partial backup.
        QCOMPARE(view->model()->index(0, 3).data().toString(), QStringLiteral("Částečná"));
        QCOMPARE(view->model()->index(0, 5).data(Qt::ToolTipRole).toString(), QStringLiteral("About newest"));
        QCOMPARE(view->model()->index(0, 4).data().toString(),
                 QLocale::system().toString(QDateTime(QDate(2024, 3, 1), QTime(8, 0)), QLocale::ShortFormat));
        // The current cell is in column 1 although the whole row is chosen; the keyboard test
        // relies on the same column staying current after End.
        QCOMPARE(view->currentIndex().column(), 1);
        QCOMPARE(dialog.selectedIds, QList<int>{newest});
        // Row 2 is the oldest backup. In choose mode the click replaces the selection, so the
        // preselected newest one must disappear from both the dialog's IDs and the view.
        clickRow(view, 2);
        QCOMPARE(dialog.selectedIds, QList<int>{oldest});
        QCOMPARE(selectionIds(view), QList<int>{oldest});
        QTest::mouseClick(button(&dialog, "OK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Delete mode: each click toggles a row; the IDs always follow the
    // selection; accepting with nothing chosen is refused, also by a double
    // click that has just deselected the last row.
    PLCSelectBackupDlg dialog(plc.get(), 0, true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vymazání zálohy parametrů zařízení"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView* view = table(&dialog);
    QPushButton* ok = button(&dialog, "OK");
    // Delete mode also starts with the first row chosen. It has to be cleared before rows are
    // clicked, as a click on a chosen row would deselect it.
    QCOMPARE(dialog.selectedIds, QList<int>{newest});
    view->clearSelection();
    QVERIFY(dialog.selectedIds.isEmpty());
    QVERIFY(!ok->isEnabled());
    // Starting from an empty selection, rows 0, 2 and 1 are switched on and the second click on
    // row 0 switches it off again. Rows 1 and 2 remain, the middle and the oldest backup. The two
    // lists are compared after each click and not only at the end.
    for (int row : {0, 2, 1, 0}) {
        clickRow(view, row);
        QCOMPARE(sortedIds(dialog.selectedIds), selectionIds(view));
    }
    QCOMPARE(sortedIds(dialog.selectedIds), sortedIds({middle, oldest}));
    QVERIFY(ok->isEnabled());
    clickRow(view, 1);
    clickRow(view, 2);
    QVERIFY(dialog.selectedIds.isEmpty());
    QVERIFY(!ok->isEnabled());
    // Called directly, because the disabled OK button cannot be clicked. The dialog itself has to
    // refuse, leaving the result at its initial Rejected.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // The press of a double click on a selected row deselects it; the
    // double click then finds nothing chosen and the dialog stays. With a
    // row still chosen it accepts with what is selected.
    const auto doubleClick = [view](int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 2)).center();
        // Sends only the double-click event. The presses that precede it for a real user are
        // supplied by clickRow(), which gives the test control over the selection at the moment of
        // the double click.
        QMouseEvent event(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // On and off again: row 1 ends deselected, nothing is chosen, and the double click must not
    // accept.
    clickRow(view, 1);
    clickRow(view, 1);
    doubleClick(1);
    QVERIFY(dialog.isVisible());
    // Row 0 is switched on, row 2 on and off. The double click on row 2 then accepts with row 0
    // alone, so the row under the mouse is not added to the selection.
    clickRow(view, 0);
    clickRow(view, 2);
    clickRow(view, 2);
    doubleClick(2);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedIds, QList<int>{newest});
}

void TestBackupDialogs::chooserKeysAndListFailure()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    const int me = int(plc->dbID());
    // By date the rows read c, b, a from top to bottom; the key presses below are to be followed
    // in that order.
    insertBackup(me, "F", 1, {}, kVersion, "a", "2024-01-01 08:00:00.000");
    insertBackup(me, "F", 1, {}, kVersion, "b", "2024-02-01 08:00:00.000");
    insertBackup(me, "F", 1, {}, kVersion, "c", "2024-03-01 08:00:00.000");

    PLCSelectBackupDlg dialog(plc.get(), 1, false);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Výběr zálohy stavů zařízení"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The cast also confirms that the dialog uses its own table class and not a plain QTableView.
    auto* view = qobject_cast<PLCSelectBackupDlgTable*>(table(&dialog));
    QVERIFY(view);
    // Reads the name from column 2 of the current row, whichever column is current.
    const auto name = [view] { return view->currentIndex().sibling(view->currentIndex().row(), 2).data().toString(); };
    QCOMPARE(name(), QStringLiteral("c"));
    QTest::keyClick(view, Qt::Key_Up); // wraps to the last row
    QCOMPARE(name(), QStringLiteral("a"));
    QTest::keyClick(view, Qt::Key_Down); // and back to the first
    QCOMPARE(name(), QStringLiteral("c"));
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(name(), QStringLiteral("a"));
    QCOMPARE(view->currentIndex().column(), 1);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(name(), QStringLiteral("c"));
    // An arrow key from the numeric keypad carries an extra modifier and must move in the same
    // way, here from c to b.
    QTest::keyClick(view, Qt::Key_Down, Qt::KeypadModifier);
    QCOMPARE(name(), QStringLiteral("b"));
    QCOMPARE(dialog.selectedIds.size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().first().sibling(view->currentIndex().row(), 2).data().toString(),
             QStringLiteral("b"));

    // An unreadable list: the chooser says so and stays empty; the restore
    // dialog says so and ends rejected without being shown.
    QVERIFY(exec("ALTER TABLE [PLCBackup] RENAME TO [PLCBackupAway]"));
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Chyba načtení seznamu záloh!$"));
        PLCSelectBackupDlg broken(plc.get(), 0, true);
        QVERIFY(!button(&broken, "OK")->isEnabled());
        // No model at all is set after the failure, so code using this table must be ready for a
        // null model.
        QCOMPARE(table(&broken)->model(), nullptr);
    }
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Chyba načtení seznamu záloh\\.$"));
        PLCRestoreBackupDlg broken(nullptr, plc.get());
        // exec() must return on its own here: no step is queued to close the dialog, so one that
        // opened would block the test.
        QCOMPARE(broken.exec(), int(QDialog::Rejected));
        QVERIFY(!broken.isVisible());
    }
    // Put back at once, since init() deletes from PLCBackup before the next test and needs the
    // table under its own name.
    QVERIFY(exec("ALTER TABLE [PLCBackupAway] RENAME TO [PLCBackup]"));
}

// ---- restore dialog -----------------------------------------------------------------

void TestBackupDialogs::restoreWaitsForTheRetriedWrite()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    QVERIFY(backupOf(plc.get(), true, "all") > 0);
    // Changed after the backup, which holds 48.5. Only a write that really reaches the controller
    // can turn 50 back into 48.5.
    mFx.setTarget("DHW_SETPOINT", "50");
    // The first write of DHW_SETPOINT gets no answer; the updater tries again.
    mFx.mSim.engine().addMatchedFault(PlcSimFault::NoAnswer, writeOf("DHW_SETPOINT"), 1);

    PLCRestoreBackupDlg dialog(nullptr, plc.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Obnova parametrů ze zálohy"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* start = button(&dialog, "Spustit");
    QPushButton* close = button(&dialog, "Zavřít");
    // Unlike the chooser, this dialog starts with nothing chosen, so a restore cannot be started
    // without picking a backup first.
    QVERIFY(!start->isEnabled());
    clickRow(table(&dialog), 0);
    QVERIFY(start->isEnabled());

    // What the controller holds when the dialog says it is done.
    int messages = 0;
    int writesAtDone = 0;
    double valueAtDone = 0;
    QString text;
    // A handler of the test's own instead of a PromptRecorder, because the state of the controller
    // has to be captured at the moment the message appears. Checked later, the retried write could
    // have arrived in the meantime and hidden a message given too early.
    Prompts::setHandler([&](const Prompts::Request& r) {
        ++messages;
        text = r.text;
        writesAtDone = writes("DHW_SETPOINT");
        valueAtDone = mFx.number("DHW_SETPOINT");
        Prompts::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    QTest::mouseClick(start, Qt::LeftButton);
    // The same button starts and stops the restore. It stays enabled while the close button and
    // the list are locked, so stopping is the one way out during the writing.
    QCOMPARE(start->text(), QStringLiteral("Ukončit"));
    QVERIFY(start->isEnabled());
    QVERIFY(!close->isEnabled());
    QVERIFY(!table(&dialog)->isEnabled());
    // Neither Escape nor the frame closes the dialog while it writes.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QVERIFY(dialog.isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(messages, 1, WatchdogMs);
    // The handler refers to local variables and must be removed before they go out of scope;
    // cleanup() also checks that none is left.
    Prompts::setHandler(Prompts::Handler());
    QCOMPARE(text, QStringLiteral("Byla provedena obnova parametrů ze zálohy."));
    // One write without an answer and one repeated: the dialog has waited for the second before
    // saying that it is done.
    QCOMPARE(writesAtDone, 2);
    QCOMPARE(valueAtDone, 48.5);
    auto* progress = dialog.findChild<QProgressBar*>();
    QCOMPARE(progress->value(), progress->maximum());
    QCOMPARE(progress->maximum(), 20);
    QCOMPARE(start->text(), QStringLiteral("Spustit"));
    QVERIFY(close->isEnabled() && table(&dialog)->isEnabled());
    // Success may be announced only when none of the restored structures still has a write
    // waiting.
    for (const QPointer<PLCStructure>& s : dialog.structures)
        QVERIFY(!s->writePending());

    // Idle again: Escape closes, accepted.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestBackupDialogs::restoreStopped()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    QVERIFY(backupOf(plc.get(), true, "all") > 0);
    mFx.setTarget("DHW_SETPOINT", "50");
    // The controller refuses every write (the updater keeps trying).
    PlcSimEngine::RequestMatch anyWrite;
    // Only the service is set, so the pattern matches writes to any register and offset. The very
    // large count below keeps the refusals from running out while the updater repeats its
    // attempts.
    anyWrite.service = 0x0C;
    mFx.mSim.engine().addMatchedFault(PlcSimFault::Sd1Refusal, anyWrite, 1000000);

    PLCRestoreBackupDlg dialog(nullptr, plc.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    clickRow(table(&dialog), 0);
    QPushButton* start = button(&dialog, "Spustit");
    QTest::mouseClick(start, Qt::LeftButton);
    auto* setpoint = plc->stateByName("DHW_SETPOINT");
    // The program shows the backup's value as soon as the restore starts, before the controller
    // has accepted anything. That is why stopping has to bring the controller's value back.
    QCOMPARE(setpoint->value().toDouble(), 48.5);
    const auto writesSeen = [&] {
        for (const PlcSimRequest& r : mFx.mSim.engine().requests()) {
            if (anyWrite.matches(r))
                return true;
        }
        return false;
    };
    // Waits until at least one write has reached the simulator, so that the stop hits a restore
    // that is truly under way.
    QTRY_VERIFY_WITH_TIMEOUT(writesSeen(), WatchdogMs);

    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Obnova parametrů ze zálohy byla předčasně ukončena\\. Některé parametry "
                                         "nebylo možné obnovit\\.$"));
    // The second click on the same button stops the restore. The message appears within the click,
    // so it can be checked right after it.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(start->text(), QStringLiteral("Spustit"));
    QVERIFY(button(&dialog, "Zavřít")->isEnabled());
    // No request may survive the stop; otherwise the updater would go on writing values of a
    // restore that the user was told had ended.
    QCOMPARE(plc->writeRequestCount(), 0);
    for (PLCStructure* s : plc->structures())
        QVERIFY2(!s->writePending(), qPrintable(s->name()));
    // The controller's values come back.
    QCOMPARE(mFx.number("DHW_SETPOINT"), 50.0);
    // The controller never took 48.5, so its 50 replaces the value shown since the start. This
    // needs another read of the value, hence the wait instead of a direct comparison.
    QTRY_COMPARE_WITH_TIMEOUT(setpoint->value().toDouble(), 50.0, WatchdogMs);
    mFx.mSim.engine().clearFaults();
}

void TestBackupDialogs::restoreRefusedOffline()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    QVERIFY(backupOf(plc.get(), true, "all") > 0);

    PLCRestoreBackupDlg dialog(nullptr, plc.get());
    dialog.show();
    clickRow(table(&dialog), 0);
    // Gone off line: the restore has nowhere to write.
    plc->stopCommunication();

    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Obnova parametrů ze zálohy byla předčasně ukončena"));
    QTest::mouseClick(button(&dialog, "Spustit"), Qt::LeftButton);
    // Nothing is simulated as refused here. The restore must notice by itself that there is no
    // connection and end with the message, not stay waiting for writes that cannot be sent.
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    for (PLCStructure* s : plc->structures())
        QVERIFY(!s->writePending());
    QVERIFY(button(&dialog, "Zavřít")->isEnabled());
}

// A partial backup of user-level parameters made at Factory level goes back
// at Service level; a backup of a parameter above the user's level is not
// restored, and the dialog says why rather than that it holds none.
void TestBackupDialogs::partialRestoreAtServiceLevel()
{
    {
        std::unique_ptr<PLCDb> origin(connectNew(Enums::aut_Factory));
        QVERIFY(origin);
        for (const char* name : {"MODE", "CURVE_SHIFT", "HOLIDAY_START"}) {
            // The backup is made of loaded values, so each selected structure is waited for before
            // it is marked.
            QVERIFY(origin->structureByName(name)->waitForInitialLoading(LoadWaitMs));
            origin->structureByName(name)->setIsSelForBackup(true);
        }
        QVERIFY(backupOf(origin.get(), false, "Topeni B") > 0);
        // The marks stay on the structures after a backup. Without clearing them, the second
        // backup would also hold the three user-level parameters and not just PSW_MASTER.
        for (PLCStructure* s : origin->structures())
            s->setIsSelForBackup(false);
        QVERIFY(origin->structureByName("PSW_MASTER")->waitForInitialLoading(LoadWaitMs));
        origin->structureByName("PSW_MASTER")->setIsSelForBackup(true);
        QVERIFY(backupOf(origin.get(), false, "Heslo") > 0);
    }
    // Moves the controller away from the backup's 2, so that the restored value can be told from
    // one that was never touched.
    mFx.setTarget("CURVE_SHIFT", "-3");
    std::unique_ptr<PLCDb> plc(connectNew(Enums::aut_Service));
    QVERIFY(plc);
    QVERIFY(plc->structureByName("CURVE_SHIFT")->waitForInitialLoading(LoadWaitMs));

    PLCRestoreBackupDlg dialog(nullptr, plc.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView* list = table(&dialog);
    // Finds the row by name, because the two backups are made in quick succession and the test
    // does not want to depend on their order. Gives -1 when the name is missing.
    const auto rowOf = [list](const QString& name) {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 2).data().toString() == name)
                return row;
        }
        return -1;
    };
    // Both are listed at Service level, also the one that cannot be restored there; the refusal
    // comes only on starting it.
    QVERIFY(rowOf("Topeni B") >= 0 && rowOf("Heslo") >= 0);

    QString text;
    Prompts::setHandler([&](const Prompts::Request& r) {
        text = r.text;
        Prompts::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    clickRow(list, rowOf("Topeni B"));
    QTest::mouseClick(button(&dialog, "Spustit"), Qt::LeftButton);
    // A text that is no longer empty marks the end of the restore, which is why it is cleared
    // before the second one.
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), WatchdogMs);
    QCOMPARE(text, QStringLiteral("Byla provedena obnova parametrů ze zálohy."));
    QCOMPARE(mFx.number("CURVE_SHIFT"), 2.0);
    // MODE and HOLIDAY_START already hold the backup's values, yet they are written as well: the
    // restore does not leave out unchanged parameters.
    for (const char* name : {"CURVE_SHIFT", "MODE", "HOLIDAY_START"})
        QVERIFY2(writes(name) >= 1, name);

    text.clear();
    // The log is emptied so that the zero writes expected at the end refer to this second restore
    // alone.
    mFx.mSim.engine().clearRequests();
    clickRow(list, rowOf("Heslo"));
    QTest::mouseClick(button(&dialog, "Spustit"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), WatchdogMs);
    Prompts::setHandler(Prompts::Handler());
    // The number in brackets is the count of parameters in the backup, here just PSW_MASTER. The
    // rest of the message, with the reason, is not compared but is printed if the check fails.
    QVERIFY2(text.startsWith(QStringLiteral("Žádný z parametrů zálohy (1) nelze do tohoto zařízení obnovit")),
             qPrintable(text));
    QCOMPARE(writes("PSW_MASTER"), 0);
    QVERIFY(!plc->structureByName("PSW_MASTER")->writePending());
}

// The list's headers in the restore dialog and in the chooser come from the
// same translation.
void TestBackupDialogs::restoreListHeadersTranslated()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    QVERIFY(backupOf(plc.get(), true, "all") > 0);
    const QList<QPair<QString, QStringList>> languages = {
        {QStringLiteral("en"),
         {"Device", "Serial number", "Backup name", "Backup type", "Date and time", "Description"}},
        {QStringLiteral("de"),
         {"Gerät", "Seriennummer", "Name der Sicherung", "Sicherungstyp", "Datum und Uhrzeit", "Beschreibung"}}};
    for (const auto& language : languages) {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("Kelmaris_") + language.first, AppLocations::translationsDir()));
        // The translator is installed only while the dialogs are built. The headers are read after
        // its removal, so they must have been translated during construction and kept since then.
        QCoreApplication::installTranslator(&translator);
        PLCRestoreBackupDlg restore(nullptr, plc.get());
        PLCSelectBackupDlg chooser(plc.get(), 0, false);
        QCoreApplication::removeTranslator(&translator);
        for (QDialog* dialog : {static_cast<QDialog*>(&restore), static_cast<QDialog*>(&chooser)}) {
            QStringList headers;
            // The six visible columns; the seventh holds the ID and is hidden.
            for (int column = 0; column < 6; ++column)
                headers << table(dialog)->model()->headerData(column, Qt::Horizontal).toString();
            QCOMPARE(headers, language.second);
        }
    }
}

void TestBackupDialogs::restoreSerialNumberCheckAfterTheDialog()
{
    // A complete backup of SN-00042, restored onto the same controller after
    // its serial number was cleared.
    PLCDb* plc = connectWithSerialCleared();
    QVERIFY(plc);
    QCOMPARE(plc->serialNumber(), QStringLiteral("00000000"));

    auto w = std::make_unique<MainWindow>();
    // The tab widget takes the tab over, and the tab the controller, so neither is deleted by the
    // test. The tab must also be made current, since the window's commands act on the current
    // controller.
    auto* tab = new CountingTab(plc);
    w->tabWidget()->setCurrentIndex(w->tabWidget()->addTab(tab, QStringLiteral("Demo")));
    QCOMPARE(w->currentPLC(), plc);

    bool inProgressAtDone = false;
    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Byla provedena obnova parametrů ze zálohy\\.$"));
    // Both steps are queued before the command, which does not return until the dialog is closed.
    // The first starts the restore, the second waits for the final message and then closes the
    // dialog.
    Steps steps;
    steps.then([] { return modal<PLCRestoreBackupDlg>(); },
               [] {
                   auto* dialog = modal<PLCRestoreBackupDlg>();
                   clickRow(table(dialog), 0);
                   QTest::mouseClick(button(dialog, "Spustit"), Qt::LeftButton);
               })
        .then([&] { return prompts.allAnswered(); },
              [&] {
                  // Sampled after the success message but with the dialog still open: the restore
                  // counts as in progress until the dialog has gone, not just until the last
                  // write.
                  inProgressAtDone = w->restoreInProgress();
                  QTest::mouseClick(button(modal<PLCRestoreBackupDlg>(), "Zavřít"), Qt::LeftButton);
              });
    w->onPLCParamRestore();
    QVERIFY(steps.done());
    QVERIFY(inProgressAtDone);
    QVERIFY(!w->restoreInProgress());
    QCOMPARE(plc->serialNumber(), kSerial);
    // Asked for once, queued after the dialog.
    QCOMPARE(tab->serialChecks, 0);
    // The zero above shows that the check did not run inside the command; it arrives only when the
    // event loop runs again. The further 100 ms give a second, unwanted check the time to show up.
    QTRY_COMPARE_WITH_TIMEOUT(tab->serialChecks, 1, WatchdogMs);
    QTest::qWait(100);
    QCOMPARE(tab->serialChecks, 1);
}

// The real device tab: while the restore dialog is open, neither the serial
// number the restore writes nor a check asked for by name brings the
// question; once the dialog has gone the tab asks, once.
void TestBackupDialogs::noSerialNumberQuestionDuringARestore()
{
    PLCDb* plc = connectWithSerialCleared();
    QVERIFY(plc);

    auto w = std::make_unique<MainWindow>();
    w->openPLCTab(plc);
    // Guarded, because the test ends by checking that the tab has survived the question and its
    // refusal.
    QPointer<PLCWidget> tab = qobject_cast<PLCWidget*>(w->tabWidget()->currentWidget());
    QVERIFY(tab);
    QCOMPARE(tab->plc().data(), plc);

    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Byla provedena obnova parametrů ze zálohy\\.$"));
    // Calls the slot by name on the real tab. The QVERIFY leaves only the lambda when it fails,
    // but the failure is still recorded for the test.
    const auto askTab = [&] { QVERIFY(QMetaObject::invokeMethod(tab, "onSerialNumberChanged")); };
    Steps steps;
    steps.then([] { return modal<PLCRestoreBackupDlg>(); },
               [&] {
                   // Asked once before the restore starts and once after its message, so both idle
                   // phases of the open dialog are covered along with the change of number in
                   // between.
                   askTab();
                   auto* dialog = modal<PLCRestoreBackupDlg>();
                   clickRow(table(dialog), 0);
                   QTest::mouseClick(button(dialog, "Spustit"), Qt::LeftButton);
               })
        .then([&] { return prompts.allAnswered(); },
              [&] {
                  askTab();
                  QTest::mouseClick(button(modal<PLCRestoreBackupDlg>(), "Zavřít"), Qt::LeftButton);
              });
    w->onPLCParamRestore();
    QVERIFY(steps.done());
    QCOMPARE(plc->serialNumber(), kSerial);
    // Only the restore's own message so far. A question during the dialog would have raised this
    // count.
    QCOMPARE(prompts.count(), 1);

    // After the dialog: the question, refused, and the warning that follows.
    prompts.expectMessage(QStringLiteral("^Výrobní číslo zařízení bylo změněno\\.\nPřejete si vytvořit nové připojení "
                                         "k tomuto zařízení\\?$"),
                          QMessageBox::No);
    prompts.expectMessage(QStringLiteral("^Veškerá data ze zařízení budou nadále ukládána do databáze pod staré "
                                         "výrobní číslo .*\\.$"));
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    // Index 0 is the restore's message, so the question is at 1 and the warning at 2. After
    // another 100 ms the total must still be three, although the check was asked for several
    // times.
    QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Question);
    QTest::qWait(100);
    QCOMPARE(prompts.count(), 3);
    QVERIFY(tab);
}

// ---- commands ----------------------------------------------------------------------

void TestBackupDialogs::compareCommands()
{
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    const int me = int(plc->dbID());
    // The two backups differ in the first number, 40 against 45, which is the value read back as
    // DHW_SETPOINT. It tells which of them is being compared.
    const int first = insertBackup(me, "F", 0, {{"DHW_SETPOINT", reals({40, 35, 60})}}, kVersion, "first",
                                   "2024-01-01 08:00:00.000");
    const int second = insertBackup(me, "F", 0, {{"DHW_SETPOINT", reals({45, 35, 60})}}, kVersion, "second",
                                    "2024-02-01 08:00:00.000");
    // Taken under a version whose definition file is nowhere.
    insertBackup(me, "F", 0, {}, QStringLiteral("09.09.09"), "unreadable", "2024-03-01 08:00:00.000");
    // Set on the controller before comparing, so that the test can see the locale being passed on
    // to the object loaded from the backup.
    plc->applyLocale(QLocale(QStringLiteral("en_US")));

    auto w = std::make_unique<MainWindow>();
    w->openPLCTab(plc);
    // Chooses the row of the named backup and accepts.
    const auto choose = [](const QString& name) {
        auto* dialog = modal<PLCSelectBackupDlg>();
        QTableView* view = table(dialog);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (view->model()->index(row, 2).data().toString() == name)
                clickRow(view, row);
        }
        QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
    };
    // The command blocks until the chooser is closed, and the queued step picks the backup
    // meanwhile. Returns whether the chooser appeared, so a command that did nothing fails the
    // check.
    const auto compare = [&](const QString& name) {
        Steps steps;
        steps.then([] { return modal<PLCSelectBackupDlg>(); }, [&] { choose(name); });
        w->onPLCParamCompare();
        return steps.done();
    };

    QVERIFY(compare("first"));
    // A guarded pointer shows below that the compared object is really deleted when it is replaced
    // or the comparison ends, and not merely detached from the controller.
    QPointer<PLC> compared = plc->compareToPLCParams();
    QVERIFY(compared);
    QCOMPARE(compared->stateByName("DHW_SETPOINT")->value().toDouble(), 40.0);
    QCOMPARE(compared->locale(), plc->locale());
    QVERIFY(plc->compareToPLCState() == nullptr);

    // A second comparison replaces the first.
    QVERIFY(compare("second"));
    QVERIFY(compared.isNull());
    compared = plc->compareToPLCParams();
    QCOMPARE(compared->stateByName("DHW_SETPOINT")->value().toDouble(), 45.0);
    QCOMPARE(qobject_cast<PLCDb*>(compared.data())->dbID(), uint(me));
    Q_UNUSED(first)
    Q_UNUSED(second)

    // A backup that cannot be loaded leaves the comparison as it was.
    {
        PromptRecorder prompts;
        prompts.expectMessage(
            QStringLiteral("^Chyba načtení parametrů ze zálohy!\n\nPopis chyby: Nespecifikovaná chyba aplikace\\.$"));
        QVERIFY(compare("unreadable"));
    }
    QVERIFY(compared);
    // The new backup has to be loaded before the old comparison is given up; releasing the old one
    // first would leave nothing to compare after a failure.
    QCOMPARE(plc->compareToPLCParams(), compared.data());

    // Cancelling the chooser changes nothing either.
    {
        Steps steps;
        steps.then([] { return modal<PLCSelectBackupDlg>(); },
                   [] { QTest::mouseClick(button(modal<PLCSelectBackupDlg>(), "Storno"), Qt::LeftButton); });
        w->onPLCParamCompare();
        QVERIFY(steps.done());
    }
    QCOMPARE(plc->compareToPLCParams(), compared.data());

    w->onPLCParamCompareEnd();
    QVERIFY(compared.isNull());
    QVERIFY(plc->compareToPLCParams() == nullptr);
}

void TestBackupDialogs::deleteCommands()
{
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    const int me = int(plc->dbID());
    // Gives the backups some content. A trigger in SQLite fires per affected row, so the refused
    // deletion further down needs rows belonging to the backup.
    const QList<QPair<QString, QByteArray>> values = {{"T_OUT", QByteArray(4, '\0')}};
    insertBackup(me, "F", 0, values, kVersion, "p1");
    insertBackup(me, "P", 0, values, kVersion, "p2");
    const int kept = insertBackup(me, "P", 0, values, kVersion, "p3");
    const int state = insertBackup(me, "P", 1, values, kVersion, "s1");

    auto w = std::make_unique<MainWindow>();
    w->openPLCTab(plc);
    // Runs the delete command for parameters or states with exactly the named rows chosen, and
    // tells whether the chooser appeared. The prompts after the chooser are left to the handler
    // the caller has set.
    const auto deleteRows = [&](bool params, const QStringList& names) {
        Steps steps;
        steps.then([] { return modal<PLCSelectBackupDlg>(); },
                   [names] {
                       auto* dialog = modal<PLCSelectBackupDlg>();
                       QTableView* view = table(dialog);
                       // The first row is chosen from the start and clicks toggle, so without this
                       // a named first row would be deselected.
                       view->clearSelection();
                       for (int row = 0; row < view->model()->rowCount(); ++row) {
                           if (names.contains(view->model()->index(row, 2).data().toString()))
                               clickRow(view, row);
                       }
                       QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
                   });
        if (params)
            w->onPLCParamBackupDelete();
        else
            w->onPLCStateBackupDelete();
        return steps.done();
    };

    // Answering No deletes nothing.
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Opravdu si přejete vymazat všechny vybrané zálohy\\?$"), QMessageBox::No);
        QVERIFY(deleteRows(true, {"p1", "p2"}));
        QCOMPARE(prompts.prompts().first().buttons, QMessageBox::Yes | QMessageBox::No);
    }
    QCOMPARE(count("PLCBackup"), 4);
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Opravdu si přejete"), QMessageBox::Yes);
        prompts.expectMessage(QStringLiteral("^Vymazání zálohy parametrů bylo úspěšně dokončeno\\.$"));
        QVERIFY(deleteRows(true, {"p1", "p2"}));
    }
    QCOMPARE(count("PLCBackup"), 2);
    // The partial backup that was not chosen and the state backup are the two left, checked by ID
    // and not only by number.
    QCOMPARE(count("PLCBackup", QStringLiteral("[ID] IN (%1, %2)").arg(kept).arg(state)), 2);

    // A failure of the state deletion says so in its own words.
    QVERIFY(exec("CREATE TRIGGER [refuse] BEFORE DELETE ON [PLCStructGroup] BEGIN SELECT RAISE(ABORT, 'no'); END"));
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Opravdu si přejete"), QMessageBox::Yes);
        prompts.expectMessage(
            QStringLiteral("^Chyba vymazání zálohy stavů!\n\nPopis chyby: Databázová operace skončila s chybou\\.$"));
        QVERIFY(deleteRows(false, {"s1"}));
    }
    // The refused deletion must leave the backup itself in place as well.
    QCOMPARE(count("PLCBackup"), 2);

    // The controller goes while the question is open: nothing is deleted and
    // nothing more is said.
    QVERIFY(exec("DROP TRIGGER [refuse]"));
    QList<Prompts::Request> seen;
    // The question is answered with Yes after its tab has been deleted, so it is the vanished
    // controller that stops the deletion and not the answer. The previous handler is put back
    // afterwards.
    const Prompts::Handler previous = Prompts::setHandler([&](const Prompts::Request& r) {
        seen << r;
        delete w->tabWidget()->widget(0); // takes its controller with it
        Prompts::Answer answer;
        answer.button = QMessageBox::Yes;
        return answer;
    });
    QVERIFY(deleteRows(false, {"s1"}));
    Prompts::setHandler(previous);
    // Only the question was shown, with neither a success nor a failure message after it.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(count("PLCBackup"), 2);
}

// ---- end to end --------------------------------------------------------------------

void TestBackupDialogs::backupAndRestoreFromTheWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w->openPLCTab(plc);
    // Loaded, as the device tab marks it once its first values are in.
    for (PLCStructure* s : plc->structures())
        QVERIFY(s->waitForInitialLoading(LoadWaitMs));
    plc->setIsLoaded(true);

    // "Kompletní záloha nastavení parametrů..." with the dialog filled in.
    QCOMPARE(w->actPLCParamFullBackup->text(), QStringLiteral("Kompletní záloha nastavení parametrů..."));
    // The command's state follows the controller's with some delay, so the test waits for it to
    // become enabled; triggering a disabled action would do nothing.
    QTRY_VERIFY_WITH_TIMEOUT(w->actPLCParamFullBackup->isEnabled(), WatchdogMs);
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Záloha byla úspěšně vytvořena\\.$"));
        Steps steps;
        steps.then([] { return modal<PLCCreateBackupDlg>(); },
                   [] {
                       auto* dialog = modal<PLCCreateBackupDlg>();
                       QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("Pred servisem"));
                       QTest::keyClicks(dialog->findChild<QTextEdit*>(), QStringLiteral("Zimni nastaveni"));
                       QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
                   });
        // Goes through the menu action and not the slot, so the connection between the two is
        // tested too.
        w->actPLCParamFullBackup->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done() && prompts.allAnswered(), WatchdogMs);
    }
    QCOMPARE(cell("SELECT [Description] FROM [PLCBackup]").toString(), QStringLiteral("Zimni nastaveni"));

    // Three parameters change: one through the parameter table's editor,
    // two in the controller's memory; the program sees all three.
    auto* setpoint = plc->stateByName("DHW_SETPOINT");
    auto* shift = plc->stateByName("CURVE_SHIFT");
    auto* starts = plc->stateByName("COMP_MAX_STARTS");
    {
        auto* tab = qobject_cast<PLCWidget*>(w->tabWidget()->currentWidget());
        QVERIFY(tab);
        QTreeWidget* tree = tab->treeWidget();
        QTreeWidgetItem* line = nullptr;
        // Walks down the tree one title at a time. A null line means the top level; after that the
        // search goes on among the children of the line just found, and a missing title is named
        // in the failure.
        for (const QString& title : {QStringLiteral("Parametry"), QStringLiteral("Teplá voda"),
                                     QStringLiteral("DHW_SETPOINT")}) {
            QTreeWidgetItem* next = nullptr;
            const int count = line ? line->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* candidate = line ? line->child(i) : tree->topLevelItem(i);
                if (candidate->text(0) == title)
                    next = candidate;
            }
            QVERIFY2(next, qPrintable(title));
            line = next;
        }
        // Key input and focus need an active window, and the editor checked below gets its focus
        // only then.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        tree->setCurrentItem(line);
        auto* page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
        QVERIFY(page);
        tree->setFocus();
        // Return on the tree's line opens the editor in the parameter table, which is reached as
        // the index widget of the current cell.
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(page->table()->isEditing());
        auto* editor = qobject_cast<QLineEdit*>(page->table()->indexWidget(page->table()->currentIndex()));
        QVERIFY(editor);
        // The keys are typed only once the editor has the focus; selecting all first makes 55
        // replace the old text instead of extending it.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(editor), WatchdogMs);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("55"));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QTRY_COMPARE_WITH_TIMEOUT(mFx.number("DHW_SETPOINT"), 55.0, WatchdogMs);
    mFx.setTarget("CURVE_SHIFT", "-4");
    mFx.setTarget("COMP_MAX_STARTS", "9");
    // These two are changed behind the program's back, so it has to read them again to notice. The
    // registration asks for a 100 ms period, and the returned number is needed to cancel it at the
    // end.
    const uint shiftPeriod = shift->registerUpdatePeriod(100);
    const uint startsPeriod = starts->registerUpdatePeriod(100);
    // Makes sure the program has seen the changed values before the restore; otherwise the later 2
    // and 6 could simply be the old ones never updated.
    QTRY_COMPARE_WITH_TIMEOUT(shift->value().toInt(), -4, WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(starts->value().toInt(), 9, WatchdogMs);
    QCOMPARE(setpoint->value().toDouble(), 55.0);

    // "Obnovení zálohovaných parametrů...": the backup chosen, "Spustit".
    QCOMPARE(w->actPLCParamRestore->text(), QStringLiteral("Obnovení zálohovaných parametrů..."));
    QTRY_VERIFY_WITH_TIMEOUT(w->actPLCParamRestore->isEnabled(), WatchdogMs);
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Byla provedena obnova parametrů ze zálohy\\.$"));
        Steps steps;
        steps.then([] { return modal<PLCRestoreBackupDlg>(); },
                   [] {
                       auto* dialog = modal<PLCRestoreBackupDlg>();
                       QCOMPARE(table(dialog)->model()->index(0, 2).data().toString(), QStringLiteral("Pred servisem"));
                       clickRow(table(dialog), 0);
                       QTest::mouseClick(button(dialog, "Spustit"), Qt::LeftButton);
                   })
            .then([&] { return prompts.allAnswered(); },
                  [] { QTest::mouseClick(button(modal<PLCRestoreBackupDlg>(), "Zavřít"), Qt::LeftButton); });
        w->actPLCParamRestore->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(steps.done(), WatchdogMs);
    }

    // The controller's memory and the program hold the backed-up values.
    QCOMPARE(mFx.number("DHW_SETPOINT"), 48.5);
    QCOMPARE(mFx.number("CURVE_SHIFT"), 2.0);
    QCOMPARE(mFx.number("COMP_MAX_STARTS"), 6.0);
    QCOMPARE(setpoint->value().toDouble(), 48.5);
    QCOMPARE(shift->value().toInt(), 2);
    QCOMPARE(starts->value().toInt(), 6);
    // And keep them when read again.
    QTest::qWait(300);
    QCOMPARE(shift->value().toInt(), 2);
    QCOMPARE(starts->value().toInt(), 6);
    shift->unregisterUpdatePeriod(shiftPeriod);
    starts->unregisterUpdatePeriod(startsPeriod);
}

// Classes with Q_OBJECT are defined in this source file itself, so the generated moc code has to
// be included at its end.
KELMARIS_APP_TEST_MAIN(TestBackupDialogs)
#include "tst_backupdialogs.moc"
