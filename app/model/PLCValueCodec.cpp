/*
 * Converts the bytes of controller items into QVariant values and back. A call enters by data type
 * in decodeItemValue() or encodeItemValue() and reaches the function of that type. For types other
 * than BOOL a shared scalar-or-array walker then calls one small helper per element with a
 * position and a width. BOOL goes its own way because its elements are bits, not bytes. The
 * functions at the end are separate from this path: they turn TIME milliseconds into entry-form
 * text and back. Apart from the text codec pointer, no state is kept between calls.
 */
#include "PLCValueCodec.h"

#include "Helpers.h"
#include "PLCStructureItem.h"

#include <QDateTime>
#include <QStringList>
#include <QTextCodec>
#include <QVariantList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Seconds beyond this (about three million years) are no calendar date; the
// bound also keeps every conversion below well inside 64-bit integers.
constexpr double kMaxDateSeconds = 1e14;

// The codec is looked up by name once, on the first call; the static's initialisation runs once
// even when several threads arrive together. Qt owns the codec, so nobody deletes it.
QTextCodec* windows1250()
{
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec;
}

using ScalarDecoder = QVariant (*)(const char*, int, int);
using ScalarEncoder = void (*)(const QVariant&, char*, int, int);

// Elements of a non-BOOL array: positions 0, size, 2 x size, ... below arrSize,
// each wholly inside the item's span.
template <typename F>
void forEachElement(const PLCStructureItem* item, F f)
{
    // The arithmetic is 64-bit so that pos + size cannot overflow near the end. With size 4,
    // arrSize 12 and span 10, f gets positions 0 and 4; position 8 would end at 12, beyond the
    // span, and the walk stops there.
    const qint64 size = item->size();
    if (size <= 0)
        return;
    const qint64 span = item->span();
    int index = 0;
    for (qint64 pos = 0; pos < item->arrSize() && pos + size <= span; pos += size, ++index)
        f(index, static_cast<int>(pos));
}

// A scalar is passed on with its size unchecked, so the decoder decides which widths it accepts.
// An array always gives a list, possibly empty, except that a size of zero or less gives an
// invalid QVariant.
QVariant decodeScalarOrArray(const PLCStructureItem* item, const char* data, ScalarDecoder decode)
{
    if (!item->isArray())
        return decode(data, 0, item->size());
    if (item->size() <= 0)
        return QVariant();
    QVariantList list;
    forEachElement(item, [&](int, int pos) { list.append(decode(data, pos, item->size())); });
    return list;
}

// List entries beyond the array's last element are ignored. A value that holds no list becomes an
// empty one, so the whole array keeps its old bytes.
void encodeScalarOrArray(const QVariant& value, const PLCStructureItem* item, char* data, ScalarEncoder encode)
{
    if (!item->isArray()) {
        encode(value, data, 0, item->size());
        return;
    }
    const QVariantList list = value.toList();
    forEachElement(item, [&](int index, int pos) {
        // An element missing from the list leaves its bytes as they are.
        if (index < list.size())
            encode(list.at(index), data, pos, item->size());
    });
}

// Number of bits a BOOL array really has: rows times columns, multiplied in 64 bits and capped by
// the span. A 3 x 5 array has 15 bits, but with a span of one byte only 8 of them are handled.
qint64 boolArrayBits(const PLCStructureItem* item)
{
    const qint64 bits = qint64(item->arrRows()) * qint64(item->arrCols());
    if (bits <= 0)
        return 0;
    return std::min(bits, qint64(item->span()) * 8);
}

// A negative int converts to its two's complement, so -2 in a two-byte item is written as FE FF. A
// value that does not convert to a number is written as 0; it does not keep the old bytes.
void intEncoder(const QVariant& value, char* data, int pos, int size)
{
    bool ok = false;
    uint v = value.toUInt(&ok);
    if (!ok)
        v = 0;
    intToBytes(v, data, pos, size);
}

// Binds the sign flag, because a ScalarDecoder has no parameter for it.
QVariant signedIntFromBytes(const char* data, int pos, int size)
{
    return intFromBytes(data, pos, size, true);
}

