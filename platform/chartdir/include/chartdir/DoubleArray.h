#pragma once

// A view of doubles owned by the caller: the library never copies the data,
// so the array must outlive the chart that was given it.
class DoubleArray {
public:
    DoubleArray() = default;
    DoubleArray(const double *data, int len) : data(data), len(data ? len : 0) {}

    const double *data = nullptr;
    int len = 0;
};
