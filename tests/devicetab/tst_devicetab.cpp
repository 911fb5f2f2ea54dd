// The device tab inside the real application object and main window,
// offscreen, against the in-process simulator laid out from the demo
// definition file (and variants of it): the tree's lines per level, fast
// reads near the current line in the simulator's request log, the initial
// load bar, the serial-number question, marks, colours and context menus, the
// status line and authorization box, the splitter, languages and teardown.

#include "AppSettings.h"
#include "AppTestMain.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCAuthorizationLabel.h"
#include "PLCDb.h"
#include "PLCDefFileReader.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCStatusLabel.h"
#include "PLCStatusWidget.h"
#include "PLCStructure.h"
#include "PLCUpdater.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PLCWGraph2D.h"
#include "PLCWTreeWidget.h"
#include "PLCWParams.h"
#include "PLCWParamsDM.h"
#include "PLCWParamsTable.h"
#include "ColumnFit.h"
#include "HeaderStateFit.h"
#include "WindowSizeWatch.h"
#include "PLCWMonitoring.h"
#include "PLCWidget.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "QSplitterEx.h"

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QWhatsThis>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Rig::start writes both passwords into the simulated controller and Rig::connect logs in with one
// of them. The password has to match the requested level, which is why treeLines switches between
// the two together with the level. compareWithOwnBackup changes the user password in the shared
// simulator and writes this constant back at its end.
const QString kUserPassword = QStringLiteral("1111");
const QString kServicePassword = QStringLiteral("2222");
constexpr int ConnectTimeoutMs = 5000;
// Upper limit for the waits on connections, loads and repaints. The QTRY macros return as soon as
// their condition holds, so a passing run does not spend this time; only a failing one does.
constexpr int WatchdogMs = 20000;
// Ten reads at the folder period of 100 ms take about one second, so this limit leaves roughly
// five times the expected duration.
constexpr int FastReadWatchdogMs = 5000;
// Rig::reads compares this with the service code of each logged telegram, so that other kinds of
// telegram do not count as reads of a structure.
constexpr quint8 ReadNService = 0x0B;

// These colours are compared for exact equality with a pixel of the drawn label, so a changed
// shade in the label must be changed here too.
const QColor kGreenLabel(0x50, 0xFF, 0x50);
const QColor kRedLabel(0xFF, 0, 0);
const QColor kLightBlue(173, 216, 230);

// Returns an empty array when the file cannot be opened, for example when the environment variable
// does not point at the source tree. initTestCase checks for that first, so the helpers that edit
// this text can rely on having some.
QByteArray demoXml()
{
    QFile file(qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The demo file under another software version (so that the program's local
// cache keeps the variants apart).
QByteArray variant(QByteArray xml, const char* fileName)
{
    // If the attribute is not found, replace changes nothing and the text comes back with its old
    // version, which would make the variant share a cache entry with the demo file.
    xml.replace("fileName=\"02050703\"", QByteArray("fileName=\"") + fileName + '"');
    return xml;
}

// Without the monitoring and graph roots.
QByteArray withoutMonitoringAndGraphs()
{
    QString xml = QString::fromUtf8(variant(demoXml(), "02058103"));
    // The lazy match ends at the first closing ITEM tag after the root's opening tag, so a root is
    // removed whole only while its children are self-closing. The dot option lets the match run
    // across line ends.
    for (const char* cls : {"ClassRegul", "ClassMonitor"})
        xml.remove(QRegularExpression(QStringLiteral("<ITEM class=\"%1\">.*?</ITEM>").arg(QLatin1String(cls)),
                                      QRegularExpression::DotMatchesEverythingOption));
    return xml.toUtf8();
}

// With a state that lies outside every readable area, in the first folder of
// the states.
QByteArray withUnreadableState()
{
    QByteArray xml = variant(demoXml(), "02058203");
    // The structure is visible and open to the user level, so it gets an ordinary line in the
    // tree. Only its location and address put it out of the updater's reach, and this is what
    // initialLoad needs.
    const QByteArray structure =
        "  <STRUCTURE name=\"T_LOST\" type=\"TS_REAL\" location=\"L\" address=\"70000\" size=\"4\" unitId=\"1\" "
        "precision=\"1\" vis=\"vis_Yes\" aut=\"aut_User\">\n"
        "    <TITLE lang=\"cs\">Ztracená teplota</TITLE>\n"
        "    <ITEM name=\"VAL\" type=\"REAL\" address=\"70000\" size=\"4\"/>\n"
        "  </STRUCTURE>\n";
    // The declaration is inserted just before the heading comment of the menu section, so it
    // stands ahead of the menu entry that refers to it by name.
    xml.replace("  <!-- ================================= menu", structure + "  <!-- ================================= menu");
    // The first menu reference to T_DHW marks the place; the new reference goes directly in front
    // of it and so lands in the same folder.
    const int at = xml.indexOf("<ITEM data=\"T_DHW\"/>");
    xml.insert(at, "<ITEM data=\"T_LOST\"/>");
    return xml;
}

// One simulated controller laid out from a definition file.
struct Rig
{
    PlcSimulator sim;
    PlcSimDefLayout layout;
    // The simulator serves its card files from this directory, which is deleted together with the
    // Rig.
    QTemporaryDir sdCard;

    // Brings the controller up in a fixed order: simulator, layout, card files, identification,
    // then the named contents. It stops at the first failure and returns false, so a caller must
    // not connect unless it returned true.
    bool start(const QByteArray& xml, const QString& serial)
    {
        QString error;
        // The conditions run from left to right and stop at the first failure. The temporary
        // directory and the simulator do not fill the error text, so a warning with nothing after
        // "rig:" points to one of those two.
        if (!sdCard.isValid() || !sim.start() || !layout.load(xml, &error)
            || !layout.installOnSdCard(sdCard.path(), &error)) {
            qWarning("rig: %s", qPrintable(error));
            return false;
        }
        sim.engine().setSdCardDir(sdCard.path());
        const QList<QPair<QString, QString>> values = {
            {QStringLiteral("ContentName"), QStringLiteral("Demo TQ")},
            {QStringLiteral("ContentSerialNumber"), serial},
            {QStringLiteral("ContentPasswordUser"), kUserPassword},
            {QStringLiteral("ContentPasswordService"), kServicePassword},
            {QStringLiteral("ContentPasswordMasterService"), QStringLiteral("3333")},
            {QStringLiteral("ContentPasswordFactory"), QStringLiteral("4444")},
        };
        // A failure from here on returns false without a warning, so only the caller's QVERIFY
        // shows it.
        if (!layout.applyIdentification(sim.engine(), &error))
            return false;
        for (const auto& v : values)
            if (!layout.setContentValue(sim.engine(), v.first, v.second, &error))
                return false;
        return true;
    }

    // Logs in to this Rig's own port, so several Rigs can run side by side in one test. The caller
    // receives the new controller object and normally hands it to openTab; after a failed login
    // the object is deleted here and the result is null. Level and password must be given as a
    // pair.
    PLCDb* connect(Enums::Authorizations level = Enums::aut_Service, const QString& password = kServicePassword)
    {
        auto* plc = new PLCDb;
        if (!plc->connectEpsNet(level, password, QStringLiteral("127.0.0.1"), sim.port(), ConnectTimeoutMs, false,
                                true)) {
            qWarning("connect failed: %d", plc->lastError());
            delete plc;
            return nullptr;
        }
        return plc;
    }

    bool setSerial(const QString& serial)
    {
        QString error;
        // This changes only the simulator's memory. A tab notices the new number once it reads the
        // structure again, so tests with an open tab call reloadParamsAndStates afterwards. The
        // error text is dropped and only success or failure is returned.
        return layout.setContentValue(sim.engine(), QStringLiteral("ContentSerialNumber"), serial, &error);
    }

    // How often the structure was read by READN since the log was cleared.
    int reads(const PLCStructure* structure)
    {
        int offset = 0;
        // Translates the structure into the area and offset that telegrams use. Both are needed,
        // because equal offsets in different areas are different data.
        const int area = PLCUpdater::requestArea(structure, &offset);
        int count = 0;
        const QList<PlcSimRequest> requests = sim.engine().requests();
        // A telegram counts when its range encloses the whole structure, since the updater may
        // read neighbours together. A structure of size 4 at offset 100 is covered by a telegram
        // at offset 96 with length 16, because 96 <= 100 and 104 <= 112. One starting at 102 does
        // not count. Each matching telegram adds one, even when several travel in the same
        // request.
        for (const PlcSimRequest& request : requests)
            for (const PlcSimTelegram& t : request.telegrams)
                if (t.service() == ReadNService && t.reg() == area && t.offset() <= offset
                    && offset + structure->size() <= t.offset() + t.length())
                    ++count;
        return count;
    }
};

// Shows the device tab of `plc` with its status button, as the window's own
// tabs have it.
PLCWidget* openTab(MainWindow& w, PLCDb* plc)
{
    // The tab is then looked up by its controller instead of by position, because the window may
    // already hold other tabs.
    w.openPLCTab(plc);
    QTabWidget* tabs = w.tabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        auto* tab = qobject_cast<PLCWidget*>(tabs->widget(i));
        if (!tab || tab->plc() != plc)
            continue;
        // The button is created only where the tab has none, so opening the same controller twice
        // keeps the existing button and any label pointer a test still holds.
        if (!tabs->tabBar()->tabButton(i, QTabBar::LeftSide))
            tabs->tabBar()->setTabButton(i, QTabBar::LeftSide, new PLCStatusWidget(tab, plc));
        return tab;
    }
    // Reached when the window made no tab for this controller; callers either check the result or
    // fail on their next use of it.
    return nullptr;
}

// The status line of the tab: its button in the window's tab bar.
PLCStatusLabel* statusLabelOf(PLCWidget* tab)
{
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent and not its parent. A page that has been taken out of the window gives null
    // here.
    auto* tabs = qobject_cast<QTabWidget*>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr);
    if (!tabs)
        return nullptr;
    const int index = tabs->indexOf(tab);
    // For a tab without a button, tabButton returns null and the cast passes the null on, so the
    // function ends with a null label.
    auto* button = qobject_cast<PLCStatusWidget*>(tabs->tabBar()->tabButton(index, QTabBar::LeftSide));
    return button ? button->statusLabel() : nullptr;
}

// The line of the path of titles ("Parametry/Teplá voda") in the tab's tree.
QTreeWidgetItem* line(PLCWidget* tab, const QString& path)
{
    // Descends one level for each part of the path and compares the text of column 0. With
    // "Parametry/Teplá voda/DHW_SETPOINT" it searches the top level, then the children of the
    // first match, then the children of the second. The titles depend on the language, so after a
    // language change the path must be written in the new one.
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* found = nullptr;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& title : parts) {
        // A null found means that the search is still above the top level, where the lines belong
        // to the tree itself and not to a parent line.
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        // The loop ends at the first match, so of two sisters with the same title the upper one is
        // returned. Hidden lines are found too, which viewsByClass uses to reach the password
        // folder.
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = found ? found->child(i) : tree->topLevelItem(i);
            if (candidate->text(0) == title)
                next = candidate;
        }
        // One missing part makes the whole path fail; the deepest line found so far is not
        // returned.
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

// The link from a tree line to its menu item is a QObject pointer stored in column 0. A null line
// and a line without such a pointer, like the clock line, both give null, so a call can be nested
// directly around line().
PLCMenuItem* menuItem(QTreeWidgetItem* line)
{
    return line ? qobject_cast<PLCMenuItem*>(line->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
}

// A null parent stands for the top level. isHidden tests the line's own flag, so lines in a
// collapsed folder still count as visible here.
QStringList visibleTitles(QTreeWidgetItem* parent, QTreeWidget* tree)
{
    QStringList titles;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
        if (!child->isHidden())
            titles << child->text(0);
    }
    return titles;
}

// Takes the direct children only and skips subfolders, which have no structure of their own.
// Hidden lines are included, so the result is what the folder contains and not what the user sees.
QList<PLCStructure*> structuresBelow(QTreeWidgetItem* folder)
{
    QList<PLCStructure*> structures;
    for (int i = 0; i < folder->childCount(); ++i)
        if (PLCMenuItem* item = menuItem(folder->child(i)))
            if (item->structure())
                structures << item->structure();
    return structures;
}

// Writes a menu as one string to compare, with a dash for a separator, for example "Start|-|Stop".
// Mnemonic ampersands stay in the text, and contextMenu removes them before it compares.
QString describe(const QList<QAction*>& actions)
{
    QStringList parts;
    for (QAction* a : actions)
        parts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return parts.join(QLatin1Char('|'));
}

// Size and pixel format are made equal for both sides, because QImage equality also depends on the
// dimensions and the format and not only on what the picture shows.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString& name)
{
    return iconImage(QIcon(QStringLiteral(":/Images/") + name));
}

// The label's background as drawn, away from its text and border.
QColor labelBackground(QWidget* label)
{
    const QImage image = label->grab().toImage();
    return image.pixelColor(4, 4);
}

// Gives a point in viewport coordinates for a click or a menu request. Column 0 starts from the
// line's own rectangle, since the indentation moves it right with depth and the column's left edge
// would hit the branch area. Other columns use the header position plus 8, which is well inside a
// column 25 pixels wide. The line must be laid out, so its parents have to be expanded first.
QPoint linePoint(QTreeWidget* tree, QTreeWidgetItem* item, int column)
{
    const QRect rect = tree->visualItemRect(item);
    const int x = tree->header()->sectionViewportPosition(column) + 8;
    return QPoint(column == 0 ? rect.left() + 8 : x, rect.center().y());
}

} // namespace

