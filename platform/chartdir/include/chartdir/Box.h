#pragma once

#include <QMargins>
#include <QRect>

// A rectangle of the chart: its place, size, margins and colours. Its size is
// the size of its content plus the margins unless a width or height is set.
class Box {
public:
    virtual ~Box();

    void setPos(int x, int y);
    void setSize(int w, int h);
    void setWidth(int w);
    void setHeight(int h);
    void setBackground(int color, int edgeColor = -1, int raisedEffect = 0);
    void setMargin(int m);
    void setMargin(int left, int right, int top, int bottom);

    int getLeftX() const;
    int getTopY() const;
    int getWidth() const;
    int getHeight() const;

    // The rectangle at the box's position and the margins inside it (internal).
    QRect rect() const;
    int background() const { return m_bgColor; }
    int edge() const { return m_edgeColor; }
    QMargins margins() const { return {m_marginLeft, m_marginTop, m_marginRight, m_marginBottom}; }

protected:
    virtual QSize contentSize() const { return {0, 0}; }

    int m_x = 0;
    int m_y = 0;
    int m_width = -1;
    int m_height = -1;
    int m_bgColor = -1;
    int m_edgeColor = -1;
    int m_marginLeft = 0;
    int m_marginRight = 0;
    int m_marginTop = 0;
    int m_marginBottom = 0;
};
