// The 2-D graph page and its chart tabs offscreen in the main window, inside
// the real application object, against the simulator laid out from the demo
// definition file with its heating curve (HEAT_CURVE: -20..20 by 5, nine
// points 50, 47, ... 26). Message boxes are answered by a PromptRecorder.

#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCWGraph2D.h"
#include "PLCWGraph2DDataChart.h"
#include "PlcSimDefLayout.h"
#include "PlcSimGraphAgent.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "QChartViewer.h"
#include "QTabWidgetEx.h"
#include "SimulatorConnect.h"

#include <chartdir.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

// Written into the simulated controller by init() and used by connectNew() to log in, so both have
// to take it from here.
const QString kServicePassword = QStringLiteral("2222");
const QString kCurve = QStringLiteral("HEAT_CURVE");
constexpr int ConnectTimeoutMs = 5000;
constexpr int WatchdogMs = 30000;
constexpr quint8 CurveReg = 4;
// The offset within the register: 65920 - 65536 = 384. The full address would not fit into 16
// bits.
constexpr quint16 CurveComR = 65920 - 65536;

// The three failures differ only in their last sentence. The tests compare the whole text, so a
// failure reported for the wrong reason does not pass.
const QString kLockedText = QStringLiteral("Chyba při čtení dat!\n\nPopis chyby: Graf je zamčen jiným uživatelem.");
const QString kCommText = QStringLiteral("Chyba při čtení dat!\n\nPopis chyby: chyba komunikace.");
const QString kRangeText = QStringLiteral("Chyba při čtení dat!\n\nPopis chyby: neplatný rozsah grafu.");

// The recorder matches patterns. Escaping keeps the full stops from matching any character, and
// the anchors reject a box that says more than expected.
QString exactly(const QString& text)
{
    return QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$');
}

// Goes through every widget of the application, so it also finds charts without a tab or waiting
// for their deletion. Tests therefore wait for the number to fall instead of comparing it at once.
int chartCount()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<PLCWGraph2DDataChart*>(w) ? 1 : 0;
    return n;
}

} // namespace

// The simulator and its agent live through all tests; each test gets a fresh main window, which
// owns the controller opened in it.
class TestGraph2DView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheDemoCurve();
    void failedNewChartIsDeleted_data();
    void failedNewChartIsDeleted();
    void noGraphNoChart();
    void closingMidLoad_data();
    void closingMidLoad();
    void chartImageAndColour();
    void labelPlacement_data();
    void labelPlacement();

private:
    PLCDb* connectNew();
    void setValue(const QString& target, const QString& value);
    bool showAndWait(PLCWGraph2D& page);
    int progressBars() const;
    quint8 simComR();

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<PlcSimGraphAgent> mAgent;
    std::unique_ptr<MainWindow> mWindow;
    // Not owned: the controller belongs to its tab in the window, so this pointer is valid only as
    // long as mWindow is.
    PLCDb* mPlc = nullptr;
};

void TestGraph2DView::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    // Fills mLayout, from which the agent is built on the next line; the order must stay.
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    mAgent = std::make_unique<PlcSimGraphAgent>(&mSim.engine(), mLayout);
}

