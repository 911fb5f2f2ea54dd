/*
 * Ties a unit of measure to its controller and returns its id.
 */
#include "PLCUnitItem.h"

#include "PLC.h"

PLCUnitItem::PLCUnitItem(PLC* plc)
    : PLCItem(plc, plc)
{
}

uint PLCUnitItem::id() const
{
    return m_id;
}
