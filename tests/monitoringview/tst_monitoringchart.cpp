// The monitoring chart on a stored run written as the recorder writes its
// rows: distinct times, held values and breaks, a value of 2147483647,
// colours by position, and the layout of the drawing on the chart layer's
// coordinates and pixels.

#include "../monitoring/MonitoringRig.h"
#include "PLCWMonitoringDataChart.h"
#include "LogCapture.h"
#include "PromptRecorder.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QCheckBox>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

using namespace MonitoringTest;

class TestMonitoringChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void series();
    void paletteWraps();
    void chartTime();
    void layout_data();
    void layout();
    void bandsAndCursor();
    void timeLabelInside_data();
    void timeLabelInside();
    void chartImageOwnSize();
    void emptyRun();
    void malformedTime();
    void navigation();

private:
    void setChecked(PLCWMonitoringDataChart& chart, const QStringList& names);

    Rig mRig;
    PLCDb* mPlc = nullptr;
};

void TestMonitoringChart::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringChart::init()
{
    QVERIFY(mRig.freshDatabase());
    QVERIFY(SqlTest::execFile(QFINDTESTDATA("data/chart_run.sql")));
    mPlc = new PLCDb;
    QVERIFY(mPlc->loadFromDb(1));
}

void TestMonitoringChart::cleanup()
{
    delete mPlc;
    mPlc = nullptr;
}

void TestMonitoringChart::setChecked(PLCWMonitoringDataChart& chart, const QStringList& names)
{
    for (int i = 0; i < chart.seriesCount(); ++i)
        chart.series(i).checkBox->setChecked(names.contains(chart.series(i).name));
}

void TestMonitoringChart::series()
{
    PLCWMonitoringDataChart chart(mPlc, 1, QStringLiteral("Run"));
    // Four distinct times; the two T_OUT rows at 10:00:01 give one x value.
    QCOMPARE(int(chart.xValues().size()), 4);
    const double t0 = PLCWMonitoringDataChart::toChartTime(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
    QCOMPARE(chart.xValues().front(), t0);
    QCOMPARE(chart.xValues().back(), t0 + 3);

    // Held until the next sample, the later row of one time holds, the
    // pause breaks every series until its next sample.
    struct Expect { const char* name; double v0, v1, v2, v3; };
    const double none = Chart::NoValue;
    const Expect expected[] = {
        {"T_OUT", 21.5, 22.0, none, 23.0},
        {"T_FLOW", 0.0, 0.0, none, none},
        {"COMP_HOURS", 2147483647.0, 2147483647.0, none, none},
        {"ALARM_CODE", 7, 7, none, none},
        {"PUMP", 1, 1, none, none},
        {"COMPRESSOR", 1, 1, none, none},
        {"ALARM", 0, 0, none, none},
    };
    for (const Expect& e : expected) {
        const QString name = QString::fromLatin1(e.name);
        QVERIFY2(chart.series(name), e.name);
        const double held[4] = {chart.heldValue(name, 0), chart.heldValue(name, 1), chart.heldValue(name, 2),
                                chart.heldValue(name, 3)};
        const double want[4] = {e.v0, e.v1, e.v2, e.v3};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(held[i] == want[i], qPrintable(QStringLiteral("%1 at %2: %3").arg(name).arg(i).arg(held[i])));
    }
    // Only its own samples are kept per structure.
    QCOMPARE(int(chart.series(QStringLiteral("T_OUT"))->samples.size()), 4);
    QCOMPARE(int(chart.series(QStringLiteral("T_FLOW"))->samples.size()), 2);

    // Digital are the enumerated ones; axis keys; colours by the position
    // of the first row in the loaded rows.
    QVERIFY(chart.series(QStringLiteral("PUMP"))->digital);
    QVERIFY(!chart.series(QStringLiteral("COMP_HOURS"))->digital);
    QCOMPARE(chart.series(QStringLiteral("T_OUT"))->axisKey, QStringLiteral("°C"));
    QCOMPARE(chart.series(QStringLiteral("ALARM_CODE"))->axisKey, QStringLiteral("ALARM_CODE"));
    const QStringList order = {"T_OUT", "T_FLOW", "COMP_HOURS", "ALARM_CODE", "PUMP", "COMPRESSOR", "ALARM"};
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(chart.series(i).name, order.at(i));
        QCOMPARE(chart.series(i).color, PLCWMonitoringDataChart::paletteColor(i));
    }
    QCOMPARE(chart.series(0).color, QColor(0xff, 0x33, 0x33));
    // Stored runs have no refresh.
    QVERIFY(!chart.refreshTimer());
    QVERIFY(chart.refreshButton()->isHidden());

    // A colour chosen by the series' button, a cancelled choice keeps it;
    // a reload keeps names, colours and check boxes.
    QPushButton* colorButton = chart.series(QStringLiteral("T_FLOW"))->colorButton;
    {
        PromptRecorder prompts;
        prompts.expectColor(QColor(Qt::darkBlue));
        prompts.expectColor(QColor());
        QTest::mouseClick(colorButton, Qt::LeftButton);
        QTest::mouseClick(colorButton, Qt::LeftButton);
        QVERIFY(prompts.allAnswered());
        QCOMPARE(prompts.prompts().at(0).color, PLCWMonitoringDataChart::paletteColor(1));
        QCOMPARE(prompts.prompts().at(1).color, QColor(Qt::darkBlue));
    }
    QCOMPARE(colorButton->styleSheet(), QStringLiteral("QPushButton {background-color: #000080;}"));
    QCheckBox* box = chart.series(QStringLiteral("T_FLOW"))->checkBox;
    QVERIFY(chart.loadData());
    QCOMPARE(chart.series(QStringLiteral("T_FLOW"))->color, QColor(Qt::darkBlue));
    QCOMPARE(chart.series(QStringLiteral("T_FLOW"))->checkBox, box);
}

