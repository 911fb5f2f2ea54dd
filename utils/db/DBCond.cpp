/*
 * Builds the SQL text of conditions and sort items and stores the parts of subqueries.
 * Constructors only record tables, columns, relations and values; the short forms delegate and
 * fill in the own table, And and zero brackets. Text arises when getSQLCond() or getSortCond()
 * receives a query, which supplies column codes and literals, so the same object can give
 * different text for different queries. The relation between both sides comes from one table
 * indexed by DBRel. The list operators collect addresses, so objects must outlive the lists that
 * name them.
 */
#include "DBCond.h"
#include "DBMSqlQuery.h"
#include "DBQCCol.h"
#include "DBQCSym.h"
#include "DBQCText.h"
#include "DBSortCond.h"
#include "DBSubquery.h"

namespace {

// "DBSubquery*" is known to the meta-type system from the moment the library
// is loaded, so that variants carrying one can travel in queued signals.
[[maybe_unused]] const int kSubqueryMetaType = qRegisterMetaType<DBSubquery*>("DBSubquery*");
// DBCondL is a typedef, and the meta-type system finds types by name. DBJoin declares a property
// under exactly this name, so the alias is registered too.
[[maybe_unused]] const int kCondListMetaType = qRegisterMetaType<DBCondL>("DBCondL");

// Column code for SQL: a table of AllOnes selects the overload without a table number, which
// leaves the table to the query. Passing AllOnes on as a table number would ask for table
// 4294967295.
QString columnName(const DBMSqlQuery& query, uint table, uint column)
{
    return table == DBCond::AllOnes ? query.getDBMColCode(column, query.addTablePref(), true)
                                    : query.getDBMColCode(table, column, query.addTablePref(), true);
}

} // namespace

// ---- DBCond -----------------------------------------------------------------

const QStringList DBCond::m_dbRelSQL = {
    QStringLiteral(" < "),      QStringLiteral(" <= "),    QStringLiteral(" > "),
    QStringLiteral(" >= "),     QStringLiteral(" = "),     QStringLiteral(" <> "),
    QStringLiteral(" LIKE "),   QStringLiteral(" NOT LIKE "), QStringLiteral(" IN "),
    QStringLiteral(" NOT IN "), QStringLiteral(" IS NULL"), QStringLiteral(" IS NOT NULL"),
};

// value() checks the index and gives an empty string outside the list, where at() would assert.
// The list must keep the order of DBRel: Equal is 4 and so picks the fifth entry, " = ".
QString DBCond::relSQL(DBEnum::DBRel rel)
{
    return m_dbRelSQL.value(int(rel));
}

// The list comes in by value and goes back extended, so calls can be chained from an empty list
// and the caller's own list stays unchanged. Only the address of `cond` is kept: a temporary
// condition is valid just until the end of the full expression in which it was created.
QList<const DBCond*> operator<<(QList<const DBCond*> list, const DBCond& cond)
{
    list.append(&cond);
    return list;
}

QList<const DBQueryCond*> operator<<(QList<const DBQueryCond*> list, const DBQueryCond& cond)
{
    list.append(&cond);
    return list;
}

QList<const DBSortCond*> operator<<(QList<const DBSortCond*> list, const DBSortCond& cond)
{
    list.append(&cond);
    return list;
}

// ---- DBQCText ---------------------------------------------------------------

DBQCText::DBQCText(const QString& sql, DBEnum::DBOp op, ushort start, ushort end)
    : DBQueryCond(op, start, end)
    , m_sql(sql)
{
}

DBQCText::DBQCText(const QString& sql, DBEnum::DBOp op)
    : DBQCText(sql, op, 0, 0)
{
}

DBQCText::DBQCText(const QString& sql)
    : DBQCText(sql, DBEnum::And, 0, 0)
{
}

// The text goes out exactly as given; the query is not asked for prefixes, aliases or quoting, so
// the SQL must already contain them.
QString DBQCText::getSQLCond(const DBMSqlQuery&) const
{
    return m_sql;
}

// ---- DBQCSym ----------------------------------------------------------------

DBQCSym::DBQCSym(uint table, uint column, DBEnum::DBRel rel, const QVariant& value, DBEnum::DBOp op,
                 ushort start, ushort end)
    : DBQueryCond(op, start, end)
    , m_table(table)
    , m_column(column)
    , m_rel(rel)
    , m_value(value)
{
}

// With AllOnes as table, both the column name and the literals are later requested through the
// overloads without a table number.
DBQCSym::DBQCSym(uint column, DBEnum::DBRel rel, const QVariant& value, DBEnum::DBOp op,
                 ushort start, ushort end)
    : DBQCSym(AllOnes, column, rel, value, op, start, end)
{
}

