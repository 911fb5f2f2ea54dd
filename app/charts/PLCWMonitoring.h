#pragma once

#include "QWidgetEx.h"

#include <QPointer>

class PLCDb;
class PLCMonitoringDb;
class PLCWMonitoringList;
class QAction;
class QHBoxLayout;
class QLabel;
class QTabWidgetEx;
class QToolBar;

// The monitoring page of a controller: the list of its monitorings as the
// first tab, charts and value grids of them as further tabs, the page's own
// commands and, while online, the main window's monitoring commands with a
// status text about the active monitoring.
class PLCWMonitoring : public QWidgetEx
{
    Q_OBJECT
    friend class PLCWMonitoringTable;

public:
    PLCWMonitoring(PLCDb* plc, QWidget* parent = nullptr);

    PLCDb* plc() const;
    QTabWidgetEx* tabWidget() const { return m_tabs; }
    PLCWMonitoringList* list() const { return m_list; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QToolBar* monitoringToolBar() const { return m_monitoringBar; }
    QAction* deleteAction() const { return m_actDelete; }
    QAction* chartAction() const { return m_actChart; }
    QAction* tableAction() const { return m_actTable; }
    QAction* printAction() const { return m_actPrint; }
    QAction* exportAction() const { return m_actExport; }

    // The tab indexes of the chart and the value grid of a monitoring (-1 for none).
    void findMonitoringTabs(int id, int& chartIndex, int& gridIndex) const;

protected slots:
    void updateListControls();
    void onActivePlcChanged(PLCDb* plc);
    void onMonitoringStatusChanged(PLCDb* plc, int id, int state);
    void onParamStatesChanged();
    void onListDataChanged();
    void onActDelete();
    void onActShowDataChart();
    void onActShowDataGrid();
    void onActPrint();
    void onTabCloseRequested(int index);
    void onActExport();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Selected
    {
        int id = 0;
        QString name;
        bool active = false;
    };
    void retranslateUi();
    void closeMonitoringTabs(int id);
    QList<Selected> selectedRows() const;
    // The shown monitoring of a chart or grid tab (id 0 for other tabs).
    Selected tabMonitoring(int index) const;
    void showTab(const Selected& s, bool chart, bool fromList);
    // Loads the list again, keeping the selected runs selected.
    void reloadList();
    // The status follows the monitoring's structures and state.
    void watchMonitoring(PLCMonitoringDb* monitoring);
    // Beside the commands or on a line of its own under them.
    void placeStatusLabel();

    QPointer<PLCDb> m_plc;
    QAction* m_actDelete;
    QAction* m_actChart;
    QAction* m_actTable;
    QAction* m_actPrint;
    QAction* m_actExport;
    QToolBar* m_mainBar;
    QToolBar* m_monitoringBar;
    QLabel* m_statusLabel;
    QHBoxLayout* m_commandRow;
    QHBoxLayout* m_statusRow;
    bool m_statusBelow = false;
    // What moved the status text under the commands: it comes back only when
    // the page is wider or the text different.
    int m_statusBelowWidth = 0;
    QString m_statusBelowText;
    QTabWidgetEx* m_tabs;
    PLCWMonitoringList* m_list;
    int m_lastState = 0;
    QPointer<QObject> m_watched; // the active monitoring whose structures the status follows
};