void TestMonitoringChart::paletteWraps()
{
    QCOMPARE(PLCWMonitoringDataChart::paletteColor(31), QColor(0x99, 0x99, 0x99));
    QCOMPARE(PLCWMonitoringDataChart::paletteColor(32), PLCWMonitoringDataChart::paletteColor(0));
    QCOMPARE(PLCWMonitoringDataChart::paletteColor(70), PLCWMonitoringDataChart::paletteColor(6));
}

void TestMonitoringChart::chartTime()
{
    const QDateTime t(QDate(2025, 3, 15), QTime(23, 59, 58, 250));
    QCOMPARE(PLCWMonitoringDataChart::fromChartTime(PLCWMonitoringDataChart::toChartTime(t)), t);
}

void TestMonitoringChart::layout_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("plotLeft");
    QTest::addColumn<int>("plotWidth");
    QTest::addColumn<int>("bands");

    // °C and h: 50 each; ALARM_CODE has no unit: 80.
    QTest::newRow("all") << QStringList{"T_OUT", "T_FLOW", "COMP_HOURS", "ALARM_CODE", "PUMP", "COMPRESSOR", "ALARM"}
                         << 180 << 1200 - 180 - 20 - 50 << 3;
    QTest::newRow("shared unit") << QStringList{"T_OUT", "T_FLOW"} << 50 << 1200 - 50 - 20 << 0;
    QTest::newRow("name axis") << QStringList{"ALARM_CODE"} << 80 << 1200 - 80 - 20 << 0;
    QTest::newRow("last of a unit off") << QStringList{"T_OUT", "T_FLOW", "ALARM_CODE", "PUMP"} << 130
                                        << 1200 - 130 - 20 - 50 << 1;
    QTest::newRow("digital only") << QStringList{"PUMP", "ALARM"} << 0 << 1200 - 20 - 50 << 2;
}

