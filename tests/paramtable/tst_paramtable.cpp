// The parameter and state table inside the real application object and main
// window, offscreen, against the in-process simulator: the model under
// QAbstractItemModelTester, flags, keys, the editors by kind with what reaches
// the controller's memory, the popups, the shared header layout and live
// values.

#include "AppSettings.h"
#include "AppTestMain.h"
#include "EditorDelegate.h"
#include "HeaderStateFit.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCStrParam.h"
#include "PLCStrParamTP_PHONENUM.h"
#include "PLCWPHONENUMEdit.h"
#include "PLCWParams.h"
#include "PLCWParamsDM.h"
#include "PLCWParamsTable.h"
#include "PLCWTPROGEdit.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PLCConnectDlg.h"
#include "MainWindowTabWidget.h"
#include "ModalDialogDriver.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "PopupPlacement.h"
#include "SimulatorConnect.h"
#include "TimeValidator.h"

#include <log4qt/logger.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Both passwords are stored into the simulator's content values in initTestCase and then used to
// connect and to log in, so the two uses have to agree.
const QString kServicePassword = QStringLiteral("2222");
const QString kUserPassword = QStringLiteral("1111");
// The connect timeout goes into the calls that open a connection. The watchdog is the upper bound
// of the polling waits; those return as soon as their condition holds, so a large value costs time
// only when a test fails.
constexpr int ConnectTimeoutMs = 5000;
constexpr int WatchdogMs = 20000;
// The service code by which writesTo and programPopup pick write telegrams out of the simulator's
// request log. Telegrams with another service code, such as readings, are not counted.
constexpr quint8 WriteNService = 0x0C;

// Paths are taken relative to the directory in KELMARIS_SOURCE_DIR. With the variable unset the
// prefix is empty, the path starts at the file system root, and readFile then usually finds
// nothing.
QString sourceFile(const QString& relative)
{
    return qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// A file that cannot be opened and an empty file both give an empty array, so the caller learns of
// a wrong path only when the content is parsed or searched.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The demo definition file with the kinds it lacks (an INT without limits,
// UDINT, RMADR, an enumeration without ITM_VIS, 17 status items, a one-day
// program, a folder of hidden values) under a device type of its own.
QByteArray fixtureFile()
{
    // The three files are merged as plain text, without an XML parser. QByteArray::replace does
    // nothing when its search text is absent, so the markers below must match the demo file byte
    // for byte, with indentation and line ends. If the demo file is reformatted, the X_ structures
    // are simply not there and the tests that look them up fail.
    QByteArray xml = readFile(sourceFile(QStringLiteral("data/deffiles/1F40/02050703.xml")));
    const QByteArray structures = readFile(sourceFile(QStringLiteral("tests/paramtable/fixture-structures.xml")));
    const QByteArray menu = readFile(sourceFile(QStringLiteral("tests/paramtable/fixture-menu.xml")));
    // replace changes every occurrence, so each place where the file names its device type this
    // way gets the fixture's type. initTestCase later reads the type back through
    // mLayout.deviceType() to open the offline controller.
    xml.replace("device=\"1F40\"", "device=\"1F4E\"");
    xml.replace("  <!-- ================================ states", structures + "  <!-- ================================ states");
    // The marker is the end tag just before the item of class ClassState. Putting the menu text in
    // front of that end tag makes the fixture items the last children of the element being closed,
    // which is why "Zkušební" is the fifth and last row of "Parametry" in modelUnderTester.
    xml.replace("    </ITEM>\n\n    <ITEM class=\"ClassState\">", menu + "    </ITEM>\n\n    <ITEM class=\"ClassState\">");
    return xml;
}

// The menu item of a structure, or the folder of a title, anywhere below `item`.
PLCMenuItem* find(PLCMenuItem* item, const QString& name, bool folder)
{
    // Searches depth first, the item itself before its children, so with equal names the first one
    // in menu order wins. With folder set, only items without a structure are compared, by title;
    // otherwise only items with a structure are, by structure name. A folder and a structure of
    // the same name are therefore never confused.
    if (!item)
        return nullptr;
    if (folder ? (!item->structure() && item->title() == name)
               : (item->structure() && item->structure()->name() == name))
        return item;
    for (PLCMenuItem* child : item->children()) {
        if (PLCMenuItem* found = find(child, name, folder))
            return found;
    }
    return nullptr;
}

// Tries the top-level items in turn. Folder titles are compared in the controller's current
// language, so the Czech names used by the tests are found only while that language is set; a test
// that switches it has to switch back.
PLCMenuItem* find(PLC* plc, const QString& name, bool folder)
{
    for (PLCMenuItem* root : plc->menu()->children()) {
        if (PLCMenuItem* found = find(root, name, folder))
            return found;
    }
    return nullptr;
}

// The tree line of the path of titles ("Parametry/Teplá voda").
QTreeWidgetItem* lineOf(PLCWidget* tab, const QString& path)
{
    // Goes down one tree level for each title: the first is looked up among the top-level lines,
    // each later one among the children of the line found before. "Parametry/Teplá voda" thus
    // means the child "Teplá voda" of the top line "Parametry". One title without a match makes
    // the whole result null.
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* found = nullptr;
    for (const QString& title : path.split(QLatin1Char('/'))) {
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = found ? found->child(i) : tree->topLevelItem(i);
            if (candidate->text(0) == title)
                next = candidate;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

// A popup editor becomes a shown, enabled window once the event loop has run.
bool popupShown(QWidget* popup)
{
    // The tests that click or type in a popup wait here first. All three conditions are needed: an
    // editor that is still a child of the table, hidden or disabled would not take the simulated
    // input as a user's window does. False comes back when the watchdog time runs out.
    return QTest::qWaitFor([popup] { return popup->isWindow() && popup->isVisible() && popup->isEnabled(); },
                           WatchdogMs);
}

Qt::Key keyOf(const QString& name)
{
    // Turns the key names of the data tables into Qt keys. A name missing here becomes Key_unknown
    // and not an error, so a new name used in a data row must be added to this table as well.
    static const QHash<QString, Qt::Key> keys = {
        {QStringLiteral("Up"), Qt::Key_Up},         {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Home"), Qt::Key_Home},     {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Backspace"), Qt::Key_Backspace},
        {QStringLiteral("Tab"), Qt::Key_Tab},       {QStringLiteral("Escape"), Qt::Key_Escape},
    };
    return keys.value(name, Qt::Key_unknown);
}

// A page in a plain container with a tree and a line edit beside it.
struct Rig
{
    // Owns everything in the rig. The layout makes the tree, the line edit and the page children
    // of the container, so they die with it and the raw pointers below are good only as long as
    // the rig lives. Destroying a rig also destroys its page, which headerStateShared uses to have
    // the column layout stored.
    std::unique_ptr<QWidget> container;
    QTreeWidget* tree = nullptr;
    // A place outside the table to move the focus to, which commits or closes an open editor the
    // way a click elsewhere in the window would.
    QLineEdit* elsewhere = nullptr;
    PLCWParams* page = nullptr;

    PLCWParamsTable* table() const { return page->table(); }
    PLCWParamsDM* model() const { return page->model(); }
    QString folderTitle() const { return page->folder() ? page->folder()->title() : QString(); }
    // Scans the value column for the state of that name. Folder rows have no state and are passed
    // over; a name that is not in the shown folder gives an invalid index. The result is a plain
    // QModelIndex, so calling this again after a model reset gives the index that is current then.
    QModelIndex valueIndex(const QString& name) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QModelIndex i = model()->index(row, PLCWParamsDM::ColValue);
            PLCStrState* s = PLCWParamsDM::stateOf(i);
            if (s && s->name() == name)
                return i;
        }
        return QModelIndex();
    }
};

} // namespace

// All test functions share one simulator, one online controller, one offline controller and one
// main window, set up in initTestCase. Tests change simulator values and mostly leave them
// changed, and QtTest runs the slots in the order of their declaration, so a new or moved test can
// alter what later ones start from. The usual path is showPage, then openEditor, then a check of
// the controller's memory with simText and of the number of writes with writesTo.
class TestParamTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void simulatorReadBack_data();
    void simulatorReadBack();
    void modelUnderTester();
    void flags_data();
    void flags();
    void compareColoursAndColumn();
    void pageParts();
    void keys_data();
    void keys();
    void mouseAndButton();
    void editors_data();
    void editors();
    void limitToolTips_data();
    void limitToolTips();
    void selectionWithoutFocus();
    void choices_data();
    void choices();
    void dates();
    void valueValidity_data();
    void valueValidity();
    void timeValidator_data();
    void timeValidator();
    void phonePopup();
    void phonePopupSizes();
    void programPopup();
    void offlinePopups();
    void popupKeptOnScreen();
    void headerStateShared();
    void fitShowsWholeValues_data();
    void fitShowsWholeValues();
    void liveValues();
    void openEditorKeepsTheUsersValue();
    void keysWithTree_data();
    void keysWithTree();
    void endToEnd();

private:
    // Unlike showPage, which hosts a page in a bare container, this opens a whole device tab in
    // the main window over a connection of its own. Each test that uses it ends with
    // closeDeviceTabs.
    PLCWidget* openDeviceTab();
    void closeDeviceTabs();
    std::unique_ptr<Rig> showPage(PLCDb* plc, const QString& folder, bool isParams, const QString& select = QString());
    QString simText(const QString& target);
    bool setSim(const QString& target, const QString& value);
    // Writes through another parameter and waits until the simulator holds
    // it: every write queued before has then been carried out.
    void barrier();
    int writesTo(const QString& name);
    QWidget* openEditor(Rig& rig, const QString& name);

    // Runs inside the test process. The tests reach its memory and request log directly through
    // engine(), while the controllers talk to it over a port on the local host.
    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    // The simulator is given only the path of this directory, so the directory has to exist for as
    // long as the simulator may serve files from it. QTemporaryDir removes it when the test object
    // is destroyed.
    QTemporaryDir mSdCard;
    std::unique_ptr<MainWindow> mWindow;
    // Owned by the test object and deleted by hand in cleanupTestCase, ahead of the window and the
    // simulator.
    PLCDb* mPlc = nullptr;
    std::unique_ptr<PLCDb> mOffline;
    // The value barrier() wrote last. It switches between 5 and 6, so two barriers in a row never
    // write the same number.
    double mBarrierValue = 5;
};

// The order matters: the definition file, the identification, the values and the passwords are all
// in the simulator before it starts, and only then does a controller connect and read them. QtTest
// runs no test function when this one fails, so the later tests can rely on both controllers being
// there.
void TestParamTable::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QString error;
    QVERIFY2(mLayout.load(fixtureFile(), &error), qPrintable(error));
    QVERIFY2(mLayout.installOnSdCard(mSdCard.path(), &error), qPrintable(error));
    mSim.engine().setSdCardDir(mSdCard.path());
    QVERIFY2(mLayout.applyIdentification(mSim.engine(), &error), qPrintable(error));
    QList<QPair<QString, QString>> values;
    QVERIFY2(PlcSimDefLayout::parseValues(readFile(sourceFile(QStringLiteral("data/demo-values.txt"))), &values,
                                          &error),
             qPrintable(error));
    // Values for the fixture's own structures, and two that override the demo. 13 is binary 1101,
    // so bits 0, 2 and 3 are set and only the item of value 1 is hidden; the rows for MODE in
    // choices_data depend on that. X_PROG96 gets only its first four bits here.
    values += {
        {QStringLiteral("PAR_NAME"), QStringLiteral("Demo TQ")},
        {QStringLiteral("MODE.ITM_VIS"), QStringLiteral("13")}, // bit 1 ("Zima", the current value) clear
        {QStringLiteral("X_INT_FREE"), QStringLiteral("7")},
        {QStringLiteral("X_UDINT"), QStringLiteral("1")},
        {QStringLiteral("X_RMADR"), QStringLiteral("1,2,3,4")},
        {QStringLiteral("X_ENUM_ALL"), QStringLiteral("0")},
        {QStringLiteral("X_PHONE17.PHONENUMBER"), QStringLiteral("+420777000111")},
        {QStringLiteral("X_PROG96"), QStringLiteral("1,1,0,0")},
    };
    QVERIFY2(mLayout.applyValues(mSim.engine(), values, &error), qPrintable(error));
    const QList<QPair<QString, QString>> contents = {
        {QStringLiteral("ContentSerialNumber"), QStringLiteral("12345678")},
        {QStringLiteral("ContentPasswordUser"), kUserPassword},
        {QStringLiteral("ContentPasswordService"), kServicePassword},
        {QStringLiteral("ContentPasswordMasterService"), QStringLiteral("3333")},
        {QStringLiteral("ContentPasswordFactory"), QStringLiteral("4444")},
    };
    for (const auto& v : contents)
        QVERIFY2(mLayout.setContentValue(mSim.engine(), v.first, v.second, &error), qPrintable(error));
    QVERIFY(mSim.start());

    mWindow = std::make_unique<MainWindow>();
    mPlc = new PLCDb;
    // Connects with the service password stored above, so the level of the shared controller is
    // aut_Service. Tests that log in lower, as modelUnderTester does, have to return to it.
    QVERIFY2(mPlc->connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                                 ConnectTimeoutMs, false, true),
             qPrintable(QString::number(mPlc->lastError())));
    // Connecting queues the first reading of every structure; the values
    // come in after it has returned.
    QTRY_COMPARE_WITH_TIMEOUT(mPlc->paramByName(QStringLiteral("DHW_SETPOINT"))->formatedValue(false),
                              QStringLiteral("48,5"), WatchdogMs);

    // The same controller without a connection, from the definition file
    // that connecting has cached.
    mOffline = std::make_unique<PLCDb>();
    // Has to follow the connection above, because the cached file is looked up by device type and
    // software version and is there only once a controller of that type has been connected.
    QVERIFY(mOffline->openOffline(mLayout.deviceType(), mLayout.softwareVersion()));
    // No password is checked here: without a connection the level is set directly, to the same one
    // as the online controller.
    mOffline->setAuthorization(Enums::aut_Service);
    QVERIFY(!mOffline->isOnline());
}

