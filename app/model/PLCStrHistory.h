#pragma once

#include "PLCStructure.h"

class PLCStrHistoryHead;

// The layout of one event and alarm history record: the nested "Head" and one
// nested structure per recorded value. The controller keeps one as its history
// record template; the history reader moves it along the history memory.
class PLCStrHistory : public PLCStructure
{
    Q_OBJECT

public:
    // Always of kind T_HISTORY; `type` is accepted for the structure factory.
    explicit PLCStrHistory(PLC* plc, Enums::SymbTypes type = Enums::T_HISTORY);

    // The nested "Head", or null.
    PLCStrHistoryHead* head() const;

    // The file's name, "_" and the head's signature; the bare name without head.
    QString name() const override;
    bool addStructure(PLCStructure* structure) override;
};
