#include "DbFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

// The kelmaris program as a process: starts that must fail, the end of a run
// by a signal, and a crash of its main thread.

using namespace DbFixtures;

namespace {

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One run's own directories: data, settings and shipped files.
struct Run
{
    QTemporaryDir root;
    QString data() const { return root.filePath(QStringLiteral("data")); }
    QString config() const { return root.filePath(QStringLiteral("config")); }
    QString share() const { return root.filePath(QStringLiteral("share")); }
    QString database() const { return data() + QStringLiteral("/Data/Kelmaris.db3"); }
    QString log() const { return data() + QStringLiteral("/Log/log.txt"); }

    // The shipped files of the build, as far as `withModel` and
    // `withTemplate` ask.
    bool ship(bool withModel, bool withTemplate)
    {
        const QString from = qEnvironmentVariable("KELMARIS_SHARE_DIR", QStringLiteral(KELMARIS_TEST_SHARE_DIR));
        QDir().mkpath(share() + QStringLiteral("/Data"));
        bool ok = true;
        if (withModel)
            ok = ok && QFile::copy(from + QStringLiteral("/Data/KELMARIS_DBM_CS.xml"),
                                   share() + QStringLiteral("/Data/KELMARIS_DBM_CS.xml"));
        if (withTemplate)
            ok = ok && QFile::copy(from + QStringLiteral("/Data/Kelmaris.db3"), share() + QStringLiteral("/Data/Kelmaris.db3"));
        return ok;
    }
    void setLoggerLevel(const QString& level)
    {
        QDir().mkpath(config() + QStringLiteral("/Talvex"));
        QFile f(config() + QStringLiteral("/Talvex/Kelmaris.conf"));
        if (f.open(QIODevice::WriteOnly))
            f.write("[General]\nloggerLevel=" + level.toUtf8() + "\n");
    }
    void start(QProcess& process, const QString& asanOptions = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELMARIS_DATA_DIR"), data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("KELMARIS_SHARE_DIR"), share());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DEBUGINFOD_URLS"));
        if (!asanOptions.isEmpty())
            env.insert(QStringLiteral("ASAN_OPTIONS"), asanOptions);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KELMARIS_PROGRAM), {});
    }
};

bool mainThreadSleeps(pid_t pid)
{
    const QString stat = readFile(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    // "pid (comm) S ...": the state follows the command name's parenthesis.
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    return close > 0 && stat.mid(close + 2, 1) == QLatin1String("S");
}

bool finish(QProcess& process)
{
    // Generous: the sanitizer build starts slowly.
    if (process.waitForFinished(120000))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

} // namespace

class TestKelmarisRun : public QObject
{
    Q_OBJECT

private slots:
    void failedStart_data();
    void failedStart();
    void signalEndsRun_data();
    void signalEndsRun();
    void crashOnMainThread();
    void onePerDataDirectory();
    void lockNamingNoProcessTakenOver_data();
    void lockNamingNoProcessTakenOver();
};

void TestKelmarisRun::failedStart_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message"); // logged and written to stderr

    QTest::newRow("model missing") << "no-model" << "Loading of the DBM file failed.";
    QTest::newRow("database and template missing") << "no-template" << "The database file does not exist.";
    QTest::newRow("directory at the database path") << "directory" << "Connecting to the database failed.\r\n";
    QTest::newRow("file that is no database") << "garbage" << "Connecting to the database failed.\r\n";
    QTest::newRow("empty file, a copy cut short") << "empty" << "Kelmaris.db3\" is empty (0 bytes)";
    QTest::newRow("database that cannot be written") << "immutable" << "The database cannot be written.\r\n";
    QTest::newRow("database newer than the program")
        << "newer" << "This database needs a higher version of the application. (App. ver.: 1.1.0.1, Db. ver.: 1.1.0.2)";
}

