#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <vector>

class QPainter;

// A text with the chart markup laid out for drawing:
//   <*br*>                      a new line (so is "\n")
//   <*font,color=RRGGBB,bgColor=RRGGBB,size=n*> ... <*/font*>
//   <*font=arialbd.ttf*>        another font; <*font*> alone goes back to the base font
//   <*block,halign=center,margin=5*> ... <*/block*>   alignment of the lines, margins
// The closing "*" of a tag may stand anywhere before its ">".
class ChartTextLayout {
public:
    ChartTextLayout(const QString &markup, const QString &font, double size);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Draws the text with its box's top left corner at (x, y); runs without a
    // colour of their own take color.
    void draw(QPainter &p, double x, double y, const QColor &color) const;
    // Draws the text with (x, y) at the given point of its box (Chart::Alignment),
    // turned by angle degrees counter-clockwise around (x, y).
    void drawAligned(QPainter &p, int x, int y, int alignment, const QColor &color,
                     double angle = 0) const;
    // The top left corner of a box of w x h placed with alignment at (x, y).
    static QPointF place(double x, double y, double w, double h, int alignment);

private:
    struct Run {
        QString text;
        QString fontName;
        double size;
        QColor color;  // invalid: the draw colour
        QColor bg;     // invalid: none
        double x = 0;
        double width = 0;
    };
    struct Line {
        std::vector<Run> runs;
        double width = 0;
        double ascent = 0;
        double height = 0;
    };
    std::vector<Line> m_lines;
    int m_halign = 0;  // 0 left, 1 centre, 2 right
    int m_marginLeft = 0, m_marginRight = 0, m_marginTop = 0, m_marginBottom = 0;
    int m_width = 0;
    int m_height = 0;
};

// An opaque or translucent QColor of a plain chart colour (not a palette reference).
QColor chartQColor(int color);
