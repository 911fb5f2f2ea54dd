/*
 * Keeps the visible part of a chart as a start and a size per axis, both fractions of the full
 * range, and moves it by dragging and zooming. setChartMetrics() supplies the plot rectangle that
 * turns pixels into such fractions; an axis without plot length is not dragged or zoomed.
 * startDrag() must precede dragTo(), which measures from the position saved there. Drags and zooms
 * end in validateViewPort() and report whether the view really changed. Separately, named ranges
 * convert between fractions and data values.
 */
#include "chartdir/ViewPortManager.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Differences up to this size count as rounding noise, not as a change or as room to zoom.
constexpr double kEps = 1e-9;

// Direction 0 is horizontal only and 1 vertical only; other values pass both tests and mean both
// axes.
bool horizontalToo(int direction)
{
    return direction != 1;
}

bool verticalToo(int direction)
{
    return direction != 0;
}

// A view port size (a fraction of the full range) kept between the zoom-in
// and zoom-out limits.
double limitedSize(double size, double zoomInLimit, double zoomOutLimit)
{
    return std::clamp(size, std::max(zoomInLimit, 0.0), std::min(zoomOutLimit, 1.0));
}

// Zooms one axis of the view port (start and size, fractions of the full
// range) by ratio around pixel p of a plot plotStart..plotStart+plotLength.
void zoomAxisAt(double &start, double &size, int p, int plotStart, int plotLength, double ratio, double zoomInLimit,
                double zoomOutLimit)
{
    // The pixel's place along the plot; one outside the plot zooms around the nearer edge.
    const double f = std::clamp(double(p - plotStart) / plotLength, 0.0, 1.0);
    const double s = limitedSize(size / ratio, zoomInLimit, zoomOutLimit);
    // Keeps start + f * size, the spot under the pixel, in place. Start 0.2 and size 0.4 with f
    // 0.5 and ratio 2 give size 0.2 and start 0.3: the spot stays at 0.4. Using the limited size
    // keeps this true at the zoom limits.
    start = start + f * size - f * s;
    size = s;
}

// Zooms one axis to the pixels p1..p2 (either order) of the plot.
void zoomAxisTo(double &start, double &size, int p1, int p2, int plotStart, int plotLength, double zoomInLimit,
                double zoomOutLimit)
{
    const double f1 = std::clamp(double(std::min(p1, p2) - plotStart) / plotLength, 0.0, 1.0);
    const double f2 = std::clamp(double(std::max(p1, p2) - plotStart) / plotLength, 0.0, 1.0);
    // The centre is kept because the limits may change the size: selecting 0.40 to 0.42 of a full
    // view with a zoom-in limit of 0.1 shows 0.36 to 0.46.
    const double centre = start + (f1 + f2) / 2 * size;
    const double s = limitedSize((f2 - f1) * size, zoomInLimit, zoomOutLimit);
    start = centre - s / 2;
    size = s;
}

}  // namespace

ViewPortManager::ViewPortManager() = default;

ViewPortManager::~ViewPortManager() = default;

void ViewPortManager::setFullRange(const char *id, double minValue, double maxValue)
{
    // A null id shares the entry of the empty one, and setting an id again replaces its range.
    m_ranges[id ? id : ""] = {minValue, maxValue};
}

double ViewPortManager::getValueAtViewPort(const char *id, double ratio, bool isLogScale) const
{
    const auto it = m_ranges.find(id ? id : "");
    // Without a range for the id the fraction itself serves as the value; getViewPortAtValue()
    // mirrors this.
    if (it == m_ranges.end())
        return ratio;
    const double lo = it->second.first;
    const double hi = it->second.second;
    // On a log scale equal fractions are equal factors: halfway through 1 to 100 is 10, not 50.5.
    // Bounds that are not positive have no logarithm and fall back to the linear formula.
    if (isLogScale && lo > 0 && hi > 0)
        return lo * std::pow(hi / lo, ratio);
    return lo + (hi - lo) * ratio;
}

double ViewPortManager::getViewPortAtValue(const char *id, double value, bool isLogScale) const
{
    const auto it = m_ranges.find(id ? id : "");
    if (it == m_ranges.end())
        return value;
    const double lo = it->second.first;
    const double hi = it->second.second;
    // Equal bounds are excluded because log(hi / lo) would be 0 and is the divisor.
    if (isLogScale && lo > 0 && hi > 0 && value > 0 && hi != lo)
        return std::log(value / lo) / std::log(hi / lo);
    // A range of one value: every value lies at its start.
    if (!(hi != lo) || !std::isfinite(hi - lo))
        return 0;
    // Not clamped: values outside the range give fractions below 0 or above 1.
    return (value - lo) / (hi - lo);
}

void ViewPortManager::setChartMetrics(const char *metrics)
{
    // Cleared first, so that null or short metrics leave no plot area; then hit tests fail and
    // drags and zooms have no effect on the position.
    m_plotX = m_plotY = m_plotW = m_plotH = 0;
    if (!metrics)
        return;
    const QList<QByteArray> parts = QByteArray(metrics).simplified().split(' ');
    if (parts.size() < 6)
        return;
    m_plotX = parts.at(2).toInt();
    m_plotY = parts.at(3).toInt();
    // A negative size becomes 0, the value the other methods take as no plot.
    m_plotW = std::max(0, parts.at(4).toInt());
    m_plotH = std::max(0, parts.at(5).toInt());
}

