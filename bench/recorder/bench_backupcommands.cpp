// How long creating and deleting a backup block the GUI thread while another
// connection holds the database locked. A controller on the simulator with
// `structures` states; a second connection takes an exclusive lock, and
// 200 ms into it the command runs on this (the GUI) thread:
//
//   backup   a complete backup of the states       stored after the lock, or
//                                                  refused after the busy timeout
//   delete   deleting the backups made so far      deleted after the lock, or
//                                                  refused after the busy timeout
//
// For a lock of 2 s and one of `long` s (beyond the connection's busy timeout
// of 10 s) it prints the longest time the GUI thread's event loop did not
// turn during the call, beside the goal of 500 ms, how long the call took and
// its result; first the same commands without a lock as the floor.
//
//   bench_backupcommands [structures] [long]      (defaults 40 and 40)

#include "RecorderBenchController.h"
#include "RecorderBenchDb.h"
#include "../common/StallMeter.h"

#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "ModelMetaTypes.h"
#include "PLCDb.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <functional>

namespace {

constexpr int GoalMs = 500;

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_backupcommands: %s: %s\n", what, qPrintable(detail));
    return 1;
}

QList<int> backupIds()
{
    QSqlQuery q(QSqlDatabase::database());
    QList<int> ids;
    if (q.exec(QStringLiteral("SELECT [ID] FROM [PLCBackup]"))) {
        while (q.next())
            ids << q.value(0).toInt();
    }
    return ids;
}

void serve(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    qputenv("KELMARIS_DATA_DIR", work.path().toUtf8());
    QCoreApplication app(argc, argv);
    registerModelMetaTypes();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::FATAL_INT);
    const int count = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 40;
    const int longLockS = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 40;

    DBMSys model;
    QString file;
    const QString problem = bench::openShippedDatabaseCopy(work.path(), &model, &file);
    if (!problem.isEmpty())
        return fail("database", problem);

    PlcSimulator sim;
    PlcSimDefLayout layout;
    PLCDb plc;
    const QString controller = bench::connectRecorderController(work.path(), count, &sim, &layout, &plc);
    if (!controller.isEmpty())
        return fail("controller", controller);

    struct Command
    {
        const char* name;
        std::function<bool()> run;
    };
    const QList<Command> commands = {
        {"backup", [&plc] { return plc.createBackup(1, true, QStringLiteral("bench"), QString()); }},
        {"delete", [&plc] { return plc.deleteBackups(backupIds()); }},
    };

    std::printf("structures %d; busy timeout %d ms; GUI thread blocked at most (goal <= %d ms)\n", count,
                DBMSqlDatabase::busyTimeout(), GoalMs);
    for (int lockMs : {0, 2000, longLockS * 1000}) {
        for (const Command& command : commands) {
            // Something to delete, made without a lock.
            if (QLatin1String(command.name) == QLatin1String("delete") && backupIds().isEmpty()
                && !plc.createBackup(1, true, QStringLiteral("bench"), QString()))
                return fail("backup without a lock", QString::number(plc.lastError()));
            serve(200);
            bench::DatabaseLocker locker(file, lockMs);
            if (lockMs > 0) {
                locker.start();
                while (!locker.locked)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                serve(200);
            }
            const int before = backupIds().size();
            bench::StallMeter meter;
            QElapsedTimer clock;
            clock.start();
            meter.start();
            plc.setLastError(0);
            const bool ok = command.run();
            const double stallMs = meter.stop();
            const qint64 tookMs = clock.elapsed();
            const int error = plc.lastError();
            if (lockMs > 0) {
                while (!locker.released)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                locker.wait();
            }
            const int after = backupIds().size();
            std::printf("lock %2d s  %-6s blocked %7.1f ms (goal <= %d ms)  took %6lld ms  %s (lastError %d), "
                        "backups %d -> %d\n",
                        lockMs / 1000, command.name, stallMs, GoalMs, tookMs, ok ? "done" : "refused", error, before,
                        after);
            std::fflush(stdout);
        }
    }
    plc.stopCommunication();
    return 0;
}
