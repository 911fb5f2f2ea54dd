/*
 * Holds one column of the model as plain public fields, which addValue() fills one element at a
 * time; elements that do not occur leave the defaults below.
 */
#pragma once

#include "DBMEnum.h"
#include "DBMItem.h"

#include <QVariant>

// One column of the model (element "Column").
class TALVEXQTUTILS_EXPORT ColItem final : public DBMItem
{
    friend class DBMSys;

public:
    ColItem() = default;
    ColItem(const ColItem&) = default;
    ColItem& operator=(const ColItem&) = default;

    quint16 Number = 0;
    QString Code;
    DBMEnum::DataType Type = DBMEnum::dtNone;
    qint32 DType = 0;
    qint32 Length = 0;
    qint16 Dec = 0;
    quint32 Flag = 0;
    // A QVariant can stay invalid, which keeps a missing limit apart from a limit of 0.
    QVariant Min_Abs;
    QVariant Max_Abs;
    QVariant Min_Norm;
    QVariant Max_Norm;
    QVariant ImplValue;
    QVariant NullValue;
    qint16 EnumFirst = 0;
    quint16 EnumCount = 0;
    QString Mask;
    QString Title;
    QString Label;
    QString ShortLabel;
    QString Description;
    qint16 Ref_Tab = 0;
    qint16 Ref_Col = 0;
    qint16 RelFirst = -1;
    quint16 RelCount = 0;

protected:
    void addValue(const QStringRef& name, const QString& text) override;
    // The result is a new item with default values, not a copy of this one.
    ColItem* createClone() const { return new ColItem; }
};