QVariant unsignedIntFromBytes(const char* data, int pos, int size)
{
    return intFromBytes(data, pos, size, false);
}

// The value is read through a byte copy, so data + pos need not be aligned for a double.
double doubleFromBytes(const char* data, int pos)
{
    return qFromLittleEndian<double>(data + pos);
}

void doubleToBytes(double value, char* data, int pos)
{
    qToLittleEndian<double>(value, data + pos);
}

} // namespace

// ---- scalars ---------------------------------------------------------------

QVariant intFromBytes(const char* data, int pos, int size, bool isSigned)
{
    // The cast to the exact width comes before the widening, which is what extends the sign: the
    // byte FE gives -2 when signed and 254 when unsigned. Signed results are held as int, unsigned
    // ones as uint. Any width but 1, 2 or 4 gives an invalid QVariant.
    const char* p = data + pos;
    switch (size) {
    case 1:
        return isSigned ? QVariant(int(qint8(p[0]))) : QVariant(uint(quint8(p[0])));
    case 2:
        return isSigned ? QVariant(int(qFromLittleEndian<qint16>(p))) : QVariant(uint(qFromLittleEndian<quint16>(p)));
    case 4:
        return isSigned ? QVariant(int(qFromLittleEndian<qint32>(p))) : QVariant(uint(qFromLittleEndian<quint32>(p)));
    default:
        return QVariant();
    }
}

// Lowest byte first; what does not fit in size is cut off, so 300 in one byte becomes 44. From the
// fifth byte on, zeros are written: shifting a 32-bit value by 32 or more is undefined, hence the
// test for i < 4.
void intToBytes(uint value, char* data, int pos, int size)
{
    for (int i = 0; i < size; ++i)
        data[pos + i] = i < 4 ? char((value >> (8 * i)) & 0xFF) : char(0);
}

// The width alone tells the two formats apart, not the item's REAL or LREAL type. A four-byte
// value stays a float in the QVariant.
QVariant realFromBytes(const char* data, int pos, int size)
{
    if (size == 4)
        return QVariant(qFromLittleEndian<float>(data + pos));
    if (size == 8)
        return QVariant(doubleFromBytes(data, pos));
    return QVariant();
}

// Widths other than 4 and 8 write nothing, while a value that does not convert to a number is
// written as 0.
void realToBytes(const QVariant& value, char* data, int pos, int size)
{
    if (size == 4)
        qToLittleEndian<float>(value.toFloat(), data + pos);
    else if (size == 8)
        doubleToBytes(value.toDouble(), data, pos);
}

// The count is signed, so a negative duration stays negative.
QVariant timeFromBytes(const char* data, int pos, int size)
{
    if (size != 4)
        return QVariant();
    return QVariant(int(qFromLittleEndian<qint32>(data + pos)));
}

void timeToBytes(const QVariant& value, char* data, int pos, int size)
{
    if (size == 4)
        intToBytes(value.toUInt(), data, pos, 4);
}

// The finite test must come first: every comparison with NaN is false, so the range test alone
// would let it through to the integer cast, which is undefined for it. Fractions of a millisecond
// are cut toward zero, so 1.9999 seconds gives 1999 ms.
QDateTime dateFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
        return QDateTime();
    const double ms = std::trunc(seconds * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
}

// The cast goes through a signed integer because turning a negative double straight into an
// unsigned type is undefined. The count therefore wraps modulo 2^32: -1 becomes 4294967295, and
// 4294967296 becomes 0.
QDateTime dateTimeFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
        return QDateTime();
    // The controller's count is its wall clock: its low 32 bits, taken as an
    // unsigned count, read without any time-zone shift.
    const quint32 low = static_cast<quint32>(static_cast<quint64>(static_cast<qint64>(std::trunc(seconds))));
    return QDateTime::fromSecsSinceEpoch(qint64(low), Qt::UTC);
}

QVariant dateFromBytes(const char* data, int pos, int size)
{
    if (size != 8)
        return QVariant();
    return QVariant(dateFromSeconds(doubleFromBytes(data, pos)));
}

