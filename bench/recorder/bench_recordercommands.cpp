// How long each monitoring command blocks the GUI thread while another
// connection holds the database locked, and whether the command's rows are
// stored once the lock ends. A controller on the simulator with `structures`
// states is recorded (their values do not change, so every row counted is a
// row of the command); a second connection takes an exclusive lock, and
// 200 ms into it the command runs on this (the GUI) thread:
//
//   start   the first start of a new monitoring     rows expected: one per structure
//   pause   a running monitoring                     a value and a gap row per structure
//   resume  a paused one                             a value row per structure
//   add     a structure added to a running one       its first row
//   remove  a structure removed from a running one   its value and gap row
//   cancel  a running one cancelled, its run deleted no row and no run left
//   stop    a running one stopped and deleted        a last row per structure
//
// For a lock of 2 s and one of `long` s it prints the longest time the GUI
// thread was blocked, from the command until its rows are stored (the
// longest stall of the event loop during the command's call and after it),
// beside the goal of 500 ms, and the rows stored against the rows expected.
//
// First, without a lock, a first start against a controller that has stopped
// answering, with a bound of 2 s: how long the start took to fail, and the
// longest stall of the GUI thread's event loop meanwhile (goal 500 ms; floor
// the stall of the same start against the answering controller).
//
//   bench_recordercommands [structures] [long]      (defaults 20 and 40)

#include "RecorderBenchController.h"
#include "RecorderBenchDb.h"
#include "../common/StallMeter.h"

#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "ModelMetaTypes.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCStrState.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int GoalMs = 500;

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_recordercommands: %s: %s\n", what, qPrintable(detail));
    return 1;
}

