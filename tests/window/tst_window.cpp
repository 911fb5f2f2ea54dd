// The main window inside the real application object, offscreen: its menus
// and toolbar, the enabling of the commands over controller states, the edit
// commands on the focused editor, logging levels, languages, the saved
// geometry, the device-tab shell and the window with a controller connected
// to the simulator.

#include "AppSettings.h"
#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCDb.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCMonitoringDb.h"
#include "PLCWidget.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "SimulatorConnect.h"
#include "StatusBarProgress.h"

#include <log4qt/logger.h>

#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <queue>

namespace {

// initTestCase stores this in the simulator and connectNew logs in with it, so both uses must stay
// the same constant or the connecting tests cannot get in.
const QString kServicePassword = QStringLiteral("2222");
constexpr int ConnectTimeoutMs = 5000;
// Upper bound for the QTRY waits. They poll and go on as soon as the condition holds, so a
// generous value costs time only when a test is failing.
constexpr int WatchdogMs = 20000;

// The actions of a menu or toolbar as the user sees them: texts, "-" for a
// separator, a submenu as "title[entries]".
QString describe(const QList<QAction*>& actions)
{
    // Recurses into submenus, so nesting of any depth ends up in one line: a menu T with entries A
    // and B, followed by a plain C, gives "T[A|B]|C". An empty list gives an empty string.
    QStringList parts;
    for (QAction* a : actions) {
        // Separators are sorted out first, so their text never enters the description.
        if (a->isSeparator())
            parts << QStringLiteral("-");
        else if (a->menu())
            parts << a->text() + QLatin1Char('[') + describe(a->menu()->actions()) + QLatin1Char(']');
        else
            parts << a->text();
    }
    return parts.join(QLatin1Char('|'));
}

// The names come in the order of the action enum, so a caller comparing them with a hand-written
// list has to sort both sides first.
QStringList enabledActions(const MainWindow& w)
{
    QStringList names;
    for (int i = 0; i < MainWindowApi::ActionCount; ++i) {
        // The loop takes the enum values to run without gaps from 0 to ActionCount - 1. The
        // pointer is used unchecked here; iconsAndShortcuts verifies that each index yields an
        // action.
        QAction* a = w.action(static_cast<MainWindowApi::Action>(i));
        if (a->isEnabled())
            names << a->objectName();
    }
    return names;
}

// The baseline of every row of enabling(), which adds the row's own names to it. A new command
// that is enabled without a controller has to be added here, or all of those rows fail.
const QStringList kAlways = {
    QStringLiteral("actNew"), QStringLiteral("actOpen"), QStringLiteral("actOpenData"), QStringLiteral("actQuit"),
    QStringLiteral("actCzech"), QStringLiteral("actEnglish"), QStringLiteral("actGerman"),
    QStringLiteral("actLogStandard"), QStringLiteral("actLogDetail"), QStringLiteral("actLogVeryDetail"),
    QStringLiteral("actAutoConnect"), QStringLiteral("actTecoRoute"), QStringLiteral("actAppUpdate"),
    QStringLiteral("actDownloadDefFilesFromWeb"), QStringLiteral("actAbout"),
};

// Enabled by any current controller.
const QStringList kAnyPlc = {
    QStringLiteral("actClose"), QStringLiteral("actPLCChangeLanguage"), QStringLiteral("actPLCDeleteHistory"),
    QStringLiteral("actPLCParamBackupDelete"), QStringLiteral("actPLCStateBackupDelete"),
    QStringLiteral("actPLCStateCompare"),
};

// Enabled by a controller on line.
const QStringList kOnline = {
    QStringLiteral("actPLCDisconnect"), QStringLiteral("actPLCLoadHistory"),
    QStringLiteral("actPLCCreateNewMonitoring"), QStringLiteral("actPLCParamAndStateReload"),
};

// Selects for backup and print the first visible structure of `classType`
// in the menu.
bool selectFirst(PLCDb* plc, Enums::ClassTypes classType)
{
    // Without a menu there is nothing to select; the false makes the QVERIFY in enabling() stop
    // the row.
    if (!plc->menu())
        return false;
    // Breadth-first search: all items of one level are looked at before their children. With top
    // items A and B, and A1 under A, the order is A, B, A1, so "first" means nearest to the top,
    // not first in a depth-first listing.
    std::queue<PLCMenuItem*> work;
    for (PLCMenuItem* item : plc->menu()->children())
        work.push(item);
    while (!work.empty()) {
        PLCMenuItem* item = work.front();
        work.pop();
        // An item may have no structure, and then it cannot match. Such an item, like an invisible
        // one or one of another class, is only passed over; its children are still queued below.
        PLCStructure* s = item->structure();
        if (s && item->visibleToUser() && Enums::classTypeOf(s->type()) == classType) {
            // Both marks are set because the "selected" row expects the backup and the print
            // command of the class to be enabled together.
            item->setIsSelForBackup(true);
            item->setIsSelForPrint(true);
            return true;
        }
        for (PLCMenuItem* child : item->children())
            work.push(child);
    }
    return false;
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around every test function and every data
// row; a slot ending in _data supplies the rows of the function it is named after. The simulator
// is shared by all tests, while each test builds and destroys its own window.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusAndToolbar_data();
    void menusAndToolbar();
    void iconsAndShortcuts();
    void enabling_data();
    void enabling();
    void editActions_data();
    void editActions();
    void editCommandsActOnTheFocusedEditor();
    void logLevelMarks_data();
    void logLevelMarks();
    void logLevelChoice();
    void autoConnectChoice();
    void languages();
    void englishAtStart();
    void otherChangeEventsReachTheBase();
    void geometryAndToolbarRestored();
    void plcErrorText_data();
    void plcErrorText();
    void windowPointers();
    void tabsAndActivePlc();
    void deviceTabLifetime();
    void connectedControllerEndToEnd();

private:
    // The caller owns the window and must let it go before the test function returns, because
    // cleanup checks that none is left.
    std::unique_ptr<MainWindow> makeWindow();
    // The result can be null, so callers verify it before use. They then pass it to openPLCTab,
    // after which the window deletes it along with its tab.
    PLCDb* connectNew();

    // Started once in initTestCase and left running; connectNew asks it for its port on each call
    // instead of relying on a fixed one.
    PlcSimulator mSim;
    // Filled by installDemoLayout and needed again by applyDemoValues, which writes values by
    // their names in this layout.
    PlcSimDefLayout mLayout;
    // Its path is handed to the demo layout, so the directory has to live as long as the simulator
    // is in use. It is removed together with the test object.
    QTemporaryDir mSdCard;
};

// The order matters: the engine must be running and the layout installed before values can be
// written through that layout. If a check fails here, Qt Test runs none of the test functions.
void TestWindow::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    // connectedControllerEndToEnd expects this serial number in the database row of the
    // connection, so a change here has to be made there too.
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("ContentName"), QStringLiteral("Demo TQ")},
        {QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-00042")},
        {QStringLiteral("ContentPasswordUser"), QStringLiteral("1111")},
        {QStringLiteral("ContentPasswordService"), kServicePassword},
        {QStringLiteral("ContentPasswordMasterService"), QStringLiteral("3333")},
        {QStringLiteral("ContentPasswordFactory"), QStringLiteral("4444")},
    };
    QVERIFY2(applyDemoValues(mLayout, mSim.engine(), values, &error), qPrintable(error));
}

