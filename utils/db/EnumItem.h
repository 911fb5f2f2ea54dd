/*
 * Holds one enumeration value, which addValue fills from pairs of name and text.
 */
#pragma once

#include "DBMItem.h"

#include <QVariant>

// One enumeration value of a column (element "Enum").
class TALVEXQTUTILS_EXPORT EnumItem final : public DBMItem
{
    friend class DBMSys;

public:
    EnumItem() = default;
    EnumItem(const EnumItem&) = default;
    EnumItem& operator=(const EnumItem&) = default;

    quint16 Number = 0;
    QString Code;
    QVariant Value;
    QString Label;
    QString ShortLabel;
    QString Description;

protected:
    void addValue(const QStringRef& name, const QString& text) override;
    // Returns a new empty item and copies none of this one's values; the caller receives a plain
    // owning pointer.
    EnumItem* createClone() const { return new EnumItem; }
};
