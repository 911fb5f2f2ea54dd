#include "CrashReport.h"

#include "CrashGuard.h"
#include "StackDump.h"

#include <log4qt/logger.h>
#include <log4qt/rollingfileappender.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <mutex>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));

// A report that takes longer than this is stuck (a lock held by the faulting
// code, say); SIGALRM then ends the process.
constexpr unsigned kReportWatchdogSeconds = 30;

std::once_flag gInstallOnce;
struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;

// Set by installCrashHandlers: crashes of threads without a guard are reported too.
std::atomic<bool> gWholeProcess{false};
std::atomic<const char*> gUnhandledModule{"Kelmaris"};
const char* const kUnhandledFunction = "UnhandledException";

// The thread whose report is running (0: none) and the signal it reports.
std::atomic<pid_t> gReportingThread{0};
std::atomic<int> gReportSignal{0};

// The remembered debug report hook of the C runtime; there is none here.
void* gPreviousReportHook = nullptr;

pid_t currentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

int signalIndex(int sig)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig)
            return i;
    return -1;
}

void unblock(int sig)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by `sig` with its default action.
[[noreturn]] void dieBy(int sig)
{
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    unblock(sig);
    raise(sig);
    // Only a signal that something keeps blocked gets here.
    _exit(128 + sig);
}

// Enters the report of a crash on the calling thread. A crash inside a report
// that runs on this thread ends the process at once by the first report's
// signal; one on another thread waits for the running report, which ends the
// process.
void enterReport(int sig)
{
    const pid_t self = currentThreadId();
    pid_t expected = 0;
    if (!gReportingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            dieBy(gReportSignal.load() ? gReportSignal.load() : sig);
        for (unsigned i = 0; i < kReportWatchdogSeconds * 10 + 50; ++i) {
            const timespec pause{0, 100 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        dieBy(sig);
    }
    gReportSignal.store(sig);

    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGALRM, &dfl, nullptr);
    unblock(SIGALRM);
    alarm(kReportWatchdogSeconds);

    // Debug information is only looked up on this machine: no downloads while
    // the process is going down.
    unsetenv("DEBUGINFOD_URLS");
}

// The names a crash on the calling thread reports. False when the thread has
// no guard and the program has not asked for every thread to be covered: the
// crash then goes on unreported to whatever handled it before (a test
// framework's or a sanitizer's handler, in processes that only run guarded
// worker threads).
bool guardNames(const char*& module, const char*& function)
{
    if (CrashGuard::current(module, function))
        return true;
    module = gUnhandledModule.load();
    function = kUnhandledFunction;
    return gWholeProcess.load();
}

void flushLog()
{
    const auto appenders = Log4Qt::Logger::rootLogger()->appenders();
    for (Log4Qt::Appender* appender : appenders) {
        if (auto* file = dynamic_cast<Log4Qt::RollingFileAppender*>(appender))
            file->flush();
    }
    std::fflush(stderr);
}

// Passes a crash on. A handler that was there before ours (a sanitizer's, a
// test framework's) gets it next; otherwise the default action ends the
// process by the signal.
void passOn(int sig, const siginfo_t* info)
{
    const int index = signalIndex(sig);
    if (index < 0)
        dieBy(sig);
    const struct sigaction& previous = gPrevious[index];
    const bool chain = (previous.sa_flags & SA_SIGINFO)
                           ? previous.sa_sigaction != nullptr
                           : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
    if (!chain)
        dieBy(sig);
    sigaction(sig, &previous, nullptr);
    // A fault raised by the processor happens again when the handler returns,
    // and then reaches the previous handler with its own details.
    if (info && info->si_code > 0 && sig != SIGABRT)
        return;
    unblock(sig);
    raise(sig);
    dieBy(sig);
}

void onCrashSignal(int sig, siginfo_t* info, void* context)
{
    const char* module = nullptr;
    const char* function = nullptr;
    if (!guardNames(module, function)) {
        passOn(sig, info);
        return;
    }
    enterReport(sig);

    FaultInfo fault;
    fault.code = static_cast<unsigned>(sig);
    fault.signalNumber = sig;
    fault.signalCode = info ? info->si_code : 0;
    fault.address = info ? info->si_addr : nullptr;
    fault.context = context;
    logSException(module, function, &fault, 0);
    flushLog();
    passOn(sig, info);
}

QString currentExceptionText()
{
    QString type = QStringLiteral("unknown type");
    if (const std::type_info* t = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* name = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
        type = QString::fromLatin1(status == 0 && name ? name : t->name());
        std::free(name);
    }
    QString what;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
    } else {
        return QStringLiteral("std::terminate called without an active exception");
    }
    return what.isEmpty() ? QStringLiteral("Uncaught exception of type %1").arg(type)
                          : QStringLiteral("Uncaught exception of type %1: %2").arg(type, what);
}

[[noreturn]] void onTerminate()
{
    const char* module = nullptr;
    const char* function = nullptr;
    if (!guardNames(module, function)) {
        if (gPreviousTerminate)
            gPreviousTerminate();
        std::abort();
    }
    enterReport(SIGABRT);
    void* frames[256];
    const int n = backtrace(frames, 256);
    // The dump starts with the code that called std::terminate: skip this
    // handler and what a sanitizer puts in front of it.
    int first = 0;
    void* const caller = __builtin_return_address(0);
    for (int i = 0; i < n; ++i) {
        if (frames[i] == caller) {
            first = i;
            break;
        }
    }

    Log4Qt::Logger::rootLogger()->fatal(currentExceptionText());
    FaultInfo fault;
    fault.code = kUncaughtExceptionCode;
    fault.frames = frames + first;
    fault.frameCount = n - first;
    logSException(module, function, &fault, 0);
    flushLog();
    dieBy(SIGABRT);
}

void installOnce()
{
    // Loads the unwinder now: the first backtrace() allocates and opens a library.
    void* warm[4];
    backtrace(warm, 4);

    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action{};
        action.sa_sigaction = onCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &gPrevious[i]);
    }
    gPreviousTerminate = std::set_terminate(onTerminate);
}

} // namespace

int logSException(const char* module, const char* function, const FaultInfo* info, int result)
{
    QString dump;
    StackDump::instance().createStackDump(info, dump);
    QString text = QString::asprintf("Module: %s, Function: %s, Thread Id: %d\nStructured Exception %x",
                                     module ? module : "", function ? function : "",
                                     static_cast<int>(currentThreadId()), info ? info->code : 0u);
    if (!dump.isEmpty())
        text += QLatin1Char('\n') + dump;
    Log4Qt::Logger::rootLogger()->fatal(text);
    return result;
}

void ensureCrashHandlers()
{
    std::call_once(gInstallOnce, installOnce);
}

void installCrashHandlers(const char* module)
{
    if (module)
        gUnhandledModule.store(module);
    gWholeProcess.store(true);
    ensureCrashHandlers();
    // The main thread's guard lasts as long as the process.
    static CrashGuard* mainGuard = new CrashGuard(module ? module : "Kelmaris", "main");
    Q_UNUSED(mainGuard);
}

void setFilterDebugHook()
{
    gPreviousReportHook = nullptr;
}