// Every test opens its own window, but one simulated controller serves them all, so a test that
// changes values in it must put them back. init restores only the settings, the faults and the
// serial number. A slot whose name ends in _data supplies the rows for the test of the same name,
// and Qt Test runs that test once for each row with init and cleanup around it.
class TestDeviceTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeLines_data();
    void treeLines();
    void viewsByClass();
    void fastReadsFollowTheCurrentLine();
    void initialLoad();
    void offlineTab();
    void serialChangeInBackgroundTab();
    void serialChangeKeptAndAskedOnce();
    void marks_data();
    void marks();
    void compareColours();
    void compareSummarySteps();
    void compareWithOwnBackup();
    void contextMenu_data();
    void contextMenu();
    void treeKeys();
    void statusLabelColours();
    void statusLabelBoldFollowsCurrentTab();
    void statusLabelToolTip();
    void statusLabelShowsNamesAsText();
    void tabButtonFollowsTheName();
    void authorizationBox_data();
    void authorizationBox();
    void splitterKeepsMinimumWidths();
    void languageRetitlesLines();
    void languageAndComparisonRefitThePage();
    void controllerLanguageRefitsThePage();
    void windowWidenedUntilTheUserResizesIt();
    void closeFromLabelWhileStreaming();
    void definitionDroppedWhileLoading();

private:
    std::unique_ptr<MainWindow> makeWindow();

    // Started once in initTestCase and shared by the tests. Tests that need another definition,
    // another serial number or a second controller make a local Rig instead.
    Rig mRig;
};

// When this fails Qt Test runs none of the test functions, so a missing demo file is reported once
// and not as a series of later failures.
void TestDeviceTab::initTestCase()
{
    QVERIFY(!demoXml().isEmpty());
    QVERIFY(mRig.start(demoXml(), QStringLiteral("SN-00042")));
}

// Settings are cleared so that a stored splitter position or language cannot leak into the next
// test. The serial number is written again because serialChangeKeptAndAskedOnce leaves a different
// one in the simulator.
void TestDeviceTab::init()
{
    appSettings.clear();
    mRig.sim.engine().clearFaults();
    mRig.setSerial(QStringLiteral("SN-00042"));
}

// Runs after the test function has returned and its window is destroyed, so the check fails if a
// main window is still registered. Faults are cleared here as well, because a failed check leaves
// a test before its own clearing line.
void TestDeviceTab::cleanup()
{
    mRig.sim.engine().clearFaults();
    QVERIFY(!mainWindowApi());
}

// A null result reports that the window never appeared, since QVERIFY cannot be used in a function
// that returns a value. The fixed size gives the tree and the pages room;
// windowWidenedUntilTheUserResizesIt makes its window itself because it depends on the start size.
std::unique_ptr<MainWindow> TestDeviceTab::makeWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->resize(900, 600);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

// ---- tree ------------------------------------------------------------------------

void TestDeviceTab::treeLines_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("topLevel");
    QTest::addColumn<QStringList>("parameterFolders");

    // The expected top level leaves out the clock line, whose text changes all the time; treeLines
    // tests that line separately.
    const QStringList all{QStringLiteral("Parametry"), QStringLiteral("Stavy"), QStringLiteral("Historie"),
                          QStringLiteral("Monitoring"), QStringLiteral("Regulace")};
    const QStringList userFolders{QStringLiteral("Topení"), QStringLiteral("Teplá voda"), QStringLiteral("Zařízení")};
    // The two levels differ only in the folder "Servis", which must appear for the service login
    // and be absent for the user login.
    QTest::newRow("user") << "demo" << int(Enums::aut_User) << all << userFolders;
    QTest::newRow("service") << "demo" << int(Enums::aut_Service) << all
                             << (userFolders + QStringList{QStringLiteral("Servis")});
    QTest::newRow("no monitoring, no graphs")
        << "noRoots" << int(Enums::aut_Service)
        << QStringList{QStringLiteral("Parametry"), QStringLiteral("Stavy"), QStringLiteral("Historie")}
        << (userFolders + QStringList{QStringLiteral("Servis")});
}

void TestDeviceTab::treeLines()
{
    QFETCH(QString, fixture);
    QFETCH(int, level);
    QFETCH(QStringList, topLevel);
    QFETCH(QStringList, parameterFolders);

    // Declared ahead of the window, so it is destroyed after it and the simulator is still there
    // while the window shuts the connection down.
    Rig variantRig;
    Rig* rig = &mRig;
    if (fixture == QLatin1String("noRoots")) {
        QVERIFY(variantRig.start(withoutMonitoringAndGraphs(), QStringLiteral("SN-00043")));
        rig = &variantRig;
    }
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = rig->connect(Enums::Authorizations(level),
                              level == Enums::aut_User ? kUserPassword : kServicePassword);
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QVERIFY(tab);

    QTreeWidget* tree = tab->treeWidget();
    // The clock line is always expected first, and this is why the next comparison drops one title
    // from the front.
    QCOMPARE(tree->topLevelItem(0), tab->realTimeItem);
    QVERIFY(tab->realTimeItem->text(0).startsWith(QStringLiteral("Aktuální datum a čas: ")));
    QCOMPARE(visibleTitles(nullptr, tree).mid(1), topLevel);
    QCOMPARE(visibleTitles(tab->paramsRootItem, tree), parameterFolders);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        QVERIFY(tree->topLevelItem(i)->font(0).bold());
    // The two root pointers stay null when the definition has no such root, so other code has to
    // test them before use. The expected titles decide which case applies to the row.
    QCOMPARE(tab->monitoringRootItem != nullptr, topLevel.contains(QStringLiteral("Monitoring")));
    QCOMPARE(tab->graphRootItem != nullptr, topLevel.contains(QStringLiteral("Regulace")));
}

void TestDeviceTab::viewsByClass()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTreeWidget* tree = tab->treeWidget();

    // A state line shows the table of its folder; the monitoring root its
    // page; the clock line changes nothing.
    tree->setCurrentItem(line(tab, QStringLiteral("Stavy/Teploty")));
    QVERIFY(qobject_cast<PLCWParams*>(tab->currentViewWidget()));
    QVERIFY(tab->monitoringRootItem);
    tree->setCurrentItem(tab->monitoringRootItem);
    // Kept so that the clock line can be shown to leave the very same page in place, and not just
    // a page of the same class.
    QWidget* monitoringPage = tab->currentViewWidget();
    QVERIFY(qobject_cast<PLCWMonitoring*>(monitoringPage));
    tree->setCurrentItem(tab->realTimeItem);
    QCOMPARE(tab->currentViewWidget(), monitoringPage);

    // Before the graph page exists its lines offer nothing.
    QTreeWidgetItem* graphs = tab->graphRootItem;
    QVERIFY(graphs);
    // The request opens the menu and returns while it is open, so its actions can be read at once.
    // It is closed again before the next step needs it.
    tab->showContextMenu(linePoint(tree, graphs, 0));
    QVERIFY(tab->treeContextMenu()->actions().isEmpty());
    tab->treeContextMenu()->close();

    // A graph line: the graph page, made once, with the graph's actions in
    // the menu.
    graphs->setExpanded(true);
    // Selecting a graph creates the page. From here on the root and its children must all lead to
    // this one object, which the pointer comparisons below prove.
    tree->setCurrentItem(graphs->child(0));
    auto* page = qobject_cast<PLCWGraph2D*>(tab->currentViewWidget());
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QVERIFY(!monitoringPage->isVisible());
    tree->setCurrentItem(graphs);
    QCOMPARE(tab->currentViewWidget(), page);
    tab->showContextMenu(linePoint(tree, graphs->child(0), 0));
    const QList<QAction*> actions = tab->treeContextMenu()->actions();
    // Comparing pointers proves that the menu shows the page's own actions, in this order, and not
    // new ones with the same text.
    QCOMPARE(actions, (QList<QAction*>{page->showAction(), page->refreshAction(), page->printAction()}));
    tab->treeContextMenu()->close();

    // The history page, made once.
    tree->setCurrentItem(line(tab, QStringLiteral("Historie")));
    auto* history = qobject_cast<PLCWEventAndAlarmHistory*>(tab->currentViewWidget());
    QVERIFY(history);
    QCOMPARE(history->plc(), QPointer<PLCDb>(plc));
    QVERIFY(!page->isVisible());
    tree->setCurrentItem(line(tab, QStringLiteral("Historie"))->child(0));
    QCOMPARE(tab->currentViewWidget(), history);
    tree->setCurrentItem(line(tab, QStringLiteral("Historie")));

    // The table cannot make a hidden line current, nor one of another root.
    QTreeWidgetItem* passwords = line(tab, QStringLiteral("Parametry/Přístupová hesla"));
    QVERIFY(passwords && passwords->isHidden());
    // Both calls must be refused, the first because its line is hidden and the second because a
    // parameter line is requested with the first argument false. The history line therefore stays
    // current and its page stays shown.
    tab->selectMenuItem(true, menuItem(passwords));
    tab->selectMenuItem(false, menuItem(line(tab, QStringLiteral("Parametry/Topení"))));
    QCOMPARE(tree->currentItem(), line(tab, QStringLiteral("Historie")));
    QCOMPARE(tab->currentViewWidget(), history);
}

// ---- fast reads --------------------------------------------------------------------

