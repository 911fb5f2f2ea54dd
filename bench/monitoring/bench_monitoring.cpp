// A long monitoring run in its chart. Builds runs of `states` structures
// with `samples` samples each (each at a time of its own) with bare inserts:
// a smooth one (a slow sine), a smooth one of a fifth of the samples for the
// refresh's growth, and with `noisy` or `both` a noisy one (a new random
// value at every sample, the worst case for the per-column reduction). Then
// measures:
//   (1) opening the smooth run's chart (load and series build) against a
//       bare QSqlQuery pass over the same rows (name, time text, value),
//       goal <= 3;
//   (2) drawing each run at 1200 x 700, a new chart per draw as the view
//       makes it: the full range, a zoom step (the middle half) and a scroll
//       step (that half moved by a tenth of its width). The floor of each is
//       the same chart's fixed part (axes, grid, labels, bands: the chart with
//       every series cut to two samples over the same ranges) plus the same
//       samples reduced per pixel column and drawn as one filled 2-pixel
//       rectangle per series and column (ChartFloor.h); goal <= 2;
//   (3) resident memory added by the open smooth chart / (samples x 16
//       bytes), goal <= 1.5 (dense held arrays would give about 10);
//   (4) the longest time the event loop did not turn during the open (a
//       5 ms timer, StallMeter.h) against one full draw of the same chart
//       (1200 x 700, full range): goal <= 1.5 x the draw + 50 ms;
//   (5) the automatic refresh after a minute's recording at a sample per
//       second and state (60 new samples per state), read and drawn once at
//       1200 x 700 by the chart itself, at both run lengths: the whole
//       refresh (goal <= 2 x the draw + 150 ms) and its longest GUI stall
//       (goal <= 1.5 x the draw + 100 ms); one refresh with a row per state
//       stored late, in the middle of the run (merged from there on:
//       printed, no goal); the refresh without its draw (loadNewData alone,
//       three minutes more) and its growth per doubling of the run (goal
//       <= 1.3). Each refreshed chart is compared with one opened afresh (x
//       values and every series' samples).
//
//   bench_monitoring [states] [samples] [smooth|noisy|both]
//   (default 12, 500000 and smooth; the demo definition file knows 12
//   states, more are capped)

#include "../common/ChartFloor.h"
#include "../common/MonitoringBenchDb.h"
#include "../common/StallMeter.h"
#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "PLCDb.h"
#include "PLCWMonitoringDataChart.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_monitoring: %s: %s\n", what, qPrintable(detail));
    return 1;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The samples of a series that the points [first, first + count) show: from
// the one held into the range to the last one inside it.
std::pair<size_t, size_t> visibleSamples(const std::vector<HeldSample>& samples, int first, int count)
{
    auto at = [](const HeldSample& h, int i) { return h.index < i; };
    auto begin = std::lower_bound(samples.begin(), samples.end(), first + 1, at);
    if (begin != samples.begin())
        --begin;
    const auto end = std::lower_bound(begin, samples.end(), first + count, at);
    return {size_t(begin - samples.begin()), size_t(end - samples.begin())};
}

