#pragma once

// Pieces the history benches share (header-only): a stored history of
// generated records for a controller registered in the database.

#include "PlcSimHistory.h"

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
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    db.transaction();
    q.exec(QStringLiteral("DELETE FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"));
    q.exec(QStringLiteral("DELETE FROM [PLCHistory]"));
    q.exec(QStringLiteral("DELETE FROM [PLCStructGroup] WHERE [ID] NOT IN (SELECT [group] FROM [PLCStruct])"));
    if (!q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                    .arg(plcId)
                    .arg(version))) {
        db.rollback();
        return false;
    }
    const int group = q.lastInsertId().toInt();
    q.exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(group));
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, NULL, ?)"));
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < records; ++i) {
        const PlcSimHistory::Record r = history.generatedRecord(i, start);
        QString error;
        const QByteArray bytes = history.encode(r, &error);
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
            db.rollback();
            return false;
        }
        q.addBindValue(group);
        q.addBindValue(QStringLiteral("%1_%2").arg(recordName).arg(r.signature));
        q.addBindValue(bytes);
        if (!q.exec()) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(q.lastError().text()));
            db.rollback();
            return false;
        }
    }
    if (!db.commit())
        return false;
    // Each measured step starts with an empty write-ahead log.
    q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return true;
}

} // namespace bench