void TestParamTable::cleanupTestCase()
{
    // The controllers and the window go before the simulator stops, so no client is still
    // connected to it when it shuts down.
    mOffline.reset();
    delete mPlc;
    mPlc = nullptr;
    mWindow.reset();
    mSim.stop();
}

void TestParamTable::init()
{
    // init runs before each test function and each of its data rows. Dropping the stored column
    // layout makes every one start with freshly fitted columns; without this, the widths left by
    // one test would decide what is visible, and so what pixels and sizes are measured, in the
    // next.
    appSettings.remove(PLCWParams::SettingsKey);
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::ERROR_INT);
}

// Builds the page as a window of its own, 900 by 500 pixels, with a tree and a line edit as places
// the focus can go. `folder` is a title in the current language, and `select`, if given, names the
// state whose row becomes the current one. The tree must exist before the page, which takes it in
// its constructor.
std::unique_ptr<Rig> TestParamTable::showPage(PLCDb* plc, const QString& folder, bool isParams, const QString& select)
{
    auto rig = std::make_unique<Rig>();
    rig->container = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(rig->container.get());
    rig->tree = new QTreeWidget;
    rig->elsewhere = new QLineEdit;
    layout->addWidget(rig->tree);
    layout->addWidget(rig->elsewhere);
    PLCMenuItem* item = find(plc, folder, true);
    PLCStrState* state = select.isEmpty() ? nullptr : plc->stateByName(select);
    // The page is created without a parent and becomes a child of the container when it is added
    // to the layout two lines on, so the container deletes it.
    rig->page = new PLCWParams(plc, rig->tree, item, state, isParams, nullptr, nullptr);
    layout->addWidget(rig->page, 1);
    rig->container->resize(900, 500);
    rig->container->show();
    // Keyboard focus and the focused look of a cell exist only in an active window. If activation
    // fails, a warning is logged and the test goes on, so a later failure about focusWidget() may
    // have its cause here.
    QApplication::setActiveWindow(rig->container.get());
    if (!QTest::qWaitForWindowActive(rig->container.get()))
        qWarning("container not active");
    return rig;
}

// Reads the simulator's memory directly, without the protocol or the controller object, so it
// shows what really arrived. A failed look-up returns its message as text; it does not match an
// expected value, and the reason appears in the output of the failed comparison.
QString TestParamTable::simText(const QString& target)
{
    QString text;
    QString error;
    if (!mLayout.textValue(mSim.engine(), target, &text, &error))
        return QStringLiteral("error: ") + error;
    return text;
}

// Changes the simulator's memory behind the controller's back, as a change made at the device
// would. The controller object learns of it only with its next reading, which is why the tests on
// live values register an update period first.
bool TestParamTable::setSim(const QString& target, const QString& value)
{
    QString error;
    const bool ok = mLayout.setValue(mSim.engine(), target, value, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

void TestParamTable::barrier()
{
    // The new value always differs from the last one, so the wait below can end only when this
    // very write has arrived. With a constant value, the text left by the previous barrier would
    // satisfy it at once.
    mBarrierValue = mBarrierValue == 5 ? 6 : 5;
    // DHW_HYST is used up by this: its value in the simulator is 5 or 6 after a barrier. A test
    // that wants to show DHW_HYST itself unwritten cannot use barrier() for it. On a timeout the
    // macro marks the test as failed but returns from this helper only, so the caller runs on.
    mPlc->paramByName(QStringLiteral("DHW_HYST"))->setValue(mBarrierValue);
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("DHW_HYST")), QString::number(mBarrierValue), WatchdogMs);
}

// Counts the write telegrams since the last clearRequests() that touch any byte of the structure,
// including writes to a single item of it. An unknown name or address gives -1, which differs from
// both 0 and 1, so a misspelt name cannot pass as "nothing written".
int TestParamTable::writesTo(const QString& name)
{
    const PlcSimDefLayout::Structure* s = mLayout.structure(name);
    if (!s)
        return -1;
    quint8 reg = 0;
    quint16 offset = 0;
    if (!PlcSimDefLayout::memoryArea(s->location, s->address, s->size, &reg, &offset))
        return -1;
    int count = 0;
    for (const PlcSimRequest& r : mSim.engine().requests()) {
        for (const PlcSimTelegram& t : r.telegrams) {
            // The test for two overlapping half-open ranges in the same memory area. For a
            // structure at offset 100 with size 4, a telegram of 4 bytes at 96 ends at 100 and
            // does not count, while one byte at 103 does. Without the area check, equal offsets in
            // different areas would be mixed up.
            if (t.service() == WriteNService && t.reg() == reg && t.offset() < offset + s->size
                && t.offset() + t.length() > offset)
                ++count;
        }
    }
    return count;
}

// Opens the editor the way a user does, by making the value cell current and pressing Return. The
// result is null when the folder has no such row or when Return opens no editor, and callers check
// it through qobject_cast to the editor class they expect.
QWidget* TestParamTable::openEditor(Rig& rig, const QString& name)
{
    const QModelIndex index = rig.valueIndex(name);
    if (!index.isValid())
        return nullptr;
    rig.table()->setCurrentCell(index.row(), PLCWParamsDM::ColValue);
    QTest::keyClick(rig.table(), Qt::Key_Return);
    // Popup editors are found here too: although they become windows of their own, the table still
    // knows them as the widget of this index.
    return rig.table()->indexWidget(index);
}

// ---- simulator ---------------------------------------------------------------------

void TestParamTable::simulatorReadBack_data()
{
    // `value` is what is written and `text` what must be read back, and the two forms can differ:
    // an address goes in with dots and comes out with commas, a time goes in as hh:mm:ss and comes
    // out in milliseconds. A target may also be a single item of a structure, as in
    // CURVE_SHIFT.MN_VAL.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("REAL") << "T_RETURN" << "33.25" << "33.25";
    QTest::newRow("INT") << "CURVE_SHIFT.MN_VAL" << "-10" << "-10";
    // 4 minutes 30 seconds are 240000 + 30000 = 270000 milliseconds.
    QTest::newRow("TIME") << "DEFROST_TIME" << "00:04:30" << "270000";
    QTest::newRow("USINT array") << "IP_ADDR" << "192.168.1.50" << "192,168,1,50";
    QTest::newRow("STRING") << "PAR_NAME" << "Demo TQ" << "Demo TQ";
    QTest::newRow("DT") << "HOLIDAY_START" << "2026-12-24T08:00:00" << "2026-12-24T08:00:00";
    QTest::newRow("DATE") << "SERVICE_DATE" << "2026-09-15T00:00:00Z" << "2026-09-15T00:00:00Z";
    QTest::newRow("BOOL bit") << "COMPRESSOR" << "1" << "1";
    // A list shorter than the array leaves the remaining bits at zero: two given ones and two
    // given zeros come back as "1,1" with 94 zeros behind it, 96 bits in all.
    QTest::newRow("BOOL bits") << "X_PROG96" << "1,1,0,0"
                               << "1,1" + QString(",0").repeated(94);
}

void TestParamTable::simulatorReadBack()
{
    QFETCH(QString, target);
    QFETCH(QString, value);
    QFETCH(QString, text);
    // Read before writing, so that the check below also covers the first reading of the target and
    // not only the text just set.
    const QString before = simText(target);
    QVERIFY(setSim(target, value));
    QCOMPARE(simText(target), text);
    QVERIFY(!before.startsWith(QLatin1String("error")));
    QString error;
    QString out;
    // An unknown name must be reported as an error with a message. simText depends on this to tell
    // a failed look-up from an empty value.
    QVERIFY(!mLayout.textValue(mSim.engine(), QStringLiteral("NO_SUCH"), &out, &error));
    QVERIFY(!error.isEmpty());
}

// ---- model -------------------------------------------------------------------------

