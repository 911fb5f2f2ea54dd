// The connect dialog, the relay device chooser and the relay server dialog,
// inside the real application object, against the simulator and its relay
// over loopback; prompts answered through the seam.

#include "AppSettings.h"
#include "AppTestMain.h"
#include "DemoController.h"
#include "EventLoopWait.h"
#include "LogCapture.h"
#include "ModalDialogDriver.h"
#include "PLCConnectDlg.h"
#include "PLCDb.h"
#include "PLCSelectFromTecoRouteDlg.h"
#include "PromptRecorder.h"
#include "StallWatchdog.h"
#include "TEpsNetManager.h"
#include "TecoRouteComm.h"
#include "TecoRouteDeviceTable.h"
#include "TecoRouteDlg.h"
#include "TecoRouteTab.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace DemoController;

namespace {

// Upper limit in milliseconds for modal dialogs, sign-off and child processes. It is a bound and
// not a delay: a wait ends as soon as its condition holds, so a large value costs time only when a
// test fails.
constexpr int WatchdogMs = 60000;

// Builds a pattern that matches the text as a whole. Without the escaping, the dot that ends
// "Chybné heslo." would match any character, and without the anchors a longer message containing
// the text would pass too.
QString exactly(const QString& text)
{
    return QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$');
}

// The reason is joined to the fixed prefix before escaping, so punctuation in either part is taken
// literally.
QString connectError(const QString& reason)
{
    return exactly(QStringLiteral("Chyba připojení k zařízení!\n\nPopis chyby: ") + reason);
}

// The wording comes from the same table the application uses, so a test with this pattern checks
// which code was reported and survives a change of the text.
QString relayError(int code)
{
    return exactly(QStringLiteral("Chyba připojení k zařízení přes TecoRoute server!\n\nPopis chyby: ")
                   + TecoRouteComm::errorText(code));
}

// The widgets of a connect dialog, by name.
struct ConnectDlgParts
{
    // Members are initialised in the order of their declaration, so tabs has to stay declared
    // before direct and route, which are read from it. Page 0 is the direct connection and page 1
    // the relay. The lookups go by object name: a renamed widget gives a null pointer here and
    // fails only where it is used.
    explicit ConnectDlgParts(PLCConnectDlg* dlg)
        : tabs(dlg->findChild<QTabWidget*>(QStringLiteral("tabWidget")))
        , direct(tabs->widget(0))
        , route(tabs->widget(1))
        , connect(dlg->findChild<QPushButton*>(QStringLiteral("connectButton")))
        , cancel(dlg->findChild<QPushButton*>(QStringLiteral("cancelButton")))
        , remember(dlg->findChild<QCheckBox*>(QStringLiteral("rememberPassword")))
        , writeToRegister(dlg->findChild<QCheckBox*>(QStringLiteral("writeToRegister")))
        , busyBar(dlg->findChild<QProgressBar*>(QStringLiteral("busyBar")))
        , busyLabel(dlg->findChild<QLabel*>(QStringLiteral("busyLabel")))
    {
    }
    // The search starts from one tab page and not from the dialog, so a name used on both pages
    // still finds the right field.
    QLineEdit* edit(QWidget* tab, const char* name) const { return tab->findChild<QLineEdit*>(QLatin1String(name)); }
    QLineEdit* ip() const { return edit(direct, "ip"); }
    QLineEdit* port() const { return edit(direct, "port"); }
    QLineEdit* directPassword() const { return edit(direct, "password"); }
    // Both pages hold a combo box named "authorization"; a search from the dialog could return the
    // one of the relay page.
    QComboBox* directAuthorization() const { return direct->findChild<QComboBox*>(QStringLiteral("authorization")); }
    QLineEdit* url() const { return edit(route, "url"); }
    QLineEdit* user() const { return edit(route, "user"); }
    QLineEdit* userPassword() const { return edit(route, "userPassword"); }
    QLineEdit* plcName() const { return edit(route, "plcName"); }
    QPushButton* select() const { return route->findChild<QPushButton*>(QStringLiteral("selectButton")); }

