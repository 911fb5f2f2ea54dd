/*
 * Puts one chart per graph into tabs and keeps the three actions in step with the loads under way.
 * Show and refresh each count a load in m_loads and start it on a chart. The chart's dataProcessed
 * signal leads back to onDataProcessed(), which counts down and then adds, re-enables or discards
 * the chart. While the count is above zero, updateControls() holds the actions off, so a load must
 * be counted down exactly once, by its signal or by the closing of its tab.
 */
#include "PLCWGraph2D.h"

#include "PLCDb.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCWGraph2DDataChart.h"
#include "QTabWidgetEx.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolBar>
#include <QVBoxLayout>

PLCWGraph2D::PLCWGraph2D()
    : QWidgetEx(nullptr)
{
    m_actShow = new QAction(QIcon(QStringLiteral(":/Images/chart.png")), QString(), this);
    connect(m_actShow, &QAction::triggered, this, &PLCWGraph2D::onActShowDataChart);
    m_actRefresh = new QAction(QIcon(QStringLiteral(":/Images/chartRefresh.png")), QString(), this);
    connect(m_actRefresh, &QAction::triggered, this, &PLCWGraph2D::onActRefreshDataChart);
    m_actPrint = new QAction(QIcon(QStringLiteral(":/Images/print.png")), QString(), this);
    m_actPrint->setShortcut(QKeySequence::Print);
    connect(m_actPrint, &QAction::triggered, this, &PLCWGraph2D::onActPrint);

    m_toolBar = new QToolBar(this);
    m_toolBar->addAction(m_actShow);
    m_toolBar->addAction(m_actRefresh);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actPrint);

    m_tabs = new QTabWidgetEx(this);
    m_tabs->setMovable(true);
    m_tabs->setTabsClosable(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &PLCWGraph2D::onTabCloseRequested);
    connect(m_tabs, &QTabWidget::currentChanged, this, &PLCWGraph2D::onTabChanged);

    auto* toolRow = new QHBoxLayout;
    toolRow->addWidget(m_toolBar);
    toolRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(toolRow);
    layout->addWidget(m_tabs);

    retranslate();
    updateControls();
}

PLCWGraph2D::~PLCWGraph2D()
{
    // Charts still loading for the first time are not in a tab: they are ours.
    for (const QPointer<PLCWGraph2DDataChart>& chart : qAsConst(m_newCharts))
        delete chart.data();
}

void PLCWGraph2D::retranslate()
{
    m_actShow->setText(tr("Zobrazit graf"));
    m_actRefresh->setText(tr("Aktualizovat graf"));
    m_actPrint->setText(tr("Tisk"));
}

void PLCWGraph2D::onLanguageChanged()
{
    retranslate();
}

void PLCWGraph2D::setGraph(PLCDb* plc, PLCStructure* graph)
{
    m_plc = plc;
    m_graph = graph;
    if (graph) {
        const int index = graphTabIndex(graph->name());
        if (index >= 0)
            m_tabs->setCurrentIndex(index);
    }
    // Needed even after a tab switch: currentChanged does not fire when the graph's tab was
    // already in front or when there is none.
    updateControls();
}

int PLCWGraph2D::graphTabIndex(const QString& name) const
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        // The text was set from the chart's graphName() when the tab was added, so the match is
        // exact, case included.
        if (m_tabs->tabText(i) == name)
            return i;
    }
    return -1;
}

PLCWGraph2DDataChart* PLCWGraph2D::currentChart() const
{
    return qobject_cast<PLCWGraph2DDataChart*>(m_tabs->currentWidget());
}

void PLCWGraph2D::updateControls()
{
    if (m_loads > 0) {
        setActionsEnabled(false);
        return;
    }
    // Only a 2-D characteristic can be shown.
    const bool isGraph = m_graph && qobject_cast<PLCStrTG_GRAPH2D*>(m_graph.data());
    // Loading a graph a second time goes through refresh: once its name has a tab, show is off.
    m_actShow->setEnabled(isGraph && m_plc && graphTabIndex(m_graph->name()) < 0);
    const bool hasTab = m_tabs->count() > 0 && m_tabs->currentWidget();
    m_actRefresh->setEnabled(hasTab);
    m_actPrint->setEnabled(hasTab);
}

void PLCWGraph2D::setActionsEnabled(bool enabled)
{
    m_actShow->setEnabled(enabled);
    m_actRefresh->setEnabled(enabled);
    m_actPrint->setEnabled(enabled);
}

void PLCWGraph2D::onTabChanged(int index)
{
    Q_UNUSED(index)
    updateControls();
}

void PLCWGraph2D::onTabCloseRequested(int index)
{
    auto* chart = qobject_cast<PLCWGraph2DDataChart*>(m_tabs->widget(index));
    // removeTab() only takes the page out and does not delete it, hence the deleteLater() below.
    m_tabs->removeTab(index);
    if (chart) {
        if (chart->isLoading()) {
            // Once disconnected, the chart can no longer report this load, so it is counted down
            // here by hand. Otherwise m_loads would stay above zero and the actions would remain
            // off.
            disconnect(chart, nullptr, this, nullptr);
            chart->abortLoad();
            --m_loads;
        }
        chart->deleteLater();
    }
    updateControls();
}

void PLCWGraph2D::onActShowDataChart()
{
    auto* graph = qobject_cast<PLCStrTG_GRAPH2D*>(m_graph.data());
    if (!graph || !m_plc || graphTabIndex(graph->name()) >= 0)
        return;
    setActionsEnabled(false);
    auto* chart = new PLCWGraph2DDataChart;
    // List entry, connection and count must all precede loadGraph(): a load that cannot start
    // reports its failure from inside that call, and onDataProcessed() then runs before it
    // returns.
    m_newCharts.append(chart);
    connect(chart, &PLCWGraph2DDataChart::dataProcessed, this, &PLCWGraph2D::onDataProcessed);
    ++m_loads;
    chart->loadGraph(m_plc, graph);
}

void PLCWGraph2D::onActRefreshDataChart()
{
    PLCWGraph2DDataChart* chart = currentChart();
    if (!chart || chart->isLoading())
        return;
    setActionsEnabled(false);
    chart->setEnabled(false);
    // A chart that came from the show action is connected already. A second connection would run
    // onDataProcessed() twice for one load and count it down twice.
    connect(chart, &PLCWGraph2DDataChart::dataProcessed, this, &PLCWGraph2D::onDataProcessed, Qt::UniqueConnection);
    ++m_loads;
    chart->reloadGraph();
}

void PLCWGraph2D::onActPrint()
{
    if (PLCWGraph2DDataChart* chart = currentChart())
        chart->print();
}

void PLCWGraph2D::onDataProcessed(PLCWGraph2DDataChart* chart, bool ok)
{
    if (!chart)
        return;
    m_loads = qMax(m_loads - 1, 0);
    const int index = m_tabs->indexOf(chart);
    if (index >= 0) {
        // A refreshed chart: a failure leaves the old curve shown, disabled.
        m_tabs->setCurrentIndex(index);
        chart->setEnabled(ok);
    } else {
        // From here the chart belongs to a tab or is deleted, so the destructor must not find it
        // in the list.
        m_newCharts.removeAll(chart);
        if (ok) {
            const int added = m_tabs->addTab(chart, chart->graphName());
            m_tabs->setCurrentIndex(added);
            chart->setEnabled(true);
        } else {
            // The chart is still emitting the signal that led here, so it may only be deleted
            // after control has left it.
            chart->deleteLater();
        }
    }
    updateControls();
}
