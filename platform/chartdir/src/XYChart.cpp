/*
 * Builds an XY chart's axis scales from its layers' data, draws plot area, layers and axes, and
 * converts between values and pixels. XYChart owns axes, layers and plot area, while
 * XYChartLayout, a friend, does the work: layout() scales the axes and render() and drawAxis()
 * read the result. The x axis must be scaled before the y axes, since reading a line's values for
 * a y scale may also sort them into pixel columns; those spans wait in m_spans until render()
 * replays and clears them. Long held series are read as runs of constant value (RunCursor) and
 * pixel bins of x (XBins), so that cost follows the runs and columns more than the points.
 */
#include "chartdir/XYChart.h"

#include "chartdir/Axis.h"
#include "chartdir/DataSet.h"
#include "chartdir/InterLineLayer.h"
#include "chartdir/LineLayer.h"
#include "chartdir/LineObj.h"
#include "chartdir/PlotArea.h"
#include "chartdir/StepLineLayer.h"
#include "chartdir/TextBox.h"

#include "ChartFormat.h"
#include "ChartTextLayout.h"
#include "ColumnSpans.h"
#include "LinePlotter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Coordinates handed out are clamped far outside any chart, so that a value
// without a meaningful place (Chart::NoValue, a huge one, NaN) still gives a
// plain integer that lies outside the plot area.
constexpr double kFarCoor = 1e9;
// Vertices are clamped to what the rasterizer handles comfortably.
constexpr double kFarVertex = 1e5;

// The comparison is negated because any comparison with NaN is false, so NaN counts as missing
// without a test of its own.
bool missing(double v)
{
    return !(std::fabs(v) < Chart::NoValue);  // NaN, infinities and NoValue
}

// Halves round up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. NaN is handled first
// because qBound cannot order it and converting it to int is undefined.
int clampCoor(double c)
{
    if (std::isnan(c))
        return -int(kFarCoor);
    return int(std::floor(qBound(-kFarCoor, c, kFarCoor) + 0.5));
}

// The smallest of 1, 2, 5 or 10 times a power of ten that is not below raw: for 37 the power is
// 10, 20 is too small, so 50 comes out. The 1e-9 slack keeps a raw value that rounding pushed just
// above a nice step from jumping to the next one. Zero, negative and non-finite input gives 1, so
// callers can divide by the result.
double niceStep(double raw)
{
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= raw * (1 - 1e-9))
            return m * p;
    }
    return 10 * p;
}

// The step after a 1-2-5 step: 1 -> 2 -> 5 -> 10.
double nextNiceStep(double step)
{
    // Half as much again lies above the current step but not above the next: 2 becomes 3, which
    // rounds up to 5, and 5 becomes 7.5, which rounds up to 10.
    return niceStep(step * 1.5);
}

int decimalsOf(double step)
{
    int d = 0;
    double s = std::fabs(step);
    while (d < 10 && std::fabs(s - std::round(s)) > 1e-9 * qMax(1.0, s)) {
        s *= 10;
        ++d;
    }
    return d;
}

// Takes the text between the bar and the closing brace of the first {value|...} field:
// "{value|0.0} s" yields "0.0". A field without a bar, or a bar that comes after the brace, yields
// an empty string.
QString patternOf(const QString &tmpl)
{
    const int open = tmpl.indexOf(QLatin1String("{value"));
    if (open < 0)
        return {};
    const int close = tmpl.indexOf(QLatin1Char('}'), open);
    const int bar = tmpl.indexOf(QLatin1Char('|'), open);
    if (bar < 0 || close < 0 || bar > close)
        return {};
    return tmpl.mid(bar + 1, close - bar - 1);
}

// Time steps in seconds for axes labelled with dates and times.
const double kTimeSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800,
                             21600, 43200, 86400, 172800, 432000, 604800, 1209600, 2592000,
                             7776000, 15552000, 31536000};

// Walks the runs of constant value of a data set over points [0, n) in
// order: a held series by its samples, a dense array by its runs of equal
// values. One binary search to start, then a step per run.
class RunCursor {
public:
    // The cursor keeps a reference to the data set, so the data set must outlive it. After
    // construction it already stands on the first run, or is done when n is 0 or less.
    RunCursor(const DataSet &ds, int n) : m_ds(ds), m_n(n)
    {
        if (ds.isHeld())
            m_k = ds.held().sampleAtOrBefore(0);
        find();
    }
    bool done() const { return start >= m_n; }
    // The sample the current run of a held series starts from (null for none).
    const HeldSample *sample() const { return m_k >= 0 ? m_ds.held().samples() + m_k : nullptr; }
    // The sample after m_k is the one that ended the run just left, so moving m_k along by one
    // before find() lands on it without a search. When no sample ended the run, end was n and
    // find() returns at once.
    void next()
    {
        start = end;
        ++m_k;
        find();
    }

    // The current run covers points start up to but not including end; the next run starts at end,
    // so the runs leave no point out.
    int start = 0;
    int end = 0;
    double value = Chart::NoValue;

private:
    Q_ALWAYS_INLINE void find()
    {
        if (start >= m_n)
            return;
        if (!m_ds.isHeld()) {
            const double *d = m_ds.dense().data;
            const int m = qMin(m_n, m_ds.dense().len);
            if (start >= m) {
                // Points beyond the end of a dense array form one last run without a value.
                end = m_n;
                value = Chart::NoValue;
                return;
            }
            value = d[start];
            // Missing values are grouped by the test, not by equality, because NaN differs from
            // itself and would otherwise make a run per point.
            const bool gone = missing(value);
            end = start + 1;
            while (end < m && (gone ? missing(d[end]) : d[end] == value))
                ++end;
            return;
        }
        // m_k: the sample at or before start (-1 for none); later samples
        // at or before start (several on one point) give way to the last.
        const HeldSeries &h = m_ds.held();
        const HeldSample *s = h.samples();
        const int count = h.sampleCount();
        const long long first = h.firstIndex();
        int next = m_k + 1;
        // With firstIndex 100 and samples at 100, 100 and 105, the run at point 0 settles on the
        // second sample and ends at point 5.
        while (next < count && s[next].index - first <= start)
            m_k = next++;
        // The difference is taken in long long and cut to n before the conversion to int, so that
        // a sample far beyond the points cannot overflow end.
        end = next < count ? int(qMin<long long>(m_n, s[next].index - first)) : m_n;
        // Before the first sample a presence series shows its whenMissing value, while other
        // series have a gap there.
        value = m_k >= 0 ? h.mapped(s[m_k]) : (h.isPresence() ? h.whenMissing() : Chart::NoValue);
    }

    const DataSet &m_ds;
    const int m_n;
    // Index of the sample the run starts from, -1 before the first one; it has a meaning for held
    // series only.
    int m_k = -1;
};

// The runs of constant value of a data set over points [0, n): f(start, end, value).
template <class F>
void forEachRun(const DataSet &ds, int n, F f)
{
    for (RunCursor r(ds, n); !r.done(); r.next())
        f(r.start, r.end, r.value);
}

// Whether the layer's x values ascend (equal neighbours allowed; no NaN).
bool ascendingX(const Layer &layer)
{
    if (!layer.hasXData())
        return true;
    const double *x = layer.xData().data;
    const int n = layer.pointCount();
    bool ascending = true;
    // A NaN makes both comparisons it takes part in false, so it ends up as not ascending, and the
    // binary searches of XBins are not tried on it.
    for (int i = 1; i < n; ++i)
        ascending &= x[i] >= x[i - 1];  // no early exit: the loop vectorizes
    return ascending;
}

// Where the pixel bins of a layer's x data start, found by binary search
// once per chart and shared by every layer and fill that uses the same
// array: a held series then reads x only where its line leaves a bin, not
// at every sample. Bins low..high are indexed (the ones that can be seen);
// the index is valid only when x ascends.
class XBins {
public:
    static constexpr int kOutside = std::numeric_limits<int>::min();

