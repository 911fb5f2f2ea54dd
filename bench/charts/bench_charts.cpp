// bench_charts [largest] [updates]
//
// (1) Drawing twelve line layers of 2 pixels at 1200 x 700, a new chart per
// draw as the chart views make them, for 500, 5 000, ... up to `largest`
// (500 000) points per layer and then twice `largest` (the growth per
// doubling between the two is printed beside the floor's; goal <= 2.5), of
// a smooth signal (a random walk) and of a noisy one (a new value at every
// point, the worst case for the reduction):
// the full range, a zoom step (the middle half) and a scroll step (that half
// moved by a tenth of its width), each built from the visible points only.
// The floor of each is the same chart's fixed part (axes, grid, labels: the
// chart with every layer cut to two points over the same ranges) plus the
// same points reduced per pixel column and drawn as one filled 2-pixel
// rectangle per layer and column (see ChartFloor.h). Goal: each <= 2.
// (2) A track-cursor update as the chart views draw it (dynamic layer: a
// dashed line, twelve circles, thirteen labels; the viewer shows the result),
// against a bare QPainter copy of the image with one line, twelve circles and
// thirteen texts.
#include "../common/ChartFloor.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 700;
constexpr int kSeries = 12;
const QRect kPlot(80, 30, 1080, 600);

struct Data {
    std::vector<double> x;
    std::vector<std::vector<double>> y;
};

Data makeData(int points, bool noisy)
{
    Data d;
    d.x.resize(size_t(points));
    for (int i = 0; i < points; ++i)
        d.x[size_t(i)] = 63800000000.0 + i;
    d.y.resize(kSeries);
    for (int s = 0; s < kSeries; ++s) {
        auto &y = d.y[size_t(s)];
        y.resize(size_t(points));
        unsigned seed = 12345u + unsigned(s);
        double v = 10 * s;
        for (int i = 0; i < points; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double r = double((seed >> 8) & 0xffff) / 65535.0;
            v = noisy ? 10 * s + 8 * r : v + (r - 0.5) * 0.2;
            y[size_t(i)] = v;
        }
    }
    return d;
}

// The points [first, first + count) of every layer.
struct View {
    const char *name;
    int first;
    int count;
};

