/*
 * Carries a caller's SQL fragment behind the same getSQLCond interface as the column conditions,
 * so both kinds fit in one list.
 */
#pragma once

#include "DBQueryCond.h"

// A condition given as SQL text.
class TALVEXQTUTILS_EXPORT DBQCText : public DBQueryCond
{
    Q_OBJECT

public:
    DBQCText(const QString& sql, DBEnum::DBOp op, ushort start, ushort end);
    DBQCText(const QString& sql, DBEnum::DBOp op);
    explicit DBQCText(const QString& sql);

    QString getSQLCond(const DBMSqlQuery& query) const override;

protected:
    QString m_sql;
};
