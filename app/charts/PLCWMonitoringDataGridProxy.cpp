#include "PLCWMonitoringDataGridProxy.h"

#include "PLCWMonitoringDataGridDM.h"

PLCWMonitoringDataGridProxy::PLCWMonitoringDataGridProxy(PLCWMonitoringDataGridDM* model)
    : QSortFilterProxyModel(nullptr)
    , m_model(model)
{
    connect(this, &QSortFilterProxyModel::sortRoleChanged, this, &PLCWMonitoringDataGridProxy::updateFast);
    connect(this, &QSortFilterProxyModel::sortCaseSensitivityChanged, this, &PLCWMonitoringDataGridProxy::updateFast);
    connect(this, &QSortFilterProxyModel::sortLocaleAwareChanged, this, &PLCWMonitoringDataGridProxy::updateFast);
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &PLCWMonitoringDataGridProxy::updateFast);
    setSourceModel(model);
    setSortRole(Qt::EditRole);
    updateFast();
}

void PLCWMonitoringDataGridProxy::updateFast()
{
    // The model's own comparison holds for its edit role compared as by the
    // base: case-sensitive, not locale-aware.
    m_fast = sourceModel() == m_model && sortRole() == Qt::EditRole && sortCaseSensitivity() == Qt::CaseSensitive
             && !isSortLocaleAware();
}

bool PLCWMonitoringDataGridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (m_fast && left.model() == m_model && left.column() == right.column()) {
        bool decided = false;
        const bool less = m_model->rowLessThan(left.row(), right.row(), left.column(), &decided);
        if (decided)
            return less;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
