#include "PLCHistoryListProxyDM.h"

#include "PLCHistoryItem.h"

PLCHistoryListProxyDM::PLCHistoryListProxyDM(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void PLCHistoryListProxyDM::setAlarmsOnly(bool alarmsOnly)
{
    if (alarmsOnly == m_alarmsOnly)
        return;
    m_alarmsOnly = alarmsOnly;
    // Filtered and sorted anew in one pass, as one change of the layout.
    // invalidateFilter() would take out (or put back) every run of rows
    // between two others on its own, each a pass over all the rows: with
    // alarms and events mixed, a pass per row. The history table's selection
    // model hears of the switch and follows it as those removals (or
    // insertions) would have it: the current row, the pending range and the
    // selected rows as a plain table's.
    emit alarmsOnlyAboutToChange();
    invalidate();
    emit alarmsOnlyChanged();
}

bool PLCHistoryListProxyDM::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel() ? sourceModel()->index(sourceRow, 0, sourceParent) : QModelIndex();
    const auto* item = static_cast<const PLCHistoryItem*>(index.internalPointer());
    if (!item)
        return false;
    return !m_alarmsOnly || item->isAlarm;
}
