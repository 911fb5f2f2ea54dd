#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <cstddef>

// Puts the calling thread under the crash handlers for the guard's lifetime: a
// crash on it is reported with the guard's module and function, and it gets an
// alternate signal stack of its own, so that even a stack overflow is reported.
// Guards nest; the innermost one names the report. Create and destroy a guard on
// the same thread, in the usual stack order.
class TALVEXQTUTILS_EXPORT CrashGuard
{
public:
    // Neither text is copied; both must outlive the guard (literals do).
    CrashGuard(const char* module, const char* function);
    ~CrashGuard();

    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;

    // The innermost guard of the calling thread; false when it has none.
    static bool current(const char*& module, const char*& function);

private:
    const char* mPrevModule;
    const char* mPrevFunction;
    void* mAltStack = nullptr;      // our mapping, guard page included
    std::size_t mAltSize = 0;
    void* mPrevAltStack = nullptr;  // the alternate stack we replaced
    std::size_t mPrevAltSize = 0;
    int mPrevAltFlags = 0;
};
