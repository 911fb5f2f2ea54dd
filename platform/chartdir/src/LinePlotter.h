#pragma once

#include <QPointF>
#include <QVector>

#include <cmath>

class QPainter;

// Reduces a line to what a pixel grid can show before it is drawn: of the
// vertices that fall into one pixel column it keeps the first, the lowest,
// the highest and the last, so that every spike stays visible, consecutive
// columns join, and the polyline has at most four vertices per column.
class LinePlotter {
public:
    explicit LinePlotter(QPainter &painter) : m_painter(painter) {}
    ~LinePlotter() { breakLine(); }

    void add(double x, double y)
    {
        const double col = std::floor(x);
        if (m_inColumn && col == m_column) {
            m_last = QPointF(x, y);
            ++m_seq;
            if (y < m_min.y()) {
                m_min = m_last;
                m_minSeq = m_seq;
            }
            if (y > m_max.y()) {
                m_max = m_last;
                m_maxSeq = m_seq;
            }
            return;
        }
        flush();
        m_inColumn = true;
        m_column = col;
        m_first = m_last = m_min = m_max = QPointF(x, y);
        m_seq = m_minSeq = m_maxSeq = 0;
    }
    // Ends the current line (a gap): what was collected is drawn.
    void breakLine();

private:
    void put(const QPointF &p)
    {
        const int n = m_points.size();
        if (n && m_points.last() == p)
            return;
        // A point that continues a horizontal or vertical run replaces the
        // run's end, so held values cost two vertices however long they last.
        if (n >= 2) {
            const QPointF &a = m_points.at(n - 2);
            QPointF &b = m_points.last();
            if ((a.y() == b.y() && b.y() == p.y() && (b.x() - a.x()) * (p.x() - b.x()) >= 0) ||
                (a.x() == b.x() && b.x() == p.x() && (b.y() - a.y()) * (p.y() - b.y()) >= 0)) {
                b = p;
                return;
            }
        }
        m_points.append(p);
    }
    void flush()
    {
        if (!m_inColumn)
            return;
        put(m_first);
        if (m_minSeq <= m_maxSeq) {
            put(m_min);
            put(m_max);
        } else {
            put(m_max);
            put(m_min);
        }
        put(m_last);
        m_inColumn = false;
    }

    QPainter &m_painter;
    QVector<QPointF> m_points;
    bool m_inColumn = false;
    double m_column = 0;
    QPointF m_first, m_last, m_min, m_max;
    int m_seq = 0, m_minSeq = 0, m_maxSeq = 0;
};
