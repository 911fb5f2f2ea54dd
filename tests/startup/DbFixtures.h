/*
 * Builds SQLite databases for tests from lists of SQL statements and reads them back as plain
 * text. A test takes the list for one schema stage, runs it through a Db object on a file, and
 * later opens another Db on the same file to compare rows, columns and indexes as strings. The
 * column and index readers go through rows(), so a failed statement shows up as text in the
 * comparison. Connections are registered under a name and looked up again for each call, so no
 * query outlives the method that made it.
 */
#pragma once

// Databases for the start-up tests: the schema eras of the local database,
// built as each era's database was (its predecessor plus statements), and a
// small helper that runs statements on a database file.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace DbFixtures {

// The schema eras of the controller register, oldest first. Each era's
// database was its predecessor plus statements; the fixtures are built the
// same way, so that they carry the column definitions the upgrade produced.
enum Era { Era0030, EraLanguage, EraOffer, EraOfferNoIndex, EraIndexBoth, EraRelay, EraIndexBothWithServer };

// The list grows step by step and returns as soon as the wanted era is reached, so a later era
// repeats the earlier statements in the same order. EraOffer, for example, yields the base tables,
// two PLC rows, the index and two ALTER statements. The rows go in before the ALTERs, so they
// receive the column defaults as rows of an upgraded database do.
inline QStringList eraStatements(Era era)
{
    QStringList sql{
        "CREATE TABLE [DBVersion] ([Major] INTEGER NOT NULL, [Minor] INTEGER NOT NULL, [Release] INTEGER NOT NULL, "
        "[Build] INTEGER NOT NULL)",
        "CREATE TABLE [PLC] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [DeviceType] TEXT NOT NULL, "
        "[SerialNumber] TEXT NOT NULL, [Name] TEXT, [VersionSW] TEXT, [IP] TEXT, [Port] INTEGER, [LastUser] INTEGER, "
        "[LastPassword] TEXT, [LastUpdate] TEXT)",
        "CREATE TABLE [PLCBackup] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Name] TEXT, [Description] TEXT, "
        "[group] INTEGER NOT NULL, [Type] TEXT, [DataType] INTEGER, [DateTime] TEXT)",
        "CREATE TABLE [PLCMonitoring] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Name] TEXT, [Description] TEXT, "
        "[group] INTEGER NOT NULL)",
        "CREATE TABLE [PLCStruct] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [group] INTEGER NOT NULL, "
        "[Name] TEXT NOT NULL, [DateTime] TEXT, [Value] BLOB)",
        "CREATE TABLE [PLCStructGroup] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [PLC] INTEGER NOT NULL, "
        "[VersionSW] TEXT)",
        "CREATE TABLE [PLCHistory] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [group] INTEGER NOT NULL)",
        "INSERT INTO PLC (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, LastPassword, LastUpdate) "
        "VALUES ('1F40', '12345678', 'Kotelna', '02.05.07', '192.168.1.10', 61682, 1, NULL, "
        "'2020-01-02 03:04:05.000')",
        "INSERT INTO PLC (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, LastPassword, LastUpdate) "
        "VALUES ('1F40', '87654321', 'Dílna', '02.05.07', '192.168.1.11', 61682, 0, '1234', "
        "'2021-05-06 07:08:09.000')",
    };
    if (era != EraOfferNoIndex)
        sql << "CREATE UNIQUE INDEX UQ_PLC_SERIALNUMBER ON PLC (SerialNumber)";
    if (era == Era0030)
        return sql;
    // SQLite adds a NOT NULL column to an existing table only with a default that is not NULL.
    sql << "ALTER TABLE PLC ADD LastLanguage TEXT NOT NULL DEFAULT \"cs-CZ\"";
    if (era == EraLanguage)
        return sql;
    sql << "ALTER TABLE PLC ADD OfferForConnect INTEGER NOT NULL DEFAULT 1";
    if (era == EraOffer || era == EraOfferNoIndex)
        return sql;
    // The new index reuses the name, so the old one has to go first. The era without an index has
    // returned above, so DROP INDEX finds one here.
    sql << "DROP INDEX UQ_PLC_SERIALNUMBER"
        << "CREATE UNIQUE INDEX UQ_PLC_SERIALNUMBER ON PLC (DeviceType, SerialNumber)";
    if (era == EraIndexBoth)
        return sql;
    if (era == EraIndexBothWithServer)
        return sql << "ALTER TABLE PLC ADD TecoRouteServer TEXT";
    return sql << "ALTER TABLE PLC ADD ConnectionType INTEGER NOT NULL DEFAULT 1"
               << "ALTER TABLE PLC ADD TecoRouteServer TEXT" << "ALTER TABLE PLC ADD LastTecoRouteUser TEXT"
               << "ALTER TABLE PLC ADD LastTecoRoutePsw TEXT";
}

