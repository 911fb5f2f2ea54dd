/*
 * Runs PLCDb's export and import on another thread and turns their done and total counts into
 * permille. Both exports and the import end in run(), where two atomics carry the counts from the
 * worker's callback to a timer on the calling thread. The same callback carries a shutdown the
 * other way, by returning false to the work.
 */
#include "StoreFileJob.h"

#include "EventLoopWait.h"
#include "PLCDb.h"

#include <QTimer>

#include <atomic>

bool StoreFileJob::exportToFile(const QString& fileName, int plcId, const QVariantList* backupIds,
                                const QVariantList* monitoringIds, const QVariantList* historyRowIds,
                                const Progress& progress, bool* noneStored)
{
    // Set on the work's thread, read once it has ended.
    bool none = false;
    // The lambda may capture locals by reference because run() returns only once the work has
    // ended.
    const bool ok = run(
        QStringLiteral("export to \"%1\"").arg(fileName),
        [&](const PLCDb::FileProgress& told) {
            return PLCDb::exportToFile(fileName, plcId, backupIds, monitoringIds, historyRowIds, told, &none);
        },
        progress);
    if (noneStored)
        *noneStored = none;
    return ok;
}

bool StoreFileJob::exportHistoryRows(const QString& fileName, int plcId, const QList<int>& historyRows,
                                     bool* noneStored, const Progress& progress)
{
    // Rows deleted meanwhile (by another program) are left out by the
    // export itself, which reads the rows and the file's content at once.
    QVariantList rowIds;
    rowIds.reserve(historyRows.size());
    for (int id : historyRows)
        rowIds.append(id);
    // Empty lists and not null pointers: no backup and no monitoring is listed.
    const QVariantList nothing;
    return exportToFile(fileName, plcId, &nothing, &nothing, &rowIds, progress, noneStored);
}

bool StoreFileJob::importFromFile(const QString& fileName, const Progress& progress)
{
    return run(
        QStringLiteral("import of \"%1\"").arg(fileName),
        [&](const PLCDb::FileProgress& told) { return PLCDb::importFromFile(fileName, told); }, progress);
}

bool StoreFileJob::run(const QString& what, const Work& work, const Progress& progress)
{
    // Written by the worker, read by the timer on the calling thread.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    const auto told = [&done, &total](qint64 d, qint64 t) {
        total.store(t);
        done.store(d);
        return !EventLoopWait::shutdownRequested();
    };
    QTimer tick;
    tick.setInterval(ProgressIntervalMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 all = total.load();
        // 50 done of 200 gives 250. A count stored between the two loads can exceed the older
        // total, so the result is held at 1000; a total still 0 reports 0.
        progress(all > 0 ? int(qBound<qint64>(0, done.load() * 1000 / all, 1000)) : 0);
    });
    // Without a callback the timer never starts, so the empty function is not called.
    if (progress)
        tick.start();

    bool ok = false;
    EventLoopWait::runElsewhere([&] { ok = work(told); });
    tick.stop();
    if (!ok && EventLoopWait::shutdownRequested())
        logger()->info(QStringLiteral("The %1 was ended by the shutdown."), what);
    return ok;
}
