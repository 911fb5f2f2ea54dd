#pragma once

#include "chartdir/Layer.h"

class LineObj;

// Fills the area between two lines: color12 where the first lies above the
// second, color21 where it lies below; nothing where either has no value.
class InterLineLayer : public Layer {
public:
    LineObj *line1() const { return m_line1; }
    LineObj *line2() const { return m_line2; }
    int color12() const { return m_color12; }
    int color21() const { return m_color21; }

private:
    friend class XYChart;
    InterLineLayer(XYChart *chart, LineObj *l1, LineObj *l2, int c12, int c21)
        : Layer(chart), m_line1(l1), m_line2(l2), m_color12(c12), m_color21(c21) {}
    LineObj *m_line1;
    LineObj *m_line2;
    int m_color12;
    int m_color21;
};