// The program ends with -1 before it shows a window; the reason is in the
// log and, for whoever started it from a terminal, on stderr.
void TestKelmarisRun::failedStart()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);

    Run run;
    QVERIFY(run.root.isValid());
    QVERIFY(run.ship(setup != QLatin1String("no-model"), setup != QLatin1String("no-template")));
    QDir().mkpath(run.data() + QStringLiteral("/Data"));
    if (setup == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(run.database()));
    } else if (setup == QLatin1String("garbage")) {
        QFile f(run.database());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    } else if (setup == QLatin1String("empty")) {
        QFile f(run.database());
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("immutable")) {
        // It opens and reads well; only a write shows that it cannot be changed.
        QVERIFY(QFile::copy(run.share() + QStringLiteral("/Data/Kelmaris.db3"), run.database()));
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), run.database()}) != 0)
            QSKIP("chattr +i is not available here");
    } else if (setup == QLatin1String("newer")) {
        QVERIFY(QFile::copy(run.share() + QStringLiteral("/Data/Kelmaris.db3"), run.database()));
        Db db(run.database());
        QVERIFY(db.exec(QStringLiteral("UPDATE DBVersion SET Build = 2")));
    }

    QProcess kelmaris;
    run.start(kelmaris);
    const bool finished = finish(kelmaris);
    if (setup == QLatin1String("immutable"))
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), run.database()});
    QVERIFY(finished);
    QCOMPARE(kelmaris.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelmaris.exitCode(), 255);

    const QString log = readFile(run.log());
    QVERIFY2(log.contains(message), qPrintable(log));
    const QString err = QString::fromLocal8Bit(kelmaris.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Kelmaris did not start; the log is ") + run.log()), qPrintable(err));
    if (setup == QLatin1String("newer")) {
        Db db(run.database());
        QCOMPARE(db.rows(QStringLiteral("SELECT Build FROM DBVersion")), QStringList({"2"}));
    }
    if (setup == QLatin1String("empty")) {
        // Neither opened nor changed: no journal beside it, still empty.
        QCOMPARE(QFileInfo(run.database()).size(), qint64(0));
        QVERIFY(!QFileInfo::exists(run.database() + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(run.database() + QStringLiteral("-shm")));
    }
}

// A second program on the same data directory does not start; the lock of a
// program that died is taken over.
void TestKelmarisRun::onePerDataDirectory()
{
    Run run;
    QVERIFY(run.root.isValid());
    QVERIFY(run.ship(true, true));
    run.setLoggerLevel(QStringLiteral("DEBUG"));
    auto shown = [&run](int times) {
        return readFile(run.log()).count(QLatin1String("The main window is shown.")) >= times;
    };

    QProcess first;
    run.start(first);
    QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(1), 120000);

    QProcess second;
    run.start(second);
    QVERIFY(finish(second));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    const QString reason = QStringLiteral("Another Kelmaris (process %1) uses the data directory \"%2\".")
                               .arg(first.processId())
                               .arg(run.data());
    QVERIFY2(QString::fromLocal8Bit(second.readAllStandardError()).contains(reason), qPrintable(reason));
    QVERIFY(readFile(run.log()).contains(reason));
    QCOMPARE(first.state(), QProcess::Running);

    // The first one dies without a word: its lock stays behind.
    first.kill();
    QVERIFY(finish(first));
    QVERIFY(QFile::exists(run.data() + QStringLiteral("/Kelmaris.lock")));
    QProcess third;
    run.start(third);
    QVERIFY2(third.waitForStarted(), qPrintable(third.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(2), 120000);
    ::kill(pid_t(third.processId()), SIGTERM);
    QVERIFY(finish(third));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(!QFile::exists(run.data() + QStringLiteral("/Kelmaris.lock")));
}

void TestKelmarisRun::lockNamingNoProcessTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty, as after a power loss") << QByteArray();
    QTest::newRow("garbled") << QByteArray("\x7f\x00\xfe garbage\n\n", 13);
    QTest::newRow("process 0") << QByteArray("0\nhost\nkelmaris\n");
}

// A lock file that names no process keeps no start out: it is taken over,
// said in the log, and the program runs and ends as usual.
void TestKelmarisRun::lockNamingNoProcessTakenOver()
{
    QFETCH(QByteArray, content);
    Run run;
    QVERIFY(run.root.isValid());
    QVERIFY(run.ship(true, true));
    run.setLoggerLevel(QStringLiteral("DEBUG"));
    const QString lockFile = run.data() + QStringLiteral("/Kelmaris.lock");
    QVERIFY(QDir().mkpath(run.data()));
    {
        QFile f(lockFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }

    QProcess kelmaris;
    run.start(kelmaris);
    QVERIFY2(kelmaris.waitForStarted(), qPrintable(kelmaris.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(run.log()).contains(QLatin1String("The main window is shown.")) ||
                                 kelmaris.state() == QProcess::NotRunning,
                             120000);
    const QString log = readFile(run.log());
    QVERIFY2(log.contains(QStringLiteral("The lock file \"%1\" names no process; it is taken over.").arg(lockFile)),
             qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("process 0")), qPrintable(log));
    QCOMPARE(kelmaris.state(), QProcess::Running);
    QVERIFY(readFile(lockFile).startsWith(QString::number(kelmaris.processId()) + QLatin1Char('\n')));
    ::kill(pid_t(kelmaris.processId()), SIGTERM);
    QVERIFY(finish(kelmaris));
    QCOMPARE(kelmaris.exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile));
}