qint64 scalar(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

void serve(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool settled()
{
    const PLCMonitoringBacklog::Status s = PLCMonitoringBacklog::instance()->total();
    return s.waiting == 0 && !s.finishing;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    qputenv("KELMARIS_DATA_DIR", work.path().toUtf8());
    QCoreApplication app(argc, argv);
    registerModelMetaTypes();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::FATAL_INT);
    const int count = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20;
    const int longLockS = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 40;

    DBMSys model;
    QString file;
    const QString problem = bench::openShippedDatabaseCopy(work.path(), &model, &file);
    if (!problem.isEmpty())
        return fail("database", problem);

    PlcSimulator sim;
    PlcSimDefLayout layout;
    PLCDb plc;
    const QString controller = bench::connectRecorderController(work.path(), (count + 1) * 4, &sim, &layout, &plc);
    if (!controller.isEmpty())
        return fail("controller", controller);

    // The rows wait for the longest lock.
    PLCMonitoringUpdater::setFinalWait((longLockS + 20) * 1000);

    auto copyOf = [&plc](int i) -> PLCStructure* {
        PLCStrState* original = plc.stateByName(QStringLiteral("S%1").arg(i * 4));
        if (!original)
            return nullptr;
        PLCStructure* copy = PLCStructure::create(original->type(), &plc);
        *copy = *original;
        return copy;
    };
    // A monitoring of `count` structures, started unless told otherwise.
    auto prepare = [&](bool start) -> PLCMonitoringDb* {
        PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("bench"), QString());
        for (int i = 0; i < count; ++i)
            m->addParamState(copyOf(i));
        m->setStartTimeout(10000);
        if (start && !m->start())
            return nullptr;
        return m;
    };

    struct Command
    {
        const char* name;
        bool started;      // the monitoring runs before the lock
        bool paused;       // and is paused
        int expectedRows;  // rows the command adds to the run
        std::function<void(PLCMonitoringDb*)> run;
    };
    const QList<Command> commands = {
        {"start", false, false, count, [](PLCMonitoringDb* m) { m->start(); }},
        {"pause", true, false, 2 * count, [](PLCMonitoringDb* m) { m->pauseMonitoring(); }},
        {"resume", true, true, count, [](PLCMonitoringDb* m) { m->resumeMonitoring(); }},
        {"add", true, false, 1, [&](PLCMonitoringDb* m) { m->addParamState(copyOf(count)); }},
        {"remove", true, false, 2,
         [](PLCMonitoringDb* m) { m->removeParamState(m->paramStates().last()->name()); }},
        {"cancel", true, false, 0,
         [&plc](PLCMonitoringDb* m) {
             // As the main window's cancel command does.
             m->cancel();
             plc.deleteActiveMonitoring();
         }},
        {"stop", true, false, count, [&plc](PLCMonitoringDb*) { plc.deleteActiveMonitoring(); }},
    };

    // A first start against the answering controller, then against a silent
    // one.
    constexpr int SilentBoundMs = 2000;
    double floorMs = 0;
    for (bool silent : {false, true}) {
        PLCMonitoringDb* m = prepare(false);
        m->setStartTimeout(SilentBoundMs);
        serve(300);
        if (silent)
            sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
        bench::StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        meter.start();
        const bool started = m->start();
        const double stallMs = meter.stop();
        const qint64 tookMs = clock.elapsed();
        sim.engine().clearFaults();
        if (started == silent)
            return fail("first start", silent ? QStringLiteral("started without values") : QStringLiteral("failed"));
        if (!silent) {
            floorMs = stallMs;
        } else {
            std::printf("first start, silent controller, bound %d ms: failed after %lld ms; GUI thread stalled at most "
                        "%.1f ms (floor %.1f ms, answering controller; goal <= %d ms)\n",
                        SilentBoundMs, tookMs, stallMs, floorMs, GoalMs);
            std::fflush(stdout);
        }
        plc.deleteActiveMonitoring();
        PLCMonitoringBacklog::instance()->waitForFinishing(60000);
        serve(300);
    }

    std::printf("structures %d; GUI thread blocked at most (goal <= %d ms); rows stored / expected after the lock\n",
                count, GoalMs);
    for (int lockMs : {2000, longLockS * 1000}) {
        for (const Command& command : commands) {
            PLCMonitoringDb* m = prepare(command.started);
            if (!m)
                return fail("cannot start", QString::number(plc.lastError()));
            if (command.paused)
                m->pauseMonitoring();
            serve(300);
            const int id = m->dbId();
            const int group = m->groupId();
            const qint64 before = group > 0 ? bench::rowsOf(group) : 0;

            bench::DatabaseLocker locker(file, lockMs);
            locker.start();
            while (!locker.locked)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            serve(200);

            qint64 longest = 0;
            QElapsedTimer sinceTick;
            QTimer tick;
            tick.setInterval(5);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = qMax(longest, sinceTick.elapsed());
                sinceTick.start();
            });
            // A command that waits serving events (the first start's wait
            // for values) blocks only for its longest stall; any other for
            // its whole call.
            bench::StallMeter during;
            during.start();
            command.run(m);
            longest = qint64(during.stop());
            sinceTick.start();
            tick.start();
            while (!(locker.released && settled()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            serve(300);
            tick.stop();
            locker.wait();

            // What stands in the database for the command.
            qint64 stored;
            QString expected;
            if (QLatin1String(command.name) == QLatin1String("cancel")) {
                stored = scalar(QStringLiteral("SELECT count(*) FROM [PLCMonitoring] WHERE [ID] = %1").arg(id))
                         + bench::rowsOf(group);
                expected = QStringLiteral("0 (run deleted)");
            } else {
                PLCMonitoringDb* active = plc.activeMonitoring();
                const int g = active ? active->groupId() : group;
                stored = (g > 0 ? bench::rowsOf(g) : 0) - before;
                expected = QString::number(command.expectedRows);
            }
            std::printf("lock %2d s  %-7s blocked %6lld ms (goal <= %d ms)  rows %4lld / %s\n", lockMs / 1000,
                        command.name, longest, GoalMs, stored, qPrintable(expected));
            std::fflush(stdout);
            plc.deleteActiveMonitoring();
            PLCMonitoringBacklog::instance()->waitForFinishing(60000);
        }
    }
    plc.stopCommunication();
    return 0;
}
