#pragma once

// Small builders shared by the device-model tests: structures with fields as
// the definition-file reader makes them, and a capture of the log texts.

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

// Collects every log message (trace level and up) while it lives.
class LogCapture
{
public:
    LogCapture()
        : m_appender(new Log4Qt::ListAppender)
        , m_oldLevel(Log4Qt::Logger::rootLogger()->level())
    {
        Log4Qt::Logger::rootLogger()->addAppender(m_appender);
        Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::TRACE_INT);
    }
    ~LogCapture()
    {
        Log4Qt::Logger::rootLogger()->removeAppender(m_appender);
        Log4Qt::Logger::rootLogger()->setLevel(m_oldLevel);
        delete m_appender;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const { return m_appender->messages(); }
    bool contains(const QString& message) const { return m_appender->contains(message); }
    int count(const QString& message) const { return messages().count(message); }
    void clear() { m_appender->clearList(); }

private:
    Log4Qt::ListAppender* m_appender;
    Log4Qt::Level m_oldLevel;
};

} // namespace ModelTest