bool ViewPortManager::inPlotArea(int x, int y) const
{
    // The right and bottom ends are exclusive: a plot at 50 with width 400 covers pixels 50 to
    // 449.
    return m_plotW > 0 && m_plotH > 0 && x >= m_plotX && x < m_plotX + m_plotW && y >= m_plotY &&
           y < m_plotY + m_plotH;
}

bool ViewPortManager::inExtendedPlotArea(int x, int y) const
{
    // The plot area and its edge lines.
    return m_plotW > 0 && m_plotH > 0 && x >= m_plotX - 1 && x <= m_plotX + m_plotW &&
           y >= m_plotY - 1 && y <= m_plotY + m_plotH;
}

void ViewPortManager::startDrag()
{
    m_dragLeft = m_left;
    m_dragTop = m_top;
}

bool ViewPortManager::dragTo(int direction, int deltaX, int deltaY)
{
    const double oldLeft = m_left;
    const double oldTop = m_top;
    // The view moves against the pointer: 100 pixels to the right on a plot 400 wide, at view
    // width 0.5, lowers the start by 0.125. The deltas count from startDrag(), not from the last
    // call, so rounding does not add up.
    if (horizontalToo(direction) && m_plotW > 0)
        m_left = m_dragLeft - double(deltaX) / m_plotW * m_width;
    if (verticalToo(direction) && m_plotH > 0)
        m_top = m_dragTop - double(deltaY) / m_plotH * m_height;
    validateViewPort();
    // Compared after validation, so pushing against the end of the range reports no change.
    return std::fabs(m_left - oldLeft) > kEps || std::fabs(m_top - oldTop) > kEps;
}

bool ViewPortManager::canZoomIn(int direction) const
{
    const double minW = std::max(m_zoomInWidth, 0.0);
    const double minH = std::max(m_zoomInHeight, 0.0);
    // One axis with room left is enough; the tolerance keeps a size that only misses its limit by
    // rounding from counting as room.
    const bool h = horizontalToo(direction) && m_width > minW + kEps;
    const bool v = verticalToo(direction) && m_height > minH + kEps;
    return h || v;
}

bool ViewPortManager::canZoomOut(int direction) const
{
    const double maxW = std::min(m_zoomOutWidth, 1.0);
    const double maxH = std::min(m_zoomOutHeight, 1.0);
    const bool h = horizontalToo(direction) && m_width < maxW - kEps;
    const bool v = verticalToo(direction) && m_height < maxH - kEps;
    return h || v;
}

bool ViewPortManager::zoomAt(int direction, int x, int y, double ratio)
{
    // Written as a negation so that NaN is rejected too. Ratios above 1 zoom in, since the size is
    // divided by them.
    if (!(ratio > 0) || !std::isfinite(ratio))
        return false;
    const double oldLeft = m_left, oldTop = m_top, oldWidth = m_width, oldHeight = m_height;
    if (horizontalToo(direction) && m_plotW > 0)
        zoomAxisAt(m_left, m_width, x, m_plotX, m_plotW, ratio, m_zoomInWidth, m_zoomOutWidth);
    if (verticalToo(direction) && m_plotH > 0)
        zoomAxisAt(m_top, m_height, y, m_plotY, m_plotH, ratio, m_zoomInHeight, m_zoomOutHeight);
    validateViewPort();
    return std::fabs(m_left - oldLeft) > kEps || std::fabs(m_top - oldTop) > kEps ||
           std::fabs(m_width - oldWidth) > kEps || std::fabs(m_height - oldHeight) > kEps;
}

bool ViewPortManager::zoomTo(int direction, int x1, int y1, int x2, int y2)
{
    const double oldLeft = m_left, oldTop = m_top, oldWidth = m_width, oldHeight = m_height;
    if (horizontalToo(direction) && m_plotW > 0)
        zoomAxisTo(m_left, m_width, x1, x2, m_plotX, m_plotW, m_zoomInWidth, m_zoomOutWidth);
    // Two equal pixels ask for size 0 and so get the zoom-in limit.
    if (verticalToo(direction) && m_plotH > 0)
        zoomAxisTo(m_top, m_height, y1, y2, m_plotY, m_plotH, m_zoomInHeight, m_zoomOutHeight);
    validateViewPort();
    return std::fabs(m_left - oldLeft) > kEps || std::fabs(m_top - oldTop) > kEps ||
           std::fabs(m_width - oldWidth) > kEps || std::fabs(m_height - oldHeight) > kEps;
}

void ViewPortManager::validateViewPort()
{
    auto fix = [](double &start, double &size, double minSize, double maxSize) {
        // std::clamp() would let NaN through, so values that are not finite are replaced first.
        if (!std::isfinite(size))
            size = 1;
        if (!std::isfinite(start))
            start = 0;
        maxSize = std::min(maxSize, 1.0);
        // Capped by maxSize, because std::clamp() needs its lower bound not above the upper one.
        minSize = std::max(0.0, std::min(minSize, maxSize));
        size = std::clamp(size, minSize, maxSize);
        // The size must be final before this step, as it sets how far the start may go: start 0.9
        // with size 0.3 becomes 0.7.
        start = std::clamp(start, 0.0, 1.0 - size);
    };
    fix(m_left, m_width, m_zoomInWidth, m_zoomOutWidth);
    fix(m_top, m_height, m_zoomInHeight, m_zoomOutHeight);
}

void ViewPortManager::commitPendingSyncAxis(BaseChart *)
{
}
