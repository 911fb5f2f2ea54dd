#include "PLCHistoryListProxyDM.h"

#include "PLCHistoryItem.h"

PLCHistoryListProxyDM::PLCHistoryListProxyDM(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void PLCHistoryListProxyDM::setAlarmsOnly(bool alarmsOnly)
{
    m_alarmsOnly = alarmsOnly;
    invalidateFilter();
}

bool PLCHistoryListProxyDM::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    const auto* item = static_cast<const PLCHistoryItem*>(index.internalPointer());
    if (!item)
        return false;
    return !m_alarmsOnly || item->isAlarm;
}
