/*
 * Describes one ORDER BY item by column number, by column text or by a whole item text.
 */
#pragma once

#include "DBCond.h"

// One ORDER BY item.
class TALVEXQTUTILS_EXPORT DBSortCond : public DBCond
{
    Q_OBJECT

public:
    // Any value other than Ascending sorts descending.
    enum SortDir : int { Ascending = 0, Descending = 1 };
    Q_ENUM(SortDir)

    DBSortCond(uint table, uint column, SortDir dir);
    DBSortCond(uint column, SortDir dir);
    DBSortCond(const QString& columnText, SortDir dir);
    explicit DBSortCond(const QString& itemText);

    QString getSQLDirection() const;
    QString getColCode(const DBMSqlQuery& query) const;
    QString getSortCond(const DBMSqlQuery& query) const;

protected:
    uint m_table = AllOnes;
    // Column 0 is a valid position, so AllOnes is the start value for items built from text.
    uint m_column = AllOnes;
    QString m_colText;
    SortDir m_dir = Ascending;
    QString m_itemText;
};

// The list holds plain pointers and owns nothing, so a condition must live until the list has been
// used.
TALVEXQTUTILS_EXPORT QList<const DBSortCond*> operator<<(QList<const DBSortCond*> list,
                                                         const DBSortCond& cond);
