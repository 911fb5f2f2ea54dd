/*
 * Common base of join conditions: it stores the linking operator and bracket counts, and derived
 * classes write the SQL.
 */
#pragma once

#include "DBCond.h"

// A condition of a join.
class TALVEXQTUTILS_EXPORT DBJoinCond : public DBCond
{
    Q_OBJECT
    Q_PROPERTY(DBEnum::DBOp operat READ operat)
    Q_PROPERTY(ushort startBracket READ startBracket)
    Q_PROPERTY(ushort endBracket READ endBracket)

public:
    DBJoinCond() = default;

    virtual DBEnum::DBOp operat() const { return m_op; }
    virtual ushort startBracket() const { return m_startBracket; }
    virtual ushort endBracket() const { return m_endBracket; }
    // `query` resolves the left side and `joinTable` names the table being joined, which the
    // condition itself does not store.
    virtual QString getCond(const DBMSqlQuery& query, uint joinTable) const = 0;

protected:
    DBJoinCond(DBEnum::DBOp op, ushort start, ushort end)
        : m_op(op)
        , m_startBracket(start)
        , m_endBracket(end)
    {
    }

    DBEnum::DBOp m_op = DBEnum::And;
    ushort m_startBracket = 0;
    ushort m_endBracket = 0;
};