void TestParamTable::modelUnderTester()
{
    auto rig = showPage(mPlc, QStringLiteral("Parametry"), true);
    // From here on the tester checks each signal of the model against the rules of
    // QAbstractItemModel and reports a breach as a test failure, so the steps that follow matter
    // even where nothing is compared after them.
    QAbstractItemModelTester tester(rig->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList rows;
    for (int row = 0; row < rig->model()->rowCount(); ++row)
        rows << rig->model()->index(row, PLCWParamsDM::ColTitle).data().toString();
    QCOMPARE(rows.join(QLatin1Char('|')), QStringLiteral("Topení|Teplá voda|Zařízení|Servis|Zkušební"));
    QCOMPARE(rig->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Porovnávaná hodnota"));
    QVERIFY(!rig->model()->headerData(0, Qt::Vertical).isValid());

    // Folder changes.
    for (const QString& folder : {QStringLiteral("Teplá voda"), QStringLiteral("Servis"), QStringLiteral("Zkušební")})
        rig->model()->setFolder(find(mPlc, folder, true));

    // A log-in at a lower level hides the service folder and its rows.
    rig->model()->setFolder(find(mPlc, QStringLiteral("Parametry"), true));
    // The rows change once the log-in has been processed, hence the wait: four rows without
    // "Servis", five again at service level. The second log-in is also needed by every later test,
    // as they share this controller.
    QVERIFY(mPlc->login(Enums::aut_User, kUserPassword));
    QTRY_COMPARE_WITH_TIMEOUT(rig->model()->rowCount(), 4, WatchdogMs);
    QVERIFY(mPlc->login(Enums::aut_Service, kServicePassword));
    QTRY_COMPARE_WITH_TIMEOUT(rig->model()->rowCount(), 5, WatchdogMs);

    // A comparison started and ended.
    rig->model()->setFolder(find(mPlc, QStringLiteral("Teplá voda"), true));
    // The empty PLC is set and taken away with no step between, so the tester sees the start and
    // the end of a comparison back to back on a folder of values.
    mPlc->setCompareToPLC(new PLC, Enums::ClassParams);
    mPlc->setCompareToPLC(nullptr, Enums::ClassParams);

    // The controller's language: the texts of every row are announced anew,
    // once the controller it is compared with (whose values fill the compared
    // column) has taken the language too.
    auto* compared = new PLC;
    mPlc->setCompareToPLC(compared, Enums::ClassParams);
    // Every shown row, from the title to the unit.
    int announced = 0;
    // Filled inside the signal handler, so it holds the language the compared controller had at
    // the moment of the announcement. Reading it only afterwards would not show which of the two
    // came first.
    QLocale comparedLocale;
    const QMetaObject::Connection watch = connect(
        rig->model(), &QAbstractItemModel::dataChanged, this,
        [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            // Only a range from the first row to the last, and from the title column or one before
            // it through to the unit, counts as the announcement. A single changed value also
            // emits dataChanged and must not raise the counter.
            if (topLeft.row() == 0 && bottomRight.row() == rig->model()->rowCount() - 1
                && topLeft.column() <= PLCWParamsDM::ColTitle && bottomRight.column() == PLCWParamsDM::ColUnit) {
                ++announced;
                comparedLocale = compared->locale();
            }
        });
    mPlc->applyLocale(QLocale(QStringLiteral("en")));
    QTRY_COMPARE_WITH_TIMEOUT(announced, 1, WatchdogMs);
    // Disconnected before the language is set back, because that would announce the texts once
    // more and change the counter and the locale being checked.
    disconnect(watch);
    QCOMPARE(comparedLocale, QLocale(QStringLiteral("en")));
    // Czech has to be restored for the rest of the run: the folders are looked up by their Czech
    // titles and the expected numbers use the decimal comma.
    mPlc->applyLocale(QLocale(QStringLiteral("cs")));
    mPlc->setCompareToPLC(nullptr, Enums::ClassParams);

    // Streaming values on a state page.
    auto states = showPage(mPlc, QStringLiteral("Teploty"), false);
    QAbstractItemModelTester stateTester(states->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    PLCStructure* tOut = mPlc->structureByName(QStringLiteral("T_OUT"));
    // Asks for a reading every 100 ms for as long as the handle is registered. Without it a value
    // changed in the simulator would not reach the page.
    const uint handle = tOut->registerUpdatePeriod(100);
    QSignalSpy changed(states->model(), &QAbstractItemModel::dataChanged);
    // Each value is waited for before the next is set, so none can be skipped between two
    // readings. The point is replaced by a comma for the comparison: "-3.5" must show as "-3,5".
    for (const char* v : {"1.5", "2.5", "-3.5"}) {
        QVERIFY(setSim(QStringLiteral("T_OUT"), QLatin1String(v)));
        QTRY_COMPARE_WITH_TIMEOUT(states->valueIndex(QStringLiteral("T_OUT")).data().toString(),
                                  QString(QLatin1String(v)).replace(QLatin1Char('.'), QLatin1Char(',')), WatchdogMs);
    }
    tOut->unregisterUpdatePeriod(handle);
    // A visibility change on the folder may reset the model meanwhile, which
    // shows a value without its own dataChanged.
    QVERIFY(changed.count() >= 1);
    // A new value is announced for its whole row, columns 0 to 4, and not for the value cell
    // alone, since a change of value can also change the colour of the other cells when a
    // comparison is on.
    for (const QList<QVariant>& args : qAsConst(changed)) {
        QCOMPARE(args.at(0).toModelIndex().column(), 0);
        QCOMPARE(args.at(1).toModelIndex().column(), 4);
    }
}

void TestParamTable::flags_data()
{
    // The expectation in short: parameters with plain editors can be edited only online, while the
    // week program and the phone number stay editable offline because their popups then open
    // read-only, as offlinePopups shows. States and folder rows are never editable.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name"); // empty: the first folder row
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("isParams");
    QTest::addColumn<bool>("editable");

    QTest::newRow("REAL online") << "Teplá voda" << "DHW_SETPOINT" << true << true << true;
    QTest::newRow("REAL offline") << "Teplá voda" << "DHW_SETPOINT" << false << true << false;
    QTest::newRow("program online") << "Teplá voda" << "DHW_PROGRAM" << true << true << true;
    QTest::newRow("program offline") << "Teplá voda" << "DHW_PROGRAM" << false << true << true;
    QTest::newRow("phone offline") << "Zařízení" << "SMS_PHONE" << false << true << true;
    QTest::newRow("string offline") << "Zařízení" << "PAR_NAME" << false << true << false;
    QTest::newRow("state online") << "Teploty" << "T_OUT" << true << false << false;
    QTest::newRow("state offline") << "Provoz" << "PUMP" << false << false << false;
    QTest::newRow("folder row online") << "Parametry" << "" << true << true << false;
    QTest::newRow("folder row, states") << "Stavy" << "" << true << false << false;
}

void TestParamTable::flags()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, online);
    QFETCH(bool, isParams);
    QFETCH(bool, editable);

    PLCDb* plc = online ? mPlc : mOffline.get();
    // The model is built directly on the stack, without page or table, so the flags are checked
    // free of the view.
    PLCWParamsDM model(plc, find(plc, folder, true), isParams);
    int row = 0;
    if (!name.isEmpty()) {
        // indexOf gives an invalid index, with row -1, for a state that is not in the folder; the
        // check on the next line catches that before the row is used.
        row = model.indexOf(plc->stateByName(name)).row();
        QVERIFY(row >= 0);
    } else {
        QVERIFY(PLCWParamsDM::folderOf(model.index(0, 0)));
    }
    for (int column = 0; column < PLCWParamsDM::ColumnCount; ++column) {
        const Qt::ItemFlags f = model.flags(model.index(row, column));
        // Only the value column can be selected, so the current cell of the table is in the column
        // where editing happens. The other cells stay enabled, though, so that they are not drawn
        // greyed out.
        QCOMPARE(bool(f & Qt::ItemIsSelectable), column == PLCWParamsDM::ColValue);
        QCOMPARE(bool(f & Qt::ItemIsEditable), column == PLCWParamsDM::ColValue && editable);
        QVERIFY(f & Qt::ItemIsEnabled);
    }
}

void TestParamTable::compareColoursAndColumn()
{
    auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    QVERIFY(rig->table()->isColumnHidden(PLCWParamsDM::ColCompared));
    const QModelIndex setpoint = rig->valueIndex(QStringLiteral("DHW_SETPOINT"));
    QVERIFY(!setpoint.data(Qt::ForegroundRole).isValid());

    // The same controller read again, with one value changed on our side and
    // one structure missing there.
    auto* other = new PLCDb;
    QVERIFY(other->connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                                 ConnectTimeoutMs, false, false));
    // Communication ends before the value below is changed, so no further reading from the
    // simulator can replace the 12.0 with the value held there.
    other->stopCommunication();
    other->paramByName(QStringLiteral("DHW_HYST"))->setItemValue(PLCItemNames::VAL, 12.0, false);
    QSignalSpy reset(rig->model(), &QAbstractItemModel::modelReset);
    // Starts the comparison, which must show the hidden column and reset the model. DHW_HYST now
    // differs and is red in every column, while DHW_SETPOINT is equal on both sides and has no
    // colour of its own.
    mPlc->setCompareToPLC(other, Enums::ClassParams);
    QVERIFY(!rig->table()->isColumnHidden(PLCWParamsDM::ColCompared));
    QVERIFY(reset.count() >= 1);

    const QModelIndex hyst = rig->valueIndex(QStringLiteral("DHW_HYST"));
    for (int column = 0; column < PLCWParamsDM::ColumnCount; ++column)
        QCOMPARE(hyst.siblingAtColumn(column).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(hyst.siblingAtColumn(PLCWParamsDM::ColCompared).data().toString(), QStringLiteral("12,0"));
    QVERIFY(!setpoint.data(Qt::ForegroundRole).isValid());
    QCOMPARE(setpoint.siblingAtColumn(PLCWParamsDM::ColCompared).data().toString(),
             setpoint.data().toString());

    // Against an empty controller every structure is new: green, column 3 empty.
    mPlc->setCompareToPLC(new PLC, Enums::ClassParams);
    QCOMPARE(setpoint.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 187, 0));
    QVERIFY(!setpoint.siblingAtColumn(PLCWParamsDM::ColCompared).data().isValid());

    // The count so far is remembered because several resets have already been seen; only one more
    // shows that ending the comparison resets the model as well. Ending it also gives the shared
    // controller back in its normal state.
    const int resets = reset.count();
    mPlc->setCompareToPLC(nullptr, Enums::ClassParams);
    QVERIFY(rig->table()->isColumnHidden(PLCWParamsDM::ColCompared));
    QVERIFY(reset.count() > resets);
    QVERIFY(!setpoint.data(Qt::ForegroundRole).isValid());
}

void TestParamTable::pageParts()
{
    auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    QCOMPARE(rig->page->pathLabel()->text(), QStringLiteral("Parametry  »  Teplá voda"));
    QVERIFY(rig->page->pathLabel()->font().bold());
    QCOMPARE(rig->page->folderUpButton()->size(), QSize(26, 26));
    QCOMPARE(rig->page->folderUpButton()->toolTip(), QStringLiteral("O úroveň výš (Backspace)"));
    QVERIFY(rig->page->folderUpButton()->isEnabled());

    // Writes a tool bar as one string of object names with "-" for each separator, so that a
    // single comparison covers content, order and grouping.
    auto texts = [](QToolBar* bar) {
        QStringList t;
        for (QAction* a : bar->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return t.join(QLatin1Char('|'));
    };
    QCOMPARE(texts(rig->page->toolBar()),
             QStringLiteral("actPLCParamBackup|actPLCParamFullBackup|actPLCParamBackupDelete|actPLCParamRestore|-"
                            "|actPLCParamCompare|actPLCParamCompareEnd|-|actPLCParamAndStateReload|-"
                            "|actPLCParamPrint"));
    auto stateBar = showPage(mPlc, QStringLiteral("Teploty"), false);
    QCOMPARE(texts(stateBar->page->toolBar()),
             QStringLiteral("actPLCStateBackup|actPLCStateBackupDelete|-|actPLCStateCompare|actPLCStateCompareEnd"
                            "|-|actPLCParamAndStateReload|-|actPLCStatePrint"));
    // Offline only what works without a connection is left: deleting a backup and printing.
    auto offline = showPage(mOffline.get(), QStringLiteral("Teplá voda"), true);
    QCOMPARE(texts(offline->page->toolBar()), QStringLiteral("actPLCParamBackupDelete|-|actPLCParamPrint"));

    // Roles of a value row and of a folder row.
    const QModelIndex program = rig->valueIndex(QStringLiteral("DHW_PROGRAM"));
    QCOMPARE(program.data(Qt::SizeHintRole).toSize(), QSize(16, 16));
    QVERIFY(!program.data(Qt::DecorationRole).value<QPixmap>().isNull());
    // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128).
    QCOMPARE(program.data(Qt::TextAlignmentRole).toInt(), 130);
    QVERIFY(program.data(Qt::WhatsThisRole).toString().startsWith(QStringLiteral("Čtvrthodiny")));
    QVERIFY(!program.siblingAtColumn(0).data(Qt::TextAlignmentRole).isValid());
    QCOMPARE(rig->valueIndex(QStringLiteral("DHW_SETPOINT")).siblingAtColumn(4).data().toString(),
             QStringLiteral("°C"));
    // The edit role gives the plain number, while the display role gives a text in the
    // controller's language, "48,5" in Czech.
    QCOMPARE(rig->valueIndex(QStringLiteral("DHW_SETPOINT")).data(Qt::EditRole).toDouble(), 48.5);

    // A selected folder cell with focus is filled yellow; a selected value
    // cell that cannot be edited white.
    auto parent = showPage(mPlc, QStringLiteral("Parametry"), true);
    QVERIFY(parent->table()->setCurrentCell(1, PLCWParamsDM::ColValue).isValid());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(parent->table()), WatchdogMs);
    // Takes one pixel near the lower left corner of the current cell, two pixels in from each
    // edge. Values are aligned to the right, so a text of ordinary length does not reach this spot
    // and the colour found is the cell's background.
    auto pixelAt = [](PLCWParamsTable* table) {
        const QRect cell = table->visualRect(table->currentIndex());
        return table->viewport()->grab().toImage().pixelColor(cell.left() + 2, cell.bottom() - 2);
    };
    QCOMPARE(pixelAt(parent->table()), QColor(Qt::yellow));
    auto states = showPage(mPlc, QStringLiteral("Teploty"), false);
    QVERIFY(states->table()->setCurrentCell(0, PLCWParamsDM::ColValue).isValid());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(states->table()), WatchdogMs);
    QCOMPARE(pixelAt(states->table()), QColor(Qt::white));

    // A stored backup without controller: the toolbar alone.
    PLCWParams bare(nullptr, nullptr, nullptr, nullptr, true, nullptr, nullptr);
    QVERIFY(!bare.table());
    QVERIFY(bare.folderUpButton()->isHidden());

    // A language change sets the tool tip again.
    rig->page->folderUpButton()->setToolTip(QString());
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(rig->page, &change);
    QCOMPARE(rig->page->folderUpButton()->toolTip(), QStringLiteral("O úroveň výš (Backspace)"));
}

