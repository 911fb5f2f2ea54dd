#pragma once

#include <QSortFilterProxyModel>

class PLCWMonitoringDataGridDM;

// The value grid's plain sort proxy (sort role: edit role). It orders rows as
// the variants of the edit role order them, asking the model to compare its
// stored fields where it can: sorting hundreds of thousands of rows builds no
// variant for each comparison.
class PLCWMonitoringDataGridProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit PLCWMonitoringDataGridProxy(PLCWMonitoringDataGridDM* model);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    PLCWMonitoringDataGridDM* m_model;
};