    // toBin must not decrease as x grows.
    template <class ToBin>
    XBins(const Layer &layer, int low, int high, ToBin toBin) : m_low(low)
    {
        const int n = layer.pointCount();
        // One entry more than there are bins: the extra one marks where the last bin ends. A
        // caller passing low 1 and high 0 gets size 1 and so an index that is not valid.
        const int size = high - low + 2;
        if (size < 2 || !ascendingX(layer))
            return;
        // Each bin's first point by binary search: a few reads per bin.
        m_start.resize(size_t(size));
        // The starts cannot decrease from bin to bin, so each search begins where the previous one
        // ended. An empty bin gets the same start as the bin after it.
        int from = 0;
        for (int k = 0; k < size; ++k) {
            int lo = from, hi = n;  // the first point of bin low + k or later lies in [lo, hi]
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (toBin(layer.xAt(mid)) < low + k)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            m_start[size_t(k)] = from = lo;
        }
        m_valid = true;
    }
    bool valid() const { return m_valid; }
    int low() const { return m_low; }
    // Bins low .. low + binCount() - 1 are indexed; point start(k) is the first of bin low + k
    // or later, start(binCount()) the first after them.
    int binCount() const { return int(m_start.size()) - 1; }
    int start(int k) const { return m_start[size_t(k)]; }

    // The bin of each point, for points asked for in ascending order.
    class Walker {
    public:
        // The walker refers to the index and must not outlive it. It remembers the point range of
        // the bin last found, so further points of that bin need no search.
        explicit Walker(const XBins &bins) : m_bins(bins) {}
        // The first point after the bin last given.
        int end() const { return m_end; }
        int bin(int i)
        {
            if (i >= m_begin && i < m_end)
                return m_bin;
            const std::vector<int> &s = m_bins.m_start;
            // The last bin starting at or before i.
            const auto it = std::upper_bound(s.begin(), s.end(), i);
            // With starts 0, 3, 3, 7 and i = 3, upper_bound stops at the 7 and k becomes 2: the
            // empty bin 1 is passed over and the range is points 3 to 6.
            const int k = int(it - s.begin()) - 1;
            if (k < 0 || k + 1 >= int(s.size())) {
                // The point lies before the first indexed bin or after the last. The emptied range
                // makes the next call search again, and end() gives 0, which no run can end below.
                m_begin = m_end = 0;
                return kOutside;
            }
            m_begin = s[size_t(k)];
            m_end = s[size_t(k + 1)];
            m_bin = m_bins.m_low + k;
            return m_bin;
        }

    private:
        const XBins &m_bins;
        int m_bin = 0;
        int m_begin = 0, m_end = 0;
    };

private:
    int m_low = 0;
    std::vector<int> m_start;  // m_start[k]: the first point of bin low + k or later
    bool m_valid = false;
};

// Fills the spans of an inter-line area; spans narrower than a pixel that
// fall into one column are joined, so millions of them cost one rectangle per column.
class SpanFiller {
public:
    explicit SpanFiller(QPainter &p) : m_p(p) {}
    // The last joined column is still pending when the caller stops, so it is painted here; the
    // painter must therefore outlive the filler.
    ~SpanFiller() { flush(); }

    void fill(double x0, double x1, double y0, double y1, const QColor &c)
    {
        // Edges are rounded to the nearest pixel and the right one is exclusive: edges at 10 and
        // 13 fill columns 10 to 12, so neighbouring spans neither overlap nor leave a gap.
        const int c0 = floorNear(qMin(x0, x1) + 0.5);
        const int c1 = floorNear(qMax(x0, x1) + 0.5);
        const int top = floorNear(qMin(y0, y1) + 0.5);
        const int bottom = floorNear(qMax(y0, y1) + 0.5);
        // The pending column is painted before the wide span, which keeps the painting order; it
        // matters where spans of different colours touch the same pixels.
        if (c1 > c0) {
            flush();
            m_p.fillRect(QRect(c0, top, c1 - c0, bottom - top), c);
            return;
        }
        fillColumn(c0, y0, y1, c);
    }
    // A span that lies within pixel column col.
    void fillColumn(int col, double y0, double y1, const QColor &c)
    {
        const int top = floorNear(qMin(y0, y1) + 0.5);
        const int bottom = floorNear(qMax(y0, y1) + 0.5);
        // Joining is possible only while both the column and the colour stay the same; a change of
        // either paints what was gathered.
        if (m_pending && (m_col != col || m_color != c))
            flush();
        if (!m_pending) {
            m_pending = true;
            m_col = col;
            m_top = top;
            m_bottom = bottom;
            m_color = c;
        } else {
            // The joined rectangle reaches from the highest top to the lowest bottom, including
            // what lies between the spans. A translucent colour is thus laid on a column once
            // instead of once per span.
            m_top = qMin(m_top, top);
            m_bottom = qMax(m_bottom, bottom);
        }
    }
    void flush()
    {
        if (m_pending)
            m_p.fillRect(QRect(m_col, m_top, 1, m_bottom - m_top), m_color);
        m_pending = false;
    }

private:
    QPainter &m_p;
    bool m_pending = false;
    int m_col = 0, m_top = 0, m_bottom = 0;
    QColor m_color;
};

}  // namespace

// A line's column spans found while laying out, for the data set and the
// layer's x data and pen offset they were found with.
struct XYChart::LineSpans {
    // Together with the fields down to offset this is the key that spansOf() compares before it
    // reuses the spans. The pointers are borrowed and serve for comparison.
    const DataSet *dataSet;
    const double *x;
    int xCount;
    bool hasX;
    // The bins are floors of x plus this offset, so spans found with one pen offset cannot serve
    // another.
    double offset;
    ColumnSpans spans;
};

// Layout and drawing of an XYChart; a friend of the chart and its axes.
class XYChartLayout {
public:
    // Linear map from value to pixel: m_min lies at m_p0 and m_max at m_p1. On a y axis m_p0 is
    // the lower end, so with 0 to 10 over pixels 210 to 10 the value 4 gives 210 - 80 = 130. The
    // scaling methods widen equal ends beforehand, because equal m_min and m_max would divide by
    // zero here.
    static double coord(const Axis &a, double v)
    {
        return a.m_p0 + (v - a.m_min) * (a.m_p1 - a.m_p0) / (a.m_max - a.m_min);
    }
    // The inverse of coord(). An axis without length has no inverse, so it answers with m_min.
    static double valueAt(const Axis &a, double c)
    {
        if (a.m_p1 == a.m_p0)
            return a.m_min;
        return a.m_min + (c - a.m_p0) * (a.m_max - a.m_min) / (a.m_p1 - a.m_p0);
    }
    static bool horizontal(const Axis &a) { return a.m_side == Axis::Bottom || a.m_side == Axis::TopSide; }

    static QString label(const Axis &a, double v, int decimals)
    {
        if (!a.m_labelFormat.isEmpty())
            return ChartFormat::formatTemplate(a.m_labelFormat, v);
        // Ticks are made by repeated addition, so the one at zero may come out as a tiny positive
        // or negative number; setting it to zero avoids a label with a stray minus sign.
        return ChartFormat::fixedNumber(std::fabs(v) < 1e-12 ? 0.0 : v, decimals);
    }

    // Puts ticks at the multiples of step within the range and makes their labels in the same
    // order; m_ticks and m_tickLabels must stay equally long, since drawAxis() indexes both with
    // one counter. From 2.5 to 11 with step 2 the ticks are 4, 6, 8 and 10. Old ticks are cleared
    // first, so a step of zero or less leaves the axis without any.
    static void ticks(Axis &a, double step)
    {
        a.m_ticks.clear();
        a.m_tickLabels.clear();
        if (!(step > 0) || !std::isfinite(step))
            return;
        const double lo = qMin(a.m_min, a.m_max);
        const double hi = qMax(a.m_min, a.m_max);
        // A range of more than 1000 steps gets no ticks, which bounds the loop and the number of
        // labels laid out.
        if ((hi - lo) / step > 1000)
            return;
        const int decimals = decimalsOf(step);
        // A small share of the step as tolerance, so that rounding does not drop a tick that falls
        // on either end of the range.
        const double eps = step * 1e-7;
        for (double t = std::ceil((lo - eps) / step) * step; t <= hi + eps; t += step) {
            a.m_ticks.append(t);
            a.m_tickLabels.append(label(a, t, decimals));
        }
    }

    static QSize labelSize(const Axis &a, const QString &text)
    {
        const ChartTextLayout l(text, a.m_labelStyle->font(), a.m_labelStyle->fontSize());
        return {l.width(), l.height()};
    }

