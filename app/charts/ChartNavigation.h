#pragma once

#include <QString>

#include <functional>

class DrawArea;
class QScrollBar;
class QWheelEvent;
class XYChart;

namespace nsChartDirector {
class QChartViewer;
}

// What the charts that show a chart viewer over a horizontal scroll bar do
// alike: the mouse usages of their pointer and zoom buttons, the view port
// kept with the scroll bar, zoom by the mouse wheel, and the track cursor's
// line and label.
namespace ChartNavigation {

constexpr int PointerUsage = 1;
constexpr int ZoomInUsage = 3;
constexpr int ZoomOutUsage = 4;

// The whole of first..last in view, zoomable in to a hundredth of it.
void resetViewPort(nsChartDirector::QChartViewer* viewer, double first, double last);
// The scroll bar placed and sized after the viewer's view port.
void syncScrollBar(QScrollBar* scrollBar, const nsChartDirector::QChartViewer* viewer);
// The view port moved to the scroll bar's value (not while the viewer
// itself moves it).
void scrollTo(nsChartDirector::QChartViewer* viewer, const QScrollBar* scrollBar, int value);
// Zoom in or out by one wheel step around the mouse; the event is ignored
// off the plot area.
void zoomByWheel(nsChartDirector::QChartViewer* viewer, QWheelEvent* event);

// Draws the track cursor (draw) at the mouse's x on the viewer's chart and
// shows it; false when the viewer holds no XY chart.
bool drawTrackCursorAtMouse(nsChartDirector::QChartViewer* viewer, const std::function<void(XYChart*, int)>& draw);
// Where a track cursor label starts: centred on xc, kept inside a chart of
// chartWidth pixels.
int labelLeft(int xc, int labelWidth, int chartWidth);
// The track cursor's dashed line at xc over the plot area and its label
// (the x value as text) under it.
void drawCursorLine(XYChart* chart, DrawArea* area, int xc, const QString& text);

} // namespace ChartNavigation
