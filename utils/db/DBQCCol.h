/*
 * Keeps both sides of a column comparison as numbers, and getSQLCond gives the SQL text for the
 * query it is passed.
 */
#pragma once

#include "DBQueryCond.h"

// A condition between two columns, optionally qualified with aliases. It
// writes its own brackets as well.
class TALVEXQTUTILS_EXPORT DBQCCol : public DBQueryCond
{
    Q_OBJECT

public:
    // Bracket counts are uchar here, so they range from 0 to 255, although DBQueryCond stores them
    // as ushort.
    DBQCCol(const QString& leftAlias, uint leftTable, uint leftColumn, DBEnum::DBRel rel,
            const QString& rightAlias, uint rightTable, uint rightColumn, DBEnum::DBOp op,
            uchar start, uchar end);
    DBQCCol(uint leftTable, uint leftColumn, DBEnum::DBRel rel, uint rightColumn, DBEnum::DBOp op,
            uchar start, uchar end);
    DBQCCol(uint leftTable, uint leftColumn, DBEnum::DBRel rel, uint rightColumn);
    DBQCCol(uint leftColumn, DBEnum::DBRel rel, uint rightColumn, DBEnum::DBOp op, uchar start,
            uchar end);
    DBQCCol(uint leftColumn, DBEnum::DBRel rel, uint rightColumn);

    QString getSQLCond(const DBMSqlQuery& query) const override;

protected:
    QString m_leftAlias;
    QString m_rightAlias;
    // AllOnes stands where no table has been given; 0 could not, because it is a valid position in
    // the model's table list.
    uint m_leftTable = AllOnes;
    uint m_leftColumn = 0;
    uint m_rightTable = AllOnes;
    uint m_rightColumn = 0;
    DBEnum::DBRel m_rel = DBEnum::Equal;
};
