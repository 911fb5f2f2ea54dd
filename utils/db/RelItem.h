#pragma once

#include "DBMItem.h"

// One relation (element "Relation"): it belongs to the referenced column and
// names the dependent table and its referring column.
class TALVEXQTUTILS_EXPORT RelItem final : public DBMItem
{
    friend class DBMSys;

public:
    RelItem() = default;
    RelItem(const RelItem&) = default;
    RelItem& operator=(const RelItem&) = default;

    quint16 TabNr = 0;
    quint16 ColNr = 0;
    bool Physical = false;

protected:
    void addValue(const QStringRef& name, const QString& text) override;
    RelItem* createClone() const { return new RelItem; }
};
