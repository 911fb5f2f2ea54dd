#pragma once

#include "LinePlotter.h"

#include <limits>
#include <vector>

// A line's vertices reduced to its pen's pixel columns (the bins of
// LinePlotter) while they are still values, so that the automatic y scale
// and the line's spans come from one read of the samples.
//
// The vertices are given in drawing order, each with its point index, its
// bin and its value. A run of consecutive vertices in one bin reaches a
// LinePlotter only through its first vertex, its last one and its lowest and
// highest y; y maps the values monotonically, so the lowest and highest value
// of the run give those y exactly. replay() maps each run once the scale is
// known and hands the plotter the same spans as every vertex would have.
//
// The runs are kept only up to a capacity, a few per pixel column: past it
// (data with very many gaps, or x values that do not ascend) the line is
// drawn from its samples after all, and lowest() and highest() still hold.
class ColumnSpans {
public:
    explicit ColumnSpans(int capacity) : m_capacity(capacity) {}

    // A vertex at point i in the given bin.
    void add(int i, int bin, double v)
    {
        if (m_open && bin == m_bin) {
            take(v);
            m_run.last = i;
            m_run.lastValue = v;
            return;
        }
        start(i, bin, v);
    }
    bool inBin(int bin) const { return m_open && bin == m_bin; }
    // Vertices in the open bin given by their values; setLast names the last of them.
    void addInBin(double v) { take(v); }
    void setLast(int i, double v)
    {
        m_run.last = i;
        m_run.lastValue = v;
    }
    // The line ends here: no segment joins what follows.
    void breakLine()
    {
        close();
        m_breakPending = true;
    }
    // A value that counts for the scale but is not drawn (its point has no x).
    void valueOnly(double v)
    {
        m_lo = v < m_lo ? v : m_lo;
        m_hi = v > m_hi ? v : m_hi;
    }
    void finish() { close(); }

    bool complete() const { return !m_overflow; }
    // The lowest and highest value given; +inf and -inf for none.
    double lowest() const { return m_lo; }
    double highest() const { return m_hi; }

    // Hands the runs to the plotter: x(i) the pixel x of point i, y(v) the pixel y of value v.
    template <class X, class Y>
    void replay(LinePlotter &plot, X x, Y y) const
    {
        for (const Run &r : m_runs) {
            if (r.broken)
                plot.breakLine();
            plot.add(x(r.first), y(r.firstValue));
            plot.addInBin(y(r.lo));
            plot.addInBin(y(r.hi));
            plot.add(x(r.last), y(r.lastValue));
        }
    }

private:
    struct Run {
        int first = 0, last = 0;  // point indexes of the first and the last vertex
        bool broken = false;      // the line breaks before the run
        double firstValue = 0, lastValue = 0, lo = 0, hi = 0;
    };

    void take(double v)
    {
        m_run.lo = v < m_run.lo ? v : m_run.lo;
        m_run.hi = v > m_run.hi ? v : m_run.hi;
    }
    void start(int i, int bin, double v)
    {
        close();
        m_open = true;
        m_bin = bin;
        m_run.first = m_run.last = i;
        m_run.firstValue = m_run.lastValue = m_run.lo = m_run.hi = v;
        m_run.broken = m_breakPending;
        m_breakPending = false;
    }
    void close()
    {
        if (!m_open)
            return;
        m_open = false;
        valueOnly(m_run.lo);
        valueOnly(m_run.hi);
        if (m_overflow)
            return;
        if (int(m_runs.size()) >= m_capacity) {
            m_overflow = true;
            std::vector<Run>().swap(m_runs);
            return;
        }
        m_runs.push_back(m_run);
    }

    const int m_capacity;
    std::vector<Run> m_runs;
    Run m_run;
    bool m_open = false;
    bool m_breakPending = false;
    bool m_overflow = false;
    int m_bin = 0;
    double m_lo = std::numeric_limits<double>::infinity();
    double m_hi = -std::numeric_limits<double>::infinity();
};
