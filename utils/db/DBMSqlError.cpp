/*
 * Pairs a failed statement with the driver's error; the reason falls back to the driver's text
 * when the database's is blank.
 */
#include "DBMSqlError.h"

DBMSqlError::DBMSqlError(const QSqlError& error, const QString& statement)
    : m_sql(statement)
    , m_error(error)
{
}

QString DBMSqlError::text() const
{
    return m_error.text() + QStringLiteral("\r\nSQL Query: ") + m_sql;
}

QString DBMSqlError::reasonOf(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.driverText().trimmed() : database;
}
