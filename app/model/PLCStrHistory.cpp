#include "PLCStrHistory.h"

#include "PLCStrHistoryHead.h"
#include "PLCStrState.h"

PLCStrHistory::PLCStrHistory(PLC* plc, Enums::SymbTypes type)
    : PLCStructure(plc, Enums::T_HISTORY)
{
    Q_UNUSED(type)
}

PLCStrHistoryHead* PLCStrHistory::head() const
{
    return qobject_cast<PLCStrHistoryHead*>(structure(PLCItemNames::Head));
}

QString PLCStrHistory::name() const
{
    const PLCStrHistoryHead* h = head();
    if (!h)
        return PLCStructure::name();
    return PLCStructure::name() + QLatin1Char('_') + QString::number(h->signature());
}

bool PLCStrHistory::addStructure(PLCStructure* structure)
{
    return PLCStructure::addStructure(structure);
}
