#pragma once

#include "QWidgetEx.h"

#include <QList>
#include <QPointer>

#include <log4qt/classlogger.h>

class PLCDb;
class PLCStructure;
class PLCWGraph2DDataChart;
class QAction;
class QTabWidgetEx;
class QToolBar;

// The device tab's page for 2-D characteristics: a toolbar (show, refresh,
// print) above one tab per loaded graph. setGraph() chooses the graph that
// the show action loads; a graph that already has a tab only brings it to
// the front. A chart that is loading for the first time belongs to the page
// until it either becomes a tab or is discarded.
class PLCWGraph2D : public QWidgetEx
{
    Q_OBJECT

public:
    PLCWGraph2D();
    ~PLCWGraph2D() override;

    void setGraph(PLCDb* plc, PLCStructure* graph);
    void updateControls();
    // The first tab titled with that structure name, -1 if none.
    int graphTabIndex(const QString& name) const;

    QAction* showAction() const { return m_actShow; }
    QAction* refreshAction() const { return m_actRefresh; }
    QAction* printAction() const { return m_actPrint; }
    QTabWidgetEx* tabs() const { return m_tabs; }
    PLCWGraph2DDataChart* currentChart() const;

public slots:
    void onTabChanged(int index);
    void onTabCloseRequested(int index);
    void onActShowDataChart();
    void onActRefreshDataChart();
    void onActPrint();
    void onDataProcessed(PLCWGraph2DDataChart* chart, bool ok);

protected:
    void onLanguageChanged() override;

private:
    void retranslate();
    void setActionsEnabled(bool enabled);

    QPointer<PLCDb> m_plc;
    QPointer<PLCStructure> m_graph;
    QAction* m_actShow;
    QAction* m_actRefresh;
    QAction* m_actPrint;
    QToolBar* m_toolBar;
    QTabWidgetEx* m_tabs;
    // New charts loading for the first time, not yet in a tab.
    QList<QPointer<PLCWGraph2DDataChart>> m_newCharts;
    int m_loads = 0; // loads under way

    LOG4QT_DECLARE_QCLASS_LOGGER
};
