#pragma once

#include "PLCStrParam.h"

// A week time program: the "VAL" item is an array holding one entry per
// quarter-hour of the week (672 booleans, day d and quarter q at
// (d - 1) * 96 + q). Shown as an empty text; every candidate is valid.
class PLCStrParamTP_T_PROG : public PLCStrParam
{
    Q_OBJECT

public:
    PLCStrParamTP_T_PROG(PLC* plc, Enums::SymbTypes type);

    // Element by element, as integers; programs of different lengths differ.
    PLCStrState::CompareResults compareResult() const override;
};
