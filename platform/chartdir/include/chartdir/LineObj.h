#pragma once

class DataSet;
class Layer;

// The line of one data set of a line layer, for InterLineLayer.
class LineObj {
public:
    Layer *layer() const { return m_layer; }
    DataSet *dataSet() const { return m_dataSet; }

private:
    friend class LineLayer;
    LineObj(Layer *layer, DataSet *ds) : m_layer(layer), m_dataSet(ds) {}
    Layer *m_layer;
    DataSet *m_dataSet;
};