void TestGraph2DView::init()
{
    PlcSimEngine& engine = mSim.engine();
    engine.clearFaults();
    QString error;
    DemoValues values;
    QVERIFY2(readDemoValues(&values, &error), qPrintable(error));
    // Added to the demo values: a name, a serial number and the password that connectNew() logs in
    // with.
    values += {{QStringLiteral("ContentName"), QStringLiteral("Demo TQ")},
               {QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-00042")},
               {QStringLiteral("ContentPasswordService"), kServicePassword}};
    QVERIFY2(applyDemoValues(mLayout, engine, values, &error), qPrintable(error));
    // Started once the values are in the simulator's memory, as the agent works on them.
    mAgent->start();

    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestGraph2DView::cleanup()
{
    // Faults go first, so that whatever the closing window still sends gets an ordinary answer.
    mAgent->clearFaults();
    mWindow.reset(); // deletes the controller's tab and the controller
    mPlc = nullptr;
}

void TestGraph2DView::setValue(const QString& target, const QString& value)
{
    QString error;
    QVERIFY2(mLayout.setValue(mSim.engine(), target, value, &error), qPrintable(error));
}

// Returns null on any failure, which the tests check. The controller is handed to the window
// before the wait, so it is cleaned up with the window even when the curve never arrives.
PLCDb* TestGraph2DView::connectNew()
{
    PLCDb* plc = connectServiceToSimulator(mSim.port(), kServicePassword, ConnectTimeoutMs);
    if (!plc)
        return nullptr;
    mWindow->openPLCTab(plc); // the tab owns it
    PLCStructure* curve = plc->structureByName(kCurve);
    // The chart takes its range and step from the curve's structure, so a first reading has to be
    // there before a test shows it.
    if (!curve || !QTest::qWaitFor([curve] { return curve->lastUpdate().isValid(); }, WatchdogMs))
        return nullptr;
    return plc;
}

int TestGraph2DView::progressBars() const
{
    return mWindow->statusBar()->findChildren<QProgressBar*>().size();
}

quint8 TestGraph2DView::simComR()
{
    // Read from the simulator's memory without a telegram. Bit 0 is set while nobody holds the
    // curve.
    return quint8(mSim.engine().memory(CurveReg, CurveComR, 1).at(0));
}

// Needs the show command to be enabled. It is disabled during a load, so the wait ends either with
// a new tab or with the command coming back after a failure. Only the new tab counts as success,
// and a failed load does not cost the whole timeout.
bool TestGraph2DView::showAndWait(PLCWGraph2D& page)
{
    const int tabs = page.tabs()->count();
    page.showAction()->trigger();
    return QTest::qWaitFor([&] { return page.tabs()->count() > tabs || page.showAction()->isEnabled(); }, WatchdogMs)
        && page.tabs()->count() > tabs;
}

// ---- the page ---------------------------------------------------------------------------------

void TestGraph2DView::showsTheDemoCurve()
{
    mPlc = connectNew();
    QVERIFY(mPlc);
    auto* curve = qobject_cast<PLCStrTG_GRAPH2D*>(mPlc->structureByName(kCurve));
    QVERIFY(curve);

    PLCWGraph2D page;
    page.resize(900, 700);
    page.show();
    QCOMPARE(page.showAction()->text(), QStringLiteral("Zobrazit graf"));
    QCOMPARE(page.refreshAction()->text(), QStringLiteral("Aktualizovat graf"));
    QCOMPARE(page.printAction()->text(), QStringLiteral("Tisk"));
    QCOMPARE(page.printAction()->shortcut(), QKeySequence(QKeySequence::Print));
    // Without a graph there is nothing to show. Once one is chosen only the show command is
    // available, since refreshing needs a tab.
    QVERIFY(!page.showAction()->isEnabled());
    page.setGraph(mPlc, curve);
    QVERIFY(page.showAction()->isEnabled());
    QVERIFY(!page.refreshAction()->isEnabled());

    PromptRecorder prompts;
    QVERIFY(showAndWait(page));
    QCOMPARE(page.tabs()->tabText(0), kCurve);
    auto* chart = page.currentChart();
    QVERIFY(chart);
    QVERIFY(chart->isEnabled());
    // Point i lies at x = -20 + 5 * i with y = 50 - 3 * i, up to 20 and 26 for i = 8.
    QCOMPARE(chart->shownX(), QVector<double>({-20, -15, -10, -5, 0, 5, 10, 15, 20}));
    QCOMPARE(chart->shownY(), QVector<double>({50, 47, 44, 41, 38, 35, 32, 29, 26}));
    // A finished load has to give back the cursor and take its progress bar away; the same two
    // checks follow every load in these tests, failed ones included.
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(progressBars(), 0);
    // The curve has its tab now, so the commands change roles: show is off, refresh and print are
    // on.
    QVERIFY(!page.showAction()->isEnabled());
    QVERIFY(page.refreshAction()->isEnabled());
    QVERIFY(page.printAction()->isEnabled());
    QCOMPARE(prompts.count(), 0);

    // Choosing the graph again selects its tab; show stays disabled.
    page.setGraph(mPlc, curve);
    QCOMPARE(page.tabs()->count(), 1);
    QVERIFY(!page.showAction()->isEnabled());

    // Another client holds the graph: the refresh fails with the lock
    // message and the old curve stays, disabled.
    bool ok = false;
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("locked"), &ok));
    // Announced before the trigger, because the message box is modal and has to be answered while
    // it is open.
    prompts.expectMessage(exactly(kLockedText));
    page.refreshAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(page.refreshAction()->isEnabled(), WatchdogMs);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    QVERIFY(prompts.prompts().first().title.isEmpty());
    QCOMPARE(page.tabs()->count(), 1);
    QVERIFY(!chart->isEnabled());
    // All nine points are still there; the failed refresh has not emptied the chart.
    QCOMPARE(chart->shownY().size(), 9);
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(progressBars(), 0);

    // Closing the tab lets the graph go.
    mAgent->clearFaults();
    // The chart may be deleted later from the event loop. The guarded pointer turns null then,
    // while chart itself must not be used any more.
    QPointer<PLCWGraph2DDataChart> guard = chart;
    // Raises the signal that a click on the close button of the first tab would raise.
    page.tabs()->tabCloseRequested(0);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), WatchdogMs);
    QCOMPARE(simComR() & 1, 1);
    QVERIFY(page.showAction()->isEnabled());
    QVERIFY(!page.refreshAction()->isEnabled());
}