    // Plain pointers into the dialog, which owns the widgets. The struct may be a temporary, but
    // nothing taken from it may be used after the dialog is gone.
    QTabWidget* tabs;
    QWidget* direct;
    QWidget* route;
    QPushButton* connect;
    QPushButton* cancel;
    QCheckBox* remember;
    QCheckBox* writeToRegister;
    QProgressBar* busyBar;
    QLabel* busyLabel;
};

// Turns a table model into one string per row, the cells joined by "|", so that a whole list is
// compared at once and a failure prints readable text. A row needs at least two columns, because
// the state column is read by its index.
QStringList rowsOf(const QAbstractItemModel* model)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        // The green background becomes part of the text, as in "A|ON-LINE(green)|on", so comparing
        // rows checks the colour too. A cell without a background yields a default brush, whose
        // colour is black, and gets no suffix.
        if (model->index(r, 1).data(Qt::BackgroundRole).value<QBrush>().color() == QColor(Qt::green))
            cells[1] += QStringLiteral("(green)");
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// A user's double click: press and release, then the double click (which
// QTest sends alone).
void doubleClickCell(QAbstractItemView* view, int row, int column)
{
    // The rectangle is in viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the view itself. The view has to be laid out by then, so callers wait
    // until its window is exposed.
    const QPoint at = view->visualRect(view->model()->index(row, column)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// Drives the dialogs through their widgets and checks what the user sees, what the caller gets
// back and what the simulator or relay recorded. QtTest runs the private slots in the order of
// declaration, initTestCase() once and init() before each test and each data row. All tests share
// one simulator and relay, so a test sets up its own faults and relies on init() to remove them. A
// dialog built with a final true argument begins to connect by itself when executed, and a probe
// timer or the modal driver acts while exec() blocks.
class TestConnectDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Enabling and appearance.
    void updateControls_data();
    void updateControls();
    void tabSwitchAndIgnoredFields();
    void constructors();

    // Connecting directly.
    void wrongPasswordThenSameObjectConnects();
    void noAnswer();
    void authorizationNoneConnectsAsUser();
    void busyWhileConnecting();
    void foreignIdsKeepTheBusyBarMoving();
    void shutdownDuringConnectShowsNoError_data();
    void shutdownDuringConnectShowsNoError();

    // Through the relay.
    void relayRefusals_data();
    void relayRefusals();
    void relayConnects();
    void deviceListErrorWord();
    void chooseFromRelayList();

    // The chooser and the server dialog on their own.
    void chooser_data();
    void chooser();
    void chooserKeysAndDoubleClick();
    void emptyChooser();
    void tecoRouteDlg();

    // The device lists of the command-line simulator's relay.
    void simulatorDeviceLists_data();
    void simulatorDeviceLists();

private:
    // One simulator and relay for the whole run. Counters in them may already hold the traffic of
    // earlier tests, so a test that counts requests compares with a value it took itself.
    DemoSimulator mDemo;
};

// A failed check inside start() returns only from start(), but QtTest records the failure and then
// skips the tests.
void TestConnectDlg::initTestCase()
{
    mDemo.start();
}

void TestConnectDlg::init()
{
    // Clears a shutdown request left by a test that stopped at a failed check before its own
    // reset; otherwise the waits of the next test would end at once.
    EventLoopWait::resetShutdown();
    mDemo.reset();
    // constructors() and tecoRouteDlg() store a server address. Without the removal, later dialogs
    // would not start from the default server that several checks expect.
    appSettings.remove(QStringLiteral("tecoRouteUri"));
}

// ---- enabling ------------------------------------------------------------------------

void TestConnectDlg::updateControls_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("plcName");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<bool>("select");

    // null: the field as the constructor left it.
    const QString keep;
    // The port is already filled by the constructor, so only the address keeps the button
    // disabled. Select is disabled on the direct rows because the relay user is empty, although
    // the server field has its default.
    QTest::newRow("as built, no address") << 0 << keep << keep << keep << keep << keep << false << false;
    QTest::newRow("address and port") << 0 << "127.0.0.1" << "50000" << keep << keep << keep << true << false;
    // Enabling does not ask for a complete address: "192.168." with port 1 is enough. The red text
    // tested in tabSwitchAndIgnoredFields() is the only hint.
    QTest::newRow("partial address") << 0 << "192.168." << "1" << keep << keep << keep << true << false;
    QTest::newRow("port 0") << 0 << "127.0.0.1" << "0" << keep << keep << keep << false << false;
    // An empty literal becomes an empty but not null string, so this row clears the port, whereas
    // keep would leave 61682 in it.
    QTest::newRow("no port") << 0 << "127.0.0.1" << "" << keep << keep << keep << false << false;
    QTest::newRow("relay, all three") << 1 << keep << keep << "http://r:1" << "u" << "PLC1" << true << true;
    // Asking for the device list needs only the server and the user; connecting needs the device
    // name as well. Hence select is enabled here and connect is not.
    QTest::newRow("relay, no device") << 1 << keep << keep << "http://r:1" << "u" << "" << false << true;
    QTest::newRow("relay, no user") << 1 << keep << keep << "http://r:1" << "" << "PLC1" << false << false;
    QTest::newRow("relay, no server") << 1 << keep << keep << "" << "u" << "PLC1" << false << false;
}

void TestConnectDlg::updateControls()
{
    QFETCH(int, tab);
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, plcName);
    QFETCH(bool, connect);
    QFETCH(bool, select);

    // No address but a usable port, so that each row changes only the fields it names.
    PLCConnectDlg dlg(Enums::aut_User, QString(), QString(), 61682);
    ConnectDlgParts p(&dlg);
    p.tabs->setCurrentIndex(tab);
    const QList<QPair<QLineEdit*, QString>> edits = {
        {p.ip(), ip}, {p.port(), port}, {p.url(), url}, {p.user(), user}, {p.plcName(), plcName}};
    for (const auto& e : edits) {
        // The test is for null and not for empty: null leaves the field alone, while an empty
        // string is written and clears it.
        if (!e.second.isNull())
            e.first->setText(e.second);
    }
    QCOMPARE(p.connect->isEnabled(), connect);
    QCOMPARE(p.select()->isEnabled(), select);
    // The dialog is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the widget itself was hidden.
    QVERIFY(p.busyBar->isHidden());
    QVERIFY(p.busyLabel->isHidden());
}

void TestConnectDlg::tabSwitchAndIgnoredFields()
{
    PLCConnectDlg dlg(Enums::aut_Service, QStringLiteral("x"), QStringLiteral("192.168."), 50000);
    ConnectDlgParts p(&dlg);
    dlg.show();
    QVERIFY(p.connect->isEnabled());
    // A partial address is allowed, shown in red.
    QVERIFY(!p.ip()->hasAcceptableInput());
    // The red colour goes with input the validator does not accept yet; a complete address brings
    // back the text colour of the dialog, as checked next.
    QCOMPARE(p.ip()->palette().color(QPalette::Text), QColor(Qt::red));
    p.ip()->setText(QStringLiteral("192.168.1.2"));
    QCOMPARE(p.ip()->palette().color(QPalette::Text), dlg.palette().color(QPalette::Text));

    // The relay tab is empty but for the server: switching tabs re-evaluates.
    p.tabs->setCurrentIndex(1);
    QVERIFY(!p.connect->isEnabled());
    p.tabs->setCurrentIndex(0);
    QVERIFY(p.connect->isEnabled());

    // Passwords and authorizations are no parameters of the button.
    p.connect->setEnabled(false);
    // The button was disabled by hand although address and port would allow it. It thus works as a
    // tracer: an edit that triggered a new evaluation would enable it again, as the change of the
    // port does below.
    p.directPassword()->setText(QStringLiteral("other"));
    p.directAuthorization()->setCurrentIndex(3);
    QVERIFY(!p.connect->isEnabled());
    p.port()->setText(QStringLiteral("50001"));
    QVERIFY(p.connect->isEnabled());
}

