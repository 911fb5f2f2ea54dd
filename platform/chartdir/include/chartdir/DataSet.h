#pragma once

#include "chartdir/DoubleArray.h"
#include "chartdir/HeldSeries.h"

#include <string>

class Axis;
class Layer;

// One series of a layer: dense values (one per x value of the layer) or a
// held series, its colour and name and the y axis it is drawn against.
class DataSet {
public:
    const char *getDataName() const { return m_name.c_str(); }
    // The colour as given, or the automatic data colour of the palette (as
    // its 0xRRGGBB value, like a palette reference given).
    int getDataColor() const;
    void setDataColor(int color) { m_color = color; }
    // The value at point i; Chart::NoValue where there is none or i is out of range.
    double getValue(int i) const;
    // The plotted position at point i (the value: layers do not stack).
    double getPosition(int i) const { return getValue(i); }
    int getCount() const;
    Axis *getUseYAxis() const;
    void setUseYAxis(Axis *a) { m_axis = a; }

    bool isHeld() const { return m_held; }
    const HeldSeries &held() const { return m_heldSeries; }
    const DoubleArray &dense() const { return m_dense; }

private:
    friend class Layer;
    DataSet(Layer *layer, int autoIndex, int color, const char *name);

    Layer *m_layer;
    int m_autoIndex;
    int m_color;
    std::string m_name;
    bool m_held = false;
    DoubleArray m_dense;
    HeldSeries m_heldSeries;
    Axis *m_axis = nullptr;
};
