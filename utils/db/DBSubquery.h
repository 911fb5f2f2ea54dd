#pragma once

#include "DBCond.h"

#include <QMetaType>

class DBQueryCond;

// A sub-select of one column (or of a column text) of a table, the value of
// an In or NotIn condition, carried in a QVariant as "DBSubquery*".
class TALVEXQTUTILS_EXPORT DBSubquery : public DBCond
{
    Q_OBJECT

public:
    DBSubquery(uint table, const QString& alias, uint column, const QList<uint>& groupBy,
               const QList<const DBQueryCond*>& conditions);
    DBSubquery(uint table, const QString& alias, uint column,
               const QList<const DBQueryCond*>& conditions);
    DBSubquery(uint table, uint column, const QList<const DBQueryCond*>& conditions);
    DBSubquery(uint table, const QString& columnText, const QList<uint>& groupBy,
               const QList<const DBQueryCond*>& conditions);
    DBSubquery(uint table, const QString& columnText, const QList<const DBQueryCond*>& conditions);

    uint m_table;
    QString m_alias;
    QString m_colText;
    uint m_column = AllOnes;
    QList<uint> m_groupBy;
    QList<const DBQueryCond*> m_conditions;
};

Q_DECLARE_METATYPE(DBSubquery*)