void TestConnectDlg::constructors()
{
    {
        PLCConnectDlg dlg(Enums::aut_MasterService, QStringLiteral("pw"), QStringLiteral("10.0.0.7"), 1234);
        ConnectDlgParts p(&dlg);
        QCOMPARE(p.tabs->currentIndex(), 0);
        // The combo box index follows the authorization passed in; here the third entry, with its
        // label checked on the next line.
        QCOMPARE(p.directAuthorization()->currentIndex(), 2);
        QCOMPARE(p.directAuthorization()->currentText(), QStringLiteral("Master service"));
        QCOMPARE(p.directPassword()->text(), QStringLiteral("pw"));
        QCOMPARE(p.port()->text(), QStringLiteral("1234"));
        QVERIFY(p.remember->isChecked());
        QVERIFY(p.writeToRegister->isChecked());
        QVERIFY(p.connect->isDefault());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Připojení k zařízení"));
        // The parentheses cover all three hints at once: the check fails if even one of them is
        // set.
        QVERIFY(!(dlg.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint
                                       | Qt::WindowContextHelpButtonHint)));
        QCOMPARE(p.tabs->tabText(0), QStringLiteral("Přímé připojení"));
        // The relay tab starts from the default server.
        QCOMPARE(p.url()->text(), QString::fromLatin1(TecoRouteComm::m_defaultUrl));
        // No controller object exists before the first attempt to connect.
        QVERIFY(!dlg.plc());
    }
    {
        // Stored before the dialog is built, because the relay tab reads the setting during
        // construction.
        appSettings.setValue(QStringLiteral("tecoRouteUri"), QStringLiteral("http://stored:1"));
        PLCConnectDlg plain(Enums::aut_User, QString(), QString(), 1);
        QCOMPARE(ConnectDlgParts(&plain).url()->text(), QStringLiteral("http://stored:1"));
        // The relay form overwrites the stored server.
        PLCConnectDlg dlg(QStringLiteral("http://given:2"), QStringLiteral("u"), QStringLiteral("up"),
                          QStringLiteral("PLC9"), Enums::aut_None, QStringLiteral("p"));
        ConnectDlgParts p(&dlg);
        QCOMPARE(p.tabs->currentIndex(), 1);
        QCOMPARE(p.url()->text(), QStringLiteral("http://given:2"));
        QCOMPARE(p.plcName()->text(), QStringLiteral("PLC9"));
        // aut_None has no entry in the list, so nothing is selected.
        // authorizationNoneConnectsAsUser() shows which level such a dialog then connects with.
        QCOMPARE(p.route->findChild<QComboBox*>(QStringLiteral("authorization"))->currentIndex(), -1);
        QVERIFY(p.connect->isEnabled());
        QVERIFY(p.select()->isEnabled());
    }
}

// ---- direct --------------------------------------------------------------------------

void TestConnectDlg::wrongPasswordThenSameObjectConnects()
{
    // The dialog connects by itself with the wrong password, and the recorder answers the error.
    // The driver waits until the dialog is idle with one prompt counted, and then its handler
    // corrects the password and clicks connect. The second attempt has to succeed without another
    // prompt.
    PromptRecorder prompts;
    prompts.expectMessage(connectError(QStringLiteral("Chybné heslo.")));
    ModalDialogDriver driver(WatchdogMs);
    PLCDb* first = nullptr;
    driver.expect<PLCConnectDlg>(
        [&](PLCConnectDlg* dlg) {
            ConnectDlgParts p(dlg);
            // Kept to prove that the second attempt goes on with the controller object of the
            // first one instead of creating another.
            first = dlg->plc();
            QVERIFY(p.connect->isEnabled());
            QVERIFY(p.ip()->isEnabled());
            p.directPassword()->setText(kServicePassword);
            p.connect->click();
        },
        [&](PLCConnectDlg* dlg) { return !dlg->isBusy() && prompts.count() == 1; });

    PLCConnectDlg dlg(Enums::aut_Service, QStringLiteral("wrong"), QStringLiteral("127.0.0.1"), mDemo.sim.port(),
                      nullptr, true);
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    // The caller owns the controller object after exec(), whether the dialog was accepted or not,
    // hence the smart pointer.
    std::unique_ptr<PLCDb> plc(dlg.plc());
    QVERIFY(plc);
    QCOMPARE(plc.get(), first);
    QVERIFY(plc->isOnline());
    QCOMPARE(plc->serialNumber(), kSerial);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    QVERIFY(prompts.prompts().first().title.isEmpty());
    // A direct attempt reports its error on the dialog itself; deviceListErrorWord() expects the
    // relay page as the parent instead.
    QCOMPARE(prompts.prompts().first().parent, &dlg);
}

void TestConnectDlg::noAnswer()
{
    // The fault stays in force until init() clears it for the next test, so repeated requests
    // remain unanswered too.
    mDemo.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    PromptRecorder prompts;
    prompts.expectMessage(connectError(QStringLiteral("Chyba komunikace se zařízením.")));
    ModalDialogDriver driver(WatchdogMs);
    // The cancel button is disabled while the dialog is busy, so the click has to wait for the end
    // of the attempt. The prompt count makes sure that the idle state is the one after the failure
    // and not the one before the start.
    driver.expect<PLCConnectDlg>([](PLCConnectDlg* dlg) { ConnectDlgParts(dlg).cancel->click(); },
                                 [&](PLCConnectDlg* dlg) { return !dlg->isBusy() && prompts.count() == 1; });

    PLCConnectDlg dlg(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mDemo.sim.port(), nullptr,
                      true);
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    // The caller takes the object of the failed attempt.
    std::unique_ptr<PLCDb> plc(dlg.plc());
    QVERIFY(plc);
    QVERIFY(!plc->isOnline());
}