void TestKelmarisRun::signalEndsRun_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Started as scripts/run.sh starts it, on an old database and with the DEBUG
// level stored: it upgrades the database, logs its start, and a signal closes
// it with exit code 0.
void TestKelmarisRun::signalEndsRun()
{
    QFETCH(int, signalNumber);

    Run run;
    QVERIFY(run.root.isValid());
    QVERIFY(run.ship(true, true));
    QVERIFY(QDir().mkpath(run.data() + QStringLiteral("/Data")));
    {
        Db db(run.database());
        for (const QString& sql : eraStatements(Era0030))
            QVERIFY2(db.exec(sql), qPrintable(sql));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO DBVersion VALUES (0, 0, 3, 0)")));
    }
    run.setLoggerLevel(QStringLiteral("DEBUG"));

    QProcess kelmaris;
    run.start(kelmaris);
    QVERIFY2(kelmaris.waitForStarted(), qPrintable(kelmaris.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(run.log()).contains(QLatin1String("Application start-up (Version 1.1.0.1)")),
                             120000);
    // The version row is written once the upgrade has committed.
    QTRY_COMPARE_WITH_TIMEOUT(
        Db(run.database()).rows(QStringLiteral("SELECT Major || '.' || Minor || '.' || Release || '.' || Build FROM DBVersion")),
        QStringList({"1.1.0.1"}), 120000);

    ::kill(pid_t(kelmaris.processId()), signalNumber);
    QVERIFY(finish(kelmaris));
    QCOMPARE(kelmaris.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelmaris.exitCode(), 0);
    QVERIFY(readFile(run.log()).contains(
        QStringLiteral("Signal %1 received: closing the main window.").arg(signalNumber)));
}

// A fault on the program's main thread is reported under "main", and the
// process dies by it.
void TestKelmarisRun::crashOnMainThread()
{
    Run run;
    QVERIFY(run.root.isValid());
    QVERIFY(run.ship(true, true));
    run.setLoggerLevel(QStringLiteral("DEBUG"));

    QProcess kelmaris;
    run.start(kelmaris, QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                                       "allow_user_segv_handler=1:use_sigaltstack=0:detect_leaks=0"));
    QVERIFY2(kelmaris.waitForStarted(), qPrintable(kelmaris.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(run.log()).contains(QLatin1String("The main window is shown.")), 120000);
    // The report is made in the signal handler: the signal must find the
    // thread idle in the event loop, as a real fault never finds it inside
    // malloc. Sleeping three times in a row will do.
    // (Counted in a loop of its own: QTRY_VERIFY evaluates its condition
    // again after it held, which would count a fourth look.)
    const pid_t pid = pid_t(kelmaris.processId());
    int sleeping = 0;
    QElapsedTimer watchdog;
    watchdog.start();
    while (sleeping < 3 && watchdog.elapsed() < 120000) {
        sleeping = mainThreadSleeps(pid) ? sleeping + 1 : 0;
        if (sleeping < 3)
            QTest::qWait(50);
    }
    QVERIFY(sleeping >= 3);

    QCOMPARE(::syscall(SYS_tgkill, pid, pid, SIGSEGV), 0L);
    QVERIFY(finish(kelmaris));
    QCOMPARE(kelmaris.exitStatus(), QProcess::CrashExit);
    QCOMPARE(kelmaris.exitCode(), int(SIGSEGV));
    const QString log = readFile(run.log()) + QString::fromLocal8Bit(kelmaris.readAllStandardError());
    QVERIFY2(QRegularExpression(QStringLiteral("FATAL root - Module: Kelmaris, Function: main, Thread Id: %1\n"
                                               "Structured Exception b\n")
                                    .arg(pid))
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
}

QTEST_GUILESS_MAIN(TestKelmarisRun)

#include "tst_kelmarisrun.moc"
