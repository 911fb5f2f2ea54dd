#include "DBMSqlDatabase.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlQuery>
#include <QThread>
#include <QThreadStorage>
#include <QUrl>

#include <atomic>

// Guarded by the registry's mutex. The models are plain pointers that nothing here deletes, so a
// model must outlive its use through getDBM().
QMap<QString, const DBMSys*> DBMSqlDatabase::m_dbm;

namespace {

const QString kSQLiteDriver = QStringLiteral("QSQLITE");
const QString kBusyOption = QStringLiteral("QSQLITE_BUSY_TIMEOUT");

// What the registry knows of a named connection besides its model.
struct Registration
{
    QThread* owner = nullptr; // the thread that created the connection
    bool clonable = true;     // made from a driver name, so it can be cloned
    quint64 generation = 0;   // changes whenever the name is registered again
    // Survives a repeated addDatabase(), which sets the other three fields but leaves this one.
    QStringList pragmas;
};

struct Registry
{
    QMutex mutex; // guards DBMSqlDatabase::m_dbm and the registrations
    QHash<QString, Registration> registrations;
    // Starts at 1 because 0 marks an entry that setPragmas() created before addDatabase() was
    // called.
    quint64 nextGeneration = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}

std::atomic<int> g_busyTimeout{10000};

// The clones that one thread made; removed when the thread ends.
struct ThreadConnections
{
    struct Clone
    {
        QString name;
        quint64 generation = 0;
    };
    QHash<QString, Clone> clones; // connection name -> this thread's clone

    ~ThreadConnections()
    {
        for (auto it = clones.cbegin(); it != clones.cend(); ++it)
            removeClone(it->name);
    }

    static void removeClone(const QString& name)
    {
        {
            // The handle sits in its own block so that it is gone before removeDatabase(), which
            // complains about a connection still in use.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

QThreadStorage<ThreadConnections*>& threadConnections()
{
    static QThreadStorage<ThreadConnections*> storage;
    return storage;
}

QString withBusyTimeout(const QString& options, int milliseconds)
{
    // A time-out already present in the options wins over the general one.
    if (options.contains(kBusyOption))
        return options;
    const QString option = kBusyOption + QLatin1Char('=') + QString::number(milliseconds);
    return options.isEmpty() ? option : options + QLatin1Char(';') + option;
}

// A connection opened after start-up finds the file the program opened
// then, read and write, or fails: it never creates an empty database where
// that file was (moved away, deleted). SQLite takes the mode from a URI.
void openExistingOnly(QSqlDatabase& db)
{
    const QString file = db.databaseName();
    const QString options = db.connectOptions();
    // These stay as they are: without a file there is nothing to look for, the name may already be
    // a URI, and a read-only open creates no file.
    if (file.isEmpty() || file == QLatin1String(":memory:") || options.contains(QLatin1String("QSQLITE_OPEN_URI"))
        || options.contains(QLatin1String("QSQLITE_OPEN_READONLY")))
        return;
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?mode=rw"));
    db.setConnectOptions(options.isEmpty() ? QStringLiteral("QSQLITE_OPEN_URI")
                                           : options + QStringLiteral(";QSQLITE_OPEN_URI"));
}

} // namespace

QSqlDatabase DBMSqlDatabase::addDatabase(const QString& type, const DBMSys* dbm,
                                         const QString& connectionName)
{
    {
        Registry& r = registry();
        QMutexLocker locker(&r.mutex);
        m_dbm.insert(connectionName, dbm);
        Registration& reg = r.registrations[connectionName];
        reg.owner = QThread::currentThread();
        reg.clonable = true;
        reg.generation = r.nextGeneration++;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(type, connectionName);
    if (isSQLite(db))
        db.setConnectOptions(withBusyTimeout(db.connectOptions(), busyTimeout()));
    return db;
}

QSqlDatabase DBMSqlDatabase::addDatabase(QSqlDriver* driver, const DBMSys* dbm,
                                         const QString& connectionName)
{
    {
        Registry& r = registry();
        QMutexLocker locker(&r.mutex);
        m_dbm.insert(connectionName, dbm);
        Registration& reg = r.registrations[connectionName];
        reg.owner = QThread::currentThread();
        reg.clonable = false;
        reg.generation = r.nextGeneration++;
    }
    return QSqlDatabase::addDatabase(driver, connectionName);
}

const DBMSys* DBMSqlDatabase::getDBM(const QString& connectionName)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    return m_dbm.value(connectionName, nullptr);
}

QSqlDatabase DBMSqlDatabase::database(const QString& connectionName, bool open)
{
    Registration reg;
    bool known = false;
    {
        Registry& r = registry();
        QMutexLocker locker(&r.mutex);
        const auto it = r.registrations.constFind(connectionName);
        if (it != r.registrations.constEnd() && it->generation != 0) {
            known = true;
            reg = *it;
        }
    }
    QThread* const current = QThread::currentThread();
    if (!known || reg.owner == current)
        return QSqlDatabase::database(connectionName, open);
    if (!reg.clonable)
        return QSqlDatabase();

    QThreadStorage<ThreadConnections*>& storage = threadConnections();
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadConnections);
    ThreadConnections* connections = storage.localData();

    ThreadConnections::Clone& clone = connections->clones[connectionName];
    if (clone.name.isEmpty() || clone.generation != reg.generation) {
        if (!clone.name.isEmpty())
            ThreadConnections::removeClone(clone.name);
        // The address of the QThread, in base 16, keeps the names of live threads apart, as in
        // "main@thread-7f10".
        clone.name = QStringLiteral("%1@thread-%2")
                         .arg(connectionName)
                         .arg(quintptr(current), 0, 16);
        clone.generation = reg.generation;
        // A new QThread can get the address of a deleted one, so a leftover connection of that
        // name is dropped first.
        if (QSqlDatabase::contains(clone.name))
            QSqlDatabase::removeDatabase(clone.name);
        QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionName, clone.name);
        if (isSQLite(db)) {
            db.setConnectOptions(withBusyTimeout(db.connectOptions(), busyTimeout()));
            openExistingOnly(db);
        }
    }

    QSqlDatabase db = QSqlDatabase::database(clone.name, false);
    if (open && db.isValid() && !db.isOpen() && db.open()) {
        QSqlQuery pragma(db);
        for (const QString& statement : qAsConst(reg.pragmas))
            pragma.exec(statement);
    }
    return db;
}

void DBMSqlDatabase::setPragmas(const QStringList& statements, const QString& connectionName)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    r.registrations[connectionName].pragmas = statements;
}

void DBMSqlDatabase::setBusyTimeout(int milliseconds)
{
    // A negative time-out is stored as 0, with which SQLite reports a lock at once instead of
    // waiting.
    g_busyTimeout = qMax(0, milliseconds);
}

int DBMSqlDatabase::busyTimeout()
{
    return g_busyTimeout;
}

bool DBMSqlDatabase::isSQLite(const QSqlDatabase& db)
{
    return db.driverName() == kSQLiteDriver;
}
