#pragma once

// A copy of the shipped empty database as the default connection, for the
// export tests, the fuzz target and the benchmark; and the plain SQL they use
// to set up and read back rows apart from the code under test.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace ExportTestDb {

// Loads the model and registers the default connection; once per process.
inline bool addConnection(DBMSys& model)
{
    if (!model.load(AppLocations::databaseModelFile()))
        return false;
    DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &model);
    return true;
}

// (Re)opens the default connection on a fresh copy of the shipped database
// at `file`.
inline bool openFresh(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    db.close();
    QFile::remove(file);
    if (!QFile::copy(AppLocations::shippedDatabaseFile(), file))
        return false;
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    db.setDatabaseName(file);
    // The tests write many small transactions; no need to wait for the disk.
    return db.open() && QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
}

inline int exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return 0;
    }
    return q.lastInsertId().toInt();
}

// Every row of a query, its columns joined by "|"; NULL as "NULL".
inline QStringList rows(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    QStringList out;
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return out;
    }
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline int count(const QString& table)
{
    const QStringList r = rows(QStringLiteral("SELECT count(*) FROM [%1]").arg(table));
    return r.isEmpty() ? -1 : r.first().toInt();
}

// Row counts of the six data tables.
inline QList<int> counts()
{
    QList<int> out;
    for (const char* table : {"PLC", "PLCBackup", "PLCMonitoring", "PLCStruct", "PLCStructGroup", "PLCHistory"})
        out << count(QLatin1String(table));
    return out;
}

// The register rows without their IDs, every column quoted as SQL shows it
// (so that the type of a stored value shows as well).
inline QStringList plcRows()
{
    return rows(QStringLiteral(
        "SELECT quote(DeviceType), quote(SerialNumber), quote(Name), quote(VersionSW), quote(IP), quote(Port), "
        "quote(LastUser), quote(LastPassword), quote(LastUpdate), quote(LastLanguage), quote(OfferForConnect), "
        "quote(ConnectionType), quote(TecoRouteServer), quote(LastTecoRouteUser), quote(LastTecoRoutePsw) "
        "FROM [PLC] ORDER BY [ID]"));
}

// The owners with their value sets and values, without IDs: one line per
// value (or per owner without values), in insertion order.
inline QStringList valueRows()
{
    return rows(QStringLiteral(
        "SELECT p.SerialNumber, quote(g.VersionSW), "
        "CASE WHEN b.ID IS NOT NULL THEN 'B ' || quote(b.Name) || ' ' || quote(b.Description) || ' ' || "
        "quote(b.Type) || ' ' || quote(b.DataType) || ' ' || quote(b.DateTime) "
        "WHEN m.ID IS NOT NULL THEN 'M ' || quote(m.Name) || ' ' || quote(m.Description) "
        "WHEN h.ID IS NOT NULL THEN 'H' ELSE 'none' END, "
        "quote(s.Name), quote(s.DateTime), quote(s.Value) "
        "FROM [PLCStructGroup] g JOIN [PLC] p ON g.[PLC] = p.ID "
        "LEFT JOIN [PLCBackup] b ON b.[group] = g.ID LEFT JOIN [PLCMonitoring] m ON m.[group] = g.ID "
        "LEFT JOIN [PLCHistory] h ON h.[group] = g.ID LEFT JOIN [PLCStruct] s ON s.[group] = g.ID "
        "ORDER BY g.ID, s.ID"));
}

} // namespace ExportTestDb
