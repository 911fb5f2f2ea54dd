// How long stopping a monitoring blocks the GUI thread while another
// connection holds the database locked. A controller on the simulator with
// `structures` states changing every 10 ms is recorded; a second connection
// takes an exclusive lock, and one second into it the monitoring is stopped
// and deleted, as the main window's stop command does. Prints, for a lock of
// 2 s and one of 40 s, how long stop() took, the longest stall of the event
// loop from the stop until every row is stored, when that was, and whether a
// row is missing; the goal is 500 ms at most in both cases.
//
//   bench_recorderstop [structures]      (default 20)

#include "RecorderBenchController.h"
#include "RecorderBenchDb.h"

#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "ModelMetaTypes.h"
#include "PLCDb.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringUpdater.h"
#include "PLCStrState.h"
#include "PlcSimAnimator.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#if __has_include("PLCMonitoringBacklog.h")
#include "PLCMonitoringBacklog.h"
#define HAS_BACKLOG 1
#endif

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

constexpr int GoalMs = 500;

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_recorderstop: %s: %s\n", what, qPrintable(detail));
    return 1;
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

    // The database, as the program keeps it (WAL).
    DBMSys model;
    QString file;
    const QString problem = bench::openShippedDatabaseCopy(work.path(), &model, &file);
    if (!problem.isEmpty())
        return fail("database", problem);

    // The controller.
    PlcSimulator sim;
    PlcSimDefLayout layout;
    PLCDb plc;
    const QString controller = bench::connectRecorderController(work.path(), count * 4, &sim, &layout, &plc);
    if (!controller.isEmpty())
        return fail("controller", controller);
    QString error;

    PLCMonitoringUpdater::setFinalWait(60000);
    std::printf("structures %d (REAL, changing every 10 ms)\n", count);
    for (int lockMs : {2000, 40000}) {
        PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("bench"), QString());
        PlcSimAnimator animator(&sim.engine(), &layout);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("S%1").arg(i * 4);
            PLCStrState* original = plc.stateByName(name);
            if (!original)
                return fail("no state", name);
            auto* copy = qobject_cast<PLCStrState*>(PLCStructure::create(original->type(), &plc));
            *copy = *original;
            m->addParamState(copy);
            animator.addWave(name, 30.0, 2000, &error);
        }
        m->setStartTimeout(10000);
        if (!m->start())
            return fail("cannot start", QString::number(plc.lastError()));
        const int group = m->groupId();
        animator.start(10);

        bench::DatabaseLocker locker(file, lockMs);
        locker.start();
        while (!locker.locked)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        animator.stop();

        // The stop, and the event loop from then on until every row is in.
        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStall = qMax(longestStall, sinceTick.elapsed());
            sinceTick.start();
        });
        QElapsedTimer clock;
        clock.start();
        plc.deleteActiveMonitoring();
        const qint64 stopMs = clock.elapsed();
        longestStall = stopMs;
        sinceTick.start();
        tick.start();
#ifdef HAS_BACKLOG
        auto drained = [] { return PLCMonitoringBacklog::instance()->total().waiting == 0
                                   && !PLCMonitoringBacklog::instance()->total().finishing; };
        while (!(drained() && locker.released))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        PLCMonitoringBacklog::instance()->waitForFinishing(70000);
        const qint64 lost = PLCMonitoringBacklog::instance()->total().lost;
#else
        while (!locker.released)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 lost = -1;
#endif
        const qint64 storedMs = clock.elapsed();
        tick.stop();
        locker.wait();
        std::printf("lock %2d s: stop() %6lld ms, longest stall %6lld ms (goal <= %d ms), rows stored after %6lld ms, "
                    "%lld rows, lost %lld\n",
                    lockMs / 1000, stopMs, longestStall, GoalMs, storedMs, bench::rowsOf(group), lost);
    }
    plc.stopCommunication();
    return 0;
}
