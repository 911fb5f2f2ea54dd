/*
 * Declares the widget that owns the list's table, proxy and model. The accessors lend out plain
 * pointers, which end with the widget.
 */
#pragma once

#include "QWidgetEx.h"

class PLCDb;
class PLCWMonitoring;
class PLCWMonitoringListDM;
class PLCWMonitoringListProxy;
class PLCWMonitoringTable;

// The list of a controller's monitorings: the first tab of the monitoring page.
class PLCWMonitoringList : public QWidgetEx
{
    Q_OBJECT

public:
    PLCWMonitoringList(PLCDb* plc, PLCWMonitoring* page);
    ~PLCWMonitoringList() override;

    PLCWMonitoringTable* table() const { return m_table; }
    PLCWMonitoringListProxy* proxy() const { return m_proxy; }
    PLCWMonitoringListDM* model() const { return m_model; }

    // Names the settings entry that the constructor reads and the destructor writes; changing it
    // loses the stored header layout.
    static const char* const SettingsKey;

private:
    PLCWMonitoringTable* m_table;
    PLCWMonitoringListProxy* m_proxy;
    PLCWMonitoringListDM* m_model;
};