void TestParamTable::keys_data()
{
    // `keys` is a list of names for keyOf, separated by "|" and pressed in turn. Rows count from
    // 0, and -1 means that no row is current, which is the case only in the empty folder.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expFolder");
    QTest::addColumn<int>("expRow");
    QTest::addColumn<QString>("focus");

    QTest::newRow("down") << "Teplá voda" << 1 << "Down" << "Teplá voda" << 2 << "table";
    // "Teplá voda" has five rows, 0 to 4, so Down on row 4 wraps to 0 and Up on row 0 wraps to 4.
    QTest::newRow("down wraps") << "Teplá voda" << 4 << "Down" << "Teplá voda" << 0 << "table";
    QTest::newRow("up wraps") << "Teplá voda" << 0 << "Up" << "Teplá voda" << 4 << "table";
    QTest::newRow("home") << "Teplá voda" << 3 << "Home" << "Teplá voda" << 0 << "table";
    QTest::newRow("end") << "Teplá voda" << 1 << "End" << "Teplá voda" << 4 << "table";
    // "Teplá voda" is the second row of "Parametry", so leaving it makes row 1 current whatever
    // row was current inside. In "into and out" below, Down moves inside "Servis", and Backspace
    // still lands on row 3, the line of "Servis".
    QTest::newRow("backspace onto the folder left") << "Teplá voda" << 3 << "Backspace" << "Parametry" << 1
                                                    << "table";
    QTest::newRow("return into a folder") << "Parametry" << 2 << "Return" << "Zařízení" << 0 << "table";
    QTest::newRow("into and out") << "Parametry" << 3 << "Return|Down|Backspace" << "Parametry" << 3 << "table";
    QTest::newRow("tab to the tree") << "Teplá voda" << 2 << "Tab" << "Teplá voda" << 2 << "tree";
    QTest::newRow("escape to the tree") << "Teplá voda" << 2 << "Escape" << "Teplá voda" << 2 << "tree";
    QTest::newRow("top folder") << "Parametry" << 0 << "Backspace" << "Parametry" << 0 << "table";
    QTest::newRow("empty folder") << "Prázdná" << -1 << "Down|Return|Backspace" << "Prázdná" << -1 << "table";
}

void TestParamTable::keys()
{
    QFETCH(QString, folder);
    QFETCH(int, row);
    QFETCH(QString, keys);
    QFETCH(QString, expFolder);
    QFETCH(int, expRow);
    QFETCH(QString, focus);

    // The keys go to the same table throughout: entering or leaving a folder here changes the
    // content of the page and not the page itself. The device tab with a real tree is covered by
    // keysWithTree.
    auto rig = showPage(mPlc, folder, true);
    if (row >= 0)
        QVERIFY(rig->table()->setCurrentCell(row, PLCWParamsDM::ColValue).isValid());
    else
        QCOMPARE(rig->model()->rowCount(), 0);
    rig->table()->setFocus();
    for (const QString& key : keys.split(QLatin1Char('|')))
        QTest::keyClick(rig->table(), keyOf(key));

    QCOMPARE(rig->folderTitle(), expFolder);
    QCOMPARE(rig->table()->currentIndex().row(), expRow);
    if (expRow >= 0)
        QCOMPARE(rig->table()->currentIndex().column(), int(PLCWParamsDM::ColValue));
    // The button follows the menu: it is enabled exactly when the folder shown has a parent item.
    QCOMPARE(rig->page->folderUpButton()->isEnabled(), find(mPlc, expFolder, true)->parentItem() != nullptr);
    QWidget* expected = focus == QLatin1String("tree") ? static_cast<QWidget*>(rig->tree)
                                                       : static_cast<QWidget*>(rig->table());
    // The focus may move only after the event loop has run, hence the wait, whereas folder and row
    // are checked directly after the last key.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), expected, WatchdogMs);
    QVERIFY(!rig->table()->isEditing());
}

void TestParamTable::mouseAndButton()
{
    auto rig = showPage(mPlc, QStringLiteral("Parametry"), true);
    // Double click on a folder row enters it.
    QVERIFY(rig->table()->setCurrentCell(1, PLCWParamsDM::ColValue).isValid());
    const QRect cell = rig->table()->visualRect(rig->table()->currentIndex());
    // Mouse events of a table go to its viewport, and visualRect is given in the viewport's
    // coordinates, so the centre of the cell can be used as it is.
    QTest::mouseDClick(rig->table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(rig->folderTitle(), QStringLiteral("Teplá voda"));
    QCOMPARE(rig->page->pathLabel()->text(), QStringLiteral("Parametry  »  Teplá voda"));

    // The folder-up button goes back, onto the folder left.
    QTest::mouseClick(rig->page->folderUpButton(), Qt::LeftButton);
    QCOMPARE(rig->folderTitle(), QStringLiteral("Parametry"));
    QCOMPARE(rig->table()->currentIndex().row(), 1);
    QVERIFY(!rig->page->folderUpButton()->isEnabled());

    // Return in the tree opens the editor of the current (or first) row, Tab
    // only moves the focus in.
    rig->page->onTreeTabPressed();
    QCOMPARE(rig->table()->currentIndex().column(), int(PLCWParamsDM::ColValue));
    // With a state given, the page opens with that state's row current, so Return in the tree has
    // a definite row to edit.
    auto water = showPage(mPlc, QStringLiteral("Teplá voda"), true, QStringLiteral("DHW_HYST"));
    QCOMPARE(water->table()->currentIndex(), water->valueIndex(QStringLiteral("DHW_HYST")));
    water->tree->setFocus();
    water->page->onTreeReturnPressed();
    QVERIFY(water->table()->isEditing());
    QVERIFY(qobject_cast<QLineEdit*>(water->table()->indexWidget(water->valueIndex(QStringLiteral("DHW_HYST")))));
    // Escape is sent to whichever widget has the focus. That the editor closes also proves that
    // opening it from the tree moved the focus into it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!water->table()->isEditing());

    // A double click on a value opens its editor.
    const QModelIndex setpoint = water->valueIndex(QStringLiteral("DHW_SETPOINT"));
    // The current cell and the click are both in column 0, yet the editor must open in the value
    // column: a double click anywhere in the row edits its value.
    water->table()->setCurrentCell(setpoint.row(), 0);
    QTest::mouseDClick(water->table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       water->table()->visualRect(setpoint.siblingAtColumn(0)).center());
    QVERIFY(qobject_cast<QLineEdit*>(water->table()->indexWidget(setpoint)));
}

// ---- editors -----------------------------------------------------------------------

void TestParamTable::editors_data()
{
    // The columns are read by editors(). An empty `expected` means that the simulator must see no
    // write at all, and `marked` is about the colour of the typed text before it is committed. The
    // rows run one after another on the same simulator, so each starts from the value the previous
    // ones left.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // "=": untouched
    QTest::addColumn<QString>("commit"); // "return" or "focus"
    QTest::addColumn<QString>("expected"); // the simulator's text; empty: nothing written
    QTest::addColumn<bool>("marked"); // the typed text shown red (outside the limits)

    QTest::newRow("REAL in the controller's locale") << "DHW_SETPOINT" << "50,5" << "return" << "50.5" << false;
    QTest::newRow("REAL with a point") << "DHW_SETPOINT" << "51.5" << "focus" << "51.5" << false;
    QTest::newRow("REAL untouched") << "DHW_SETPOINT" << "=" << "focus" << "" << false;
    QTest::newRow("REAL above the limit, focus") << "DHW_SETPOINT" << "70" << "focus" << "" << true;
    QTest::newRow("REAL above the limit, return") << "DHW_SETPOINT" << "70" << "return" << "" << true;
    QTest::newRow("REAL blank") << "DHW_SETPOINT" << "" << "focus" << "" << true;
    QTest::newRow("TIME hh:mm untouched") << "LEGIO_START" << "=" << "focus" << "" << false;
    QTest::newRow("TIME untouched") << "COMP_DELAY" << "=" << "focus" << "" << false;
    // The digits are typed into the field's mask, which supplies the colons: "011000" is 01:10:00,
    // above the limit of 30 minutes. "000600" in the next row is 6 minutes, read back as 360000
    // milliseconds.
    QTest::newRow("TIME above the limit") << "COMP_DELAY" << "011000" << "focus" << "" << true;
    QTest::newRow("TIME within") << "COMP_DELAY" << "000600" << "return" << "360000" << false;
    QTest::newRow("INT negative") << "CURVE_SHIFT" << "-5" << "return" << "-5" << false;
    QTest::newRow("INT above the limit") << "CURVE_SHIFT" << "11" << "focus" << "" << true;
    QTest::newRow("UINT below the limit") << "COMP_MAX_STARTS" << "0" << "focus" << "" << true;
    QTest::newRow("UINT") << "COMP_MAX_STARTS" << "9" << "return" << "9" << false;
    // Without limits in the definition file the range of the type still holds: 40000 is beyond
    // 32767, the largest INT.
    QTest::newRow("INT without limits, beyond its type") << "X_INT_FREE" << "40000" << "focus" << "" << true;
    QTest::newRow("INT without limits, negative") << "X_INT_FREE" << "-300" << "return" << "-300" << false;
    // 3000000000 does not fit a signed 32-bit number, so this row fails if the value passes
    // through an int anywhere on its way.
    QTest::newRow("UDINT above 2^31") << "X_UDINT" << "3000000000" << "return" << "3000000000" << false;
    QTest::newRow("IP") << "IP_ADDR" << "10.0.0.255" << "return" << "10,0,0,255" << false;
    // The last digit of 256 would take the field above 255 and is refused while typing, so 25
    // remains and is written. Fields left empty count as 0 in the two rows below.
    QTest::newRow("IP field above 255") << "IP_ADDR" << "10.0.0.256" << "return" << "10,0,0,25" << false;
    QTest::newRow("IP empty fields") << "IP_ADDR" << "..." << "return" << "0,0,0,0" << false;
    QTest::newRow("IP one empty field") << "IP_ADDR" << "192.168..1" << "return" << "192,168,0,1" << false;
    // The two characters fill the first two of four numbers, with "A" standing for 10; the other
    // two become 0.
    QTest::newRow("RMADR") << "X_RMADR" << "A1" << "return" << "10,1,0,0" << false;
    QTest::newRow("string") << "PAR_NAME" << "Demo 2" << "return" << "Demo 2" << false;
    QTest::newRow("serial number, seven digits") << "PAR_SERIAL" << "1234567" << "focus" << "" << true;
    QTest::newRow("serial number") << "PAR_SERIAL" << "87654321" << "return" << "87654321" << false;
}

void TestParamTable::editors()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, commit);
    QFETCH(QString, expected);
    QFETCH(bool, marked);

    // The folder to show is the parent of the parameter's menu item, so a data row needs only the
    // name.
    PLCMenuItem* item = find(mPlc, name, false);
    QVERIFY(item);
    auto rig = showPage(mPlc, item->parentItem()->title(), true);
    // Cleared before the editor opens, so that a write caused merely by opening it would be
    // counted too.
    mSim.engine().clearRequests();
    auto* line = qobject_cast<QLineEdit*>(openEditor(*rig, name));
    QVERIFY(line);
    // The editor must cover its cell exactly and look like the value it replaces: bold,
    // right-aligned and of the same size.
    QCOMPARE(line->height(), rig->table()->rowHeight(rig->valueIndex(name).row()));
    QCOMPARE(line->width(), rig->table()->columnWidth(PLCWParamsDM::ColValue));
    QVERIFY(line->font().bold());
    QCOMPARE(line->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(line), WatchdogMs);
    const QString before = simText(name);
    if (text != QLatin1String("=")) {
        // The old text is removed and the new one typed key by key, so input mask and validator
        // act on each key as they do for a user. Setting the text directly would go past the
        // validator. An empty `text` leaves the field blank.
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
    }
    // The style sheet's rule on unacceptable input follows the typing.
    const bool red = line->palette().color(QPalette::Text) == QColor(Qt::red);
    QVERIFY2(red == marked, qPrintable(line->text()));
    if (commit == QLatin1String("return")) {
        QTest::keyClick(line, Qt::Key_Return);
        // Return does not take a text the validator does not accept.
        if (!line->hasAcceptableInput()) {
            QTest::qWait(50);
            QVERIFY(rig->table()->isEditing());
            QTest::keyClick(line, Qt::Key_Escape);
        }
    } else {
        // Losing the focus closes the editor in every case: a valid, changed text is written,
        // while an untouched or unacceptable one leaves the controller as it was.
        rig->elsewhere->setFocus();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!rig->table()->isEditing(), WatchdogMs);

    // That nothing was written cannot be waited for directly. barrier() sends a later write and
    // waits for it, so a stray write queued earlier must have arrived by then and would be
    // counted.
    if (expected.isEmpty()) {
        barrier();
        QCOMPARE(writesTo(name), 0);
        QCOMPARE(simText(name), before);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(simText(name), expected, WatchdogMs);
        // Exactly one write: committing by Return must not be followed by a second commit when the
        // editor then loses the focus and closes.
        QCOMPARE(writesTo(name), 1);
    }
}

