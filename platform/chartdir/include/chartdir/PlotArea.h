#pragma once

// The rectangle the layers are drawn in. Its edges are at getLeftX() and
// getRightX() = left + width, getTopY() and getBottomY() = top + height; the
// axes map their scales onto exactly that span.
class PlotArea {
public:
    int getLeftX() const { return m_x; }
    int getTopY() const { return m_y; }
    int getWidth() const { return m_w; }
    int getHeight() const { return m_h; }
    int getRightX() const { return m_x + m_w; }
    int getBottomY() const { return m_y + m_h; }

    void setBackground(int color, int altBgColor = -1, int edgeColor = -1);
    void setGridColor(int hGridColor, int vGridColor = -1);

private:
    friend class XYChart;
    friend class XYChartLayout;
    int m_x = 0;
    int m_y = 0;
    int m_w = 0;
    int m_h = 0;
    int m_bg = -1;
    int m_altBg = -1;
    int m_edge = -1;
    int m_hGrid = -1;
    int m_vGrid = -1;
};
