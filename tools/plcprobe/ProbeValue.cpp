/*
 * Turns typed text into a value of the same type that a structure's value has now. The current
 * value chooses the conversion, and the data type of the VAL item adds special forms for bit
 * strings and durations. A list is split into parts, and each is converted against the element at
 * its place. Failure travels as an invalid QVariant with the reason in `error`, so callers test
 * isValid() on the result.
 */
#include "ProbeValue.h"

#include "PLCEnumItem.h"
#include "PLCStrState.h"
#include "PLCStructureItem.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Lets a failing branch set the message and return in one statement; `error` may be null.
QVariant fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return QVariant();
}

// The result counts only when *ok is true, since false is also returned for unknown text.
bool parseBool(const QString& text, bool* ok)
{
    const QString t = text.trimmed().toLower();
    *ok = true;
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("off"))
        return false;
    *ok = false;
    return false;
}

// One scalar of the type that `current` has.
QVariant parseScalar(const QVariant& current, const QString& text, Enums::DataTypes dataType,
                     const PLCStrState* structure, QString* error)
{
    // The trimmed copy is used for parsing, while the messages and string values keep the text as
    // typed.
    const QString t = text.trimmed();
    bool ok = false;
    switch (current.userType()) {
    case QMetaType::Bool: {
        const bool b = parseBool(t, &ok);
        return ok ? QVariant(b) : fail(error, QStringLiteral("\"%1\" is not a boolean").arg(text));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        QString n = t;
        // A decimal comma is accepted: "3,5" becomes 3.5. Thousands separators aren't, as
        // "1,234.5" turns into "1.234.5" and fails.
        n.replace(QLatin1Char(','), QLatin1Char('.'));
        const double d = n.toDouble(&ok);
        if (!ok)
            return fail(error, QStringLiteral("\"%1\" is not a number").arg(text));
        QVariant v(d);
        v.convert(current.userType());
        return v;
    }
    case QMetaType::QDateTime: {
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid()) {
            // A date alone means midnight of that day.
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid())
            return fail(error, QStringLiteral("\"%1\" is not an ISO 8601 date and time").arg(text));
        // Without a zone the text is read as the value reads itself: the
        // controller's wall clock for DT, local time for DATE.
        static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
        if (!zone.match(t).hasMatch())
            dt.setTimeSpec(current.toDateTime().timeSpec());
        return dt;
    }
    case QMetaType::QString:
        return QVariant(text);
    default:
        break;
    }
    // Integers: durations and enumeration texts first.
    if (dataType == Enums::TIME && t.contains(QLatin1Char(':'))) {
        // The hours may have any number of digits, so "100:00" is valid, while "1:5" is not. A
        // duration without a colon is read as a plain integer below.
        static const QRegularExpression time(QStringLiteral("^-?\\d+:\\d\\d(:\\d\\d)?$"));
        if (!time.match(t).hasMatch())
            return fail(error, QStringLiteral("\"%1\" is not a duration (hh:mm[:ss])").arg(text));
        QVariant v(structure->timeFromText(t));
        v.convert(current.userType());
        return v;
    }
    // Base 0 follows the C prefixes: "0x1F" is 31 and "010" is 8.
    qlonglong n = t.toLongLong(&ok, 0);
    if (!ok) {
        // Titles are tried only after the text has failed as a number, and the first match wins
        // regardless of case.
        const QList<PLCEnumItem*> items = structure->enumItems();
        for (PLCEnumItem* item : items) {
            if (item->title().compare(t, Qt::CaseInsensitive) == 0) {
                n = qlonglong(item->value());
                ok = true;
                break;
            }
        }
    }
    if (!ok)
        return fail(error, QStringLiteral("\"%1\" is not a number").arg(text));
    QVariant v(n);
    // QVariant narrows integers silently: a value that does not survive the
    // conversion unchanged does not fit.
    if (current.isValid() && (!v.convert(current.userType()) || v.toLongLong() != n))
        return fail(error, QStringLiteral("\"%1\" does not fit").arg(text));
    return v;
}

} // namespace

QVariant ProbeValue::parse(const PLCStrState* structure, const QString& text, QString* error)
{
    const QVariant current = structure->value();
    PLCStructureItem* item = structure->item(QStringLiteral("VAL"));
    const Enums::DataTypes dataType = item ? item->dataType() : Enums::DataTypes(-1);
    if (current.userType() != QMetaType::QVariantList)
        return parseScalar(current, text, dataType, structure, error);

    const QVariantList elements = current.toList();
    QStringList parts;
    static const QRegularExpression bits(QStringLiteral("^[01]+$"));
    // An array of booleans can be typed without separators: "0110" gives four elements.
    if (dataType == Enums::BOOL && bits.match(text).hasMatch()) {
        for (QChar c : text)
            parts << QString(c);
    } else {
        parts = text.split(QRegularExpression(QStringLiteral("[,.;]")));
    }
    // The element count is fixed by the current value, so a shorter or longer list is refused, not
    // padded or cut.
    if (parts.size() != elements.size())
        return fail(error, QStringLiteral("%1 elements expected, %2 given").arg(elements.size()).arg(parts.size()));
    QVariantList values;
    for (int i = 0; i < parts.size(); ++i) {
        const QVariant v = parseScalar(elements.at(i), parts.at(i), dataType, structure, error);
        // The first bad element ends the conversion, and its message is already in `error`; no
        // partial list is returned.
        if (!v.isValid())
            return v;
        values << v;
    }
    return values;
}
