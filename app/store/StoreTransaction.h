#pragma once

#include <QSqlDatabase>

// One write transaction of the store on the calling thread's connection.
//
// On SQLite it begins with BEGIN IMMEDIATE: the write lock is taken at the
// start, so a transaction that reads before it writes cannot fail halfway
// when another connection (the monitoring recorder) commits in between, which
// a deferred transaction does at once in WAL mode. Other drivers use their
// own transaction call.
//
// begin() and commit() throw DBMSqlError; a transaction that was begun and
// not committed is rolled back when the object goes.
class StoreTransaction
{
public:
    explicit StoreTransaction(QSqlDatabase db);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    // The calling thread's connection for the default name.
    StoreTransaction();

    void begin();
    void commit();
    // Ends an open transaction without keeping its changes; quiet.
    void rollback();

    bool isActive() const { return m_active; }
    QSqlDatabase database() const { return m_db; }

    // Whether an error of the driver means that another connection holds the
    // lock (SQLITE_BUSY, SQLITE_LOCKED): the same work can succeed later.
    static bool isBusy(const QSqlError& error);

private:
    bool exec(const QString& statement);

    QSqlDatabase m_db;
    bool m_active = false;
};
