#pragma once

#include <QColor>
#include <QRect>
#include <QVector>

#include <cmath>

class QPainter;

// floor(v) for |v| < 4e6, as the truncation of a positive number: much
// cheaper than std::floor where the processor has no rounding instruction.
// Chart coordinates are clamped well inside that range.
inline int floorNear(double v)
{
    constexpr double bias = 1 << 22;
    return int(v + bias) - int(bias);
}

// Draws a line of a given pen width as filled spans, so that its cost follows
// the pixels it covers and not the number of its vertices.
//
// The line is cut into bins one pixel wide, each bin the x range of the
// points that a pen of that width puts into the same pixel columns. Of the
// points in a bin (the vertices there and where the segments cross its
// edges) only the lowest and the highest count: the bin becomes one
// rectangle, as wide as the pen, from the pen's top row at the lowest point
// to its bottom row at the highest. Neighbouring bins share their edge
// points, so they join; a bin a segment only passes through gets the
// segment's part in it, so long and steep segments stay whole; a spike is a
// point of its bin and stays visible. This covers what a square brush of the
// pen's width covers when swept along the line: a horizontal or vertical
// line gets exactly the pixels of a QPen of that width with square caps, a
// sloped one at most a pixel more on either side.
//
// Rectangles in a row of equal height merge, so a held value costs one
// rectangle however long it lasts. Opaque colours are filled rectangle by
// rectangle; a translucent one in one pass, so overlaps are blended once.
class LinePlotter {
public:
    // window: the pixels that can be drawn (the clip); nothing outside it is emitted.
    LinePlotter(QPainter &painter, int penWidth, const QColor &color, const QRect &window);
    ~LinePlotter() { finish(); }

    // x and y lie within +-1e6 (the chart clamps its coordinates).
    void add(double x, double y)
    {
        const int b = floorNear(x + m_offset);
        if (m_open && b == m_bin) {
            if (y < m_lo)
                m_lo = y;
            else if (y > m_hi)
                m_hi = y;
            m_px = x;
            m_py = y;
            return;
        }
        addSlow(x, y, b);
    }
    // Where the bins of a pen of that width start: 0.5 for an even width,
    // whose centre lies on a pixel edge.
    static double offsetOf(int penWidth) { return qMax(1, penWidth) % 2 ? 0.0 : 0.5; }
    // The bin a point at x falls into.
    int binOf(double x) const { return floorNear(x + m_offset); }
    double offset() const { return m_offset; }
    // Whether the line is open in that bin: then a point there needs only its y (addInBin).
    bool inBin(int bin) const { return m_open && bin == m_bin; }
    // A point in the open bin given by its y only; the last point's x must
    // be given by setLastX before a point of another bin follows.
    void addInBin(double y)
    {
        if (y < m_lo)
            m_lo = y;
        else if (y > m_hi)
            m_hi = y;
        m_py = y;
    }
    void setLastX(double x) { m_px = x; }
    // Ends the current line (a gap): no segment joins what follows.
    void breakLine();
    // Draws everything collected; called by the destructor.
    void finish();

private:
    void addSlow(double x, double y, int bin);
    void emitBin(int bin, double lo, double hi);
    void emitRect(int left, int right, int top, int bottom);
    void flushRects();

    QPainter &m_painter;
    const int m_width;
    const int m_half;       // columns (rows) of the pen before its centre column (row)
    const double m_offset;  // 0.5 for an even width: its centre lies on a pixel edge
    const QColor m_color;
    const bool m_opaque;
    const int m_binLow, m_binHigh;  // bins that can reach the window
    const int m_rowLow, m_rowHigh;

    bool m_open = false;
    int m_bin = 0;
    double m_lo = 0, m_hi = 0;
    double m_px = 0, m_py = 0;

    bool m_pending = false;
    QRect m_rect;  // the rectangle still growing to the right or left
    QVector<QRect> m_rects;
};
