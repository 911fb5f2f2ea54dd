#pragma once

// Pieces the history benches share (header-only): the simulator serving a
// history, and a stored history of generated records for a controller
// registered in the database.

#include "../common/BenchSupport.h"
#include "../recorder/RecorderBenchDb.h"

#include "AppLocations.h"
#include "PlcSimDefLayout.h"
#include "PlcSimHistory.h"
#include "PlcSimulator.h"
#include "StoredHistory.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdio>

namespace bench {

// The program's data directory in `workDir`, and a copy of the shipped
// database there opened as the default connection. Empty on success, else
// what failed.
inline QString openWorkDatabase(const QString& workDir, DBMSys* model, QString* file)
{
    const QString data = QDir(workDir).filePath(QStringLiteral("data"));
    qputenv("KELMARIS_DATA_DIR", data.toUtf8());
    qunsetenv("KELMARIS_DEFFILES_URL");
    QDir().mkpath(data);
    return openShippedDatabaseCopy(workDir, model, file);
}

// Starts the simulator laid out from the demo definition file, its SD card in
// `sdDir`, with `records` generated history records (none: an empty history).
inline bool startHistorySimulator(PlcSimulator& sim, PlcSimDefLayout& layout, PlcSimHistory& history,
                                  const QString& sdDir, const QString& userPassword, int records, QString* error)
{
    const QString demo = AppLocations::shippedDefFilesDir() + QStringLiteral("/1F40/02050703.def");
    if (!sim.start() || !layout.loadFile(demo, error) || !layout.installOnSdCard(sdDir, error)
        || !setBenchIdentity(layout, sim.engine(), userPassword, error) || !history.attach(&sim.engine(), layout, error))
        return false;
    if (records > 0
        && !history.appendGenerated(records, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), error))
        return false;
    sim.engine().setSdCardDir(sdDir);
    sim.engine().setRequestLogLimit(100);
    return true;
}

// Replaces the stored history of controller `plcId` by `records` generated
// records in one group of `version`.
inline bool storeGeneratedHistory(const PlcSimHistory& history, uint plcId, const QString& version,
                                  const QString& recordName, int records)
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(QStringLiteral("DELETE FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"));
    q.exec(QStringLiteral("DELETE FROM [PLCHistory]"));
    q.exec(QStringLiteral("DELETE FROM [PLCStructGroup] WHERE [ID] NOT IN (SELECT [group] FROM [PLCStruct])"));
    QString error;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    if (!StoredHistory::storeGenerated(history, plcId, version, recordName, records, start, &error)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        return false;
    }
    // Each measured step starts with an empty write-ahead log.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return true;
}

} // namespace bench