void TestConnectDlg::authorizationNoneConnectsAsUser()
{
    // "1111" is the user password that the demo controller was given, so the log-in succeeds only
    // if the empty selection is treated as the user level.
    PLCConnectDlg dlg(Enums::aut_None, QStringLiteral("1111"), QStringLiteral("127.0.0.1"), mDemo.sim.port(),
                      nullptr, true);
    QCOMPARE(ConnectDlgParts(&dlg).directAuthorization()->currentIndex(), -1);
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    std::unique_ptr<PLCDb> plc(dlg.plc());
    QCOMPARE(plc->authorization(), Enums::aut_User);
    QSqlQuery query;
    // The query names no connection and so runs on the default database, which the application
    // must have opened. It checks that the level really used was stored, not the empty selection.
    QVERIFY(query.exec(QStringLiteral("SELECT LastUser, ConnectionType FROM PLC WHERE ID = %1").arg(plc->dbID())));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);
    QCOMPARE(query.value(1).toInt(), 1);
}

void TestConnectDlg::busyWhileConnecting()
{
    // The controller answers the CONNECT late: the dialog is busy meanwhile.
    mDemo.sim.engine().addFault(PlcSimFault(PlcSimFault::Late, 1500));
    PLCConnectDlg dlg(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mDemo.sim.port(), nullptr,
                      true);
    ConnectDlgParts p(&dlg);
    QSignalSpy finished(&dlg, &QDialog::finished);
    PromptRecorder noPrompts;
    // The number of relay requests so far; the comparison at the end proves that this test added
    // none.
    const int relayRequests = mDemo.relay.requestCount();

    // Each initial value is the one its check below refuses, so a probe that never met the busy
    // dialog cannot pass unnoticed.
    struct Seen
    {
        bool probed = false;
        bool inputsEnabled = true;
        bool busyShown = false;
        bool openAfterEscape = false;
        bool connectAfterEdit = true;
        bool selectAfterEdit = true;
    } seen;
    // The timer fires inside exec(), and during the attempt only because the dialog keeps turning
    // the event loop while it waits. With 1500 ms of delay and a tick each 20 ms there are plenty
    // of chances to meet the busy state.
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, &dlg, [&] {
        if (seen.probed || !dlg.isBusy())
            return;
        // Set before the actions below, so that they run once even if one of them lets another
        // tick through.
        seen.probed = true;
        seen.inputsEnabled = p.tabs->isEnabled() || p.remember->isEnabled() || p.writeToRegister->isEnabled()
            || p.connect->isEnabled() || p.cancel->isEnabled() || p.ip()->isEnabled() || p.url()->isEnabled();
        // A progress bar with a maximum of 0 has no known end and shows a moving bar.
        seen.busyShown = p.busyBar->isVisible() && p.busyLabel->isVisible() && p.busyBar->maximum() == 0;
        // QDialog rejects on Escape by default, so the dialog has to hold the key back during the
        // attempt. The spy would show a finish even if the window were still visible.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        seen.openAfterEscape = dlg.isVisible() && finished.isEmpty();
        // A second attempt queued by name, and edits that would enable the
        // buttons, change nothing.
        QMetaObject::invokeMethod(&dlg, "connectToPLC", Qt::QueuedConnection);
        // setText() also works on a disabled field and still signals the change. These values
        // would enable connect and select if the dialog evaluated them while busy. The changed
        // address must not reach the running attempt either, which is checked by ip() at the end.
        p.ip()->setText(QStringLiteral("127.0.0.2"));
        p.url()->setText(mDemo.relay.url());
        p.user()->setText(kRelayUser);
        seen.connectAfterEdit = p.connect->isEnabled();
        seen.selectAfterEdit = p.select()->isEnabled() && p.tabs->isEnabled();
        // Clicking a disabled button does nothing; the call on the next line goes round the button
        // and reaches the slot directly. Both are found by name at run time, so a renamed slot
        // would make its call a mere warning and weaken the test.
        QMetaObject::invokeMethod(p.select(), "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(p.route, "selectPLCFromTecoRoute", Qt::QueuedConnection);
    });
    probe.start();

    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    std::unique_ptr<PLCDb> plc(dlg.plc());
    QVERIFY(seen.probed);
    QVERIFY(!seen.inputsEnabled);
    QVERIFY(seen.busyShown);
    QVERIFY(seen.openAfterEscape);
    QVERIFY(!seen.connectAfterEdit);
    QVERIFY(!seen.selectAfterEdit);
    QVERIFY(plc->isOnline());
    QCOMPARE(plc->ip(), QStringLiteral("127.0.0.1"));
    // One finish in total: neither Escape nor the queued second attempt ended the dialog in
    // addition to the success.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // Nothing more ends the dialog once the queued calls have run.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // No device list was asked for.
    QCOMPARE(mDemo.relay.requestCount(), relayRequests);
}

