/*
 * Describes one table and where its columns and indexes lie in the model's lists.
 */
#pragma once

#include "DBMItem.h"

// One table of the model (element "Table").
class TALVEXQTUTILS_EXPORT TabItem final : public DBMItem
{
    friend class DBMSys;

public:
    TabItem() = default;
    TabItem(const TabItem&) = default;
    TabItem& operator=(const TabItem&) = default;

    quint16 Number = 0;
    QString Code;
    quint32 Typ_Db = 0;
    quint32 Typ_Tab = 0;
    // Column offsets count from here: with ColFirst 10, offset 2 is position 12.
    quint32 ColFirst = 0;
    quint32 ColCount = 0;
    // Signed, unlike ColFirst, so it can hold a negative number.
    qint32 InxFirst = 0;
    quint32 InxCount = 0;
    QString Maska;
    QString Title;

protected:
    void addValue(const QStringRef& name, const QString& text) override;
    TabItem* createClone() const { return new TabItem; }
};
