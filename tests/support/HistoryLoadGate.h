#pragma once

// Holds the reading of a stored history (PLCHistoryDbReader) as a group's
// rows are about to be selected, until the test's own thread has acted (see
// WorkerGate): the action shows that this thread served its events during
// the query. Only the first selection is held. Wants kelmaris_store besides
// kelmaris_testsupport.

#include "WorkerGate.h"

#include "PLCHistoryDbReader.h"

class HistoryLoadGate : public WorkerGate
{
public:
    explicit HistoryLoadGate(std::function<void()> action = nullptr)
        : WorkerGate(&PLCHistoryDbReader::setSelectHook, std::move(action))
    {
    }
};
