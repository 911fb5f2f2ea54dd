// The main window's device commands inside the real application object:
// connecting through the dialog (directly and through the relay), device tabs
// with their status buttons, closing, reconnecting and disconnecting, the
// queued call by name, auto-connect at start, and the whole road from
// "Nové připojení" to two connected tabs.

#include "AppSettings.h"
#include "AppTestMain.h"
#include "DemoController.h"
#include "EventLoopWait.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "ModalDialogDriver.h"
#include "PLCConnectDlg.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCSelectFromTecoRouteDlg.h"
#include "PLCStatusLabel.h"
#include "PLCStatusWidget.h"
#include "PLCWidget.h"
#include "PromptRecorder.h"
#include "ShutdownSignals.h"
#include "SimulatorConnect.h"
#include "TecoRouteDeviceTable.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace DemoController;

namespace {

// Upper bound in milliseconds for connects, dialog drivers and polled waits. The polled waits
// return as soon as their condition holds, so the full minute is spent just when something fails.
constexpr int WatchdogMs = 60000;

// The search is limited to one tab because both tabs of the connect dialog have a field named
// "password". findChild returns null for an unknown name and callers use the result directly, so
// the names must match the dialog's object names.
QLineEdit* edit(QWidget* tab, const char* name)
{
    return tab->findChild<QLineEdit*>(QLatin1String(name));
}

// Index 0 is the direct connection and index 1 the relay.
QWidget* dialogTab(PLCConnectDlg* dlg, int index)
{
    return dlg->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->widget(index);
}

QPushButton* button(QWidget* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(QLatin1String(name));
}

// Clicks from the event loop, so that a dialog the click opens runs outside
// the driver's action.
void clickLater(QPushButton* b)
{
    // The button is also the timer's context object, so the click is dropped if the button is
    // destroyed before the event loop gets to it.
    QTimer::singleShot(0, b, &QPushButton::click);
}

// Reads the caption from the status widget on the left of the tab, since the tab's own text stays
// empty. The placeholder turns a missing widget into a readable mismatch instead of a null access.
QString statusText(MainWindow& w, int index)
{
    auto* status = qobject_cast<PLCStatusWidget*>(w.tabWidget()->tabBar()->tabButton(index, QTabBar::LeftSide));
    return status ? status->statusLabel()->text() : QStringLiteral("<no status widget>");
}

} // namespace

// One simulator serves the whole run, while settings, register and window are fresh for each test.
// A test holds its window in a local unique_ptr, so the window is gone when the function returns,
// even after a failed check. Dialogs are modal: what a test expects of them is registered before
// the command that opens them, and the results are polled afterwards.
class TestConnectWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newConnectionOpensTab();
    void cancelledDialogDeletesController();
    void tabsOpenOnceAndClose();
    void reconnect_data();
    void reconnect();
    void disconnectKeepsTab();
    void activePlcFollowsTabs();

    void autoConnect_data();
    void autoConnect();
    void signalDuringConnectClosesWindow();
    void signalWithIdleDialogClosesBoth();

    void endToEnd();

private:
    // Connects without dialog or window. Callers check the result for null and then hand the
    // controller to openPLCTab; closing its tab deletes it.
    PLCDb* connectDirect();
    std::unique_ptr<MainWindow> makeWindow();

    DemoSimulator mDemo;
};

void TestConnectWindow::initTestCase()
{
    mDemo.start();
}

// Runs before each data row too, so the rows of one test don't see each other's register entries
// or settings.
void TestConnectWindow::init()
{
    mDemo.reset();
    // Drops the autoConnect setting that autoConnect() leaves behind; with it, the next test's
    // window could start a connection by itself.
    appSettings.clear();
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("DELETE FROM PLC")));
}

void TestConnectWindow::cleanup()
{
    // A check that fails before its test resets the shutdown leaves none
    // for the tests after it.
    EventLoopWait::resetShutdown();
    // Checks that the test's window has been destroyed and the global pointer cleared, so that the
    // next test can create its own.
    QVERIFY(!mainWindow);
}

std::unique_ptr<MainWindow> TestConnectWindow::makeWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->show();
    return w;
}

PLCDb* TestConnectWindow::connectDirect()
{
    return connectServiceToSimulator(mDemo.sim.port(), kServicePassword, WatchdogMs, true, true);
}

