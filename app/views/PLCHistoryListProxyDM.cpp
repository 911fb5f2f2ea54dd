#include "PLCHistoryListProxyDM.h"

#include "PLCHistoryItem.h"

PLCHistoryListProxyDM::PLCHistoryListProxyDM(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void PLCHistoryListProxyDM::setAlarmsOnly(bool alarmsOnly)
{
    m_alarmsOnly = alarmsOnly;
    // Filtered and sorted anew in one pass, as one change of the layout.
    // invalidateFilter() would take out (or put back) every run of rows
    // between two others on its own, each a pass over all the rows: with
    // alarms and events mixed, a pass per row. Selected rows that stay
    // shown stay selected.
    invalidate();
}

bool PLCHistoryListProxyDM::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    const auto* item = static_cast<const PLCHistoryItem*>(index.internalPointer());
    if (!item)
        return false;
    return !m_alarmsOnly || item->isAlarm;
}
