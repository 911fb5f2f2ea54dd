#pragma once

#include "chartdir/Chart.h"
#include "chartdir/MemBlock.h"

#include <QByteArray>
#include <QImage>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

class DrawArea;
class Line;
class QPainter;
class TextBox;

// What every chart has: size, background, titles, free texts and lines,
// rendering into an image, and the dynamic layer drawn over the finished
// image (track cursors) without drawing the chart again.
class BaseChart {
public:
    BaseChart(const BaseChart &) = delete;
    BaseChart &operator=(const BaseChart &) = delete;
    virtual ~BaseChart();

    void setSize(int width, int height);
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    void setBackground(int color, int edgeColor = -1, int raisedEffect = 0);

    TextBox *addTitle(const char *text, const char *font = 0, double fontSize = 12,
                      int fontColor = Chart::TextColor, int bgColor = Chart::Transparent,
                      int edgeColor = Chart::Transparent);
    // A text placed with the given alignment relative to (x, y).
    TextBox *addText(int x, int y, const char *text, const char *font = 0, double fontSize = 8,
                     int fontColor = Chart::TextColor, int alignment = Chart::TopLeft,
                     double angle = 0, bool vertical = false);
    Line *addLine(int x1, int y1, int x2, int y2, int color = Chart::LineColor, int lineWidth = 1);

    // Lays the chart out (scales, ticks, places); after it the coordinate
    // queries answer. Done on demand by every query and by rendering.
    void layout();
    // The chart encoded (Chart::BMP or Chart::PNG), dynamic layer included.
    MemBlock makeChart2(int format);
    // The chart as an image, dynamic layer included.
    QImage makeChartImage();
    // The geometry a ViewPortManager needs (setChartMetrics).
    const char *getChartMetrics();

    // The drawing area of the chart itself (drawn over the layers).
    DrawArea *getDrawArea();
    // Starts (or clears) the dynamic layer over the rendered chart.
    DrawArea *initDynamicLayer();
    void removeDynamicLayer();

    // v formatted by a template such as "{value|P4}"; valid until the next call.
    const char *formatValue(double v, const char *formatString);

    // Internal.
    int resolveColor(int color, int fallback) const;  // -> 0xAARRGGBB, real alpha
    int dashPattern(int color) const;
    int registerDashColor(int color, int pattern);
    // How many times the chart's layers were drawn (the dynamic layer never draws them).
    int layerRenderCount() const { return m_layerRenders; }
    // How many images were handed out (makeChartImage, makeChart2).
    int imageCount() const { return m_images; }
    // A reference that turns null when the chart is deleted.
    std::shared_ptr<BaseChart *> tracker() const { return m_tracker; }

protected:
    BaseChart(int width, int height, int bgColor, int edgeColor);
    virtual void doLayout() = 0;
    virtual void renderLayers(QPainter &p) = 0;
    virtual void renderOverlay(QPainter &p) = 0;
    virtual QString metricsText() const = 0;
    void invalidate();
    void paintTexts(QPainter &p);
    bool m_laidOut = false;
    int m_width;
    int m_height;
    int m_bgColor;
    int m_edgeColor;
    int m_layerRenders = 0;
    int m_images = 0;
    std::vector<std::unique_ptr<TextBox>> m_titles;
    std::vector<std::unique_ptr<TextBox>> m_texts;
    std::vector<std::unique_ptr<Line>> m_lines;

private:
    const QImage &baseImage();

    std::shared_ptr<BaseChart *> m_tracker;
    QVector<std::pair<int, int>> m_dashColors;  // colour, pattern
    QImage m_base;
    bool m_baseValid = false;
    QImage m_dynamic;
    bool m_dynamicActive = false;
    bool m_dynamicStale = true;  // the dynamic layer's pixels must be copied anew
    std::unique_ptr<DrawArea> m_drawArea;
    std::unique_ptr<DrawArea> m_dynamicArea;
    QByteArray m_encoded;
    std::string m_metrics;
    std::string m_formatted;
};
