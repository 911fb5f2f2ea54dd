/*
 * Reads the fields of a record's head from the structure's items by name and converts them on each
 * call, so the results follow whatever the structure currently holds.
 */
#include "PLCStrHistoryHead.h"

#include "PLCStrState.h"

using namespace PLCItemNames;

PLCStrHistoryHead::PLCStrHistoryHead(PLC* plc, Enums::SymbTypes type)
    : PLCStructure(plc, Enums::T_HISTORY_HEAD)
{
    Q_UNUSED(type)
}

QVariant PLCStrHistoryHead::stored(const QString& itemName) const
{
    return const_cast<PLCStrHistoryHead*>(this)->itemValue(itemName);
}

uint PLCStrHistoryHead::signature() const { return stored(SIGNATURE).toUInt(); }
// Keeps the low 16 bits: 65537 would give 1. idText() looks up this reduced number.
ushort PLCStrHistoryHead::id() const { return static_cast<ushort>(stored(ID).toUInt() & 0xFFFFu); }
QString PLCStrHistoryHead::idText() const { return enumText(id()); }
QDateTime PLCStrHistoryHead::dateTime() const { return stored(DATETIME).toDateTime(); }
bool PLCStrHistoryHead::isActive() const { return stored(ISACTIVE).toBool(); }
bool PLCStrHistoryHead::isAlarm() const { return stored(ISALARM).toBool(); }
bool PLCStrHistoryHead::rise() const { return stored(RISE).toBool(); }
bool PLCStrHistoryHead::fall() const { return stored(FALL).toBool(); }
