#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class DBMSys;
class QSqlDriver;

// Registry of database models by connection name, and the per-thread
// connections of the SQL layer.
//
// A QSqlDatabase may only be used on the thread that created it. The layer
// therefore hands every other thread a connection of its own: a clone of the
// named connection (same driver, database, options and model) that runs the
// registered pragmas when it opens and waits for locks of other connections
// up to the busy time-out. It opens the existing database file only (read
// and write), never creating one: a file gone since start-up makes its
// opening fail. A thread's connections are removed when it ends.
class TALVEXQTUTILS_EXPORT DBMSqlDatabase
{
public:
    // Registers the model under the connection name (replacing an earlier
    // entry) and returns the new, not yet opened connection for the driver.
    static QSqlDatabase addDatabase(const QString& type, const DBMSys* dbm,
                                    const QString& connectionName = defaultName());
    // The same for a driver object; such a connection is not cloned for
    // other threads (their queries get an invalid connection).
    static QSqlDatabase addDatabase(QSqlDriver* driver, const DBMSys* dbm,
                                    const QString& connectionName = defaultName());

    // The model registered under the connection name; null if none.
    static const DBMSys* getDBM(const QString& connectionName);

    // The calling thread's connection for the named one, opened when asked.
    static QSqlDatabase database(const QString& connectionName = defaultName(), bool open = true);

    // Statements run on every per-thread connection right after it opens
    // (results ignored); the caller runs them on the named one itself.
    static void setPragmas(const QStringList& statements,
                           const QString& connectionName = defaultName());
    // How long a per-thread connection waits for another connection's lock.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    // Whether the connection speaks the SQLite dialect.
    static bool isSQLite(const QSqlDatabase& db);

    static QString defaultName() { return QLatin1String(QSqlDatabase::defaultConnection); }

protected:
    static QMap<QString, const DBMSys*> m_dbm;
};
