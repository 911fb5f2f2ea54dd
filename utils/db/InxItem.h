/*
 * Describes one index and the run of key items that belongs to it.
 */
#pragma once

#include "DBMItem.h"

// One index of a table (element "Index").
class TALVEXQTUTILS_EXPORT InxItem final : public DBMItem
{
    friend class DBMSys;

public:
    InxItem() = default;
    InxItem(const InxItem&) = default;
    InxItem& operator=(const InxItem&) = default;

    QString Code;
    bool Primary = false;
    bool Unique = false;
    quint32 KeyFirst = 0;
    quint32 KeyCount = 0;

protected:
    void addValue(const QStringRef& name, const QString& text) override;
    // Gives an empty item with the defaults above, not a copy of this one's values.
    InxItem* createClone() const { return new InxItem; }
};