void TestDeviceTab::fastReadsFollowTheCurrentLine()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    // The initial load reads every structure, so the request log says something about fast reads
    // only after it has finished.
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);

    QTreeWidgetItem* hotWater = line(tab, QStringLiteral("Parametry/Teplá voda"));
    QTreeWidgetItem* heating = line(tab, QStringLiteral("Parametry/Topení"));
    QVERIFY(hotWater && heating);
    const QList<PLCStructure*> hot = structuresBelow(hotWater);
    const QList<PLCStructure*> heat = structuresBelow(heating);
    // The exact counts also protect the helpers below: with an empty list both "all read ten
    // times" and "none read" would be true and the test would prove nothing.
    QCOMPARE(hot.size(), 5);
    QCOMPARE(heat.size(), 3);

    // True only when the slowest structure has reached ten reads, so one starved structure in the
    // folder keeps the wait going until it times out.
    auto allReadTenTimes = [this](const QList<PLCStructure*>& structures) {
        for (PLCStructure* s : structures)
            if (mRig.reads(s) < 10)
                return false;
        return true;
    };
    auto noneRead = [this](const QList<PLCStructure*>& structures) {
        for (PLCStructure* s : structures)
            if (mRig.reads(s) != 0)
                return false;
        return true;
    };

    // A folder current: its structures again and again, another folder's none,
    // each at the folder's period: a load, then the next read asked for a
    // period later (less the twentieth a coarse timer may fire early).
    tab->treeWidget()->setCurrentItem(hotWater);
    // Gives reads already on their way for the previous line time to finish before the log is
    // cleared. Without it one late telegram could break the check that the other folder is not
    // read.
    QTest::qWait(300);
    QHash<PLCStructure*, QList<QDateTime>> loads;
    // The connections are kept so that they can be cut before the recorded times are examined.
    std::vector<QMetaObject::Connection> loadWatch;
    for (PLCStructure* s : hot) {
        QCOMPARE(s->updatePeriod(), 100u);
        loadWatch.push_back(connect(s, &PLCStructure::lastUpdateChanged, this,
                                    [&loads, s](const QDateTime& time) { loads[s].append(time); }));
    }
    mRig.sim.engine().clearRequests();
    QTRY_VERIFY_WITH_TIMEOUT(allReadTenTimes(hot), FastReadWatchdogMs);
    QVERIFY(noneRead(heat));
    // The lambdas write into the local hash, and the waits further down would go on filling it.
    // After this loop the recorded times no longer change.
    for (const QMetaObject::Connection& c : loadWatch)
        disconnect(c);
    for (PLCStructure* s : hot) {
        const QList<QDateTime>& times = loads.value(s);
        // Nine loads are enough where ten reads were logged: the simulator counts a request when
        // it arrives, but the structure reports its load only after the answer, so the tenth may
        // still be under way.
        QVERIFY2(times.size() >= 9, qPrintable(s->name()));
        // Checks each pair of neighbouring loads. The limit of 95 ms is the period of 100 ms less
        // its twentieth, 5 ms. Only gaps that are too short fail, because a busy machine may
        // stretch them.
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i - 1).msecsTo(times.at(i)) >= 95, qPrintable(s->name()));
    }

    // A structure current: its folder.
    tab->treeWidget()->setCurrentItem(heating->child(1));
    // The same settling time as above, this time to let the reads of the hot water folder run out
    // before the log starts afresh.
    QTest::qWait(300);
    mRig.sim.engine().clearRequests();
    QTRY_VERIFY_WITH_TIMEOUT(allReadTenTimes(heat), FastReadWatchdogMs);
    QVERIFY(noneRead(hot));

    // The table moves the current line without signals: the reads follow.
    tab->selectMenuItem(true, menuItem(hotWater->child(2)));
    QCOMPARE(tab->treeWidget()->currentItem(), hotWater->child(2));
    QTest::qWait(300);
    mRig.sim.engine().clearRequests();
    QTRY_VERIFY_WITH_TIMEOUT(allReadTenTimes(hot), FastReadWatchdogMs);
    QVERIFY(noneRead(heat));
}

// ---- initial load -------------------------------------------------------------------

void TestDeviceTab::initialLoad()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    // Both conditions are needed: the controller reports that it is loaded, and the tab must also
    // have taken its bar away.
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && !tab->initProgress(), WatchdogMs);
    QVERIFY(w->statusBar()->findChildren<QProgressBar*>().isEmpty());

    // Reload: every structure unread, the bar from 0 with its tool tip; a
    // second reload replaces the first bar.
    plc->setIsLoaded(false);
    tab->reloadParamsAndStates();
    QProgressBar* bar = tab->initProgress();
    QVERIFY(bar);
    // From 0, save what the updater thread has read again meanwhile.
    QVERIFY(bar->value() < bar->maximum() / 2);
    QCOMPARE(bar->width(), 100);
    QCOMPARE(bar->toolTip(), QStringLiteral("Demo TQ -   načítání parametrů a stavů"));
    // In the demo file every structure can be read, so the maximum equals their full number. The
    // second controller further down shows the case with one that cannot.
    QCOMPARE(bar->maximum(), plc->structures().size());
    tab->reloadParamsAndStates();
    // findChildren also returns widgets that are only scheduled for deletion, so a count of one
    // means that the first bar is already gone from the status bar when the reload returns.
    QCOMPARE(w->statusBar()->findChildren<QProgressBar*>().size(), 1);
    QVERIFY(tab->initProgress()->value() < tab->initProgress()->maximum() / 2);

    // The clock line advances with the controller's clock.
    const QString clock = tab->realTimeItem->text(0);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && !tab->initProgress(), WatchdogMs);
    QVERIFY(w->statusBar()->findChildren<QProgressBar*>().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(tab->realTimeItem->text(0) != clock
                                 && tab->realTimeItem->text(0) != QStringLiteral("Aktuální datum a čas: "),
                             WatchdogMs);

    // A structure the updater can never read does not hold the load back.
    Rig lost;
    QVERIFY(lost.start(withUnreadableState(), QStringLiteral("SN-00044")));
    PLCDb* other = lost.connect();
    QVERIFY(other);
    PLCWidget* otherTab = openTab(*w, other);
    otherTab->reloadParamsAndStates();
    QVERIFY(otherTab->initProgress());
    // The unreadable structure is left out of the maximum. If it were counted, the bar would stop
    // one short of its end and the load would never be reported as finished.
    QCOMPARE(otherTab->initProgress()->maximum(), other->structures().size() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(other->isLoaded() && !otherTab->initProgress(), WatchdogMs);
}

void TestDeviceTab::offlineTab()
{
    auto w = makeWindow();
    QVERIFY(w);
    // A controller that never connected has no definition, so its tree holds just the clock line
    // and a reload finds nothing to count. No bar may appear, since nothing would ever complete
    // it.
    auto* plc = new PLCDb;
    PLCWidget* tab = openTab(*w, plc);
    QVERIFY(!tab->initProgress());
    QVERIFY(w->statusBar()->findChildren<QProgressBar*>().isEmpty());
    QCOMPARE(tab->realTimeItem->text(0), QStringLiteral("Aktuální datum a čas: "));
    QCOMPARE(tab->treeWidget()->topLevelItemCount(), 1);
    // The clock line has no menu item: selecting it, clicking it or asking
    // for its menu does nothing.
    tab->treeWidget()->setCurrentItem(tab->realTimeItem);
    // The slots are called directly to make sure that each of them gets the line without a menu
    // item, whatever the tree itself would send for a real click.
    tab->onTreeItemClicked(tab->realTimeItem, 1);
    tab->showContextMenu(tab->treeWidget()->visualItemRect(tab->realTimeItem).center());
    QVERIFY(tab->treeContextMenu()->actions().isEmpty());
    tab->reloadParamsAndStates();
    QVERIFY(!tab->initProgress());
    // No authorization box for a controller that was offline.
    auto* button = qobject_cast<PLCStatusWidget*>(w->tabWidget()->tabBar()->tabButton(0, QTabBar::LeftSide));
    QVERIFY(button);
    QVERIFY(!button->authorizationLabel());
}

// ---- serial number ------------------------------------------------------------------

void TestDeviceTab::serialChangeInBackgroundTab()
{
    // A second simulator with its own port and serial number, so that changing one controller
    // cannot disturb the other.
    Rig second;
    QVERIFY(second.start(demoXml(), QStringLiteral("SN-00077")));
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* current = mRig.connect();
    PLCDb* background = second.connect();
    QVERIFY(current && background);
    PLCWidget* currentTab = openTab(*w, current);
    PLCWidget* backgroundTab = openTab(*w, background);
    // Opening a tab may make it current, so the first one is selected again explicitly; otherwise
    // the change would happen in the visible tab.
    w->tabWidget()->setCurrentWidget(currentTab);
    QTRY_VERIFY_WITH_TIMEOUT(current->isLoaded() && background->isLoaded(), WatchdogMs);
    // A folder of the background tab streams values while it goes.
    backgroundTab->treeWidget()->setCurrentItem(line(backgroundTab, QStringLiteral("Parametry/Teplá voda")));

    // QPointer turns null when its object is destroyed, which lets the test ask about the tab and
    // the controller after they should be gone.
    QPointer<PLCDb> backgroundGuard = background;
    QPointer<PLCWidget> backgroundTabGuard = backgroundTab;
    // The expected question and its answer must be registered before the number changes, because
    // the question would otherwise find nobody to answer it.
    PromptRecorder prompts;
    prompts.expectMessage(QStringLiteral("^Výrobní číslo zařízení bylo změněno\\.\nPřejete si vytvořit nové "
                                         "připojení k tomuto zařízení\\?$"),
                          QMessageBox::Yes);
    QVERIFY(second.setSerial(QStringLiteral("SN-00078")));
    // Makes the tab read its structures again, and with them the new serial number. The question
    // must come although this tab is not the current one.
    backgroundTab->reloadParamsAndStates();
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    const Prompts::Request question = prompts.prompts().first();
    QCOMPARE(question.title, QString());
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::Yes);

    // That tab and its controller go, the tab that was current stays, and
    // the controller comes back in a tab of its own, connected again.
    QPointer<PLCWidget> currentTabGuard = currentTab;
    QTRY_VERIFY_WITH_TIMEOUT(backgroundTabGuard.isNull(), WatchdogMs);
    // Tested without a further wait: once the tab is destroyed its controller must be destroyed
    // too.
    QVERIFY(backgroundGuard.isNull());
    QVERIFY(currentTabGuard);
    QVERIFY(current->isOnline());
    QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget()->count() == 2, WatchdogMs);
    PLCWidget* reconnected = nullptr;
    // The new tab's position is not fixed, so it is found as the device tab that is not the one
    // kept from the start.
    for (int i = 0; i < w->tabWidget()->count(); ++i) {
        auto* tab = qobject_cast<PLCWidget*>(w->tabWidget()->widget(i));
        if (tab && tab != currentTab)
            reconnected = tab;
    }
    QVERIFY(reconnected && reconnected->plc());
    QTRY_VERIFY_WITH_TIMEOUT(reconnected->plc() && reconnected->plc()->isOnline(), WatchdogMs);
    QCOMPARE(reconnected->plc()->serialNumber(), QStringLiteral("SN-00078"));
}