    // Sets the range, pixel ends and ticks of a horizontal axis. The range comes from the layers'
    // x values unless a linear scale was given, and the automatic step is the smallest tried whose
    // labels do not run into each other. The y axes rely on the pixel scale found here.
    static void scaleHorizontal(XYChart &c, Axis &a)
    {
        const PlotArea &pa = *c.m_plotArea;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const auto &layer : c.m_layers) {
            const int n = layer->pointCount();
            if (n <= 0)
                continue;
            // Without x data the points sit at 0, 1, 2 and so on, so n points span 0 to n - 1.
            if (!layer->hasXData()) {
                lo = qMin(lo, 0.0);
                hi = qMax(hi, double(n - 1));
                continue;
            }
            // Only the first and the last usable x are read, not the ones between them. The range
            // therefore covers a layer when its x values run in one direction; that spares a pass
            // over long arrays.
            int f = 0;
            while (f < n && missing(layer->xAt(f)))
                ++f;
            int l = n - 1;
            while (l >= f && missing(layer->xAt(l)))
                --l;
            if (f > l)
                continue;
            lo = qMin(lo, qMin(layer->xAt(f), layer->xAt(l)));
            hi = qMax(hi, qMax(layer->xAt(f), layer->xAt(l)));
        }
        // A given scale replaces the data range altogether, and its low end may be above its high
        // end; this is why span and len below are absolute values.
        if (a.m_linear) {
            lo = a.m_linLow;
            hi = a.m_linHigh;
        }
        if (!std::isfinite(lo) || !std::isfinite(hi) || missing(lo) || missing(hi)) {
            lo = 0;
            hi = 1;
        }
        // One single x value is put in the middle of a range of width 1: 5 becomes 4.5 to 5.5.
        // This keeps coord() from dividing by zero.
        if (hi == lo) {
            lo -= 0.5;
            hi += 0.5;
        }
        a.m_min = lo;
        a.m_max = hi;
        a.m_p0 = pa.m_x + a.m_marginLow;
        a.m_p1 = pa.m_x + pa.m_w - a.m_marginHigh;

