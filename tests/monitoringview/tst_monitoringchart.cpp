// The monitoring chart on a stored run written as the recorder writes its
// rows: distinct times, held values and breaks, a value of 2147483647,
// colours by position, and the layout of the drawing on the chart layer's
// coordinates and pixels; the refresh that reads only the rows stored since,
// and a long load that turns the event loop.

#include "../monitoring/MonitoringRig.h"
#include "PLCWMonitoringDataChart.h"
#include "LogCapture.h"
#include "MonitoringLoadProgress.h"
#include "PromptRecorder.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QCheckBox>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <QScopeGuard>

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
    void refreshMatchesReload_data();
    void refreshMatchesReload();
    void longLoad_data();
    void longLoad();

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

    // A load moves the x values and samples that the shown chart points
    // into: the mouse over it reads none of them until it is drawn anew.
    const BaseChart* shown = viewer->getChart();
    QVERIFY(chart.loadData());
    QCOMPARE(viewer->getChart(), shown);
    for (int dx = 0; dx < 3; ++dx) {
        const QPoint p(at.x() + dx, at.y());
        QMouseEvent over(QEvent::MouseMove, p, viewer->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewer, &over);
        QCoreApplication::processEvents();
    }
    viewer->updateViewPort(true, false);
    QTRY_VERIFY_WITH_TIMEOUT(viewer->getChart() != shown, 10000);
}

namespace {

// The first difference between two charts' x values and series, empty when
// they show the same. With `whole`, also the series without samples, their
// order, colours and axes (two charts with the same history).
QString difference(const PLCWMonitoringDataChart& a, const PLCWMonitoringDataChart& b, bool whole)
{
    if (a.xValues() != b.xValues())
        return QStringLiteral("x values: %1 against %2").arg(a.xValues().size()).arg(b.xValues().size());
    if (whole && a.seriesCount() != b.seriesCount())
        return QStringLiteral("series: %1 against %2").arg(a.seriesCount()).arg(b.seriesCount());
    for (int i = 0; i < b.seriesCount(); ++i) {
        const PLCWMonitoringDataChart::Series& y = b.series(i);
        const PLCWMonitoringDataChart::Series* x = whole ? &a.series(i) : a.series(y.name);
        if (!x || x->name != y.name)
            return QStringLiteral("series %1: %2").arg(i).arg(y.name);
        if (x->samples.size() != y.samples.size())
            return QStringLiteral("%1: %2 samples against %3").arg(y.name).arg(x->samples.size()).arg(y.samples.size());
        for (size_t k = 0; k < y.samples.size(); ++k) {
            const HeldSample& p = x->samples[k];
            const HeldSample& q = y.samples[k];
            if (p.index != q.index || p.gap != q.gap || p.value != q.value)
                return QStringLiteral("%1: sample %2").arg(y.name).arg(k);
        }
        if (whole && (x->color != y.color || x->axisKey != y.axisKey || x->digital != y.digital))
            return QStringLiteral("%1: colour or axis").arg(y.name);
    }
    return QString();
}

} // namespace

