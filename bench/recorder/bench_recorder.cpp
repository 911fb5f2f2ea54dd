// The monitoring recorder's write rate. Snapshots of `structures` states are
// offered to the worker (on its own lowest-priority thread, through its own
// connection) as fast as it takes them, for `seconds`; then the same number
// of rows is inserted through a bare prepared QSqlQuery in one transaction.
// The database runs with the program's settings (WAL, synchronous NORMAL).
// Prints both rates and how many times slower the recorder is (goal: 4 at
// most; a commit per row is about 14 times slower).
//
//   bench_recorder [structures] [seconds]      (default 50 and 5)

#include "RecorderBenchDb.h"

#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "PLCMonitoringFeed.h"
#include "PLCMonitoringRun.h"
#include "PLCMonitoringUpdater.h"
#include "SEHThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_recorder: %s: %s\n", what, qPrintable(detail));
    return 1;
}

int insertGroup(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (1, '02.05.07')")))
        return 0;
    return q.lastInsertId().toInt();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int structures = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 50;
    const int seconds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5;

    QTemporaryDir dir;
    DBMSys model;
    QString file;
    const QString problem = bench::openShippedDatabaseCopy(dir.path(), &model, &file);
    if (!problem.isEmpty())
        return fail("database", problem);
    QSqlDatabase db = QSqlDatabase::database();

    QStringList names;
    QVector<QByteArray> values;
    for (int i = 0; i < structures; ++i) {
        names << QStringLiteral("STATE_%1").arg(i);
        QByteArray value(6, '\0');
        value[0] = char(i);
        values << value;
    }

    // The recorder.
    const int group = insertGroup(db);
    auto feed = std::make_shared<PLCMonitoringFeed>();
    feed->setRunning(true);
    SEHThread thread("Kelmaris");
    auto* worker = new PLCMonitoringUpdater(feed, PLCMonitoringRun::existing(group), nullptr);
    thread.start(QThread::LowestPriority);
    worker->moveToThread(&thread);

    constexpr qint64 Backlog = 5000; // offered and not yet committed, at most
    qint64 offered = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000LL) {
        if (offered - worker->writtenRows() >= Backlog) {
            QThread::usleep(100);
            continue;
        }
        for (int i = 0; i < structures; ++i) {
            values[i][1] = char(offered);
            feed->offer(names.at(i), values.at(i));
        }
        offered += structures;
    }
    // Every offered row committed, or the recorder gave some up.
    QElapsedTimer drain;
    drain.start();
    while (worker->writtenRows() + worker->droppedRows() < offered && drain.elapsed() < 60000)
        QThread::usleep(100);
    const qint64 recorderMs = qMax<qint64>(1, clock.elapsed());
    const qint64 written = worker->writtenRows();
    const qint64 dropped = worker->droppedRows();
    if (!QMetaObject::invokeMethod(worker, "destroy", Qt::BlockingQueuedConnection))
        return fail("cannot end the recorder", QStringLiteral("invoking destroy() failed"));
    thread.quit();
    thread.wait();
    if (written != offered)
        return fail("the recorder did not store every row",
                    QStringLiteral("%1 of %2 stored, %3 given up").arg(written).arg(offered).arg(dropped));
    const qint64 rows = offered;

    // The floor: the same rows, bare prepared inserts, one transaction.
    const int floorGroup = insertGroup(db);
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, ?, ?)")))
        return fail("cannot prepare", insert.lastError().text());
    // Times are formatted beforehand: the floor does nothing but insert.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    clock.restart();
    db.transaction();
    for (qint64 r = 0; r < rows; ++r) {
        const int i = int(r % structures);
        values[i][1] = char(r);
        insert.bindValue(0, floorGroup);
        insert.bindValue(1, names.at(i));
        insert.bindValue(2, time);
        insert.bindValue(3, values.at(i));
        if (!insert.exec())
            return fail("bare insert", insert.lastError().text());
    }
    db.commit();
    const qint64 floorMs = qMax<qint64>(1, clock.elapsed());

    QSqlQuery check(db);
    check.exec(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] = %1").arg(group));
    check.next();
    if (check.value(0).toLongLong() != rows)
        return fail("rows missing", QString::number(check.value(0).toLongLong()));

    const double recorderRate = rows * 1000.0 / recorderMs;
    const double floorRate = rows * 1000.0 / floorMs;
    std::printf("structures %d, rows %lld\n", structures, rows);
    std::printf("recorder   %10.0f rows/s\n", recorderRate);
    std::printf("bare       %10.0f rows/s (prepared, one transaction)\n", floorRate);
    std::printf("ratio      %10.2f (goal <= 4)\n", floorRate / recorderRate);
    return 0;
}