void TestParamTable::limitToolTips_data()
{
    // The limits as the tool tip shows them, in the controller's number format. The en dash stands
    // for a limit the definition file does not give.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("maximum");

    QTest::newRow("REAL") << "DHW_SETPOINT" << "35,0" << "60,0";
    QTest::newRow("INT") << "CURVE_SHIFT" << "-10" << "10";
    // Limits the definition file does not give are no numbers of the type's range.
    QTest::newRow("INT without limits") << "X_INT_FREE" << "\u2013" << "\u2013";
    QTest::newRow("REAL without limits") << "X_REAL_FREE" << "\u2013" << "\u2013";
}

void TestParamTable::limitToolTips()
{
    QFETCH(QString, name);
    QFETCH(QString, minimum);
    QFETCH(QString, maximum);
    auto rig = showPage(mPlc, find(mPlc, name, false)->parentItem()->title(), true);
    QWidget* editor = openEditor(*rig, name);
    QVERIFY(editor);
    // The tool tip is rich text, and the comparison includes the markup around the number. A
    // change of the table cells in that text therefore needs the same change here.
    const QString tip = editor->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("Minimální hodnota:</td><td style=\"white-space: nowrap\"><b>%1</b>").arg(minimum)),
             qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("Maximální hodnota:</td><td style=\"white-space: nowrap\"><b>%1</b>").arg(maximum)),
             qPrintable(tip));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->table()->isEditing(), WatchdogMs);
}

void TestParamTable::selectionWithoutFocus()
{
    // The selected value stays readable when the table loses the focus: the
    // row's colour (black, or the compare colour) on white.
    auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    // Not const, since the index is fetched again after the comparison below has reset the model.
    // The lambda count captures it by reference and so measures the new cell from then on.
    QModelIndex setpoint = rig->valueIndex(QStringLiteral("DHW_SETPOINT"));
    rig->table()->setCurrentCell(setpoint.row(), PLCWParamsDM::ColValue);
    QVERIFY(rig->table()->selectionModel()->isSelected(setpoint));
    rig->elsewhere->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!rig->table()->hasFocus(), WatchdogMs);

    // Paints the selected cell into an image and counts the pixels that pass the given colour
    // test. The two pixels cut off at each side keep the frame out of the count.
    auto count = [&](const std::function<bool(const QColor&)>& test) {
        // Inside the style sheet's frame of the selected cell.
        const QRect cell = rig->table()->visualRect(setpoint).adjusted(2, 2, -2, -2);
        const QImage image = rig->table()->viewport()->grab(cell).toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += test(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // The three tests leave room for smoothed letter edges, whose pixels lie between text and
    // background colour. Pixels that are neither clearly white nor clearly dark or green are
    // counted by none of them.
    auto white = [](const QColor& c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; };
    auto black = [](const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
    auto green = [](const QColor& c) { return c.green() > 120 && c.red() < 90 && c.blue() < 90; };
    const int area = rig->table()->visualRect(setpoint).adjusted(2, 2, -2, -2).width()
                     * rig->table()->visualRect(setpoint).adjusted(2, 2, -2, -2).height();
    // More than half of the cell being white shows the background, and any black at all shows that
    // there is text on it.
    QVERIFY(count(white) > area / 2);
    QVERIFY(count(black) > 0);

    // Compared with an empty controller every value is new: green.
    mPlc->setCompareToPLC(new PLC, Enums::ClassParams);
    setpoint = rig->valueIndex(QStringLiteral("DHW_SETPOINT"));
    // The model reset has cleared the selection. It is set through the selection model and not
    // with setCurrentCell, so the test does not itself bring the focus back to the table.
    rig->table()->selectionModel()->select(setpoint, QItemSelectionModel::ClearAndSelect);
    QVERIFY(!rig->table()->hasFocus());
    QVERIFY(count(white) > area / 2);
    QVERIFY(count(green) > 0);
    QCOMPARE(count(black), 0);
    mPlc->setCompareToPLC(nullptr, Enums::ClassParams);
}

void TestParamTable::choices_data()
{
    // `current` and `choose` are positions in the list offered, not values of the parameter. The
    // two differ as soon as an item is hidden: for MODE the item at position 1 is "Léto", whose
    // value is 2.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("choose"); // -1: keep
    QTest::addColumn<QString>("expected"); // empty: nothing written

    // The current value, 1, is the hidden item, so no entry is selected (-1). Pressing Return
    // without choosing must then leave the controller alone and not write the first entry.
    QTest::newRow("ITM_VIS bit 1 clear, current value hidden")
        << "MODE" << QStringList{"Vypnuto", "Léto", "Automatika"} << -1 << -1 << "";
    QTest::newRow("ITM_VIS bit 1 clear, item of value 2") << "MODE" << QStringList{"Vypnuto", "Léto", "Automatika"}
                                                          << -1 << 1 << "2";
    QTest::newRow("no ITM_VIS offers every item") << "X_ENUM_ALL" << QStringList{"Nula", "Jedna", "Dva"} << 0 << 2
                                                  << "2";
    QTest::newRow("BOOL") << "DHW_ENABLE" << QStringList{"Zakázán", "Povolen"} << 1 << 0 << "0";
    // Expects position 0 because the row before has just written 0, so these two rows depend on
    // their order.
    QTest::newRow("BOOL untouched") << "DHW_ENABLE" << QStringList{"Zakázán", "Povolen"} << 0 << -1 << "";
}

void TestParamTable::choices()
{
    QFETCH(QString, name);
    QFETCH(QStringList, offered);
    QFETCH(int, current);
    QFETCH(int, choose);
    QFETCH(QString, expected);

    auto rig = showPage(mPlc, find(mPlc, name, false)->parentItem()->title(), true);
    mSim.engine().clearRequests();
    auto* combo = qobject_cast<QComboBox*>(openEditor(*rig, name));
    QVERIFY(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, offered);
    QCOMPARE(combo->currentIndex(), current);
    // Only changes what the combo box shows. The value is committed by the Return that follows, as
    // for the line editors.
    if (choose >= 0)
        combo->setCurrentIndex(choose);
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->table()->isEditing(), WatchdogMs);
    if (expected.isEmpty()) {
        barrier();
        QCOMPARE(writesTo(name), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(simText(name), expected, WatchdogMs);
    }
}

void TestParamTable::dates()
{
    auto rig = showPage(mPlc, QStringLiteral("Servis"), true);
    mSim.engine().clearRequests();

    // DATE: the local day of the stored instant, written back as the local day.
    auto* date = qobject_cast<QDateEdit*>(openEditor(*rig, QStringLiteral("SERVICE_DATE")));
    QVERIFY(date);
    // The stored instant is midnight UTC, which is 02:00 in Prague summer time and so still 15
    // September. The expectations of this test hold only when it runs in that time zone.
    QCOMPARE(date->text(), QStringLiteral("15.09.2026"));
    QCOMPARE(date->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // Opening and leaving the date editor must not write. The stored time of day is not local
    // midnight, so writing the unchanged day back would alter the value.
    rig->elsewhere->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!rig->table()->indexWidget(rig->valueIndex(QStringLiteral("SERVICE_DATE"))), WatchdogMs);
    barrier();
    QCOMPARE(writesTo(QStringLiteral("SERVICE_DATE")), 0);
    date = qobject_cast<QDateEdit*>(openEditor(*rig, QStringLiteral("SERVICE_DATE")));
    QVERIFY(date);
    // Choosing a day stores its local midnight. In summer Prague is two hours ahead of UTC, so the
    // controller receives 22:00 of the day before.
    date->setDate(QDate(2026, 9, 16));
    QTest::keyClick(date, Qt::Key_Return);
    // Prague midnight of 16 September 2026 (summer time).
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("SERVICE_DATE")), QStringLiteral("2026-09-15T22:00:00Z"),
                              WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig->valueIndex(QStringLiteral("SERVICE_DATE")).data().toString(),
                              QStringLiteral("16.09.2026"), WatchdogMs);

    // DT: the controller's wall clock, unshifted both ways.
    auto heating = showPage(mPlc, QStringLiteral("Topení"), true);
    auto* dt = qobject_cast<QDateTimeEdit*>(openEditor(*heating, QStringLiteral("HOLIDAY_START")));
    QVERIFY(dt);
    QCOMPARE(dt->text(), QStringLiteral("24.12.2026 08:00"));
    // Built as UTC, so no time zone or summer time is applied on the way: 09:30 entered is 09:30
    // in the controller. DATE above differs from this, being an instant that is shown in local
    // time.
    dt->setDateTime(QDateTime(QDate(2026, 12, 24), QTime(9, 30), Qt::UTC));
    QTest::keyClick(dt, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("HOLIDAY_START")), QStringLiteral("2026-12-24T09:30:00"),
                              WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(heating->valueIndex(QStringLiteral("HOLIDAY_START")).data().toString(),
                              QStringLiteral("24.12.2026 09:30"), WatchdogMs);

    // TIME: typed into its mask, limits in its tool tip.
    auto water = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    auto* time = qobject_cast<QLineEdit*>(openEditor(*water, QStringLiteral("LEGIO_START")));
    QVERIFY(time);
    QCOMPARE(time->text(), QStringLiteral("02:30"));
    QVERIFY(time->toolTip().contains(QStringLiteral("Minimální hodnota:")));
    QVERIFY(time->toolTip().contains(QStringLiteral("<b>23:59</b>")));
    time->setText(QStringLiteral("03:15"));
    QTest::keyClick(time, Qt::Key_Return);
    // 3 hours 15 minutes are 10800000 + 900000 = 11700000 milliseconds.
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("LEGIO_START")), QStringLiteral("11700000"), WatchdogMs);
}

void TestParamTable::valueValidity_data()
{
    // The candidates are deliberately of different variant types (int, unsigned, 64-bit, double),
    // so that the check must compare the numbers rather than cut them down to one type first.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("candidate");
    QTest::addColumn<bool>("valid");

    QTest::newRow("INT without limits, beyond its type") << "X_INT_FREE" << QVariant(40000) << false;
    QTest::newRow("INT without limits, lowest") << "X_INT_FREE" << QVariant(-32768) << true;
    QTest::newRow("INT limits") << "CURVE_SHIFT" << QVariant(11) << false;
    QTest::newRow("UDINT above 2^31") << "X_UDINT" << QVariant(3000000000u) << true;
    // 4294967296 is 2 to the power of 32, one more than the largest UDINT. Cut to 32 bits it would
    // become 0 and look valid.
    QTest::newRow("UDINT beyond its type") << "X_UDINT" << QVariant(qint64(4294967296LL)) << false;
    QTest::newRow("UDINT negative") << "X_UDINT" << QVariant(-1) << false;
    QTest::newRow("UINT limits") << "COMP_MAX_STARTS" << QVariant(12u) << true;
    // The parameter has one decimal and a maximum of 60.0. 60.04 rounds to 60.0 and is accepted;
    // 60.06 in the next row rounds to 60.1 and is not.
    QTest::newRow("REAL limit after rounding") << "DHW_SETPOINT" << QVariant(60.04) << true;
    QTest::newRow("REAL above") << "DHW_SETPOINT" << QVariant(60.06) << false;
}

void TestParamTable::valueValidity()
{
    QFETCH(QString, name);
    QFETCH(QVariant, candidate);
    QFETCH(bool, valid);
    // Only asks the parameter; nothing is written to the controller.
    QCOMPARE(mPlc->paramByName(name)->isValueValid(candidate), valid);
}

