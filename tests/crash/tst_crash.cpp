/*
 * Checks the crash reports from two sides. Real crashes happen in a separate process, crash_child,
 * because the signal would end the test program itself: a data row names the way to crash, the
 * child dies of it, and the test compares the signal and the log left behind with the row. The
 * other tests call the logging, stack dump and guard code directly in this process. Some of them
 * change process-wide state, namely the root logger's appenders and the environment, and put it
 * back before they end.
 */
#include "CrashGuard.h"
#include "CrashReport.h"
#include "SEHThread.h"
#include "StackDump.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>
#include <log4qt/logmanager.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>

// A function for a dump to name; its address is a known frame.
__attribute__((noinline)) void writeMarker()
{
    // An empty volatile asm counts as a side effect, so the optimizer cannot treat the function as
    // doing nothing.
    asm volatile("");
}

// Exposes the protected parts of the dump.
class TestableStackDump : public StackDump
{
public:
    using StackDump::getSymbolSearchPath;
};

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is no test of
// its own but supplies the rows for the slot it is named after, so crashReport starts one child
// per row.
class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void crashReport_data();
    void crashReport();

    void logSExceptionFormat();
    void dumpSkipAndCount();
    void symbolSearchPath();
    void bareName_data();
    void bareName();
    void sehThreadSleeps();
};

// The %1 in a header marks where the thread id stands and is never filled in; crashReport splits
// the text there. The code after "Structured Exception" is hexadecimal: SIGSEGV is 11 on Linux and
// shows as b, SIGABRT is 6. An uncaught exception has a code of its own, although the process
// still ends by SIGABRT.
void TestCrash::crashReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("header");   // exact text of the report's first two lines
    QTest::addColumn<QString>("firstFrame"); // pattern of the first frame line

    // Matches a source position such as "crash_child.cpp(34) + 7". The line number stays open, so
    // edits to the child do not break the rows.
    const QString place = QStringLiteral("crash_child\\.cpp\\(\\d+\\) \\+ \\d+");
    QTest::newRow("null pointer in SEHThread")
        << "segv" << int(SIGSEGV) << "Module: Kelmaris, Function: SEHThread::run, Thread Id: %1\nStructured Exception b"
        << QStringLiteral("^crash_child, writeThroughNull, %1$").arg(place);
    QTest::newRow("stack overflow in SEHThread")
        << "overflow" << int(SIGSEGV) << "Module: Kelmaris, Function: SEHThread::run, Thread Id: %1\nStructured Exception b"
        << QStringLiteral("^crash_child, recurseForever, %1$").arg(place);
    QTest::newRow("uncaught exception in SEHThread")
        << "throw" << int(SIGABRT) << "Module: Kelmaris, Function: SEHThread::run, Thread Id: %1\nStructured Exception e06d7363"
        << QString(); // Qt's event loop has unwound the throwing frames
    QTest::newRow("uncaught exception in main")
        << "throw-main" << int(SIGABRT) << "Module: Kelmaris, Function: main, Thread Id: %1\nStructured Exception e06d7363"
        << QStringLiteral("^libstdc\\+\\+\\.so[.\\d]*, ");
    QTest::newRow("null pointer in an unguarded thread")
        << "unguarded" << int(SIGSEGV)
        << "Module: Kelmaris, Function: UnhandledException, Thread Id: %1\nStructured Exception b"
        << QStringLiteral("^crash_child, writeThroughNull, %1$").arg(place);
    // The child's extra appender raises SIGBUS while the FATAL event is written. The process must
    // still die by the first signal, SIGSEGV, and the log must hold the report of that first
    // fault.
    QTest::newRow("fault while reporting")
        << "nested" << int(SIGSEGV) << "Module: Kelmaris, Function: main, Thread Id: %1\nStructured Exception b"
        << QStringLiteral("^crash_child, writeThroughNull, %1$").arg(place);
    // The character class after ".so" accepts version suffixes, so both libc.so and libc.so.6
    // match.
    QTest::newRow("abort in SEHThread")
        << "abort" << int(SIGABRT) << "Module: Kelmaris, Function: SEHThread::run, Thread Id: %1\nStructured Exception 6"
        << QStringLiteral("^libc\\.so[.\\d]*, ");
    // An empty header means that no report may appear, though the child still dies by the signal.
    QTest::newRow("unguarded thread, handlers not installed for the process")
        << "library-only" << int(SIGSEGV) << QString() << QString();
}