// Settings, logger level and clipboard outlive a window, so they are reset before each row.
// Otherwise a stored language or level would steer the next window's start, and leftover clipboard
// text would enable its paste command.
void TestWindow::init()
{
    appSettings.clear();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::ERROR_INT);
    QApplication::clipboard()->clear();
}

void TestWindow::cleanup()
{
    // The pointer is set for as long as a window exists, as windowPointers shows. A non-null value
    // here means that the test left its window behind.
    QVERIFY(!mainWindow);
}

// The window is returned without being shown. Tests that depend on focus, exposure or restored
// geometry have to call show() themselves.
std::unique_ptr<MainWindow> TestWindow::makeWindow()
{
    auto w = std::make_unique<MainWindow>();
    return w;
}

// Logs in at service level to the shared simulator. Each call makes a new controller object.
PLCDb* TestWindow::connectNew()
{
    return connectServiceToSimulator(mSim.port(), kServicePassword, ConnectTimeoutMs);
}

// ---- frame ---------------------------------------------------------------------

void TestWindow::menusAndToolbar_data()
{
    // The column holds "bar", "toolbar" or the exact title of a menu, and the test function
    // branches on it in that order.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("expected");

    // The texts are the Czech ones, because init() has cleared the settings and a window without a
    // stored language starts in Czech. The "&" is part of the comparison, so moving an accelerator
    // fails the row as well.
    QTest::newRow("menu bar") << "bar" << "&Zařízení|Úpr&avy|&Správa|&Nastavení|Ná&pověda";
    QTest::newRow("device") << "&Zařízení"
                            << "&Nové připojení|&Otevřít připojení|O&tevřít data|-|&Zavřít|-|Ukončit &aplikaci";
    QTest::newRow("edit") << "Úpr&avy" << "&Zpět|Znov&u|-|&Vyjmout|&Kopírovat|V&ložit ze schránky";
    QTest::newRow("administration") << "&Správa" << "&Změnit jazyk...|TecoRoute ...";
    QTest::newRow("settings") << "&Nastavení"
                              << "&Jazyk[&Čeština|&English|&Deutsch]"
                                 "|&Úroveň logování[&Základní|&Podrobná|&Velmi podrobná]"
                                 "|&Automaticky připojit k zařízení|-|Aktualizace aplikace"
                                 "|Aktualizace definičních souborů ze serveru";
    QTest::newRow("help") << "Ná&pověda" << "&O aplikaci...";
    // The closing "-" is a separator with nothing after it; describe() lists it like the others,
    // so it has to stay in the expected text.
    QTest::newRow("toolbar") << "toolbar"
                             << "&Nové připojení|&Otevřít připojení|-|&Zpět|Znov&u|-|&Vyjmout|&Kopírovat"
                                "|V&ložit ze schránky|-";
}