void TestParamTable::timeValidator_data()
{
    // Invalid makes a line edit refuse the key, while Intermediate lets the text stand but not be
    // committed. Minutes or seconds above 59 are refused at once. A proper time outside the limits
    // is only Intermediate, because the user may still be on the way to a permitted one.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");

    // COMP_DELAY: hh:mm:ss, 00:01:00 .. 00:30:00; LEGIO_START: hh:mm, 00:00 .. 23:59.
    QTest::newRow("minutes above 59") << "COMP_DELAY" << "01:75:00" << int(QValidator::Invalid);
    QTest::newRow("seconds above 59") << "COMP_DELAY" << "00:05:60" << int(QValidator::Invalid);
    QTest::newRow("above the limit") << "COMP_DELAY" << "01:10:00" << int(QValidator::Intermediate);
    QTest::newRow("below the limit") << "COMP_DELAY" << "00:00:30" << int(QValidator::Intermediate);
    QTest::newRow("within") << "COMP_DELAY" << "00:10:00" << int(QValidator::Acceptable);
    // Blank fields count as zero, so this is 00:05:00 and within the limits.
    QTest::newRow("blank fields") << "COMP_DELAY" << "  :05:  " << int(QValidator::Acceptable);
    QTest::newRow("hh:mm within") << "LEGIO_START" << "23:59" << int(QValidator::Acceptable);
    QTest::newRow("hh:mm above") << "LEGIO_START" << "24:00" << int(QValidator::Intermediate);
    QTest::newRow("hh:mm minutes") << "LEGIO_START" << "10:60" << int(QValidator::Invalid);
}

void TestParamTable::timeValidator()
{
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(int, state);
    auto* param = mPlc->paramByName(name);
    QVERIFY(param);
    TimeValidator validator(param, param->valueMin().toInt(), param->valueMax().toInt());
    int pos = 0;
    QCOMPARE(int(validator.validate(input, pos)), state);
}

// ---- popups ------------------------------------------------------------------------

void TestParamTable::phonePopup()
{
    auto rig = showPage(mPlc, QStringLiteral("Zařízení"), true);
    auto* phone = qobject_cast<PLCStrParamTP_PHONENUM*>(mPlc->paramByName(QStringLiteral("SMS_PHONE")));
    QVERIFY(phone);
    // Polls the number for the whole test, so that the change made in the simulator at the end
    // reaches the row.
    const uint handle = phone->registerUpdatePeriod(100);

    // One check box changes one bit.
    auto* popup = qobject_cast<PLCWPHONENUMEdit*>(openEditor(*rig, QStringLiteral("SMS_PHONE")));
    QVERIFY(popup);
    QVERIFY(popupShown(popup));
    QCOMPARE(popup->windowTitle(), QStringLiteral("SMS_PHONE - Telefon pro SMS hlášení"));
    QCOMPARE(popup->windowModality(), Qt::WindowModal);
    QCOMPARE(popup->numberEdit()->text(), QStringLiteral("+420601234567"));
    QVERIFY(popup->checkBox(0)->isChecked());
    QVERIFY(!popup->checkBox(2)->isChecked());
    QCOMPARE(popup->cancelButton()->text(), QStringLiteral("Storno"));
    // The status starts with bit 0 set and bit 2 clear. Ticking box 2 adds 4, so 1 becomes 5 while
    // the number stays as it was.
    QTest::mouseClick(popup->checkBox(2), Qt::LeftButton);
    QTest::mouseClick(popup->okButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("SMS_PHONE.STATUS")), QStringLiteral("5"), WatchdogMs);
    QCOMPARE(simText(QStringLiteral("SMS_PHONE.PHONENUMBER")), QStringLiteral("+420601234567"));

    // Storno writes nothing.
    popup = qobject_cast<PLCWPHONENUMEdit*>(openEditor(*rig, QStringLiteral("SMS_PHONE")));
    QVERIFY(popup);
    QVERIFY(popupShown(popup));
    // Something is changed before cancelling; otherwise the absence of a write would prove nothing
    // about Storno. The requests are cleared right before the click, so only its effect is
    // counted.
    QTest::mouseClick(popup->checkBox(0), Qt::LeftButton);
    mSim.engine().clearRequests();
    QTest::mouseClick(popup->cancelButton(), Qt::LeftButton);
    barrier();
    QCOMPARE(writesTo(QStringLiteral("SMS_PHONE")), 0);

    // A number edited down to the bare "+" is written empty.
    popup = qobject_cast<PLCWPHONENUMEdit*>(openEditor(*rig, QStringLiteral("SMS_PHONE")));
    QVERIFY(popup);
    QVERIFY(popupShown(popup));
    popup->numberEdit()->setFocus();
    popup->numberEdit()->end(false);
    // Twenty presses are more than the 13 characters of the number, so everything that can be
    // deleted is gone. getData must then give an empty number and not the leading "+". The status
    // is still 5, since the change made before Storno was dropped.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(popup->numberEdit(), Qt::Key_Backspace);
    QString number;
    ushort status = 0;
    popup->getData(number, status);
    QCOMPARE(number, QString());
    QCOMPARE(status, ushort(5));
    QTest::mouseClick(popup->okButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("SMS_PHONE.PHONENUMBER")), QString(), WatchdogMs);

    // A number changed in the controller refreshes the row.
    QVERIFY(setSim(QStringLiteral("SMS_PHONE.PHONENUMBER"), QStringLiteral("+420999888777")));
    QTRY_COMPARE_WITH_TIMEOUT(rig->valueIndex(QStringLiteral("SMS_PHONE")).data().toString(),
                              QStringLiteral("+420999888777"), WatchdogMs);
    phone->unregisterUpdatePeriod(handle);
}

void TestParamTable::phonePopupSizes()
{
    auto rig = showPage(mPlc, QStringLiteral("Zařízení"), true);
    auto* popup = qobject_cast<PLCWPHONENUMEdit*>(openEditor(*rig, QStringLiteral("SMS_PHONE")));
    QVERIFY(popup);
    // The height grows with the number of check boxes: 3 boxes of 25 pixels plus 80 are 155, and
    // 16 boxes below give 480.
    QCOMPARE(popup->height(), 155);
    QVERIFY(popup->width() >= 200);
    int shown = 0;
    // isHidden is true only for a box hidden explicitly, so the count does not depend on whether
    // the popup itself is on screen yet.
    for (int i = 0; i < PLCWPHONENUMEdit::MaxStatusBits; ++i)
        shown += popup->checkBox(i)->isHidden() ? 0 : 1;
    QCOMPARE(shown, 3);
    QTest::keyClick(popup, Qt::Key_Escape);

    auto test = showPage(mPlc, QStringLiteral("Zkušební"), true);
    popup = qobject_cast<PLCWPHONENUMEdit*>(openEditor(*test, QStringLiteral("X_PHONE17")));
    QVERIFY(popup);
    QCOMPARE(popup->height(), 25 * 16 + 80);
    shown = 0;
    for (int i = 0; i < PLCWPHONENUMEdit::MaxStatusBits; ++i)
        shown += popup->checkBox(i)->isHidden() ? 0 : 1;
    // The fixture defines 17 status items, but only 16 boxes are shown; the last is number 15,
    // counted from 0.
    QCOMPARE(shown, 16);
    QCOMPARE(popup->checkBox(15)->text(), QStringLiteral("Stav 15"));
}

void TestParamTable::programPopup()
{
    auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    auto* program = mPlc->paramByName(QStringLiteral("DHW_PROGRAM"));
    // A program is one bit for each quarter of an hour of a week: 7 days of 96 quarters, 672 in
    // all.
    QCOMPARE(program->value().toList().size(), PLCWTPROGEdit::ProgramSize);
    auto* popup = qobject_cast<PLCWTPROGEdit*>(openEditor(*rig, QStringLiteral("DHW_PROGRAM")));
    QVERIFY(popup);
    QVERIFY(popupShown(popup));
    QCOMPARE(popup->size(), QSize(500, 350));
    QCOMPARE(popup->windowTitle(), QStringLiteral("DHW_PROGRAM - Týdenní program TUV"));
    QCOMPARE(popup->currentDay(), 1);
    QVERIFY(popup->dayButton(1)->isChecked());
    // Monday from the demo values: 01:30-02:00 and 04:30-05:15.
    QList<int> monday;
    for (int q = 0; q < PLCWTPROGEdit::QuartersPerDay; ++q) {
        if (popup->quarterButton(q)->isChecked())
            monday << q;
    }
    // Quarter q starts q times 15 minutes after midnight: 6 is 01:30 and 18 is 04:30. The quarters
    // 18, 19 and 20 together last until 05:15.
    QCOMPARE(monday, (QList<int>{6, 7, 18, 19, 20}));
    QVERIFY(!popup->insertButton()->isEnabled());

    // A quarter clicked on Monday, then Monday copied to Friday.
    QTest::mouseClick(popup->quarterButton(40), Qt::LeftButton);
    // Copying takes the day as it now stands in the popup, with the quarter just clicked, and
    // enables the insert button, which is disabled as long as nothing has been copied.
    QTest::mouseClick(popup->copyButton(), Qt::LeftButton);
    QVERIFY(popup->insertButton()->isEnabled());
    QTest::mouseClick(popup->dayButton(5), Qt::LeftButton);
    QCOMPARE(popup->currentDay(), 5);
    // The quarter buttons are shared by all days and show the day chosen. Seeing quarter 6 off
    // here proves that Friday was loaded and that its later state comes from the insertion.
    QVERIFY(!popup->quarterButton(6)->isChecked());
    QTest::mouseClick(popup->insertButton(), Qt::LeftButton);
    QVERIFY(popup->quarterButton(6)->isChecked() && popup->quarterButton(40)->isChecked());

    // Nothing is written until OK, then the whole program at once.
    mSim.engine().clearRequests();
    QTest::qWait(50);
    QCOMPARE(writesTo(QStringLiteral("DHW_PROGRAM")), 0);
    QTest::mouseClick(popup->okButton(), Qt::LeftButton);
    QStringList bits;
    for (int i = 0; i < PLCWTPROGEdit::ProgramSize; ++i)
        bits << QStringLiteral("0");
    // Day buttons count from 1, but the bits count from 0: button 1 is day 0 and button 5 is day
    // 4. Friday therefore starts at bit 4 * 96 = 384, and its quarter 40 is bit 424.
    for (int day : {0, 4}) {
        for (int q : {6, 7, 18, 19, 20, 40})
            bits[day * 96 + q] = QStringLiteral("1");
    }
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("DHW_PROGRAM")), bits.join(QLatin1Char(',')), WatchdogMs);
    // Adds up all bytes written since the requests were cleared, to whatever address. 672 bits are
    // 84 bytes, so with one telegram to DHW_PROGRAM this shows the whole program going out at once
    // and nothing else with it.
    int bytes = 0;
    for (const PlcSimRequest& r : mSim.engine().requests()) {
        for (const PlcSimTelegram& t : r.telegrams) {
            if (t.service() == WriteNService)
                bytes += t.length();
        }
    }
    QCOMPARE(writesTo(QStringLiteral("DHW_PROGRAM")), 1);
    QCOMPARE(bytes, 84);
}

