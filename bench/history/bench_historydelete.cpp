// How long deleting the stored history holds the GUI thread while another
// connection holds the database locked. A controller record with 1500 stored
// records (as the simulator generates them) deletes all of them, as the
// history deletion dialog does, half a second into a lock of 2 s and one of
// 40 s taken by another connection. Prints for each how long the deletion
// took, the longest stall of the event loop meanwhile (goal: 500 ms at most),
// what it returned, and the items and rows left: after the 2 s lock nothing
// is left; the 40 s lock outlasts the connection's busy timeout (10 s), so
// the deletion fails and keeps everything.
//
//   bench_historydelete

#include "../common/BenchSupport.h"
#include "../common/StallMeter.h"
#include "../recorder/RecorderBenchDb.h"
#include "HistoryBenchDb.h"

#include "AppLocations.h"
#include "DBMSys.h"
#include "Helpers.h"
#include "ModelMetaTypes.h"
#include "PLCDb.h"
#include "PLCHistoryListDb.h"
#include "PLCStrHistory.h"
#include "PlcSimDefLayout.h"
#include "PlcSimHistory.h"
#include "PlcSimulator.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

constexpr int Records = 1500;
constexpr int GoalMs = 500;
const QString kPassword = QStringLiteral("1111");

qint64 storedRows()
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"))
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    registerModelMetaTypes();
    cacheLocalTimeZone();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::FATAL_INT);

    QTemporaryDir work;
    DBMSys model;
    QString file;
    const QString opened = bench::openWorkDatabase(work.path(), &model, &file);
    if (!opened.isEmpty()) {
        std::fprintf(stderr, "bench_historydelete: %s\n", qPrintable(opened));
        return 1;
    }

    PlcSimulator sim;
    PlcSimDefLayout layout;
    PlcSimHistory history;
    QString error;
    if (!bench::startHistorySimulator(sim, layout, history, work.filePath(QStringLiteral("sd")), kPassword, 0,
                                      &error)) {
        std::fprintf(stderr, "bench_historydelete: cannot set up the simulator: %s\n", qPrintable(error));
        return 1;
    }
    uint plcId = 0;
    {
        PLCDb owner;
        if (!owner.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000, false,
                                 true)) {
            std::fprintf(stderr, "bench_historydelete: connect failed, lastError %d\n", owner.lastError());
            return 1;
        }
        plcId = owner.dbID();
        owner.stopCommunication();
    }

    int failures = 0;
    for (const int lockMs : {2000, 40000}) {
        PLCDb plc;
        if (!plc.loadFromDb(int(plcId)) || !plc.historyTemplate()
            || !bench::storeGeneratedHistory(history, plcId, plc.softwareVersion(), plc.historyTemplate()->name(),
                                             Records)
            || !plc.loadFromDb(int(plcId)) || plc.historyList()->itemCount() != Records) {
            std::fprintf(stderr, "bench_historydelete: the stored history did not load\n");
            return 1;
        }
        auto* list = qobject_cast<PLCHistoryListDb*>(plc.historyList());

        bench::DatabaseLocker locker(file, lockMs);
        locker.start();
        while (!locker.locked)
            QThread::msleep(1);
        QThread::msleep(500);

        bench::StallMeter stall;
        stall.start();
        QElapsedTimer clock;
        clock.start();
        const bool deleted = list->deleteItems(QDateTime());
        const qint64 tookMs = clock.elapsed();
        const double longest = stall.stop();
        const int items = list->itemCount();
        while (!locker.released)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        locker.wait();
        const qint64 rows = storedRows();

        const bool expected = lockMs < 10000 ? deleted && items == 0 && rows == 0
                                             : !deleted && items == Records && rows == Records;
        if (!expected)
            ++failures;
        std::printf("lock %2d s: deleteItems %s after %6lld ms, longest stall %7.1f ms (goal <= %d ms); "
                    "%d items and %lld rows left%s\n",
                    lockMs / 1000, deleted ? "succeeded" : "failed", tookMs, longest, GoalMs, items, rows,
                    expected ? "" : " (NOT AS EXPECTED)");
    }
    return failures ? 1 : 0;
}
