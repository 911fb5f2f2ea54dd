#pragma once

#include "chartdir/DoubleArray.h"
#include "chartdir/HeldSeries.h"

#include <memory>
#include <vector>

class Axis;
class DataSet;
class XYChart;

// A layer of an XYChart: data sets over one x data array, drawn against
// the x axis and one y axis.
class Layer {
public:
    virtual ~Layer();

    DataSet *addDataSet(DoubleArray data, int color = -1, const char *name = 0);
    // Our extension: a data set given as a held series (see HeldSeries).
    DataSet *addDataSet(const HeldSeries &data, int color = -1, const char *name = 0);
    // The x value of every point; without it the points stand at 0, 1, 2, ...
    void setXData(DoubleArray xData);
    void setLineWidth(int w) { m_lineWidth = w; }
    // Accepted for compatibility: lines are always reduced to what the pixels show.
    void setFastLineMode(bool b = true) { m_fastLine = b; }
    void setUseYAxis(Axis *a);
    void setUseYAxis2(bool b = true);

    int getDataSetCount() const { return int(m_dataSets.size()); }
    DataSet *getDataSet(int i) const;
    // By z order: 0 is the data set drawn at the back.
    DataSet *getDataSetByZ(int i) const;
    // The index of the point whose x value lies within tolerance of xValue
    // (the nearest such), -1 for none.
    int getXIndexOf(double xValue, double tolerance = 0) const;

    // Internal.
    int lineWidth() const { return m_lineWidth; }
    Axis *yAxis() const { return m_axis; }
    int pointCount() const;
    double xAt(int i) const { return m_hasX ? m_x.data[i] : double(i); }
    bool hasXData() const { return m_hasX; }
    const DoubleArray &xData() const { return m_x; }
    XYChart *chart() const { return m_chart; }

protected:
    explicit Layer(XYChart *chart);
    DataSet *newDataSet(int color, const char *name);

    XYChart *m_chart;
    std::vector<std::unique_ptr<DataSet>> m_dataSets;
    DoubleArray m_x;
    bool m_hasX = false;
    int m_lineWidth = 1;
    bool m_fastLine = false;
    Axis *m_axis;

    friend class XYChart;
    friend class XYChartLayout;
};
