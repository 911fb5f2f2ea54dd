#pragma once

#include "QWidgetEx.h"

#include <QPointer>

class PLCDb;
class PLCWMonitoringDataGridDM;
class QSortFilterProxyModel;
class QTableView;

// Every stored value of one monitoring as a sortable table. Column order and
// widths are shared by all value grids and kept between runs.
class PLCWMonitoringDataGrid : public QWidgetEx
{
    Q_OBJECT

public:
    PLCWMonitoringDataGrid(PLCDb* plc, int monitoringId, const QString& name);
    ~PLCWMonitoringDataGrid() override;

    int monitoringId() const { return m_monitoringId; }
    QString name() const { return m_name; }
    QTableView* table() const { return m_table; }
    PLCWMonitoringDataGridDM* model() const { return m_model; }

    static const char* const SettingsKey;

private:
    QPointer<PLCDb> m_plc;
    int m_monitoringId;
    QString m_name;
    PLCWMonitoringDataGridDM* m_model;
    QSortFilterProxyModel* m_proxy;
    QTableView* m_table;
};