// Milliseconds survive as the fraction, so 1500 ms after the epoch is written as 1.5. An invalid
// date is written as 0.0, which reads back as the epoch itself.
void dateToBytes(const QVariant& value, char* data, int pos, int size)
{
    if (size != 8)
        return;
    const QDateTime dt = value.toDateTime();
    const double seconds = dt.isValid() ? double(dt.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    doubleToBytes(seconds, data, pos);
}

QVariant dateTimeFromBytes(const char* data, int pos, int size)
{
    if (size != 8)
        return QVariant();
    return QVariant(dateTimeFromSeconds(doubleFromBytes(data, pos)));
}

void dateTimeToBytes(const QVariant& value, char* data, int pos, int size)
{
    if (size != 8)
        return;
    QDateTime dt = value.toDateTime();
    // This relabels the time without converting it: 12:00 local becomes 12:00 UTC, the form
    // dateTimeFromSeconds() returns. Without it the seconds below would be shifted by the local
    // zone's offset.
    dt.setTimeSpec(Qt::UTC);
    // An unsigned 32-bit count of seconds; anything it cannot hold (an invalid
    // date-time included) is the all-ones count.
    quint32 count = 0xFFFFFFFFu;
    if (dt.isValid()) {
        const qint64 secs = dt.toSecsSinceEpoch();
        // Both bounds matter, because the cast would wrap a date before 1970 or after the 32-bit
        // range into an unrelated valid one.
        if (secs >= 0 && secs <= qint64(0xFFFFFFFFu))
            count = quint32(secs);
    }
    doubleToBytes(double(count), data, pos);
}

// The text ends at the first zero byte. A text that fills its whole width has none, and then all
// size bytes are taken.
QVariant stringFromBytes(const char* data, int pos, int size)
{
    if (size <= 0)
        return QString(QLatin1String(""));
    const char* p = data + pos;
    const void* zero = std::memchr(p, 0, size_t(size));
    const int length = zero ? int(static_cast<const char*>(zero) - p) : size;
    return fromWindows1250(p, length);
}

// A longer text is cut at size without a terminating zero; a shorter one is padded with zeros so
// that no remains of the old text follow it. "AB" in four bytes becomes 41 42 00 00.
void stringToBytes(const QVariant& value, char* data, int pos, int size)
{
    const QByteArray bytes = toWindows1250(value.toString());
    for (int i = 0; i < size; ++i)
        data[pos + i] = i < bytes.size() ? bytes.at(i) : char(0);
}

// ---- items -----------------------------------------------------------------

QVariant decodeBoolItem(const PLCStructureItem* item, const char* data)
{
    if (!item->isArray()) {
        // A single BOOL is one bit of the item's first byte; a bit number outside 0 to 7 reads as
        // false.
        const int bit = item->bit();
        if (bit < 0 || bit > 7)
            return false;
        return getBit(quint8(data[0]), quint8(bit));
    }
    // Array elements are packed eight to a byte: element 10 is bit 2 of byte 1.
    QVariantList list;
    const qint64 bits = boolArrayBits(item);
    for (qint64 i = 0; i < bits; ++i)
        list.append(getBit(quint8(data[i / 8]), quint8(i % 8)));
    return list;
}

void encodeBoolItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    if (!item->isArray()) {
        const int bit = item->bit();
        if (bit < 0 || bit > 7)
            return;
        // The byte is read, changed in one bit and written back, since its other bits may belong
        // to neighbouring items.
        uint byte = quint8(data[0]);
        setBit(byte, quint8(bit), value.toBool());
        data[0] = char(byte);
        return;
    }
    const QVariantList list = value.toList();
    // Unlike in the other arrays, elements missing from the list are cleared to false. Bits past
    // the last element stay as they are: with 9 elements only bit 0 of the second byte changes.
    const qint64 bits = boolArrayBits(item);
    for (qint64 i = 0; i < bits; ++i) {
        uint byte = quint8(data[i / 8]);
        setBit(byte, quint8(i % 8), i < list.size() ? list.at(int(i)).toBool() : false);
        data[i / 8] = char(byte);
    }
}

