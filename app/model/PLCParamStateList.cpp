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
    while (!m_structures.isEmpty()) {
        auto it = m_structures.begin();
        PLCStructure* structure = it.value();
        m_structures.erase(it);
        delete structure;
    }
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
