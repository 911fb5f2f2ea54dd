#pragma once

#include "PLCStrState.h"

// A value the user edits (the TP_ kinds): a state with lower and upper limits
// ("MN_VAL", "MX_VAL"), the "ITM_VIS" word of offered enumeration positions,
// and the check of an edited value before the views write it.
class PLCStrParam : public PLCStrState
{
    Q_OBJECT
    Q_PROPERTY(QVariant valueMin READ valueMin WRITE setValueMin NOTIFY valueMinChanged)
    Q_PROPERTY(QVariant valueMax READ valueMax WRITE setValueMax NOTIFY valueMaxChanged)
    Q_PROPERTY(ushort itmVis READ itmVis WRITE setItmVis NOTIFY itmVisChanged)

public:
    PLCStrParam(PLC* plc, Enums::SymbTypes type);

    void setItemValue(const QString& itemName, QVariant value, bool toPLC = true, bool* changed = nullptr,
                      bool fromPLC = false) override;

    QVariant valueMin() const;
    QVariant valueMax() const;
    void setValueMin(const QVariant& value);
    void setValueMax(const QVariant& value);
    ushort itmVis() const;
    void setItmVis(ushort itmVis);

    // Whether `candidate` may be written: within the inclusive limits that are
    // set (numbers, times, dates; reals after rounding to the precision), or
    // not longer than the "VAL" item's string size for texts.
    bool isValueValid(const QVariant& candidate) const;

signals:
    void valueMinChanged(QVariant valueMin);
    void valueMaxChanged(QVariant valueMax);
    void itmVisChanged(ushort itmVis);
};
