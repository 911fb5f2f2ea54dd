#pragma once

#include "TalvexQtUtilsGlobal.h"

// Crash reports. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or an
// uncaught C++ exception writes one FATAL entry on the root logger: the module
// and function of the guard the thread runs under (see CrashGuard), the thread
// id, the code and a symbolic stack dump. The crash then goes on to the handler
// that was installed before ours, in the program the default action: the
// process dies by the signal (SIGABRT for an uncaught exception); a crash is
// never swallowed. A crash inside a report ends the process at once, and a
// report that hangs is ended by SIGALRM after 30 s.

// What a report is made of. For a signal `code` is the signal's number; for an
// uncaught C++ exception it is kUncaughtExceptionCode and the stack comes as
// `frames`, captured where std::terminate was called.
struct FaultInfo
{
    unsigned int code = 0;
    int signalNumber = 0;       // 0 for an uncaught C++ exception
    int signalCode = 0;         // si_code of the signal
    void* address = nullptr;    // si_addr: the faulting address
    void* context = nullptr;    // the faulting thread's ucontext_t, or null
    void* const* frames = nullptr;
    int frameCount = 0;
};

// The code an uncaught C++ exception reports, the one such exceptions have
// always carried in these reports.
constexpr unsigned int kUncaughtExceptionCode = 0xe06d7363u;

// Logs the report of `info` (null: the calling thread's stack, code 0) at FATAL
// on the root logger:
//   "Module: %s, Function: %s, Thread Id: %d\nStructured Exception %x"
// followed by "\n" and one line per frame when a dump could be made. Returns
// `result` unchanged.
TALVEXQTUTILS_EXPORT int logSException(const char* module, const char* function, const FaultInfo* info, int result);

// Installs the process-wide crash handlers (once) and guards the calling thread,
// the program's main thread, for the rest of the process: its crashes report
// `module` and "main", those of threads without a guard of their own `module`
// and "UnhandledException". The program's main calls it first thing.
TALVEXQTUTILS_EXPORT void installCrashHandlers(const char* module = "Kelmaris");

// Installs the signal handlers and the terminate handler once; later calls do
// nothing. CrashGuard calls it, so a guarded thread is covered on its own. Until
// installCrashHandlers() is called, crashes of threads without a guard are left
// to the handlers that were there before (a test framework's, a sanitizer's).
TALVEXQTUTILS_EXPORT void ensureCrashHandlers();

// The runtime's debug leak-report filter. The C runtime here has no debug
// report hook, so this only clears the remembered previous hook.
TALVEXQTUTILS_EXPORT void setFilterDebugHook();
