// A program that crashes on purpose, in the way its first argument names, with
// the crash handlers of the program installed and its log going to the file
// named by the second argument. tst_crash runs it and reads the log.

#include "CrashReport.h"
#include "SEHThread.h"

#include <log4qt/logger.h>
#include <log4qt/rollingfileappender.h>
#include <log4qt/ttcclayout.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>

// The sanitizer must leave the crash signals to the program's own handlers, and
// its small signal stacks too: the report needs more room than they have.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
           "allow_user_segv_handler=1:use_sigaltstack=0:detect_leaks=0";
}

// Functions the test looks for by name in the report; kept out of line.
extern "C++" {

__attribute__((noinline, no_sanitize("undefined"))) void writeThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

volatile int gDepthLimit = -1; // never reached; keeps the recursion from being proven endless

__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    if (depth == gDepthLimit)
        return frame[0];
    return recurseForever(depth + 1) + frame[depth % 512];
}

__attribute__((noinline)) void throwUncaught()
{
    throw std::runtime_error("the child's uncaught exception");
}

} // extern "C++"

namespace {

// An appender that fails while it writes a crash report.
class FaultingAppender : public Log4Qt::Appender
{
protected:
    void append(const Log4Qt::LoggingEvent& event, const QString&) override
    {
        if (event.level == Log4Qt::Level::FATAL_INT)
            raise(SIGBUS);
    }
};

void runInWorker(SEHThread& thread, QObject& context, void (*work)())
{
    context.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&context, work, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_child <segv|overflow|throw|throw-main|unguarded|nested|abort|library-only> <log file>\n");
        return 2;
    }
    // Deliberate crashes leave no core files behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0);

    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[1];

    auto* layout = new Log4Qt::TTCCLayout(Log4Qt::TTCCLayout::ISO8601);
    layout->activateOptions();
    auto* file = new Log4Qt::RollingFileAppender(layout, QString::fromLocal8Bit(argv[2]), true);
    file->activateOptions();
    Log4Qt::Logger::rootLogger()->addAppender(file);
    if (mode == "nested")
        Log4Qt::Logger::rootLogger()->addAppender(new FaultingAppender);

    // "library-only": a process that only runs guarded worker threads, such as a
    // test; its other threads keep the handlers they had.
    if (mode != "library-only")
        installCrashHandlers("Kelmaris");
    Log4Qt::Logger::rootLogger()->info(QStringLiteral("crash_child %1 started").arg(QString::fromLatin1(mode)));

    SEHThread thread("Kelmaris");
    QObject context;
    if (mode == "segv")
        runInWorker(thread, context, writeThroughNull);
    else if (mode == "overflow")
        runInWorker(thread, context, [] { recurseForever(0); });
    else if (mode == "throw")
        runInWorker(thread, context, throwUncaught);
    else if (mode == "throw-main")
        throwUncaught();
    else if (mode == "unguarded")
        std::thread(writeThroughNull).join();
    else if (mode == "nested")
        writeThroughNull();
    else if (mode == "abort")
        runInWorker(thread, context, [] { std::abort(); });
    else if (mode == "library-only") {
        runInWorker(thread, context, [] {});
        std::thread(writeThroughNull).join();
    }
    else
        return 2;

    // A crash ends the process; this only runs when none came.
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(0); });
    const int rc = app.exec();
    thread.quit();
    thread.wait();
    return rc;
}
