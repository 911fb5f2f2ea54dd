#pragma once

#include "chartdir/Layer.h"

class LineObj;

// Data sets drawn as lines joining their points; Chart::NoValue breaks a line.
class LineLayer : public Layer {
public:
    ~LineLayer() override;
    // The line of data set i (for InterLineLayer); null for no such data set.
    LineObj *getLine(int dataSet = 0);

    virtual bool isStep() const { return false; }

protected:
    friend class XYChart;
    explicit LineLayer(XYChart *chart);
    std::vector<std::unique_ptr<LineObj>> m_lines;
};
