#pragma once

#include "chartdir/LineLayer.h"

// Lines that hold each value until the next point and then step.
class StepLineLayer : public LineLayer {
public:
    bool isStep() const override { return true; }

private:
    friend class XYChart;
    explicit StepLineLayer(XYChart *chart) : LineLayer(chart) {}
};