        // A given major step is used as it is, without a test whether the labels fit. A missing
        // one (infinite or NoValue) is turned into 0, which makes ticks() leave the axis bare.
        if (a.m_linear && a.m_linMajor > 0) {
            ticks(a, missing(a.m_linMajor) ? 0 : a.m_linMajor);
            return;
        }
        const double span = std::fabs(hi - lo);
        const double len = std::fabs(a.m_p1 - a.m_p0);
        const bool dates = ChartFormat::isDatePattern(patternOf(a.m_labelFormat));
        // Whether labels at this step have room. Over 600 pixels and a span of 3600, a step of 300
        // gives 50 pixels per label and one of 600 gives 100; labels 45 pixels wide need 55, so
        // the second is the first to fit.
        auto fits = [&](double step) {
            // Steps denser than about one label per 12 pixels are turned down before any text is
            // laid out, as measuring is the costly part.
            if (span / step > len / 12 + 1)
                return false;
            const int decimals = decimalsOf(step);
            const double t0 = std::ceil(lo / step) * step;
            int w = 0;
            // Three labels stand for all of them: the first, the second and the last. Their widths
            // can differ, as numbers gain digits along the axis.
            for (double t : {t0, t0 + step, std::floor(hi / step) * step})
                w = qMax(w, labelSize(a, label(a, t, decimals)).width());
            return step * len / span >= w + 10;
        };
        // If no step fits, the whole span serves as the step, which leaves few ticks.
        double chosen = span;
        if (dates) {
            bool found = false;
            for (double s : kTimeSteps) {
                if (fits(s)) {
                    chosen = s;
                    found = true;
                    break;
                }
            }
            // Beyond the table the steps go on doubling from twice its last entry, until one fits
            // or the step reaches twice the span.
            for (double s = 31536000 * 2; !found && s < span * 2; s *= 2) {
                if (fits(s)) {
                    chosen = s;
                    found = true;
                }
            }
        } else {
            // The search starts at about one label per 40 pixels: 600 pixels and a span of 100
            // give 100 / 15 = 6.7, so 10 is tried first, then 20, 50 and so on.
            double s = niceStep(span / qMax(1.0, len / 40));
            for (int i = 0; i < 40; ++i, s = nextNiceStep(s)) {
                if (fits(s)) {
                    chosen = s;
                    break;
                }
            }
        }
        ticks(a, chosen);
    }

    // The bins of each x data array (and pen offset), found once for all layers using it.
    using BinsMap = std::map<std::tuple<const double *, int, double>, std::unique_ptr<XBins>>;
    static const XBins &binsOf(const XYChart &c, BinsMap &map, const Layer &l, double offset, int low, int high)
    {
        // The bin range low to high and the x scale are not part of the key: the first request
        // decides them. One map must therefore serve a single range and a single x scale, which is
        // why layout() and render() each make their own. Layers without x data share the null
        // pointer and are told apart by their point count.
        auto &b = map[std::make_tuple(l.hasXData() ? l.xData().data : nullptr, l.pointCount(), offset)];
        if (!b) {
            // An axis that does not grow to the right gets no index (low > high).
            const Axis &x = *c.m_axes[0];
            const double kx = scale(x);
            const bool rightwards = kx > 0;
            b.reset(new XBins(l, rightwards ? low : 1, rightwards ? high : 0,
                              [&](double v) { return floorNear(vertexX(x, kx, v) + offset); }));
        }
        return *b;
    }

    // Sets the range, pixel ends and ticks of a y axis from the data sets that use it. In one-pass
    // mode the values of line layers are gathered into column spans on the way, so the x axis must
    // already be scaled. The gathered range is then pulled to zero, extended and rounded, in that
    // order.
    static void scaleVertical(XYChart &c, Axis &a, BinsMap &bins)
    {
        const PlotArea &pa = *c.m_plotArea;
        // m_p0 is the lower end, so larger values lie higher on the screen. The low margin is
        // taken at the top here, as it is at the left of a horizontal axis.
        a.m_p0 = pa.m_y + pa.m_h - a.m_marginHigh;
        a.m_p1 = pa.m_y + a.m_marginLow;
        const double len = std::fabs(a.m_p0 - a.m_p1);
        // About one interval per 30 pixels, and at least one: 240 pixels give 8.
        const double count = qMax(1.0, std::floor(len / 30));

        if (a.m_linear) {
            double lo = a.m_linLow;
            double hi = a.m_linHigh;
            if (missing(lo) || missing(hi)) {
                lo = 0;
                hi = 1;
            }
            if (hi == lo) {
                lo -= 0.5;
                hi += 0.5;
            }
            a.m_min = lo;
            a.m_max = hi;
            // An infinite or NoValue major step asks for no ticks. Zero, a negative value or NaN
            // falls through to the automatic step.
            if (missing(a.m_linMajor) && a.m_linMajor > 0) {
                a.m_ticks.clear();
                a.m_tickLabels.clear();
            } else {
                ticks(a, a.m_linMajor > 0 ? a.m_linMajor : niceStep(std::fabs(hi - lo) / count));
            }
            return;
        }

        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const auto &layer : c.m_layers) {
            const int n = layer->pointCount();
            const auto *lines = dynamic_cast<const LineLayer *>(layer.get());
            for (const auto &ds : layer->m_dataSets) {
                if (ds->getUseYAxis() != &a)
                    continue;
                if (lines && c.m_onePassLines) {
                    // The line's column spans come with the values: drawing
                    // need not read the samples again.
                    const double offset = LinePlotter::offsetOf(lines->lineWidth());
                    // A few runs per pixel column; beyond them the line is drawn from the samples.
                    const int capacity = 4 * (c.m_width + 8) + 64;
                    std::unique_ptr<XYChart::LineSpans> s(new XYChart::LineSpans{
                        ds.get(), lines->xData().data, lines->pointCount(), lines->hasXData(), offset,
                        ColumnSpans(capacity)});
                    // The same range is passed for each line here, as the map requires. The cap at
                    // 50000 keeps the indexed bins well inside kFarVertex, so vertices clamped
                    // there fall outside the index.
                    const XBins &xb = binsOf(c, bins, *lines, offset, -2, qMin(c.m_width, 50000) + 2);
                    collectSpans(c, *lines, *ds, offset, xb, s->spans);
                    const double sl = s->spans.lowest(), sh = s->spans.highest();
                    lo = sl < lo ? sl : lo;
                    hi = sh > hi ? sh : hi;
                    c.m_spans.push_back(std::move(s));
                    continue;
                }
                // The whole array counts, not just the first n values; collectSpans() follows the
                // same rule through valueOnly(), so both ways give the same range.
                if (!ds->isHeld()) {
                    const double *d = ds->dense().data;
                    const int m = ds->dense().len;
                    for (int i = 0; i < m; ++i) {
                        const double v = d[i];
                        if (missing(v))
                            continue;
                        lo = v < lo ? v : lo;
                        hi = v > hi ? v : hi;
                    }
                } else if (n > 0) {
                    // The values the points show: a pass over the samples alone.
                    const HeldSeries &h = ds->held();
                    const HeldSample *smp = h.samples();
                    int k = h.sampleAtOrBefore(0);
                    const int last = h.sampleAtOrBefore(n - 1);
                    auto take = [&](double v) {
                        if (missing(v))
                            return;
                        lo = v < lo ? v : lo;
                        hi = v > hi ? v : hi;
                    };
                    // Points before the first sample show a value of their own in a presence
                    // series, and that must be inside the range as well. With no sample up to
                    // point n - 1, last is -1 and the loop below does not run.
                    if (k < 0) {
                        take(h.isPresence() ? h.whenMissing() : Chart::NoValue);
                        k = 0;
                    }
                    for (; k <= last; ++k) {
                        // Of samples on one point the last holds.
                        if (k < last && smp[k + 1].index == smp[k].index)
                            continue;
                        take(h.mapped(smp[k]));
                    }
                }
            }
        }
        bool pinnedLow = false;
        bool pinnedHigh = false;
        // No value was found: both ends are still infinite, with lo above hi, and the axis falls
        // back to 0 to 1.
        if (!(lo <= hi)) {
            lo = 0;
            hi = 1;
        } else {
            // Pulls the range to zero when the data lie close enough to it. With an affinity of
            // 0.8, values from 70 to 100 start at 0 because 70 is below 80, while 90 to 100 keep
            // their 90. The second branch mirrors this for values that are not positive.
            if (lo >= 0 && hi > 0 && lo < a.m_zeroAffinity * hi) {
                lo = 0;
                pinnedLow = true;
            } else if (hi <= 0 && lo < 0 && hi > a.m_zeroAffinity * lo) {
                hi = 0;
                pinnedHigh = true;
            }
            // Equal ends reach this point when all values are the same and were not pulled to
            // zero; all zeros give -0.5 to 0.5.
            if (hi == lo) {
                lo -= 0.5;
                hi += 0.5;
            }
            // Taken once, before either end moves, so that the extension of the top does not
            // enlarge that of the bottom. An end pinned to zero is not extended.
            const double span = hi - lo;
            if (!pinnedHigh) {
                const double nh = hi + span * a.m_topExt;
                // An extension may reach zero but not cross it: a low end of 2 that would go down
                // to -3 stops at 0, so data of one sign do not get an axis with the other sign.
                hi = hi <= 0 && nh > 0 ? 0 : nh;
            }
            if (!pinnedLow) {
                const double nl = lo - span * a.m_bottomExt;
                lo = lo >= 0 && nl < 0 ? 0 : nl;
            }
        }
        // The step is chosen before rounding, and each end then moves outwards to a multiple of
        // it. From 0 to 101 with 8 intervals the raw step 12.6 becomes 20 and the top 120. The
        // 1e-9 keeps an end that already is a multiple from moving a whole step further.
        const double step = niceStep((hi - lo) / count);
        if (a.m_roundMin)
            lo = std::floor(lo / step + 1e-9) * step;
        if (a.m_roundMax)
            hi = std::ceil(hi / step - 1e-9) * step;
        if (!(hi > lo) || !std::isfinite(hi - lo)) {
            lo = 0;
            hi = 1;
        }
        a.m_min = lo;
        a.m_max = hi;
        ticks(a, step);
    }

    // Decides which axes show, then scales them and measures their labels. It starts from m_setUp
    // each time, so an axis no longer used by a data set disappears again.
    static void layout(XYChart &c)
    {
        for (const auto &a : c.m_axes)
            a->m_drawn = a->m_setUp;
        Axis &x = *c.m_axes[0];
        if (!c.m_layers.empty())
            x.m_drawn = true;
        for (const auto &layer : c.m_layers) {
            if (!layer->m_dataSets.empty())
                layer->yAxis()->m_drawn = true;
            for (const auto &ds : layer->m_dataSets)
                ds->getUseYAxis()->m_drawn = true;
        }
        // Spans of an earlier layout belong to an older x scale and must go before new ones are
        // added.
        c.m_spans.clear();
        // The x axis comes first: the lines' columns are known when the y axes read their values.
        BinsMap bins;
        // Axes that will not be drawn are scaled too, because layers and coordinate queries may
        // use them. The x axis is element 0, so this order gives the y axes a finished x scale.
        for (const auto &a : c.m_axes) {
            if (horizontal(*a))
                scaleHorizontal(c, *a);
            else
                scaleVertical(c, *a, bins);
            int extent = 0;
            for (const QString &t : a->m_tickLabels) {
                const QSize s = labelSize(*a, t);
                extent = qMax(extent, horizontal(*a) ? s.height() : s.width());
            }
            // Room taken by the labels across the axis, with the 5 pixels that drawAxis() leaves
            // between axis line and label; the title is placed beyond it.
            a->m_extent = extent + 5;
        }
    }

    static QColor color(const XYChart &c, int color, int fallback)
    {
        return QColor::fromRgba(quint32(c.resolveColor(color, fallback)));
    }

    static double vertexX(const Axis &x, double v) { return qBound(-kFarVertex, coord(x, v), kFarVertex); }
    // The same with the axis' scale kx (pixels per unit) computed once.
    static double vertexX(const Axis &x, double kx, double v)
    {
        return qBound(-kFarVertex, x.m_p0 + (v - x.m_min) * kx, kFarVertex);
    }
    // Pixels per unit. It is negative when values grow to the left or, as on the usual y axis,
    // upwards.
    static double scale(const Axis &a) { return (a.m_p1 - a.m_p0) / (a.m_max - a.m_min); }

    // The vertices of a held series' line in drawing order, handed to a sink
    // (a plotter or column spans) as LinePlotter takes them: a vertex whose
    // bin is known to be the open one by its value alone (addInBin), else by
    // its point and bin (XBins::kOutside where not known); setLast names the
    // point the line last reached.
    template <class Sink>
    static void walkHeld(const LineLayer &layer, const DataSet &ds, const XBins &xb, Sink &sink)
    {
        const int n = layer.pointCount();
        const bool step = layer.isStep();
        XBins::Walker walker(xb);
        // Adds one vertex. Within the open bin its value is enough; elsewhere the sink gets point
        // and bin, from which it can find x. setLast comes after either, so that the sink knows
        // where the line stands when it next leaves the bin.
        auto vertex = [&](int i, double v) {
            const int bin = xb.valid() ? walker.bin(i) : XBins::kOutside;
            if (xb.valid() && sink.inBin(bin))
                sink.addInBin(v);
            else
                sink.add(i, bin, v);
            sink.setLast(i, v);
        };
        // The point up to which a run's value is drawn flat. For the run 3 to 6 of 10 points (end
        // 7) a step line holds until point 7, where the next value begins, and a plain line until
        // point 6, from where it slopes on. In the last run of a step line there is no point at
        // end, so n - 1 is used.
        auto holdOf = [&](int start, int end) {
            const int hold = step ? (end < n ? end : n - 1) : end - 1;
            return hold > start ? hold : start;
        };
        RunCursor r(ds, n);
        while (!r.done()) {
            // A run without a value interrupts the line, and the next run starts a new piece.
            if (missing(r.value)) {
                sink.breakLine();
                r.next();
                continue;
            }
            if (xb.valid() && sink.inBin(walker.bin(r.start))) {
                // The runs that lie wholly in the open bin add only
                // their lowest, highest and last value.
                const int limit = walker.end();
                double lo = r.value, hi = r.value, v = r.value;
                int hold = -1;
                // The test is end < limit, not <=, because a step line holds its value at point
                // end itself, which must be in the open bin too. A gap stops the gathering, so
                // that the outer loop can break the line.
                while (!r.done() && r.end < limit && !missing(r.value)) {
                    v = r.value;
                    lo = qMin(lo, v);
                    hi = qMax(hi, v);
                    hold = holdOf(r.start, r.end);
                    r.next();
                }
                if (hold >= 0) {
                    sink.addInBin(lo);
                    sink.addInBin(hi);
                    // The last value goes in after the extremes, since the line leaves the bin
                    // from there. The order of the values in between makes no difference within
                    // one column.
                    sink.addInBin(v);
                    sink.setLast(hold, v);
                    continue;
                }
            }
            // The general case: a vertex where the run starts and a second one where it ends,
            // unless both are the same point.
            vertex(r.start, r.value);
            const int hold = holdOf(r.start, r.end);
            if (hold > r.start)
                vertex(hold, r.value);
            r.next();
        }
    }

    // A plotter as the sink of walkHeld: x is read only where the line leaves a bin.
    template <class XC, class YC>
    struct PlotterSink {
        LinePlotter &plot;
        const Layer &layer;
        XC xc;
        YC yc;
        // The point the line last reached, -1 when no piece is open.
        int last = -1;

        bool inBin(int bin) const { return plot.inBin(bin); }
        void addInBin(double v) { plot.addInBin(yc(v)); }
        void add(int i, int, double v)
        {
            // Vertices added by value alone left the plotter without their x. Before the line
            // moves to a new bin, the x of the last one is read, so that the connecting segment
            // starts at the right place.
            if (last >= 0)
                plot.setLastX(xc(layer.xAt(last)));
            plot.add(xc(layer.xAt(i)), yc(v));
        }
        void setLast(int i, double) { last = i; }
        void breakLine()
        {
            plot.breakLine();
            last = -1;
        }
    };

    // Column spans as the sink of walkHeld: a bin not known is found from x.
    template <class ToBin>
    struct SpansSink {
        ColumnSpans &spans;
        const Layer &layer;
        ToBin toBin;

        bool inBin(int bin) const { return spans.inBin(bin); }
        void addInBin(double v) { spans.addInBin(v); }
        void add(int i, int bin, double v) { spans.add(i, bin != XBins::kOutside ? bin : toBin(layer.xAt(i)), v); }
        void setLast(int i, double v) { spans.setLast(i, v); }
        void breakLine() { spans.breakLine(); }
    };

    // The data set's line reduced to the column spans of its pen (pen offset
    // `offset`), read once: every value the automatic scale counts goes in.
    static void collectSpans(const XYChart &c, const LineLayer &layer, const DataSet &ds, double offset,
                             const XBins &xb, ColumnSpans &spans)
    {
        const Axis &x = *c.m_axes[0];
        const double kx = scale(x);
        // This must stay the same formula as the one in binsOf(): bins computed here and bins
        // taken from the index go into the same spans.
        auto toBin = [&](double xv) { return floorNear(vertexX(x, kx, xv) + offset); };
        if (ds.isHeld()) {
            SpansSink<decltype(toBin)> sink{spans, layer, toBin};
            walkHeld(layer, ds, xb, sink);
            spans.finish();
            return;
        }
        const double *d = ds.dense().data;
        const int len = ds.dense().len;
        // Points that have both a value and a place on the line; values beyond them are counted
        // for the scale at the end.
        const int m = qMin(layer.pointCount(), len);
        const bool step = layer.isStep();
        // Point by point, as drawLines adds them.
        auto point = [&](int i) {
            const double v = d[i];
            if (missing(v)) {
                spans.breakLine();
                return;
            }
            const double xv = layer.xAt(i);
            // Without an x the point cannot be drawn and the line breaks, but its value still
            // counts for the scale, as it does in the direct pass of scaleVertical().
            if (missing(xv)) {
                spans.valueOnly(v);
                spans.breakLine();
                return;
            }
            spans.add(i, toBin(xv), v);
            // A step line carries the value on to the x of the next point; the rise to the next
            // value happens there.
            if (step && i + 1 < m && !missing(layer.xAt(i + 1)))
                spans.add(i + 1, toBin(layer.xAt(i + 1)), v);
        };
        int i = 0;
        // Step lines go point by point, because each of their points adds a second vertex that can
        // lie in another bin.
        if (!step && xb.valid()) {
            // The points of a bin follow one another: its values alone give
            // its lowest and highest, its first and last point are read.
            for (int k = 0; k < xb.binCount(); ++k) {
                const int s = qMin(xb.start(k), m);
                const int e = qMin(xb.start(k + 1), m);
                // Catches up on points not yet added: those before the first indexed bin and those
                // of earlier bins that had a gap. The points must reach the spans in ascending
                // order.
                for (; i < s; ++i)
                    point(i);
                if (s >= e)
                    continue;
                double lo = d[s], hi = d[s];
                bool gap = false;
                for (int j = s; j < e; ++j) {
                    const double v = d[j];
                    // The gap is noted without leaving the loop, which keeps the loop simple; lo
                    // and hi are thrown away if there was one.
                    gap |= missing(v);
                    lo = v < lo ? v : lo;
                    hi = v > hi ? v : hi;
                }
                if (gap)
                    continue;  // point by point
                // The line enters the bin at its first value, touches the lowest and highest, and
                // leaves from its last point, which is all that shows of it within one pixel
                // column.
                spans.add(s, xb.low() + k, d[s]);
                spans.addInBin(lo);
                spans.addInBin(hi);
                spans.setLast(e - 1, d[e - 1]);
                i = e;
            }
        }
        // The points to the right of the indexed bins, points of a last bin with a gap, and all
        // points when the bins were not used.
        for (; i < m; ++i)
            point(i);
        // Values without a point are not drawn, but the automatic scale takes them in.
        for (i = qMax(m, 0); i < len; ++i) {
            if (!missing(d[i]))
                spans.valueOnly(d[i]);
        }
        spans.finish();
    }

    // The spans found for the data set while laying out, if they still fit
    // what is drawn (the layer's x data and line width as then).
    static const ColumnSpans *spansOf(const XYChart &c, const LineLayer &layer, const DataSet &ds, double offset)
    {
        // The spans hold values and not y pixels, so the y scale may have been settled after they
        // were gathered. Spans that are not complete, for example, are turned down and the line is
        // drawn from its data.
        for (const auto &s : c.m_spans) {
            if (s->dataSet == &ds)
                return s->x == layer.xData().data && s->xCount == layer.pointCount() &&
                               s->hasX == layer.hasXData() && s->offset == offset && s->spans.complete()
                           ? &s->spans
                           : nullptr;
        }
        return nullptr;
    }

    template <class Bins>
    static void drawLines(XYChart &c, QPainter &p, LineLayer &layer, const QRect &window, Bins bins)
    {
        // The scales are computed once for all points, as these conversions run for each vertex.
        const Axis &x = *c.m_axes[0];
        const double kx = scale(x);
        auto xc = [&](double v) { return vertexX(x, kx, v); };
        const int n = layer.pointCount();
        const bool step = layer.isStep();
        for (int z = 0; z < layer.getDataSetCount(); ++z) {
            const DataSet &ds = *layer.getDataSetByZ(z);
            const QColor col = color(c, ds.getDataColor(), Chart::LineColor);
            if (col.alpha() == 0)
                continue;
            const Axis &y = *ds.getUseYAxis();
            const double ky = scale(y);
            auto yc = [&](double v) { return vertexX(y, ky, v); };
            LinePlotter plot(p, layer.lineWidth(), col, window);
            // The quick path: the spans give the vertices, and x is read just for the points that
            // replay() asks for.
            if (const ColumnSpans *spans = spansOf(c, layer, ds, plot.offset())) {
                spans->replay(plot, [&](int i) { return xc(layer.xAt(i)); }, yc);
                continue;
            }
            // Without spans the points are fed to the plotter one by one, with the same rules for
            // gaps and step lines as in collectSpans().
            if (!ds.isHeld()) {
                const double *d = ds.dense().data;
                const int m = qMin(n, ds.dense().len);
                for (int i = 0; i < m; ++i) {
                    const double v = d[i];
                    const double xv = layer.xAt(i);
                    if (missing(v) || missing(xv)) {
                        plot.breakLine();
                        continue;
                    }
                    const double py = yc(v);
                    plot.add(xc(xv), py);
                    if (step && i + 1 < m && !missing(layer.xAt(i + 1)))
                        plot.add(xc(layer.xAt(i + 1)), py);
                }
            } else {
                // With the bins known, a vertex in the bin the line is open
                // in adds only its y; x is read where the line leaves a bin.
                PlotterSink<decltype(xc), decltype(yc)> sink{plot, layer, xc, yc};
                walkHeld(layer, ds, *bins(layer, plot.offset()), sink);
            }
        }
    }

    // Fills the area between two lines, with one colour where the first is above the second and
    // another where it is below. Step lines become rectangles over the stretches where both values
    // are constant; other lines become polygons between neighbouring points.
    template <class Bins>
    static void drawInterLine(XYChart &c, QPainter &p, InterLineLayer &layer, Bins bins)
    {
        if (!layer.line1() || !layer.line2())
            return;
        const DataSet &a = *layer.line1()->dataSet();
        const DataSet &b = *layer.line2()->dataSet();
        // The first line's layer supplies x, the point count and the step style for both lines;
        // the second one contributes its values and its y axis.
        const Layer &base = *layer.line1()->layer();
        const auto *lineLayer = dynamic_cast<const LineLayer *>(&base);
        const bool step = lineLayer && lineLayer->isStep();
        const QColor c12 = color(c, layer.color12(), Chart::Transparent);
        // A second colour of -1 means the same colour on both sides.
        const QColor c21 = layer.color21() == -1 ? c12 : color(c, layer.color21(), Chart::Transparent);
        const Axis &x = *c.m_axes[0];
        const Axis &ya = *a.getUseYAxis();
        const Axis &yb = *b.getUseYAxis();
        const int n = base.pointCount();
        if (step) {
            SpanFiller filler(p);
            // The offset 0.5 gives the same rounding as in SpanFiller::fill(), so a bin number
            // here is a pixel column there.
            const XBins *columns = bins(base, 0.5);
            XBins::Walker walker(*columns);
            // Two views of the same samples (a digital band: its value and
            // its presence) share their runs: one walk serves both.
            const bool shared = a.isHeld() && b.isHeld() && a.held().sameSamples(b.held());
            RunCursor ra(a, n), rb(b, n);
            while (!ra.done() && !rb.done()) {
                // The stretch from i to end is where the current runs overlap. Runs of 0-3 and 4-9
                // against 0-5 and 6-9 give the stretches 0-3, 4-5 and 6-9. With shared samples rb
                // stays on its first run, so i is simply ra.start.
                const int i = qMax(ra.start, rb.start);
                const int end = shared ? ra.end : qMin(ra.end, rb.end);
                const double va = ra.value;
                double vb;
                if (shared) {
                    // The sample has to be read before ra moves on. Before the first sample there
                    // is none to map, so the second series is asked for its value at the point.
                    const HeldSample *s = ra.sample();
                    vb = s ? b.held().mapped(*s) : b.held().valueAt(i);
                    ra.next();
                } else {
                    vb = rb.value;
                    // Whichever run ends here moves on, both if they end together. The cursors
                    // advance before any of the skips below, so those cannot stall the loop.
                    if (ra.end == end)
                        ra.next();
                    if (rb.end == end)
                        rb.next();
                }
                if (!missing(va) && !missing(vb) && va != vb) {
                    const QColor &col = va > vb ? c12 : c21;
                    if (col.alpha() == 0)
                        continue;
                    // The stretch reaches to the point where the next one begins, as the step line
                    // does; at the end of the data it stops at the last point.
                    const int last = end < n ? end : n - 1;
                    const double y0 = qBound(-kFarVertex, coord(ya, va), kFarVertex);
                    const double y1 = qBound(-kFarVertex, coord(yb, vb), kFarVertex);
                    if (columns->valid()) {
                        // A span within one column needs no x.
                        const int c0 = walker.bin(i);
                        if (c0 != XBins::kOutside && walker.bin(last) == c0) {
                            filler.fillColumn(c0, y0, y1, col);
                            continue;
                        }
                    }
                    const double x0 = base.xAt(i);
                    const double x1 = base.xAt(last);
                    // A stretch whose ends have no x is left out. For the rest fill() decides
                    // whether it is a rectangle or part of a column.
                    if (!missing(x0) && !missing(x1))
                        filler.fill(vertexX(x, x0), vertexX(x, x1), y0, y1, col);
                }
            }
            return;
        }
        p.save();
        p.setPen(Qt::NoPen);
        for (int i = 0; i + 1 < n; ++i) {
            const double a0 = a.getValue(i), a1 = a.getValue(i + 1);
            const double b0 = b.getValue(i), b1 = b.getValue(i + 1);
            const double x0 = base.xAt(i), x1 = base.xAt(i + 1);
            // A quadrilateral needs all four values and both x positions, so a gap in either line
            // leaves the whole interval empty.
            if (missing(a0) || missing(a1) || missing(b0) || missing(b1) || missing(x0) || missing(x1))
                continue;
            auto pt = [&](double xv, double yv, const Axis &ax) {
                return QPointF(vertexX(x, xv), qBound(-kFarVertex, coord(ax, yv), kFarVertex));
            };
            const double d0 = a0 - b0;
            const double d1 = a1 - b1;
            // The lines do not cross inside the interval, at most they touch at an end, so one
            // polygon covers it. The sum of the differences gives the side even if one of them is
            // zero; if both are, there is no area.
            if ((d0 >= 0) == (d1 >= 0) || d0 == 0 || d1 == 0) {
                const QColor &col = (d0 + d1) > 0 ? c12 : c21;
                if (col.alpha() == 0 || (d0 == 0 && d1 == 0))
                    continue;
                const QPointF poly[4] = {pt(x0, a0, ya), pt(x1, a1, ya), pt(x1, b1, yb), pt(x0, b0, yb)};
                p.setBrush(col);
                p.drawPolygon(poly, 4);
            } else {
                // The share of the interval at which the difference reaches zero. Differences of 3
                // and -1 give 3 / 4 = 0.75, so the lines meet three quarters of the way along. The
                // signs differ here, so the divisor is not zero.
                const double t = d0 / (d0 - d1);
                const double xm = x0 + (x1 - x0) * t;
                const double ym = a0 + (a1 - a0) * t;
                const QPointF left[3] = {pt(x0, a0, ya), pt(xm, ym, ya), pt(x0, b0, yb)};
                const QPointF right[3] = {pt(xm, ym, ya), pt(x1, a1, ya), pt(x1, b1, yb)};
                // Either side of the crossing takes the colour of its own sign, and a transparent
                // side is not drawn.
                const QColor &cl = d0 > 0 ? c12 : c21;
                const QColor &cr = d1 > 0 ? c12 : c21;
                if (cl.alpha() > 0) {
                    p.setBrush(cl);
                    p.drawPolygon(left, 3);
                }
                if (cr.alpha() > 0) {
                    p.setBrush(cr);
                    p.drawPolygon(right, 3);
                }
            }
        }
        p.restore();
    }

    // Draws the axis line, ticks, labels and title from what layout() stored. Line and labels lie
    // outside the plot area, and the title's distance comes from m_extent, so the layout must be
    // current.
    static void drawAxis(XYChart &c, QPainter &p, const Axis &a)
    {
        const PlotArea &pa = *c.m_plotArea;
        const QColor line = color(c, a.m_axisColor, 0x000000);
        const QColor text = color(c, a.m_labelStyle->fontColor(), Chart::TextColor);
        const QString &font = a.m_labelStyle->font();
        const double size = a.m_labelStyle->fontSize();
        const double angle = a.m_labelStyle->fontAngle();
        int axisLine = 0;
        if (horizontal(a)) {
            // The line lies on the first pixel row outside the plot area, below or above it.
            const int y = a.m_side == Axis::Bottom ? pa.m_y + pa.m_h : pa.m_y - 1;
            const int dir = a.m_side == Axis::Bottom ? 1 : -1;
            axisLine = y;
            // One pixel longer at both ends, so that it meets the vertical axis lines next to the
            // plot area in the corners.
            p.fillRect(QRect(pa.m_x - 1, y, pa.m_w + 2, 1), line);
            for (int i = 0; i < a.m_ticks.size(); ++i) {
                const int px = clampCoor(coord(a, a.m_ticks.at(i)));
                p.fillRect(QRect(px, dir > 0 ? y + 1 : y - 3, 1, 3), line);
                const ChartTextLayout l(a.m_tickLabels.at(i), font, size);
                l.drawAligned(p, px, y + dir * 5, dir > 0 ? Chart::TopCenter : Chart::BottomCenter, text, angle);
            }
        } else {
            const bool left = a.m_side == Axis::LeftSide;
            // m_offset moves a vertical axis further out, which keeps several on one side apart.
            const int x = left ? pa.m_x - a.m_offset - 1 : pa.m_x + pa.m_w + a.m_offset;
            axisLine = x;
            p.fillRect(QRect(x, pa.m_y - 1, 1, pa.m_h + 2), line);
            for (int i = 0; i < a.m_ticks.size(); ++i) {
                const int py = clampCoor(coord(a, a.m_ticks.at(i)));
                p.fillRect(QRect(left ? x - 3 : x + 1, py, 3, 1), line);
                const ChartTextLayout l(a.m_tickLabels.at(i), font, size);
                l.drawAligned(p, left ? x - 5 : x + 5, py, left ? Chart::Right : Chart::Left, text, angle);
            }
        }
        if (!a.m_title || a.m_title->text().isEmpty())
            return;
        const TextBox &t = *a.m_title;
        const ChartTextLayout l(t.text(), t.font(), t.fontSize());
        const QColor tc = color(c, t.fontColor(), Chart::TextColor);
        if (horizontal(a)) {
            const int y = a.m_side == Axis::Bottom ? axisLine + a.m_extent + 3 : axisLine - a.m_extent - 3;
            l.drawAligned(p, pa.m_x + pa.m_w / 2, y, a.m_side == Axis::Bottom ? Chart::TopCenter : Chart::BottomCenter,
                          tc, t.fontAngle());
            return;
        }
        const bool left = a.m_side == Axis::LeftSide;
        const int alignment = t.hasAlignment() ? t.alignment() : Chart::Center;
        if (alignment >= 7) {
            // Above the axis' top end, horizontal: beside the labels' column.
            const int top = clampCoor(a.m_p1) - 8;
            // The far edge of the label column. On a left axis with its line at 50 and an extent
            // of 35 this is 15, and a title centred above the labels sits at 32.
            const int outer = left ? axisLine - a.m_extent : axisLine + a.m_extent;
            int tx = left ? outer : axisLine;
            int align = Chart::BottomLeft;
            if (alignment == Chart::TopCenter) {
                tx = (axisLine + outer) / 2;
                align = Chart::BottomCenter;
            } else if (alignment == Chart::TopRight) {
                tx = left ? axisLine : outer;
                align = Chart::BottomRight;
            }
            // Here and in the rotated titles below the angle is fixed; the title's own font angle
            // applies to horizontal axes.
            l.drawAligned(p, tx, top, align, tc, 0);
            return;
        }
        // The title is centred on the axis and turned to run along it, reading upwards on the left
        // and downwards on the right.
        const int mid = (clampCoor(a.m_p0) + clampCoor(a.m_p1)) / 2;
        if (left)
            l.drawAligned(p, axisLine - a.m_extent - 3, mid, Chart::BottomCenter, tc, 90);
        else
            l.drawAligned(p, axisLine + a.m_extent + 3, mid, Chart::BottomCenter, tc, 270);
    }

    // Draws from back to front: background, bands, grid, layers, then the frame. It expects scales
    // and ticks from layout() and changes none of them.
    static void render(XYChart &c, QPainter &p)
    {
        const PlotArea &pa = *c.m_plotArea;
        const QRect plot(pa.m_x, pa.m_y, pa.m_w, pa.m_h);
        const QColor bg = color(c, pa.m_bg, Chart::Transparent);
        if (bg.alpha() > 0)
            p.fillRect(plot, bg);

        // Horizontal grid lines follow the primary y axis, or the first other one drawn.
        const Axis *gridAxis = nullptr;
        for (const auto &a : c.m_axes) {
            if (!horizontal(*a) && a->m_drawn && (!gridAxis || a.get() == c.m_axes[1].get()))
                gridAxis = a.get();
        }
        const QColor alt = color(c, pa.m_altBg, Chart::Transparent);
        const QColor hGrid = color(c, pa.m_hGrid, 0xc0c0c0);
        const QColor vGrid = color(c, pa.m_vGrid, Chart::Transparent);
        if (gridAxis) {
            QVector<int> rows;
            for (double t : gridAxis->m_ticks)
                rows.append(clampCoor(coord(*gridAxis, t)));
            // Ticks ascend in value but their pixels run upwards, so the rows are sorted to make
            // neighbours into bands with a positive height.
            std::sort(rows.begin(), rows.end());
            if (alt.alpha() > 0) {
                // Taking the rows in pairs colours every second band: rows 20, 60, 100 and 140
                // give 20 to 60 and 100 to 140. A row left over has no partner and starts no band.
                for (int i = 0; i + 1 < rows.size(); i += 2)
                    p.fillRect(QRect(plot.left(), rows[i], plot.width(), rows[i + 1] - rows[i]).intersected(plot), alt);
            }
            if (hGrid.alpha() > 0) {
                for (int r : rows) {
                    // Lines on the border of the plot area are left out, where the frame or an
                    // axis line runs.
                    if (r > plot.top() && r < plot.top() + plot.height())
                        p.fillRect(QRect(plot.left(), r, plot.width(), 1), hGrid);
                }
            }
        }
        const Axis &x = *c.m_axes[0];
        if (vGrid.alpha() > 0) {
            for (double t : x.m_ticks) {
                const int col = clampCoor(coord(x, t));
                if (col > plot.left() && col < plot.left() + plot.width())
                    p.fillRect(QRect(col, plot.top(), 1, plot.height()), vGrid);
            }
        }

        p.save();
        QRect window(0, 0, p.device()->width(), p.device()->height());
        // A negative margin means no clipping, and the layers may then draw over the whole device.
        // The window handed to the plotters shrinks with the clip, so they need not deal with what
        // would be cut off.
        if (c.m_clipMargin >= 0) {
            const int m = c.m_clipMargin;
            p.setClipRect(plot.adjusted(-m, -m, m, m));
            window &= plot.adjusted(-m, -m, m, m);
        }
        // A new map, since the bin range follows the window here and not the chart width as in the
        // layout.
        BinsMap binsMap;
        auto bins = [&](const Layer &l, double offset) {
            return &binsOf(c, binsMap, l, offset, window.left() - 2, window.right() + 2);
        };
        // From last to first, so the layer added first ends up on top.
        for (auto it = c.m_layers.rbegin(); it != c.m_layers.rend(); ++it) {
            if (auto *inter = dynamic_cast<InterLineLayer *>(it->get()))
                drawInterLine(c, p, *inter, bins);
            else if (auto *lines = dynamic_cast<LineLayer *>(it->get()))
                drawLines(c, p, *lines, window, bins);
        }
        // Lifts the clipping before the frame is drawn, as the frame lies outside the plot area
        // and a clip margin of 0 would cut it off.
        p.restore();
        // Drawn: the spans have served (a chart is drawn again only after a new layout).
        c.m_spans.clear();

        const QColor edge = color(c, pa.m_edge, Chart::Transparent);
        if (edge.alpha() > 0) {
            p.setPen(edge);
            p.setBrush(Qt::NoBrush);
            // Qt draws an outline one pixel beyond the width given, so this frame surrounds the
            // plot area on all four sides without covering its pixels.
            p.drawRect(QRect(plot.left() - 1, plot.top() - 1, plot.width() + 1, plot.height() + 1));
        }
    }
};