// Follows one direct connection from the empty dialog to the tab, the status bar message, the
// activePlcChanged signal and the status caption.
void TestConnectWindow::newConnectionOpensTab()
{
    auto w = makeWindow();
    QSignalSpy active(w.get(), &MainWindow::activePlcChanged);
    ModalDialogDriver driver(WatchdogMs);
    driver.expect<PLCConnectDlg>([&](PLCConnectDlg* dlg) {
        QCOMPARE(dlg->parentWidget(), w.get());
        QWidget* direct = dialogTab(dlg, 0);
        // "Nové připojení" starts empty, as user, on the usual port.
        QCOMPARE(direct->findChild<QComboBox*>(QStringLiteral("authorization"))->currentIndex(), 0);
        QVERIFY(edit(direct, "ip")->text().isEmpty());
        QCOMPARE(edit(direct, "port")->text(), QStringLiteral("61682"));
        // With no address entered, connecting must not be possible.
        QVERIFY(!button(dlg, "connectButton")->isEnabled());
        direct->findChild<QComboBox*>(QStringLiteral("authorization"))->setCurrentIndex(1);
        edit(direct, "password")->setText(kServicePassword);
        edit(direct, "ip")->setText(QStringLiteral("127.0.0.1"));
        edit(direct, "port")->setText(QString::number(mDemo.sim.port()));
        clickLater(button(dlg, "connectButton"));
    });
    w->actNew->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget()->count(), 1, WatchdogMs);
    QCOMPARE(driver.handled(), 1);

    PLCDb* plc = w->currentPLC();
    QVERIFY(plc);
    QVERIFY(plc->isOnline());
    QCOMPARE(plc->authorization(), Enums::aut_Service);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Zařízení je připojeno"));
    QVERIFY(!active.isEmpty());
    QCOMPARE(active.last().first().value<PLCDb*>(), plc);
    // The caption is shown by the status widget, so text on the tab itself would show it twice.
    QVERIFY(w->tabWidget()->tabText(0).isEmpty());
    QCOMPARE(statusText(*w, 0), kSerial + QStringLiteral(" - ") + kName);
    plc->setName(QStringLiteral("Kotelna"));
    // Renaming the controller must reach the label by itself. The check is polled because the
    // label may be updated from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(statusText(*w, 0), kSerial + QStringLiteral(" - Kotelna"), WatchdogMs);
}

void TestConnectWindow::cancelledDialogDeletesController()
{
    auto w = makeWindow();
    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("Chybné heslo\\.$"));
    // QPointer turns null when the object is destroyed, which makes the deletion of the failed
    // controller visible after the dialog has gone.
    QPointer<PLCDb> attempted;
    ModalDialogDriver driver(WatchdogMs);
    // The second function is the condition for acting: the attempt has ended and its error box was
    // answered. Cancelling earlier would interrupt the attempt instead of testing what follows a
    // wrong password.
    driver.expect<PLCConnectDlg>(
        [&](PLCConnectDlg* dlg) {
            attempted = dlg->plc();
            clickLater(button(dlg, "cancelButton"));
        },
        [&](PLCConnectDlg* dlg) { return !dlg->isBusy() && prompts.count() == 1; });
    // The device tab's way in: a queued call by name, connecting at once.
    QVERIFY(w->queueConnectToPLC(true, Enums::aut_Service, QStringLiteral("wrong"), QStringLiteral("127.0.0.1"),
                                 mDemo.sim.port()));
    QTRY_COMPARE_WITH_TIMEOUT(driver.handled(), 1, WatchdogMs);
    // The driver counts the dialog as handled when its action has run, but the cancel click is
    // still queued then, so the closing needs a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), WatchdogMs);
    QVERIFY(prompts.allAnswered());
    QVERIFY(attempted.isNull());
    QCOMPARE(w->tabWidget()->count(), 0);
}

// A second openPLCTab with the same controller must select the existing tab, not add another.
// Closing the tab then deletes the controller.
void TestConnectWindow::tabsOpenOnceAndClose()
{
    auto w = makeWindow();
    PLCDb* plc = connectDirect();
    QVERIFY(plc);
    QPointer<PLCDb> guard = plc;
    w->openPLCTab(plc);
    w->openPLCTab(plc);
    QCOMPARE(w->tabWidget()->count(), 1);
    QCOMPARE(w->currentPLC(), plc);

    w->actClose->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget()->count(), 0, WatchdogMs);
    QVERIFY(guard.isNull());
    // Without a tab the command does nothing.
    w->onClose();
    QCOMPARE(w->tabWidget()->count(), 0);
}

void TestConnectWindow::reconnect_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("connected again") << true;
    QTest::newRow("cancelled") << false;
}