// The identification is answered with foreign datagram ids: the attempt
// fails after the answer time-out with the message of a silent controller,
// and the dialog keeps serving its events meanwhile, its busy bar shown.
void TestConnectDlg::foreignIdsKeepTheBusyBarMoving()
{
    // The fault is bound to reads of the identification, so other requests are answered normally.
    mDemo.sim.engine().addReadFault(PlcSimFault(PlcSimFault::ForeignId), PlcSimEngine::IdentRegister,
                                    PlcSimEngine::IdentOffset);
    PromptRecorder prompts;
    prompts.expectMessage(connectError(QStringLiteral("Chyba komunikace se zařízením.")));
    PLCConnectDlg dlg(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mDemo.sim.port(), nullptr,
                      true);
    ConnectDlgParts p(&dlg);
    // Looks through the requests recorded by the simulator for a read of the identification
    // register. The probe counts its turns only once this holds, so the time before that request
    // does not count.
    auto identRead = [this] {
        for (const PlcSimRequest& r : mDemo.sim.engine().requests()) {
            for (const PlcSimTelegram& t : r.telegrams) {
                if (t.service() == 0x0B && t.reg() == PlcSimEngine::IdentRegister)
                    return true;
            }
        }
        return false;
    };
    int turns = 0;
    // Negative means not failed yet; the probe then stores the time of the first idle look after
    // the prompt and does not overwrite it.
    qint64 failedAfterMs = -1;
    QElapsedTimer clock;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, &dlg, [&] {
        // The clock starts when the probe first sees the dialog busy, up to one 20 ms interval
        // after the real start or later on a loaded machine.
        if (!clock.isValid() && dlg.isBusy())
            clock.start();
        if (dlg.isBusy() && p.busyBar->isVisible() && p.busyBar->maximum() == 0 && identRead())
            ++turns;
        if (clock.isValid() && failedAfterMs < 0 && !dlg.isBusy() && prompts.count() == 1) {
            failedAfterMs = clock.elapsed();
            // After a failure the dialog stays open for another try, so the probe has to close it
            // or exec() would not return.
            dlg.reject();
        }
    });
    probe.start();
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    std::unique_ptr<PLCDb> plc(dlg.plc());
    QVERIFY(prompts.allAnswered());
    QVERIFY(!plc->isOnline());
    QCOMPARE(plc->lastError(), 2);
    // The time-out of a silent controller, 11 slices of 600 ms at 6000 ms
    // (the probe's clock starts up to a look late).
    QVERIFY2(failedAfterMs >= 6000 && failedAfterMs < 6600 + 10000, qPrintable(QString::number(failedAfterMs)));
    // The probe turned all along the wait for the identification.
    QVERIFY2(turns >= 50, qPrintable(QString::number(turns)));
}

// A shutdown while the connect waits for the controller or the relay: the
// attempt ends at once and the dialog closes without an error message,
// saying why in the log.
void TestConnectDlg::shutdownDuringConnectShowsNoError_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("withheldStep");
    // Tells whether the attempt gets as far as connecting to the controller itself. It decides
    // when the shutdown is requested and whether the log must hold the message about the
    // controller.
    QTest::addColumn<bool>("controllerConnect");
    // The identification answered with foreign datagram ids.
    QTest::newRow("direct, identification") << false << int(PlcSimRelayServer::AnyStep) << true;
    // The relay keeps the reply to the trial log-in.
    QTest::newRow("relay, trial log-in") << true << int(PlcSimRelayServer::ConnectStep) << false;
    // The relay keeps the controller's answers.
    QTest::newRow("relay, controller's answer") << true << int(PlcSimRelayServer::DataStep) << true;
}

void TestConnectDlg::shutdownDuringConnectShowsNoError()
{
    QFETCH(bool, relay);
    QFETCH(int, withheldStep);
    QFETCH(bool, controllerConnect);
    if (relay)
        mDemo.relay.addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold,
                                                      PlcSimRelayServer::Step(withheldStep), 0, -1));
    else
        mDemo.sim.engine().addReadFault(PlcSimFault(PlcSimFault::ForeignId), PlcSimEngine::IdentRegister,
                                        PlcSimEngine::IdentOffset);
    // No message is expected, and the count is compared with 0 at the end.
    PromptRecorder noPrompts;
    LogCapture log;
    // Held by pointer because the two cases use different constructors.
    std::unique_ptr<PLCConnectDlg> dlg;
    if (relay)
        dlg = std::make_unique<PLCConnectDlg>(mDemo.relay.url(), kRelayUser, kRelayPassword, kSerial,
                                              Enums::aut_Service, kServicePassword, nullptr, true);
    else
        dlg = std::make_unique<PLCConnectDlg>(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"),
                                              mDemo.sim.port(), nullptr, true);
    QElapsedTimer sinceShutdown;
    // The wait the shutdown ends: the controller's answer time, or the
    // relay's for its log-in.
    qint64 heldMs = 0;
    // Requests the shutdown from inside exec(), once, at the moment the attempt is held up by the
    // fault. The dialog serves as context of the connection, so the callback cannot run after it
    // is destroyed.
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, dlg.get(), [&] {
        // For the controller's connect: once its first exchange is on its way.
        bool reached = !controllerConnect;
        // Over the relay, a request for this path shows that the exchange with the controller has
        // begun. For a direct connection it is enough that the controller object exists. In the
        // log-in row reached is true from the start.
        if (relay && controllerConnect) {
            for (const PlcSimRelayServer::Request& r : mDemo.relay.requests())
                reached = reached || r.path == "/DATA.BIN";
        } else if (controllerConnect) {
            reached = dlg->plc() != nullptr;
        }
        // Busy alone is not enough: the request is made only while a wait is really running,
        // because ending that wait is what is tested.
        if (!sinceShutdown.isValid() && reached && dlg->isBusy() && EventLoopWait::waiting()) {
            // Read before the shutdown, while the manager still exists. It is the time the wait
            // could have lasted, and the limit for the measured time is derived from it. Without a
            // controller object the relay's request time-out applies.
            heldMs = dlg->plc() && dlg->plc()->manager() ? dlg->plc()->manager()->answerWaitMs()
                                                         : TecoRouteComm::DefaultRequestTimeoutMs;
            sinceShutdown.start();
            EventLoopWait::requestShutdown();
        }
    });
    probe.start();
    QCOMPARE(dlg->exec(), int(QDialog::Rejected));
    const qint64 took = sinceShutdown.elapsed();
    std::unique_ptr<PLCDb> plc(dlg->plc());
    // An invalid clock means that the shutdown was never requested and the dialog closed for some
    // other reason.
    QVERIFY(sinceShutdown.isValid());
    QVERIFY2(took < StallWatchdog::limitFor(heldMs), qPrintable(QStringLiteral("%1 of %2").arg(took).arg(heldMs)));
    QCOMPARE(noPrompts.count(), 0);
    // In the log-in row the attempt ends before a controller object is created, so null is
    // accepted here.
    QVERIFY(!plc || !plc->isOnline());
    // An equality and not a plain check: in the log-in row the message must be absent, as no
    // connection to the controller was begun.
    QCOMPARE(log.contains(QStringLiteral("Connecting to the PLC was ended by the shutdown.")), controllerConnect);
    QVERIFY(log.contains(
        QStringLiteral("The connect was ended by the shutdown: the dialog closes without an error message.")));
    // Repeats what init() does, so that the request does not outlast the test either, even if it
    // is the last one run.
    EventLoopWait::resetShutdown();
}

