#pragma once

#include "DBQueryCond.h"

#include <QVariant>

// A condition on one column: column, relation and value. For In and NotIn
// the value is a list of values or a DBSubquery pointer.
class TALVEXQTUTILS_EXPORT DBQCSym : public DBQueryCond
{
    Q_OBJECT

public:
    DBQCSym(uint table, uint column, DBEnum::DBRel rel, const QVariant& value, DBEnum::DBOp op,
            ushort start, ushort end);
    DBQCSym(uint column, DBEnum::DBRel rel, const QVariant& value, DBEnum::DBOp op, ushort start,
            ushort end);
    DBQCSym(uint column, DBEnum::DBRel rel, const QVariant& value, DBEnum::DBOp op);
    DBQCSym(uint column, DBEnum::DBRel rel, const QVariant& value);
    DBQCSym(uint column, DBEnum::DBRel rel);

    QString getSQLCond(const DBMSqlQuery& query) const override;

protected:
    uint m_table = AllOnes;
    uint m_column = 0;
    DBEnum::DBRel m_rel = DBEnum::Equal;
    QVariant m_value;
};
