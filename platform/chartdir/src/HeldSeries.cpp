/*
 * Looks up the value at a point index in sparse samples, each holding until the next, and derives
 * variants as changed copies that leave the original as it was.
 */
#include "chartdir/HeldSeries.h"

#include "chartdir/Chart.h"

HeldSeries HeldSeries::shifted(double offset) const
{
    HeldSeries s = *this;
    // A presence series yields its two fixed values, so the shift must go into both of them.
    if (s.m_presence) {
        s.m_whenValue += offset;
        s.m_whenMissing += offset;
    } else {
        s.m_offset += offset;
    }
    return s;
}

HeldSeries HeldSeries::presence(double whenValue, double whenMissing) const
{
    HeldSeries s = *this;
    s.m_presence = true;
    s.m_whenValue = whenValue;
    s.m_whenMissing = whenMissing;
    return s;
}

HeldSeries HeldSeries::nonZeroAsOne() const
{
    HeldSeries s = *this;
    s.m_nonZeroAsOne = true;
    return s;
}

int HeldSeries::sampleAtOrBefore(int i) const
{
    // Widened before adding, so that a large first index plus i cannot overflow.
    const long long target = static_cast<long long>(m_first) + i;
    int lo = 0;
    int hi = m_count;  // first sample with index > target
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (m_samples[mid].index <= target)
            lo = mid + 1;
        else
            hi = mid;
    }
    // With samples at 3 and 7, target 5 gives 0 and target 2 gives -1, meaning no sample yet.
    return lo - 1;
}

double HeldSeries::valueAt(int i) const
{
    const int k = sampleAtOrBefore(i);
    if (k < 0)
        return m_presence ? m_whenMissing : Chart::NoValue;
    return mapped(m_samples[k]);
}
