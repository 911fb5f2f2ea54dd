/*
 * Compares two rows for sorting: the active row first, then texts without case, and the rest by
 * the base class.
 */
#include "PLCWMonitoringListProxy.h"

#include "PLCDb.h"

PLCWMonitoringListProxy::PLCWMonitoringListProxy(PLCDb* plc)
    : QSortFilterProxyModel(nullptr)
    , m_plc(plc)
{
    setSortRole(Qt::EditRole);
}

bool PLCWMonitoringListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (m_plc && m_plc->activeMonitoring()) {
        // A descending sort puts the greater row first, so row 0 must count as the smallest when
        // ascending and as the greatest when descending.
        const bool ascending = sortOrder() == Qt::AscendingOrder;
        if (left.row() == 0)
            return ascending;
        if (right.row() == 0)
            return !ascending;
    }
    const QVariant l = left.data(Qt::EditRole);
    if (l.userType() == QMetaType::QString)
        return l.toString().compare(right.data(Qt::EditRole).toString(), Qt::CaseInsensitive) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}
