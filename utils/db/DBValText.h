#pragma once

#include "DBValue.h"

// A column assignment whose value is SQL text written unchanged.
class TALVEXQTUTILS_EXPORT DBValText : public DBValue
{
    Q_OBJECT

public:
    DBValText(uint column, const QString& valueText);
    DBValText(const QString& columnText, const QString& valueText);

    QString columnName() const override;
    QString value() const override;

protected:
    QString m_valueText;
};