// The child dies by the signal, never with an exit code, and its log holds the
// report: the exact header, then symbolized frames, the faulting one first.
void TestCrash::crashReport()
{
    QFETCH(QString, mode);
    QFETCH(int, signal);
    QFETCH(QString, header);
    QFETCH(QString, firstFrame);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Nothing here creates the Log directory, so the child's file appender has to do it.
    const QString logPath = dir.filePath(QStringLiteral("Log/log.txt"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment takes precedence over the defaults built into the child, so this replaces
    // any options inherited from the test run that would let the sanitizer take the crash signals.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                              "allow_user_segv_handler=1:use_sigaltstack=0:detect_leaks=0"));
    // With this variable set, a symbolizer that supports debuginfod may fetch debug information
    // over the network, which would make the run slow and dependent on servers.
    env.remove(QStringLiteral("DEBUGINFOD_URLS"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CRASH_CHILD_PATH), {mode, logPath});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // Generous: sanitizer builds symbolize slowly. A hang ends here too.
    if (!child.waitForFinished(120000)) {
        // QFAIL leaves the function, so the child is killed and waited for first.
        child.kill();
        child.waitForFinished();
        QFAIL("the crashing child did not end");
    }
    // On Unix QProcess gives the signal number as the exit code of a crashed process. The status
    // is checked first because a normal exit also has a code: the child returns 2 for an unknown
    // mode and 0 when no crash came within 30 seconds.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), signal);

    QFile file(logPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(logPath));
    const QString log = QString::fromUtf8(file.readAll());
    if (header.isEmpty()) {
        QVERIFY2(!log.contains(QLatin1String("Structured Exception")), qPrintable(log));
        return;
    }

    // "<date> [<thread>] FATAL root - Module: ..." : the report starts mid-line.
    const QStringList headerParts = header.split(QStringLiteral("%1"));
    // The fixed parts are escaped and digits are allowed between them. The line feed at the end
    // makes the code match in full: b does not match a longer code that begins with b.
    const QRegularExpression headerRe(QRegularExpression::escape(headerParts.at(0)) + QStringLiteral("\\d+")
                                      + QRegularExpression::escape(headerParts.at(1)) + QStringLiteral("\n"));
    const QRegularExpressionMatch m = headerRe.match(log);
    QVERIFY2(m.hasMatch(), qPrintable(log));
    // A second fault during reporting must not add a second report.
    QCOMPARE(log.count(QStringLiteral("Structured Exception")), 1);

    // The frames: every line up to the end of the log, "module, symbol, place".
    const QStringList frames = log.mid(m.capturedEnd()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(frames.size() >= 2, qPrintable(log));
    // The place may be missing, as for a library without debug information, but the comma and
    // space before it stay: "libc.so.6, abort, " matches. The symbol may itself contain commas,
    // for instance between template arguments.
    const QRegularExpression frameRe(QStringLiteral("^[^,]+, [^,]+.*, (\\S+\\(\\d+\\) \\+ \\d+)?$"));
    for (const QString& frame : frames)
        QVERIFY2(frameRe.match(frame).hasMatch(), qPrintable(frame));
    if (!firstFrame.isEmpty())
        QVERIFY2(QRegularExpression(firstFrame).match(frames.first()).hasMatch(), qPrintable(log));

    if (mode == QLatin1String("segv") || mode == QLatin1String("overflow")) {
        // The guard's own frame, named from the library's debug information.
        const QRegularExpression runFrame(
            QStringLiteral("^libTalvexQtUtils\\.so[.\\d]*, SEHThread::run, SEHThread\\.cpp\\(\\d+\\) \\+ \\d+$"));
        bool found = false;
        for (const QString& frame : frames)
            found = found || runFrame.match(frame).hasMatch();
        // After a stack overflow a great many recurseForever frames lie between the fault and the
        // guard, so that row passes without the guard's frame.
        QVERIFY2(found || mode == QLatin1String("overflow"), qPrintable(log));
    }
    if (mode.startsWith(QLatin1String("throw")))
        QVERIFY2(log.contains(QStringLiteral(
                     "Uncaught exception of type std::runtime_error: the child's uncaught exception")),
                 qPrintable(log));
}

// A report of the calling thread's own stack: the exact header, one line per
// frame, no trailing line feed; the result is handed back unchanged.
void TestCrash::logSExceptionFormat()
{
    auto* list = new Log4Qt::ListAppender;
    Log4Qt::Logger::rootLogger()->addAppender(list);
    FaultInfo info;
    info.code = 0xc0000005u;
    void* frames[] = {reinterpret_cast<char*>(&writeMarker) + 1, nullptr};
    info.frames = frames;
    // The closing null is not counted, so the report gets exactly one frame line.
    info.frameCount = 1;
    QCOMPARE(logSException("Kelmaris", "main", &info, 7), 7);
    Log4Qt::Logger::rootLogger()->removeAppender(list);
    const QList<Log4Qt::LoggingEvent> events = list->list();
    delete list;

    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().level, Log4Qt::Level(Log4Qt::Level::FATAL_INT));
    const QStringList lines = events.first().message.split(QLatin1Char('\n'));
    // Two header lines and one frame; a trailing line feed would add an empty fourth entry.
    QCOMPARE(lines.size(), 3);
    QVERIFY(QRegularExpression(QStringLiteral("^Module: Kelmaris, Function: main, Thread Id: \\d+$")).match(lines.at(0)).hasMatch());
    QCOMPARE(lines.at(1), QStringLiteral("Structured Exception c0000005"));
    // A return address one past the function's first byte still names it.
    QVERIFY2(QRegularExpression(QStringLiteral("^tst_crash, writeMarker, tst_crash\\.cpp\\(\\d+\\) \\+ \\d+$")).match(lines.at(2)).hasMatch(),
             qPrintable(lines.at(2)));
}

// skip and count select frames of the full dump; a skip past the end gives an
// empty text, yet the walk ran.
__attribute__((noinline)) static void dumpTwice(QString& full, QString& part, int skip, int count)
{
    // Both walks start from this one function, so the frames of its callers are the same in both
    // and can be compared as text.
    StackDump& dump = StackDump::instance();
    QCOMPARE(dump.createStackDump(full, 0, INT_MAX), 1);
    QCOMPARE(dump.createStackDump(part, skip, count), 1);
}

void TestCrash::dumpSkipAndCount()
{
    QString full;
    QString part;
    dumpTwice(full, part, 3, 3); // frames 0-2 differ between the two calls
    const QStringList all = full.split(QLatin1Char('\n'));
    // The comparison below takes frames 3, 4 and 5, so at least six are needed.
    QVERIFY(all.size() > 5);
    QVERIFY(!full.endsWith(QLatin1Char('\n')));
    // The first frames lie inside the dump (behind a sanitizer's interceptor).
    QVERIFY2(all.at(0).contains(QLatin1String("StackDump::createStackDump"))
                 || all.at(1).contains(QLatin1String("StackDump::createStackDump")),
             qPrintable(full));
    QCOMPARE(part.split(QLatin1Char('\n')), all.mid(3, 3));

    // part still holds three lines from the first round, so this also shows that a dump replaces
    // the old text.
    dumpTwice(full, part, 100000, 3);
    QVERIFY(part.isEmpty());
}

void TestCrash::symbolSearchPath()
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore loop below relies on that difference.
    const QByteArray saved[] = {qgetenv("_NT_SYMBOL_PATH"), qgetenv("_NT_ALTERNATE_SYMBOL_PATH"), qgetenv("SYSTEMROOT")};
    const char* names[] = {"_NT_SYMBOL_PATH", "_NT_ALTERNATE_SYMBOL_PATH", "SYSTEMROOT"};
    const QString cwd = QDir::currentPath();
    // Resolves the link to the running program and drops the last path part: "/a/b/tst_crash"
    // becomes "/a/b".
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    TestableStackDump dump;
    QString path;

    for (const char* name : names)
        qunsetenv(name);
    qputenv("_NT_ALTERNATE_SYMBOL_PATH", ""); // set but empty adds nothing either
    dump.getSymbolSearchPath(path);
    QCOMPARE(path, cwd + QLatin1Char(';') + programDir);

    qputenv("_NT_SYMBOL_PATH", "/sym/a");
    qputenv("_NT_ALTERNATE_SYMBOL_PATH", "/sym/b");
    qputenv("SYSTEMROOT", "/sym/c");
    // path still holds the first result, which must be replaced and not extended.
    dump.getSymbolSearchPath(path);
    QCOMPARE(path, QStringList({cwd, programDir, "/sym/a", "/sym/b", "/sym/c"}).join(QLatin1Char(';')));

    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

// The bare name loses the return type, the parameter list and whatever follows it, but keeps
// scopes and template arguments. "void ns::f<int>(int)" loses "void " and "(int)". Not every
// parenthesis opens the parameters: those in "(anonymous namespace)", "{lambda()#1}" and the name
// "operator()" must stay, so cutting at the first one would be wrong.
void TestCrash::bareName_data()
{
    QTest::addColumn<QString>("demangled");
    QTest::addColumn<QString>("bare");
    QTest::newRow("plain") << "writeThroughNull()" << "writeThroughNull";
    QTest::newRow("member const") << "SEHThread::run() const" << "SEHThread::run";
    QTest::newRow("parameters") << "QString::arg(int, int, int, QChar) const" << "QString::arg";
    QTest::newRow("template with return type") << "void ns::f<int>(int)" << "ns::f<int>";
    QTest::newRow("anonymous namespace") << "(anonymous namespace)::onCrashSignal(int, siginfo_t*, void*)"
                                          << "(anonymous namespace)::onCrashSignal";
    QTest::newRow("lambda") << "main::{lambda()#1}::operator()() const" << "main::{lambda()#1}::operator()";
    QTest::newRow("clone") << "recurseForever(int) [clone .cold]" << "recurseForever";
    QTest::newRow("operator") << "QString::operator+=(QChar)" << "QString::operator+=";
    QTest::newRow("no parameters at all") << "gDepthLimit" << "gDepthLimit";
}

void TestCrash::bareName()
{
    QFETCH(QString, demangled);
    QFETCH(QString, bare);
    QCOMPARE(StackDump::bareName(demangled), bare);
}

// The static sleeps block the calling thread; a guarded thread runs its event
// loop and ends normally.
void TestCrash::sehThreadSleeps()
{
    SEHThread thread("Kelmaris");
    QCOMPARE(thread.name(), "Kelmaris");
    QObject context;
    context.moveToThread(&thread);
    thread.start(QThread::LowPriority);
    QString module;
    QString function;
    // The lambda runs in the worker, where context lives, and the blocking connection holds this
    // thread until it has finished. That is why it may capture locals by reference and why module
    // and function can be read afterwards without a lock.
    QMetaObject::invokeMethod(&context, [&] {
        const char* m = nullptr;
        const char* f = nullptr;
        if (CrashGuard::current(m, f)) {
            module = QString::fromLatin1(m);
            function = QString::fromLatin1(f);
        }
        SEHThread::msleep(5);
        SEHThread::usleep(1000);
    }, Qt::BlockingQueuedConnection);
    // The thread must have ended before the locals go out of scope, since destroying a running
    // QThread aborts the program.
    thread.quit();
    QVERIFY(thread.wait(60000));
    QCOMPARE(module, QStringLiteral("Kelmaris"));
    QCOMPARE(function, QStringLiteral("SEHThread::run"));
    const char* m = nullptr;
    const char* f = nullptr;
    QVERIFY(!CrashGuard::current(m, f)); // this thread has no guard
}

// No test here needs a window, so a QCoreApplication is enough and the program runs without a
// display.
QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
