#pragma once

#include <QVariantList>
#include <QVector>

class PLCStructure;

// The bookkeeping of one load of a 2-D characteristic: the x range and step
// taken from the graph, how many points are expected, and the points received
// so far. The x of a point is computed from its index, never read from the
// controller. No widgets, no communication: the graph view drives it with the
// batches that PLCGraph2D delivers.
class PLCGraph2DLoad
{
public:
    // More points than this are taken for a broken range.
    static constexpr int MaxPoints = 100000;

    // Takes MN_VALX, MX_VALX and STEPX of the graph structure.
    bool begin(PLCStructure* graph);
    // With STEPX above 0 the step is given; otherwise it is a thousandth of
    // the range. The count is ceil((max - min) / step) + 1. False (and
    // nothing expected) for non-finite items, max < min, a step of 0 with
    // min = max, or more than MaxPoints points.
    bool begin(double minX, double maxX, double stepX);

    // Appends the values still expected of a batch and returns how many were
    // taken (0 for an empty batch).
    int take(const QVariantList& values);

    bool isValid() const { return m_valid; }
    bool isComplete() const { return m_valid && m_received >= m_total; }
    // Where the next batch starts.
    double nextValX() const { return m_received * m_stepX + m_minX; }

    double minX() const { return m_minX; }
    double maxX() const { return m_maxX; }
    double stepX() const { return m_stepX; }
    bool stepGiven() const { return m_stepGiven; }
    int total() const { return m_total; }
    int received() const { return m_received; }
    const QVector<double>& x() const { return m_x; }
    const QVector<double>& y() const { return m_y; }

private:
    bool m_valid = false;
    double m_minX = 0;
    double m_maxX = 0;
    double m_stepX = 0;
    bool m_stepGiven = false;
    int m_total = 0;
    int m_received = 0;
    QVector<double> m_x;
    QVector<double> m_y;
};
