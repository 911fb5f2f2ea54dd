#include "PLCMonitoringDb.h"

#include "PLC.h"

PLCMonitoringDb::PLCMonitoringDb(PLC* plc, const QString& name, const QString& description)
    : QObject(nullptr)
    , m_plc(plc)
    , m_name(name)
    , m_description(description)
{
}

PLCMonitoringDb::~PLCMonitoringDb() = default;

bool PLCMonitoringDb::running() const
{
    return false;
}

bool PLCMonitoringDb::pause() const
{
    return false;
}

QList<PLCStructure*> PLCMonitoringDb::paramStates() const
{
    return {};
}

bool PLCMonitoringDb::containsParamState(const QString& name) const
{
    Q_UNUSED(name)
    return false;
}

bool PLCMonitoringDb::addParamState(PLCStructure* structure)
{
    Q_UNUSED(structure)
    return false;
}

bool PLCMonitoringDb::removeParamState(const QString& name)
{
    Q_UNUSED(name)
    return false;
}
