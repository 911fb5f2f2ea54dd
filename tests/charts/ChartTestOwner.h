/*
 * Fills sine-shaped test series and draws them in a viewer, leaving counters and the last cursor
 * readings public for a test to inspect. The constructor fills the data and connects the signals
 * before it sets the view port. From then on signals drive the work: the wheel handler changes the
 * view port and calls updateViewPort, viewPortChanged leads to a new chart when one is needed, and
 * the cursor goes on whichever chart the viewer then holds. The x values must stay ascending,
 * because the visible slice is found by binary search.
 */
#pragma once

// A chart view as the program's chart views use the viewer: a new chart for
// every view-port change that needs one (the old one deleted), a track cursor
// on the dynamic layer, and the wheel zoom around the mouse.
#include "QChartViewer.h"

#include <chartdir.h>

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <map>
#include <string>
#include <vector>

class ChartTestOwner : public QObject {
    Q_OBJECT

public:
    ChartTestOwner(nsChartDirector::QChartViewer *viewer, int series, int points, int width = 800,
                   int height = 400)
        : m_viewer(viewer), m_width(width), m_height(height)
    {
        // At least one point is needed: resetViewPort reads x.front() and x.back(), which are
        // undefined on an empty vector.
        x.resize(size_t(points));
        for (int i = 0; i < points; ++i)
            x[size_t(i)] = 1000.0 + i * 0.5;
        y.resize(size_t(series));
        for (int s = 0; s < series; ++s) {
            y[size_t(s)].resize(size_t(points));
            for (int i = 0; i < points; ++i)
                y[size_t(s)][size_t(i)] = 10 * s + 5 * std::sin(i / (200.0 + 37 * s)) + (i % 97) * 0.01;
        }
        connect(viewer, &nsChartDirector::QChartViewer::viewPortChanged, this, &ChartTestOwner::onViewPortChanged);
        connect(viewer, &nsChartDirector::QChartViewer::mouseMovePlotArea, this, &ChartTestOwner::onMouseMovePlotArea);
        resetViewPort();
    }
    // The viewer is still used here, so it must outlive this object; the chart in it belongs to
    // this class.
    ~ChartTestOwner() override { delete m_viewer->getChart(); }

    void resetViewPort()
    {
        m_viewer->setFullRange("x", x.front(), x.back());
        m_viewer->setViewPortLeft(0);
        m_viewer->setViewPortWidth(1);
        m_viewer->setZoomOutWidthLimit(1);
        m_viewer->setZoomInWidthLimit(0.01);
    }

    void enableWheel()
    {
        connect(m_viewer, &nsChartDirector::QChartViewer::mouseWheel, this, &ChartTestOwner::onMouseWheel);
    }

