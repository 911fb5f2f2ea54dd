// End to end inside the real application object, offscreen: the main window
// with the device tab of a controller connected to the simulator laid out
// from the demo definition file (with its demo values and heating curve),
// driven through the window's actions, the tab's tree and its context menu
// the way a user does it. Message boxes are answered by a PromptRecorder.

#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "ModalAnswer.h"
#include "PLCDb.h"
#include "PLCMenuItem.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringEditDlg.h"
#include "PLCWGraph2D.h"
#include "PLCWGraph2DDataChart.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PlcSimDefLayout.h"
#include "PlcSimGraphAgent.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "QTabWidgetEx.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kServicePassword = QStringLiteral("2222");
constexpr int ConnectTimeoutMs = 5000;
constexpr int WatchdogMs = 30000;
constexpr quint8 CurveReg = 4;
constexpr quint16 CurveComR = 65920 - 65536;

const QString kLockedText = QStringLiteral("Chyba při čtení dat!\n\nPopis chyby: Graf je zamčen jiným uživatelem.");

QString exactly(const QString& text)
{
    return QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$');
}

int count(const QString& sql)
{
    QSqlQuery query;
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Value rows of a stored run, by structure name.
QMap<QString, int> valueRows(int monitoringId)
{
    QMap<QString, int> rows;
    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT [Name], count(*) FROM [PLCStruct] WHERE [group] IN "
                                   "(SELECT [group] FROM [PLCMonitoring] WHERE [ID] = %1) GROUP BY [Name]")
                        .arg(monitoringId)))
        return rows;
    while (query.next())
        rows.insert(query.value(0).toString(), query.value(1).toInt());
    return rows;
}

QImage iconImage(const QIcon& icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString& name)
{
    return iconImage(QIcon(QStringLiteral(":/Images/") + name));
}

PLCMenuItem* menuItem(QTreeWidgetItem* line)
{
    return line ? qobject_cast<PLCMenuItem*>(line->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
}

// The child of `parent` titled `title`.
QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& title)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == title)
            return parent->child(i);
    }
    return nullptr;
}

QPoint linePoint(QTreeWidget* tree, QTreeWidgetItem* item, int column)
{
    const QRect rect = tree->visualItemRect(item);
    const int x = tree->header()->sectionViewportPosition(column) + 8;
    return QPoint(column == 0 ? rect.left() + 8 : x, rect.center().y());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void monitoring();
    void graph2D();

private:
    // Runs the action and waits for its queued slot; `modal` handles a modal
    // dialog the slot opens.
    void run(QAction* action, const std::function<void(QWidget*)>& modal = {});
    void doubleClick(QTreeWidgetItem* line, int column);
    // The root's icon in column 1 and the monitoring marks of its lines.
    void checkMonitoringIcons(const QString& rootIcon, const QStringList& marked);
    quint8 simComR();

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<PlcSimGraphAgent> mAgent;
    std::unique_ptr<MainWindow> mWindow;
    PLCDb* mPlc = nullptr;
    PLCWidget* mTab = nullptr;
    int mStatusChanges = 0;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    mAgent = std::make_unique<PlcSimGraphAgent>(&mSim.engine(), mLayout);
}

void TestEndToEnd::init()
{
    PlcSimEngine& engine = mSim.engine();
    engine.clearFaults();
    QString error;
    DemoValues values;
    QVERIFY2(readDemoValues(&values, &error), qPrintable(error));
    values += {{QStringLiteral("ContentName"), QStringLiteral("Demo TQ")},
               {QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-00042")},
               {QStringLiteral("ContentPasswordService"), kServicePassword}};
    QVERIFY2(applyDemoValues(mLayout, engine, values, &error), qPrintable(error));
    mAgent->start();

    mWindow = std::make_unique<MainWindow>();
    connect(mWindow.get(), &MainWindow::monitoringStatusChanged, this, [this] { ++mStatusChanges; });
    mWindow->resize(1200, 900);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));

    auto* plc = new PLCDb;
    QVERIFY(plc->connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                               ConnectTimeoutMs, false, true));
    mWindow->openPLCTab(plc); // the tab owns it
    mPlc = plc;
    QCOMPARE(mWindow->currentPLC(), plc);
    mTab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget());
    QVERIFY(mTab);
    QCOMPARE(mTab->plc(), QPointer<PLCDb>(plc));
    // The tab's first full read goes before anything else.
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && mWindow->statusBar()->findChildren<QProgressBar*>().isEmpty(),
                             WatchdogMs);
}

void TestEndToEnd::cleanup()
{
    mAgent->clearFaults();
    mWindow.reset(); // deletes the controller's tab and the controller
    mPlc = nullptr;
    mTab = nullptr;
    mStatusChanges = 0;
}

void TestEndToEnd::run(QAction* action, const std::function<void(QWidget*)>& modal)
{
    mWindow->onIdle();
    QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    ModalAnswer answer(modal);
    const int before = mStatusChanges;
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answer.handled(), WatchdogMs);
    // The slots run queued; a command that is carried out announces itself.
    QTRY_VERIFY_WITH_TIMEOUT(mStatusChanges > before, WatchdogMs);
    // The tab follows the monitoring through queued signals.
    QCoreApplication::processEvents();
}