void TestDeviceTab::serialChangeKeptAndAskedOnce()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);
    PLCStatusLabel* label = statusLabelOf(tab);
    QVERIFY(label);

    // Another change while the question is open asks nothing more; No keeps
    // the old number.
    QList<Prompts::Request> seen;
    // The handler refers to local variables, so the previous one is put back before they go out of
    // scope. It answers inside the dialog call, which is how the test gets to act while the
    // question is open.
    const Prompts::Handler previous = Prompts::setHandler([&](const Prompts::Request& r) {
        seen << r;
        Prompts::Answer answer;
        answer.button = QMessageBox::Ok;
        if (r.icon == QMessageBox::Question) {
            // Calls the slot again from within its own question. If the slot asked a second time,
            // this handler would be entered once more and the count of requests would rise above
            // two.
            tab->onSerialNumberChanged();
            answer.button = QMessageBox::No;
        }
        return answer;
    });
    QVERIFY(mRig.setSerial(QStringLiteral("SN-00099")));
    tab->reloadParamsAndStates();
    // Two requests are expected in total: the question, and after the answer No the warning that
    // data stays under the old number.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, WatchdogMs);
    // A superfluous third request might come late, so the count is compared again after a short
    // pause.
    QTest::qWait(200);
    Prompts::setHandler(previous);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).icon, QMessageBox::Question);
    QCOMPARE(seen.at(1).icon, QMessageBox::Warning);
    QCOMPARE(seen.at(1).title, QString());
    QCOMPARE(seen.at(1).text,
             QStringLiteral("Veškerá data ze zařízení budou nadále ukládána do databáze pod staré výrobní číslo "
                            "SN-00042."));
    QCOMPARE(w->currentPLC(), plc);

    // The status line turns light blue for good.
    QTRY_VERIFY_WITH_TIMEOUT(!label->isSerialNumberValid(), WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelBackground(label), kLightBlue, WatchdogMs);

    // The question is open again afterwards (the slot is also called by name).
    PromptRecorder prompts;
    // The two expectations match the two dialogs in their order, the second by the old number at
    // the end of its text. Getting both again shows that the guard against a second question was
    // released when the first one closed.
    prompts.expectMessage(QStringLiteral("^Výrobní číslo"), QMessageBox::No);
    prompts.expectMessage(QStringLiteral("SN-00042\\.$"));
    // invokeMethod finds the slot by its name at run time and returns false if there is no such
    // slot. Renaming it would compile without complaint and fail here.
    QVERIFY(QMetaObject::invokeMethod(tab, "onSerialNumberChanged", Qt::QueuedConnection));
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
}

// ---- marks and colours --------------------------------------------------------------

void TestDeviceTab::marks_data()
{
    // Each row clicks the line of path and then looks at the icons of childPath, which may be the
    // same line. An empty icon name means that the column has to show no icon at all.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("childPath");
    QTest::addColumn<QString>("expectedColumn1");
    QTest::addColumn<QString>("expectedColumn2");

    // A click on a folder's backup column marks its children as well, while their print mark stays
    // as it was. The next row clicks twice and must end unmarked again.
    QTest::newRow("folder backup: the children follow")
        << "Parametry/Teplá voda" << 1 << 1 << "Parametry/Teplá voda/DHW_SETPOINT" << "selForBackup.png"
        << "unselForPrint.png";
    QTest::newRow("folder backup twice") << "Parametry/Teplá voda" << 1 << 2
                                         << "Parametry/Teplá voda/DHW_SETPOINT" << "unselForBackup.png"
                                         << "unselForPrint.png";
    QTest::newRow("structure print") << "Parametry/Teplá voda/DHW_SETPOINT" << 2 << 1
                                     << "Parametry/Teplá voda/DHW_SETPOINT" << "unselForBackup.png"
                                     << "selForPrint.png";
    QTest::newRow("state folder print") << "Stavy/Teploty" << 2 << 1 << "Stavy/Teploty/T_OUT"
                                        << "unselForBackup.png" << "selForPrint.png";
    QTest::newRow("title column changes nothing")
        << "Parametry/Teplá voda" << 0 << 1 << "Parametry/Teplá voda/DHW_SETPOINT" << "unselForBackup.png"
        << "unselForPrint.png";
    QTest::newRow("monitoring line, no monitoring") << "Monitoring/T_OUT - Venkovní teplota" << 1 << 1
                                                    << "Monitoring/T_OUT - Venkovní teplota" << "" << "";
    QTest::newRow("monitoring line, column 2") << "Monitoring/T_OUT - Venkovní teplota" << 2 << 1
                                               << "Monitoring/T_OUT - Venkovní teplota" << "" << "";
}

void TestDeviceTab::marks()
{
    QFETCH(QString, path);
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QString, childPath);
    QFETCH(QString, expectedColumn1);
    QFETCH(QString, expectedColumn2);

    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTreeWidget* tree = tab->treeWidget();
    // Lines inside collapsed folders have no place on screen and could not be clicked, so the
    // three subtrees are opened before the positions are calculated.
    tab->expandSubtree(tab->paramsRootItem);
    tab->expandSubtree(tab->statesRootItem);
    tab->expandSubtree(tab->monitoringRootItem);
    QTreeWidgetItem* target = line(tab, path);
    QTreeWidgetItem* child = line(tab, childPath);
    QVERIFY(target && child);
    tree->scrollToItem(target);

    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, linePoint(tree, target, column));
        // Waits longer than the double-click interval, so that the second click is a click of its
        // own and toggles the mark back.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
    // An empty name gives a null image and so does a missing icon below, and two null images are
    // equal. One comparison therefore covers lines with and without icons.
    auto expect = [](const QString& name) { return name.isEmpty() ? QImage() : resourceImage(name); };
    const QImage one = child->icon(1).isNull() ? QImage() : iconImage(child->icon(1));
    const QImage two = child->icon(2).isNull() ? QImage() : iconImage(child->icon(2));
    QVERIFY(one == expect(expectedColumn1));
    QVERIFY(two == expect(expectedColumn2));
    // Where icons are expected the item's flags must agree with them, since a line could otherwise
    // show a mark that the backup or print would not follow.
    if (!expectedColumn1.isEmpty()) {
        PLCMenuItem* item = menuItem(child);
        QCOMPARE(item->isSelForBackup(), expectedColumn1 == QLatin1String("selForBackup.png"));
        QCOMPARE(item->isSelForPrint(), expectedColumn2 == QLatin1String("selForPrint.png"));
    }
}

void TestDeviceTab::compareColours()
{
    // The two controllers hold the same data except for this one setpoint, so every red line in
    // the test can be traced to it.
    Rig second;
    QVERIFY(second.start(demoXml(), QStringLiteral("SN-00042")));
    QString error;
    QVERIFY(second.layout.setValue(second.sim.engine(), QStringLiteral("DHW_SETPOINT"), QStringLiteral("61.5"),
                                   &error));
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    PLCDb* source = second.connect();
    QVERIFY(plc && source);
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);
    // Structures outside the known areas are skipped, because they never receive an update time
    // and would keep the wait from ending.
    auto allRead = [](PLC* p) {
        for (PLCStructure* s : p->structures())
            if (PLCUpdater::requestArea(s) != PLCUpdater::UnknownArea && !s->lastUpdate().isValid())
                return false;
        return true;
    };
    // The second controller has no tab and its values are wanted only once. Its communication is
    // stopped after all of them are in, so they stand still during the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(allRead(source), WatchdogMs);
    source->stopCommunication();

    QTreeWidgetItem* setpoint = line(tab, QStringLiteral("Parametry/Teplá voda/DHW_SETPOINT"));
    QTreeWidgetItem* hysteresis = line(tab, QStringLiteral("Parametry/Teplá voda/DHW_HYST"));
    QTreeWidgetItem* hotWater = line(tab, QStringLiteral("Parametry/Teplá voda"));
    QTreeWidgetItem* mode = line(tab, QStringLiteral("Parametry/Topení/MODE"));
    QVERIFY(setpoint && hotWater && mode);
    QVERIFY2(hysteresis, "the demo's hysteresis line");
    auto colour = [](QTreeWidgetItem* l) { return l->foreground(0).color(); };

    // Against a controller without structures every parameter is new: green.
    plc->setCompareToPLC(new PLC, Enums::ClassParams);
    QTRY_COMPARE_WITH_TIMEOUT(colour(setpoint), QColor(0, 187, 0), WatchdogMs);
    QCOMPARE(colour(hotWater), QColor(0, 187, 0));
    QCOMPARE(colour(tab->paramsRootItem), QColor(0, 187, 0));

    // Against the second controller one value differs: red up to the root;
    // the identical lines keep their green (black is never set here).
    plc->setCompareToPLC(source, Enums::ClassParams);
    // Only DHW_SETPOINT differs, and the red climbs from it to the folder and on to the root.
    // Colours are not reset in between, which is why DHW_HYST still shows the green of the
    // comparison before.
    QTRY_COMPARE_WITH_TIMEOUT(colour(setpoint), QColor(255, 0, 0), WatchdogMs);
    QCOMPARE(colour(hotWater), QColor(255, 0, 0));
    QCOMPARE(colour(tab->paramsRootItem), QColor(255, 0, 0));
    QCOMPARE(colour(hysteresis), QColor(0, 187, 0));

    // Green never replaces red.
    tab->updateItemsColor();
    QCOMPARE(colour(hotWater), QColor(255, 0, 0));

    // Clears the whole branch below the root it is given. Lines need this before a new comparison,
    // because equality alone does not turn a line black.
    PLCWidget::resetItemColors(tab->paramsRootItem);
    for (QTreeWidgetItem* l : {setpoint, hysteresis, hotWater, mode, tab->paramsRootItem})
        QCOMPARE(colour(l), QColor(0, 0, 0));
    // The states were never compared.
    QCOMPARE(colour(line(tab, QStringLiteral("Stavy/Teploty"))), QColor(0, 0, 0));
}

namespace {

// A small state tree for the comparison steps: "Servis" (service level only)
// with S6, "Skupina 1" with S1 S2 S3, "Skupina 2" with S4 (shown while its VIS
// item is set) then S5.
QByteArray compareTreeXml(bool otherSide)
{
    // Builds both sides of the comparison from one text, so they differ only where otherSide is
    // tested: S3 is missing there and S4 has an unsigned type.
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><KELMARIS device="1F40" version="1" fileName="01000001">)"
                     R"(<LANGUAGE code="cs" name="Čeština"/>)";
    // Each structure occupies four bytes: the value in the first two and the optional VIS flag in
    // the third. For S4 at address 12 the value is at 12 and VIS at 14. A structure without the
    // flag is declared visible instead. The arg calls must stay in this order, because each fills
    // the lowest placeholders that are left, and the address fills %3 in both places.
    auto state = [&xml](const char* name, const char* type, const char* itemType, int address, bool visItem) {
        xml += QStringLiteral(R"(<STRUCTURE name="%1" type="%2" location="M" address="%3" size="4" %4 aut="aut_User">)"
                              R"(<ITEM name="VAL" type="%5" address="%3" size="2"/>%6</STRUCTURE>)")
                   .arg(QLatin1String(name), QLatin1String(type))
                   .arg(address)
                   .arg(visItem ? QString() : QStringLiteral("vis=\"vis_Yes\""), QLatin1String(itemType),
                        visItem ? QStringLiteral(R"(<ITEM name="VIS" type="BOOL" address="%1" size="1"/>)")
                                      .arg(address + 2)
                                : QString())
                   .toUtf8();
    };
    state("S1", "TS_INT", "INT", 0, false);
    state("S2", "TS_INT", "INT", 4, false);
    // S3 is left out of the declarations and, further down, out of the menu as well; the two
    // conditions have to agree or the menu would name a structure that does not exist.
    if (!otherSide)
        state("S3", "TS_INT", "INT", 8, false);
    if (otherSide)
        state("S4", "TS_UINT", "UINT", 12, true);
    else
        state("S4", "TS_INT", "INT", 12, true);
    state("S5", "TS_INT", "INT", 16, false);
    state("S6", "TS_INT", "INT", 20, false);
    xml += R"(<MENU><ITEM class="ClassState"><TITLE lang="cs">Stavy</TITLE>)"
           R"(<ITEM aut="aut_Service"><TITLE lang="cs">Servis</TITLE><ITEM data="S6"/></ITEM>)"
           R"(<ITEM><TITLE lang="cs">Skupina 1</TITLE><ITEM data="S1"/><ITEM data="S2"/>)";
    if (!otherSide)
        xml += R"(<ITEM data="S3"/>)";
    xml += R"(</ITEM><ITEM><TITLE lang="cs">Skupina 2</TITLE><ITEM data="S4"/><ITEM data="S5"/></ITEM>)"
           R"(</ITEM></MENU></KELMARIS>)";
    return xml;
}

