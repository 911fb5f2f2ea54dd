/*
 * Converts the text of model elements into typed fields. Each addValue() receives one element name
 * with its text, finds the matching field and stores the converted value, so an item is built up
 * over many calls; unknown names are ignored and fields without an element keep their defaults.
 * The number helpers at the top report no errors: unreadable text becomes 0. Order matters in
 * ColItem, where Type and Flag write to the same field.
 */
#include "ColItem.h"
#include "EnumItem.h"
#include "FileHeader.h"
#include "InxItem.h"
#include "KeyItem.h"
#include "RelItem.h"
#include "TabItem.h"

#include <QLocale>

// ---- parsing helpers --------------------------------------------------------

double DBMItem::convertToDouble(const QString& text)
{
    // A fixed locale makes the result independent of the system settings: "1.5" is read as 1.5
    // even where the comma is the decimal sign. Group separators are accepted too, so "1,234.5"
    // gives 1234.5.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    bool ok = false;
    const double value = english.toDouble(text, &ok);
    return ok ? value : 0.0;
}

// Text outside the range counts as unreadable and is not cut down: "40000" gives 0. The fixed base
// 10 reads "010" as 10 and rejects "0x10".
qint16 DBMItem::toInt16(const QString& text)
{
    bool ok = false;
    const short v = text.toShort(&ok, 10);
    return ok ? v : 0;
}

// The range ends at 65535, so "70000" gives 0.
quint16 DBMItem::toUInt16(const QString& text)
{
    bool ok = false;
    const ushort v = text.toUShort(&ok, 10);
    return ok ? v : 0;
}