void TestWindow::menusAndToolbar()
{
    QFETCH(QString, which);
    QFETCH(QString, expected);
    auto w = makeWindow();

    const QList<QAction*> bar = w->menuBar()->actions();
    if (which == QLatin1String("bar")) {
        QStringList titles;
        for (QAction* a : bar)
            titles << a->text();
        QCOMPARE(titles.join(QLatin1Char('|')), expected);
        // Index 2 exists at this point because the comparison above has just confirmed all five
        // titles and their order.
        QCOMPARE(bar.at(2)->statusTip(), QStringLiteral("Správa aktivního zařízení"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Kelmaris"));
        return;
    }
    if (which == QLatin1String("toolbar")) {
        // Looked up by object name, which therefore has to stay as it is;
        // geometryAndToolbarRestored uses the same name.
        auto* toolBar = w->findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
        QVERIFY(toolBar);
        QCOMPARE(toolBar->windowTitle(), QStringLiteral("Toolbar"));
        QCOMPARE(describe(toolBar->actions()), expected);
        return;
    }
    // Titles are matched in full, "&" included. If a menu is renamed, the loop finds nothing and
    // the row ends in QFAIL instead of passing without having compared anything.
    for (QAction* a : bar) {
        if (a->text() == which) {
            QCOMPARE(describe(a->menu()->actions()), expected);
            return;
        }
    }
    QFAIL("no such menu");
}

void TestWindow::iconsAndShortcuts()
{
    auto w = makeWindow();
    // Every icon the window names is a compiled-in picture.
    const QStringList withIcon = {
        QStringLiteral("actNew"), QStringLiteral("actOpen"), QStringLiteral("actCzech"), QStringLiteral("actEnglish"),
        QStringLiteral("actGerman"), QStringLiteral("actCut"), QStringLiteral("actCopy"), QStringLiteral("actPaste"),
        QStringLiteral("actUndo"), QStringLiteral("actRedo"), QStringLiteral("actPLCConnect"),
        QStringLiteral("actPLCDisconnect"), QStringLiteral("actPLCLoadHistory"), QStringLiteral("actPLCDeleteHistory"),
        QStringLiteral("actPLCCreateNewMonitoring"), QStringLiteral("actPLCStartMonitoring"),
        QStringLiteral("actPLCPauseMonitoring"), QStringLiteral("actPLCStopMonitoring"),
        QStringLiteral("actPLCCancelMonitoring"), QStringLiteral("actPLCParamBackup"),
        QStringLiteral("actPLCParamFullBackup"), QStringLiteral("actPLCParamBackupDelete"),
        QStringLiteral("actPLCParamRestore"), QStringLiteral("actPLCParamCompare"),
        QStringLiteral("actPLCParamCompareEnd"), QStringLiteral("actPLCParamPrint"),
        QStringLiteral("actPLCStateBackup"), QStringLiteral("actPLCStateBackupDelete"),
        QStringLiteral("actPLCStateCompare"), QStringLiteral("actPLCStateCompareEnd"),
        QStringLiteral("actPLCStatePrint"), QStringLiteral("actPLCParamAndStateReload"),
    };
    // Goes through all the actions, not just the listed ones, so an icon that appears on an
    // unlisted action is caught too.
    for (int i = 0; i < MainWindowApi::ActionCount; ++i) {
        QAction* a = w->action(static_cast<MainWindowApi::Action>(i));
        QVERIFY(a);
        const bool expectIcon = withIcon.contains(a->objectName());
        // Reads as "icon missing" differs from "icon expected". A listed action with a picture
        // gives false != true and passes; an unlisted action that has one gives false != false and
        // fails with its name.
        QVERIFY2(a->icon().pixmap(16).isNull() != expectIcon, qPrintable(a->objectName()));
    }
    QVERIFY(!QPixmap(QStringLiteral(":/Images/ThinBorder.png")).isNull());

    QCOMPARE(w->actOpenData->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    // shortcut() yields only the primary key sequence, so it is compared with the platform's
    // primary one. Paste below is checked against the platform's whole list of bindings.
    QCOMPARE(w->actNew->shortcut(), QKeySequence(QKeySequence::New));
    QCOMPARE(w->actPaste->shortcuts(), QKeySequence::keyBindings(QKeySequence::Paste));
    QVERIFY(w->actPLCConnect->shortcut().isEmpty());
    QVERIFY(w->actAutoConnect->isCheckable());
    QVERIFY(w->actGerman->isCheckable());
    QVERIFY(!w->actAbout->isCheckable());
    QCOMPARE(w->actNew->statusTip(), QStringLiteral("Připojení k novému zařízení"));
}

void TestWindow::enabling_data()
{
    // Names the situation that enabling() builds before it opens the tab. The second column lists
    // only what is enabled beyond kAlways.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("extra");

    QTest::newRow("no tab") << "none" << QStringList();
    // An offline controller can be connected, but none of the commands in kOnline is offered for
    // it.
    QTest::newRow("offline tab") << "offline" << (kAnyPlc + QStringList{QStringLiteral("actPLCConnect")});
    QTest::newRow("offline tab, comparisons set")
        << "compared"
        << (kAnyPlc + QStringList{QStringLiteral("actPLCConnect"), QStringLiteral("actPLCParamCompareEnd"),
                                  QStringLiteral("actPLCStateCompareEnd")});
    // The device tab marks an online controller loaded once its first full
    // read is done.
    const QStringList loaded{QStringLiteral("actPLCParamFullBackup"), QStringLiteral("actPLCParamRestore"),
                             QStringLiteral("actPLCParamCompare")};
    // Full backup, restore and compare need a loaded controller but no selection. The next row
    // adds the commands that work on selected structures.
    QTest::newRow("online tab, nothing selected") << "online" << (kAnyPlc + kOnline + loaded);
    QTest::newRow("online tab, loaded, selections")
        << "selected"
        << (kAnyPlc + kOnline
            + QStringList{QStringLiteral("actPLCParamBackup"), QStringLiteral("actPLCParamFullBackup"),
                          QStringLiteral("actPLCParamRestore"), QStringLiteral("actPLCParamCompare"),
                          QStringLiteral("actPLCParamPrint"), QStringLiteral("actPLCStateBackup"),
                          QStringLiteral("actPLCStatePrint")});
    // Built from the online set by an exchange: while a monitoring is active, creating another is
    // disabled and cancelling is enabled. Start, pause and stop are left out, so they must be
    // disabled in this state.
    QStringList monitoring = kAnyPlc + kOnline;
    monitoring.removeOne(QStringLiteral("actPLCCreateNewMonitoring"));
    monitoring << QStringLiteral("actPLCCancelMonitoring") << loaded;
    QTest::newRow("online tab, new monitoring") << "monitoring" << monitoring;
}

void TestWindow::enabling()
{
    QFETCH(QString, state);
    QFETCH(QStringList, extra);
    auto w = makeWindow();

    // Stays null for the "none" row, where currentPLC() is then expected to return null as well.
    PLCDb* plc = nullptr;
    if (state == QLatin1String("offline") || state == QLatin1String("compared")) {
        // A controller that has never been connected is enough for both offline rows, so they need
        // no login to the simulator.
        plc = new PLCDb;
    } else if (state != QLatin1String("none")) {
        plc = connectNew();
        QVERIFY(plc);
    }
    if (state == QLatin1String("compared")) {
        // Parameters and states are compared independently, each with its own command to end the
        // comparison. Both targets are set so that both commands show up in the row.
        plc->setCompareToPLC(new PLC, Enums::ClassParams);
        plc->setCompareToPLC(new PLC, Enums::ClassState);
    } else if (state == QLatin1String("selected")) {
        plc->setIsLoaded(true);
        // One structure of each class is enough: the parameter one enables the backup and print of
        // parameters, the state one those of states.
        QVERIFY(selectFirst(plc, Enums::ClassParams));
        QVERIFY(selectFirst(plc, Enums::ClassState));
    } else if (state == QLatin1String("monitoring")) {
        // Created by the test and deleted by it at the end of this function.
        plc->setActiveMonitoring(new PLCMonitoringDb(plc, QStringLiteral("M"), QString()));
    }
    if (plc)
        w->openPLCTab(plc);
    QCOMPARE(w->currentPLC(), plc);
    // The first full read goes on after the tab has opened, and some of the expected commands
    // depend on it. Offline controllers are not waited for, since nothing is read from them.
    if (plc && plc->isOnline())
        QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);

    // Called directly so that the enabling reflects the state just reached, without waiting for
    // the window's own idle poll.
    w->onIdle();
    QStringList expected = kAlways + extra;
    QStringList actual = enabledActions(*w);
    // One list is in the order of the constants and the other in the order of the enum; sorting
    // both leaves only the set of names to compare.
    expected.sort();
    actual.sort();
    QCOMPARE(actual, expected);

    if (state == QLatin1String("monitoring")) {
        // The pointer is cleared right after the delete, because the controller lives on until the
        // window goes and must not keep the address of a deleted object. The delete has to come
        // first, as the controller holds the only pointer to the monitoring.
        delete plc->activeMonitoring();
        plc->setActiveMonitoring(nullptr);
    }
}

void TestWindow::editActions_data()
{
    // The first word selects the widget class and the ending its condition, such as
    // "line-readonly". The test function picks them apart with startsWith and endsWith.
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("clipboard");
    // cut, copy, paste, undo, redo
    QTest::addColumn<QString>("expected");

    // The focus is on a list widget here, so all five commands stay disabled even though the
    // clipboard has text.
    QTest::newRow("no editor") << "none" << "text" << "00000";
    QTest::newRow("line edit, no selection") << "line" << "text" << "00100";
    QTest::newRow("line edit, no selection, empty clipboard") << "line" << "" << "00000";
    QTest::newRow("line edit, selection") << "line-selected" << "text" << "11100";
    // Only undo is possible: the insertion can be taken back, nothing is selected, the clipboard
    // is empty and nothing has been undone yet.
    QTest::newRow("line edit, edited") << "line-edited" << "" << "00010";
    // Copying is the only command left, because cutting and pasting would change the text.
    QTest::newRow("read-only line edit, selection") << "line-readonly" << "text" << "01000";
    QTest::newRow("text edit, selection") << "text-selected" << "text" << "11100";
    QTest::newRow("text edit, no selection") << "text" << "" << "00000";
    QTest::newRow("read-only text edit, selection") << "text-readonly" << "text" << "01000";
    QTest::newRow("plain text edit, selection") << "plain-selected" << "text" << "11100";
}

void TestWindow::editActions()
{
    QFETCH(QString, editor);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    auto w = makeWindow();
    // Keyboard focus needs a visible, active window, so the window is shown and waited for before
    // the editor is created.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    QWidget* focus = nullptr;
    if (editor.startsWith(QLatin1String("line"))) {
        auto* line = new QLineEdit(QStringLiteral("Teplota"), w.get());
        line->setReadOnly(editor.endsWith(QLatin1String("readonly")));
        // The read-only rows select the text too, so that they differ from the "selected" rows
        // only in being read-only.
        if (editor.endsWith(QLatin1String("selected")) || line->isReadOnly())
            line->selectAll();
        if (editor.endsWith(QLatin1String("edited"))) {
            line->setFocus();
            // Moves the cursor to the end without selecting, so cut and copy stay disabled in this
            // row.
            line->end(false);
            // Inserted as an edit because the text given to the constructor leaves nothing to
            // undo.
            line->insert(QStringLiteral("!"));
        }
        focus = line;
    } else if (editor.startsWith(QLatin1String("text"))) {
        auto* text = new QTextEdit(w.get());
        text->setPlainText(QStringLiteral("Teplota"));
        text->setReadOnly(editor.endsWith(QLatin1String("readonly")));
        if (editor.contains(QLatin1String("selected")) || text->isReadOnly())
            text->selectAll();
        focus = text;
    } else if (editor.startsWith(QLatin1String("plain"))) {
        auto* plain = new QPlainTextEdit(w.get());
        plain->setPlainText(QStringLiteral("Teplota"));
        plain->selectAll();
        focus = plain;
    } else {
        // A widget that takes the focus but has no text to edit.
        focus = new QListWidget(w.get());
    }
    // The first page of a tab widget becomes its current one, so the editor is visible and can
    // receive the focus.
    w->tabWidget()->addTab(focus, QString());
    QApplication::clipboard()->setText(clipboard);
    w->activateWindow();
    focus->setFocus();
    // The enabling depends on the widget that has the focus, and a focus change may take a while
    // to arrive, so the test waits for it before calling onIdle().
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), focus, WatchdogMs);

    w->onIdle();
    QString actual;
    // The order of this list gives the order of the digits: with cut, copy and paste enabled and
    // the other two not, the result is "11100".
    for (QAction* a : {w->actCut, w->actCopy, w->actPaste, w->actUndo, w->actRedo})
        actual += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(actual, expected);
}

