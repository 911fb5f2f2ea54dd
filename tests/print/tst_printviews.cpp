// The print commands end to end: the main window against the simulator laid
// out from the demo definition file prints a parameter folder marked for
// print, and the 2-D graph page prints its heating curve (HEAT_CURVE), each
// to a PDF through the prompt seam, read back with poppler-utils.

#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCPrint.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCWGraph2D.h"
#include "PLCWGraph2DDataChart.h"
#include "PdfReader.h"
#include "PlcSimDefLayout.h"
#include "PlcSimGraphAgent.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "QTabWidgetEx.h"
#include "SimulatorConnect.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

// Drives the print actions and checks the PDFs they produce by page count, extracted text and, for
// the graph, rendered pixels. The simulator, its layout and the graph agent are set up once and
// shared, while init() rewrites the demo values and opens a fresh window for each test. A test
// connects through connectNew(), waits until the values it needs have arrived, queues its answer
// in a PromptRecorder and then triggers the action.
const QString kServicePassword = QStringLiteral("2222");
const QString kUserPassword = QStringLiteral("secret12");
const QString kCurve = QStringLiteral("HEAT_CURVE");
constexpr int ConnectTimeoutMs = 5000;
// Upper limit for a single wait. The waits end as soon as their condition holds, so a large value
// costs time in failing runs only.
constexpr int WatchdogMs = 30000;

// Searches the direct children of the class root, comparing titles exactly; the first match wins.
// A missing menu, root or title gives null, which markFolder() turns into false.
PLCMenuItem* folder(PLCDb* plc, Enums::ClassTypes classType, const QString& title)
{
    PLCMenuItem* root = plc->menu() ? plc->menu()->childByClassType(classType) : nullptr;
    if (!root)
        return nullptr;
    for (PLCMenuItem* child : root->children())
        if (child->title() == title)
            return child;
    return nullptr;
}

} // namespace

class TestPrintViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parameterFolderPrint();
    void stateFolderPrint();
    void graph2DPrint();

private:
    PLCDb* connectNew();
    // Marks the folder's items for print and waits for their values.
    bool markFolder(PLCMenuItem* item);

    // Declared before mAgent because the agent receives a pointer to this simulator's engine;
    // members are destroyed in reverse order, so the agent goes first.
    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    QTemporaryDir mOut;
    std::unique_ptr<PlcSimGraphAgent> mAgent;
    std::unique_ptr<MainWindow> mWindow;
};

void TestPrintViews::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mOut.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    mAgent = std::make_unique<PlcSimGraphAgent>(&mSim.engine(), mLayout);
}

