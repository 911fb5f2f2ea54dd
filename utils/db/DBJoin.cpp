/*
 * Produces the JOIN clause of a query. getJoin() walks the condition list, lets each condition
 * write its own text and links the texts with AND or OR. Join conditions get the outer query plus
 * the joined table's number, while ordinary query conditions are rendered against a temporary
 * query on the joined table. The list holds bare pointers, so the conditions must still exist when
 * getJoin() runs.
 */
#include "DBJoin.h"
#include "DBJoinCondCol.h"
#include "DBMSqlQuery.h"
#include "DBQueryCond.h"

QList<const DBJoin*> operator<<(QList<const DBJoin*> list, const DBJoin& join)
{
    list.append(&join);
    return list;
}

DBJoin::DBJoin(Type type, uint joinTable, const QList<const DBCond*>& conditions)
    : m_type(type)
    , m_joinTable(joinTable)
    , m_cond(conditions)
{
}

// The defaults leave the type at NoJoin, for which getJoin() returns an empty string.
DBJoin::DBJoin() = default;

QString DBJoin::getJoin(const DBMSqlQuery& q) const
{
    static const char* const keywords[] = {"INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN",
                                           "FULL OUTER JOIN"};
    const Type joinType = type();
    // This guards the array access below: NoJoin is 4 and the keywords end at index 3.
    if (joinType < InnerJoin || joinType > FullOuterJoin)
        return QString();
    const uint table = joinTable();

    QString conditions;
    // Each condition states how it joins the next one, so its operator is held back until another
    // text follows. A with Or, B with And, then C gives "A OR B AND C"; the operator of C is not
    // used.
    DBEnum::DBOp previous = DBEnum::And;
    for (const DBCond* c : cond()) {
        if (!c)
            continue;
        if (const DBJoinCond* jc = qobject_cast<const DBJoinCond*>(c)) {
            if (!conditions.isEmpty())
                conditions += previous == DBEnum::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
            conditions += jc->getCond(q, table);
            previous = jc->operat();
        } else if (const DBQueryCond* qc = qobject_cast<const DBQueryCond*>(c)) {
            if (!conditions.isEmpty())
                conditions += previous == DBEnum::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
            // Own-table columns of the condition are columns of the joined table.
            const DBMSqlQuery joined(table, q.useAliases(), q.addTablePref());
            conditions += qc->getSQLCond(joined);
            previous = qc->operat();
        }
    }
    return QLatin1Char(' ') + QLatin1String(keywords[joinType]) + QStringLiteral(" [")
           + q.getDBMTableCode(table) + QStringLiteral("] ON ") + conditions;
}

DBJoinCondCol::DBJoinCondCol(uint table, uint column, DBEnum::DBRel rel, uint joinColumn,
                             DBEnum::DBOp op, ushort start, ushort end)
    : DBJoinCond(op, start, end)
    , m_table(table)
    , m_column(column)
    , m_joinColumn(joinColumn)
    , m_rel(rel)
{
}

// Table 0 stands for the own table in this class, unlike the AllOnes used by the query conditions.
DBJoinCondCol::DBJoinCondCol(uint table, uint column, DBEnum::DBRel rel, uint joinColumn)
    : DBJoinCondCol(table, column, rel, joinColumn, DBEnum::And, 0, 0)
{
}

DBJoinCondCol::DBJoinCondCol(uint column, DBEnum::DBRel rel, uint joinColumn, DBEnum::DBOp op,
                             ushort start, ushort end)
    : DBJoinCondCol(0, column, rel, joinColumn, op, start, end)
{
}

DBJoinCondCol::DBJoinCondCol(uint column, DBEnum::DBRel rel, uint joinColumn)
    : DBJoinCondCol(0, column, rel, joinColumn, DBEnum::And, 0, 0)
{
}

// The left column comes from the query's tables, the right one from `joinTable`. Columns a and b
// with Equal and one opening bracket give "(a = b"; the null tests omit the right column.
QString DBJoinCondCol::getCond(const DBMSqlQuery& q, uint joinTable) const
{
    QString sql(startBracket(), QLatin1Char('('));
    sql += m_table == 0 ? q.getDBMColCode(m_column, q.addTablePref(), true)
                        : q.getDBMColCode(m_table, m_column, q.addTablePref(), true);
    sql += DBCond::relSQL(m_rel);
    if (m_rel != DBEnum::EqualNull && m_rel != DBEnum::NotEqualNull)
        sql += q.getDBMColCode(joinTable, m_joinColumn, q.addTablePref(), true);
    sql += QString(endBracket(), QLatin1Char(')'));
    return sql;
}