void TestWindow::editCommandsActOnTheFocusedEditor()
{
    auto w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* line = new QLineEdit(QStringLiteral("Teplota vody"), w.get());
    w->tabWidget()->addTab(line, QString());
    w->activateWindow();
    line->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(line), WatchdogMs);

    // The eight characters are "Teplota " with its trailing space, so the cut leaves exactly
    // "vody".
    line->setSelection(0, 8);
    // Triggering a disabled action does nothing, so the enabling is brought up to date after the
    // selection and checked before the trigger.
    w->onIdle();
    QVERIFY(w->actCut->isEnabled());
    // Queued: the cut runs from the event loop, not inside trigger().
    w->actCut->trigger();
    QCOMPARE(line->text(), QStringLiteral("Teplota vody"));
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("vody"), WatchdogMs);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Teplota "));

    // Puts the cursor behind "vody" without selecting it, so the paste appends instead of
    // replacing and the result is "vodyTeplota ".
    line->end(false);
    w->actPaste->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("vodyTeplota "), WatchdogMs);
    // Takes back only the paste, not the earlier cut, so the text returns to "vody". Redo then has
    // exactly that one step to repeat.
    w->actUndo->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("vody"), WatchdogMs);
    w->actRedo->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("vodyTeplota "), WatchdogMs);
}

void TestWindow::logLevelMarks_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("marks"); // standard, detail, very detail

    // An empty setting means that the key is not written at all, which must mark the same entry as
    // ERROR.
    QTest::newRow("none") << "" << "100";
    QTest::newRow("ERROR") << "ERROR" << "100";
    QTest::newRow("DEBUG") << "DEBUG" << "010";
    QTest::newRow("TRACE") << "TRACE" << "001";
    // INFO is a level that the logger knows but the menu does not offer, so no entry is marked.
    QTest::newRow("INFO") << "INFO" << "000";
}

void TestWindow::logLevelMarks()
{
    QFETCH(QString, setting);
    QFETCH(QString, marks);
    // The value has to be in the settings before the window is made, since the marks are read
    // straight after construction, without running the event loop.
    if (!setting.isEmpty())
        appSettings.setValue(QStringLiteral("loggerLevel"), setting);
    auto w = makeWindow();
    QString actual;
    for (QAction* a : {w->actLogStandard, w->actLogDetail, w->actLogVeryDetail})
        actual += a->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(actual, marks);
}