// Draws the chart of the viewer's view port (chart ms) and its floor (floor
// ms), each the median of `rounds`.
std::pair<double, double> drawView(PLCWMonitoringDataChart& chart, int rounds)
{
    std::vector<double> mine, bare;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<XYChart> c(chart.buildChart(1200, 700));
        const QImage image = c->makeChartImage();
        mine.push_back(msSince(t));
        if (image.isNull())
            return {0, 0};

        // The visible points, as the chart got them.
        const std::vector<double>& x = chart.xValues();
        const DoubleArray xs = c->getLayer(0)->xData();
        const int first = int(xs.data - x.data());
        const int count = xs.len;
        const QRect plot(c->getPlotArea()->getLeftX(), c->getPlotArea()->getTopY(), c->getPlotArea()->getWidth(),
                         c->getPlotArea()->getHeight());
        c.reset();

        // The cut series and each series' scale are known beforehand; the
        // series are swapped into the chart for the fixed part and back.
        std::vector<std::vector<HeldSample>> cut(size_t(chart.seriesCount()));
        std::vector<std::pair<double, double>> range(cut.size());
        for (int s = 0; s < chart.seriesCount(); ++s) {
            const auto& samples = chart.series(s).samples;
            const auto vis = visibleSamples(samples, first, count);
            double lo = Chart::NoValue, hi = -Chart::NoValue;
            for (size_t k = vis.first; k < vis.second; ++k) {
                if (!samples[k].gap) {
                    lo = std::min(lo, samples[k].value);
                    hi = std::max(hi, samples[k].value);
                }
            }
            const bool none = lo > hi;
            cut[size_t(s)] = {HeldSample(first, none, none ? 0 : lo), HeldSample(first + count - 1, none, none ? 0 : hi)};
            range[size_t(s)] = none ? std::make_pair(0.0, 1.0) : std::make_pair(lo, hi > lo ? hi : lo + 1);
        }
        auto swapCut = [&] {
            for (int s = 0; s < chart.seriesCount(); ++s)
                const_cast<PLCWMonitoringDataChart::Series&>(chart.series(s)).samples.swap(cut[size_t(s)]);
        };
        swapCut();
        t.restart();
        std::unique_ptr<XYChart> fixed(chart.buildChart(1200, 700));
        QImage img = fixed->makeChartImage();
        fixed.reset();
        double floorMs = msSince(t);
        swapCut();

        t.restart();
        {
            QPainter p(&img);
            p.setClipRect(plot);
            const double x0 = x[size_t(first)];
            const double kx = plot.width() / (x[size_t(first + count - 1)] - x0);
            for (int s = 0; s < chart.seriesCount(); ++s) {
                const auto& samples = chart.series(s).samples;
                const auto vis = visibleSamples(samples, first, count);
                const double lo = range[size_t(s)].first;
                const double ky = plot.height() / (range[size_t(s)].second - lo);
                const HeldSample* h = samples.data() + vis.first;
                bench::drawFloorColumns(p, chart.series(s).color, int(vis.second - vis.first),
                                        [&](int i, double& px, double& py) {
                                            if (h[i].gap)
                                                return false;
                                            px = plot.left() + (x[size_t(std::max(first, int(h[i].index)))] - x0) * kx;
                                            py = plot.bottom() + 1 - (h[i].value - lo) * ky;
                                            return true;
                                        });
            }
        }
        floorMs += msSince(t);
        bare.push_back(floorMs);
    }
    return {median(mine), median(bare)};
}

} // namespace

namespace {

// Inserts a run of `states` x `samples` rows (IDs run and group `run`).
bool writeRun(QSqlDatabase& db, int run, int states, int samples, bool noisy, const QStringList& known,
              const QDateTime& start, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (%1, 1, '02.05.07')")
                    .arg(run))
        || !q.exec(QStringLiteral("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) "
                                  "VALUES (%1, 'Bench', '', %1)")
                       .arg(run))) {
        *error = q.lastError().text();
        return false;
    }
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, ?, ?)"));
    unsigned seed = 12345u;
    for (int i = 0; i < samples; ++i) {
        for (int s = 0; s < states; ++s) {
            const qint64 ms = (qint64(i) * states + s) * 10;
            seed = seed * 1103515245u + 12345u;
            const float v = noisy ? float(10 + 20 * double((seed >> 8) & 0xffff) / 65535.0)
                                  : float(std::sin(i * 0.001 + s) * 10 + 20);
            QByteArray value(16, '\0');
            memcpy(value.data(), &v, sizeof v);
            q.addBindValue(run);
            q.addBindValue(known.at(s));
            q.addBindValue(PLCDb::formatStoredDateTime(start.addMSecs(ms)));
            q.addBindValue(value);
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
        }
    }
    db.commit();
    return true;
}

