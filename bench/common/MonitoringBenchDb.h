#pragma once

// The database of the monitoring benchmarks (header-only; include it from a
// bench's .cpp as "../common/MonitoringBenchDb.h"): a copy of the shipped
// empty database in `dir` as the default connection, the demo definition
// file in the data directory (KELMARIS_DATA_DIR, set by the caller) and one
// controller record (ID 1, the demo's type and version), written without
// syncing.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace bench {

// The demo controller's states a monitoring bench records, as its runs name
// their series.
inline QStringList monitoringBenchSeries()
{
    return {QStringLiteral("T_OUT"),      QStringLiteral("T_FLOW"),      QStringLiteral("T_RETURN"),
            QStringLiteral("T_DHW"),      QStringLiteral("HP_PRESSURE"), QStringLiteral("COMP_POWER"),
            QStringLiteral("ALARM_CODE"), QStringLiteral("COMP_HOURS"),  QStringLiteral("PUMP"),
            QStringLiteral("COMPRESSOR"), QStringLiteral("ALARM"),       QStringLiteral("DEFROST_TIME")};
}

// False with `what` and `detail` set on a failure.
inline bool openMonitoringBenchDb(const QTemporaryDir& dir, DBMSys* model, QSqlDatabase* db, const char** what,
                                  QString* detail)
{
    const QString file = dir.filePath(QStringLiteral("Kelmaris.db3"));
    if (!QFile::copy(AppLocations::shippedDatabaseFile(), file)) {
        *what = "no shipped database";
        *detail = AppLocations::shippedDatabaseFile();
        return false;
    }
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(AppLocations::defFilesDir() + QStringLiteral("/1F40"));
    if (!QFile::copy(AppLocations::shippedDefFilesDir() + QStringLiteral("/1F40/02050703.def"),
                     AppLocations::defFilesDir() + QStringLiteral("/1F40/02050703.def"))) {
        *what = "no shipped definition file";
        *detail = AppLocations::shippedDefFilesDir();
        return false;
    }
    if (!model->load(AppLocations::databaseModelFile())) {
        *what = "no database model";
        *detail = AppLocations::databaseModelFile();
        return false;
    }
    *db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), model);
    db->setDatabaseName(file);
    if (!db->open()) {
        *what = "cannot open the database";
        *detail = db->lastError().text();
        return false;
    }
    QSqlQuery q(*db);
    q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    if (!q.exec(QStringLiteral("INSERT INTO [PLC] ([ID], [DeviceType], [SerialNumber], [Name], [VersionSW]) "
                               "VALUES (1, '1F40', 'SN-1', 'Bench', '02.05.07')"))) {
        *what = "cannot write the controller";
        *detail = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace bench
