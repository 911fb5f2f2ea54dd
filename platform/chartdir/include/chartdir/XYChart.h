#pragma once

#include "chartdir/BaseChart.h"
#include "chartdir/DoubleArray.h"
#include "chartdir/HeldSeries.h"

class Axis;
class InterLineLayer;
class Layer;
class LineLayer;
class LineObj;
class PlotArea;
class StepLineLayer;

// A chart with a plot area, x and y axes and layers of data.
class XYChart : public BaseChart {
public:
    XYChart(int width, int height, int bgColor = Chart::BackgroundColor,
            int edgeColor = Chart::Transparent, int raisedEffect = 0);
    ~XYChart() override;

    // Clips the layers to the plot area widened by margin pixels.
    void setClipping(int margin = 0);
    PlotArea *setPlotArea(int x, int y, int width, int height, int bgColor = Chart::Transparent,
                          int altBgColor = -1, int edgeColor = -1, int hGridColor = 0xc0c0c0,
                          int vGridColor = Chart::Transparent);
    PlotArea *getPlotArea();

    Axis *xAxis();
    Axis *yAxis();
    Axis *yAxis2();
    // A further y axis on the left (Chart::Left) or right (Chart::Right) of
    // the plot area, offset pixels away from it.
    Axis *addAxis(int align, int offset);

    LineLayer *addLineLayer();
    LineLayer *addLineLayer(DoubleArray data, int color = -1, const char *name = 0, int depth = 0);
    LineLayer *addLineLayer(const HeldSeries &data, int color = -1, const char *name = 0);
    StepLineLayer *addStepLineLayer(DoubleArray data = DoubleArray(), int color = -1,
                                    const char *name = 0);
    StepLineLayer *addStepLineLayer(const HeldSeries &data, int color = -1, const char *name = 0);
    InterLineLayer *addInterLineLayer(LineObj *line1, LineObj *line2, int color12,
                                      int color21 = -1);

    int getLayerCount() const;
    Layer *getLayer(int i) const;
    // By z order: 0 is the layer drawn at the back (the layer added first is in front).
    Layer *getLayerByZ(int i) const;

    // The x value of the data point nearest to the pixel column xCoor, over the
    // full x data of every layer.
    double getNearestXValue(double xCoor);
    // Pixel coordinates of values (laid out on demand). A value that lies far
    // outside, or no value at all, gives a coordinate far outside the chart.
    int getXCoor(double v);
    int getYCoor(double v, Axis *yAxis = 0);
    double getXValue(int xCoor);

    // Internal.
    int nextAutoColorIndex() { return m_autoColors++; }
    int clippingMargin() const { return m_clipMargin; }
    // Whether the automatic y scales and the lines' pixel columns come from
    // one read of the samples (the default); off, drawing reads them again.
    void setOnePassLines(bool on)
    {
        m_onePassLines = on;
        invalidate();
    }

protected:
    void doLayout() override;
    void renderLayers(QPainter &p) override;
    void renderOverlay(QPainter &p) override;
    QString metricsText() const override;

private:
    friend class XYChartLayout;
    friend class Axis;
    template <class L> L *adopt(L *layer);
    std::vector<std::unique_ptr<Layer>> m_layers;
    std::vector<std::unique_ptr<Axis>> m_axes;  // x, y, y2, further ones
    std::unique_ptr<PlotArea> m_plotArea;
    bool m_plotAreaSet = false;
    int m_clipMargin = -1;
    int m_autoColors = 0;
    bool m_onePassLines = true;
    struct LineSpans;
    std::vector<std::unique_ptr<LineSpans>> m_spans;  // from the last layout, until drawn
};