QVariant decodeIntItem(const PLCStructureItem* item, const char* data, bool isSigned)
{
    return decodeScalarOrArray(item, data, isSigned ? signedIntFromBytes : unsignedIntFromBytes);
}

// No sign flag is needed here, as signed and unsigned values of one width share the same bytes.
void encodeIntItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    encodeScalarOrArray(value, item, data, intEncoder);
}

QVariant decodeRealItem(const PLCStructureItem* item, const char* data)
{
    return decodeScalarOrArray(item, data, realFromBytes);
}

void encodeRealItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    encodeScalarOrArray(value, item, data, realToBytes);
}

QVariant decodeTimeItem(const PLCStructureItem* item, const char* data)
{
    return decodeScalarOrArray(item, data, timeFromBytes);
}

void encodeTimeItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    encodeScalarOrArray(value, item, data, timeToBytes);
}

QVariant decodeDateItem(const PLCStructureItem* item, const char* data)
{
    return decodeScalarOrArray(item, data, dateFromBytes);
}

void encodeDateItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    encodeScalarOrArray(value, item, data, dateToBytes);
}

QVariant decodeDateTimeItem(const PLCStructureItem* item, const char* data)
{
    return decodeScalarOrArray(item, data, dateTimeFromBytes);
}

// An element that is no valid date-time is stored as the all-ones count, whereas the DATE encoder
// stores 0 for it.
void encodeDateTimeItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    encodeScalarOrArray(value, item, data, dateTimeToBytes);
}

// In an array, size() is the width of one text, so with size 10 the second text starts at byte 10
// however short the first one is.
QVariant decodeStringItem(const PLCStructureItem* item, const char* data)
{
    return decodeScalarOrArray(item, data, stringFromBytes);
}

void encodeStringItem(const QVariant& value, const PLCStructureItem* item, char* data)
{
    encodeScalarOrArray(value, item, data, stringToBytes);
}

// True means that the type has a decoder, not that the value is valid: an INT item three bytes
// wide returns true with an invalid QVariant.
bool decodeItemValue(const PLCStructureItem* item, const char* data, QVariant* value)
{
    switch (item->type()) {
    case Enums::BOOL:
        *value = decodeBoolItem(item, data);
        return true;
    case Enums::SINT:
    case Enums::INT:
    case Enums::DINT:
        *value = decodeIntItem(item, data, true);
        return true;
    case Enums::USINT:
    case Enums::UINT:
    case Enums::UDINT:
    case Enums::BYTE:
    case Enums::WORD:
    case Enums::DWORD:
        *value = decodeIntItem(item, data, false);
        return true;
    case Enums::REAL:
    case Enums::LREAL:
        *value = decodeRealItem(item, data);
        return true;
    case Enums::TIME:
        *value = decodeTimeItem(item, data);
        return true;
    case Enums::DATE:
        *value = decodeDateItem(item, data);
        return true;
    case Enums::DATE_AND_TIME:
    case Enums::DT:
        *value = decodeDateTimeItem(item, data);
        return true;
    case Enums::STRING:
        *value = decodeStringItem(item, data);
        return true;
    default:
        // TIME_OF_DAY/TOD and unknown types are not decoded (silently: this
        // runs for every value read).
        return false;
    }
}

bool encodeItemValue(const QVariant& value, const PLCStructureItem* item, char* data)
{
    switch (item->type()) {
    case Enums::BOOL:
        encodeBoolItem(value, item, data);
        return true;
    case Enums::SINT:
    case Enums::INT:
    case Enums::DINT:
    case Enums::USINT:
    case Enums::UINT:
    case Enums::UDINT:
    case Enums::BYTE:
    case Enums::WORD:
    case Enums::DWORD:
        encodeIntItem(value, item, data);
        return true;
    case Enums::REAL:
    case Enums::LREAL:
        encodeRealItem(value, item, data);
        return true;
    case Enums::TIME:
        encodeTimeItem(value, item, data);
        return true;
    case Enums::DATE:
        encodeDateItem(value, item, data);
        return true;
    case Enums::DATE_AND_TIME:
    case Enums::DT:
        encodeDateTimeItem(value, item, data);
        return true;
    case Enums::STRING:
        encodeStringItem(value, item, data);
        return true;
    default:
        return false;
    }
}