// A controller of that tree, not connected, at the service level.
PLCDb* compareTreePlc(bool otherSide)
{
    // The lists are created before the reader fills the object. If the definition is rejected the
    // object is deleted and the caller gets null.
    auto* plc = new PLCDb;
    plc->createLists();
    PLCDefFileReader reader(plc);
    if (!reader.readXml(compareTreeXml(otherSide), QStringLiteral("01000001"))) {
        delete plc;
        return nullptr;
    }
    // Nobody logs in to this controller, so the level is set by hand; without it the folder
    // "Servis" would not be visible.
    plc->setAuthorization(Enums::aut_Service);
    return plc;
}

// A value as the controller delivers it; the structure counts as loaded.
void delivered(PLC* plc, const char* name, const char* item, const QVariant& value)
{
    // A failed check leaves only this helper and not the calling test, which then goes on with the
    // value missing.
    PLCStructure* s = plc->structureByName(QString::fromLatin1(name));
    QVERIFY2(s, name);
    s->setItemValue(QString::fromLatin1(item), value, false, nullptr, true);
    // The update time marks the structure as loaded, so values can be fed in without any
    // connection.
    s->setLastUpdate(QDateTime::currentDateTime());
}

// The result of a menu item as the rules give it, from the leaves' own
// results: what a kept summary must always equal.
PLCStrState::CompareResults expectedResult(const PLCMenuItem* item)
{
    // Visibility is tested before anything else, so a hidden line or folder counts as identical
    // whatever its contents are.
    if (!item->visibleToUser())
        return PLCStrState::crIdentical;
    if (auto* state = qobject_cast<const PLCStrState*>(item->structure()))
        return state->compareResult();
    // The first child in menu order with a difference decides, not the most serious one. "Skupina
    // 2" with S4 of another type ahead of S5 with another value therefore gives the type
    // difference. Other results, such as a structure that the backup lacks, do not reach the
    // folder.
    for (const PLCMenuItem* child : item->children()) {
        const PLCStrState::CompareResults r = expectedResult(child);
        if (r == PLCStrState::crDifferentValue || r == PLCStrState::crDifferentDataType)
            return r;
    }
    return PLCStrState::crIdentical;
}

} // namespace

// Comparison results of the folders and the tree's colours through a sequence
// of steps; after every step each folder's result must also equal the result
// computed afresh from the leaves, so that a kept summary that drifts fails.
void TestDeviceTab::compareSummarySteps()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = compareTreePlc(false);
    QVERIFY(plc);
    for (const char* name : {"S1", "S2", "S3", "S4", "S5", "S6"})
        delivered(plc, name, "VAL", 10);
    // Changed from 10 to 21, so that S2 differs from the 20 in the first backup and can become
    // equal later.
    delivered(plc, "S2", "VAL", 21);
    delivered(plc, "S4", "VIS", true);
    PLCWidget* tab = openTab(*w, plc);
    QVERIFY(tab);

    const QString root = QStringLiteral("Stavy");
    const QStringList folders = {root, root + "/Servis", root + "/Skupina 1", root + "/Skupina 2"};
    // The backup: S3 missing, S4 of another kind, S2 S5 S6 of other values.
    auto backup = [](int s2, int s5, int s6) {
        // The arguments are the values of S2, S5 and S6. S4 holds an unsigned 10 against the
        // signed 10 of the controller, so its difference lies in the type alone.
        PLCDb* other = compareTreePlc(true);
        if (!other)
            return other;
        delivered(other, "S1", "VAL", 10);
        delivered(other, "S2", "VAL", s2);
        delivered(other, "S4", "VAL", 10u);
        delivered(other, "S4", "VIS", true);
        delivered(other, "S5", "VAL", s5);
        delivered(other, "S6", "VAL", s6);
        return other;
    };
    // As the window does: the colours start black with every comparison.
    auto compareWith = [&](PLC* other) {
        // The reset has to come before the comparison is set, because the new colours are laid
        // over the existing ones and green does not replace red.
        PLCWidget::resetItemColors(tab->statesRootItem);
        plc->setCompareToPLC(other, Enums::ClassState);
    };
    // Keeps the second backup within reach, so that a later step can change a value on the
    // compared side.
    PLCDb* replaced = nullptr;

    const auto N = PLCStrState::crIdentical;
    const auto V = PLCStrState::crDifferentValue;
    const auto T = PLCStrState::crDifferentDataType;
    const QColor k(0, 0, 0), g(0, 187, 0), r(255, 0, 0);
    // One change followed by the expected state of the four folder lines. S3 has only a colour,
    // because it is new to the comparison and affects no folder's result.
    struct Step
    {
        const char* name;
        std::function<void()> action;
        QList<PLCStrState::CompareResults> results; // root, Servis, Skupina 1, Skupina 2
        QList<QColor> colours;                      // the same lines, then S3
    };
    // The steps build on each other, so a new one in the middle changes what the later ones must
    // expect. When the comparison is first switched on, S6 differs in value and "Servis", the
    // first folder, gives its result to the root. After the level hides "Servis" and S2 is equal
    // again, the root takes the type difference of S4 in "Skupina 2". Colours change only with a
    // fresh comparison, so a folder stays red after its result has returned to identical.
    const QList<Step> steps = {
        {"comparison off", [] {}, {N, N, N, N}, {k, k, k, k, k}},
        {"comparison on: value differs, new structure, other kind before a value",
         [&] { compareWith(backup(20, 11, 11)); }, {V, V, V, T}, {r, r, r, r, g}},
        {"a value changes back to equal", [&] { delivered(plc, "S2", "VAL", 20); }, {V, V, N, T}, {r, r, r, r, g}},
        {"the level hides the differing folder", [&] { plc->setAuthorization(Enums::aut_User); }, {T, N, N, T},
         {r, r, r, r, g}},
        {"the other kind hidden by its VIS item", [&] { delivered(plc, "S4", "VIS", false); }, {V, N, N, V},
         {r, r, r, r, g}},
        {"shown again", [&] { delivered(plc, "S4", "VIS", true); }, {T, N, N, T}, {r, r, r, r, g}},
        {"the level shows it again", [&] { plc->setAuthorization(Enums::aut_Service); }, {V, V, N, T},
         {r, r, r, r, g}},
        {"comparison off", [&] { compareWith(nullptr); }, {N, N, N, N}, {k, k, k, k, k}},
        {"comparison on again", [&] { compareWith(backup(20, 11, 11)); }, {V, V, N, T}, {r, r, g, r, g}},
        {"the compared controller replaced",
         [&] {
             // S6 equals the controller here and the colours start again from black, so "Servis"
             // stays black while S2 with 99 makes "Skupina 1" red. The next step sets S2 to 20 in
             // this same backup, to show that changes on the compared side are followed as well.
             replaced = backup(99, 11, 10);
             compareWith(replaced);
         },
         {V, N, V, T}, {r, k, r, r, g}},
        {"the compared value changes to equal", [&] { delivered(replaced, "S2", "VAL", 20); }, {T, N, N, T},
         {r, k, r, r, g}},
        {"a value differs again", [&] { delivered(plc, "S1", "VAL", 12); }, {V, N, V, T}, {r, k, r, r, g}},
    };

    for (const Step& step : steps) {
        step.action();
        // Delivers the updates that the step has posted, so that the tree has its colours before
        // they are read.
        QCoreApplication::processEvents();
        for (int i = 0; i < folders.size(); ++i) {
            QTreeWidgetItem* l = line(tab, folders.at(i));
            QVERIFY2(l, qPrintable(folders.at(i)));
            const PLCMenuItem* item = menuItem(l);
            const QString where = QStringLiteral("%1: %2").arg(QLatin1String(step.name), folders.at(i));
            // Checks against the written table first and then against the result recomputed from
            // the leaves. The first finds wrong rules and the second a summary that was not
            // updated after a change.
            QVERIFY2(item->compareResult() == step.results.at(i),
                     qPrintable(where + QStringLiteral(" gives %1").arg(item->compareResult())));
            QVERIFY2(item->compareResult() == expectedResult(item), qPrintable(where + " drifted"));
            QVERIFY2(l->foreground(0).color() == step.colours.at(i),
                     qPrintable(where + " has " + l->foreground(0).color().name()));
        }
        QTreeWidgetItem* s3 = line(tab, root + "/Skupina 1/S3");
        QVERIFY(s3);
        QVERIFY2(s3->foreground(0).color() == step.colours.at(4), step.name);
    }
    tab->close();
}

// A backup of the controller itself differs in nothing, its passwords
// included (the backup shows them masked); one changed password and one
// changed value make exactly their two lines red.
void TestDeviceTab::compareWithOwnBackup()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && !tab->initProgress(), WatchdogMs);
    QVERIFY(plc->createBackup(int(Enums::ClassParams), true, QStringLiteral("Stejné"), QString()));
    // The backup just made has the highest ID, so the maximum identifies it.
    QSqlQuery id(QStringLiteral("SELECT max([ID]) FROM [PLCBackup]"));
    QVERIFY(id.next());
    auto* backup = new PLCDb;
    // Loaded with the controller's own level, and given its language in the next line, so that
    // neither can be the cause of a difference.
    QVERIFY(backup->loadFromBackup(id.value(0).toInt(), plc->authorization(), nullptr));
    backup->applyLocale(plc->locale());
    // Shows that the formatted text of a password is only a mask. Equality and difference
    // therefore have to come from the stored value.
    QCOMPARE(backup->stateByName(QStringLiteral("PSW_USER"))->formatedValue(false), QStringLiteral("********"));
    PLCWidget::resetItemColors(tab->paramsRootItem);
    plc->setCompareToPLC(backup, Enums::ClassParams);

    // The lines with a structure that are red, by structure name.
    auto redLines = [tab] {
        // Goes through the tree level by level with a list of pending lines. Folders are passed
        // over, since they turn red only because of their children. Sorting makes the result
        // independent of the order in the tree.
        QStringList names;
        QList<QTreeWidgetItem*> pending = {tab->paramsRootItem};
        while (!pending.isEmpty()) {
            QTreeWidgetItem* l = pending.takeFirst();
            for (int i = 0; i < l->childCount(); ++i)
                pending << l->child(i);
            const PLCMenuItem* item = menuItem(l);
            if (item && item->structure() && l->foreground(0).color() == QColor(255, 0, 0))
                names << item->structure()->name();
        }
        names.sort();
        return names;
    };
    QCoreApplication::processEvents();
    QCOMPARE(redLines(), QStringList());
    // Also covers parameters that have no line of their own, which the list of red lines could not
    // show. A parameter that the backup does not contain is left out.
    for (PLCStructure* s : plc->structures()) {
        auto* state = qobject_cast<PLCStrState*>(s);
        if (state && s->classType() == Enums::ClassParams && backup->stateByName(s->name()))
            QVERIFY2(state->compareResult() != PLCStrState::crDifferentValue
                         && state->compareResult() != PLCStrState::crDifferentDataType,
                     qPrintable(s->name()));
    }

    QString error;
    double setpoint = 0;
    // The present setpoint is read from the simulator first, so that it can be raised by 2.5 and
    // restored at the end.
    QVERIFY(mRig.layout.numberValue(mRig.sim.engine(), QStringLiteral("DHW_SETPOINT"), &setpoint, &error));
    QVERIFY(mRig.layout.setContentValue(mRig.sim.engine(), QStringLiteral("ContentPasswordUser"),
                                        QStringLiteral("5678"), &error));
    QVERIFY(mRig.layout.setValue(mRig.sim.engine(), QStringLiteral("DHW_SETPOINT"),
                                 QString::number(setpoint + 2.5), &error));
    tab->reloadParamsAndStates();
    // The expected names stand in sorted order, as redLines returns them. The comparison is made
    // again once the bar is gone, because a line read late in the reload could still turn red
    // after the first match.
    QTRY_COMPARE_WITH_TIMEOUT(redLines(), QStringList({"DHW_SETPOINT", "PSW_USER"}), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->initProgress(), WatchdogMs);
    QCOMPARE(redLines(), QStringList({"DHW_SETPOINT", "PSW_USER"}));

    // The simulator is shared, so both values are put back; later tests log in with the user
    // password and expect the demo data.
    QVERIFY(mRig.layout.setContentValue(mRig.sim.engine(), QStringLiteral("ContentPasswordUser"), kUserPassword,
                                        &error));
    QVERIFY(mRig.layout.setValue(mRig.sim.engine(), QStringLiteral("DHW_SETPOINT"), QString::number(setpoint),
                                 &error));
}