void TestWindow::logLevelChoice()
{
    // Starts at a level that no menu entry stands for, so the first choice below is a real change
    // just like the later ones. The comparison further down also shows that the window applies the
    // stored level to the root logger.
    appSettings.setValue(QStringLiteral("loggerLevel"), QStringLiteral("INFO"));
    auto w = makeWindow();
    Log4Qt::Logger* root = Log4Qt::Logger::rootLogger();
    QCOMPARE(root->level(), Log4Qt::Level(Log4Qt::Level::INFO_INT));

    const struct {
        QAction* action;
        Log4Qt::Level::Value level;
        const char* name;
    } choices[] = {
        {w->actLogVeryDetail, Log4Qt::Level::TRACE_INT, "TRACE"},
        {w->actLogDetail, Log4Qt::Level::DEBUG_INT, "DEBUG"},
        {w->actLogStandard, Log4Qt::Level::ERROR_INT, "ERROR"},
    };
    // No level follows itself in this list, so the wait on the root logger cannot be met by the
    // value of the previous round.
    for (const auto& c : choices) {
        c.action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(root->level(), Log4Qt::Level(c.level), WatchdogMs);
        QCOMPARE(appSettings.value(QStringLiteral("loggerLevel")).toString(), QString::fromLatin1(c.name));
        // The marks are counted over all three entries to show that choosing one clears the
        // others; the check of the chosen entry alone would miss a second mark.
        int checked = 0;
        for (QAction* a : {w->actLogStandard, w->actLogDetail, w->actLogVeryDetail})
            checked += a->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        QVERIFY(c.action->isChecked());
    }
}

void TestWindow::autoConnectChoice()
{
    auto w = makeWindow();
    QVERIFY(!w->autoConnect());
    // Attached before the trigger, otherwise the signal could be missed.
    QSignalSpy spy(w.get(), &MainWindow::autoConnectChanged);
    w->actAutoConnect->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, WatchdogMs);
    QVERIFY(w->autoConnect());
    QVERIFY(w->actAutoConnect->isChecked());
    QCOMPARE(appSettings.value(QStringLiteral("autoConnect")).toBool(), true);
    // Setting the value already in force must not emit the signal again, so the count stays at 1.
    w->setAutoConnect(true);
    QCOMPARE(spy.count(), 1);
}

namespace {

// A text of the window in Czech and in the shipped English and German
// translations: the menu titles and a few actions of each menu.
struct WindowText
{
    // Reads the text from the window at the moment of the call, so one entry can be checked again
    // after each change of language.
    std::function<QString(MainWindow*)> get;
    QString cs, en, de;
    // Any code other than "en" and "de" gives the Czech text, "cs" among them.
    QString in(const QString& language) const
    {
        return language == QLatin1String("en") ? en : language == QLatin1String("de") ? de : cs;
    }
};

QString menuTitle(MainWindow* w, int index)
{
    return w->menuBar()->actions().at(index)->text();
}

// Index 3 is the settings menu. The positions used here follow the order that the rows of
// menusAndToolbar check, so a reordered menu has to be changed in both places.
QString subMenuTitle(MainWindow* w, int index)
{
    return w->menuBar()->actions().at(3)->menu()->actions().at(index)->text();
}

QList<WindowText> windowTexts()
{
    using A = QAction* MainWindow::*;
    // Takes a pointer to member instead of an action, so the table can be built without a window;
    // the returned function applies it to whichever window it is given.
    const auto action = [](A member) { return [member](MainWindow* w) { return (w->*member)->text(); }; };
    const auto title = [](int index) { return [index](MainWindow* w) { return menuTitle(w, index); }; };
    const auto sub = [](int index) { return [index](MainWindow* w) { return subMenuTitle(w, index); }; };
    return {
        {title(0), QStringLiteral("&Zařízení"), QStringLiteral("&Device"), QStringLiteral("&Gerät")},
        {title(1), QStringLiteral("Úpr&avy"), QStringLiteral("&Edit"), QStringLiteral("&Bearbeiten")},
        {title(2), QStringLiteral("&Správa"), QStringLiteral("&Administration"), QStringLiteral("&Verwaltung")},
        {title(3), QStringLiteral("&Nastavení"), QStringLiteral("&Settings"), QStringLiteral("&Einstellungen")},
        {title(4), QStringLiteral("Ná&pověda"), QStringLiteral("&Help"), QStringLiteral("&Hilfe")},
        {sub(0), QStringLiteral("&Jazyk"), QStringLiteral("&Language"), QStringLiteral("&Sprache")},
        {sub(1), QStringLiteral("&Úroveň logování"), QStringLiteral("Lo&gging level"), QStringLiteral("&Protokollierungsstufe")},
        {action(&MainWindow::actNew), QStringLiteral("&Nové připojení"), QStringLiteral("&New connection"), QStringLiteral("&Neue Verbindung")},
        {[](MainWindow* w) { return w->actNew->statusTip(); }, QStringLiteral("Připojení k novému zařízení"),
         QStringLiteral("Connect to a new device"), QStringLiteral("Verbindung zu einem neuen Gerät herstellen")},
        {action(&MainWindow::actOpenData), QStringLiteral("O&tevřít data"), QStringLiteral("Open &data"), QStringLiteral("&Daten öffnen")},
        {action(&MainWindow::actQuit), QStringLiteral("Ukončit &aplikaci"), QStringLiteral("&Quit application"), QStringLiteral("Anwendung &beenden")},
        {action(&MainWindow::actUndo), QStringLiteral("&Zpět"), QStringLiteral("&Undo"), QStringLiteral("&Rückgängig")},
        {action(&MainWindow::actPaste), QStringLiteral("V&ložit ze schránky"), QStringLiteral("&Paste from clipboard"), QStringLiteral("Aus Zwischenablage &einfügen")},
        {action(&MainWindow::actPLCChangeLanguage), QStringLiteral("&Změnit jazyk..."), QStringLiteral("&Change language..."), QStringLiteral("&Sprache ändern...")},
        {action(&MainWindow::actLogVeryDetail), QStringLiteral("&Velmi podrobná"), QStringLiteral("&Very detailed"), QStringLiteral("&Sehr ausführlich")},
        {action(&MainWindow::actAutoConnect), QStringLiteral("&Automaticky připojit k zařízení"), QStringLiteral("&Auto-connect to device"), QStringLiteral("&Automatisch mit Gerät verbinden")},
        {action(&MainWindow::actDownloadDefFilesFromWeb), QStringLiteral("Aktualizace definičních souborů ze serveru"),
         QStringLiteral("Update definition files from server"), QStringLiteral("Definitionsdateien vom Server aktualisieren")},
        {action(&MainWindow::actAbout), QStringLiteral("&O aplikaci..."), QStringLiteral("&About..."), QStringLiteral("&Über...")},
        // Commands of the device tabs' menus and tool bars.
        {action(&MainWindow::actPLCStartMonitoring), QStringLiteral("Start monitorování"), QStringLiteral("Start monitoring"), QStringLiteral("Aufzeichnung starten")},
        {action(&MainWindow::actPLCParamRestore), QStringLiteral("Obnovení zálohovaných parametrů..."),
         QStringLiteral("Restore parameters from backup..."), QStringLiteral("Parameter aus Sicherung wiederherstellen...")},
        {action(&MainWindow::actPLCStateBackup), QStringLiteral("Záloha vybraných stavů..."), QStringLiteral("Back up selected states..."),
         QStringLiteral("Ausgewählte Zustände sichern...")},
        // The language names and the relay server's command are the same in every language.
        {action(&MainWindow::actCzech), QStringLiteral("&Čeština"), QStringLiteral("&Čeština"), QStringLiteral("&Čeština")},
        {action(&MainWindow::actTecoRoute), QStringLiteral("TecoRoute ..."), QStringLiteral("TecoRoute ..."), QStringLiteral("TecoRoute ...")},
    };
}

// Texts of the window that differ from those of the language; empty when all match.
QStringList textsNotIn(MainWindow* w, const QString& language)
{
    // Collects descriptions instead of stopping at the first difference, so a failed check prints
    // every wrong text. If English stayed after a switch to German, one entry would be "&Edit"
    // instead of "&Bearbeiten", in quotes.
    QStringList wrong;
    for (const WindowText& text : windowTexts()) {
        const QString shown = text.get(w);
        if (shown != text.in(language))
            wrong << QStringLiteral("\"%1\" instead of \"%2\"").arg(shown, text.in(language));
    }
    return wrong;
}

// Accelerators used twice in one menu (or the menu bar) of the window.
QStringList clashingAccelerators(MainWindow* w)
{
    QStringList clashes;
    // The menu bar is checked as a menu of its own, and findChildren also reaches the nested
    // submenus. Each is examined separately, since one letter may well serve in two different
    // menus.
    QList<QWidget*> menus = {w->menuBar()};
    for (QMenu* menu : w->menuBar()->findChildren<QMenu*>())
        menus << menu;
    for (QWidget* menu : menus) {
        QHash<QChar, QString> seen;
        for (QAction* a : menu->actions()) {
            // The pattern requires a character after the "&", so at + 1 below is always a valid
            // index. For "O&tevřít data" the match is at 1 and the key is "t".
            const int at = a->text().indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            if (a->isSeparator() || at < 0)
                continue;
            // Accelerators do not depend on case, so "&Edit" and "&exit" would have to count as a
            // clash.
            const QChar key = a->text().at(at + 1).toLower();
            if (seen.contains(key))
                clashes << QStringLiteral("%1 / %2").arg(seen.value(key), a->text());
            // The later text replaces the earlier one, so three entries A, B and C with the same
            // letter are reported as the pairs A / B and B / C.
            seen.insert(key, a->text());
        }
    }
    return clashes;
}

} // namespace