// ---- relay ---------------------------------------------------------------------------

void TestConnectDlg::relayRefusals_data()
{
    QTest::addColumn<QString>("userPassword");
    QTest::addColumn<QString>("plcName");
    QTest::addColumn<int>("error");

    // The three rows fail for different reasons: the password is wrong, the device belongs to the
    // account but is off-line, or the name is not among the devices of the account.
    QTest::newRow("wrong user password") << "wrong" << kSerial << int(TecoRouteComm::USER_AUTHENTICATION_FAILED);
    QTest::newRow("off-line device") << kRelayPassword << kOffline << int(TecoRouteComm::PLC_IS_NOT_ONLINE);
    QTest::newRow("device of no account") << kRelayPassword << "NOBODY" << int(TecoRouteComm::PLC_AUTHORIZE_FAILED);
}

void TestConnectDlg::relayRefusals()
{
    QFETCH(QString, userPassword);
    QFETCH(QString, plcName);
    QFETCH(int, error);

    PromptRecorder prompts;
    prompts.expectMessage(relayError(error));
    ModalDialogDriver driver(WatchdogMs);
    driver.expect<PLCConnectDlg>(
        [](PLCConnectDlg* dlg) {
            // After a refusal the form has to be usable again for another try.
            QVERIFY(ConnectDlgParts(dlg).tabs->isEnabled());
            dlg->reject();
        },
        [&](PLCConnectDlg* dlg) { return !dlg->isBusy() && prompts.count() == 1; });
    PLCConnectDlg dlg(mDemo.relay.url(), kRelayUser, userPassword, plcName, Enums::aut_Service, kServicePassword,
                      nullptr, true);
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    // The relay refuses before a controller object is created, unlike noAnswer(), where the caller
    // receives the object of the failed attempt.
    QVERIFY(!dlg.plc());
    // The trial client signed off.
    QTRY_COMPARE_WITH_TIMEOUT(mDemo.relay.sessionCount(), 0, WatchdogMs);
}

void TestConnectDlg::relayConnects()
{
    // The relay knows the device by its serial number, while name() must give the name set in the
    // controller.
    PLCConnectDlg dlg(mDemo.relay.url(), kRelayUser, kRelayPassword, kSerial, Enums::aut_Service, kServicePassword,
                      nullptr, true);
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    std::unique_ptr<PLCDb> plc(dlg.plc());
    QVERIFY(plc->isOnline());
    QCOMPARE(plc->connType(), Enums::ConnectionTecoRoute);
    QCOMPARE(plc->name(), kName);
}

void TestConnectDlg::deviceListErrorWord()
{
    // The relay answers the request for the list with an error word in place of the devices.
    mDemo.relay.addFault(PlcSimRelayServer::Fault::word(PlcSimRelayServer::SelectStep, "MANY_USERS_SIMULTANEOUSLY"));
    PromptRecorder prompts;
    prompts.expectMessage(relayError(TecoRouteComm::MANY_USERS_SIMULTANEOUSLY));
    // The last argument is left out, so the dialog does not connect by itself. The name "before"
    // is there to prove that a failed listing leaves the field alone.
    PLCConnectDlg dlg(mDemo.relay.url(), kRelayUser, kRelayPassword, QStringLiteral("before"), Enums::aut_User,
                      QString());
    ConnectDlgParts p(&dlg);
    dlg.show();
    // A chooser would block here: none may come.
    ModalDialogDriver driver(WatchdogMs);
    // The handler counts and rejects a chooser that should not appear, so a regression shows up as
    // a failed comparison instead of a blocked test.
    int choosers = 0;
    driver.expect<PLCSelectFromTecoRouteDlg>([&](PLCSelectFromTecoRouteDlg* c) {
        ++choosers;
        c->reject();
    });
    // The click runs the whole request and its prompt before it returns, so the checks can follow
    // directly.
    QTest::mouseClick(p.select(), Qt::LeftButton);
    QCOMPARE(choosers, 0);
    // The expected chooser did not come, so its entry is withdrawn from the driver.
    driver.clear();
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.prompts().first().parent, p.route);
    QCOMPARE(p.plcName()->text(), QStringLiteral("before"));
    QVERIFY(p.tabs->isEnabled());
    QVERIFY(p.connect->isEnabled());
}

