#include "PLCWMonitoringDataGridProxy.h"

#include "PLCWMonitoringDataGridDM.h"

PLCWMonitoringDataGridProxy::PLCWMonitoringDataGridProxy(PLCWMonitoringDataGridDM* model)
    : QSortFilterProxyModel(nullptr)
    , m_model(model)
{
    setSourceModel(model);
    setSortRole(Qt::EditRole);
}

bool PLCWMonitoringDataGridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The model's own comparison holds for its edit role compared as by the
    // base: case-sensitive, not locale-aware.
    if (sourceModel() == m_model && sortRole() == Qt::EditRole && sortCaseSensitivity() == Qt::CaseSensitive
        && !isSortLocaleAware() && left.model() == m_model && left.column() == right.column()) {
        bool decided = false;
        const bool less = m_model->rowLessThan(left.row(), right.row(), left.column(), &decided);
        if (decided)
            return less;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
