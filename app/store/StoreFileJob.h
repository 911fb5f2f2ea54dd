#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <log4qt/classlogger.h>

#include <functional>

// Export files written and read for the window (PLCDb::exportToFile and
// PLCDb::importFromFile, with their results): the work runs on a thread of
// its own with its own database connection while the calling thread serves
// its events without user input (EventLoopWait::runElsewhere), so the window
// keeps painting and a close waits until the work has ended. How far the
// work has come is told on the calling thread now and then. A shutdown
// (EventLoopWait::requestShutdown) abandons the work: an export leaves no
// file (an existing one stays as it was), an import keeps no row; the log
// says so.
class StoreFileJob
{
public:
    // `permille` of the work done, 0 to 1000, on the calling thread.
    using Progress = std::function<void(int permille)>;
    static constexpr int ProgressIntervalMs = 100;

    // With IDs listed of which none is stored any more (deleted after they
    // were chosen, by this program or another) nothing is written,
    // `noneStored` is set and the result is false; of the listed ones still
    // stored the file holds those (PLCDb::exportToFile).
    static bool exportToFile(const QString& fileName, int plcId, const QVariantList* backupIds,
                             const QVariantList* monitoringIds, const QVariantList* historyRowIds,
                             const Progress& progress = Progress(), bool* noneStored = nullptr);
    static bool importFromFile(const QString& fileName, const Progress& progress = Progress());

    // The export of a chosen part of the controller's history: of the
    // PLCStruct rows `historyRows`, those still stored when the work reads
    // them (the caller hands over the row ids only). With rows listed and
    // none of them stored nothing is written, `noneStored` is set and the
    // result is false.
    static bool exportHistoryRows(const QString& fileName, int plcId, const QList<int>& historyRows,
                                  bool* noneStored, const Progress& progress = Progress());

private:
    using Work = std::function<bool(const std::function<bool(qint64 done, qint64 total)>& told)>;
    static bool run(const QString& what, const Work& work, const Progress& progress);

    LOG4QT_DECLARE_STATIC_LOGGER(logger, PLCDb)
};
