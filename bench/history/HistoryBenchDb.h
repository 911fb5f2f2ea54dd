#pragma once

// Pieces the history benches share (header-only): a stored history of
// generated records for a controller registered in the database.

#include "PlcSimHistory.h"
#include "StoredHistory.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdio>

namespace bench {

// Replaces the stored history of controller `plcId` by `records` generated
// records in one group of `version`.
inline bool storeGeneratedHistory(const PlcSimHistory& history, uint plcId, const QString& version,
                                  const QString& recordName, int records)
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(QStringLiteral("DELETE FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"));
    q.exec(QStringLiteral("DELETE FROM [PLCHistory]"));
    q.exec(QStringLiteral("DELETE FROM [PLCStructGroup] WHERE [ID] NOT IN (SELECT [group] FROM [PLCStruct])"));
    QString error;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    if (!StoredHistory::storeGenerated(history, plcId, version, recordName, records, start, &error)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        return false;
    }
    // Each measured step starts with an empty write-ahead log.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return true;
}

} // namespace bench