// ---- context menu -----------------------------------------------------------------------

void TestDeviceTab::contextMenu_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("enabledItemEntries");

    // Entries are joined in the form that describe produces, without mnemonics, and the rows
    // append what their own line adds.
    const QString params = QStringLiteral(
        "Záloha nastavení vybraných parametrů...|Kompletní záloha nastavení parametrů...|Vymazání vybraných záloh "
        "nastavení parametrů...|-|Obnovení zálohovaných parametrů...|Porovnávání parametrů...|Ukončení porovnávání "
        "parametrů|-|Znovu načíst data z PLC|-|Tisk vybraných parametrů|-|Vybrat pro zálohování|Odebrat pro "
        "zálohování|Vybrat pro tisk|Odebrat pro tisk");
    const QString states = QStringLiteral(
        "Záloha vybraných stavů...|Vymazání vybraných záloh stavů...|-|Porovnávání stavů...|Ukončení porovnávání "
        "stavů|-|Znovu načíst data z PLC|-|Tisk vybraných stavů|-|Vybrat pro zálohování|Odebrat pro "
        "zálohování|Vybrat pro tisk|Odebrat pro tisk");
    const QString all = QStringLiteral("Vybrat pro zálohování|Odebrat pro zálohování|Vybrat pro tisk|Odebrat pro tisk");

    // The last entry depends on the state of the folder: a collapsed one offers to expand
    // everything and an expanded one to collapse it. A folder enables all four marking entries,
    // because its children may be marked or not.
    QTest::newRow("collapsed parameter folder") << "Parametry/Teplá voda" << false
                                                << params + QStringLiteral("|-|Rozbal vše") << all;
    QTest::newRow("expanded parameter folder") << "Parametry/Teplá voda" << true
                                               << params + QStringLiteral("|-|Sbal vše") << all;
    QTest::newRow("folder with help") << "Parametry/Servis" << false
                                      << params + QStringLiteral("|-|Rozbal vše|-|Zobrazit nápovědu") << all;
    // A single parameter that is not marked enables only the two entries that select it, as there
    // is nothing to deselect.
    QTest::newRow("unselected parameter") << "Parametry/Teplá voda/DHW_SETPOINT" << true
                                          << params + QStringLiteral("|-|Zobrazit nápovědu")
                                          << "Vybrat pro zálohování|Vybrat pro tisk";
    QTest::newRow("state folder") << "Stavy/Teploty" << false << states + QStringLiteral("|-|Rozbal vše") << all;
    QTest::newRow("history") << "Historie" << false
                             << "Načtení historie alarmů a událostí|Vymazání historie alarmů a událostí..." << "";
    QTest::newRow("monitoring line without monitoring")
        << "Monitoring/T_OUT - Venkovní teplota" << true
        << "Vytvořit nový monitoring ...|-|Start monitorování|Pozastavení monitorování|Ukončení monitorování "
           "...|Zrušení monitoringu ...|-"
        << "";
}

void TestDeviceTab::contextMenu()
{
    QFETCH(QString, path);
    QFETCH(bool, expand);
    QFETCH(QString, entries);
    QFETCH(QString, enabledItemEntries);

    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* target = line(tab, path);
    QVERIFY(target);
    // The parents are opened so that the line has a position on screen; the line itself is then
    // opened or closed as the row asks.
    for (QTreeWidgetItem* l = target->parent(); l; l = l->parent())
        l->setExpanded(true);
    target->setExpanded(expand);
    tree->scrollToItem(target);

    tab->showContextMenu(linePoint(tree, target, 0));
    QMenu* menu = tab->treeContextMenu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WatchdogMs);
    const QList<QAction*> actions = menu->actions();
    QString shown = describe(actions);
    // The commands carry mnemonic ampersands, which are of no interest here and would make the
    // expected lists harder to read.
    shown.remove(QLatin1Char('&'));
    QVERIFY2(shown == entries, qPrintable(shown));

    // The window's own commands, never copies; the tab's four item entries
    // enabled by the line's kind and selection.
    QStringList enabled;
    for (QAction* a : actions) {
        // Ownership tells the two groups apart: an action whose parent is the tab was made for the
        // line, and any other must belong to the main window itself.
        const bool own = a->parent() == tab;
        if (!a->isSeparator() && !own)
            QVERIFY2(a->parent() == w.get(), qPrintable(a->text()));
        // The word " pro " occurs in the four marking entries and keeps the tab's other entries,
        // such as expanding and help, out of the list.
        if (own && a->isEnabled() && a->text().contains(QStringLiteral(" pro ")))
            enabled << a->text();
    }
    QCOMPARE(enabled.join(QLatin1Char('|')), enabledItemEntries);
    menu->close();

    // Triggering an entry of the tab reaches its slot through the line's
    // menu item.
    auto entry = [&actions](const QString& text) -> QAction* {
        for (QAction* a : actions)
            if (a->text() == text)
                return a;
        return nullptr;
    };
    // Of the rows only the single parameter meets all three conditions, since the expanded folder
    // has no structure of its own.
    if (expand && !enabledItemEntries.isEmpty() && menuItem(target)->structure()) {
        QAction* select = entry(QStringLiteral("Vybrat pro zálohování"));
        QVERIFY(select);
        select->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(menuItem(target)->isSelForBackup(), WatchdogMs);
        QVERIFY(iconImage(target->icon(1)) == resourceImage(QStringLiteral("selForBackup.png")));
    }
    if (QAction* help = entry(QStringLiteral("Zobrazit nápovědu"))) {
        QVERIFY(!help->icon().isNull());
        help->trigger();
        auto popup = [] {
            // The help popup is a class private to Qt, so it can be recognised only by its class
            // name among the top-level windows.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QWhatsThat") && top->isVisible())
                    return top;
            // The cast gives both return statements the same type, which the lambda needs to
            // deduce its result.
            return static_cast<QWidget*>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(popup(), WatchdogMs);
        QWhatsThis::hideText();
    }
    if (!expand && entries.endsWith(QStringLiteral("Rozbal vše"))) {
        QAction* expandAll = entry(QStringLiteral("Rozbal vše"));
        QVERIFY(expandAll);
        expandAll->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(target->isExpanded(), WatchdogMs);
    }
}

void TestDeviceTab::treeKeys()
{
    PLCWTreeWidget tree;
    QSignalSpy returns(&tree, &PLCWTreeWidget::treeKeyReturnPressed);
    QSignalSpy tabs(&tree, &PLCWTreeWidget::treeKeyTabPressed);
    auto* a = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("a")));
    auto* b = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("b")));
    tree.setCurrentItem(a);
    // Attached after the current line is set, so it records only what the key presses cause.
    // Return must send the tree's own signal and must not activate the line as well.
    QSignalSpy activated(&tree, &QTreeWidget::itemActivated);

    QTest::keyClick(&tree, Qt::Key_Return);
    QTest::keyClick(&tree, Qt::Key_Tab);
    // Tab and Backtab send the same signal, hence the count of two below. Neither moves the
    // current line.
    QTest::keyClick(&tree, Qt::Key_Backtab);
    QCOMPARE(returns.count(), 1);
    QCOMPARE(tabs.count(), 2);
    QCOMPARE(tree.currentItem(), a);
    QCOMPARE(activated.count(), 0);
    // Keypad Enter and the arrows keep the tree's own handling.
    QTest::keyClick(&tree, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(returns.count(), 1);
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(tree.currentItem(), b);
    QCOMPARE(tree.columnCount(), 3);
    QVERIFY(tree.header()->isHidden());
    QCOMPARE(tree.header()->sectionSize(1), 25);
    QCOMPARE(tree.contextMenuPolicy(), Qt::CustomContextMenu);
}

// ---- status line ---------------------------------------------------------------------------

void TestDeviceTab::statusLabelColours()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    PLCStatusLabel* label = statusLabelOf(tab);
    QVERIFY(label);
    QTRY_COMPARE_WITH_TIMEOUT(labelBackground(label), kGreenLabel, WatchdogMs);
    // The label sits inside the status button, so the authorization box next to it is reached
    // through the label's parent.
    auto* button = qobject_cast<PLCStatusWidget*>(label->parentWidget());
    QVERIFY(button && button->authorizationLabel());
    QCOMPARE(button->authorizationLabel()->text(), QStringLiteral("S"));

    // The controller stops answering a folder it streams: red.
    tab->treeWidget()->setCurrentItem(line(tab, QStringLiteral("Stavy/Teploty")));
    // A persistent fault stays until it is cleared, so repeated attempts fail too. A folder has to
    // be current, because without steady reads there would be no request left to go unanswered.
    mRig.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    QTRY_VERIFY_WITH_TIMEOUT(!plc->lastCommStatus(), WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(labelBackground(label), kRedLabel, WatchdogMs);
    mRig.sim.engine().clearFaults();
    // The label has to recover by itself once the simulator answers again, with no new login by
    // the test.
    QTRY_COMPARE_WITH_TIMEOUT(labelBackground(label), kGreenLabel, WatchdogMs);

    // An offline controller stays white.
    auto* offline = new PLCDb;
    PLCWidget* offlineTab = openTab(*w, offline);
    PLCStatusLabel* offlineLabel = statusLabelOf(offlineTab);
    QVERIFY(offlineLabel);
    QCOMPARE(labelBackground(offlineLabel), QColor(Qt::white));
}

void TestDeviceTab::statusLabelBoldFollowsCurrentTab()
{
    auto w = makeWindow();
    QVERIFY(w);
    auto* first = new PLCDb;
    auto* second = new PLCDb;
    PLCStatusLabel* firstLabel = statusLabelOf(openTab(*w, first));
    PLCStatusLabel* secondLabel = statusLabelOf(openTab(*w, second));
    // Bold until the first turn of the event loop, then only the current.
    QVERIFY(firstLabel->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!firstLabel->font().bold(), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(secondLabel->font().bold(), WatchdogMs);
    QVERIFY(!firstLabel->isActive());

    w->tabWidget()->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(firstLabel->font().bold(), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(!secondLabel->font().bold(), WatchdogMs);
}

void TestDeviceTab::statusLabelToolTip()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    PLCStatusLabel* label = statusLabelOf(tab);
    const QString tip = label->toolTip();
    // The port is taken from the simulator, since it differs from run to run.
    QVERIFY2(tip.startsWith(QStringLiteral("<table><tr><td><b>Adresa:</b></td><td>127.0.0.1:%1</td></tr>")
                                .arg(mRig.sim.port())),
             qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("<tr><td><b>Autorizace:</b></td><td>%1</td></tr>")
                              .arg(Enums::authorizationName(Enums::aut_Service))),
             qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("<tr><td><b>Jazyk:</b></td><td><img src=\":/Images/Flags/cz.png\"/>"
                                         "&nbsp;Čeština</td></tr>")),
             qPrintable(tip));
    QVERIFY(tip.contains(QStringLiteral("<tr><td><b>Stav:</b></td><td>Připojené</td></tr>")));
    QVERIFY(tip.contains(QStringLiteral("<tr><td><b>Komunikace:</b></td><td>OK</td></tr>")));
    QVERIFY(tip.endsWith(QStringLiteral("</table>")));

    // Communication broken with error code 2: one more row with its text.
    tab->treeWidget()->setCurrentItem(line(tab, QStringLiteral("Stavy/Teploty")));
    mRig.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    QTRY_VERIFY_WITH_TIMEOUT(!plc->lastCommStatus(), WatchdogMs);
    // Set only after the communication has failed, so that the tool tip is built from a known
    // code. updateControls then rebuilds the text at once, without waiting for the label's own
    // refresh.
    plc->setLastError(2);
    label->updateControls();
    QVERIFY2(label->toolTip().contains(QStringLiteral("<tr><td><b>Komunikace:</b></td><td>Došlo k chybě</td></tr>"
                                                      "<tr><td></td><td>Chyba komunikace se zařízením.</td></tr>")),
             qPrintable(label->toolTip()));
    mRig.sim.engine().clearFaults();

    // A relay connection shows no address.
    PLCDb relay;
    // No connection is made here. The connection type alone puts the relay's name in place of an
    // address, and without a connection the row on communication is missing altogether.
    relay.setConnType(Enums::ConnectionTecoRoute);
    PLCStatusLabel relayLabel(nullptr, &relay);
    QVERIFY(relayLabel.toolTip().startsWith(QStringLiteral("<table><tr><td><b>Adresa:</b></td><td>TecoRoute</td></tr>")));
    QVERIFY(relayLabel.toolTip().contains(QStringLiteral("<td>Nepřipojené</td>")));
    QVERIFY(!relayLabel.toolTip().contains(QStringLiteral("Komunikace:")));
}