// Runs statements on a database file through a connection of its own.
class Db
{
public:
    // The object's address makes the connection name unique among live objects, so two files can
    // be open side by side. SQLite creates the file if it does not exist yet.
    explicit Db(const QString& path) : m_name(QStringLiteral("fixture-%1").arg(quintptr(this), 0, 16))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~Db()
    {
        // Passing false fetches the connection without reopening it. The temporary handle is gone
        // at the end of this statement, as removeDatabase() needs no handle left in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString& sql, QString* error = nullptr)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        const bool ok = q.exec(sql);
        if (error)
            *error = q.lastError().text();
        return ok;
    }
    // Every row of the statement's result, values joined with "|".
    QStringList rows(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        QStringList result;
        // A failure becomes a single row starting with "error: ", so a comparison prints the
        // reason instead of an empty list.
        if (!q.exec(sql))
            return {QStringLiteral("error: ") + q.lastError().text()};
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            result << values.join(QLatin1Char('|'));
        }
        return result;
    }
    QStringList columns(const QString& table)
    {
        QStringList names;
        // A table_info row reads number|name|type|notnull|default|key, for example
        // "0|ID|INTEGER|0|NULL|1", so section 1 is the name and sections 1 to 3 are the
        // definition.
        for (const QString& row : rows(QStringLiteral("PRAGMA table_info([%1])").arg(table)))
            names << row.section(QLatin1Char('|'), 1, 1);
        return names;
    }
    // name|type|notnull of every column.
    QStringList columnDefinitions(const QString& table)
    {
        QStringList defs;
        for (const QString& row : rows(QStringLiteral("PRAGMA table_info([%1])").arg(table)))
            defs << row.section(QLatin1Char('|'), 1, 3);
        return defs;
    }
    // name|unique|columns of every index of the database.
    QStringList indexes()
    {
        QStringList result;
        for (const QString& table : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            for (const QString& inx : rows(QStringLiteral("PRAGMA index_list([%1])").arg(table))) {
                const QString name = inx.section(QLatin1Char('|'), 1, 1);
                // Indexes SQLite makes by itself carry this reserved prefix and are not part of
                // the compared schema.
                if (name.startsWith(QLatin1String("sqlite_")))
                    continue;
                QStringList cols;
                for (const QString& c : rows(QStringLiteral("PRAGMA index_info([%1])").arg(name)))
                    cols << c.section(QLatin1Char('|'), 2, 2);
                // The table name comes first, as in
                // "PLC|UQ_PLC_SERIALNUMBER|1|DeviceType,SerialNumber". The columns keep their
                // order within the index.
                result << QStringLiteral("%1|%2|%3|%4").arg(table, name, inx.section(QLatin1Char('|'), 2, 2),
                                                          cols.join(QLatin1Char(',')));
            }
        }
        // Sorted, so that the order in which tables and indexes were created does not affect a
        // comparison.
        result.sort();
        return result;
    }

private:
    QString m_name;
};

} // namespace DbFixtures