qint32 DBMItem::toInt32(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

quint32 DBMItem::toUInt32(const QString& text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    return ok ? v : 0;
}

// ---- FileHeader -------------------------------------------------------------

void FileHeader::addValue(const QStringRef& name, const QString& text)
{
    // Date and Time stay text and are not checked. An empty number element stores 0, replacing
    // whatever the field held.
    if (name == QLatin1String("Label"))
        Label = text;
    else if (name == QLatin1String("DDL_Version"))
        DDL_Version = DBMItem::toInt16(text);
    else if (name == QLatin1String("DDL_Modif"))
        DDL_Modif = DBMItem::toInt16(text);
    else if (name == QLatin1String("ProjCode"))
        ProjCode = text;
    else if (name == QLatin1String("ProjTitle"))
        ProjTitle = text;
    else if (name == QLatin1String("FirmName"))
        FirmName = text;
    else if (name == QLatin1String("DataMajorVer"))
        DataMajorVer = DBMItem::toInt16(text);
    else if (name == QLatin1String("DataMinorVer"))
        DataMinorVer = DBMItem::toInt16(text);
    else if (name == QLatin1String("Date"))
        Date = text;
    else if (name == QLatin1String("Time"))
        Time = text;
    else if (name == QLatin1String("DataKey"))
        DataKey = DBMItem::toUInt16(text);
    else if (name == QLatin1String("TabCount"))
        TabCount = DBMItem::toUInt16(text);
    else if (name == QLatin1String("ColCount"))
        ColCount = DBMItem::toUInt16(text);
    else if (name == QLatin1String("FmtCount"))
        FmtCount = DBMItem::toUInt16(text);
    else if (name == QLatin1String("EnuCount"))
        EnuCount = DBMItem::toUInt16(text);
    else if (name == QLatin1String("RelCount"))
        RelCount = DBMItem::toUInt16(text);
    else if (name == QLatin1String("KeyCount"))
        KeyCount = DBMItem::toUInt16(text);
    else if (name == QLatin1String("InxCount"))
        InxCount = DBMItem::toUInt16(text);
}

// ---- TabItem ----------------------------------------------------------------

void TabItem::addValue(const QStringRef& name, const QString& text)
{
    // InxFirst is parsed as a signed number, unlike ColFirst, so that a negative value gets
    // through the conversion.
    if (name == QLatin1String("Number"))
        Number = toUInt16(text);
    else if (name == QLatin1String("Code"))
        Code = text;
    else if (name == QLatin1String("Typ_Db"))
        Typ_Db = toUInt16(text);
    else if (name == QLatin1String("Typ_Tab"))
        Typ_Tab = toUInt16(text);
    else if (name == QLatin1String("ColFirst"))
        ColFirst = toUInt32(text);
    else if (name == QLatin1String("ColCount"))
        ColCount = toUInt32(text);
    else if (name == QLatin1String("InxFirst"))
        InxFirst = toInt32(text);
    else if (name == QLatin1String("InxCount"))
        InxCount = toUInt32(text);
    else if (name == QLatin1String("Maska"))
        Maska = text;
    else if (name == QLatin1String("Title"))
        Title = text;
}

// ---- ColItem ----------------------------------------------------------------

void ColItem::addValue(const QStringRef& name, const QString& text)
{
    if (name == QLatin1String("Number")) {
        Number = toUInt16(text);
    } else if (name == QLatin1String("Code")) {
        Code = text;
    } else if (name == QLatin1String("Type")) {
        // Only the first character counts, and its code is the enumeration value: "A" gives 65,
        // dtIdentity. Letters outside the enumeration are stored unchecked.
        Type = text.isEmpty() ? DBMEnum::dtNone : DBMEnum::DataType(text.at(0).unicode());
        if (Type == DBMEnum::dtIdentity) {
            // This assignment replaces flags read earlier, so Type has to come before Flag if an
            // identity column is to keep its other bits. NullValue becomes a valid 0, which a
            // later non-empty NullValue element overrides.
            Flag = DBMEnum::flagIdentity;
            NullValue = 0;
        }
    } else if (name == QLatin1String("DType")) {
        DType = toInt32(text);
    } else if (name == QLatin1String("Length")) {
        Length = toInt32(text);
    } else if (name == QLatin1String("Dec")) {
        Dec = toInt16(text);
    } else if (name == QLatin1String("Flag")) {
        Flag = toUInt32(text);
        // Flag replaces the whole field, so the identity bit must be put back. Type "A" followed
        // by Flag "1024" gives 0x400 | 0x20000 = 0x20400.
        if (Type == DBMEnum::dtIdentity)
            Flag |= DBMEnum::flagIdentity;
    } else if (name == QLatin1String("ImplValue")) {
        // The value stays text whatever the column type, and an empty element stores an empty
        // string.
        ImplValue = QVariant(text);
    } else if (name == QLatin1String("Mask")) {
        Mask = text;
    } else if (name == QLatin1String("Title")) {
        Title = text;
    } else if (name == QLatin1String("Label")) {
        Label = text;
    } else if (name == QLatin1String("ShortLabel")) {
        ShortLabel = text;
    } else if (name == QLatin1String("Description")) {
        Description = text;
    } else if (text.isEmpty()) {
        // The remaining fields keep their value when the element is empty.
        return;
    } else if (name == QLatin1String("Min_Abs")) {
        Min_Abs = convertToDouble(text);
    } else if (name == QLatin1String("Max_Abs")) {
        Max_Abs = convertToDouble(text);
    } else if (name == QLatin1String("Min_Norm")) {
        Min_Norm = convertToDouble(text);
    } else if (name == QLatin1String("Max_Norm")) {
        Max_Norm = convertToDouble(text);
    } else if (name == QLatin1String("NullValue")) {
        NullValue = convertToDouble(text);
    } else if (name == QLatin1String("EnumFirst")) {
        EnumFirst = toInt16(text);
    } else if (name == QLatin1String("EnumCount")) {
        EnumCount = toUInt16(text);
    } else if (name == QLatin1String("Ref_Tab")) {
        Ref_Tab = toInt16(text);
    } else if (name == QLatin1String("Ref_Col")) {
        Ref_Col = toInt16(text);
    } else if (name == QLatin1String("RelFirst")) {
        RelFirst = toInt16(text);
    } else if (name == QLatin1String("RelCount")) {
        RelCount = toUInt16(text);
    }
}

// ---- EnumItem ---------------------------------------------------------------

void EnumItem::addValue(const QStringRef& name, const QString& text)
{
    if (name == QLatin1String("Number")) {
        // The number is read with 32 bits and then cut to its low 16: "65537" gives 1, whereas
        // toUInt16() would give 0.
        Number = quint16(toUInt32(text));
    } else if (name == QLatin1String("Code")) {
        Code = text;
    } else if (name == QLatin1String("Value")) {
        // A leading apostrophe marks a text value, and the variant's type keeps that distinction:
        // "'07" gives the text "07", while "07" gives the number 7. All leading apostrophes are
        // dropped; later ones remain part of the value.
        if (text.startsWith(QLatin1Char('\''))) {
            int i = 0;
            while (i < text.size() && text.at(i) == QLatin1Char('\''))
                ++i;
            Value = QVariant(text.mid(i));
        } else {
            Value = QVariant(toUInt32(text));
        }
    } else if (name == QLatin1String("Label")) {
        Label = text;
    } else if (name == QLatin1String("ShortLabel")) {
        ShortLabel = text;
    } else if (name == QLatin1String("Description")) {
        Description = text;
    }
}

// ---- RelItem ----------------------------------------------------------------

void RelItem::addValue(const QStringRef& name, const QString& text)
{
    // Physical is true for a readable number other than 0; a word such as "true" is unreadable,
    // gives 0 and so means false.
    if (name == QLatin1String("TabNr"))
        TabNr = quint16(toUInt32(text));
    else if (name == QLatin1String("ColNr"))
        ColNr = quint16(toUInt32(text));
    else if (name == QLatin1String("Physical"))
        Physical = toUInt32(text) != 0;
}

// ---- InxItem ----------------------------------------------------------------

void InxItem::addValue(const QStringRef& name, const QString& text)
{
    // The two switches are parsed as signed numbers, so "-1" counts as true just like "1".
    if (name == QLatin1String("Code"))
        Code = text;
    else if (name == QLatin1String("Primary"))
        Primary = toInt32(text) != 0;
    else if (name == QLatin1String("Unique"))
        Unique = toInt32(text) != 0;
    else if (name == QLatin1String("KeyFirst"))
        KeyFirst = toUInt32(text);
    else if (name == QLatin1String("KeyCount"))
        KeyCount = toUInt32(text);
}

// ---- KeyItem ----------------------------------------------------------------

void KeyItem::addValue(const QStringRef& name, const QString& text)
{
    // An empty Asc element parses to 0 and sets the field to false; only a missing element leaves
    // the default.
    if (name == QLatin1String("InxNr"))
        InxNr = toUInt16(text);
    else if (name == QLatin1String("ColNr"))
        ColNr = toUInt16(text);
    else if (name == QLatin1String("Asc"))
        Asc = toInt32(text) != 0;
}