DBQCSym::DBQCSym(uint column, DBEnum::DBRel rel, const QVariant& value, DBEnum::DBOp op)
    : DBQCSym(AllOnes, column, rel, value, op, 0, 0)
{
}

DBQCSym::DBQCSym(uint column, DBEnum::DBRel rel, const QVariant& value)
    : DBQCSym(AllOnes, column, rel, value, DBEnum::And, 0, 0)
{
}

// Meant for relations that need no value, EqualNull and NotEqualNull; the invalid QVariant is then
// not read.
DBQCSym::DBQCSym(uint column, DBEnum::DBRel rel)
    : DBQCSym(AllOnes, column, rel, QVariant(), DBEnum::And, 0, 0)
{
}

QString DBQCSym::getSQLCond(const DBMSqlQuery& q) const
{
    const QString name = columnName(q, m_table, m_column);
    // `name` is kept apart from `sql` because the empty-list case below starts again from the bare
    // name, without the relation already appended here.
    QString sql = name + DBCond::relSQL(m_rel);
    switch (m_rel) {
    case DBEnum::LessThan:
    case DBEnum::LessThanOrEqual:
    case DBEnum::GreaterThan:
    case DBEnum::GreaterThanOrEqual:
    case DBEnum::Equal:
    case DBEnum::NotEqual:
    case DBEnum::Like:
    case DBEnum::NotLike:
        // The literal is requested for the same column as the name, so the query can format the
        // value to suit that column.
        sql += m_table == AllOnes ? q.getSQLString(m_column, m_value)
                                  : q.getSQLString(m_table, m_column, m_value);
        break;
    case DBEnum::In:
    case DBEnum::NotIn: {
        if (m_value.userType() == qMetaTypeId<DBSubquery*>()) {
            // A null subquery pointer does not leave the switch here; it falls through to the list
            // handling, where it yields an empty list.
            if (const DBSubquery* sub = m_value.value<DBSubquery*>()) {
                sql += q.getSubquery(*sub);
                break;
            }
        }
        // A variant that cannot be converted to a list, such as a single number, also gives an
        // empty list and therefore the constant condition below.
        const QVariantList values = m_value.toList();
        if (values.isEmpty()) {
            // An empty list: false for In, true for NotIn on every non-NULL row.
            return name + (m_rel == DBEnum::In ? QStringLiteral(" <> ") : QStringLiteral(" = ")) + name;
        }
        QStringList literals;
        literals.reserve(values.size());
        for (const QVariant& v : values)
            literals.append(m_table == AllOnes ? q.getSQLString(m_column, v)
                                               : q.getSQLString(m_table, m_column, v));
        // Two values with literals 1 and 2 on column c give "c IN (1, 2) ".
        sql += QLatin1Char('(') + literals.join(QStringLiteral(", ")) + QStringLiteral(") ");
        break;
    }
    // The relation text " IS NULL" or " IS NOT NULL" already completes the condition, so nothing
    // follows it.
    case DBEnum::EqualNull:
    case DBEnum::NotEqualNull:
        break;
    }
    return sql;
}

// ---- DBQCCol ----------------------------------------------------------------

DBQCCol::DBQCCol(const QString& leftAlias, uint leftTable, uint leftColumn, DBEnum::DBRel rel,
                 const QString& rightAlias, uint rightTable, uint rightColumn, DBEnum::DBOp op,
                 uchar start, uchar end)
    : DBQueryCond(op, start, end)
    , m_leftAlias(leftAlias)
    , m_rightAlias(rightAlias)
    , m_leftTable(leftTable)
    , m_leftColumn(leftColumn)
    , m_rightTable(rightTable)
    , m_rightColumn(rightColumn)
    , m_rel(rel)
{
}

// The left column may belong to another table, while the right one is a column of the query's own
// table.
DBQCCol::DBQCCol(uint leftTable, uint leftColumn, DBEnum::DBRel rel, uint rightColumn,
                 DBEnum::DBOp op, uchar start, uchar end)
    : DBQCCol(QString(), leftTable, leftColumn, rel, QString(), AllOnes, rightColumn, op, start, end)
{
}

DBQCCol::DBQCCol(uint leftTable, uint leftColumn, DBEnum::DBRel rel, uint rightColumn)
    : DBQCCol(QString(), leftTable, leftColumn, rel, QString(), AllOnes, rightColumn, DBEnum::And, 0, 0)
{
}

