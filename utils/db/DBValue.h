#pragma once

#include "DBCond.h"
#include "DBMSqlQuery.h"

#include <QObject>
#include <QString>

// One column assignment of an INSERT or UPDATE. The query writes itself into
// the value before it asks for the column name or the literal.
class TALVEXQTUTILS_EXPORT DBValue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(const DBMSqlQuery* query READ query)
    Q_PROPERTY(QString columnName READ columnName)
    Q_PROPERTY(QString value READ value)

public:
    DBValue() = default;

    virtual const DBMSqlQuery* query() const { return m_query; }
    virtual QString columnName() const = 0;
    virtual QString value() const = 0;

    // Called by the query that is writing its statement.
    void setQuery(const DBMSqlQuery* query) const { m_query = query; }

protected:
    DBValue(uint column, const QString& columnText)
        : m_column(column)
        , m_colText(columnText)
    {
    }

    // The column text, or the bracketed name of the column in the query's
    // own table with the query's prefix.
    QString defaultColumnName() const;

    mutable const DBMSqlQuery* m_query = nullptr;
    uint m_column = 0;
    QString m_colText;
};

TALVEXQTUTILS_EXPORT QList<const DBValue*> operator<<(QList<const DBValue*> list, const DBValue& value);
