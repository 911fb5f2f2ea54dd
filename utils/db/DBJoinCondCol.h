#pragma once

#include "DBJoinCond.h"

// A join condition between a column of the query's tables (table 0: the own
// table) and a column of the joined table.
class TALVEXQTUTILS_EXPORT DBJoinCondCol : public DBJoinCond
{
    Q_OBJECT

public:
    DBJoinCondCol(uint table, uint column, DBEnum::DBRel rel, uint joinColumn, DBEnum::DBOp op,
                  ushort start, ushort end);
    DBJoinCondCol(uint table, uint column, DBEnum::DBRel rel, uint joinColumn);
    DBJoinCondCol(uint column, DBEnum::DBRel rel, uint joinColumn, DBEnum::DBOp op, ushort start,
                  ushort end);
    DBJoinCondCol(uint column, DBEnum::DBRel rel, uint joinColumn);

    QString getCond(const DBMSqlQuery& query, uint joinTable) const override;

protected:
    uint m_table = 0;
    uint m_column = 0;
    uint m_joinColumn = 0;
    DBEnum::DBRel m_rel = DBEnum::Equal;
};