void TestGraph2DView::failedNewChartIsDeleted_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("emptyRange");

    QTest::newRow("locked") << "locked" << kLockedText << false;
    QTest::newRow("foreign code") << "foreigncode" << kCommText << false;
    QTest::newRow("empty range without step") << QString() << kRangeText << true;
}

void TestGraph2DView::failedNewChartIsDeleted()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, emptyRange);
    if (emptyRange) {
        // Minimum and maximum are both -20 and no step is given, so the derived step is 0 and no
        // points can be counted. The values are set before connecting so that the first reading
        // already contains them.
        setValue(QStringLiteral("HEAT_CURVE.MX_VALX"), QStringLiteral("-20"));
        setValue(QStringLiteral("HEAT_CURVE.STEPX"), QStringLiteral("0"));
    }
    mPlc = connectNew();
    QVERIFY(mPlc);
    if (!fault.isEmpty()) {
        bool ok = false;
        // Set after connecting, so only the load meets the fault.
        mAgent->setFault(PlcSimGraphAgent::Fault::parse(fault, &ok));
    }
    PLCWGraph2D page;
    page.setGraph(mPlc, mPlc->structureByName(kCurve));
    PromptRecorder prompts;
    prompts.expectMessage(exactly(message));
    const int before = chartCount();
    page.showAction()->trigger();
    // The show command comes back when the failed load is over. It is enabled again because no tab
    // was kept for the curve.
    QTRY_VERIFY_WITH_TIMEOUT(page.showAction()->isEnabled(), WatchdogMs);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(prompts.count(), 1); // one message per failed load
    QCOMPARE(page.tabs()->count(), 0);
    // The failed chart may be deleted only when events are processed, hence the wait for the old
    // number.
    QTRY_COMPARE_WITH_TIMEOUT(chartCount(), before, WatchdogMs);
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(progressBars(), 0);
}