void TestConnectDlg::chooseFromRelayList()
{
    // The device name starts empty, which keeps connect disabled until the chooser fills it in.
    PLCConnectDlg dlg(mDemo.relay.url(), kRelayUser, kRelayPassword, QString(), Enums::aut_Service,
                      kServicePassword);
    ConnectDlgParts p(&dlg);
    dlg.show();
    QVERIFY(!p.connect->isEnabled());

    QStringList listed;
    ModalDialogDriver driver(WatchdogMs);
    driver.expect<PLCSelectFromTecoRouteDlg>([&](PLCSelectFromTecoRouteDlg* chooser) {
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        auto* table = chooser->findChild<TecoRouteDeviceTable*>();
        // Only stored here and compared after the chooser has closed, where a failed check leaves
        // the test itself and not just the handler.
        listed = rowsOf(table->model());
        // The list is shown in reverse order, so the off-line controller is in row 0 and the demo
        // controller, listed first by the relay, in row 1.
        doubleClickCell(table, 1, 0);
        // If the double click did not choose the row, the chooser is closed here, so that the test
        // fails on its result instead of hanging.
        if (chooser->isVisible())
            chooser->reject();
    });
    // Clicked from the event loop, as a user would: the chooser's own mouse
    // events must not come inside the click on "Vybrat".
    QTimer::singleShot(0, p.select(), &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(driver.handled(), 1, WatchdogMs);
    QCOMPARE(listed, QStringList({kOffline + "|OFF-LINE|" + kOfflineDescription, kSerial + "|ON-LINE(green)|" + kName}));
    QCOMPARE(p.plcName()->text(), kSerial);
    QVERIFY(p.connect->isEnabled());
}

// ---- chooser -------------------------------------------------------------------------

void TestConnectDlg::chooser_data()
{
    // Each line is "state;name;description" as the relay sends it; rows is the expected table,
    // with the last line on top.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    // A state counts as on-line when it begins with 1, so "10" does and an empty state does not.
    // The input A, B, C, D comes out as D, C, B, A.
    QTest::newRow("states") << QStringList{"1;A;on", "0;B;off", ";C;none", "10;D;starts with 1"}
                            << QStringList{"D|ON-LINE(green)|starts with 1", "C|OFF-LINE|none", "B|OFF-LINE|off",
                                           "A|ON-LINE(green)|on"};
    // A line needs a name and at least three fields. "1;;nameless" has no name, "1;TWO" only two
    // fields and "garbage" one, so they are dropped. "0;X;" stays with an empty description, and
    // the fields after "desc" are ignored.
    QTest::newRow("skipped lines leave no rows")
        << QStringList{"1;;nameless", "1;TWO", "garbage", "0;X;", "1;Y;desc;more;fields"}
        << QStringList{"Y|ON-LINE(green)|desc", "X|OFF-LINE|"};
    QTest::newRow("only skipped lines") << QStringList{"1;", "x"} << QStringList{};
}

void TestConnectDlg::chooser()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);

    PLCSelectFromTecoRouteDlg dlg(nullptr, lines);
    auto* table = dlg.findChild<TecoRouteDeviceTable*>();
    QCOMPARE(rowsOf(table->model()), rows);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Jméno zařízení"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Stav"));
    QCOMPARE(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Popis"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Vybrat zařízení"));
}

void TestConnectDlg::chooserKeysAndDoubleClick()
{
    // Served as is by the relay, malformed lines included.
    mDemo.relay.setDeviceList("1;B;b\n\r0;;x\n\r1;A\n\r0;C;c\n\r1;D;d\n\r");
    // Fetches the list without a dialog. The device name "?" matches no device, so the client
    // stops in the Select state, where the list is available. The order matters: init() before
    // routeConnect(), the list before routeClose(), and quit() last.
    TecoRouteComm relay(mDemo.relay.url(), kRelayUser, kRelayPassword, QStringLiteral("?"), QString());
    relay.init();
    relay.routeConnect();
    QCOMPARE(int(relay.commState()), int(TecoRouteComm::Select));
    const QStringList lines = relay.getPlcItems();
    relay.routeClose();
    relay.quit();

    PLCSelectFromTecoRouteDlg dlg(nullptr, lines);
    auto* table = dlg.findChild<TecoRouteDeviceTable*>();
    auto* select = dlg.findChild<QPushButton*>(QStringLiteral("selectButton"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Of the five lines served, the one without a name and the one with two fields are dropped; B,
    // C and D remain, in reverse order.
    QCOMPARE(rowsOf(table->model()), QStringList({"D|ON-LINE(green)|d", "C|OFF-LINE|c", "B|ON-LINE(green)|b"}));
    // No row is current after opening, so there is nothing to choose yet.
    QVERIFY(!select->isEnabled());

    table->goToRow(0);
    QVERIFY(select->isEnabled());
    // The arrow keys wrap round: Up in row 0 leads to the last row, 2, and Down from there back to
    // row 0.
    QTest::keyClick(table, Qt::Key_Up);
    QCOMPARE(table->currentIndex(), table->model()->index(2, 0));
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 0);
    QTest::keyClick(table, Qt::Key_End);
    QCOMPARE(table->currentIndex().row(), 2);
    QTest::keyClick(table, Qt::Key_Home);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 1);

    // A double click on a row chooses it as "Vybrat" does.
    doubleClickCell(table, 2, 2);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The click was on the description "b" in the third column, but the name of the row is
    // returned.
    QCOMPARE(dlg.selectedName(), QStringLiteral("B"));
}

void TestConnectDlg::emptyChooser()
{
    PLCSelectFromTecoRouteDlg dlg(nullptr, {});
    auto* table = dlg.findChild<TecoRouteDeviceTable*>();
    auto* select = dlg.findChild<QPushButton*>(QStringLiteral("selectButton"));
    // Shows at each step whether the dialog has ended, which dlg.result() cannot, as it reads
    // Rejected before the end too.
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(table->model()->rowCount(), 0);
    QVERIFY(!select->isEnabled());
    // The button is disabled, so this click must have no effect; the empty spy below confirms it.
    select->click();
    // Escape in the empty table has no effect; "Storno" still cancels.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Escape);
    QVERIFY(finished.isEmpty());
    dlg.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(dlg.selectedName().isEmpty());
}

