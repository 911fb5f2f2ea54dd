/*
 * Describes one join by kind, joined table and conditions, and renders it as SQL on request
 * through the virtual getters, so overrides take effect.
 */
#pragma once

#include "DBCond.h"

// One join of the query's table with another table.
class TALVEXQTUTILS_EXPORT DBJoin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Type type READ type)
    Q_PROPERTY(uint joinTable READ joinTable)
    Q_PROPERTY(DBCondL cond READ cond)

public:
    // The first four values index the keyword array in getJoin(); NoJoin must stay outside that
    // range.
    enum Type : int {
        InnerJoin = 0,
        LeftOuterJoin = 1,
        RightOuterJoin = 2,
        FullOuterJoin = 3,
        NoJoin = 4
    };
    Q_ENUM(Type)

    DBJoin(Type type, uint joinTable, const QList<const DBCond*>& conditions);
    DBJoin();

    virtual Type type() const { return m_type; }
    virtual uint joinTable() const { return m_joinTable; }
    virtual const DBCondL& cond() const { return m_cond; }

    // " <KIND> JOIN [table] ON <conditions>"; empty for NoJoin.
    QString getJoin(const DBMSqlQuery& query) const;

protected:
    Type m_type = NoJoin;
    uint m_joinTable = 0;
    DBCondL m_cond;
};

TALVEXQTUTILS_EXPORT QList<const DBJoin*> operator<<(QList<const DBJoin*> list, const DBJoin& join);