// A structure that is no graph leaves the show command off; a graph the
// controller cannot bind fails without a word of its own, so the chart says
// it and no tab stays.
void TestGraph2DView::noGraphNoChart()
{
    mPlc = connectNew();
    QVERIFY(mPlc);
    PLCStructure* other = nullptr;
    for (PLCStructure* s : mPlc->structures()) {
        // Any structure of another type will do; the first one found is taken.
        if (!qobject_cast<PLCStrTG_GRAPH2D*>(s)) {
            other = s;
            break;
        }
    }
    QVERIFY(other);
    PLCWGraph2D page;
    page.setGraph(mPlc, other);
    QVERIFY(!page.showAction()->isEnabled());
    page.setGraph(mPlc, nullptr);
    QVERIFY(!page.showAction()->isEnabled());

    // A graph by a name the controller does not know.
    PLCStrTG_GRAPH2D stray(mPlc, mPlc->structureByName(kCurve)->type());
    // It has the type of the real curve but a name the controller does not know, so the page
    // accepts it and only the attempt to bind it fails.
    stray.m_name = QStringLiteral("NO_CURVE");
    page.setGraph(mPlc, &stray);
    QVERIFY(page.showAction()->isEnabled());
    PromptRecorder prompts;
    prompts.expectMessage(exactly(kCommText));
    const int before = chartCount();
    page.showAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered() && page.showAction()->isEnabled(), WatchdogMs);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    QCOMPARE(page.tabs()->count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(chartCount(), before, WatchdogMs);
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(progressBars(), 0);
    QCOMPARE(simComR() & 1, 1); // nothing was locked
}

void TestGraph2DView::closingMidLoad_data()
{
    QTest::addColumn<bool>("closePage");
    QTest::newRow("refreshed tab closed") << false;
    QTest::newRow("page deleted during the first load") << true;
}

