#include "PLCParamStateList.h"

#include "PLCStructure.h"

PLCParamStateList::PLCParamStateList(PLC* plc)
    : QObject(nullptr)
    , m_plc(plc)
{
}

PLCParamStateList::~PLCParamStateList()
{
    // Take each structure out of the table before it goes, so that nothing
    // called from its beforeDestroy() finds it here half destroyed.
    // By name rather than from begin() again and again: a hash emptied from
    // its front scans ever more empty buckets for its first entry.
    const QStringList names = m_structures.keys();
    for (const QString& name : names)
        delete m_structures.take(name);
}

bool PLCParamStateList::add(PLCStructure* structure)
{
    const QString name = structure->name();
    if (m_structures.contains(name))
        return false;
    m_structures.insert(name, structure);
    return true;
}

PLCStructure* PLCParamStateList::structure(const QString& name) const
{
    return m_structures.value(name);
}

QList<PLCStructure*> PLCParamStateList::structures() const
{
    return m_structures.values();
}