// Creates the three standard axes in a fixed order that the rest of the code relies on: 0 is the x
// axis, 1 the left and 2 the right y axis. Until setPlotArea() is called, the plot area has the
// size of the chart.
XYChart::XYChart(int width, int height, int bgColor, int edgeColor, int)
    : BaseChart(width, height, bgColor, edgeColor), m_plotArea(new PlotArea)
{
    m_axes.emplace_back(new Axis(this, Axis::Bottom, 0));
    m_axes.emplace_back(new Axis(this, Axis::LeftSide, 0));
    m_axes.emplace_back(new Axis(this, Axis::RightSide, 0));
    m_plotArea->m_w = qMax(0, width);
    m_plotArea->m_h = qMax(0, height);
}

XYChart::~XYChart()
{
    // Layers refer to the axes: they go first.
    m_layers.clear();
}

// A negative margin becomes 0, so calling this switches clipping on in every case.
void XYChart::setClipping(int margin)
{
    m_clipMargin = qMax(0, margin);
    invalidate();
}

// A colour of -1 selects the default: grey for horizontal grid lines, transparent for alternate
// bands, frame and vertical lines. The background is stored as given, and negative sizes become 0.
// The result stays owned by the chart.
PlotArea *XYChart::setPlotArea(int x, int y, int width, int height, int bgColor, int altBgColor,
                               int edgeColor, int hGridColor, int vGridColor)
{
    PlotArea &pa = *m_plotArea;
    pa.m_x = x;
    pa.m_y = y;
    pa.m_w = qMax(0, width);
    pa.m_h = qMax(0, height);
    pa.m_bg = bgColor;
    pa.m_altBg = altBgColor == -1 ? Chart::Transparent : altBgColor;
    pa.m_edge = edgeColor == -1 ? Chart::Transparent : edgeColor;
    pa.m_hGrid = hGridColor == -1 ? 0xc0c0c0 : hGridColor;
    pa.m_vGrid = vGridColor == -1 ? Chart::Transparent : vGridColor;
    m_plotAreaSet = true;
    invalidate();
    return m_plotArea.get();
}