void TestGraph2DView::closingMidLoad()
{
    QFETCH(bool, closePage);
    mPlc = connectNew();
    QVERIFY(mPlc);
    auto page = std::make_unique<PLCWGraph2D>();
    page->setGraph(mPlc, mPlc->structureByName(kCurve));
    PromptRecorder prompts;
    if (!closePage)
        QVERIFY(showAndWait(*page));

    // The controller takes its time: the load is still under way below.
    bool ok = false;
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("slow=1000"), &ok));
    if (closePage)
        page->showAction()->trigger();
    else
        page->refreshAction()->trigger();
    // The bar's appearance proves that the load has begun and is not yet finished, the state in
    // which the test closes things.
    QTRY_COMPARE_WITH_TIMEOUT(progressBars(), 1, WatchdogMs);
    auto* bar = mWindow->statusBar()->findChild<QProgressBar*>();
    QCOMPARE(bar->toolTip(), QStringLiteral("Načítání dat grafu HEAT_CURVE"));
    // The bar counts points, not batches: -20 to 20 by 5 makes nine.
    QCOMPARE(bar->maximum(), 9);
    QCOMPARE(mWindow->cursor().shape(), Qt::WaitCursor);
    QVERIFY(!page->showAction()->isEnabled());
    QVERIFY(!page->refreshAction()->isEnabled());

    if (closePage) {
        page.reset();
    } else {
        page->tabs()->tabCloseRequested(0);
        // With its tab gone the curve can be shown again at once, although the load was cut short.
        QVERIFY(page->showAction()->isEnabled());
    }
    // Compared without waiting: the cursor and the bar have to be restored by the closing itself.
    // Only the deletion of the chart may take longer.
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(progressBars(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(chartCount(), 0, WatchdogMs);
    QCOMPARE(simComR() & 1, 1);
    // Leaves time for a late answer or timer. Closing is the user's own choice, so the aborted
    // load must not report an error.
    QTest::qWait(300);
    QCOMPARE(prompts.count(), 0);
}

// ---- drawing ---------------------------------------------------------------------------------

void TestGraph2DView::chartImageAndColour()
{
    mPlc = connectNew();
    QVERIFY(mPlc);
    PLCWGraph2D page;
    page.resize(800, 600);
    page.show();
    page.setGraph(mPlc, mPlc->structureByName(kCurve));
    QVERIFY(showAndWait(page));
    PLCWGraph2DDataChart* chart = page.currentChart();
    // The chart may be drawn only after the tab has been laid out, so the first drawing has to be
    // awaited before its size and pointer are noted.
    QTRY_VERIFY_WITH_TIMEOUT(chart->viewer()->getChart(), WatchdogMs);
    const QSize viewerSize = chart->viewer()->size();
    BaseChart* screenChart = chart->viewer()->getChart();

    QByteArray bmp;
    // Draws at a size of its own. The checks below show that the viewer keeps both its size and
    // the very same chart object.
    chart->chartImage(966, 690, &bmp);
    // BM is the signature at the start of every BMP file.
    QVERIFY(bmp.startsWith("BM"));
    const QImage image = QImage::fromData(bmp, "BMP");
    QCOMPARE(image.size(), QSize(966, 690));
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
        // One pixel of pure red is enough to prove that the line was drawn; both loops stop at the
        // first.
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixel(x, y) == qRgb(255, 0, 0);
    }
    QVERIFY(red);
    QCOMPARE(chart->viewer()->size(), viewerSize);
    QCOMPARE(chart->viewer()->getChart(), screenChart);

    // A colour chosen through the button: the button's style sheet and the
    // line; a cancelled choice changes nothing.
    QVERIFY(chart->colorButton()->styleSheet().contains(QStringLiteral("#FF0000")));
    PromptRecorder prompts;
    // An invalid colour stands for a cancelled dialog. The dialog still has to open with the
    // current colour, red, which is checked below.
    prompts.expectColor(QColor());
    QTest::mouseClick(chart->colorButton(), Qt::LeftButton);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(prompts.prompts().first().color, QColor(255, 0, 0));
    QVERIFY(chart->colorButton()->styleSheet().contains(QStringLiteral("#FF0000")));
    prompts.expectColor(QColor(0, 255, 0));
    QTest::mouseClick(chart->colorButton(), Qt::LeftButton);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(chart->colorButton()->styleSheet(), QStringLiteral("QPushButton {background-color: #00FF00;}"));
    // A new colour produces a new chart object. screenChart may be gone by now and is only
    // compared, never used.
    QTRY_VERIFY_WITH_TIMEOUT(chart->viewer()->getChart() != screenChart, WatchdogMs);
    auto* drawn = dynamic_cast<XYChart*>(chart->viewer()->getChart());
    QVERIFY(drawn && drawn->getLayerCount() == 1);
    // Read from the drawn chart itself, so the test does not pass when merely the button changes;
    // the value is 0xRRGGBB.
    QCOMPARE(drawn->getLayer(0)->getDataSet(0)->getDataColor(), 0x00FF00);
}

void TestGraph2DView::labelPlacement_data()
{
    QTest::addColumn<int>("xc");
    QTest::addColumn<int>("left");
    // A label 60 pixels wide on a chart 500 pixels wide.
    QTest::newRow("left edge") << 10 << 0;
    QTest::newRow("middle") << 250 << 220;
    // 495 - 30 = 465 would run past the edge, so it is cut to 500 - 60 = 440. The last row, 469 -
    // 30 = 439, lies one pixel below that limit and is left alone.
    QTest::newRow("right edge") << 495 << 440;
    QTest::newRow("just inside") << 469 << 439;
}

void TestGraph2DView::labelPlacement()
{
    QFETCH(int, xc);
    QFETCH(int, left);
    const int placed = PLCWGraph2DDataChart::labelLeft(xc, 60, 500);
    QCOMPARE(placed, left);
    // Holds for every row, whatever is expected in it: the whole label stays on the chart.
    QVERIFY(placed >= 0 && placed <= 500 - 60);
}

KELMARIS_APP_TEST_MAIN(TestGraph2DView)

#include "tst_graph2dview.moc"