    void drawChart()
    {
        const DoubleArray all(x.data(), int(x.size()));
        const double x1 = m_viewer->getValueAtViewPort("x", m_viewer->getViewPortLeft());
        const double x2 = m_viewer->getValueAtViewPort("x", m_viewer->getViewPortLeft() + m_viewer->getViewPortWidth());
        // bSearch gives fractional indices; rounding outwards takes in the neighbouring points.
        // Indices 3.4 and 7.2 become 3 and 8, a slice of 6 points.
        const int first = int(std::floor(Chart::bSearch(all, x1)));
        const int last = int(std::ceil(Chart::bSearch(all, x2)));
        const int count = last - first + 1;
        // An empty array makes bSearch return -1; the old chart and the counter then stay as they
        // were.
        if (first < 0 || count <= 0)
            return;
        auto *c = new XYChart(m_width, m_height, 0xffff0000, 0xff000000, 0);
        c->setClipping(0);
        c->setPlotArea(60, 20, m_width - 80, m_height - 60, 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
        c->yAxis()->setLabelStyle("arial.ttf", 10, 0xffff0002);
        c->xAxis()->setLabelStyle("arial.ttf", 10, 0xffff0002);
        for (size_t s = 0; s < y.size(); ++s) {
            const std::string name = "S" + std::to_string(s);
            LineLayer *l = c->addLineLayer(DoubleArray(y[s].data() + first, count), -1, name.c_str());
            l->setXData(DoubleArray(x.data() + first, count));
            l->setFastLineMode(true);
        }
        // The deletion has to come before setChart, after which getChart would give the new chart.
        // On a null pointer it does nothing.
        delete m_viewer->getChart();
        m_viewer->setChart(c);
        ++draws;
    }

    void drawTrackCursor(int mouseX)
    {
        auto *c = static_cast<XYChart *>(m_viewer->getChart());
        if (!c)
            return;
        DrawArea *d = c->initDynamicLayer();
        PlotArea *pa = c->getPlotArea();
        // The cursor snaps to a sample, so the line and circles stand at that x and not under the
        // mouse.
        cursorX = c->getNearestXValue(mouseX);
        const int xc = c->getXCoor(cursorX);
        d->vline(pa->getTopY(), pa->getBottomY(), xc, d->dashLineColor(0x000000, 0x0101));
        values.clear();
        for (int i = 0; i < c->getLayerCount(); ++i) {
            Layer *layer = c->getLayerByZ(i);
            const int index = layer->getXIndexOf(cursorX, 0);
            for (int k = 0; k < layer->getDataSetCount(); ++k) {
                DataSet *ds = layer->getDataSetByZ(k);
                const int yc = c->getYCoor(ds->getPosition(index), ds->getUseYAxis());
                if (yc < pa->getTopY() || yc > pa->getBottomY())
                    continue;
                d->circle(xc, yc, 4, 4, ds->getDataColor(), ds->getDataColor());
                const std::string label = std::string("<*font,bgColor=") + QByteArray::number(ds->getDataColor(), 16).toStdString() +
                                          "*> " + c->formatValue(ds->getValue(index), "{value|P4}") + " <*font*>";
                d->text(label.c_str(), "arialbd.ttf", 10)->draw(xc + 5, yc, 0xffffff, 4);
                values[ds->getDataName()] = ds->getValue(index);
            }
        }
        ++cursors;
    }

    std::vector<double> x;
    std::vector<std::vector<double>> y;
    std::map<std::string, double> values;
    double cursorX = 0;
    int draws = 0;
    int cursors = 0;

public slots:
    void onViewPortChanged()
    {
        if (m_viewer->needUpdateChart())
            drawChart();
        // A redraw replaces the chart and with it the cursor, so the cursor is drawn again, after
        // drawChart. During a mouse move the plot-area handler draws it instead.
        if (!m_viewer->isInMouseMoveEvent() && m_viewer->isMouseOnPlotArea()) {
            drawTrackCursor(m_viewer->getPlotAreaMouseX());
            m_viewer->updateDisplay();
        }
    }
    void onMouseMovePlotArea(QMouseEvent *)
    {
        drawTrackCursor(m_viewer->getPlotAreaMouseX());
        m_viewer->updateDisplay();
        m_viewer->removeDynamicLayer("mouseLeavePlotArea");
    }
    void onMouseWheel(QWheelEvent *event)
    {
        if (!m_viewer->isMouseOnPlotArea()) {
            event->ignore();
            return;
        }
        const double ratio = event->angleDelta().y() > 0 ? 0.9 : 1 / 0.9;
        const double width = m_viewer->getViewPortWidth();
        const double newWidth = qMax(m_viewer->getZoomInWidthLimit(), qMin(width * ratio, m_viewer->getZoomOutWidthLimit()));
        if (newWidth != width) {
            // The share of the width given up on the left equals the mouse's share of the plot.
            // Going from width 1 to 0.9 with the mouse in the middle moves left by 0.1 * 0.5 =
            // 0.05.
            const double left = m_viewer->getViewPortLeft() + (width - newWidth) *
                                    (m_viewer->getPlotAreaMouseX() - m_viewer->getPlotAreaLeft()) / m_viewer->getPlotAreaWidth();
            m_viewer->setViewPortLeft(left);
            m_viewer->setViewPortWidth(newWidth);
            m_viewer->updateViewPort(true, false);
        }
    }

private:
    nsChartDirector::QChartViewer *m_viewer;
    int m_width;
    int m_height;
};