void TestDeviceTab::statusLabelShowsNamesAsText()
{
    PLCDb plc;
    plc.setSerialNumber(QStringLiteral("SN<1>"));
    plc.setName(QStringLiteral("<b>x"));
    // The tool tip is rich text, so a version string with markup must arrive there escaped, or it
    // would be drawn as an image. The label itself is plain text and shows the name unchanged.
    plc.setSoftwareVersion(QStringLiteral("<img src=\"a\">"));
    PLCStatusLabel label(nullptr, &plc);
    QCOMPARE(label.text(), QStringLiteral("SN<1> - <b>x"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QVERIFY(label.toolTip().contains(QStringLiteral("&lt;img src=&quot;a&quot;&gt;")));
    QVERIFY(!label.toolTip().contains(QStringLiteral("<img src=\"a\">")));

    // A renamed controller renames its label.
    plc.setName(QStringLiteral("Nový"));
    QTRY_COMPARE_WITH_TIMEOUT(label.text(), QStringLiteral("SN<1> - Nový"), WatchdogMs);

    // Without its controller the label reads false and survives.
    QPointer<PLCStatusLabel> guard(&label);
    auto* gone = new PLCDb;
    PLCStatusLabel orphan(nullptr, gone);
    // Takes the controller away beneath the label. The calls that follow must all cope with its
    // absence, including the close slot.
    delete gone;
    QVERIFY(!orphan.isOnline());
    QVERIFY(!orphan.lastCommStatus());
    orphan.updateControls();
    orphan.onClose();
}

void TestDeviceTab::tabButtonFollowsTheName()
{
    // The status line is the tab's button: a longer name widens the button
    // and its tab, so the name is never cut; a shorter one narrows them.
    auto w = makeWindow();
    QVERIFY(w);
    auto* plc = new PLCDb;
    plc->setSerialNumber(QStringLiteral("SN-1"));
    plc->setName(QStringLiteral("Kotel"));
    PLCWidget* tab = openTab(*w, plc);
    PLCStatusLabel* label = statusLabelOf(tab);
    QVERIFY(label);
    QWidget* button = label->parentWidget();
    QTabBar* bar = w->tabWidget()->tabBar();
    const int index = w->tabWidget()->indexOf(tab);
    // Three conditions together: the text fits the label, the button has exactly the size it asks
    // for, and the tab encloses the button. Button and tab rectangle can be compared directly,
    // since both are in the tab bar's coordinates.
    auto fits = [&] {
        return label->width() >= label->sizeHint().width() && button->size() == button->sizeHint()
               && bar->tabRect(index).contains(button->geometry());
    };
    QTRY_VERIFY_WITH_TIMEOUT(fits(), WatchdogMs);
    const int narrow = bar->tabRect(index).width();

    plc->setName(QStringLiteral("Tepelné čerpadlo v technické místnosti"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("SN-1 - Tepelné čerpadlo v technické místnosti"), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(fits(), WatchdogMs);
    QVERIFY(bar->tabRect(index).width() > narrow);

    plc->setName(QStringLiteral("Kotel"));
    // The width must return exactly to the first one, so nothing of the longer name's space may
    // remain.
    QTRY_VERIFY_WITH_TIMEOUT(fits() && bar->tabRect(index).width() == narrow, WatchdogMs);
}

void TestDeviceTab::authorizationBox_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");

    QTest::newRow("none") << int(Enums::aut_None) << "?" << "background-color: lightGray";
    QTest::newRow("user") << int(Enums::aut_User) << "U" << "background-color: white";
    QTest::newRow("service") << int(Enums::aut_Service) << "S" << "background-color: yellow";
    QTest::newRow("master service") << int(Enums::aut_MasterService) << "M" << "background-color: magenta";
    QTest::newRow("factory") << int(Enums::aut_Factory) << "F" << "background-color: red";
}

void TestDeviceTab::authorizationBox()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(QString, style);

    PLCDb plc;
    // The level is set before the box is created, because the box reads it only then.
    plc.setAuthorization(Enums::Authorizations(level));
    PLCAuthorizationLabel box(nullptr, &plc);
    QCOMPARE(box.text(), text);
    QCOMPARE(box.styleSheet(), style);
    QCOMPARE(box.size(), QSize(30, 30));
    QCOMPARE(box.authorizations(), level);
    // Never updated afterwards.
    plc.setAuthorization(Enums::aut_Factory);
    QCOMPARE(box.text(), text);
}

// ---- splitter, language, teardown ---------------------------------------------------------

void TestDeviceTab::splitterKeepsMinimumWidths()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCWidget* tab = openTab(*w, new PLCDb);
    auto* splitter = tab->findChild<QSplitterEx*>();
    QVERIFY(splitter);
    // The panes have minimum widths, so the moves below need a splitter that is wide enough for
    // both an allowed and a refused position.
    QTRY_VERIFY_WITH_TIMEOUT(splitter->width() > 600, WatchdogMs);
    splitter->setSizes({300, splitter->width() - 300});
    // Handle 1 lies between the first and the second pane; a QSplitter never shows its handle 0.
    QSplitterHandle* handle = splitter->handle(1);
    const QList<int> before = splitter->sizes();

    // Takes a position in splitter coordinates and converts it for the handle, which expects the
    // event relative to itself and moves during the drag. The event is built by hand so that the
    // held buttons can be chosen, and sendEvent handles it before returning.
    auto drag = [&](int x, Qt::MouseButtons buttons) {
        const QPoint local = handle->rect().center();
        const QPoint global = splitter->mapToGlobal(QPoint(x, local.y()));
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    };
    const QPoint centre = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, handle->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);

    drag(150, Qt::LeftButton); // the tree pane would be narrower than 200
    QCOMPARE(splitter->sizes(), before);
    drag(splitter->width() - 100, Qt::LeftButton); // the view pane would be
    QCOMPARE(splitter->sizes(), before);
    drag(250, Qt::NoButton); // no button held
    QCOMPARE(splitter->sizes(), before);
    drag(250, Qt::LeftButton);
    QVERIFY(splitter->sizes() != before);
    // The allowance of less than 10 pixels covers the width of the handle and the point at which
    // it was gripped.
    QVERIFY(qAbs(splitter->sizes().first() - 250) < 10);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, handle->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);

    // The state is kept for the next tab.
    const QList<int> kept = splitter->sizes();
    w->tabWidget()->currentWidget()->close();
    // init has emptied the settings, so any value found here was written by the tab that is
    // closing.
    QTRY_VERIFY_WITH_TIMEOUT(!appSettings.value(QStringLiteral("PLCWidget_Splitter")).toByteArray().isEmpty(),
                             WatchdogMs);
    PLCWidget* next = openTab(*w, new PLCDb);
    QCOMPARE(next->findChild<QSplitterEx*>()->sizes().first(), kept.first());
}

void TestDeviceTab::languageRetitlesLines()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QVERIFY(line(tab, QStringLiteral("Parametry/Teplá voda")));
    // This changes the language of the controller's texts and not that of the program, so the
    // lines from the definition get new titles.
    plc->applyLocale(QLocale(QStringLiteral("en")));
    QTRY_VERIFY_WITH_TIMEOUT(line(tab, QStringLiteral("Parameters/Hot water")), WatchdogMs);
    QVERIFY(line(tab, QStringLiteral("States/Temperatures")));
    // The flag comes from the country of the locale's name ("en_US").
    QTRY_VERIFY2_WITH_TIMEOUT(statusLabelOf(tab)->toolTip().contains(
                                  QStringLiteral("<img src=\":/Images/Flags/us.png\"/>&nbsp;English")),
                              qPrintable(statusLabelOf(tab)->toolTip()), WatchdogMs);
}

namespace {

// Changes the language of the program through the same slots as the window's menu. Any language
// other than Czech and English ends in German.
void switchLanguage(MainWindow& w, const QString& language)
{
    if (language == QLatin1String("cs"))
        w.onCzech();
    else if (language == QLatin1String("en"))
        w.onEnglish();
    else
        w.onGerman();
    QCOMPARE(w.isoLocale(), language);
    // The language change is posted; the fit follows it on the next turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The parameter page the tab shows, once its columns are fitted.
PLCWParams* shownParams(PLCWidget* tab)
{
    // Waits until the page is visible and its columns are no longer due for fitting, so that
    // widths can be measured. Null means another kind of page, or that this state was not reached
    // in time.
    auto* page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    if (!page || !QTest::qWaitFor([page] { return page->isVisible() && !HeaderStateFit::fitPending(page->table()); },
                                  WatchdogMs))
        return nullptr;
    QCoreApplication::processEvents();
    return page;
}

// The columns whose header text or shown cells do not fit their width.
QStringList cutColumns(QTableView* table)
{
    QStringList cut;
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        // The width a column needs is the largest of its header and all its cells. With a header
        // of 80, a widest cell of 120 and a column of 100, the result lists the title with "(100 <
        // 120)". An empty list means that nothing is cut off.
        int need = header->sectionSizeHint(column);
        for (int row = 0; row < table->model()->rowCount(); ++row)
            need = qMax(need, table->sizeHintForIndex(table->model()->index(row, column)).width());
        if (table->columnWidth(column) < need)
            cut << QStringLiteral("%1 (%2 < %3)")
                       .arg(table->model()->headerData(column, Qt::Horizontal).toString())
                       .arg(table->columnWidth(column))
                       .arg(need);
    }
    return cut;
}

QStringList itemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// The page on screen follows a change of the program's language, of the
// controller's language and the comparison as a freshly shown page would:
// its headers and values whole, an open editor over its whole cell with the
// items in the new language and the user's choice kept.
void TestDeviceTab::languageAndComparisonRefitThePage()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    // The controller in Czech, whatever an earlier test left stored for it.
    plc->applyLocale(QLocale(QStringLiteral("cs")));
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* hotWater = line(tab, QStringLiteral("Parametry/Teplá voda"));
    QTreeWidgetItem* root = tab->paramsRootItem;
    QVERIFY(hotWater && root);

