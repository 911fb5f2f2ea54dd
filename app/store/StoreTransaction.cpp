#include "StoreTransaction.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"

#include <QSqlError>
#include <QSqlQuery>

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
    m_active = true;
}

void StoreTransaction::commit()
{
    if (!m_active)
        return;
    if (!m_db.commit())
        throw DBMSqlError(m_db.lastError(), QStringLiteral("COMMIT"));
    m_active = false;
}

void StoreTransaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_db.rollback();
}

bool StoreTransaction::isBusy(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The primary code is the low byte of an extended one.
    return ok && ((code & 0xFF) == 5 || (code & 0xFF) == 6);
}
