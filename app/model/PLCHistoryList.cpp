#include "PLCHistoryList.h"

#include "PLC.h"
#include "PLCStrHistory.h"

PLCHistoryList::PLCHistoryList(PLC* plc)
    : QObject(nullptr)
    , m_plc(plc)
{
}

PLCHistoryList::~PLCHistoryList() = default;

bool PLCHistoryList::loadFromPLC(int position)
{
    if (position < 0 || position >= kHistoryAreaSize)
        return false;
    PLCStrHistory* history = m_plc ? m_plc->historyTemplate() : nullptr;
    if (!history)
        return false;
    history->setAddress(position);
    history->setUpdatePriority(PLCStructure::Normal);
    return true;
}

void PLCHistoryList::retranslate(const QLocale& locale)
{
    Q_UNUSED(locale)
}
