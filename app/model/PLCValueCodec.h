#pragma once

#include "Enums.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class PLCStructureItem;

// The value codec of controller memory: how the bytes of one structure item
// turn into a QVariant and back. Little-endian throughout.
//
// `data` points at the item's first byte inside the record image. The caller
// guarantees that the item's span (PLCStructureItem::span()) lies inside the
// image; no function here touches a byte outside it. Array elements that do
// not lie wholly inside the span are left out, and an array whose element size
// is not positive has no value. Encoders change only the bytes of the item.

QVariant decodeBoolItem(const PLCStructureItem* item, const char* data);
void encodeBoolItem(const QVariant& value, const PLCStructureItem* item, char* data);
QVariant decodeIntItem(const PLCStructureItem* item, const char* data, bool isSigned);
void encodeIntItem(const QVariant& value, const PLCStructureItem* item, char* data);
QVariant decodeRealItem(const PLCStructureItem* item, const char* data);
void encodeRealItem(const QVariant& value, const PLCStructureItem* item, char* data);
QVariant decodeTimeItem(const PLCStructureItem* item, const char* data);
void encodeTimeItem(const QVariant& value, const PLCStructureItem* item, char* data);
QVariant decodeDateItem(const PLCStructureItem* item, const char* data);
void encodeDateItem(const QVariant& value, const PLCStructureItem* item, char* data);
QVariant decodeDateTimeItem(const PLCStructureItem* item, const char* data);
void encodeDateTimeItem(const QVariant& value, const PLCStructureItem* item, char* data);
QVariant decodeStringItem(const PLCStructureItem* item, const char* data);
void encodeStringItem(const QVariant& value, const PLCStructureItem* item, char* data);

// Decodes by the item's data type. False (and no value) for TIME_OF_DAY, TOD
// and type numbers without a codec; a debug line names the type number.
bool decodeItemValue(const PLCStructureItem* item, const char* data, QVariant* value);
// Encodes by the item's data type; false, writing nothing, where there is no codec.
bool encodeItemValue(const QVariant& value, const PLCStructureItem* item, char* data);

// Scalar helpers at byte position `pos` of `data`, `size` bytes wide.
QVariant intFromBytes(const char* data, int pos, int size, bool isSigned);
void intToBytes(uint value, char* data, int pos, int size);
QVariant realFromBytes(const char* data, int pos, int size);
void realToBytes(const QVariant& value, char* data, int pos, int size);
QVariant timeFromBytes(const char* data, int pos, int size);
void timeToBytes(const QVariant& value, char* data, int pos, int size);
QVariant dateFromBytes(const char* data, int pos, int size);
void dateToBytes(const QVariant& value, char* data, int pos, int size);
QVariant dateTimeFromBytes(const char* data, int pos, int size);
void dateTimeToBytes(const QVariant& value, char* data, int pos, int size);
QVariant stringFromBytes(const char* data, int pos, int size);
void stringToBytes(const QVariant& value, char* data, int pos, int size);

// Date-time values of controller doubles (seconds since 1970-01-01). A NaN,
// an infinity or a count beyond any calendar gives an invalid date-time.
QDateTime dateFromSeconds(double seconds);     // DATE: UTC instant, local time
QDateTime dateTimeFromSeconds(double seconds); // DT: wall clock, time spec Qt::UTC

// The unsigned little-endian value of `count` (up to four) bytes at data + pos.
uint bytesToInt(const char* data, int pos, int count);

// The one conversion between controller texts and Unicode: "windows-1250".
QString fromWindows1250(const char* data, int length);
QByteArray toWindows1250(const QString& text);

// TIME texts for an entry form (hours:minutes:seconds or hours:minutes).
QString timeToText(int ms, Enums::TimeInput form);
QString timeInputMask(int value, int minimum, int maximum, Enums::TimeInput form);
QString timeToEditText(int value, int minimum, int maximum, Enums::TimeInput form);
int timeFromText(const QString& text, Enums::TimeInput form);
