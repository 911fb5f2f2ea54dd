#pragma once

#include "DBCond.h"

// A condition of a WHERE clause. Its operator joins it to the condition that
// follows it; the query writes its brackets around it.
class TALVEXQTUTILS_EXPORT DBQueryCond : public DBCond
{
    Q_OBJECT
    Q_PROPERTY(DBEnum::DBOp operat READ operat)
    Q_PROPERTY(ushort startBracket READ startBracket)
    Q_PROPERTY(ushort endBracket READ endBracket)

public:
    DBQueryCond() = default;

    DBEnum::DBOp operat() const { return m_op; }
    ushort startBracket() const { return m_startBracket; }
    ushort endBracket() const { return m_endBracket; }

    virtual QString getSQLCond(const DBMSqlQuery& query) const = 0;

protected:
    DBQueryCond(DBEnum::DBOp op, ushort start, ushort end)
        : m_op(op)
        , m_startBracket(start)
        , m_endBracket(end)
    {
    }

    DBEnum::DBOp m_op = DBEnum::And;
    ushort m_startBracket = 0;
    ushort m_endBracket = 0;
};

TALVEXQTUTILS_EXPORT QList<const DBQueryCond*> operator<<(QList<const DBQueryCond*> list,
                                                          const DBQueryCond& cond);
