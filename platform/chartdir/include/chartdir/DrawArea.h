#pragma once

#include <QImage>
#include <QVector>

#include <memory>
#include <vector>

class BaseChart;
class QPainter;
class TTFText;

// Free drawing on a chart image: the chart's own drawing area, or its
// dynamic layer (over a copy of the finished chart).
class DrawArea {
public:
    ~DrawArea();

    int getWidth() const { return m_image ? m_image->width() : 0; }
    int getHeight() const { return m_image ? m_image->height() : 0; }

    // A colour that draws lines dashed: the bytes of dashPattern from the
    // lowest are alternating on and off lengths in pixels (0x0101 dotted).
    int dashLineColor(int color, int dashPattern = 0x0505);

    void vline(int y1, int y2, int x, int color);
    void hline(int x1, int x2, int y, int color);
    void line(double x1, double y1, double x2, double y2, int color, int lineWidth = 1);
    void rect(int x1, int y1, int x2, int y2, int edgeColor, int fillColor);
    void circle(int cx, int cy, int rx, int ry, int edgeColor, int fillColor);
    // A text in a font ("arial.ttf", "arialbd.ttf", ...) and size; the draw
    // area owns it until it is cleared.
    TTFText *text(const char *str, const char *font, double fontSize);

    // Internal.
    DrawArea(BaseChart *chart);
    void attach(QImage *image);
    void finish();
    void clear();
    QPainter &painter();
    BaseChart *chart() const { return m_chart; }
    // Records that r was drawn on, so the dynamic layer can be wiped cheaply.
    void touch(const QRect &r);
    // The area drawn on since the last takeDirty, and forgets it.
    QVector<QRect> takeDirty();

private:
    BaseChart *m_chart;
    QImage *m_image = nullptr;
    std::unique_ptr<QPainter> m_painter;
    std::vector<std::unique_ptr<TTFText>> m_texts;
    QVector<QRect> m_dirty;
};
