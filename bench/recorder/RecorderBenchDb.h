#pragma once

// The database the recorder benchmarks run on: a copy of the shipped empty
// database in `dir`, opened as the default connection with the program's
// settings (WAL, synchronous NORMAL, the worker connections' pragmas).

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace bench {

// Empty on success, else what failed.
inline QString openShippedDatabaseCopy(const QString& dir, DBMSys* model, QString* file)
{
    *file = dir + QStringLiteral("/Kelmaris.db3");
    if (!QFile::copy(AppLocations::shippedDatabaseFile(), *file))
        return QStringLiteral("no shipped database: ") + AppLocations::shippedDatabaseFile();
    QFile(*file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!model->load(AppLocations::databaseModelFile()))
        return QStringLiteral("no database model: ") + AppLocations::databaseModelFile();
    QSqlDatabase db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), model);
    db.setDatabaseName(*file);
    if (!db.open())
        return QStringLiteral("cannot open the database: ") + db.lastError().text();
    QSqlQuery pragma(db);
    for (const char* statement : {"PRAGMA temp_store = MEMORY", "PRAGMA synchronous = NORMAL",
                                  "PRAGMA journal_mode = wal"})
        pragma.exec(QLatin1String(statement));
    pragma.finish();
    DBMSqlDatabase::setPragmas({QStringLiteral("PRAGMA temp_store = MEMORY"),
                                QStringLiteral("PRAGMA cache_size = -16384"),
                                QStringLiteral("PRAGMA synchronous = NORMAL")});
    return QString();
}

} // namespace bench
