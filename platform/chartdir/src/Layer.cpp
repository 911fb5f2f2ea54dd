/*
 * Holds the data sets of a chart layer and answers for their values, counts, colours and nearest
 * points. A data set is either dense, with an array of its own, or held, taking its length from
 * the layer's pointCount() and its values from a HeldSeries. The layer owns its data sets, and a
 * line layer also owns one line object per data set, made when first asked for. A data set without
 * its own y axis follows the layer's.
 */
#include "chartdir/Layer.h"

#include "chartdir/Axis.h"
#include "chartdir/DataSet.h"
#include "chartdir/InterLineLayer.h"
#include "chartdir/LineLayer.h"
#include "chartdir/LineObj.h"
#include "chartdir/XYChart.h"

#include <cmath>

DataSet::DataSet(Layer *layer, int autoIndex, int color, const char *name)
    : m_layer(layer), m_autoIndex(autoIndex), m_color(color), m_name(name ? name : "")
{
}

int DataSet::getDataColor() const
{
    // Automatic and palette colours are handed out as the colour itself, so
    // that callers can write them into markup (bgColor=...).
    int c = m_color;
    if (c == -1)
        c = Chart::DataColor + m_autoIndex % Chart::DataColorCount;
    const quint32 u = quint32(c);
    // Palette references have all upper 16 bits set; any other value is already a plain colour.
    if ((u & 0xffffff00u) != 0xffff0000u)
        return c;
    const quint32 argb = quint32(m_layer->chart()->resolveColor(c, 0));
    // Chart colours count alpha the other way round, with 0 as opaque: a resolved 0xffcc0000
    // becomes 0x00cc0000.
    return int(((255u - (argb >> 24)) << 24) | (argb & 0xffffffu));
}

int DataSet::getCount() const
{
    return m_held ? m_layer->pointCount() : m_dense.len;
}

double DataSet::getValue(int i) const
{
    if (i < 0)
        return Chart::NoValue;
    if (m_held)
        return i < m_layer->pointCount() ? m_heldSeries.valueAt(i) : Chart::NoValue;
    if (i >= m_dense.len)
        return Chart::NoValue;
    const double v = m_dense.data[i];
    // NaN and infinities become NoValue, so callers have one marker to test for.
    return std::isfinite(v) ? v : Chart::NoValue;
}

Axis *DataSet::getUseYAxis() const
{
    return m_axis ? m_axis : m_layer->yAxis();
}

Layer::Layer(XYChart *chart) : m_chart(chart), m_axis(chart->yAxis()) {}

Layer::~Layer() = default;

DataSet *Layer::newDataSet(int color, const char *name)
{
    m_dataSets.emplace_back(new DataSet(this, m_chart->nextAutoColorIndex(), color, name));
    return m_dataSets.back().get();
}

DataSet *Layer::addDataSet(DoubleArray data, int color, const char *name)
{
    DataSet *ds = newDataSet(color, name);
    ds->m_dense = data;
    return ds;
}

DataSet *Layer::addDataSet(const HeldSeries &data, int color, const char *name)
{
    DataSet *ds = newDataSet(color, name);
    ds->m_held = true;
    ds->m_heldSeries = data;
    return ds;
}

void Layer::setXData(DoubleArray xData)
{
    m_x = xData;
    m_hasX = true;
}

void Layer::setUseYAxis(Axis *a)
{
    if (a)
        m_axis = a;
}

void Layer::setUseYAxis2(bool b)
{
    m_axis = b ? m_chart->yAxis2() : m_chart->yAxis();
}

DataSet *Layer::getDataSet(int i) const
{
    return i >= 0 && i < int(m_dataSets.size()) ? m_dataSets[size_t(i)].get() : nullptr;
}

DataSet *Layer::getDataSetByZ(int i) const
{
    // The first data set is drawn in front, so it is last in z order.
    return getDataSet(int(m_dataSets.size()) - 1 - i);
}

int Layer::pointCount() const
{
    // The x data decide the count when set, even if a data set is longer or shorter.
    if (m_hasX)
        return m_x.len;
    int n = 0;
    for (const auto &ds : m_dataSets) {
        // Held sets take their count from this method, so they cannot add to it; with held sets
        // alone and no x data the count is 0.
        if (!ds->isHeld())
            n = qMax(n, ds->dense().len);
    }
    return n;
}

int Layer::getXIndexOf(double xValue, double tolerance) const
{
    const int n = pointCount();
    if (n <= 0 || !std::isfinite(xValue))
        return -1;
    if (!m_hasX) {
        // Without x data a point's x is its index: 2.3 finds point 2 with tolerance 0.5 and
        // nothing with 0.2. The range is checked before the cast to int, which a huge value would
        // overflow.
        const double r = std::round(xValue);
        return r >= 0 && r < n && std::fabs(r - xValue) <= tolerance ? int(r) : -1;
    }
    // x data ascend: find the nearest entry by binary search.
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (m_x.data[mid] <= xValue)
            lo = mid;
        else
            hi = mid;
    }
    const double dLo = std::fabs(m_x.data[lo] - xValue);
    const double dHi = std::fabs(m_x.data[hi] - xValue);
    // lo and hi are now neighbours, or both 0 for a single point, and a tie goes to the lower. For
    // x data 10, 20, 30, the value 26 is 6 from 20 and 4 from 30, so index 2 wins if the tolerance
    // is at least 4.
    const int best = dHi < dLo ? hi : lo;
    return std::fabs(m_x.data[best] - xValue) <= tolerance ? best : -1;
}

LineLayer::LineLayer(XYChart *chart) : Layer(chart) {}

LineLayer::~LineLayer() = default;

LineObj *LineLayer::getLine(int dataSet)
{
    DataSet *ds = getDataSet(dataSet);
    if (!ds)
        return nullptr;
    // A repeated request returns the same object, so settings made on it are kept.
    for (const auto &l : m_lines) {
        if (l->dataSet() == ds)
            return l.get();
    }
    m_lines.emplace_back(new LineObj(this, ds));
    return m_lines.back().get();
}
