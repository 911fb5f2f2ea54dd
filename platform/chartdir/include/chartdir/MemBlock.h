#pragma once

// Bytes produced by the chart (an encoded image); they belong to the chart
// and stay valid until the chart is changed, drawn again or deleted.
class MemBlock {
public:
    MemBlock() = default;
    MemBlock(const char *data, int len) : data(data), len(len) {}

    const char *data = nullptr;
    int len = 0;
};
