/*
 * Opens, commits and rolls back one transaction and keeps m_active in step, so that a repeated
 * begin(), commit() or rollback() does nothing. On SQLite the statements go through exec(), which
 * throws instead of returning false.
 */
#include "StoreTransaction.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "EventLoopWait.h"
#include "StoreBusyTimeout.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

std::atomic<int> g_commitFault{0};

// SQLite's own text of a primary result code.
QString sqliteText(int code)
{
    // An extended code takes the text of its primary one: 266 & 0xFF is 10.
    switch (code & 0xFF) {
    case 5:
        return QStringLiteral("database is locked");
    case 6:
        return QStringLiteral("database table is locked");
    case 8:
        return QStringLiteral("attempt to write a readonly database");
    case 10:
        return QStringLiteral("disk I/O error");
    case 13:
        return QStringLiteral("database or disk is full");
    }
    return QStringLiteral("SQL logic error");
}

} // namespace

StoreTransaction::StoreTransaction(QSqlDatabase db)
    : m_db(std::move(db))
{
}

StoreTransaction::StoreTransaction()
    : StoreTransaction(DBMSqlDatabase::database())
{
}

StoreTransaction::~StoreTransaction()
{
    rollback();
}

bool StoreTransaction::exec(const QString& statement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return true;
    throw DBMSqlError(query.lastError(), statement);
}

void StoreTransaction::begin()
{
    if (m_active)
        return;
    if (DBMSqlDatabase::isSQLite(m_db)) {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (!m_db.transaction()) {
        throw DBMSqlError(m_db.lastError(), QStringLiteral("BEGIN TRANSACTION"));
    }
    // Reached only after a successful start; after a throw there is nothing to roll back.
    m_active = true;
}

void StoreTransaction::beginUnlessShutdown()
{
    if (!DBMSqlDatabase::isSQLite(m_db)) {
        begin();
        return;
    }
    constexpr int AttemptMs = 100;
    // The rest of the transaction waits as long as the connection does.
    const StoreBusyTimeout attempts(m_db, AttemptMs);
    // previous() is -1 when the short wait could not be set, and a QDeadlineTimer of -1 never
    // expires, hence the other bound.
    const int boundMs = attempts.isSet() ? attempts.previous() : DBMSqlDatabase::busyTimeout();
    const QDeadlineTimer deadline(boundMs);
    // SQLite itself waits in each attempt, so the loop needs no sleep. With a bound of 250 ms the
    // attempts end near 100, 200 and 300 ms, and the third error is thrown.
    for (;;) {
        try {
            begin();
            return;
        } catch (const DBMSqlError& e) {
            if (!isBusy(e.error()) || deadline.hasExpired() || EventLoopWait::shutdownRequested())
                throw;
        }
    }
}

void StoreTransaction::commit()
{
    if (!m_active)
        return;
    if (DBMSqlDatabase::isSQLite(m_db)) {
        // Thrown before COMMIT runs and before m_active is cleared.
        if (const int fault = g_commitFault.load()) {
            throw DBMSqlError(QSqlError(QStringLiteral("Unable to fetch row"), sqliteText(fault),
                                        QSqlError::ConnectionError, QString::number(fault)),
                              QStringLiteral("COMMIT"));
        }
        exec(QStringLiteral("COMMIT"));
    } else if (!m_db.commit()) {
        throw DBMSqlError(m_db.lastError(), QStringLiteral("COMMIT"));
    }
    m_active = false;
}

void StoreTransaction::rollback()
{
    if (!m_active)
        return;
    // Cleared whatever the driver answers, so a rollback is tried once.
    m_active = false;
    m_db.rollback();
}

void StoreTransaction::setCommitFault(int nativeCode)
{
    g_commitFault = nativeCode;
}

bool StoreTransaction::isBusy(const QSqlError& error)
{
    bool ok = false;
    // A code that is not a number counts as not busy; 517 counts as busy, since 517 & 0xFF is 5.
    const int code = error.nativeErrorCode().toInt(&ok);
    // The primary code is the low byte of an extended one.
    return ok && ((code & 0xFF) == 5 || (code & 0xFF) == 6);
}