// The shipped translations, compiled into the build tree's share directory,
// switch every menu title and action text; Czech brings the program's own
// texts back.
void TestWindow::languages()
{
    auto w = makeWindow();
    // Waits until the list of wrong texts is empty. The message evaluates the list again, so on
    // failure it shows what is still wrong at that time.
    QTRY_VERIFY2_WITH_TIMEOUT(textsNotIn(w.get(), QStringLiteral("cs")).isEmpty(),
                              qPrintable(textsNotIn(w.get(), QStringLiteral("cs")).join(QLatin1Char('\n'))), WatchdogMs);
    QVERIFY(w->actCzech->isChecked());
    // Created after the window, so it counts only the switches made below and none from the start.
    QSignalSpy spy(w.get(), &MainWindow::isoLocaleChanged);

    const QList<QPair<QAction*, QLocale::Language>> languages = {{w->actEnglish, QLocale::English}, {w->actGerman, QLocale::German}};
    for (const auto& [choice, language] : languages) {
        // The first two letters of the locale name are the code used in the settings: "en_US"
        // gives "en".
        const QString code = QLocale(language).name().left(2);
        choice->trigger();
        QTRY_VERIFY2_WITH_TIMEOUT(textsNotIn(w.get(), code).isEmpty(), qPrintable(code + QLatin1Char(' ') + textsNotIn(w.get(), code).join(QLatin1Char('\n'))),
                                  WatchdogMs);
        QVERIFY2(clashingAccelerators(w.get()).isEmpty(), qPrintable(clashingAccelerators(w.get()).join(QLatin1Char('\n'))));
        QCOMPARE(spy.last().at(0).toString(), code);
        QCOMPARE(appSettings.value(QStringLiteral("isoLocale")).toString(), code);
        // A default-constructed QLocale takes the application's default, so this checks that the
        // switch has changed that default as well.
        QCOMPARE(QLocale().language(), language);
        QVERIFY(choice->isChecked());
        QVERIFY(!w->actCzech->isChecked());
    }
    QCOMPARE(spy.count(), 2);
    QVERIFY(!w->actEnglish->isChecked());

    // The same language again changes nothing.
    w->actGerman->trigger();
    // Triggering a checkable action may flip its mark, so the entry of the language in use has to
    // be seen still marked, besides the signal staying away.
    QTRY_VERIFY_WITH_TIMEOUT(w->actGerman->isChecked(), WatchdogMs);
    // There is no event to wait for when nothing should happen. The pause lets queued work run
    // first, so that an unwanted signal would be counted.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 2);

    // Czech has no file: the texts go back to those of the program.
    w->onCzech();
    // The slot is called directly, not through the menu, so its signal is counted on return. The
    // texts are still given time to follow.
    QCOMPARE(spy.count(), 3);
    QTRY_VERIFY2_WITH_TIMEOUT(textsNotIn(w.get(), QStringLiteral("cs")).isEmpty(),
                              qPrintable(textsNotIn(w.get(), QStringLiteral("cs")).join(QLatin1Char('\n'))), WatchdogMs);
    QVERIFY2(clashingAccelerators(w.get()).isEmpty(), qPrintable(clashingAccelerators(w.get()).join(QLatin1Char('\n'))));
    QVERIFY(w->actCzech->isChecked());
    QCOMPARE(QLocale().language(), QLocale::Czech);
    QCOMPARE(appSettings.value(QStringLiteral("isoLocale")).toString(), QStringLiteral("cs"));

    // Where the translations are missing the language is still chosen, and
    // the texts stay Czech.
    const QByteArray share = qgetenv("KELMARIS_SHARE_DIR");
    QTemporaryDir empty;
    // Points the lookup at an empty directory for the length of one call. The variable is put back
    // at once, before any check can end the function, so later tests find the translations again.
    qputenv("KELMARIS_SHARE_DIR", empty.path().toLocal8Bit());
    w->onEnglish();
    qputenv("KELMARIS_SHARE_DIR", share);
    QCOMPARE(w->isoLocale(), QStringLiteral("en"));
    QVERIFY(w->actEnglish->isChecked());
    // Gives a late change of texts the time to appear; without the pause the check could pass
    // simply by being too early.
    QTest::qWait(50);
    QVERIFY2(textsNotIn(w.get(), QStringLiteral("cs")).isEmpty(), qPrintable(textsNotIn(w.get(), QStringLiteral("cs")).join(QLatin1Char('\n'))));
    // The default locale belongs to the whole process, so the test ends in Czech and does not pass
    // English on to the tests after it.
    w->onCzech();
}

