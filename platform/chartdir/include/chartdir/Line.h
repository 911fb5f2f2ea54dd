/*
 * Carries the end points, colour and width of one line; the setters store values unchecked and do
 * not notify the chart.
 */
#pragma once

// A straight line drawn over the chart (BaseChart::addLine).
class Line {
public:
    void setPos(int x1, int y1, int x2, int y2) { m_x1 = x1; m_y1 = y1; m_x2 = x2; m_y2 = y2; }
    void setColor(int c) { m_color = c; }
    void setWidth(int w) { m_width = w; }

    int x1() const { return m_x1; }
    int y1() const { return m_y1; }
    int x2() const { return m_x2; }
    int y2() const { return m_y2; }
    int color() const { return m_color; }
    int width() const { return m_width; }

private:
    friend class BaseChart;
    // Private, so callers obtain a line from BaseChart, which holds it in a unique_ptr and deletes
    // it.
    Line(int x1, int y1, int x2, int y2, int color, int width)
        : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_color(color), m_width(width) {}
    int m_x1, m_y1, m_x2, m_y2, m_color, m_width;
};