// Reconnecting removes the old tab and controller first and then offers the old connection data in
// the dialog. Accepting ends with one tab on a new controller, cancelling with none.
void TestConnectWindow::reconnect()
{
    QFETCH(bool, accept);

    auto w = makeWindow();
    PLCDb* plc = connectDirect();
    QVERIFY(plc);
    QPointer<PLCDb> old = plc;
    w->openPLCTab(plc);
    // Takes the controller offline first, so that the command starts from a lost connection.
    plc->stopCommunication();

    // Starts at -1 because the expected value is 0: an action that never ran can't pass the check.
    int tabsDuringDialog = -1;
    ModalDialogDriver driver(WatchdogMs);
    driver.expect<PLCConnectDlg>([&](PLCConnectDlg* dlg) {
        // Counted while the dialog is open, since an accepted dialog brings the count back to 1
        // and would hide whether the old tab had gone.
        tabsDuringDialog = w->tabWidget()->count();
        QWidget* direct = dialogTab(dlg, 0);
        QCOMPARE(edit(direct, "ip")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(edit(direct, "port")->text(), QString::number(mDemo.sim.port()));
        QCOMPARE(edit(direct, "password")->text(), kServicePassword);
        // Index 1 is the service authorization that connectDirect used; a new dialog starts at 0,
        // so this value was carried over from the old connection.
        QCOMPARE(direct->findChild<QComboBox*>(QStringLiteral("authorization"))->currentIndex(), 1);
        clickLater(button(dlg, accept ? "connectButton" : "cancelButton"));
    });
    w->actPLCConnect->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(driver.handled(), 1, WatchdogMs);
    QCOMPARE(tabsDuringDialog, 0);
    QVERIFY(old.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), WatchdogMs);
    QCOMPARE(w->tabWidget()->count(), accept ? 1 : 0);
    if (accept)
        QVERIFY(w->currentPLC()->isOnline());
}

// Unlike closing, disconnecting leaves the tab and the same controller object in place, just
// offline.
void TestConnectWindow::disconnectKeepsTab()
{
    auto w = makeWindow();
    PLCDb* plc = connectDirect();
    QVERIFY(plc);
    w->openPLCTab(plc);
    w->actPLCDisconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!plc->isOnline(), WatchdogMs);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Zařízení je odpojeno"));
    QCOMPARE(w->tabWidget()->count(), 1);
    QCOMPARE(w->currentPLC(), plc);
}

// Both controllers talk to the same simulator and still get a tab each, so tabs are told apart by
// controller and not by address.
void TestConnectWindow::activePlcFollowsTabs()
{
    auto w = makeWindow();
    PLCDb* first = connectDirect();
    PLCDb* second = connectDirect();
    QVERIFY(first && second);
    w->openPLCTab(first);
    w->openPLCTab(second);
    QCOMPARE(w->tabWidget()->count(), 2);
    // Created after both tabs are open, so that their own signals aren't counted. The second tab
    // is current here, and going back to the first must give exactly one signal.
    QSignalSpy active(w.get(), &MainWindow::activePlcChanged);
    w->openPLCTab(first);
    QCOMPARE(active.count(), 1);
    QCOMPARE(active.last().first().value<PLCDb*>(), first);
    w->tabWidget()->setCurrentIndex(1);
    QCOMPARE(active.last().first().value<PLCDb*>(), second);
}

void TestConnectWindow::autoConnect_data()
{
    QTest::addColumn<int>("record");
    // -1 none, else the connection type of the newest register row.
    QTest::newRow("empty register") << -1;
    QTest::newRow("direct record") << int(Enums::ConnectionUDP);
    QTest::newRow("relay record") << int(Enums::ConnectionTecoRoute);
}

void TestConnectWindow::autoConnect()
{
    QFETCH(int, record);

    // A real connection writes the register row that the window will find. The temporary
    // controller is destroyed at the end of this block, before the window exists. The test is for
    // >= 0 because the relay type is stored as 0.
    if (record >= 0) {
        PLCDb plc;
        if (record == Enums::ConnectionUDP)
            QVERIFY(plc.connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"),
                                      mDemo.sim.port(), WatchdogMs, true, true));
        else
            QVERIFY(plc.connectTecoRoute(mDemo.relay.url(), kRelayUser, kRelayPassword, kSerial,
                                         Enums::aut_Service, kServicePassword, true, true));
    }
    // Must be set before the window is created, because auto-connect happens at its start.
    appSettings.setValue(QStringLiteral("autoConnect"), true);
    auto w = makeWindow();
    if (record < 0) {
        // That nothing happens can't be polled for, so the test gives the window a fixed half
        // second to open a dialog or a tab.
        QTest::qWait(500);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w->tabWidget()->count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget()->count(), 1, WatchdogMs);
    PLCDb* plc = w->currentPLC();
    QVERIFY(plc->isOnline());
    QCOMPARE(int(plc->connType()), record);
    QCOMPARE(plc->authorization(), Enums::aut_Service);
}

