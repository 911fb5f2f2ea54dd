/*
 * Builds the monitoring list as a chain of model, sorting proxy and table, and keeps the table's
 * header layout in the settings between two uses. The header state is read while the widget is
 * built and written back when it goes.
 */
#include "PLCWMonitoringList.h"

#include "AppSettings.h"
#include "HeaderStateFit.h"
#include "PLCWMonitoringListDM.h"
#include "PLCWMonitoringListProxy.h"
#include "PLCWMonitoringTable.h"

#include <QHeaderView>
#include <QVBoxLayout>

const char* const PLCWMonitoringList::SettingsKey = "PLCWMonitoringList_TableView";

PLCWMonitoringList::PLCWMonitoringList(PLCDb* plc, PLCWMonitoring* page)
    : QWidgetEx(nullptr)
{
    m_table = new PLCWMonitoringTable(page);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model = new PLCWMonitoringListDM(plc);
    m_proxy = new PLCWMonitoringListProxy(plc);
    m_proxy->setSourceModel(m_model);
    m_table->setModel(m_proxy);

    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    HeaderStateFit::restoreOrFit(m_table, appSettings.value(QString::fromLatin1(SettingsKey)).toByteArray());
    // Hidden after the header state is applied, so a stored layout can't bring back the ID and the
    // active flag.
    m_table->setColumnHidden(4, true);
    m_table->setColumnHidden(5, true);
    m_table->setSortingEnabled(true);
    // Latest start time first; the proxy still keeps the active monitoring on top.
    m_table->sortByColumn(0, Qt::DescendingOrder);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    setLayout(layout);
}

PLCWMonitoringList::~PLCWMonitoringList()
{
    // The header state has to be read while the table still exists. After that the chain is taken
    // down from the view to the model, so no part outlives the one it reads from.
    HeaderStateFit::save(m_table, appSettings, QString::fromLatin1(SettingsKey));
    delete m_table;
    delete m_proxy;
    delete m_model;
}