void TestEndToEnd::doubleClick(QTreeWidgetItem* line, int column)
{
    QTreeWidget* tree = mTab->treeWidget();
    tree->scrollToItem(line);
    // As the window system delivers it: a click, then the double click and
    // its release.
    const QPoint at = linePoint(tree, line, column);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The next click is no continuation of this double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
}

void TestEndToEnd::checkMonitoringIcons(const QString& rootIcon, const QStringList& marked)
{
    QTreeWidgetItem* root = mTab->monitoringRootItem;
    QVERIFY(iconImage(root->icon(1)) == (rootIcon.isEmpty() ? QImage() : resourceImage(rootIcon)));
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* line = root->child(i);
        PLCMenuItem* item = menuItem(line);
        QVERIFY(item && item->structure());
        QImage expected;
        if (!rootIcon.isEmpty())
            expected = resourceImage(marked.contains(item->structure()->name()) ? QStringLiteral("monitoredSel.png")
                                                                                 : QStringLiteral("monitoredUnsel.png"));
        QVERIFY2(iconImage(line->icon(1)) == expected, qPrintable(line->text(0)));
    }
}

quint8 TestEndToEnd::simComR()
{
    return quint8(mSim.engine().memory(CurveReg, CurveComR, 1).at(0));
}

// ---- monitoring --------------------------------------------------------------------------------

void TestEndToEnd::monitoring()
{
    PromptRecorder prompts;
    const int runsBefore = count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]"));
    QTreeWidgetItem* root = mTab->monitoringRootItem;
    QVERIFY(root);
    mTab->expandSubtree(root);
    checkMonitoringIcons(QString(), {});

    // New monitoring through the window's command and its dialog.
    run(mWindow->actPLCCreateNewMonitoring, [](QWidget* modal) {
        auto* dialog = qobject_cast<PLCMonitoringEditDlg*>(modal);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit")), QStringLiteral("Noc"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    });
    PLCMonitoringDb* m = mPlc->activeMonitoring();
    QVERIFY(m);
    QCOMPARE(m->name(), QStringLiteral("Noc"));
    QTRY_VERIFY_WITH_TIMEOUT(!root->icon(1).isNull(), WatchdogMs);
    checkMonitoringIcons(QStringLiteral("monitoringNew.png"), {});
    mWindow->onIdle();
    QVERIFY(!mWindow->actPLCStartMonitoring->isEnabled());

    // Three states by double clicks on their titles.
    const QStringList names{QStringLiteral("T_OUT"), QStringLiteral("T_FLOW"), QStringLiteral("T_RETURN")};
    QStringList added;
    for (const QString& name : names) {
        QTreeWidgetItem* line = nullptr;
        for (int i = 0; i < root->childCount() && !line; ++i) {
            if (menuItem(root->child(i))->structure()->name() == name)
                line = root->child(i);
        }
        QVERIFY(line);
        doubleClick(line, 0);
        added << name;
        QVERIFY(m->containsParamState(name));
        checkMonitoringIcons(QStringLiteral("monitoringNew.png"), added);
    }
    QCOMPARE(m->paramStates().size(), 3);

    // In the marks' column the click and the double click each toggle: the
    // state stays in.
    QTreeWidgetItem* first = root->child(0);
    QCOMPARE(menuItem(first)->structure()->name(), names.first());
    QSignalSpy toggles(m, &PLCMonitoringDb::paramStatesChanged);
    doubleClick(first, 1);
    QCOMPARE(toggles.count(), 2);
    QVERIFY(m->containsParamState(names.first()));
    QCOMPARE(m->paramStates().size(), 3);
    checkMonitoringIcons(QStringLiteral("monitoringNew.png"), added);

    // Start, pause, resume and stop by the commands.
    run(mWindow->actPLCStartMonitoring);
    QVERIFY(m->running());
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 30000);
    const int id = m->dbId();
    QVERIFY(id > 0);
    checkMonitoringIcons(QStringLiteral("buttonPlay.png"), added);
    QSqlQuery stored;
    QVERIFY(stored.exec(QStringLiteral("SELECT [Name] FROM [PLCMonitoring] WHERE [ID] = %1").arg(id)));
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toString(), QStringLiteral("Noc"));
    // Done with: a statement left open would keep this connection on an old
    // snapshot, blind to the recorder's rows.
    stored.finish();
    // One row of every state at the start.
    QCOMPARE(valueRows(id), (QMap<QString, int>{{names[0], 1}, {names[1], 1}, {names[2], 1}}));

    run(mWindow->actPLCPauseMonitoring);
    QVERIFY(m->pause());
    checkMonitoringIcons(QStringLiteral("buttonPause.png"), added);
    // The value at the pause and the gap's mark.
    // The recorder stores the command's rows on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(valueRows(id), (QMap<QString, int>{{names[0], 3}, {names[1], 3}, {names[2], 3}}), WatchdogMs);

    run(mWindow->actPLCStartMonitoring);
    QVERIFY(m->running());
    QVERIFY(!m->pause());
    checkMonitoringIcons(QStringLiteral("buttonPlay.png"), added);
    QTRY_COMPARE_WITH_TIMEOUT(valueRows(id), (QMap<QString, int>{{names[0], 4}, {names[1], 4}, {names[2], 4}}), WatchdogMs);

    prompts.expectMessage(QStringLiteral("^Opravdu si přejete ukončit monitoring\\?$"), QMessageBox::Yes);
    run(mWindow->actPLCStopMonitoring);
    QTRY_COMPARE_WITH_TIMEOUT(mPlc->activeMonitoring(), nullptr, WatchdogMs);
    QVERIFY(prompts.allAnswered());
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    // The demo values stand still: the last value of every state closes the run.
    QCOMPARE(valueRows(id), (QMap<QString, int>{{names[0], 5}, {names[1], 5}, {names[2], 5}}));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]")), runsBefore + 1);
    QTRY_VERIFY_WITH_TIMEOUT(root->icon(1).isNull(), WatchdogMs);
    checkMonitoringIcons(QString(), {});
    mWindow->onIdle();
    QVERIFY(mWindow->actPLCCreateNewMonitoring->isEnabled());

    // Without a monitoring a double click changes nothing.
    doubleClick(root->child(3), 0);
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring]")), runsBefore + 1);
}