// Starts at the highest address, which holds the most significant byte: 34 12 gives 0x12 * 256 +
// 0x34 = 0x1234. A count of zero or less gives 0.
uint bytesToInt(const char* data, int pos, int count)
{
    uint result = 0;
    for (int i = pos + count - 1; i >= pos; --i)
        result = result * 256 + quint8(data[i]);
    return result;
}

// The length is in bytes and zero bytes do not end the text here; stringFromBytes() cuts at the
// first zero before calling.
QString fromWindows1250(const char* data, int length)
{
    if (length <= 0)
        return QString(QLatin1String(""));
    return windows1250()->toUnicode(data, length);
}

// Characters that windows-1250 lacks do not survive a round trip.
QByteArray toWindows1250(const QString& text)
{
    return windows1250()->fromUnicode(text);
}

// ---- TIME texts --------------------------------------------------------------

namespace {

qint64 hoursOf(qint64 ms)
{
    return ms / 3600000;
}

// The width is a minimum: 5 becomes "05" for width 2, but 123 stays "123".
QString field(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Each part is the total in its unit less what the larger units already cover. For 3723000 ms that
// is 1 hour, 62 - 60 = 2 minutes and 3723 - 3720 = 3 seconds, so "01:02:03". The rest below the
// last unit shown is dropped, not rounded.
QString timeText(qint64 ms, int hourWidth, Enums::TimeInput form)
{
    const qint64 hours = hoursOf(ms);
    const qint64 minutes = ms / 60000 - hours * 60;
    const qint64 seconds = ms / 1000 - (ms / 60000) * 60;
    if (form == Enums::time_HH_MM)
        return QStringLiteral("%1:%2").arg(field(hours, hourWidth), field(minutes, 2));
    return QStringLiteral("%1:%2:%3").arg(field(hours, hourWidth), field(minutes, 2), field(seconds, 2));
}

} // namespace

QString timeToText(int ms, Enums::TimeInput form)
{
    return timeText(ms, 2, form);
}

QString timeInputMask(int value, int minimum, int maximum, Enums::TimeInput form)
{
    // Widened before taking the absolute value, because that of the smallest int does not fit in
    // an int.
    const qint64 range = std::max(std::llabs(qint64(minimum)), std::llabs(qint64(maximum)));
    // The current value counts too, so one outside the limits still fits the mask. 360000000 ms is
    // 100 hours and needs three digits; one millisecond less needs two. Three are enough, as the
    // largest int is 596 hours.
    const bool threeDigits = std::max(hoursOf(range), hoursOf(value)) > 99;
    if (form == Enums::time_HH_MM)
        return threeDigits ? QStringLiteral("000:00") : QStringLiteral("00:00");
    return threeDigits ? QStringLiteral("000:00:00") : QStringLiteral("00:00:00");
}

QString timeToEditText(int value, int minimum, int maximum, Enums::TimeInput form)
{
    // The width is taken from the mask itself, so text and mask cannot disagree: five hours become
    // "005:00:00" under a three-digit mask.
    const bool threeDigits = timeInputMask(value, minimum, maximum, form).startsWith(QLatin1String("000"));
    return timeText(value, threeDigits ? 3 : 2, form);
}

int timeFromText(const QString& text, Enums::TimeInput form)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // A missing or non-numeric part counts as 0. The qint64 result makes the products below
    // 64-bit.
    auto part = [&](int i) -> qint64 { return i < parts.size() ? parts.at(i).toInt() : 0; };
    qint64 ms = part(0) * 3600000 + part(1) * 60000;
    if (form != Enums::time_HH_MM)
        ms += part(2) * 1000;
    // A three-digit entry can exceed an int: "999:00:00" is 3596400000 ms and is clamped to
    // 2147483647.
    return int(qBound(qint64(std::numeric_limits<int>::min()), ms, qint64(std::numeric_limits<int>::max())));
}