void TestMonitoringChart::refreshMatchesReload_data()
{
    QTest::addColumn<QStringList>("statements");
    // The message both the refresh and a whole load give; none: both read.
    QTest::addColumn<QString>("error");
    // Series first seen in the refresh and the running position of their
    // colour.
    QTest::addColumn<QVariantMap>("colours");

    const QString insert = QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES ");
    const QString gap = QStringLiteral("x'ffffffffffffffffffffffffffffffff'");
    QTest::newRow("nothing new") << QStringList() << QString() << QVariantMap();
    QTest::newRow("appended") << QStringList{
        insert + "(1, 'T_OUT', '2025-03-15 10:00:04.000', x'00000042'), (1, 'PUMP', '2025-03-15 10:00:05.000', x'00'), "
                 "(1, 'T_FLOW', '2025-03-15 10:00:05.000', " + gap + ")"} << QString() << QVariantMap();
    // A later row at a time that has a sample holds over it.
    QTest::newRow("at the last time") << QStringList{
        insert + "(1, 'T_OUT', '2025-03-15 10:00:03.000', x'00000042'), (1, 'T_FLOW', '2025-03-15 10:00:03.000', x'00002042')"}
                                      << QString() << QVariantMap();
    // Stored late, with earlier times: a new time inside the run moves the
    // later samples up; one at an old time holds over the old row.
    QTest::newRow("stored late") << QStringList{
        insert + "(1, 'T_FLOW', '2025-03-15 10:00:00.500', x'00004040'), (1, 'T_OUT', '2025-03-15 10:00:01.000', x'00000040'), "
                 "(1, 'ALARM_CODE', '2025-03-15 10:00:02.500', " + gap + "), (1, 'T_OUT', '2025-03-15 10:00:06.000', x'0000c040')"}
                                 << QString() << QVariantMap();
    // Before every other row: the series' first row moves to the front.
    QTest::newRow("before the first") << QStringList{
        insert + "(1, 'COMP_HOURS', '2025-03-15 09:59:59.000', x'0a000000')"} << QString() << QVariantMap();
    QTest::newRow("new structure") << QStringList{
        insert + "(1, 'T_DHW', '2025-03-15 10:00:04.000', x'00004842'), (1, 'T_DHW', '2025-03-15 10:00:05.000', " + gap + ")"}
                                   << QString() << QVariantMap{{"T_DHW", 17}};
    // New structures whose first rows were stored late: each takes the
    // colour of its first row's place among all rows (7 and 10 rows before
    // them, not the 17 read before), and its place among the series. A row
    // of a name the definition does not know is read by neither.
    QTest::newRow("new structures stored late") << QStringList{
        insert + "(1, 'T_RETURN', '2025-03-15 10:00:01.500', x'0000a841'), (1, 'NOT_DEFINED', '2025-03-15 10:00:00.200', x'00'), "
                 "(1, 'T_DHW', '2025-03-15 10:00:00.000', x'00004842'), (1, 'T_RETURN', '2025-03-15 10:00:04.000', x'0000b041')"}
                                                << QString() << QVariantMap{{"T_DHW", 7}, {"T_RETURN", 10}};
    // Rows go only with their run: the refresh fails as a whole load does,
    // and both charts keep what they showed.
    QTest::newRow("run deleted") << QStringList{QStringLiteral("delete run")}
                                 << QStringLiteral("^Chyba načtení dat z databáze!\n\nPopis chyby: ") << QVariantMap();
    QTest::newRow("read fails") << QStringList{
        insert + "(1, 'T_OUT', '2025-03-15 10:00:04.000', x'00000042')",
        QStringLiteral("ALTER TABLE [PLCStruct] RENAME TO [PLCStructAway]")}
                                << QStringLiteral("^Chyba načtení dat z databáze!\n\nPopis chyby: ") << QVariantMap();
    QTest::newRow("malformed time") << QStringList{
        insert + "(1, 'T_OUT', '2025-03-15 10:00', x'00000042'), (1, 'T_FLOW', '2025-03-15 10:00:04.000', x'00000042')"}
                                    << QString() << QVariantMap();
}

