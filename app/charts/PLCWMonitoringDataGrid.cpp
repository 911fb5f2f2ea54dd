/*
 * Builds the grid's widget: the model loads the rows, the proxy puts them in order and the table
 * shows the proxy. The header's state is read from the settings when the grid opens and saved
 * there when it closes.
 */
#include "PLCWMonitoringDataGrid.h"

#include "AppSettings.h"
#include "HeaderStateFit.h"
#include "PLCDb.h"
#include "PLCWMonitoringDataGridDM.h"
#include "PLCWMonitoringDataGridProxy.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

const char* const PLCWMonitoringDataGrid::SettingsKey = "PLCWMonitoringDataGrid_TableView";

PLCWMonitoringDataGrid::PLCWMonitoringDataGrid(PLCDb* plc, int monitoringId, const QString& name)
    : QWidgetEx(nullptr)
    , m_plc(plc)
    , m_monitoringId(monitoringId)
    , m_name(name)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    m_model = new PLCWMonitoringDataGridDM(plc, monitoringId, name);
    m_proxy = new PLCWMonitoringDataGridProxy(m_model);
    connect(m_proxy, &PLCWMonitoringDataGridProxy::sortingChanged, this, &PLCWMonitoringDataGrid::sortingChanged);

    m_table = new QTableView;
    layout->addWidget(m_table);
    m_table->setModel(m_proxy);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // With the proxy already set, this asks it at once for a sort by the header's current
    // indicator.
    m_table->setSortingEnabled(true);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    HeaderStateFit::restoreOrFit(m_table, appSettings.value(QString::fromLatin1(SettingsKey)).toByteArray());
}

bool PLCWMonitoringDataGrid::sorting() const
{
    return m_proxy->sorting();
}

PLCWMonitoringDataGrid::~PLCWMonitoringDataGrid()
{
    // The header's state is read from the table, so it is saved first; then each user goes before
    // what it uses.
    HeaderStateFit::save(m_table, appSettings, QString::fromLatin1(SettingsKey));
    delete m_table;
    delete m_proxy;
    delete m_model;
}
