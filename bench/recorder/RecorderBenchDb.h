#pragma once

// The database the recorder benchmarks run on: a copy of the shipped empty
// database in `dir`, opened as the default connection with the program's
// settings (WAL, synchronous NORMAL, the worker connections' pragmas); a
// second connection that holds it locked; the rows of a value set.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>

#include <atomic>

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

// Holds an exclusive lock on the database file for `ms` from its own thread
// and connection.
class DatabaseLocker : public QThread
{
public:
    DatabaseLocker(const QString& file, int ms)
        : m_file(file)
        , m_ms(ms)
    {
    }
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};

protected:
    void run() override
    {
        const QString name = QStringLiteral("locker");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_file);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                    locked = true;
                    QThread::msleep(m_ms);
                    q.exec(QStringLiteral("ROLLBACK"));
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        released = true;
    }

private:
    QString m_file;
    int m_ms;
};

// The rows of a value set; -1 when they cannot be counted.
inline qint64 rowsOf(int group)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] = %1").arg(group)) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace bench
