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
// begin() and commit() throw DBMSqlError. On SQLite both run as statements
// of their own, so that the error keeps SQLite's code (busy, full,
// read-only, I/O), which tells a caller whether the same work can succeed
// later; QSqlDatabase::commit() would drop it. A COMMIT that fails leaves
// the transaction open: commit() again or rollback(). A transaction that was
// begun and not committed is rolled back when the object goes.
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
    // Begins as begin() does, waiting for a lock of another connection up
    // to the connection's busy timeout in short attempts, so that a
    // shutdown (EventLoopWait::requestShutdown) ends the wait at once; the
    // last attempt's error is thrown.
    void beginUnlessShutdown();
    void commit();
    // Ends an open transaction without keeping its changes; quiet.
    void rollback();

    bool isActive() const { return m_active; }
    QSqlDatabase database() const { return m_db; }

    // Whether an error of the driver means that another connection holds the
    // lock (SQLITE_BUSY, SQLITE_LOCKED): the same work can succeed later.
    static bool isBusy(const QSqlError& error);

    // For tests: every COMMIT on SQLite fails with this native code (13, a
    // full disk; 5, a busy database), as SQLite reports it, until it is set
    // back to 0. The transaction stays open, as after a real failed COMMIT.
    static void setCommitFault(int nativeCode);

private:
    bool exec(const QString& statement);

    QSqlDatabase m_db;
    bool m_active = false;
};
