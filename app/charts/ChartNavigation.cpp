/*
 * Keeps a chart viewer's view port in step with a scroll bar and the mouse wheel, and draws the
 * track cursor. The view port's left edge and width are fractions of the full range; the scroll
 * bar holds the same two as integers out of ScrollRange. scrollTo() and zoomByWheel() change the
 * view port and then have the viewer update, while syncScrollBar() carries the view port back to
 * the bar.
 */
#include "ChartNavigation.h"

#include "QChartViewer.h"

#include <chartdir.h>

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ScrollRange = 1000000000.0;
constexpr double WheelZoomIn = 0.9;
// The reciprocal of WheelZoomIn, so one step in and one step out restore the width: 0.5 to 0.45 to
// 0.5.
constexpr double WheelZoomOut = 1.1111111111111112;

} // namespace

namespace ChartNavigation {

void resetViewPort(nsChartDirector::QChartViewer* viewer, double first, double last)
{
    viewer->setFullRange("x", first, last);
    viewer->setViewPortLeft(0);
    viewer->setViewPortWidth(1);
    viewer->setZoomOutWidthLimit(1);
    viewer->setZoomInWidthLimit(0.01);
}

void syncScrollBar(QScrollBar* scrollBar, const nsChartDirector::QChartViewer* viewer)
{
    const double width = viewer->getViewPortWidth();
    scrollBar->setEnabled(width < 1);
    const int pageStep = int(std::ceil(width * ScrollRange));
    scrollBar->setPageStep(pageStep);
    scrollBar->setSingleStep(std::min(pageStep, 10000000));
    // Page step and maximum add up to ScrollRange, which scrollTo() divides by: width 0.25 gives a
    // page step of 250000000 and a maximum of 750000000.
    scrollBar->setRange(0, int(ScrollRange) - pageStep);
    // Comes after the range, because a scroll bar cuts its value to the range in force.
    scrollBar->setValue(int(viewer->getViewPortLeft() * ScrollRange + 0.5));
}

void scrollTo(nsChartDirector::QChartViewer* viewer, const QScrollBar* scrollBar, int value)
{
    // Syncing the bar during this event can change its value and lead back here; going on would
    // start an update inside the update.
    if (viewer->isInViewPortChangedEvent())
        return;
    const double range = double(scrollBar->pageStep()) + scrollBar->maximum();
    viewer->setViewPortLeft(range > 0 ? value / range : 0);
    viewer->updateViewPort(true, false);
}

void zoomByWheel(nsChartDirector::QChartViewer* viewer, QWheelEvent* event)
{
    if (!viewer->isMouseOnPlotArea()) {
        event->ignore();
        return;
    }
    const double ratio = event->angleDelta().y() > 0 ? WheelZoomIn : WheelZoomOut;
    const double width = viewer->getViewPortWidth();
    const double newWidth =
        std::max(viewer->getZoomInWidthLimit(), std::min(width * ratio, viewer->getZoomOutWidthLimit()));
    if (newWidth == width || viewer->getPlotAreaWidth() <= 0)
        return;
    // The point under the mouse stays put: from left 0 and width 1, with the mouse a quarter
    // across, the width becomes 0.9 and the left edge 0.025, and 0.025 + 0.9 / 4 is 0.25 again.
    const double left = viewer->getViewPortLeft()
                      + (width - newWidth) * (viewer->getPlotAreaMouseX() - viewer->getPlotAreaLeft())
                            / viewer->getPlotAreaWidth();
    viewer->setViewPortLeft(left);
    viewer->setViewPortWidth(newWidth);
    viewer->updateViewPort(true, false);
}

bool drawTrackCursorAtMouse(nsChartDirector::QChartViewer* viewer, const std::function<void(XYChart*, int)>& draw)
{
    auto* chart = dynamic_cast<XYChart*>(viewer->getChart());
    if (!chart)
        return false;
    draw(chart, viewer->getPlotAreaMouseX());
    viewer->updateDisplay();
    return true;
}

// The left edge is checked last and wins: in a chart 800 wide a label of 100 at xc 790 starts at
// 700 and at xc 20 at 0; a label wider than the chart also starts at 0.
int labelLeft(int xc, int labelWidth, int chartWidth)
{
    int left = xc - labelWidth / 2;
    if (left >= chartWidth - labelWidth)
        left = chartWidth - labelWidth;
    return std::max(left, 0);
}

void drawCursorLine(XYChart* chart, DrawArea* area, int xc, const QString& text)
{
    PlotArea* plotArea = chart->getPlotArea();
    area->vline(plotArea->getTopY(), plotArea->getBottomY(), xc, area->dashLineColor(0x000000, 0x0101));
    const QString label =
        QStringLiteral("<*block,halign=center*,margin=5><*font,bgColor=000000*> %1 <*/font*><*/block*>").arg(text);
    TTFText* t = area->text(label.toUtf8().constData(), "arialbd.ttf", 10);
    t->draw(labelLeft(xc, t->getWidth(), chart->getWidth()), plotArea->getBottomY() + 1, 0xFFFFFF, Chart::TopLeft);
}

} // namespace ChartNavigation
