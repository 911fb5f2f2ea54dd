#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QSqlError>
#include <QString>

// The one exception of the database layer: the statement that failed and the
// driver's error. Thrown and caught by value.
class TALVEXQTUTILS_EXPORT DBMSqlError
{
public:
    DBMSqlError(const QSqlError& error, const QString& statement);
    DBMSqlError(const DBMSqlError&) = default;
    DBMSqlError& operator=(const DBMSqlError&) = default;

    // The driver's text, "\r\nSQL Query: " and the statement.
    QString text() const;
    // The database's own reason (SQLite's words: "database is locked",
    // "database or disk is full"), without the driver's wrapping or the
    // statement; the driver's text where the database gave none.
    QString reason() const { return reasonOf(m_error); }
    static QString reasonOf(const QSqlError& error);
    QSqlError error() const { return m_error; }
    QString statement() const { return m_sql; }

private:
    QString m_sql;
    QSqlError m_error;
};
