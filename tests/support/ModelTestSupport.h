#pragma once

// Small builders shared by the device-model tests: structures with fields as
// the definition-file reader makes them, and a capture of the log texts.

#include "LogCapture.h"
#include "PLC.h"
#include "PLCStructure.h"
#include "PLCStructureItem.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QStringList>

namespace ModelTest {

// A field owned by the controller's list of all fields, entered in `structure`.
inline PLCStructureItem* addField(PLC* plc, PLCStructure* structure, const QString& name, Enums::DataTypes type,
                                  int offset, int size, int bit = -1, int arrSize = 0)
{
    auto* item = new PLCStructureItem;
    item->m_name = name;
    item->m_type = type;
    item->m_offset = offset;
    item->m_size = size;
    item->m_bit = bit;
    item->m_arrSize = arrSize;
    plc->addStructureItem(item);
    structure->addItem(item);
    return item;
}

inline PLCStructure* makeStructure(PLC* plc, Enums::SymbTypes type, const QString& name, int size, int address = 0,
                                   const QString& location = QStringLiteral("M"))
{
    PLCStructure* structure = PLCStructure::create(type, plc);
    structure->m_name = name;
    structure->m_size = size;
    structure->m_address = address;
    structure->m_location = location;
    return structure;
}


} // namespace ModelTest