DBQCCol::DBQCCol(uint leftColumn, DBEnum::DBRel rel, uint rightColumn, DBEnum::DBOp op, uchar start,
                 uchar end)
    : DBQCCol(QString(), AllOnes, leftColumn, rel, QString(), AllOnes, rightColumn, op, start, end)
{
}

DBQCCol::DBQCCol(uint leftColumn, DBEnum::DBRel rel, uint rightColumn)
    : DBQCCol(QString(), AllOnes, leftColumn, rel, QString(), AllOnes, rightColumn, DBEnum::And, 0, 0)
{
}

QString DBQCCol::getSQLCond(const DBMSqlQuery& q) const
{
    // The brackets are counts, not pairs: a group may open in one condition and close in a later
    // one. With counts 1 and 0, columns a and b and LessThan, the result is "(a < b".
    QString sql(m_startBracket, QLatin1Char('('));
    // An alias replaces the table prefix, so the column code is requested with the prefix switched
    // off; otherwise the name would be qualified twice.
    if (!m_leftAlias.isEmpty())
        sql += m_leftAlias + QLatin1Char('.') + q.getDBMColCode(m_leftTable, m_leftColumn, false, true);
    else
        sql += columnName(q, m_leftTable, m_leftColumn);
    sql += DBCond::relSQL(m_rel);
    if (m_rel != DBEnum::EqualNull && m_rel != DBEnum::NotEqualNull) {
        if (!m_rightAlias.isEmpty())
            sql += m_rightAlias + QLatin1Char('.')
                   + q.getDBMColCode(m_rightTable, m_rightColumn, false, true);
        else
            sql += q.getDBMColCode(m_rightColumn, q.addTablePref(), true);
    }
    sql += QString(m_endBracket, QLatin1Char(')'));
    return sql;
}

// ---- DBSubquery -------------------------------------------------------------

DBSubquery::DBSubquery(uint table, const QString& alias, uint column, const QList<uint>& groupBy,
                       const QList<const DBQueryCond*>& conditions)
    : m_table(table)
    , m_alias(alias)
    , m_column(column)
    , m_groupBy(groupBy)
    , m_conditions(conditions)
{
}

DBSubquery::DBSubquery(uint table, const QString& alias, uint column,
                       const QList<const DBQueryCond*>& conditions)
    : DBSubquery(table, alias, column, QList<uint>(), conditions)
{
}

// Without an alias the stored alias is an empty string.
DBSubquery::DBSubquery(uint table, uint column, const QList<const DBQueryCond*>& conditions)
    : DBSubquery(table, QString(), column, QList<uint>(), conditions)
{
}

// Here the string is the text of the selected column, not an alias as in the overloads with a
// column number. AllOnes in m_column marks that no column number applies.
DBSubquery::DBSubquery(uint table, const QString& columnText, const QList<uint>& groupBy,
                       const QList<const DBQueryCond*>& conditions)
    : m_table(table)
    , m_colText(columnText)
    , m_column(AllOnes)
    , m_groupBy(groupBy)
    , m_conditions(conditions)
{
}

DBSubquery::DBSubquery(uint table, const QString& columnText,
                       const QList<const DBQueryCond*>& conditions)
    : DBSubquery(table, columnText, QList<uint>(), conditions)
{
}

// ---- DBSortCond -------------------------------------------------------------

DBSortCond::DBSortCond(uint table, uint column, SortDir dir)
    : m_table(table)
    , m_column(column)
    , m_dir(dir)
{
}

DBSortCond::DBSortCond(uint column, SortDir dir)
    : DBSortCond(AllOnes, column, dir)
{
}

// m_column is not set here, but getColCode() returns the text only while m_column is AllOnes, so
// its default in the class has to be that value.
DBSortCond::DBSortCond(const QString& columnText, SortDir dir)
    : m_colText(columnText)
    , m_dir(dir)
{
}

// The text stands for the whole sort item: getSortCond() returns it without adding a direction, so
// a descending order must be written into it.
DBSortCond::DBSortCond(const QString& itemText)
    : m_itemText(itemText)
{
}

QString DBSortCond::getSQLDirection() const
{
    return m_dir == Ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
}

QString DBSortCond::getColCode(const DBMSqlQuery& query) const
{
    if (m_column == AllOnes)
        return m_colText;
    return columnName(query, m_table, m_column);
}

// Both parts go through a single arg() call, which replaces the markers in one pass. Chained calls
// would also replace a "%2" inside the column text; this way the text "x%2" with Ascending gives
// "x%2 ASC".
QString DBSortCond::getSortCond(const DBMSqlQuery& query) const
{
    if (!m_itemText.isEmpty())
        return m_itemText;
    return QStringLiteral("%1 %2").arg(getColCode(query), getSQLDirection());
}
