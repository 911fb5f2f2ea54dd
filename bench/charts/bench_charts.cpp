// bench_charts [points] [updates]
//
// (1) A full redraw of ten line layers of `points` points (1 000 000) at
// 1200 x 700: building the chart, laying it out and rendering it, against a
// floor that reduces the same lines to the same first/min/max/last vertices
// per pixel column and draws them with QPainter::drawPolyline into an image
// of the same size.
// (2) A track-cursor update as the chart views draw it (dynamic layer: a
// dashed line, ten circles, eleven labels; the viewer shows the result),
// against a bare QPainter copy of the image with one line, ten circles and
// eleven texts.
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
constexpr int kSeries = 10;
const QRect kPlot(80, 30, 1080, 600);

struct Data {
    std::vector<double> x;
    std::vector<std::vector<double>> y;
};

Data makeData(int points)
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
            v += (double((seed >> 8) & 0xffff) / 65535.0 - 0.5) * 0.2;
            y[size_t(i)] = v;
        }
    }
    return d;
}

XYChart *buildChart(const Data &d)
{
    const int n = int(d.x.size());
    auto *c = new XYChart(kWidth, kHeight, 0xffff0000, 0xff000000, 0);
    c->setClipping(0);
    c->setPlotArea(kPlot.x(), kPlot.y(), kPlot.width(), kPlot.height(), 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
    c->xAxis()->setLabelFormat("{value|dd.mm.yyyy<*br*>hh:nn:ss}");
    c->xAxis()->setLabelStyle("arial.ttf", 10, 0xffff0002);
    c->yAxis()->setLabelStyle("arial.ttf", 10, 0xffff0002);
    c->yAxis()->setAutoScale(0.1, 0.1, 0.8);
    for (int s = 0; s < kSeries; ++s) {
        const std::string name = "S" + std::to_string(s);
        LineLayer *l = c->addLineLayer(DoubleArray(d.y[size_t(s)].data(), n), -1, name.c_str());
        l->setXData(DoubleArray(d.x.data(), n));
        l->setLineWidth(2);
        l->setFastLineMode(true);
    }
    return c;
}

// The floor's reduction: first, lowest, highest and last vertex per column.
void drawReduced(QPainter &p, const double *x, const double *y, int n, double x0, double kx, double y0,
                 double ky)
{
    QVector<QPointF> pts;
    pts.reserve(kPlot.width() * 4 + 4);
    double col = std::floor((x[0] - x0) * kx + kPlot.left());
    QPointF first, last, lo, hi;
    int loAt = 0, hiAt = 0, k = 0;
    auto flush = [&] {
        pts.append(first);
        pts.append(loAt <= hiAt ? lo : hi);
        pts.append(loAt <= hiAt ? hi : lo);
        pts.append(last);
    };
    for (int i = 0; i < n; ++i) {
        const QPointF pt((x[i] - x0) * kx + kPlot.left(), kPlot.bottom() + 1 - (y[i] - y0) * ky);
        const double c = std::floor(pt.x());
        if (i == 0 || c != col) {
            if (i)
                flush();
            col = c;
            first = last = lo = hi = pt;
            loAt = hiAt = k = 0;
            continue;
        }
        last = pt;
        ++k;
        if (pt.y() < lo.y()) {
            lo = pt;
            loAt = k;
        }
        if (pt.y() > hi.y()) {
            hi = pt;
            hiAt = k;
        }
    }
    flush();
    p.drawPolyline(pts.constData(), pts.size());
}

// The floor knows its scale beforehand: it neither scans the data for it nor
// draws axes, grid or labels.
QImage floorRedraw(const Data &d, double lo, double hi)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const int n = int(d.x.size());
    const double kx = kPlot.width() / (d.x.back() - d.x.front());
    const double ky = kPlot.height() / (hi - lo);
    for (int s = 0; s < kSeries; ++s) {
        p.setPen(QPen(QColor::fromRgb(0xff3333 + s * 0x1020), 2));
        drawReduced(p, d.x.data(), d.y[size_t(s)].data(), n, d.x.front(), kx, lo, ky);
    }
    return img;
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
    QApplication app(argc, argv);
    const int points = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const int updates = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
    const Data data = makeData(points);

    // (1) Full redraw.
    double lo = data.y[0][0], hi = lo;
    for (const auto &y : data.y) {
        const auto mm = std::minmax_element(y.begin(), y.end());
        lo = std::min(lo, *mm.first);
        hi = std::max(hi, *mm.second);
    }
    std::vector<double> mine, bare;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        XYChart *c = buildChart(data);
        const QImage img = c->makeChartImage();
        mine.push_back(t.nsecsElapsed() / 1e6);
        delete c;
        t.restart();
        const QImage f = floorRedraw(data, lo, hi);
        bare.push_back(t.nsecsElapsed() / 1e6);
        if (img.isNull() || f.isNull())
            return 1;
    }
    const double redraw = median(mine);
    const double redrawFloor = median(bare);
    std::printf("full redraw, %d layers x %d points at %dx%d: %.1f ms, floor %.1f ms, ratio %.2f (goal <= 1.5)\n",
                kSeries, points, kWidth, kHeight, redraw, redrawFloor, redraw / redrawFloor);

    // (2) Track-cursor update through the viewer.
    nsChartDirector::QChartViewer viewer;
    XYChart *chart = buildChart(data);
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
