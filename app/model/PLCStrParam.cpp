/*
 * Adds limits to a state and judges whether an edited value may be written. The limits and the
 * enumeration word are ordinary items of the structure: the getters read them from the store, the
 * setters go through writeItem() and so end in setItemValue(), which announces a change.
 * isValueValid() first tests the range of the integer kind, then the limits held at that moment.
 * It changes nothing and blocks nothing itself, so callers must ask it before they write.
 */
#include "PLCStrParam.h"

#include "Helpers.h"
#include "PLCStructureItem.h"

#include <QDate>
#include <QDateTime>

#include <limits>

using namespace PLCItemNames;

namespace {

// Inclusive limit check; a null limit is no limit.
template <typename T, typename Conv>
bool withinLimits(const QVariant& candidate, const QVariant& min, const QVariant& max, Conv conv)
{
    // The candidate and both limits go through the same conversion, so they are compared as one
    // type. Using "less than" alone makes the limits inclusive: with a maximum of 10, the
    // candidate 10 passes because 10 < 10 is false.
    const T value = conv(candidate);
    if (!min.isNull() && value < conv(min))
        return false;
    if (!max.isNull() && conv(max) < value)
        return false;
    return true;
}

// Whether an integer candidate fits the kind's own range, in 64-bit
// arithmetic: a number beyond it would reach the controller wrapped round.
bool withinTypeRange(Enums::SymbTypes type, const QVariant& candidate)
{
    qint64 lo = 0;
    qint64 hi = 0;
    switch (type) {
    case Enums::TP_SINT:
    case Enums::TS_SINT:
        lo = -128;
        hi = 127;
        break;
    case Enums::TP_INT:
    case Enums::TS_INT:
        lo = -32768;
        hi = 32767;
        break;
    case Enums::TP_DINT:
    case Enums::TS_DINT:
        lo = std::numeric_limits<qint32>::min();
        hi = std::numeric_limits<qint32>::max();
        break;
    // For the unsigned kinds the lower bound stays at its initial 0, so -1 is refused as well as
    // 256.
    case Enums::TP_USINT:
    case Enums::TS_USINT:
        hi = 255;
        break;
    case Enums::TP_UINT:
    case Enums::TS_UINT:
        hi = 65535;
        break;
    case Enums::TP_UDINT:
    case Enums::TS_UDINT:
        hi = std::numeric_limits<quint32>::max();
        break;
    default:
        // Kinds without an integer range here, times among them, pass and are left to the later
        // checks.
        return true;
    }
    // A candidate that does not convert to a number is refused here. The limit check ignores
    // failed conversions and would take such a text as 0.
    bool ok = false;
    const qint64 value = candidate.toLongLong(&ok);
    return ok && value >= lo && value <= hi;
}

} // namespace

PLCStrParam::PLCStrParam(PLC* plc, Enums::SymbTypes type)
    : PLCStrState(plc, type)
{
}

QVariant PLCStrParam::valueMin() const
{
    return storedValue(MN_VAL);
}

QVariant PLCStrParam::valueMax() const
{
    return storedValue(MX_VAL);
}

void PLCStrParam::setValueMin(const QVariant& value)
{
    writeItem(MN_VAL, value);
}

void PLCStrParam::setValueMax(const QVariant& value)
{
    writeItem(MX_VAL, value);
}

ushort PLCStrParam::itmVis() const
{
    return static_cast<ushort>(storedValue(ITM_VIS).toUInt() & 0xFFFFu);
}

void PLCStrParam::setItmVis(ushort itmVis)
{
    writeItem(ITM_VIS, QVariant(static_cast<int>(itmVis)));
}

void PLCStrParam::setItemValue(const QString& itemName, QVariant value, bool toPLC, bool* changed,
                               bool fromPLC)
{
    bool localChanged = false;
    // The base class reports a change through this pointer, and the signals below depend on it, so
    // a local flag steps in when the caller passes null.
    bool* changedOut = changed ? changed : &localChanged;
    // The base stores the value first, so a listener that reads back on one of the signals below
    // finds the new value.
    PLCStrState::setItemValue(itemName, value, toPLC, changedOut, fromPLC);
    if (!*changedOut)
        return;

    if (itemName == MN_VAL)
        emit valueMinChanged(value);
    else if (itemName == MX_VAL)
        emit valueMaxChanged(value);
    else if (itemName == ITM_VIS)
        emit itmVisChanged(itmVis());
}

bool PLCStrParam::isValueValid(const QVariant& candidate) const
{
    const QVariant min = valueMin();
    const QVariant max = valueMax();
    if (!withinTypeRange(type(), candidate))
        return false;

    switch (type()) {
    case Enums::TP_INT:
    case Enums::TP_SINT:
    case Enums::TP_DINT:
    case Enums::TP_TIME:
    case Enums::TS_INT:
    case Enums::TS_SINT:
    case Enums::TS_DINT:
    case Enums::TS_TIME:
        return withinLimits<qint64>(candidate, min, max, [](const QVariant& v) { return v.toLongLong(); });

    case Enums::TP_UINT:
    case Enums::TP_USINT:
    case Enums::TP_UDINT:
    case Enums::TS_UINT:
    case Enums::TS_USINT:
    case Enums::TS_UDINT:
        return withinLimits<qint64>(candidate, min, max, [](const QVariant& v) { return v.toLongLong(); });

    case Enums::TP_REAL:
    case Enums::TP_LREAL:
    case Enums::TS_REAL:
    case Enums::TS_LREAL: {
        // Ordered comparisons only: a NaN on either side fails neither test.
        const int decimals = precision();
        // Rounding both sides lets a value pass that is shown as equal to the limit. With one
        // decimal and a maximum of 10.0, 10.04 becomes 10.0 and passes, while 10.06 becomes 10.1
        // and fails.
        return withinLimits<double>(candidate, min, max, [decimals](const QVariant& v) {
            return ::round(v.toDouble(), decimals);
        });
    }

    case Enums::TP_DATE:
    case Enums::TS_DATE:
        // Whole days are compared, so a time of day in the candidate does not matter on the last
        // permitted day.
        return withinLimits<QDate>(candidate, min, max, [](const QVariant& v) { return v.toDate(); });

    case Enums::TP_DATE_TIME:
    case Enums::TS_DATE_TIME:
        return withinLimits<QDateTime>(candidate, min, max,
                                       [](const QVariant& v) { return v.toDateTime(); });

    case Enums::TP_STRING4:
    case Enums::TP_STRING8:
    case Enums::TP_STRING16:
    case Enums::TP_STRING20:
    case Enums::TP_STRING40:
    case Enums::TP_STRING80:
    case Enums::TP_STRING120:
    case Enums::TP_STRING160:
    case Enums::TP_STRINGPHONENUMBER: {
        const PLCStructureItem* val = item(VAL);
        if (!val)
            return true;
        // Counts QString's UTF-16 units, not bytes; a text exactly as long as the item's size
        // passes. The minimum and maximum items play no part for texts.
        return candidate.toString().length() <= val->strSize();
    }

    default:
        return true;
    }
}