// Follows the same rule for -1 as setPlotArea(). These colours are read when drawing, and no scale
// depends on them.
void PlotArea::setBackground(int color, int altBgColor, int edgeColor)
{
    m_bg = color;
    m_altBg = altBgColor == -1 ? Chart::Transparent : altBgColor;
    m_edge = edgeColor == -1 ? Chart::Transparent : edgeColor;
}

void PlotArea::setGridColor(int hGridColor, int vGridColor)
{
    m_hGrid = hGridColor == -1 ? 0xc0c0c0 : hGridColor;
    m_vGrid = vGridColor == -1 ? Chart::Transparent : vGridColor;
}

PlotArea *XYChart::getPlotArea()
{
    return m_plotArea.get();
}

Axis *XYChart::xAxis()
{
    return m_axes[0].get();
}

Axis *XYChart::yAxis()
{
    return m_axes[1].get();
}

Axis *XYChart::yAxis2()
{
    return m_axes[2].get();
}

// An alignment other than right, bottom or top gives a left axis. The axis counts as set up, so it
// is drawn even if no data set uses it. The chart owns it, and the pointer stays good when more
// axes are added, since the list holds pointers.
Axis *XYChart::addAxis(int align, int offset)
{
    const int side = align == Chart::Right ? Axis::RightSide
                     : align == Chart::Bottom ? Axis::Bottom
                     : align == Chart::Top ? Axis::TopSide
                                           : Axis::LeftSide;
    m_axes.emplace_back(new Axis(this, side, offset));
    m_axes.back()->m_setUp = true;
    invalidate();
    return m_axes.back().get();
}