// Stores a minute's recording of run `run` after its `samples` samples
// (`round` minutes already recorded), and with `late` a row per state at a
// time of its own in the middle of the run.
void recordMinute(QSqlDatabase& db, int run, int states, int samples, int round, bool late, const QStringList& known,
                  const QDateTime& start)
{
    constexpr int NewSamples = 60;
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, ?, ?)"));
    const int from = samples + round * NewSamples;
    for (int i = from; i < from + NewSamples; ++i) {
        for (int s = 0; s < states; ++s) {
            const float v = float(std::sin(i * 0.001 + s) * 10 + 20);
            QByteArray value(16, '\0');
            memcpy(value.data(), &v, sizeof v);
            q.addBindValue(run);
            q.addBindValue(known.at(s));
            q.addBindValue(PLCDb::formatStoredDateTime(start.addMSecs((qint64(i) * states + s) * 10)));
            q.addBindValue(value);
            q.exec();
        }
    }
    for (int s = 0; late && s < states; ++s) {
        const float v = 99;
        QByteArray value(16, '\0');
        memcpy(value.data(), &v, sizeof v);
        q.addBindValue(run);
        q.addBindValue(known.at(s));
        q.addBindValue(PLCDb::formatStoredDateTime(start.addMSecs((qint64(samples / 2) * states + s) * 10 + 3)));
        q.addBindValue(value);
        q.exec();
    }
    db.commit();
}

// Whether two charts show the same x values and samples.
bool sameData(const PLCWMonitoringDataChart& a, const PLCWMonitoringDataChart& b)
{
    bool same = a.xValues() == b.xValues() && a.seriesCount() == b.seriesCount();
    for (int s = 0; same && s < a.seriesCount(); ++s) {
        const auto& x = a.series(s).samples;
        const auto* other = b.series(a.series(s).name);
        same = other && other->samples.size() == x.size()
               && std::equal(x.begin(), x.end(), other->samples.begin(), [](const HeldSample& p, const HeldSample& q) {
                      return p.index == q.index && p.gap == q.gap && p.value == q.value;
                  });
    }
    return same;
}

struct RefreshFigures
{
    double drawMs = 0;    // one full draw of the chart
    double refreshMs = 0; // median refresh, its draw included
    double readMs = 0;    // median read and merge of a refresh, no draw
    double stallMs = 0;   // longest GUI stall of those refreshes
    double lateMs = 0;    // the refresh with rows stored late
    double lateStallMs = 0;
    bool same = false;
    bool drewEach = true; // every refresh drew the chart anew
};