void TestPrintViews::init()
{
    PlcSimEngine& engine = mSim.engine();
    QString error;
    DemoValues values;
    QVERIFY2(readDemoValues(&values, &error), qPrintable(error));
    // The print tests look for this name and serial number in the PDF text, and the service
    // password has to equal the one connectNew() logs in with.
    values += {{QStringLiteral("ContentName"), QStringLiteral("Demo TQ")},
               {QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-00042")},
               {QStringLiteral("ContentPasswordUser"), kUserPassword},
               {QStringLiteral("ContentPasswordService"), kServicePassword}};
    QVERIFY2(applyDemoValues(mLayout, engine, values, &error), qPrintable(error));
    mAgent->start();
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestPrintViews::cleanup()
{
    mWindow.reset(); // deletes the controller's tab and the controller
}

PLCDb* TestPrintViews::connectNew()
{
    PLCDb* plc = connectServiceToSimulator(mSim.port(), kServicePassword, ConnectTimeoutMs);
    if (!plc)
        return nullptr;
    mWindow->openPLCTab(plc); // the tab owns it
    return plc;
}

// The flag is set on the folder alone, then the children are waited for one after another. The
// limit applies per child, so four slow children may take close to 4 * 30 s. An empty folder
// passes without a wait; a child without a structure fails at once.
bool TestPrintViews::markFolder(PLCMenuItem* item)
{
    if (!item)
        return false;
    item->setIsSelForPrint(true);
    for (PLCMenuItem* child : item->children()) {
        PLCStructure* s = child->structure();
        if (!s || !QTest::qWaitFor([s] { return s->lastUpdate().isValid(); }, WatchdogMs))
            return false;
    }
    return true;
}

void TestPrintViews::parameterFolderPrint()
{
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    QAction* print = mWindow->action(MainWindowApi::ActPLCParamPrint);
    QVERIFY(markFolder(folder(plc, Enums::ClassParams, QStringLiteral("Zařízení"))));
    QCOMPARE(plc->paramsSelForPrint().size(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(print->isEnabled(), WatchdogMs);

    const QString out = mOut.filePath(QStringLiteral("params.pdf"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    print->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QCOMPARE(prompts.count(), 1);

    QCOMPARE(PdfReader::pages(out), 1);
    const QString text = PdfReader::text(out);
    // Sorted by code; the device block from the controller.
    const int name = text.indexOf(QStringLiteral("PAR_NAME"));
    const int serial = text.indexOf(QStringLiteral("PAR_SERIAL"));
    const int password = text.indexOf(QStringLiteral("PSW_USER"));
    const int phone = text.indexOf(QStringLiteral("SMS_PHONE"));
    // indexOf() gives -1 for a missing code. The first comparison rejects that for PAR_NAME, and
    // the rising chain rejects it for the rest: a missing PAR_SERIAL would need name < -1.
    QVERIFY(name > 0 && name < serial && serial < password && password < phone);
    for (const QString& expected : {QStringLiteral("Demo TQ"), QStringLiteral("SN-00042"), QStringLiteral("********"),
                                    QStringLiteral("+420601234567"), QStringLiteral("Parametry"),
                                    QStringLiteral("str. 1 z 1")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(!text.contains(kUserPassword));
    QVERIFY(!text.contains(QStringLiteral("DHW_SETPOINT")));
}

void TestPrintViews::stateFolderPrint()
{
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    QAction* print = mWindow->action(MainWindowApi::ActPLCStatePrint);
    QVERIFY(markFolder(folder(plc, Enums::ClassState, QStringLiteral("Teploty"))));
    QTRY_VERIFY_WITH_TIMEOUT(print->isEnabled(), WatchdogMs);

    const QString out = mOut.filePath(QStringLiteral("states.pdf"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    print->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    const QString text = PdfReader::text(out);
    for (const char* code : {"T_DHW", "T_FLOW", "T_OUT", "T_RETURN", "Stavy"})
        QVERIFY2(text.contains(QLatin1String(code)), code);
    // A missing T_DHW would give -1 and pass here, so the loop above has to prove first that both
    // codes are present.
    QVERIFY(text.indexOf(QStringLiteral("T_DHW")) < text.indexOf(QStringLiteral("T_RETURN")));

    // A cancelled dialog prints nothing and says nothing.
    QVERIFY(QFile::remove(out));
    prompts.expectPrint(nullptr);
    print->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    // Leaves the event loop 50 ms in which a late message or file could still turn up before the
    // two absence checks. The count of 2 is the first print plus the cancelled one.
    QTest::qWait(50);
    QCOMPARE(prompts.count(), 2);
    QVERIFY(!QFileInfo::exists(out));
}

void TestPrintViews::graph2DPrint()
{
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    auto* curve = qobject_cast<PLCStrTG_GRAPH2D*>(plc->structureByName(kCurve));
    QVERIFY(curve);
    QVERIFY(QTest::qWaitFor([curve] { return curve->lastUpdate().isValid(); }, WatchdogMs));

    PLCWGraph2D page;
    page.resize(900, 700);
    page.show();
    // The page borrows both pointers. It is a local object, so it is gone before cleanup() deletes
    // the controller they belong to.
    page.setGraph(plc, curve);
    PromptRecorder prompts;
    page.showAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(page.tabs()->count() == 1 && page.printAction()->isEnabled(), WatchdogMs);
    auto* chart = page.currentChart();
    QVERIFY(chart);
    QCOMPARE(chart->plc(), plc);

    const QString out = mOut.filePath(QStringLiteral("graph.pdf"));
    prompts.expectPrint(PdfReader::toPdf(out));
    page.printAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, WatchdogMs);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(PdfReader::pages(out), 1);
    const QString text = PdfReader::text(out);
    QVERIFY(text.contains(QStringLiteral("Regulace")));
    QVERIFY(text.contains(QStringLiteral("Demo TQ")));

    // The curve's red line lies inside the turned chart rectangle, between
    // the header rule and the footer rule, and nowhere else.
    const int dpi = 60;
    const QImage image = PdfReader::render(out, 1, dpi);
    QVERIFY(!image.isNull());
    const double top = PdfReader::yPoints(400) / 72 * dpi; // well below the header
    // Print units become points, then pixels: 72 points make an inch, so at 60 dpi one point is 60
    // / 72 = 0.83 pixel.
    const double ruleTop = PdfReader::yPoints(180) / 72 * dpi;
    const double bottom = PdfReader::yPoints(PLCPrint::PageHeight) / 72 * dpi;
    int redInside = 0;
    int redOutside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits admit antialiased shades close to red: (255, 60, 60) counts, while a half
            // blend with white, (255, 128, 128), does not. Rows exactly on either limit go to the
            // outside count.
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                (y > ruleTop && y < bottom ? redInside : redOutside) += 1;
        }
    }
    Q_UNUSED(top);
    QVERIFY2(redInside > 50, qPrintable(QString::number(redInside)));
    QCOMPARE(redOutside, 0);
}

KELMARIS_APP_TEST_MAIN(TestPrintViews)

#include "tst_printviews.moc"