void TestParamTable::offlinePopups()
{
    // Offline the program opens read-only with "Zpět".
    auto rig = showPage(mOffline.get(), QStringLiteral("Teplá voda"), true);
    auto* program = qobject_cast<PLCWTPROGEdit*>(openEditor(*rig, QStringLiteral("DHW_PROGRAM")));
    QVERIFY(program);
    QVERIFY(popupShown(program));
    QCOMPARE(program->cancelButton()->text(), QStringLiteral("Zpět"));
    QVERIFY(!program->okButton()->isEnabled());
    QVERIFY(!program->copyButton()->isEnabled());
    QVERIFY(!program->insertButton()->isEnabled());
    QVERIFY(!program->quarterButton(0)->isEnabled());
    // The day buttons still work in a read-only popup, so every day of the program can be looked
    // at.
    QTest::mouseClick(program->dayButton(3), Qt::LeftButton);
    QCOMPARE(program->currentDay(), 3);
    QTest::mouseClick(program->cancelButton(), Qt::LeftButton);
    QVERIFY(!rig->table()->isEditing());

    // ...and the phone editor read-only with "Storno".
    auto device = showPage(mOffline.get(), QStringLiteral("Zařízení"), true);
    auto* phone = qobject_cast<PLCWPHONENUMEdit*>(openEditor(*device, QStringLiteral("SMS_PHONE")));
    QVERIFY(phone);
    QVERIFY(popupShown(phone));
    QVERIFY(!phone->numberEdit()->isEnabled());
    QVERIFY(!phone->checkBox(0)->isEnabled());
    QVERIFY(!phone->okButton()->isEnabled());
    QVERIFY(phone->cancelButton()->isEnabled());
    QCOMPARE(phone->cancelButton()->text(), QStringLiteral("Storno"));
    QTest::mouseClick(phone->cancelButton(), Qt::LeftButton);

    // A program of another length is shown read-only even online.
    auto test = showPage(mPlc, QStringLiteral("Zkušební"), true);
    program = qobject_cast<PLCWTPROGEdit*>(openEditor(*test, QStringLiteral("X_PROG96")));
    QVERIFY(program);
    // isOnline() of the popup is false here although the controller is connected: 96 bits are not
    // a week's program. Quarter 0 stays unchecked even though the first bit of X_PROG96 is 1, so
    // the odd data are not laid out over the days.
    QVERIFY(!program->isOnline());
    QVERIFY(!program->okButton()->isEnabled());
    QVERIFY(!program->quarterButton(0)->isChecked());
}

void TestParamTable::popupKeptOnScreen()
{
    const QRect screen(0, 0, 800, 600);
    // A popup that fits stays where it is. From x = 700, a width of 500 would reach 1200 on a
    // screen of 800, so it moves to 800 - 500 = 300; likewise y becomes 600 - 350 = 250.
    QCOMPARE(PopupPlacement::keepOnScreen(QPoint(100, 100), QSize(500, 350), screen), QPoint(100, 100));
    QCOMPARE(PopupPlacement::keepOnScreen(QPoint(700, 500), QSize(500, 350), screen), QPoint(300, 250));

    auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Pushes the window about 50 pixels over the right and lower edges of the screen, so that a
    // popup placed at its cell would leave the screen unless it is moved back.
    rig->container->move(available.right() - rig->container->width() + 50,
                         available.bottom() - rig->container->height() + 50);
    auto* popup = qobject_cast<PLCWTPROGEdit*>(openEditor(*rig, QStringLiteral("DHW_PROGRAM")));
    QVERIFY(popup);
    QVERIFY(popupShown(popup));
    // The whole frame must lie on the available area, not only the content, so that the title bar
    // stays reachable. The message gives position and size when it does not.
    QVERIFY2(available.contains(popup->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(popup->x())
                                                                   .arg(popup->y())
                                                                   .arg(popup->width())
                                                                   .arg(popup->height())));
}

// ---- header and live values --------------------------------------------------------

void TestParamTable::headerStateShared()
{
    QByteArray state;
    {
        // A fit belongs to its page's content: a page of folders only leaves
        // no widths behind for the pages of values.
        auto folders = showPage(mPlc, QStringLiteral("Parametry"), true);
        // The columns are fitted after the page has been shown, not in its constructor. The page
        // must live until that is done, or the check below would not cover a fitted page.
        QTRY_VERIFY_WITH_TIMEOUT(!HeaderStateFit::fitPending(folders->table()), WatchdogMs);
    }
    QVERIFY(!appSettings.contains(PLCWParams::SettingsKey));
    {
        // Without a saved state the columns fit their header and content.
        auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
        QHeaderView* header = rig->table()->horizontalHeader();
        auto sizes = [&] {
            QList<int> result;
            // The hidden column is written as -1, so the list keeps one entry per column and
            // hiding or showing a column also counts as a change.
            for (int column = 0; column < PLCWParamsDM::ColumnCount; ++column)
                result << (rig->table()->isColumnHidden(column) ? -1 : header->sectionSize(column));
            return result;
        };
        // Fitted: fitting once more changes nothing.
        auto fitted = [&] {
            const QList<int> before = sizes();
            rig->table()->resizeColumnsToContents();
            return sizes() == before;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!HeaderStateFit::fitPending(rig->table()), WatchdogMs);
        QVERIFY(fitted());
        // Guards the check above: columns still at the default size would mean that no fit took
        // place at all.
        QVERIFY(header->sectionSize(PLCWParamsDM::ColTitle) > header->defaultSectionSize());
        QVERIFY(header->sectionsMovable());
        // Both a move and a width are changed so that the stored state can be recognised for
        // certain. The block then ends and destroys the page, and by then the page must have
        // stored the state under its settings key.
        header->moveSection(4, 0);
        header->resizeSection(1, 333);
        state = header->saveState();
    }
    QCOMPARE(appSettings.value(PLCWParams::SettingsKey).toByteArray(), state);
    // A page of states, another folder and another kind than the one that stored the layout, must
    // take it over: column 4 in front and column 1 at 333 pixels.
    auto next = showPage(mPlc, QStringLiteral("Teploty"), false);
    QHeaderView* header = next->table()->horizontalHeader();
    QCOMPARE(header->visualIndex(4), 0);
    QCOMPARE(header->sectionSize(1), 333);

    // After a restart: the settings file holds it.
    appSettings.sync();
    // A second settings object on the same file, after sync() has written it out, stands for the
    // next start of the program.
    QSettings reread(appSettings.fileName(), appSettings.format());
    QCOMPARE(reread.value(PLCWParams::SettingsKey).toByteArray(), state);
}

void TestParamTable::fitShowsWholeValues_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("isParams");
    QTest::addColumn<QString>("name");

    QTest::newRow("phone number beside its picture") << "Zařízení" << true << "SMS_PHONE";
    QTest::newRow("name in the current row") << "Zařízení" << true << "PAR_NAME";
    QTest::newRow("state text in the current row") << "Poruchy" << false << "ALARM";
    QTest::newRow("boolean combo editor") << "Teplá voda" << true << "DHW_ENABLE";
    QTest::newRow("enumeration combo editor") << "Servis" << true << "HEAT_SYSTEM";
}

// Columns fitted on first show do not cut what the current row shows: its
// value in bold inside the selected cell's frame, a picture with the text
// beside it, and a combo editor covering the cell with each of its items
// and a list as wide as the widest.
void TestParamTable::fitShowsWholeValues()
{
    QFETCH(QString, folder);
    QFETCH(bool, isParams);
    QFETCH(QString, name);
    // Looked up once, while the titles are still Czech. Inside the loop the folder's title is
    // asked from the item again, because showPage searches in the language set at that time.
    PLCMenuItem* folderItem = find(mPlc, folder, true);
    QVERIFY(folderItem);
    for (const QString& language : {QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("de")}) {
        mPlc->applyLocale(QLocale(language));
        auto rig = showPage(mPlc, folderItem->title(), isParams, name);
        QCOMPARE(rig->page->folder(), folderItem);
        PLCWParamsTable* table = rig->table();
        QTRY_VERIFY_WITH_TIMEOUT(!HeaderStateFit::fitPending(table), WatchdogMs);
        const QModelIndex index = rig->valueIndex(name);
        QVERIFY(index.isValid());
        QCOMPARE(table->currentIndex(), index);
        const QString text = index.data().toString();
        QVERIFY(!text.isEmpty());
        const QString where = language + QLatin1Char(' ') + text;

        // The cell as it is painted: current (bold), selected, with focus.
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.widget = table;
        option.state |= QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Active;
        option.rect = table->visualRect(index);
        option.font = table->font();
        option.font.setBold(true);
        option.fontMetrics = QFontMetrics(option.font);
        option.features = QStyleOptionViewItem::HasDisplay;
        option.text = text;
        option.displayAlignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        const QVariant picture = index.data(Qt::DecorationRole);
        if (picture.canConvert<QPixmap>()) {
            option.features |= QStyleOptionViewItem::HasDecoration;
            option.icon = QIcon(picture.value<QPixmap>());
            option.decorationSize = picture.value<QPixmap>().size();
        }
        // Among the tested rows only the phone number has a picture. The check makes sure that the
        // branches on the decoration really run for it and for no other row.
        QCOMPARE(picture.isValid(), name == QLatin1String("SMS_PHONE"));
        QStyle* style = table->style();
        // Item views keep the focus frame margin plus one pixel free on both sides of the text, so
        // twice this amount is taken off the width before the text is measured against it.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, table);
        const int room = textRect.width() - 2 * margin;
        QVERIFY2(option.fontMetrics.horizontalAdvance(text) <= room,
                 qPrintable(QStringLiteral("%1: %2 px in %3 of a %4 px column")
                                .arg(where)
                                .arg(option.fontMetrics.horizontalAdvance(text))
                                .arg(room)
                                .arg(table->columnWidth(PLCWParamsDM::ColValue))));
        if (option.features & QStyleOptionViewItem::HasDecoration) {
            const QRect pictureRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, table);
            // The picture has to lie inside the cell and must not overlap the text; a column
            // fitted to the text alone would fail here.
            QVERIFY2(option.rect.contains(pictureRect) && !pictureRect.intersects(textRect), qPrintable(where));
        }

        // Only these two rows are edited with a combo box; for the others the painted cell was the
        // whole check.
        if (name != QLatin1String("DHW_ENABLE") && name != QLatin1String("HEAT_SYSTEM"))
            continue;
        auto* combo = qobject_cast<QComboBox*>(openEditor(*rig, name));
        QVERIFY(combo);
        QCOMPARE(combo->size(), QSize(table->columnWidth(PLCWParamsDM::ColValue), table->rowHeight(index.row())));
        // The column must be as wide as the combo box wants to be. The next check does the same
        // for the open list, whose widest entry must fit without being cut.
        QVERIFY2(combo->width() >= combo->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(where).arg(combo->width()).arg(combo->sizeHint().width())));
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), WatchdogMs);
        QVERIFY2(list->viewport()->width() >= list->sizeHintForColumn(0),
                 qPrintable(QStringLiteral("%1: list %2 < %3")
                                .arg(where)
                                .arg(list->viewport()->width())
                                .arg(list->sizeHintForColumn(0))));
        // The list and then the editor are closed before the loop changes the language and builds
        // the next page.
        combo->hidePopup();
        QTest::keyClick(combo, Qt::Key_Escape);
    }
    // Later tests find folders by their Czech titles, as after the language change in
    // modelUnderTester.
    mPlc->applyLocale(QLocale(QStringLiteral("cs")));
}

void TestParamTable::liveValues()
{
    auto rig = showPage(mPlc, QStringLiteral("Teploty"), false);
    PLCStructure* tOut = mPlc->structureByName(QStringLiteral("T_OUT"));
    const uint handle = tOut->registerUpdatePeriod(100);
    QVERIFY(setSim(QStringLiteral("T_OUT"), QStringLiteral("-7.5")));
    QTRY_COMPARE_WITH_TIMEOUT(rig->valueIndex(QStringLiteral("T_OUT")).data().toString(), QStringLiteral("-7,5"),
                              WatchdogMs);
    tOut->unregisterUpdatePeriod(handle);

    // A state page never edits.
    rig->table()->setCurrentCell(rig->valueIndex(QStringLiteral("T_OUT")).row(), PLCWParamsDM::ColValue);
    // The same key that opens an editor on a parameter page must do nothing here, even though the
    // controller is online.
    QTest::keyClick(rig->table(), Qt::Key_Return);
    QVERIFY(!rig->table()->isEditing());
}

