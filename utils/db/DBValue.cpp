/*
 * Supplies the column name and the value text of an assignment on demand. Names and literals that
 * depend on the model come from the query stored by setQuery, so that call has to come first.
 */
#include "DBMSqlQuery.h"
#include "DBValSym.h"
#include "DBValText.h"
#include "DBValue.h"

QList<const DBValue*> operator<<(QList<const DBValue*> list, const DBValue& value)
{
    // Only the address is kept, so the value must outlive every use of the list.
    list.append(&value);
    return list;
}

QString DBValue::defaultColumnName() const
{
    // A column text takes precedence over the number, which the text constructors merely fill with
    // 0.
    if (!m_colText.isEmpty())
        return m_colText;
    return m_query ? m_query->getDBMColCode(m_column, m_query->addTablePref(), true) : QString();
}

DBValSym::DBValSym(uint column, const QVariant& value)
    : DBValue(column, QString())
    , m_value(value)
{
}

DBValSym::DBValSym(const QString& columnText, const QVariant& value)
    : DBValue(0, columnText)
    , m_value(value)
{
}

QString DBValSym::columnName() const
{
    return defaultColumnName();
}

QString DBValSym::value() const
{
    return m_query ? m_query->getSQLString(m_column, m_value) : QString();
}

DBValText::DBValText(uint column, const QString& valueText)
    : DBValue(column, QString())
    , m_valueText(valueText)
{
}

DBValText::DBValText(const QString& columnText, const QString& valueText)
    : DBValue(0, columnText)
    , m_valueText(valueText)
{
}

QString DBValText::columnName() const
{
    return defaultColumnName();
}

QString DBValText::value() const
{
    // Needs no query, unlike the literal of DBValSym.
    return m_valueText;
}
