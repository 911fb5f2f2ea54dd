#pragma once

#include "chartdir/Chart.h"

#include <cstdint>

// One sample of a held series: from the x index `index` on, the series holds
// `value` until the next sample; a gap sample breaks the series there until
// the next sample. Twelve bytes: long runs hold millions of them, so the
// gap flag shares the index's word (indexes stay below 2^30) and the value
// is aligned to 4 bytes only.
#pragma pack(push, 4)
struct HeldSample {
    std::int32_t index : 31;
    bool gap : 1;
    double value;

    HeldSample() : index(0), gap(false), value(0) {}
    HeldSample(std::int32_t i, bool g, double v) : index(i), gap(g), value(v) {}
};
#pragma pack(pop)
static_assert(sizeof(HeldSample) == 12, "HeldSample is packed into 12 bytes");

// A series given sparsely over a layer's x data: samples in ascending index
// order (a view of the caller's array, never copied), where index is counted
// in the caller's full x array and the layer's x data starts at firstIndex of
// it. A point before the first sample, or after a gap, has no value. The
// chart derives the held values and breaks while drawing, so a series of a
// few samples over millions of x values costs memory only for the samples.
class HeldSeries {
public:
    HeldSeries() = default;
    HeldSeries(const HeldSample *samples, int count, int firstIndex = 0)
        : m_samples(samples), m_count(samples ? count : 0), m_first(firstIndex) {}

    // The same series with offset added to every value.
    HeldSeries shifted(double offset) const;
    // A series of two levels over the same points: whenValue where this series
    // has a value, whenMissing where it has none.
    HeldSeries presence(double whenValue, double whenMissing) const;
    // The same series with every non-zero value as 1 (before any offset):
    // a state drawn as a bar of one unit whatever its value.
    HeldSeries nonZeroAsOne() const;

    // The value at point i of the layer's x data (Chart::NoValue for none).
    double valueAt(int i) const;

    const HeldSample *samples() const { return m_samples; }
    int sampleCount() const { return m_count; }
    int firstIndex() const { return m_first; }
    bool isPresence() const { return m_presence; }
    bool isNonZeroAsOne() const { return m_nonZeroAsOne; }
    double offset() const { return m_offset; }
    double whenValue() const { return m_whenValue; }
    double whenMissing() const { return m_whenMissing; }

    // The position of the last sample at or before point i (-1 for none).
    int sampleAtOrBefore(int i) const;
    // The value a sample stands for after shift or presence mapping.
    double mapped(const HeldSample &s) const
    {
        const bool has = !s.gap && s.value != Chart::NoValue;
        if (m_presence)
            return has ? m_whenValue : m_whenMissing;
        if (!has)
            return Chart::NoValue;
        return (m_nonZeroAsOne ? (s.value != 0 ? 1.0 : 0.0) : s.value) + m_offset;
    }
    // Whether two series are views of the same samples over the same points.
    bool sameSamples(const HeldSeries &o) const
    {
        return m_samples == o.m_samples && m_count == o.m_count && m_first == o.m_first;
    }

private:
    const HeldSample *m_samples = nullptr;
    int m_count = 0;
    int m_first = 0;
    bool m_presence = false;
    bool m_nonZeroAsOne = false;
    double m_offset = 0;
    double m_whenValue = 0;
    double m_whenMissing = 0;
};
