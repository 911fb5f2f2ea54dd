#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>

class PLCDb;

// Sorts the monitoring list by the edit role, texts without case, and keeps
// the active monitoring's row first in either order.
class PLCWMonitoringListProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit PLCWMonitoringListProxy(PLCDb* plc);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QPointer<PLCDb> m_plc;
};
