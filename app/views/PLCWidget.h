#pragma once

#include "Enums.h"
#include "PLCMenuTreeTab.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <log4qt/classlogger.h>

class PLC;
class PLCDb;
class PLCMenuItem;
class PLCStrState;
class PLCStructure;
class QAction;
class QListWidget;
class QProgressBar;
class QTreeWidgetItem;

// The main-window tab of one connected (or once connected) controller: the
// menu tree on the left (with the controller's clock as its first line), the
// view of the chosen entry on the right. The tab asks for fast reads of the
// structures near the current line, shows the first full read in the main
// window's status bar and asks what to do when the controller reports
// another serial number.
//
// The tab owns its controller: it deletes a controller that still exists
// when the tab goes, and it closes (and deletes) itself when the controller
// is destroyed first.
class PLCWidget : public PLCMenuTreeTab
{
    Q_OBJECT
    Q_PROPERTY(QPointer<PLCDb> plc READ plc)

public:
    explicit PLCWidget(PLCDb* plc, QWidget* parent = nullptr);
    ~PLCWidget() override;

    // Null once the controller object is gone.
    virtual QPointer<PLCDb> plc() const;

    // When online: marks every structure unread and shows the load bar again.
    void reloadParamsAndStates();
    // Makes the item's line current under the parameter (isParams) or state
    // root, with the tree's signals blocked; the update periods follow.
    void selectMenuItem(bool isParams, PLCMenuItem* item);
    // Black text for the line and its whole subtree.
    static void resetItemColors(QTreeWidgetItem* item);

    QProgressBar* initProgress() const { return initProgressBar; }
    // The menu items that hold a 100 ms update period of this tab.
    QList<PLCMenuItem*> fastReadItems() const { return periodRegistrations.keys(); }

    // The first top-level line, the controller's clock; the line of the
    // graphs' root (null when the menu has none).
    QTreeWidgetItem* realTimeItem = nullptr;
    QTreeWidgetItem* graphRootItem = nullptr;

public slots:
    void onItemVisibilityChanged();
    void updateItemsIcon();
    void updateItemsColor();
    void onUpdateItemColor();
    void updateItemColor(PLCMenuItem* item);
    void updateItemsUpdadePeriod();
    void updateInitProgressBar();
    void onTreeCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onTreeItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onTreeItemClicked(QTreeWidgetItem* item, int column);
    void showContextMenu(const QPoint& pos);
    void onSerialNumberChanged();
    void onNewActiveMonitoring();
    void onActRemoveMonitoringStructure();
    void onActAddMonitoringStructure();
    void onActSelectForBackup();
    void onActUnselectForBackup();
    void updateTreeIcons();
    void onRealTimeChanged(const QDateTime& time);
    void onItemCollapsed(QTreeWidgetItem* item);
    void onItemExpanded(QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Only an item of this tab's tree, which lives as long as the controller.
    bool isKnownItem(PLCMenuItem* item) const override { return m_plc && treeItems.contains(item); }
    void marksChanged() override { updateTreeIcons(); }

private slots:
    void onPlcBeforeDestroy();
    // Forgets every line, view and registration of the controller's
    // definition.
    void dropDefinition();

private:
    void buildTree();
    void addRoot(Enums::ClassTypes classType, QTreeWidgetItem** member, QList<QTreeWidgetItem*>* topLevel);
    void connectItem(PLCMenuItem* item);
    void updateLineVisibility(PLCMenuItem* item);
    void onStructureLoaded(PLCStructure* structure);
    void startInitProgressBar();
    void stopInitProgressBar();
    void deleteViews();
    void showView(QWidget* view);
    // The view of the right pane for a line under a root of `rootClass`.
    QWidget* createView(Enums::ClassTypes rootClass, PLCMenuItem* folder, PLCStrState* select);
    void toggleMonitoring(PLCStructure* structure);
    bool isNearCurrent(const QTreeWidgetItem* line) const;
    void updatePeriodsBelow(PLCMenuItem* item);

    QPointer<PLCDb> m_plc;
    QString serialNumber;
    QWidget* paramsView = nullptr;
    QWidget* statesView = nullptr;
    QWidget* historyView = nullptr;
    QWidget* graphView = nullptr;
    QWidget* monitoringView = nullptr;
    QListWidget* placeholderView = nullptr;
    QProgressBar* initProgressBar = nullptr;
    QHash<PLCMenuItem*, uint> periodRegistrations;

    // The structures the load bar still waits for (those the updater can
    // read at all), and how many it waits for in all.
    QSet<const PLCStructure*> m_unloaded;
    int m_loadTotal = 0;
    QVector<QMetaObject::Connection> m_loadConnections;

    // Cleared while one tab's serial-number question is open.
    static bool s_askSerialNumber;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