// A chart of the view as the chart views build it. With `cut`, every layer
// is cut to two points over the same ranges: the view's first and last x,
// the layer's lowest and highest value there.
XYChart *buildChart(const Data &d, const View &v, bool cut)
{
    auto *c = new XYChart(kWidth, kHeight, 0xffff0000, 0xff000000, 0);
    c->setClipping(0);
    c->setPlotArea(kPlot.x(), kPlot.y(), kPlot.width(), kPlot.height(), 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
    c->xAxis()->setLabelFormat("{value|dd.mm.yyyy<*br*>hh:nn:ss}");
    c->xAxis()->setLabelStyle("arial.ttf", 10, 0xffff0002);
    c->yAxis()->setLabelStyle("arial.ttf", 10, 0xffff0002);
    c->yAxis()->setAutoScale(0.1, 0.1, 0.8);
    static thread_local std::vector<double> cutX, cutY;
    cutX = {d.x[size_t(v.first)], d.x[size_t(v.first + v.count - 1)]};
    cutY.resize(2 * kSeries);
    for (int s = 0; s < kSeries; ++s) {
        const std::string name = "S" + std::to_string(s);
        const double *y = d.y[size_t(s)].data() + v.first;
        LineLayer *l;
        if (cut) {
            const auto mm = std::minmax_element(y, y + v.count);
            cutY[size_t(2 * s)] = *mm.first;
            cutY[size_t(2 * s + 1)] = *mm.second;
            l = c->addLineLayer(DoubleArray(cutY.data() + 2 * s, 2), -1, name.c_str());
            l->setXData(DoubleArray(cutX.data(), 2));
        } else {
            l = c->addLineLayer(DoubleArray(y, v.count), -1, name.c_str());
            l->setXData(DoubleArray(d.x.data() + v.first, v.count));
        }
        l->setLineWidth(2);
        l->setFastLineMode(true);
    }
    return c;
}

// The floor of a view: the fixed part, then the lines as column rectangles.
// Its scale is known beforehand (lo, hi); the cut chart's minima and maxima
// are taken outside the time.
double floorDraw(const Data &d, const View &v, double lo, double hi)
{
    XYChart *fixed = buildChart(d, v, true);
    QElapsedTimer t;
    t.start();
    QImage img = fixed->makeChartImage();
    double ms = t.nsecsElapsed() / 1e6;
    delete fixed;
    t.restart();
    {
        QPainter p(&img);
        p.setClipRect(kPlot);
        const double x0 = d.x[size_t(v.first)];
        const double kx = kPlot.width() / (d.x[size_t(v.first + v.count - 1)] - x0);
        const double ky = kPlot.height() / (hi - lo);
        for (int s = 0; s < kSeries; ++s) {
            const double *x = d.x.data() + v.first;
            const double *y = d.y[size_t(s)].data() + v.first;
            bench::drawFloorColumns(p, QColor::fromRgb(0xff3333 + s * 0x1020), v.count,
                                    [&](int i, double &px, double &py) {
                                        px = kPlot.left() + (x[i] - x0) * kx;
                                        py = kPlot.bottom() + 1 - (y[i] - lo) * ky;
                                        return true;
                                    });
        }
    }
    ms += t.nsecsElapsed() / 1e6;
    if (img.isNull())
        std::printf("?\n");
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void drawCursor(XYChart *c, int mouseX)
{
    DrawArea *d = c->initDynamicLayer();
    PlotArea *pa = c->getPlotArea();
    const double x = c->getNearestXValue(mouseX);
    const int xc = c->getXCoor(x);
    d->vline(pa->getTopY(), pa->getBottomY(), xc, d->dashLineColor(0x000000, 0x0101));
    const std::string timeLabel = std::string("<*block,halign=center*,margin=5><*font,bgColor=000000*> ") +
                                  c->xAxis()->getFormattedLabel(x, "dd.mm.yyyy<*br*>hh:nn:ss") +
                                  " <*/font*><*/block*>";
    TTFText *t = d->text(timeLabel.c_str(), "arialbd.ttf", 10);
    t->draw(std::max(0, std::min(xc - t->getWidth() / 2, c->getWidth() - t->getWidth())), pa->getBottomY() + 1,
            0xffffff, 7);
    for (int i = 0; i < c->getLayerCount(); ++i) {
        Layer *layer = c->getLayerByZ(i);
        const int index = layer->getXIndexOf(x, 0);
        for (int k = 0; k < layer->getDataSetCount(); ++k) {
            DataSet *ds = layer->getDataSetByZ(k);
            const int y = c->getYCoor(ds->getPosition(index), ds->getUseYAxis());
            if (y < pa->getTopY() || y > pa->getBottomY())
                continue;
            const int colour = ds->getDataColor();
            d->circle(xc, y, 4, 4, colour, colour);
            char head[64];
            std::snprintf(head, sizeof head, "<*font,bgColor=%x*> ", unsigned(c->resolveColor(colour, 0) & 0xffffff));
            const std::string label = head + std::string(c->formatValue(ds->getValue(index), "{value|P4}")) + " <*font*>";
            d->text(label.c_str(), "arialbd.ttf", 10)->draw(xc + 5, y, 0xffffff, 4);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(500, std::atoi(argv[1])) : 500000;
    const int updates = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;

    // (1) Drawing, a new chart per draw.
    std::printf("%d layers of 2 px at %dx%d, median of 5 (chart / floor = ratio, goal <= 2)\n", kSeries, kWidth,
                kHeight);
    std::printf("%-7s %8s  %-7s %10s %10s %7s\n", "data", "points", "view", "chart ms", "floor ms", "ratio");
    double worst = 0;
    std::vector<int> sizes;
    for (int points = 500; points <= largest; points *= 10)
        sizes.push_back(points);
    sizes.push_back(2 * sizes.back());
    for (bool noisy : {false, true}) {
        double lastMs[3] = {}, lastFloor[3] = {};
        std::string growth;
        for (int points : sizes) {
            const Data data = makeData(points, noisy);
            const int half = points / 2;
            const View views[] = {{"full", 0, points},
                                  {"zoom", points / 4, half},
                                  {"scroll", points / 4 + half / 10, half}};
            for (int vi = 0; vi < 3; ++vi) {
                const View &v = views[vi];
                double lo = data.y[0][size_t(v.first)], hi = lo;
                for (const auto &y : data.y) {
                    const auto mm = std::minmax_element(y.begin() + v.first, y.begin() + v.first + v.count);
                    lo = std::min(lo, *mm.first);
                    hi = std::max(hi, *mm.second);
                }
                std::vector<double> mine, bare;
                for (int round = 0; round < 5; ++round) {
                    QElapsedTimer t;
                    t.start();
                    XYChart *c = buildChart(data, v, false);
                    const QImage img = c->makeChartImage();
                    delete c;
                    mine.push_back(t.nsecsElapsed() / 1e6);
                    bare.push_back(floorDraw(data, v, lo, hi));
                    if (img.isNull())
                        return 1;
                }
                const double ms = median(mine);
                const double floorMs = median(bare);
                worst = std::max(worst, ms / floorMs);
                std::printf("%-7s %8d  %-7s %10.2f %10.2f %7.2f\n", noisy ? "noisy" : "smooth", points, v.name, ms,
                            floorMs, ms / floorMs);
                if (points == sizes.back()) {
                    char line[160];
                    std::snprintf(line, sizeof line, "%-7s %8d->%-8d %-7s chart x%.2f, floor x%.2f per doubling (goal <= 2.5)\n",
                                  noisy ? "noisy" : "smooth", points / 2, points, v.name, ms / lastMs[vi],
                                  floorMs / lastFloor[vi]);
                    growth += line;
                }
                lastMs[vi] = ms;
                lastFloor[vi] = floorMs;
            }
        }
        std::printf("%s", growth.c_str());
    }
    std::printf("drawing: worst ratio %.2f (goal <= 2)\n", worst);

    // (2) Track-cursor update through the viewer.
    nsChartDirector::QChartViewer viewer;
    const Data data = makeData(largest, false);
    XYChart *chart = buildChart(data, View{"full", 0, largest}, false);
    viewer.setChart(chart);
    const QImage base = chart->makeChartImage();
    const QFont bold("Liberation Sans", 13, QFont::Bold);
    auto bareUpdate = [&](int i) {
        QImage copy = base.copy();
        QPainter p(&copy);
        const int xc = kPlot.left() + 10 + (i * 7) % (kPlot.width() - 20);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(xc, kPlot.top(), xc, kPlot.bottom());
        p.setFont(bold);
        p.setRenderHint(QPainter::Antialiasing);
        for (int s = 0; s < kSeries; ++s) {
            const int y = kPlot.top() + 50 + s * 50;
            p.setPen(Qt::red);
            p.setBrush(Qt::red);
            p.drawEllipse(QPoint(xc, y), 4, 4);
            p.fillRect(QRect(xc + 5, y - 8, 50, 16), Qt::red);
            p.setPen(Qt::white);
            p.drawText(QPoint(xc + 8, y + 5), QString::number(12.34 + s));
        }
        p.fillRect(QRect(xc - 40, kPlot.bottom() + 1, 80, 34), Qt::black);
        p.drawText(QPoint(xc - 35, kPlot.bottom() + 15), QStringLiteral("29.02.2024"));
        p.drawText(QPoint(xc - 35, kPlot.bottom() + 30), QStringLiteral("13:05:09"));
        p.end();
        viewer.setPixmap(QPixmap::fromImage(copy));
    };
    // Batches of both in turn, so that a busy machine slows both alike.
    const int batch = 10;
    std::vector<double> mineBatches, bareBatches;
    QElapsedTimer t;
    for (int round = 0; round * batch < updates; ++round) {
        t.start();
        for (int i = 0; i < batch; ++i) {
            drawCursor(chart, kPlot.left() + 10 + ((round * batch + i) * 7) % (kPlot.width() - 20));
            viewer.updateDisplay();
        }
        mineBatches.push_back(t.nsecsElapsed() / 1e6 / batch);
        t.start();
        for (int i = 0; i < batch; ++i)
            bareUpdate(round * batch + i);
        bareBatches.push_back(t.nsecsElapsed() / 1e6 / batch);
    }
    const double cursor = median(mineBatches);
    const double cursorFloor = median(bareBatches);
    std::printf("track-cursor update (%d updates): %.3f ms, floor %.3f ms, ratio %.2f (goal <= 2)\n", updates, cursor,
                cursorFloor, cursor / cursorFloor);
    viewer.setChart(nullptr);
    delete chart;
    return 0;
}