    // The folder list and the folder's table, each in the program's three
    // languages; the widths as a fresh show gives them.
    for (QTreeWidgetItem* shown : {root, hotWater}) {
        tree->setCurrentItem(shown);
        PLCWParams* page = shownParams(tab);
        QVERIFY(page);
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("cs")}) {
            switchLanguage(*w, language);
            QVERIFY2(cutColumns(page->table()).isEmpty(),
                     qPrintable(language + QStringLiteral(": ") + cutColumns(page->table()).join(", ")));
            // The widths after the change on screen are kept, and then the page is left and shown
            // again. The live widths may be larger than those of the fresh page but not smaller.
            QList<int> widths;
            for (int column = 0; column < PLCWParamsDM::ColUnit + 1; ++column)
                widths << page->table()->columnWidth(column);
            tree->setCurrentItem(shown == root ? hotWater : root);
            tree->setCurrentItem(shown);
            page = shownParams(tab);
            QVERIFY(page);
            for (int column = 0; column < widths.size(); ++column)
                QVERIFY2(page->table()->isColumnHidden(column) || widths.at(column) >= page->table()->columnWidth(column),
                         qPrintable(QStringLiteral("%1, column %2").arg(language).arg(column)));
        }
    }

    // An editor open on the hot water heating switch, another item chosen
    // and not yet written.
    PLCWParams* page = shownParams(tab);
    PLCWParamsTable* table = page->table();
    // The row is found by the name of its structure, because its position depends on the
    // definition and its title on the language.
    int row = -1;
    for (int r = 0; r < page->model()->rowCount(); ++r) {
        const PLCStrState* state = PLCWParamsDM::stateOf(page->model()->index(r, PLCWParamsDM::ColValue));
        if (state && state->name() == QLatin1String("DHW_ENABLE"))
            row = r;
    }
    QVERIFY(row >= 0);
    const QModelIndex value = table->setCurrentCell(row, PLCWParamsDM::ColValue);
    table->edit(value);
    auto* combo = qobject_cast<QComboBox*>(table->indexWidget(value));
    QVERIFY(combo);
    QCOMPARE(itemTexts(combo), QStringList({QStringLiteral("Zakázán"), QStringLiteral("Povolen")}));
    // The list has exactly two items, so this selects the other one: 0 becomes 1 and 1 becomes 0.
    const int chosen = 1 - combo->currentIndex();
    combo->setCurrentIndex(chosen);

    const auto editorState = [&] {
        // Used only in the failure message, where it shows which of the conditions for the editor
        // did not hold.
        return QStringLiteral("editor %1 at %2, cell %3 at %4, items %5; %6")
            .arg(combo->width())
            .arg(combo->geometry().left())
            .arg(table->columnWidth(PLCWParamsDM::ColValue))
            .arg(table->visualRect(value).left())
            .arg(combo->sizeHint().width())
            .arg(cutColumns(table).join(", "));
    };
    // The editor must have the width and the left edge of its cell, its longest item must fit in
    // it, and no column may be cut. A column that grows without moving the editor along with it
    // fails here.
    const auto editorCoversItsCell = [&] {
        return combo->width() == table->columnWidth(PLCWParamsDM::ColValue)
               && combo->geometry().left() == table->visualRect(value).left()
               && combo->sizeHint().width() <= combo->width() && cutColumns(table).isEmpty();
    };
    plc->applyLocale(QLocale(QStringLiteral("de")));
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(combo), QStringList({QStringLiteral("Gesperrt"), QStringLiteral("Freigegeben")}),
                              WatchdogMs);
    // The items were replaced by translated ones, and the choice not yet written must survive that
    // by its position in the list.
    QCOMPARE(combo->currentIndex(), chosen);
    QTRY_VERIFY2_WITH_TIMEOUT(editorCoversItsCell(), qPrintable(editorState()), WatchdogMs);
    QVERIFY(table->isEditing());

    switchLanguage(*w, QStringLiteral("de"));
    QTRY_VERIFY2_WITH_TIMEOUT(editorCoversItsCell(), qPrintable(editorState()), WatchdogMs);
    QCOMPARE(combo->currentIndex(), chosen);
    switchLanguage(*w, QStringLiteral("cs"));
    QTest::keyClick(combo, Qt::Key_Escape);
    QVERIFY(!table->isEditing());

    // Comparison switched on: the compared column comes with its header whole.
    QVERIFY(table->isColumnHidden(PLCWParamsDM::ColCompared));
    // The controller compared with is empty, which is enough to bring the extra column into view.
    plc->setCompareToPLC(new PLC, Enums::ClassParams);
    QTRY_VERIFY_WITH_TIMEOUT(!table->isColumnHidden(PLCWParamsDM::ColCompared), WatchdogMs);
    QTRY_VERIFY2_WITH_TIMEOUT(cutColumns(table).isEmpty(), qPrintable(cutColumns(table).join(", ")), WatchdogMs);
    plc->setCompareToPLC(nullptr, Enums::ClassParams);
}

// The controller's language changed with a page on screen: the folder list,
// a folder's parameters and a folder's states are fitted anew to the texts
// in the new language, shorter ones too, and stand as wide as a fresh show
// of the same line makes them.
void TestDeviceTab::controllerLanguageRefitsThePage()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    plc->applyLocale(QLocale(QStringLiteral("cs")));
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* heating = line(tab, QStringLiteral("Parametry/Topení"));
    QTreeWidgetItem* faults = line(tab, QStringLiteral("Stavy/Poruchy"));
    QVERIFY(heating && faults && tab->paramsRootItem && tab->statesRootItem);

    for (QTreeWidgetItem* shown : {tab->paramsRootItem, heating, faults}) {
        tree->setCurrentItem(shown);
        PLCWParams* page = shownParams(tab);
        QVERIFY(page);
        // Czech stands between the other languages, so the columns are fitted both to longer and
        // to shorter texts.
        for (const QString& language :
             {QStringLiteral("en"), QStringLiteral("cs"), QStringLiteral("de"), QStringLiteral("cs")}) {
            plc->applyLocale(QLocale(language));
            const QString where = shown->text(0) + QLatin1Char(' ') + language;
            QTRY_VERIFY2_WITH_TIMEOUT(unfittedColumns(page->table()).isEmpty(),
                                      qPrintable(where + QStringLiteral(": ")
                                                 + unfittedColumns(page->table()).join(", ")),
                                      WatchdogMs);
            QVERIFY2(cutColumns(page->table()).isEmpty(),
                     qPrintable(where + QStringLiteral(": ") + cutColumns(page->table()).join(", ")));
            QList<int> widths;
            for (int column = 0; column < PLCWParamsDM::ColumnCount; ++column)
                widths << page->table()->columnWidth(column);
            // Goes to a different root and back, so that the page is shown anew. The parameter
            // root needs another target than the other lines, because selecting itself would
            // change nothing.
            tree->setCurrentItem(shown == tab->paramsRootItem ? tab->statesRootItem : tab->paramsRootItem);
            tree->setCurrentItem(shown);
            page = shownParams(tab);
            QVERIFY(page);
            for (int column = 0; column < widths.size(); ++column)
                QVERIFY2(page->table()->isColumnHidden(column) || widths.at(column) >= page->table()->columnWidth(column),
                         qPrintable(QStringLiteral("%1, column %2: %3 < %4")
                                        .arg(where)
                                        .arg(column)
                                        .arg(widths.at(column))
                                        .arg(page->table()->columnWidth(column))));
        }
    }
}

// The window at its start size is widened for the monitoring page's
// commands; once the user has resized it, no page widens it again.
void TestDeviceTab::windowWidenedUntilTheUserResizesIt()
{
    // Made without makeWindow, since that would resize the window and the start size is what this
    // test depends on.
    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QSize startSize(480, 320);
    QCOMPARE(w->size(), startSize);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTreeWidget* tree = tab->treeWidget();
    QVERIFY(tab->monitoringRootItem);

    tree->setCurrentItem(tab->monitoringRootItem);
    QTRY_VERIFY_WITH_TIMEOUT(w->width() > startSize.width(), WatchdogMs);
    // The program's own widening must not be taken for a resize by the user, or the window would
    // refuse to grow for the next page.
    QVERIFY(!WindowSizeWatch::of(w.get())->userResized());
    const int widened = w->width();
    // Another page and back: the window already has the room.
    tree->setCurrentItem(tab->paramsRootItem);
    tree->setCurrentItem(tab->monitoringRootItem);
    // A few turns of the event loop give a posted resize the chance to happen; there is no
    // condition to wait for when the expected result is that nothing changes.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(w->width(), widened);

    // Narrowed by the user: neither another page and back nor the tab
    // coming into view again widens it.
    w->resize(startSize);
    QTRY_VERIFY_WITH_TIMEOUT(WindowSizeWatch::of(w.get())->userResized(), WatchdogMs);
    tree->setCurrentItem(tab->paramsRootItem);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    tree->setCurrentItem(tab->monitoringRootItem);
    // Hiding and showing makes the tab come into view again, a second occasion on which the window
    // could be widened.
    tab->hide();
    tab->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(w->size(), startSize);
}

void TestDeviceTab::closeFromLabelWhileStreaming()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);
    tab->treeWidget()->setCurrentItem(line(tab, QStringLiteral("Stavy/Teploty")));
    mRig.sim.engine().clearRequests();
    // Several requests after the log was cleared prove that the folder is being read at the moment
    // the tab is closed.
    QTRY_VERIFY_WITH_TIMEOUT(mRig.sim.engine().requestCount() > 5, WatchdogMs);
    // A reload keeps the bar running while the tab goes.
    tab->reloadParamsAndStates();

    QPointer<PLCWidget> tabGuard = tab;
    QPointer<PLCDb> plcGuard = plc;
    PLCStatusLabel* label = statusLabelOf(tab);
    QCOMPARE(label->closeAction()->text(), QStringLiteral("&Zavřít"));
    QVERIFY(label->changeLanguageAction()->isEnabled());
    label->closeAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(tabGuard.isNull(), WatchdogMs);
    // The controller must be gone as soon as the tab is, and the bar of the unfinished reload must
    // not be left behind in the window's status bar.
    QVERIFY(plcGuard.isNull());
    QCOMPARE(w->tabWidget()->count(), 0);
    QVERIFY(w->statusBar()->findChildren<QProgressBar*>().isEmpty());
    // Events still queued for the gone tab find nothing.
    QTest::qWait(300);
}

void TestDeviceTab::definitionDroppedWhileLoading()
{
    auto w = makeWindow();
    QVERIFY(w);
    PLCDb* plc = mRig.connect();
    QVERIFY(plc);
    PLCWidget* tab = openTab(*w, plc);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded(), WatchdogMs);
    tab->treeWidget()->setCurrentItem(line(tab, QStringLiteral("Parametry/Teplá voda")));
    tab->reloadParamsAndStates();
    QVERIFY(tab->initProgress());

    // The controller drops its definition (as a new connection of the same
    // object does): the lines, the bar and the fast reads go with it.
    plc->stopCommunication();
    plc->clear();
    QVERIFY(!tab->initProgress());
    QVERIFY(w->statusBar()->findChildren<QProgressBar*>().isEmpty());
    // Even the clock line goes, unlike in the tab of a controller that was never connected, which
    // keeps it.
    QCOMPARE(tab->treeWidget()->topLevelItemCount(), 0);
    QVERIFY(tab->fastReadItems().isEmpty());
    // Every one of these calls walks or updates lines that no longer exist. They must accept an
    // empty tree, and so must the resize and the events that follow it.
    tab->updateItemsUpdadePeriod();
    tab->updateTreeIcons();
    tab->onRealTimeChanged(QDateTime::currentDateTime());
    tab->resize(tab->width() + 10, tab->height());
    QTest::qWait(100);
}

// Supplies the program's main function for this test class. The moc file included after it is
// needed because the class with Q_OBJECT is defined in a source file and not in a header.
KELMARIS_APP_TEST_MAIN(TestDeviceTab)
#include "tst_devicetab.moc"
