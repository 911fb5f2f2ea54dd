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

#include "SqlTestSupport.h"

namespace HistoryTest {

using SqlTest::cell;
using SqlTest::count;
using SqlTest::exec;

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