// Hands a new layer over to the chart, which deletes it, and marks the layout as out of date. The
// pointer returned is for further setup and must not be deleted by the caller.
template <class L>
L *XYChart::adopt(L *layer)
{
    m_layers.emplace_back(layer);
    invalidate();
    return layer;
}

LineLayer *XYChart::addLineLayer()
{
    return adopt(new LineLayer(this));
}

LineLayer *XYChart::addLineLayer(DoubleArray data, int color, const char *name, int)
{
    LineLayer *l = adopt(new LineLayer(this));
    l->addDataSet(data, color, name);
    return l;
}

LineLayer *XYChart::addLineLayer(const HeldSeries &data, int color, const char *name)
{
    LineLayer *l = adopt(new LineLayer(this));
    l->addDataSet(data, color, name);
    return l;
}

StepLineLayer *XYChart::addStepLineLayer(DoubleArray data, int color, const char *name)
{
    StepLineLayer *l = adopt(new StepLineLayer(this));
    // Null data gives a layer without a data set, to which the caller can add some later.
    if (data.data)
        l->addDataSet(data, color, name);
    return l;
}

StepLineLayer *XYChart::addStepLineLayer(const HeldSeries &data, int color, const char *name)
{
    StepLineLayer *l = adopt(new StepLineLayer(this));
    l->addDataSet(data, color, name);
    return l;
}

