/*
 * Hands out the enumeration number that the definition-file reader stored.
 */
#include "PLCEnumItem.h"

PLCEnumItem::PLCEnumItem(PLC* plc)
    : PLCItem(plc, nullptr)
{
}

uint PLCEnumItem::value() const
{
    return m_value;
}
