#pragma once

#include <map>
#include <string>

class BaseChart;

// Zoom and scroll state of a chart: the view port is the visible part of
// the full range as fractions (left, top, width, height in 0..1), and the
// chart's plot area (from its metrics) maps mouse positions onto it.
// Directions: 0 horizontal, 1 vertical, 2 both.
class ViewPortManager {
public:
    ViewPortManager();
    ~ViewPortManager();

    void setFullRange(const char *id, double minValue, double maxValue);
    // The value of axis id at a fraction of the full range.
    double getValueAtViewPort(const char *id, double ratio, bool isLogScale = false) const;
    // The fraction of the full range of axis id where value lies.
    double getViewPortAtValue(const char *id, double value, bool isLogScale = false) const;

    void setViewPortLeft(double left) { m_left = left; }
    double getViewPortLeft() const { return m_left; }
    void setViewPortTop(double top) { m_top = top; }
    double getViewPortTop() const { return m_top; }
    void setViewPortWidth(double width) { m_width = width; }
    double getViewPortWidth() const { return m_width; }
    void setViewPortHeight(double height) { m_height = height; }
    double getViewPortHeight() const { return m_height; }

    void setZoomInWidthLimit(double v) { m_zoomInWidth = v; }
    double getZoomInWidthLimit() const { return m_zoomInWidth; }
    void setZoomOutWidthLimit(double v) { m_zoomOutWidth = v; }
    double getZoomOutWidthLimit() const { return m_zoomOutWidth; }
    void setZoomInHeightLimit(double v) { m_zoomInHeight = v; }
    double getZoomInHeightLimit() const { return m_zoomInHeight; }
    void setZoomOutHeightLimit(double v) { m_zoomOutHeight = v; }
    double getZoomOutHeightLimit() const { return m_zoomOutHeight; }

    // The metrics of the chart shown (BaseChart::getChartMetrics); null for none.
    void setChartMetrics(const char *metrics);
    bool inPlotArea(int x, int y) const;
    // The plot area with its edges and a small border around it.
    bool inExtendedPlotArea(int x, int y) const;
    int getPlotAreaLeft() const { return m_plotX; }
    int getPlotAreaTop() const { return m_plotY; }
    int getPlotAreaWidth() const { return m_plotW; }
    int getPlotAreaHeight() const { return m_plotH; }

    void startDrag();
    // Moves the view port by a mouse offset from the drag's start; true when it moved.
    bool dragTo(int direction, int deltaX, int deltaY);
    bool canZoomIn(int direction) const;
    bool canZoomOut(int direction) const;
    // Zooms by ratio (> 1 in) keeping the point under (x, y) in place; true when changed.
    bool zoomAt(int direction, int x, int y, double ratio);
    // Zooms to the pixel rectangle (x1, y1)-(x2, y2); true when changed.
    bool zoomTo(int direction, int x1, int y1, int x2, int y2);
    // Brings the view port within the zoom limits and the full range.
    void validateViewPort();
    // Axes are not synchronised with the chart here: nothing to commit.
    void commitPendingSyncAxis(BaseChart *chart);

private:
    double m_left = 0;
    double m_top = 0;
    double m_width = 1;
    double m_height = 1;
    double m_zoomInWidth = 0.01;
    double m_zoomOutWidth = 1;
    double m_zoomInHeight = 0.01;
    double m_zoomOutHeight = 1;
    double m_dragLeft = 0;
    double m_dragTop = 0;
    int m_plotX = 0;
    int m_plotY = 0;
    int m_plotW = 0;
    int m_plotH = 0;
    std::map<std::string, std::pair<double, double>> m_ranges;
};
