/*
 * Turns the points of a line into filled rectangles and paints them in batches. A point outside
 * the open bin makes addSlow() emit that bin and those the segment crosses; emitBin() widens each
 * to the pen and clips its rows, and emitRect() joins it to the one pending rectangle where it
 * can. The open bin comes out in breakLine() and the pending rectangle in finish(), so nothing is
 * complete before finish() has run.
 */
#include "LinePlotter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Rectangles drawn at once: enough to make the call's cost vanish, little memory.
constexpr int kBatch = 2048;

}  // namespace

// A bin covers the columns from bin - m_half to bin - m_half + m_width - 1, and the bin limits
// follow from that: with width 3 and a window starting at 0, bin -1 covers -2 to 0 and is the
// first to reach it.
LinePlotter::LinePlotter(QPainter &painter, int penWidth, const QColor &color, const QRect &window)
    : m_painter(painter),
      m_width(qMax(1, penWidth)),
      m_half(m_width / 2),
      m_offset(offsetOf(penWidth)),
      m_color(color),
      m_opaque(color.alpha() == 255),
      m_binLow(window.left() + m_half - m_width + 1),
      m_binHigh(window.right() + m_half),
      m_rowLow(window.top()),
      m_rowHigh(window.bottom())
{
    m_rects.reserve(kBatch);
}

void LinePlotter::addSlow(double x, double y, int bin)
{
    if (!m_open) {
        m_open = true;
        m_bin = bin;
        m_lo = m_hi = y;
        m_px = x;
        m_py = y;
        return;
    }
    // The segment from the last point leaves its bin, passes through the
    // bins between and enters this point's bin: each gets its part.
    const double px = m_px;
    const double py = m_py;
    // The points lie in different bins, so their x differ and the divisor is not zero.
    const double slope = (y - py) / (x - px);
    auto yAt = [&](double edge) { return py + (edge - px) * slope; };
    const bool forward = bin > m_bin;
    // Bin k starts at x = k - m_offset. With width 1, a segment from (0.5, 0) to (2.5, 4) leaves
    // bin 0 at y 1, gives bin 1 the range 1 to 3 and enters bin 2 at y 3.
    const double leaving = yAt(forward ? m_bin + 1 - m_offset : m_bin - m_offset);
    emitBin(m_bin, qMin(m_lo, leaving), qMax(m_hi, leaving));
    if (forward) {
        // Limited to the window's bins, so a segment running far outside costs no extra steps.
        const int last = qMin(bin - 1, m_binHigh);
        double ya = yAt(qMax(m_bin + 1, m_binLow) - m_offset);
        for (int k = qMax(m_bin + 1, m_binLow); k <= last; ++k) {
            const double yb = yAt(k + 1 - m_offset);
            emitBin(k, qMin(ya, yb), qMax(ya, yb));
            ya = yb;
        }
    } else {
        // The mirror image for a line going left: each bin's left edge serves as the right edge of
        // the next.
        const int last = qMax(bin + 1, m_binLow);
        double yb = yAt(qMin(m_bin - 1, m_binHigh) + 1 - m_offset);
        for (int k = qMin(m_bin - 1, m_binHigh); k >= last; --k) {
            const double ya = yAt(k - m_offset);
            emitBin(k, qMin(ya, yb), qMax(ya, yb));
            yb = ya;
        }
    }
    const double entering = yAt(forward ? bin - m_offset : bin + 1 - m_offset);
    m_bin = bin;
    m_lo = qMin(entering, y);
    m_hi = qMax(entering, y);
    m_px = x;
    m_py = y;
}

void LinePlotter::emitBin(int bin, double lo, double hi)
{
    if (bin < m_binLow || bin > m_binHigh)
        return;
    // For width 3 and a flat line at y 10.2 this gives rows 9 to 11.
    const int top = qMax(m_rowLow, floorNear(lo + m_offset) - m_half);
    const int bottom = qMin(m_rowHigh, floorNear(hi + m_offset) - m_half + m_width - 1);
    if (top > bottom)
        return;
    const int left = bin - m_half;
    emitRect(left, left + m_width - 1, top, bottom);
}

void LinePlotter::emitRect(int left, int right, int top, int bottom)
{
    // Only equal rows with touching or overlapping columns may merge; otherwise the union would
    // cover pixels the line does not.
    if (m_pending && m_rect.top() == top && m_rect.bottom() == bottom && left <= m_rect.right() + 1 &&
        right >= m_rect.left() - 1) {
        m_rect.setLeft(qMin(left, m_rect.left()));
        m_rect.setRight(qMax(right, m_rect.right()));
        return;
    }
    if (m_pending) {
        m_rects.append(m_rect);
        // A translucent colour must wait for finish(): separate batches would blend twice where
        // they overlap.
        if (m_opaque && m_rects.size() >= kBatch)
            flushRects();
    }
    m_pending = true;
    m_rect = QRect(QPoint(left, top), QPoint(right, bottom));
}

void LinePlotter::breakLine()
{
    if (m_open)
        emitBin(m_bin, m_lo, m_hi);
    m_open = false;
}

void LinePlotter::finish()
{
    // Must come first, as it may still change the pending rectangle. A second finish() finds
    // nothing left to draw.
    breakLine();
    if (m_pending)
        m_rects.append(m_rect);
    m_pending = false;
    flushRects();
}

void LinePlotter::flushRects()
{
    if (m_rects.isEmpty())
        return;
    if (m_opaque) {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        m_painter.drawRects(m_rects.constData(), m_rects.size());
    } else if (m_color.alpha() > 0) {
        // One fill of the union: where rectangles overlap the colour is blended once.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const QRect &r : qAsConst(m_rects))
            path.addRect(QRectF(r));
        m_painter.fillPath(path, m_color);
    }
    m_rects.clear();
}