// SIGTERM while the connect waits for the controller: the attempt ends at
// once, no error box keeps the program alive, and the window closes well
// within the signal's bound.
void TestConnectWindow::signalDuringConnectClosesWindow()
{
    // Spoils the replies to the identification read, which keeps the attempt waiting long enough
    // for the probe to catch it.
    mDemo.sim.engine().addReadFault(PlcSimFault(PlcSimFault::ForeignId), PlcSimEngine::IdentRegister,
                                    PlcSimEngine::IdentOffset);
    auto w = makeWindow();
    ShutdownSignals shutdown;
    shutdown.setWindow(w.get());
    PromptRecorder noPrompts;
    LogCapture log;
    QElapsedTimer sinceSignal;
    QTimer probe;
    probe.setInterval(20);
    // The timer keeps firing inside the nested event loops of the dialog and of the connect wait,
    // so it can raise the signal in the middle of the attempt. It waits until the dialog is busy
    // and a wait is really running. A started clock means the signal was sent, which keeps it to
    // one.
    connect(&probe, &QTimer::timeout, w.get(), [&] {
        auto* dlg = qobject_cast<PLCConnectDlg*>(QApplication::activeModalWidget());
        if (sinceSignal.isValid() || !dlg || !dlg->isBusy() || !EventLoopWait::waiting())
            return;
        // Started before the raise, so that the measured time covers the whole handling of the
        // signal.
        sinceSignal.start();
        ::raise(SIGTERM);
    });
    probe.start();
    QVERIFY(w->queueConnectToPLC(true, Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"),
                                 mDemo.sim.port()));
    QTRY_VERIFY_WITH_TIMEOUT(sinceSignal.isValid(), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), MainWindow::SignalExitWaitMs);
    // The wait above starts its own clock later than the signal, so the bound is checked again
    // from the signal itself.
    QVERIFY2(sinceSignal.elapsed() < MainWindow::SignalExitWaitMs, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(shutdown.lastSignal(), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), WatchdogMs);
    QCOMPARE(noPrompts.count(), 0);
    QCOMPARE(w->tabWidget()->count(), 0);
    QVERIFY(log.contains(QStringLiteral("Connecting to the PLC was ended by the shutdown.")));
    // The window is destroyed while the shutdown is still in force. After that the shared shutdown
    // state is reset, so that later tests can connect and wait again.
    w.reset();
    EventLoopWait::resetShutdown();
    PLCMonitoringBacklog::instance()->finishShutdown(0);
}

// SIGTERM while the connect dialog waits for the user: the window closes
// and the dialog with it, so nothing keeps the program alive.
void TestConnectWindow::signalWithIdleDialogClosesBoth()
{
    auto w = makeWindow();
    ShutdownSignals shutdown;
    shutdown.setWindow(w.get());
    PromptRecorder noPrompts;
    bool opened = false;
    bool stuck = false;
    QElapsedTimer sinceSignal;
    QTimer probe;
    probe.setInterval(20);
    // The first tick that finds the dialog visible sends the signal; later ticks watch for the
    // time limit.
    connect(&probe, &QTimer::timeout, w.get(), [&] {
        auto* dlg = qobject_cast<PLCConnectDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        if (!opened) {
            opened = true;
            sinceSignal.start();
            ::raise(SIGTERM);
        } else if (sinceSignal.elapsed() > MainWindow::SignalExitWaitMs) {
            // Still open past the bound: end it, so that the test fails
            // instead of hanging in the dialog.
            stuck = true;
            dlg->reject();
        }
    });
    probe.start();
    w->actNew->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(opened, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), MainWindow::SignalExitWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), MainWindow::SignalExitWaitMs);
    // Rejecting the dialog also satisfies the waits above, so this flag is what makes an overdue
    // close fail.
    QVERIFY(!stuck);
    QCOMPARE(shutdown.lastSignal(), SIGTERM);
    QCOMPARE(noPrompts.count(), 0);
    w.reset();
    EventLoopWait::resetShutdown();
    PLCMonitoringBacklog::instance()->finishShutdown(0);
}

