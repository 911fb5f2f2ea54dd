/*
 * Links an index to one of its columns and gives that column's sort direction.
 */
#pragma once

#include "DBMItem.h"

// One key column of an index (element "Key").
class TALVEXQTUTILS_EXPORT KeyItem final : public DBMItem
{
    friend class DBMSys;

public:
    KeyItem() = default;
    KeyItem(const KeyItem&) = default;
    KeyItem& operator=(const KeyItem&) = default;

    // Both numbers are quint16, so neither can exceed 65535.
    quint16 InxNr = 0;
    quint16 ColNr = 0;
    bool Asc = false;

protected:
    void addValue(const QStringRef& name, const QString& text) override;
    KeyItem* createClone() const { return new KeyItem; }
};
