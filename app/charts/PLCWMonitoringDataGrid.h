#pragma once

#include "QWidgetEx.h"

#include <QPointer>

class PLCDb;
class PLCWMonitoringDataGridDM;
class PLCWMonitoringDataGridProxy;
class QTableView;

// Every stored value of one monitoring as a sortable table. Column order and
// widths are shared by all value grids and kept between runs. A sort (the
// header's indicator when the grid opens, a click on a header) is worked out
// while the window goes on painting; the rows take the new order in one step.
class PLCWMonitoringDataGrid : public QWidgetEx
{
    Q_OBJECT
    // Whether the rows are not yet in the order the header's indicator shows.
    Q_PROPERTY(bool sorting READ sorting NOTIFY sortingChanged)

public:
    PLCWMonitoringDataGrid(PLCDb* plc, int monitoringId, const QString& name);
    ~PLCWMonitoringDataGrid() override;

    int monitoringId() const { return m_monitoringId; }
    QString name() const { return m_name; }
    QTableView* table() const { return m_table; }
    PLCWMonitoringDataGridDM* model() const { return m_model; }
    PLCWMonitoringDataGridProxy* proxy() const { return m_proxy; }
    bool sorting() const;

    static const char* const SettingsKey;

signals:
    void sortingChanged(bool sorting);

private:
    QPointer<PLCDb> m_plc;
    int m_monitoringId;
    QString m_name;
    PLCWMonitoringDataGridDM* m_model;
    PLCWMonitoringDataGridProxy* m_proxy;
    QTableView* m_table;
};
