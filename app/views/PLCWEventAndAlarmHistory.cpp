#include "PLCWEventAndAlarmHistory.h"

#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCHistoryListDM.h"
#include "PLCHistoryListDelegate.h"
#include "PLCHistoryListProxyDM.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int TimeColumnWidth = 150;
constexpr int EventColumnWidth = 300;
constexpr int ValueColumnWidth = 60;

} // namespace

PLCWEventAndAlarmHistory::PLCWEventAndAlarmHistory(PLCDb* plc)
    : QWidgetEx(nullptr)
    , m_plc(plc)
{
    m_model = new PLCHistoryListDM(plc);
    m_proxy = new PLCHistoryListProxyDM;
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(Qt::EditRole);
    m_proxy->setDynamicSortFilter(true);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);

    m_commands = new QToolBar;
    if (MainWindowApi* window = mainWindowApi()) {
        if (plc && plc->isOnline())
            m_commands->addAction(window->action(MainWindowApi::ActPLCLoadHistory));
        m_commands->addAction(window->action(MainWindowApi::ActPLCDeleteHistory));
    }
    m_filter = new QToolBar;
    m_actAlarmsOnly = new QAction(QIcon(QStringLiteral(":/Images/warning.png")), QString(), this);
    m_actAlarmsOnly->setCheckable(true);
    m_filter->addAction(m_actAlarmsOnly);
    m_filterLabel = new QLabel;
    m_filter->addWidget(m_filterLabel);
    auto* bars = new QHBoxLayout;
    bars->addWidget(m_commands);
    bars->addStretch();
    bars->addWidget(m_filter);
    layout->addLayout(bars);

    m_table = new QTableView;
    m_table->setModel(m_proxy);
    m_table->setItemDelegate(new PLCHistoryListDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setIconSize(QSize(45, 22));
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(PLCHistoryListDM::ColSignature, Qt::DescendingOrder);
    m_table->setColumnWidth(PLCHistoryListDM::ColTime, TimeColumnWidth);
    m_table->setColumnWidth(PLCHistoryListDM::ColEvent, EventColumnWidth);
    for (int c = PLCHistoryListDM::FirstValueColumn; c < m_model->columnCount(); ++c)
        m_table->setColumnWidth(c, ValueColumnWidth);
    m_table->resizeColumnToContents(PLCHistoryListDM::ColTime);
    layout->addWidget(m_table);
    setLayout(layout);

    connect(m_model, &PLCHistoryListDM::columnAdded, this, &PLCWEventAndAlarmHistory::onColumnAdded);
    connect(m_actAlarmsOnly, &QAction::toggled, this, &PLCWEventAndAlarmHistory::onWarnigsToggled,
            Qt::QueuedConnection);

    retranslate();
}

PLCWEventAndAlarmHistory::~PLCWEventAndAlarmHistory()
{
    delete m_table;
    delete m_proxy;
    delete m_model;
}

QPointer<PLCDb> PLCWEventAndAlarmHistory::plc() const
{
    return m_plc;
}

void PLCWEventAndAlarmHistory::retranslate()
{
    m_actAlarmsOnly->setText(tr("Zobraz pouze alarmy"));
    m_filterLabel->setText(tr("  Filtr zobrazení alarmů  "));
}

void PLCWEventAndAlarmHistory::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void PLCWEventAndAlarmHistory::onWarnigsToggled(bool alarmsOnly)
{
    m_proxy->setAlarmsOnly(alarmsOnly);
}

void PLCWEventAndAlarmHistory::onColumnAdded(int column)
{
    m_table->setColumnWidth(column, ValueColumnWidth);
    // A sort proxy forgets its column when a column arrives while it shows no
    // row (everything filtered out); the header still knows it.
    const QHeaderView* header = m_table->horizontalHeader();
    if (m_proxy->sortColumn() != header->sortIndicatorSection())
        m_proxy->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}
