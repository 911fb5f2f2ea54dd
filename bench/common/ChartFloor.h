#pragma once

// The floor the chart benchmarks measure line drawing against (header-only).

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QVector>

#include <algorithm>

namespace bench {

// floor(v) for coordinates (|v| < 4e6): the truncation of a positive number,
// as the chart layer rounds them.
inline int floorNear(double v)
{
    constexpr double bias = 1 << 22;
    return int(v + bias) - int(bias);
}

// The least work that can cover a 2-pixel line's pixels: the points reduced
// per pixel column to their lowest and highest value and drawn as one filled
// rectangle 2 pixels wide per column, reaching from the lowest to the highest
// and to the previous column's last value so that the columns join.
// point(i, x, y) gives point i in pixels and returns false where the line
// has no value (a gap).
template <class Point>
void drawFloorColumns(QPainter& p, const QColor& colour, int count, Point point)
{
    QVector<QRect> rects;
    rects.reserve(2048);
    bool open = false;   // a column is being collected
    bool joined = false; // the previous column's last value joins it
    int col = 0;
    double lo = 0, hi = 0, last = 0, before = 0;
    auto flush = [&] {
        if (!open)
            return;
        const double top = joined ? std::min(lo, before) : lo;
        const double bottom = joined ? std::max(hi, before) : hi;
        const int t = floorNear(top + 0.5) - 1;
        rects.append(QRect(col - 1, t, 2, floorNear(bottom + 0.5) - t + 1));
        before = last;
        joined = true;
        open = false;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < count; ++i) {
        double x, y;
        if (!point(i, x, y)) {
            flush();
            joined = false;
            continue;
        }
        const int c = floorNear(x + 0.5);
        if (open && c == col) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            last = y;
            continue;
        }
        flush();
        open = true;
        col = c;
        lo = hi = last = y;
        if (rects.size() >= 2048) {
            p.drawRects(rects.constData(), rects.size());
            rects.clear();
        }
    }
    flush();
    p.drawRects(rects.constData(), rects.size());
}

} // namespace bench
