// How long reading the history from the controller holds the GUI thread
// while another connection holds the database locked. The simulator holds
// 200 records; once 50 of them are listed and stored, a second connection
// takes the database (BEGIN EXCLUSIVE) for 2 s and, in a second reading, for
// `long` s (default 15, beyond the busy timeout of 10 s). Prints for each,
// beside a reading without a lock, how long the reading took, the longest
// stall of the event loop meanwhile against the lock (goal: 0.05 of it at
// most), how it ended and the items and rows it left: after the 2 s lock
// every record is stored; the long lock ends the reading with the failure of
// record 50 after about the busy timeout, the 50 records before it kept in
// both the list and the database and none stored after it.
//
//   bench_historyreadlock [long-seconds]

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
#include "PlcSimDefLayout.h"
#include "PlcSimHistory.h"
#include "PlcSimulator.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int Records = 200;
constexpr int LockAfter = 50; // records stored before the lock
constexpr double Goal = 0.05; // of the lock
const QString kPassword = QStringLiteral("1111");

qint64 storedRows()
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"))
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

void deleteStoredHistory()
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(QStringLiteral("DELETE FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"));
    q.exec(QStringLiteral("DELETE FROM [PLCHistory]"));
    q.exec(QStringLiteral("DELETE FROM [PLCStructGroup] WHERE [ID] NOT IN (SELECT [group] FROM [PLCStruct])"));
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

struct Outcome
{
    qint64 tookMs = 0;
    double longestStallMs = 0;
    int failedAt = -1; // the record whose failure ended the reading
    int items = 0;
    qint64 rows = 0;
};

// Reads the whole history into a freshly connected controller record; with
// lockMs > 0 the database is locked for that long once LockAfter records are
// in. False when the reading could not run.
bool readUnderLock(PlcSimulator& sim, const QString& file, int lockMs, Outcome* out)
{
    deleteStoredHistory();
    PLCDb plc;
    if (!plc.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000, false, true)) {
        std::fprintf(stderr, "bench_historyreadlock: connect failed, lastError %d\n", plc.lastError());
        return false;
    }
    PLCHistoryList* list = plc.historyList();
    std::unique_ptr<bench::DatabaseLocker> locker;
    if (lockMs > 0) {
        locker = std::make_unique<bench::DatabaseLocker>(file, lockMs);
        QObject::connect(list, &PLCHistoryList::itemAdded, [&locker](int index) {
            if (index != LockAfter - 1 || locker->isRunning() || locker->released)
                return;
            locker->start();
            while (!locker->locked)
                QThread::msleep(1);
        });
    }
    bool finished = false;
    QEventLoop loop;
    QObject::connect(list, &PLCHistoryList::loadFromPLCFinished, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QObject::connect(list, &PLCHistoryList::loadFromPLCFailed, [out](int record) { out->failedAt = record; });

    bench::StallMeter stall;
    stall.start();
    QElapsedTimer clock;
    clock.start();
    if (!list->loadFromPLC(0)) {
        std::fprintf(stderr, "bench_historyreadlock: the reading did not start\n");
        return false;
    }
    // The wait sleeps in the event loop until the reading ends.
    if (!finished)
        loop.exec();
    out->tookMs = clock.elapsed();
    out->longestStallMs = stall.stop();
    out->items = list->itemCount();
    if (locker) {
        while (!locker->released)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        locker->wait();
    }
    // Nothing is stored after the end.
    QThread::msleep(200);
    QCoreApplication::processEvents();
    out->rows = storedRows();
    plc.stopCommunication();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    registerModelMetaTypes();
    cacheLocalTimeZone();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::FATAL_INT);
    const int longSeconds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    if (longSeconds <= 0) {
        std::fprintf(stderr, "usage: bench_historyreadlock [long-seconds]\n");
        return 2;
    }

    QTemporaryDir work;
    DBMSys model;
    QString file;
    const QString opened = bench::openWorkDatabase(work.path(), &model, &file);
    if (!opened.isEmpty()) {
        std::fprintf(stderr, "bench_historyreadlock: %s\n", qPrintable(opened));
        return 1;
    }

    PlcSimulator sim;
    PlcSimDefLayout layout;
    PlcSimHistory history;
    QString error;
    if (!bench::startHistorySimulator(sim, layout, history, work.filePath(QStringLiteral("sd")), kPassword, Records,
                                      &error)) {
        std::fprintf(stderr, "bench_historyreadlock: cannot set up the simulator: %s\n", qPrintable(error));
        return 1;
    }

    int failures = 0;
    for (const int lockMs : {0, 2000, longSeconds * 1000}) {
        Outcome out;
        if (!readUnderLock(sim, file, lockMs, &out))
            return 1;
        const bool beyond = lockMs >= 10000;
        const bool expected = beyond ? out.failedAt == LockAfter && out.items == LockAfter && out.rows == LockAfter
                                     : out.failedAt < 0 && out.items == Records && out.rows == Records;
        if (!expected)
            ++failures;
        const QString ending =
            out.failedAt < 0 ? QStringLiteral("completed") : QStringLiteral("failed at record %1").arg(out.failedAt);
        if (lockMs == 0) {
            std::printf("no lock:    reading %s after %6lld ms, longest stall %7.1f ms; %d items and %lld rows%s\n",
                        qPrintable(ending), out.tookMs, out.longestStallMs, out.items, out.rows,
                        expected ? "" : " (NOT AS EXPECTED)");
        } else {
            std::printf("lock %2d s:  reading %s after %6lld ms, longest stall %7.1f ms: %.3f of the lock "
                        "(goal <= %.2f); %d items and %lld rows%s\n",
                        lockMs / 1000, qPrintable(ending), out.tookMs, out.longestStallMs,
                        out.longestStallMs / lockMs, Goal, out.items, out.rows, expected ? "" : " (NOT AS EXPECTED)");
        }
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