void TestMonitoringChart::layout()
{
    QFETCH(QStringList, checked);
    QFETCH(int, plotLeft);
    QFETCH(int, plotWidth);
    QFETCH(int, bands);

    PLCWMonitoringDataChart chart(mPlc, 1, QStringLiteral("Run"));
    setChecked(chart, checked);
    std::unique_ptr<XYChart> c(chart.buildChart(1200, 700));
    c->layout();
    PlotArea* plot = c->getPlotArea();
    QCOMPARE(plot->getLeftX(), plotLeft);
    QCOMPARE(plot->getTopY(), 40);
    QCOMPARE(plot->getWidth(), plotWidth);
    QCOMPARE(plot->getHeight(), 700 - 80);
    QCOMPARE(c->getWidth(), 1200);

    const QImage image = c->makeChartImage();
    const int b = bands > 0 ? 30 * bands + 15 : 0;
    if (bands > 0) {
        // The black line under the bands.
        QCOMPARE(image.pixel(plotLeft + plotWidth / 3, b + 40) & 0xffffff, 0x000000u);
        // The band bases on the secondary axis.
        int k = 0;
        for (int i = 0; i < chart.seriesCount(); ++i) {
            const auto& s = chart.series(i);
            if (s.digital && checked.contains(s.name))
                QCOMPARE(s.bandBase, 2 * k++ + 0.25);
        }
        // Each band is 30 pixels from the plot's top margin of 5.
        QCOMPARE(c->getYCoor(0, c->yAxis2()), 40 + 5 + 30 * bands);
        QCOMPARE(c->getYCoor(2 * bands, c->yAxis2()), 40 + 5);
    } else {
        QVERIFY((image.pixel(plotLeft + plotWidth / 3, 145) & 0xffffff) != 0x000000u);
    }
}

void TestMonitoringChart::bandsAndCursor()
{
    PLCWMonitoringDataChart chart(mPlc, 1, QStringLiteral("Run"));
    setChecked(chart, {"PUMP"});
    std::unique_ptr<XYChart> c(chart.buildChart(1200, 700));
    c->layout();
    // The bar of a state is one unit high whatever its value; the cursor
    // answers the stored state.
    const Layer* layer = nullptr;
    for (int i = 0; i < c->getLayerCount(); ++i) {
        if (c->getLayerByZ(i)->getDataSetCount() == 2)
            layer = c->getLayerByZ(i);
    }
    QVERIFY(layer);
    DataSet* bar = const_cast<Layer*>(layer)->getDataSet(0);
    QCOMPARE(bar->getValue(0), 0.25 + 1);
    QCOMPARE(bar->getValue(2), double(Chart::NoValue));
    // Cursor over the first time: drawn on the dynamic layer only.
    const QImage before = c->makeChartImage();
    chart.drawTrackCursor(c.get(), c->getXCoor(chart.xValues().front()));
    const QImage after = c->makeChartImage();
    QVERIFY(before != after);
}

void TestMonitoringChart::timeLabelInside_data()
{
    QTest::addColumn<int>("xc");
    QTest::addColumn<int>("expected");
    QTest::newRow("centred") << 500 << 460;
    QTest::newRow("left edge") << 10 << 0;
    QTest::newRow("right edge") << 1190 << 1200 - 80;
}

void TestMonitoringChart::timeLabelInside()
{
    QFETCH(int, xc);
    QFETCH(int, expected);
    QCOMPARE(PLCWMonitoringDataChart::labelLeft(xc, 80, 1200), expected);
}

void TestMonitoringChart::chartImageOwnSize()
{
    PLCWMonitoringDataChart chart(mPlc, 1, QStringLiteral("Run"));
    chart.resize(900, 600);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QTRY_VERIFY_WITH_TIMEOUT(chart.viewer()->getChart(), 10000);
    const QSize viewerSize = chart.viewer()->size();
    QCOMPARE(chart.viewer()->getChart()->getWidth(), 900 - 5);

    QByteArray bytes;
    chart.chartImage(1600, 1000, &bytes);
    QImage image;
    QVERIFY(image.loadFromData(bytes, "BMP"));
    QCOMPARE(image.size(), QSize(1600, 1000));
    QCOMPARE(chart.viewer()->size(), viewerSize);
    QCOMPARE(chart.viewer()->getChart()->getWidth(), 900 - 5);
}

void TestMonitoringChart::emptyRun()
{
    QVERIFY(exec("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (2, 1, '02.05.07')"));
    QVERIFY(exec("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) VALUES (2, 'Empty', '', 2)"));
    PLCWMonitoringDataChart chart(mPlc, 2, QStringLiteral("Empty"));
    QCOMPARE(int(chart.xValues().size()), 0);
    QCOMPARE(chart.seriesCount(), 0);
    std::unique_ptr<XYChart> c(chart.buildChart(800, 500));
    const QImage image = c->makeChartImage();
    QCOMPARE(image.size(), QSize(800, 500));
}