void TestWindow::englishAtStart()
{
    // Written before the window is made, because the language is taken from the settings when the
    // window starts.
    appSettings.setValue(QStringLiteral("isoLocale"), QStringLiteral("en"));
    {
        // The inner block ends the window's life before the checks that follow it, which look at
        // what the window leaves behind.
        auto w = makeWindow();
        QCOMPARE(w->isoLocale(), QStringLiteral("en"));
        QTRY_VERIFY2_WITH_TIMEOUT(textsNotIn(w.get(), QStringLiteral("en")).isEmpty(),
                                  qPrintable(textsNotIn(w.get(), QStringLiteral("en")).join(QLatin1Char('\n'))), WatchdogMs);
        QVERIFY(w->actEnglish->isChecked());
        QVERIFY(!w->actCzech->isChecked());
        QVERIFY(!w->actGerman->isChecked());
    }
    // The window takes its translators with it.
    QCOMPARE(QCoreApplication::translate("MainWindow", "&Zařízení"), QStringLiteral("&Zařízení"));
    // The default locale stays English after the window is gone, since it belongs to the process,
    // so it is set back by hand for the following tests.
    QLocale::setDefault(QLocale(QStringLiteral("cs")));
}

// Change events other than the language's still get the base handling: a
// change of the desktop theme polishes the window again and tells it its
// style changed.
void TestWindow::otherChangeEventsReachTheBase()
{
    struct StyleChanges : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Only counts, and returns false so that the event still reaches the window.
            count += event->type() == QEvent::StyleChange ? 1 : 0;
            return false;
        }
    } styleChanges;

    auto w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Installed once the window is exposed, so style changes during its first showing are not
    // counted.
    w->installEventFilter(&styleChanges);
    QEvent themeChange(QEvent::ThemeChange);
    // sendEvent delivers the event before it returns, so the count can be compared right away.
    // Exactly one style change must follow from the one theme change.
    QApplication::sendEvent(w.get(), &themeChange);
    QCOMPARE(styleChanges.count, 1);
    w->removeEventFilter(&styleChanges);
}

void TestWindow::geometryAndToolbarRestored()
{
    QRect geometry;
    {
        // The first window has to be closed and destroyed before the second is made, so that the
        // second can know the layout only from the settings.
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->setGeometry(QRect(40, 60, 640, 420));
        auto* toolBar = w->findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
        // Moved away from the top, where a new window has it; otherwise the later check could not
        // tell a restored toolbar from a default one.
        w->addToolBar(Qt::LeftToolBarArea, toolBar);
        QTRY_COMPARE_WITH_TIMEOUT(w->size(), QSize(640, 420), WatchdogMs);
        geometry = w->geometry();
        // Closing is what writes the geometry and the toolbar state. It returns true only if the
        // window accepted it.
        QVERIFY(w->close());
    }
    QVERIFY(!appSettings.value(QStringLiteral("geometry")).toByteArray().isEmpty());
    QVERIFY(!appSettings.value(QStringLiteral("windowState")).toByteArray().isEmpty());

    auto w = makeWindow();
    auto* toolBar = w->findChild<QToolBar*>(QStringLiteral("ToolBarMain"));
    // Before it is shown the window still has the default layout. The saved one takes effect only
    // after show(), hence the waits below.
    QCOMPARE(w->toolBarArea(toolBar), Qt::TopToolBarArea);
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(w->toolBarArea(toolBar), Qt::LeftToolBarArea, WatchdogMs);
    // Only the size is compared, not the position on the screen.
    QTRY_COMPARE_WITH_TIMEOUT(w->size(), geometry.size(), WatchdogMs);
}

void TestWindow::plcErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "OK";
    QTest::newRow("3") << 3 << "Chybné heslo.";
    QTest::newRow("7") << 7 << "Databázová operace skončila s chybou.";
    QTest::newRow("8") << 8 << "Výrobní číslo nesouhlasí s číslem v záloze.";
    // Code 8 still has a text of its own; 9 above the range and -1 below it both get the general
    // one.
    QTest::newRow("9") << 9 << "Neznámá chyba.";
    QTest::newRow("-1") << -1 << "Neznámá chyba.";
}

void TestWindow::plcErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // A static method, so no window is needed.
    QCOMPARE(MainWindow::plcErrorText(code), text);
}

