#pragma once

#include "DBValue.h"

#include <QVariant>

// A column assignment with a value written as the column type's literal.
class TALVEXQTUTILS_EXPORT DBValSym : public DBValue
{
    Q_OBJECT

public:
    DBValSym(uint column, const QVariant& value);
    DBValSym(const QString& columnText, const QVariant& value);

    QString columnName() const override;
    QString value() const override;

protected:
    QVariant m_value;
};
