#pragma once

// Plain SQL on a test's database: run a statement, read one cell, count rows.
// The program's own layers are never used here, so a test reads what really
// stands in the file.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace SqlTest {

// Runs a statement; false (with a warning) on error.
inline bool exec(const QString& sql, QSqlDatabase db = QSqlDatabase::database())
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Runs every statement of an SQL file (statements end with ';'); false when
// the file cannot be read or a statement fails.
inline bool execFile(const QString& fileName, QSqlDatabase db = QSqlDatabase::database())
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(fileName));
        return false;
    }
    for (const QString& statement : QString::fromUtf8(file.readAll()).split(QLatin1Char(';'))) {
        if (!statement.trimmed().isEmpty() && !exec(statement, db))
            return false;
    }
    return true;
}

// The first column of the first row; an invalid variant when there is none.
inline QVariant cell(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

inline int count(const QString& table, const QString& where = QString())
{
    return cell(QStringLiteral("SELECT count(*) FROM [%1]%2")
                    .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

} // namespace SqlTest
