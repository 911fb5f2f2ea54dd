/*
 * Plans one load from a range and a step, then turns arriving batches into x/y pairs. A begin()
 * must succeed before take() accepts anything, and it starts from a default object, so a load
 * under way is discarded. The received count links the batches: it gives the index of the next x
 * and the number still wanted.
 */
#include "PLCGraph2DLoad.h"

#include "PLCStrState.h"
#include "PLCStructure.h"

#include <algorithm>
#include <cmath>

using namespace PLCItemNames;

bool PLCGraph2DLoad::begin(PLCStructure* graph)
{
    if (!graph) {
        *this = PLCGraph2DLoad();
        return false;
    }
    bool okMin = false;
    bool okMax = false;
    bool okStep = false;
    const double minX = graph->itemValue(MN_VALX).toDouble(&okMin);
    const double maxX = graph->itemValue(MX_VALX).toDouble(&okMax);
    const double stepX = graph->itemValue(STEPX).toDouble(&okStep);
    if (!okMin || !okMax) {
        *this = PLCGraph2DLoad();
        return false;
    }
    return begin(minX, maxX, okStep ? stepX : 0.0);
}

bool PLCGraph2DLoad::begin(double minX, double maxX, double stepX)
{
    *this = PLCGraph2DLoad();
    m_minX = minX;
    m_maxX = maxX;
    m_stepGiven = stepX > 0;
    m_stepX = m_stepGiven ? stepX : (maxX - minX) / 1000;
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(stepX) || maxX < minX
        || !std::isfinite(m_stepX))
        return false;

    // Without a step an empty range has no step at all (0 / 0 points).
    if (m_stepX <= 0)
        return false;
    // Rounding up covers a range that is no multiple of the step: 0 to 10 by 3 gives ceil(3.33) +
    // 1 = 5 points, the last at x = 12.
    const double count = std::ceil((maxX - minX) / m_stepX) + 1;
    if (!std::isfinite(count) || count > MaxPoints)
        return false;
    m_total = int(count);
    m_valid = true;
    m_x.reserve(m_total);
    m_y.reserve(m_total);
    return true;
}

int PLCGraph2DLoad::take(const QVariantList& values)
{
    if (!m_valid)
        return 0;
    // Surplus values are dropped: with 5 expected and 3 received, a batch of 4 yields 2.
    const int take = std::min(m_total - m_received, int(values.size()));
    for (int k = 0; k < take; ++k) {
        m_x.append((m_received + k) * m_stepX + m_minX);
        m_y.append(values.at(k).toDouble());
    }
    m_received += std::max(take, 0);
    return std::max(take, 0);
}