// Uses one window and one driver for both connections, so the second has to work beside a live
// first one. Input goes through key and mouse events where the other tests set values directly.
void TestConnectWindow::endToEnd()
{
    PromptRecorder noPrompts;
    auto w = makeWindow();
    ModalDialogDriver driver(WatchdogMs);

    // Directly: typed into the dialog.
    driver.expect<PLCConnectDlg>([&](PLCConnectDlg* dlg) {
        QWidget* direct = dialogTab(dlg, 0);
        edit(direct, "ip")->setFocus();
        QTest::keyClicks(edit(direct, "ip"), QStringLiteral("127.0.0.1"));
        // The field starts with 61682, and typed digits would be added to it.
        edit(direct, "port")->clear();
        QTest::keyClicks(edit(direct, "port"), QString::number(mDemo.sim.port()));
        // The authorization is left at its starting index 0, so this is the user's password, not
        // the service one.
        QTest::keyClicks(edit(direct, "password"), QStringLiteral("1111"));
        clickLater(button(dlg, "connectButton"));
    });
    w->actNew->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget()->count(), 1, WatchdogMs);
    PLCDb* direct = w->currentPLC();
    QVERIFY(direct->isOnline());
    QCOMPARE(direct->connType(), Enums::ConnectionUDP);
    {
        QSqlQuery row;
        // Looks up the row by the controller's own ID, which shows that the open connection and
        // the register entry belong together. A direct connection is stored as type 1 with its
        // real address.
        QVERIFY(row.exec(QStringLiteral("SELECT ConnectionType, IP FROM PLC WHERE ID = %1").arg(direct->dbID())));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), 1);
        QCOMPARE(row.value(1).toString(), QStringLiteral("127.0.0.1"));
    }

    // Through the relay: the device picked in the chooser.
    driver.expect<PLCConnectDlg>([&](PLCConnectDlg* dlg) {
        auto* tabs = dlg->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          tabs->tabBar()->tabRect(1).center());
        QCOMPARE(tabs->currentIndex(), 1);
        QWidget* route = dialogTab(dlg, 1);
        edit(route, "url")->clear();
        QTest::keyClicks(edit(route, "url"), mDemo.relay.url());
        QTest::keyClicks(edit(route, "user"), kRelayUser);
        QTest::keyClicks(edit(route, "userPassword"), kRelayPassword);
        QTest::keyClicks(edit(route, "password"), QStringLiteral("1111"));
        // Credentials alone aren't enough on the relay tab: connecting stays disabled until a
        // device has been picked.
        QVERIFY(!button(dlg, "connectButton")->isEnabled());
        clickLater(button(route, "selectButton"));
    });
    // Registered before the dialog opens, as the chooser runs nested inside it. The driver meets
    // the connect dialog first and the chooser second.
    driver.expect<PLCSelectFromTecoRouteDlg>([&](PLCSelectFromTecoRouteDlg* chooser) {
        // The row's position is computed below and clicked, so the table must be laid out and on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        auto* table = chooser->findChild<TecoRouteDeviceTable*>();
        // Stays -1 if no device has the serial number, which the check after the loop reports
        // before any click is aimed at an invalid row.
        int row = -1;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->model()->index(r, 0).data().toString() == kSerial)
                row = r;
        }
        QVERIFY(row >= 0);
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // The double click accepts the chooser; the result is checked at once, before its nested
        // loop returns to the connect dialog.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(chooser->result(), int(QDialog::Accepted));
        // Back in the connect dialog: connect.
        auto* dlg = qobject_cast<PLCConnectDlg*>(chooser->parentWidget()->window());
        QVERIFY(dlg);
        // Queued, so the click arrives after this action has ended, when the connect dialog can
        // take the picked device.
        clickLater(button(dlg, "connectButton"));
    });
    w->actNew->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget()->count(), 2, WatchdogMs);
    // One dialog for the direct connection, then the connect dialog and the chooser for the relay.
    QCOMPARE(driver.handled(), 3);
    PLCDb* relayed = w->currentPLC();
    QVERIFY(relayed != direct);
    QVERIFY(relayed->isOnline());
    // Opening the second connection must not have dropped the first.
    QVERIFY(direct->isOnline());
    QCOMPARE(relayed->connType(), Enums::ConnectionTecoRoute);
    QCOMPARE(relayed->authorization(), Enums::aut_User);
    QCOMPARE(statusText(*w, 1), kSerial + QStringLiteral(" - ") + kName);
    QSqlQuery row;
    QVERIFY(row.exec(QStringLiteral("SELECT ConnectionType, IP FROM PLC WHERE ID = %1").arg(relayed->dbID())));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toInt(), 0);
    // A relay connection has no address of its own, so the column holds this fixed word, together
    // with type 0.
    QCOMPARE(row.value(1).toString(), QStringLiteral("TecoRoute"));
}

KELMARIS_APP_TEST_MAIN(TestConnectWindow)
#include "tst_connectwindow.moc"
