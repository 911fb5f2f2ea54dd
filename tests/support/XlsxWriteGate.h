#pragma once

// Holds the saving of an Excel workbook (XlsxWorkbook::write) at its start
// until the test's own thread has acted (see WorkerGate). A write on the
// gate's own thread is not held and is told by writtenOnThisThread(). Wants
// kelmaris_store (which brings kelmaris_xlsx) besides kelmaris_testsupport.

#include "WorkerGate.h"

#include <xlsx/XlsxWorkbook.h>

class XlsxWriteGate : public WorkerGate
{
public:
    explicit XlsxWriteGate(std::function<void()> action = nullptr)
        : WorkerGate(&XlsxWorkbook::setWriteHook, std::move(action))
    {
    }

    bool writtenOnThisThread() const { return reachedOnThisThread(); }
};