// Three refreshes after a minute's recording each, then one with rows stored
// late; the chart draws itself at 1200 x 700.
RefreshFigures measureRefresh(PLCDb& plc, QSqlDatabase& db, PLCWMonitoringDataChart& chart, int run, int states,
                              int samples, const QStringList& known, const QDateTime& start)
{
    RefreshFigures f;
    chart.resize(1200 + 5, 700 + 100);
    nsChartDirector::QChartViewer* viewer = chart.viewer();
    viewer->setViewPortLeft(0);
    viewer->setViewPortWidth(1);
    f.drawMs = drawView(chart, 3).first;
    bench::StallMeter stalls;
    std::vector<double> refreshes;
    for (int round = 0; round < 4; ++round) {
        const bool late = round == 3;
        recordMinute(db, run, states, samples, round, late, known, start);
        // The viewer holds a redraw for 20 ms after the one before: let that
        // pass, so that the refresh draws.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 40)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const BaseChart* drawnBefore = viewer->getChart();
        stalls.start();
        QElapsedTimer t;
        t.start();
        chart.refresh();
        const double ms = msSince(t);
        const double stall = stalls.stop();
        f.drewEach = f.drewEach && viewer->getChart() && viewer->getChart() != drawnBefore;
        if (late) {
            f.lateMs = ms;
            f.lateStallMs = stall;
        } else {
            refreshes.push_back(ms);
            f.stallMs = std::max(f.stallMs, stall);
        }
    }
    f.refreshMs = median(refreshes);
    // The read and merge alone, three minutes more.
    std::vector<double> reads;
    for (int round = 4; round < 7; ++round) {
        recordMinute(db, run, states, samples, round, false, known, start);
        QElapsedTimer t;
        t.start();
        chart.loadNewData();
        reads.push_back(msSince(t));
    }
    f.readMs = median(reads);
    std::unique_ptr<PLCWMonitoringDataChart> fresh(new PLCWMonitoringDataChart(&plc, run, QStringLiteral("Bench")));
    f.same = sameData(*fresh, chart);
    f.drewEach = f.drewEach && viewer->getChart()->getWidth() == 1200;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("KELMARIS_DATA_DIR", dir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList known = bench::monitoringBenchSeries();
    const int states = qBound(1, args.size() > 1 ? args.at(1).toInt() : 12, int(known.size()));
    const int samples = qMax(10, args.size() > 2 ? args.at(2).toInt() : 500000);
    const int smallSamples = samples / 5;
    const QString kinds = args.size() > 3 ? args.at(3) : QStringLiteral("smooth");
    // Run 1 smooth, run 2 the short smooth one, run 3 the noisy one.
    QVector<int> drawn;
    if (kinds != QLatin1String("noisy"))
        drawn << 1;
    if (kinds != QLatin1String("smooth"))
        drawn << 3;

    DBMSys model;
    QSqlDatabase db;
    const char* what = nullptr;
    QString detail;
    if (!bench::openMonitoringBenchDb(dir, &model, &db, &what, &detail))
        return fail(what, detail);
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
    QElapsedTimer t;
    t.start();
    if (!writeRun(db, 1, states, samples, false, known, start, &detail)
        || !writeRun(db, 2, states, smallSamples, false, known, start, &detail)
        || (drawn.contains(3) && !writeRun(db, 3, states, samples, true, known, start, &detail)))
        return fail("cannot write the runs", detail);
    const double rows = double(samples) * states;
    std::printf("runs: %d states x %d samples = %.0f rows (and %d samples; %s), written in %.0f s\n", states, samples,
                rows, smallSamples, drawn.contains(3) ? "a noisy run too" : "smooth only", t.elapsed() / 1000.0);

    // (1) bare pass
    t.restart();
    {
        QSqlQuery bare(db);
        bare.setForwardOnly(true);
        bare.exec(QStringLiteral("SELECT [Name], [DateTime], [Value] FROM [PLCStruct] WHERE [group] = 1 "
                                 "ORDER BY [DateTime], [ID]"));
        double sum = 0;
        while (bare.next())
            sum += bare.value(0).toString().size() + bare.value(1).toString().size() + bare.value(2).toByteArray().size();
        if (sum < 0)
            std::printf("?\n");
    }
    const double bareMs = t.elapsed();

    PLCDb plc;
    if (!plc.loadFromDb(1))
        return fail("cannot load the controller record", QString());
    const long before = residentKb();
    bench::StallMeter stalls;
    stalls.start();
    t.restart();
    std::unique_ptr<PLCWMonitoringDataChart> chart(new PLCWMonitoringDataChart(&plc, 1, QStringLiteral("Bench")));
    const double openMs = t.elapsed();
    const double openStallMs = stalls.stop();
    const long after = residentKb();
    if (chart->xValues().empty())
        return fail("the chart loaded nothing", QString());
    std::printf("open: %.0f ms, bare pass %.0f ms, ratio %.2f (goal <= 3)\n", openMs, bareMs, openMs / bareMs);

    // (3) memory
    const double added = double(after - before) * 1024.0;
    std::printf("memory: %.1f MB added, %.2f x (samples x 16 bytes) (goal <= 1.5)\n", added / 1048576.0,
                added / (rows * 16.0));

    // (2) drawing, a new chart per draw
    std::printf("drawing at 1200x700, median of %d (chart / floor = ratio, goal <= 2)\n", samples >= 100000 ? 3 : 5);
    std::printf("%-7s %8s  %-7s %10s %10s %7s\n", "data", "samples", "view", "chart ms", "floor ms", "ratio");
    double worst = 0;
    double fullDrawMs = 0;
    for (int run : drawn) {
        std::unique_ptr<PLCWMonitoringDataChart> shown;
        PLCWMonitoringDataChart* c = chart.get();
        if (run != 1) {
            shown.reset(new PLCWMonitoringDataChart(&plc, run, QStringLiteral("Bench")));
            c = shown.get();
        }
        nsChartDirector::QChartViewer* viewer = c->viewer();
        const struct
        {
            const char* name;
            double left, width;
        } views[] = {{"full", 0, 1}, {"zoom", 0.25, 0.5}, {"scroll", 0.25 + 0.05, 0.5}};
        for (const auto& v : views) {
            viewer->setViewPortLeft(v.left);
            viewer->setViewPortWidth(v.width);
            const auto ms = drawView(*c, samples >= 100000 ? 3 : 5);
            worst = std::max(worst, ms.first / ms.second);
            if (run == 1 && v.left == 0)
                fullDrawMs = ms.first;
            std::printf("%-7s %8d  %-7s %10.1f %10.1f %7.2f\n", run == 3 ? "noisy" : "smooth", samples, v.name,
                        ms.first, ms.second, ms.first / ms.second);
        }
    }
    std::printf("drawing: worst ratio %.2f (goal <= 2)\n", worst);

    // (4) the open's longest stall against one full draw
    if (fullDrawMs <= 0) {
        std::unique_ptr<XYChart> c;
        QElapsedTimer d;
        d.start();
        c.reset(chart->buildChart(1200, 700));
        c->makeChartImage();
        fullDrawMs = msSince(d);
    }
    std::printf("open: longest GUI stall %.0f ms, one full draw %.0f ms: goal <= 1.5 x draw + 50 = %.0f ms: %s\n",
                openStallMs, fullDrawMs, 1.5 * fullDrawMs + 50, openStallMs <= 1.5 * fullDrawMs + 50 ? "met" : "MISSED");

    // (5) refresh after a minute of recording, at both lengths
    bool allSame = true;
    RefreshFigures figures[2];
    const int lengths[2] = {smallSamples, samples};
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<PLCWMonitoringDataChart> shortChart;
        PLCWMonitoringDataChart* c = chart.get();
        if (k == 0) {
            shortChart.reset(new PLCWMonitoringDataChart(&plc, 2, QStringLiteral("Bench")));
            c = shortChart.get();
        }
        const RefreshFigures& f = figures[k] = measureRefresh(plc, db, *c, k == 0 ? 2 : 1, states, lengths[k], known,
                                                              start);
        allSame = allSame && f.same;
        std::printf("refresh at %d x %d after 60 new samples per state: %.1f ms (median of 3, its draw included), "
                    "one draw %.1f ms: goal <= 2 x draw + 150 = %.0f ms: %s\n",
                    states, lengths[k], f.refreshMs, f.drawMs, 2 * f.drawMs + 150,
                    f.refreshMs <= 2 * f.drawMs + 150 ? "met" : "MISSED");
        std::printf("refresh at %d x %d: longest GUI stall %.1f ms: goal <= 1.5 x draw + 100 = %.0f ms: %s\n", states,
                    lengths[k], f.stallMs, 1.5 * f.drawMs + 100, f.stallMs <= 1.5 * f.drawMs + 100 ? "met" : "MISSED");
        std::printf("refresh at %d x %d with a row per state stored late in the middle: %.1f ms, longest GUI stall "
                    "%.1f ms; same as a fresh open: %s; each refresh drew at 1200 x 700: %s\n",
                    states, lengths[k], f.lateMs, f.lateStallMs, f.same ? "yes" : "NO", f.drewEach ? "yes" : "NO");
    }
    // Below a millisecond the clock's and the machine's noise is all there is.
    const double small = std::max(1.0, figures[0].readMs);
    const double large = std::max(1.0, figures[1].readMs);
    const double growth = std::pow(large / small, 1.0 / std::log2(double(samples) / smallSamples));
    std::printf("refresh without its draw (the read and merge, median of 3): %.2f ms at %d, %.2f ms at %d: growth per "
                "doubling %.2f (goal <= 1.3; each at least 1 ms)\n",
                figures[0].readMs, smallSamples, figures[1].readMs, samples, growth);
    return allSame ? 0 : 1;
}
