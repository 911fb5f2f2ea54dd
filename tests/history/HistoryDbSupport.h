#pragma once

// A fresh copy of the shipped empty database for each test, and small
// readers of it.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace HistoryTest {

// Registers the model for the default connection; once per test program.
inline void registerDatabaseModel(DBMSys* model)
{
    QVERIFY2(model->load(AppLocations::databaseModelFile()), qPrintable(AppLocations::databaseModelFile()));
    DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), model);
}

// Opens a fresh copy of the empty database in `dir`.
inline void openEmptyDatabase(const QString& dir)
{
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    db.close();
    const QString file = dir + QStringLiteral("/Kelmaris.db3");
    QFile::remove(file);
    QVERIFY(QFile::copy(AppLocations::shippedDatabaseFile(), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    db.setDatabaseName(file);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

inline bool exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The first column of the first row; invalid when there is none.
inline QVariant cell(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

inline int count(const QString& table, const QString& where = QString())
{
    return cell(QStringLiteral("SELECT count(*) FROM [%1]%2")
                    .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

inline QList<int> column(const QString& sql)
{
    QList<int> values;
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql))
        return values;
    while (q.next())
        values.append(q.value(0).toInt());
    return values;
}

} // namespace HistoryTest