void TestWindow::windowPointers()
{
    // Both ways to the window must be null before it exists and, as checked at the end, after it
    // is gone. The inner block sets the lifetime in between.
    QVERIFY(!mainWindow);
    QVERIFY(!mainWindowApi());
    {
        auto w = makeWindow();
        QCOMPARE(mainWindow, w.get());
        // The window has more than one base class, so its pointer is cast to the interface before
        // the comparison; the addresses of the two need not be equal.
        QCOMPARE(mainWindowApi(), static_cast<MainWindowApi*>(w.get()));
        QCOMPARE(mainWindowApi()->action(MainWindowApi::ActPLCConnect), w->actPLCConnect);
        QCOMPARE(mainWindowApi()->mainWidget(), static_cast<QMainWindow*>(w.get()));
        QVERIFY(!mainWindowApi()->restoreInProgress());
        mainWindowApi()->showStatusMessage(QStringLiteral("Zařízení je připojeno"));
        QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Zařízení je připojeno"));
        // The slots the views call by name exist with these signatures.
        QVERIFY(mainWindowApi()->queueClose());
        QVERIFY(mainWindowApi()->queueConnectToPLC(false, Enums::aut_User, QString(), QString(), 61682));
        // Both are dropped with the window, unrun.

        // Work started away from the window shows its bar in the window's
        // status bar.
        QCOMPARE(StatusBarProgress::mainWindow(), static_cast<QMainWindow*>(w.get()));
        // A widget outside the main window. Being declared after the window, it and the progress
        // object are destroyed first, while the status bar holding the bar still exists.
        QWidget alone;
        StatusBarProgress progress(&alone, QStringLiteral("Probíhá export ..."), 10, 0);
        progress.setValue(1);
        QVERIFY(progress.bar());
        QCOMPARE(progress.bar()->parentWidget(), static_cast<QWidget*>(w->statusBar()));
    }
    QVERIFY(!mainWindow);
    QVERIFY(!mainWindowApi());
    QVERIFY(!StatusBarProgress::mainWindow());
}

void TestWindow::tabsAndActivePlc()
{
    auto w = makeWindow();
    QSignalSpy spy(w.get(), &MainWindow::activePlcChanged);
    // Neither controller is deleted here: once opened, each belongs to its tab and goes with the
    // window.
    auto* first = new PLCDb;
    auto* second = new PLCDb;
    w->openPLCTab(first);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).value<PLCDb*>(), first);
    w->openPLCTab(second);
    QCOMPARE(w->tabWidget()->count(), 2);
    QCOMPARE(spy.last().at(0).value<PLCDb*>(), second);
    // Reads the same controller through the property system, which finds it by name, so renaming
    // the property breaks this check.
    QCOMPARE(w->property("activePlc").value<PLCDb*>(), second);

    // A controller that has its tab already gets no second one.
    w->openPLCTab(first);
    QCOMPARE(w->tabWidget()->count(), 2);
    QCOMPARE(w->currentPLC(), first);
    QVERIFY(w->tabWidget()->isMovable());

    // A page that is no device tab has no controller.
    w->tabWidget()->addTab(new QWidget, QString());
    // Two device tabs hold the indexes 0 and 1, so the plain page is at 2. It has to be selected
    // explicitly, since adding a page does not make it current while another one is.
    w->tabWidget()->setCurrentIndex(2);
    QCOMPARE(spy.last().at(0).value<PLCDb*>(), static_cast<PLCDb*>(nullptr));
    QCOMPARE(w->currentPLC(), static_cast<PLCDb*>(nullptr));
}

void TestWindow::deviceTabLifetime()
{
    // The controller goes first: its tab closes itself.
    auto* plc = new PLCDb;
    // The guarded pointer becomes null when the tab is deleted, which is how the test sees a
    // deletion it does not carry out itself.
    QPointer<PLCWidget> tab = new PLCWidget(plc);
    QCOMPARE(tab->plc().data(), plc);
    QCOMPARE(tab->property("plc").value<QPointer<PLCDb>>().data(), plc);
    QVERIFY(tab->testAttribute(Qt::WA_DeleteOnClose));
    // The tab is shown first, so that its later closing is that of a visible widget.
    tab->show();
    delete plc;
    // Deletion on close is left to the event loop, so the tab may outlive the delete above for a
    // moment.
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), WatchdogMs);

    // The tab goes first: it takes its controller with it, without closing
    // itself a second time.
    QPointer<PLCDb> owned = new PLCDb;
    auto* second = new PLCWidget(owned);
    // Watches for the destruction to be announced twice. The spy is a separate object, so its
    // count can still be read after the controller is gone.
    QSignalSpy spy(owned.data(), &PLC::beforeDestroy);
    delete second;
    QVERIFY(owned.isNull());
    QCOMPARE(spy.count(), 1);
}

void TestWindow::connectedControllerEndToEnd()
{
    auto w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->resize(700, 500);
    // The starting point for the wait below: without it, an action that was enabled all along
    // would look like a reaction to the controller.
    QVERIFY(!w->actPLCDisconnect->isEnabled());

    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w->openPLCTab(plc);
    // The idle poll follows the controller on its own.
    QTRY_VERIFY_WITH_TIMEOUT(w->actPLCDisconnect->isEnabled(), WatchdogMs);
    // Connect and disconnect exclude each other; this pair of checks returns the other way round
    // after communication stops.
    QVERIFY(!w->actPLCConnect->isEnabled());
    QVERIFY(w->actPLCParamAndStateReload->isEnabled());

    // Ends the communication but keeps the controller and its tab, so the same object is then
    // offered for connecting.
    plc->stopCommunication();
    QTRY_VERIFY_WITH_TIMEOUT(w->actPLCConnect->isEnabled(), WatchdogMs);
    QVERIFY(!w->actPLCDisconnect->isEnabled());

    // The register row of the connection.
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("SELECT SerialNumber, IP, Port FROM PLC WHERE ID = %1").arg(plc->dbID())));
    // A query starts in front of its first row, so next() has to succeed before any value is read.
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("SN-00042"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(query.value(2).toInt(), int(mSim.port()));

    // Closing writes the settings; deleting the window deletes the tab and
    // its controller.
    QPointer<PLCDb> guard = plc;
    // Closing does not delete the window here; it stays with the unique pointer until the reset
    // below, so the settings can be checked in between.
    QVERIFY(w->close());
    QVERIFY(!appSettings.value(QStringLiteral("geometry")).toByteArray().isEmpty());
    // The test has chosen neither a language nor a logging level, so these are the defaults,
    // written out on closing.
    QCOMPARE(appSettings.value(QStringLiteral("isoLocale")).toString(), QStringLiteral("cs"));
    QCOMPARE(appSettings.value(QStringLiteral("loggerLevel")).toString(), QStringLiteral("ERROR"));
    // The deletion runs to its end before the next line, so the guarded pointer can be checked
    // without a wait.
    w.reset();
    QVERIFY(guard.isNull());
}

// Supplies the program's main function for this test class. The moc include after it is needed
// because a class with Q_OBJECT is defined in a source file and not in a header.
KELMARIS_APP_TEST_MAIN(TestWindow)

#include "tst_window.moc"
