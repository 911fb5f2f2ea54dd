#pragma once

// A second connection to a test's database file that holds it in an
// exclusive transaction from construction until release(): the lock of
// another program. Changes made through it are committed with commit().

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

class DatabaseLocker
{
public:
    explicit DatabaseLocker(const QString& file, const QString& connectionName = QStringLiteral("locker"))
        : m_name(connectionName)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        m_locked = db.open() && exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~DatabaseLocker() { release(); }
    DatabaseLocker(const DatabaseLocker&) = delete;
    DatabaseLocker& operator=(const DatabaseLocker&) = delete;

    bool locked() const { return m_locked; }
    // A change made by the holder, committed when the lock is released by
    // commit(), dropped by release().
    bool change(const QString& sql) { return exec(sql); }
    void commit()
    {
        if (m_locked && exec(QStringLiteral("COMMIT")))
            m_locked = false;
        release();
    }
    // Ends the lock (its changes rolled back) and the connection.
    void release()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (m_locked)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_locked = false;
    }

private:
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (q.exec(sql))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }

    QString m_name;
    bool m_locked = false;
};