void TestMonitoringChart::malformedTime()
{
    // A row whose time is no stored time is left out, and said so; the run
    // is drawn from the rest.
    QVERIFY(exec("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                 "(1, 'T_FLOW', '2025-03-15 10:00', x'0000c841'), (1, 'T_FLOW', '2025-02-30 10:00:01.000', x'0000c841')"));
    LogCapture log;
    PLCWMonitoringDataChart chart(mPlc, 1, QStringLiteral("Run"));
    QCOMPARE(int(chart.xValues().size()), 4);
    QCOMPARE(int(chart.series(QStringLiteral("T_FLOW"))->samples.size()), 2);
    QVERIFY(log.contains(QStringLiteral("Monitoring 1: 2 rows with a malformed time skipped.")));
    const std::vector<double>& x = chart.xValues();
    QVERIFY(std::is_sorted(x.begin(), x.end()));
}

void TestMonitoringChart::navigation()
{
    PLCWMonitoringDataChart chart(mPlc, 1, QStringLiteral("Run"));
    chart.resize(900, 600);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    nsChartDirector::QChartViewer* viewer = chart.viewer();
    QTRY_VERIFY_WITH_TIMEOUT(viewer->getChart(), 10000);
    QCOMPARE(viewer->getViewPortWidth(), 1.0);
    QVERIFY(!chart.scrollBar()->isEnabled());

    // A wheel step up over the plot: 90 % of the range, the time under the
    // mouse stays where it was.
    const int plotLeft = viewer->getPlotAreaLeft();
    const int plotWidth = viewer->getPlotAreaWidth();
    const QPoint at(plotLeft + plotWidth / 4, 300);
    QMouseEvent move(QEvent::MouseMove, at, viewer->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewer, &move);
    QVERIFY(viewer->isMouseOnPlotArea());
    const double fraction = double(viewer->getPlotAreaMouseX() - plotLeft) / plotWidth;
    QWheelEvent up(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer, &up);
    QTRY_COMPARE_WITH_TIMEOUT(viewer->getViewPortWidth(), 0.9, 10000);
    QVERIFY(qAbs(viewer->getViewPortLeft() - 0.1 * fraction) < 1e-9);
    QTRY_VERIFY_WITH_TIMEOUT(chart.scrollBar()->isEnabled(), 10000);
    QCOMPARE(chart.scrollBar()->pageStep(), 900000000);
    QCOMPARE(chart.scrollBar()->maximum(), 100000000);
    QCOMPARE(chart.scrollBar()->value(), int(viewer->getViewPortLeft() * 1e9 + 0.5));

    // The scroll bar moves the view port: value / (page step + maximum).
    chart.scrollBar()->setValue(50000000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(viewer->getViewPortLeft() - 0.05) < 1e-9, 10000);

    // Zooming in stops at 1 % of the range, zooming out at the whole range.
    for (int i = 0; i < 60; ++i) {
        QWheelEvent in(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer, &in);
    }
    QCOMPARE(viewer->getViewPortWidth(), 0.01);
    for (int i = 0; i < 80; ++i) {
        QWheelEvent out(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer, &out);
    }
    QCOMPARE(viewer->getViewPortWidth(), 1.0);

    // A start after the end: the zoom-in limit ending at the old right edge.
    viewer->setViewPortLeft(0);
    viewer->setViewPortWidth(0.5);
    viewer->updateViewPort(true, false);
    const QDateTime t0(QDate(2025, 3, 15), QTime(10, 0));
    chart.startEdit()->setDateTime(t0.addSecs(3));
    QTRY_COMPARE_WITH_TIMEOUT(viewer->getViewPortWidth(), 0.01, 10000);
    QVERIFY(qAbs(viewer->getViewPortLeft() - 0.49) < 1e-9);
}

QTEST_MAIN(TestMonitoringChart)

#include "tst_monitoringchart.moc"