void TestConnectDlg::tecoRouteDlg()
{
    {
        TecoRouteDlg dlg;
        auto* uri = dlg.findChild<QLineEdit*>(QStringLiteral("uri"));
        QCOMPARE(uri->text(), QString::fromLatin1(TecoRouteComm::m_defaultUrl));
        dlg.show();
        // The text is no valid address on purpose: Escape has to discard it without a check and
        // without writing the setting.
        uri->setText(QStringLiteral("not checked at all"));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!appSettings.contains(QStringLiteral("tecoRouteUri")));
    }
    {
        TecoRouteDlg dlg;
        auto* uri = dlg.findChild<QLineEdit*>(QStringLiteral("uri"));
        dlg.show();
        uri->clear();
        dlg.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // An empty address is stored as a value of its own. The key has to exist, because an
        // absent key would bring back the default server.
        QVERIFY(appSettings.contains(QStringLiteral("tecoRouteUri")));
        QCOMPARE(appSettings.value(QStringLiteral("tecoRouteUri")).toString(), QString());
    }
    {
        appSettings.setValue(QStringLiteral("tecoRouteUri"), QStringLiteral("http://127.0.0.1:9"));
        TecoRouteDlg dlg;
        QCOMPARE(dlg.findChild<QLineEdit*>(QStringLiteral("uri"))->text(), QStringLiteral("http://127.0.0.1:9"));
        // The tab reads the same setting as the dialog, even when built on its own.
        TecoRouteTab tab;
        QCOMPARE(tab.findChild<QLineEdit*>(QStringLiteral("url"))->text(), QStringLiteral("http://127.0.0.1:9"));
    }
}

// ---- simulator -----------------------------------------------------------------------

void TestConnectDlg::simulatorDeviceLists_data()
{
    // A null file means that no list is passed; otherwise its bytes are written to disk and handed
    // to the simulator.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");

    // The option takes "name;description;state". A plain "Dvur;Statek u lesa" is on-line and gives
    // a leading 1, "offline" gives 0 with the empty description kept, and a bare name gets the
    // default description.
    QTest::newRow("controllers")
        << QStringList{"--relay-controller", "Dvur;Statek u lesa", "--relay-controller", "Chata;;offline",
                       "--relay-controller", "Sklep"}
        << QByteArray() << QStringList{"1;Dvur;Statek u lesa", "0;Chata;", "1;Sklep;kelmaris-plcsim"};
    // The list from the file replaces the one made from the controllers, so "Dvur" does not
    // appear. The empty line vanishes, but malformed lines such as "0;A" come through: it is the
    // chooser that drops those, not the client.
    QTest::newRow("verbatim list") << QStringList{"--relay-controller", "Dvur"}
                                   << QByteArray("1;;x\n\r0;A\n\r\n\r1;B;b;c")
                                   << QStringList{"1;;x", "0;A", "1;B;b;c"};
}

void TestConnectDlg::simulatorDeviceLists()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    if (!file.isNull()) {
        QFile list(dir.filePath(QStringLiteral("list.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(file);
        // Closed before the simulator starts, so that the buffered bytes are on disk when it reads
        // them.
        list.close();
        arguments << QStringLiteral("--relay-device-list") << list.fileName();
    }
    QProcess sim;
    // Port 0 lets the system pick free ports, so parallel runs do not collide. The address is
    // therefore known only from the output.
    sim.start(QStringLiteral(KELMARIS_PLCSIM_PATH),
              QStringList{"--port", "0", "--relay-port", "0", "--relay-user", "novak:heslo"} + arguments);
    QVERIFY(sim.waitForStarted(WatchdogMs));
    const QRegularExpression relayLine(QStringLiteral("TecoRoute relay on (http://\\S+)"));
    QString output;
    QElapsedTimer t;
    t.start();
    // The output is collected over several reads, since the line may come after other text. A
    // second without data is no failure while the process runs; the loop gives up when the process
    // has ended or the time limit is reached.
    while (!relayLine.match(output).hasMatch() && t.elapsed() < WatchdogMs) {
        if (!sim.waitForReadyRead(1000) && sim.state() != QProcess::Running)
            break;
        output += QString::fromUtf8(sim.readAllStandardOutput());
    }
    const QRegularExpressionMatch url = relayLine.match(output);
    // Prints everything the simulator wrote, so a start that failed can be explained from the test
    // log.
    QVERIFY2(url.hasMatch(), qPrintable(output + QString::fromUtf8(sim.readAllStandardError())));

    TecoRouteComm relay(url.captured(1), QStringLiteral("novak"), QStringLiteral("heslo"), QStringLiteral("?"),
                        QString());
    // The same sequence as in chooserKeysAndDoubleClick(), here against the separate process.
    relay.init();
    relay.routeConnect();
    QCOMPARE(int(relay.commState()), int(TecoRouteComm::Select));
    QCOMPARE(relay.lastError(), int(TecoRouteComm::HttpDataOk));
    QCOMPARE(relay.getPlcItems(), lines);
    relay.routeClose();
    relay.quit();
    // The simulator would go on serving, so it is killed, and its end is awaited before the
    // process object is used no further.
    sim.kill();
    QVERIFY(sim.waitForFinished(WatchdogMs));

    // A malformed controller stops the simulator at once.
    QProcess bad;
    // The third field "online" is not accepted, whereas "offline" is. The simulator must end by
    // itself with code 2 and name the option in its error output.
    bad.start(QStringLiteral(KELMARIS_PLCSIM_PATH),
              {"--port", "0", "--relay-port", "0", "--relay-controller", "X;y;online"});
    QVERIFY(bad.waitForFinished(WatchdogMs));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("--relay-controller"));
}

// Supplies main() for the class. The class is declared in a source file and not in a header, so
// the generated moc code has to be included after it.
KELMARIS_APP_TEST_MAIN(TestConnectDlg)
#include "tst_connectdlg.moc"