// An open editor follows the controller's new value until the user changes
// it; what he typed and has not committed then stays and is what Return
// writes.
void TestParamTable::openEditorKeepsTheUsersValue()
{
    auto rig = showPage(mPlc, QStringLiteral("Teplá voda"), true);
    PLCStructure* setpoint = mPlc->structureByName(QStringLiteral("DHW_SETPOINT"));
    const uint handle = setpoint->registerUpdatePeriod(100);
    auto* line = qobject_cast<QLineEdit*>(openEditor(*rig, QStringLiteral("DHW_SETPOINT")));
    QVERIFY(line);
    // Fetches the index anew at each call, so the waits below keep working if the model is reset
    // between two readings.
    const auto shown = [&] { return rig->valueIndex(QStringLiteral("DHW_SETPOINT")).data().toString(); };

    QVERIFY(setSim(QStringLiteral("DHW_SETPOINT"), QStringLiteral("41.5")));
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("41,5"), WatchdogMs);
    // Nothing has been typed yet, so the new value from the controller goes into the open editor
    // as well as into the row.
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("41,5"), WatchdogMs);

    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("55,5"));
    QVERIFY(setSim(QStringLiteral("DHW_SETPOINT"), QStringLiteral("42.5")));
    // Waiting until the row shows 42,5 proves that the new reading has come in. Only then does the
    // unchanged text of the editor on the next line mean that it was kept, and not merely that
    // nothing had arrived yet.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("42,5"), WatchdogMs);
    QCOMPARE(line->text(), QStringLiteral("55,5"));
    setpoint->unregisterUpdatePeriod(handle);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->table()->isEditing(), WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("DHW_SETPOINT")), QStringLiteral("55.5"), WatchdogMs);
}

// ---- in the device tab ---------------------------------------------------------------

PLCWidget* TestParamTable::openDeviceTab()
{
    // Makes a new connection for each tab, separate from mPlc, so the tab can be deleted without
    // touching the shared controller. Null is returned when the connection fails or no tab for it
    // is found.
    PLCDb* plc = connectServiceToSimulator(mSim.port(), kServicePassword, ConnectTimeoutMs, false, false);
    if (!plc)
        return nullptr;
    mWindow->show();
    QApplication::setActiveWindow(mWindow.get());
    if (!QTest::qWaitForWindowActive(mWindow.get()))
        qWarning("main window not active");
    mWindow->openPLCTab(plc);
    QTabWidget* tabs = mWindow->tabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        auto* tab = qobject_cast<PLCWidget*>(tabs->widget(i));
        if (tab && tab->plc() == plc) {
            // The wait is needed before anything of the tab is used: the page built first is
            // replaced after the full reading, and a pointer to it taken earlier would be left
            // dangling.
            tabs->setCurrentIndex(i);
            // The tab builds its page anew once the first full read is done.
            if (!QTest::qWaitFor([plc] { return plc->isLoaded(); }, WatchdogMs))
                qWarning("the first full read never ended");
            return tab;
        }
    }
    return nullptr;
}

void TestParamTable::closeDeviceTabs()
{
    QTabWidget* tabs = mWindow->tabWidget();
    // Deleting a page widget removes its tab from the tab widget, so index 0 is the next one each
    // time and the loop ends. The window is only hidden, since later tests use it again.
    while (tabs->count() > 0)
        delete tabs->widget(0);
    mWindow->hide();
}

void TestParamTable::keysWithTree_data()
{
    // Here the tree and the page must move together: entering or leaving a folder by keys in the
    // table changes the current tree line, and moving in the tree changes the page. A line is
    // given as a path of titles for lineOf, and a row of -1 leaves the current row to the tree
    // line chosen.
    QTest::addColumn<QString>("line");   // the tree line chosen first
    QTest::addColumn<int>("row");        // the table row made current, -1: as chosen
    QTest::addColumn<QString>("where");  // "table": keys in the table, "tree": in the tree
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expLine"); // the tree's current line afterwards
    QTest::addColumn<QString>("expFolder");
    QTest::addColumn<int>("expRow");
    QTest::addColumn<QString>("focus");   // "table", "tree" or "editor"

    QTest::newRow("backspace: the parent line") << "Parametry/Teplá voda" << 3 << "table" << "Backspace"
                                                << "Parametry" << "Parametry" << 1 << "table";
    QTest::newRow("return: the folder's line") << "Parametry" << 2 << "table" << "Return" << "Parametry/Zařízení"
                                               << "Zařízení" << 0 << "table";
    QTest::newRow("into and out again") << "Parametry" << 3 << "table" << "Return|Down|Backspace" << "Parametry"
                                        << "Parametry" << 3 << "table";
    QTest::newRow("tab back to the tree") << "Parametry/Teplá voda" << 2 << "table" << "Tab"
                                          << "Parametry/Teplá voda" << "Teplá voda" << 2 << "tree";
    QTest::newRow("escape back to the tree") << "Stavy/Teploty" << 1 << "table" << "Escape" << "Stavy/Teploty"
                                             << "Teploty" << 1 << "tree";
    QTest::newRow("tab from the tree: the first row") << "Parametry/Topení" << -1 << "tree" << "Tab"
                                                      << "Parametry/Topení" << "Topení" << 0 << "table";
    // A line of a single parameter opens its folder with that parameter's row current; DHW_HYST is
    // row 2 of "Teplá voda". On a state page, in the next row, Return only moves the focus into
    // the table.
    QTest::newRow("return in the tree: the chosen row's editor")
        << "Parametry/Teplá voda/DHW_HYST" << -1 << "tree" << "Return" << "Parametry/Teplá voda/DHW_HYST"
        << "Teplá voda" << 2 << "editor";
    QTest::newRow("return in the tree on a state page") << "Stavy/Provoz/PUMP" << -1 << "tree" << "Return"
                                                        << "Stavy/Provoz/PUMP" << "Provoz" << 0 << "table";
    QTest::newRow("tree down builds the next page") << "Parametry/Topení" << -1 << "tree" << "Down"
                                                    << "Parametry/Teplá voda" << "Teplá voda" << 0 << "tree";
}

void TestParamTable::keysWithTree()
{
    QFETCH(QString, line);
    QFETCH(int, row);
    QFETCH(QString, where);
    QFETCH(QString, keys);
    QFETCH(QString, expLine);
    QFETCH(QString, expFolder);
    QFETCH(int, expRow);
    QFETCH(QString, focus);

    PLCWidget* tab = openDeviceTab();
    QVERIFY(tab);
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* start = lineOf(tab, line);
    QVERIFY(start);
    // Making a line current builds or switches the page, so the page is asked for only after this.
    tree->setCurrentItem(start);
    auto* page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    QVERIFY(page);
    if (row >= 0)
        QVERIFY(page->table()->setCurrentCell(row, PLCWParamsDM::ColValue).isValid());
    QWidget* target = where == QLatin1String("tree") ? static_cast<QWidget*>(tree)
                                                     : static_cast<QWidget*>(page->table());
    target->setFocus();
    // All keys go to the widget chosen above, even when the focus has moved in the meantime; the
    // focus itself is compared at the end.
    for (const QString& key : keys.split(QLatin1Char('|')))
        QTest::keyClick(target, keyOf(key));

    QCOMPARE(tree->currentItem(), lineOf(tab, expLine));
    // Asked for again, because a key pressed in the tree may have put another page in place of the
    // first one.
    page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    QVERIFY(page);
    QCOMPARE(page->folder()->title(), expFolder);
    QCOMPARE(page->table()->currentIndex().row(), expRow);
    if (focus == QLatin1String("editor")) {
        QVERIFY(page->table()->isEditing());
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    } else {
        QVERIFY(!page->table()->isEditing());
        QWidget* expected = focus == QLatin1String("tree") ? static_cast<QWidget*>(tree)
                                                           : static_cast<QWidget*>(page->table());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), expected, WatchdogMs);
    }
    closeDeviceTabs();
}

void TestParamTable::endToEnd()
{
    // Earlier tests have changed both values. Setting them here, before the connection is made,
    // lets the expectations below start from 48.5 and from a program that has only Monday filled.
    QVERIFY(setSim(QStringLiteral("DHW_SETPOINT"), QStringLiteral("48.5")));
    // The 21 values written out cover quarters 0 to 20 of Monday, with 6, 7 and 18 to 20 on. The
    // 651 zeros appended fill the rest of the week's 672.
    QVERIFY(setSim(QStringLiteral("DHW_PROGRAM"), QStringLiteral("0,0,0,0,0,0,1,1,0,0,0,0,0,0,0,0,0,0,1,1,1")
                                                        + QString(",0").repeated(672 - 21)));
    mWindow->show();
    QApplication::setActiveWindow(mWindow.get());
    QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
    // Through the connect dialog: "Připojit" with the given fields.
    {
        // connectToPLC shows a modal dialog and returns only after it has closed, so the answer
        // has to be registered before the call.
        ModalDialogDriver driver(WatchdogMs);
        driver.expect<PLCConnectDlg>([](PLCConnectDlg* dlg) {
            auto* connect = dlg->findChild<QPushButton*>(QStringLiteral("connectButton"));
            // A dialog that is not as expected is rejected before the failure is reported. QFAIL
            // leaves only this function, so without the reject the dialog would stay open and hold
            // up connectToPLC.
            if (!connect || connect->text() != QStringLiteral("Připojit") || !connect->isEnabled()) {
                dlg->reject();
                QFAIL("the dialog has no enabled \"Připojit\"");
            }
            connect->click();
        });
        QVERIFY(mWindow->connectToPLC(false, Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"),
                                      mSim.port()));
    }
    auto* tab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget());
    QVERIFY(tab);
    QTreeWidget* tree = tab->treeWidget();
    // The dialog had taken the activation, and the keys below need the main window to be active
    // again.
    QApplication::setActiveWindow(mWindow.get());
    QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
    // The tab builds its page anew once the first full read is done.
    QTRY_VERIFY_WITH_TIMEOUT(tab->plc()->isLoaded(), WatchdogMs);

    // "Teplá voda", Return on DHW_SETPOINT, "50,5", Return.
    tree->setCurrentItem(lineOf(tab, QStringLiteral("Parametry/Teplá voda")));
    auto* page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    QVERIFY(page);
    QCOMPARE(page->pathLabel()->text(), QStringLiteral("Parametry  »  Teplá voda"));
    tree->setCurrentItem(lineOf(tab, QStringLiteral("Parametry/Teplá voda/DHW_SETPOINT")));
    // Asked for again after each change of the current line, as the tab may have put up another
    // page.
    page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    QVERIFY(page);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(page->table()->isEditing());
    auto* line = qobject_cast<QLineEdit*>(page->table()->indexWidget(page->table()->currentIndex()));
    QVERIFY(line);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(line), WatchdogMs);
    QCOMPARE(line->text(), QStringLiteral("48,5"));
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("50,5"));
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("DHW_SETPOINT")), QStringLiteral("50.5"), WatchdogMs);
    const QModelIndex setpoint = page->model()->index(page->table()->currentIndex().row(), PLCWParamsDM::ColValue);
    // Makes sure the current row is still the edited parameter after Return, so the display
    // checked next belongs to it.
    QCOMPARE(PLCWParamsDM::stateOf(setpoint)->name(), QStringLiteral("DHW_SETPOINT"));
    QTRY_COMPARE_WITH_TIMEOUT(setpoint.data().toString(), QStringLiteral("50,5"), WatchdogMs);

    // DHW_PROGRAM: Monday copied to Friday, OK.
    tree->setCurrentItem(lineOf(tab, QStringLiteral("Parametry/Teplá voda/DHW_PROGRAM")));
    page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    QVERIFY(page);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    auto* popup = qobject_cast<PLCWTPROGEdit*>(
        page->table()->indexWidget(page->model()->index(page->table()->currentIndex().row(), PLCWParamsDM::ColValue)));
    QVERIFY(popup);
    QVERIFY(popupShown(popup));
    QTest::mouseClick(popup->copyButton(), Qt::LeftButton);
    QTest::mouseClick(popup->dayButton(5), Qt::LeftButton);
    QTest::mouseClick(popup->insertButton(), Qt::LeftButton);
    // Nothing was clicked between opening and copying, so Friday must become an exact copy of the
    // Monday set at the start, this time without quarter 40.
    QTest::mouseClick(popup->okButton(), Qt::LeftButton);
    QStringList bits;
    for (int i = 0; i < PLCWTPROGEdit::ProgramSize; ++i)
        bits << QStringLiteral("0");
    for (int day : {0, 4}) {
        for (int q : {6, 7, 18, 19, 20})
            bits[day * 96 + q] = QStringLiteral("1");
    }
    QTRY_COMPARE_WITH_TIMEOUT(simText(QStringLiteral("DHW_PROGRAM")), bits.join(QLatin1Char(',')), WatchdogMs);
    closeDeviceTabs();
}

// Supplies main() for the test class. The class with its Q_OBJECT macro is defined in this source
// file and not in a header, so the moc output has to be included below the definition.
KELMARIS_APP_TEST_MAIN(TestParamTable)
#include "tst_paramtable.moc"