// ---- 2-D graph --------------------------------------------------------------------------------

void TestEndToEnd::graph2D()
{
    PromptRecorder prompts;
    QTreeWidget* tree = mTab->treeWidget();
    QTreeWidgetItem* regulace = mTab->graphRootItem;
    QVERIFY(regulace);
    QCOMPARE(regulace->text(0), QStringLiteral("Regulace"));
    regulace->setExpanded(true);
    // Outside the monitoring a structure's line shows its name.
    QTreeWidgetItem* curveLine = child(regulace, QStringLiteral("HEAT_CURVE"));
    QVERIFY(curveLine);
    QCOMPARE(menuItem(curveLine)->structure()->title(), QStringLiteral("Ekvitermní křivka"));
    tree->scrollToItem(curveLine);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, linePoint(tree, curveLine, 0));
    QCOMPARE(tree->currentItem(), curveLine);
    auto* page = qobject_cast<PLCWGraph2D*>(mTab->currentViewWidget());
    QVERIFY(page);
    QVERIFY(page->isVisible());

    // The line's context menu offers the page's commands.
    auto menuAction = [&](const QString& text) -> QAction* {
        mTab->showContextMenu(linePoint(tree, curveLine, 0));
        QAction* found = nullptr;
        for (QAction* action : mTab->treeContextMenu()->actions()) {
            if (action->text() == text)
                found = action;
        }
        mTab->treeContextMenu()->close();
        return found;
    };
    QAction* show = menuAction(QStringLiteral("Zobrazit graf"));
    QVERIFY(show);
    QVERIFY(show->isEnabled());
    show->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(page->tabs()->count(), 1, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->refreshAction()->isEnabled(), WatchdogMs);
    PLCWGraph2DDataChart* chart = page->currentChart();
    QVERIFY(chart);
    QVERIFY(chart->isEnabled());
    QCOMPARE(page->tabs()->tabText(0), QStringLiteral("HEAT_CURVE"));
    QCOMPARE(chart->shownX(), QVector<double>({-20, -15, -10, -5, 0, 5, 10, 15, 20}));
    QCOMPARE(chart->shownY(), QVector<double>({50, 47, 44, 41, 38, 35, 32, 29, 26}));
    QCOMPARE(prompts.count(), 0);
    QVERIFY(!menuAction(QStringLiteral("Zobrazit graf"))->isEnabled());

    // Another client holds the graph.
    bool ok = false;
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("locked"), &ok));
    QVERIFY(ok);
    prompts.expectMessage(exactly(kLockedText));
    QAction* refresh = menuAction(QStringLiteral("Aktualizovat graf"));
    QVERIFY(refresh && refresh->isEnabled());
    refresh->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->refreshAction()->isEnabled(), WatchdogMs);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    QCOMPARE(page->tabs()->count(), 1);
    QCOMPARE(page->currentChart(), chart);
    QVERIFY(!chart->isEnabled());
    QCOMPARE(chart->shownY(), QVector<double>({50, 47, 44, 41, 38, 35, 32, 29, 26}));
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(mWindow->statusBar()->findChildren<QProgressBar*>().isEmpty());

    // Closing the chart's tab by its close button hands the graph back.
    mAgent->clearFaults();
    QPointer<PLCWGraph2DDataChart> guard = chart;
    auto* closeButton = page->tabs()->tabBar()->tabButton(0, QTabBar::RightSide);
    if (!closeButton)
        closeButton = page->tabs()->tabBar()->tabButton(0, QTabBar::LeftSide);
    QVERIFY(closeButton);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), WatchdogMs);
    QCOMPARE(page->tabs()->count(), 0);
    QCOMPARE(simComR() & 1, 1);
    QVERIFY(menuAction(QStringLiteral("Zobrazit graf"))->isEnabled());
    QCOMPARE(prompts.count(), 1);
}

KELMARIS_APP_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
