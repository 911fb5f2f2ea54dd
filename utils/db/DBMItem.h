#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QString>
#include <QStringRef>

class DBMSys;

// Base of the model's item kinds: an item is filled field by field from the
// text of its child elements.
class TALVEXQTUTILS_EXPORT DBMItem
{
    friend class DBMSys;

protected:
    DBMItem() = default;
    DBMItem(const DBMItem&) = default;
    DBMItem& operator=(const DBMItem&) = default;
    ~DBMItem() = default;

    virtual void addValue(const QStringRef& name, const QString& text) = 0;

public:
    // A decimal number in the English (United States) form: a point as
    // decimal point, commas as group separators; 0.0 for anything else.
    static double convertToDouble(const QString& text);

    // Parsers of the model's integer fields: text that is not a number of the
    // type, or is out of its range, gives 0.
    static qint16 toInt16(const QString& text);
    static quint16 toUInt16(const QString& text);
    static qint32 toInt32(const QString& text);
    static quint32 toUInt32(const QString& text);
};