// The x positions come from the layer of line1, so both lines should share the same points. With
// either line null nothing is drawn.
InterLineLayer *XYChart::addInterLineLayer(LineObj *line1, LineObj *line2, int color12, int color21)
{
    return adopt(new InterLineLayer(this, line1, line2, color12, color21));
}

int XYChart::getLayerCount() const
{
    return int(m_layers.size());
}

// An index outside the list gives null and not an error; getLayerByZ() relies on this for its own
// range check.
Layer *XYChart::getLayer(int i) const
{
    return i >= 0 && i < int(m_layers.size()) ? m_layers[size_t(i)].get() : nullptr;
}

Layer *XYChart::getLayerByZ(int i) const
{
    // The layer added first is drawn in front, so it is last in z order.
    return getLayer(int(m_layers.size()) - 1 - i);
}

void XYChart::doLayout()
{
    XYChartLayout::layout(*this);
}

void XYChart::renderLayers(QPainter &p)
{
    XYChartLayout::render(*this, p);
}

void XYChart::renderOverlay(QPainter &p)
{
    // Axes that neither a layer nor a caller has asked for are scaled but stay invisible.
    for (const auto &a : m_axes) {
        if (a->m_drawn)
            XYChartLayout::drawAxis(*this, p, *a);
    }
}

// Chart width and height, then left, top, width and height of the plot area, separated by blanks,
// as in "600 300 50 20 500 230".
QString XYChart::metricsText() const
{
    const PlotArea &pa = *m_plotArea;
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(getWidth())
        .arg(getHeight())
        .arg(pa.m_x)
        .arg(pa.m_y)
        .arg(pa.m_w)
        .arg(pa.m_h);
}

// The scale exists only after a layout, so layout() has to come first here and in the queries
// below. A missing value gives a coordinate far to the left of any chart.
int XYChart::getXCoor(double v)
{
    layout();
    if (missing(v))
        return -int(kFarCoor);
    return clampCoor(XYChartLayout::coord(*m_axes[0], v));
}

int XYChart::getYCoor(double v, Axis *yAxis)
{
    layout();
    // Null stands for the left y axis.
    const Axis &a = yAxis ? *yAxis : *m_axes[1];
    if (missing(v))
        return -int(kFarCoor);
    return clampCoor(XYChartLayout::coord(a, v));
}

double XYChart::getXValue(int xCoor)
{
    layout();
    return XYChartLayout::valueAt(*m_axes[0], xCoor);
}

// Turns the pixel into an x value and looks in each layer for the closest point. Without a usable
// point the plain x value at the pixel is returned.
double XYChart::getNearestXValue(double xCoor)
{
    layout();
    const double target = XYChartLayout::valueAt(*m_axes[0], xCoor);
    double best = target;
    double bestDist = std::numeric_limits<double>::infinity();
    for (const auto &layer : m_layers) {
        const int n = layer->pointCount();
        if (n <= 0)
            continue;
        int candidates[2] = {0, n - 1};
        if (layer->hasXData()) {
            // The search answers with a position that may lie between two points, so the points on
            // both sides of it are compared.
            const double f = Chart::bSearch(layer->xData(), target);
            candidates[0] = int(std::floor(f));
            candidates[1] = int(std::ceil(f));
        } else {
            // Without x data the target is itself a point position: 3.4 makes 3 and 4 the
            // candidates, and 3 wins. Targets beyond the ends are moved to the first or last
            // point.
            candidates[0] = qBound(0, int(std::floor(target)), n - 1);
            candidates[1] = qBound(0, int(std::ceil(target)), n - 1);
        }
        for (int i : candidates) {
            const double xv = layer->xAt(i);
            if (missing(xv))
                continue;
            const double d = std::fabs(xv - target);
            // On equal distance the point found first stays, so the lower neighbour and the
            // earlier layer win.
            if (d < bestDist) {
                bestDist = d;
                best = xv;
            }
        }
    }
    return best;
}