void TestMonitoringChart::refreshMatchesReload()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, error);
    QFETCH(QVariantMap, colours);

    // One chart refreshes, one with the same history reads the whole run
    // again, one opens afresh: all three show the same.
    PLCWMonitoringDataChart refreshed(mPlc, 1, QStringLiteral("Run"));
    PLCWMonitoringDataChart reloaded(mPlc, 1, QStringLiteral("Run"));
    PLCWMonitoringDataChart before(mPlc, 1, QStringLiteral("Run"));
    const int lastRowId = refreshed.lastRowId();
    for (const QString& sql : statements) {
        if (sql == QLatin1String("delete run"))
            QVERIFY(mPlc->deleteMonitorings({1}));
        else
            QVERIFY2(exec(sql), qPrintable(sql));
    }
    QString diff;
    if (!error.isEmpty()) {
        {
            PromptRecorder prompts;
            prompts.expectMessage(error);
            prompts.expectMessage(error);
            QVERIFY(!refreshed.loadNewData());
            QVERIFY(!reloaded.loadData());
        }
        // The chart as it was, and it goes on from there.
        diff = difference(refreshed, before, true);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(refreshed.lastRowId(), lastRowId);
        diff = difference(reloaded, before, true);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        if (statements.last().startsWith(QLatin1String("ALTER")))
            QVERIFY(exec("ALTER TABLE [PLCStructAway] RENAME TO [PLCStruct]"));
        else
            return;
    }
    QVERIFY(refreshed.loadNewData());
    QVERIFY(reloaded.loadData());
    diff = difference(refreshed, reloaded, true);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    for (auto it = colours.constBegin(); it != colours.constEnd(); ++it) {
        QVERIFY2(refreshed.series(it.key()), qPrintable(it.key()));
        QCOMPARE(refreshed.series(it.key())->color, PLCWMonitoringDataChart::paletteColor(it.value().toInt()));
    }
    {
        PLCWMonitoringDataChart fresh(mPlc, 1, QStringLiteral("Run"));
        diff = difference(refreshed, fresh, false);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // And once more, on what the refresh left: rows stored late, one of a
    // structure not seen yet.
    QVERIFY(exec("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                 "(1, 'T_FLOW', '2025-03-15 10:00:01.250', x'00008040'), (1, 'PUMP', '2025-03-15 10:00:07.000', x'01'), "
                 "(1, 'DEFROST_TIME', '2025-03-15 10:00:01.000', x'0500')"));
    QVERIFY(refreshed.loadNewData());
    QVERIFY(reloaded.loadData());
    diff = difference(refreshed, reloaded, true);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    PLCWMonitoringDataChart fresh(mPlc, 1, QStringLiteral("Run"));
    diff = difference(refreshed, fresh, false);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestMonitoringChart::longLoad_data()
{
    QTest::addColumn<QString>("during");
    QTest::newRow("nothing") << QString();
    QTest::newRow("tab closed, whole run") << QStringLiteral("close whole");
    QTest::newRow("tab closed, reading new rows") << QStringLiteral("close new reading");
    QTest::newRow("record removed") << QStringLiteral("remove record");
}

void TestMonitoringChart::longLoad()
{
    QFETCH(QString, during);

    // A run of 20,000 more rows, read with a turn of the event loop every
    // millisecond.
    const QString many = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) "
        "SELECT 1, CASE i % 2 WHEN 0 THEN 'T_OUT' ELSE 'T_FLOW' END, "
        "strftime('%Y-%m-%d %H:%M:%f', '2025-03-15 10:00:04', '+' || (i + %2) || ' seconds'), x'0000a041' FROM n");
    QVERIFY(exec(many.arg(19999).arg(0)));
    PLCWMonitoringDataChart plain(mPlc, 1, QStringLiteral("Run"));
    MonitoringLoadProgress::setTurnMs(1);
    auto restore = qScopeGuard([] { MonitoringLoadProgress::setTurnMs(0); });

    auto* chart = new PLCWMonitoringDataChart(mPlc, 1, QStringLiteral("Run"));
    QPointer<PLCWMonitoringDataChart> watch(chart);
    auto owner = qScopeGuard([&] { delete watch.data(); });
    QString diff = difference(*chart, plain, true);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    const bool newRows = during.startsWith(QLatin1String("close new"));
    if (newRows)
        QVERIFY(exec(many.arg(19999).arg(20000)));

    // What runs while the load turns the event loop.
    int served = 0;
    bool loading = false;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&] {
        ++served;
        loading = loading || (watch && watch->isLoading());
        if (during.startsWith(QLatin1String("close")))
            delete watch.data();
        else if (during == QLatin1String("remove record")) {
            delete mPlc;
            mPlc = nullptr;
        }
        if (!during.isEmpty())
            timer.stop();
    });
    timer.start();
    PromptRecorder prompts;
    const bool ok = newRows ? chart->loadNewData() : chart->loadData();
    timer.stop();
    QVERIFY(served > 0);
    QVERIFY(loading);
    QVERIFY(prompts.prompts().isEmpty());
    if (during.isEmpty()) {
        // The same as a load that never turned.
        QVERIFY(ok);
        diff = difference(*chart, plain, true);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        return;
    }
    QVERIFY(!ok);
    if (during == QLatin1String("remove record")) {
        // The chart keeps what it showed and still draws it.
        QVERIFY(watch);
        QVERIFY(!chart->isLoading());
        diff = difference(*chart, plain, true);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        std::unique_ptr<XYChart> c(chart->buildChart(800, 500));
        QVERIFY(!c->makeChartImage().isNull());
    } else {
        QVERIFY(!watch);
    }
}

QTEST_MAIN(TestMonitoringChart)

#include "tst_monitoringchart.moc"
