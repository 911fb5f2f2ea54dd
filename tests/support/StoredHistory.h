#pragma once

// A stored history of generated records (the simulator's), written straight
// into the database for tests and benches that need many of them.

#include "PlcSimHistory.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace StoredHistory {

// Stores `records` generated records (the first at `start`) for controller
// `plcId` in a new history group of `version`, in one transaction; on failure
// nothing is stored and `error` says why.
inline bool storeGenerated(const PlcSimHistory& history, uint plcId, const QString& version,
                           const QString& recordName, int records, const QDateTime& start, QString* error)
{
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    if (!q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                    .arg(plcId)
                    .arg(version))) {
        *error = q.lastError().text();
        db.rollback();
        return false;
    }
    const int group = q.lastInsertId().toInt();
    q.exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(group));
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, NULL, ?)"));
    for (int i = 0; i < records; ++i) {
        const PlcSimHistory::Record r = history.generatedRecord(i, start);
        const QByteArray bytes = history.encode(r, error);
        if (bytes.isEmpty()) {
            db.rollback();
            return false;
        }
        q.addBindValue(group);
        q.addBindValue(QStringLiteral("%1_%2").arg(recordName).arg(r.signature));
        q.addBindValue(bytes);
        if (!q.exec()) {
            *error = q.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace StoredHistory
