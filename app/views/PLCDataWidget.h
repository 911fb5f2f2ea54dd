#pragma once

#include "Enums.h"
#include "PLCDb.h"
#include "PLCMenuTreeTab.h"

#include <QPointer>

class PLC;
class PLCMenuItem;
class QAction;
class QTimer;
class QTreeWidgetItem;

// The main-window tab of what the local database holds for one controller,
// without a connection: its parameter and state backups, its monitorings and
// its event and alarm history. The parameter and state roots of the tree stay
// single lines until the user chooses a backup ("Výběr zálohy"); the backup is
// then loaded into a controller object of its own and its folders appear
// below the root. The shown backup can be exported to a *.tqe file.
//
// The tab owns the controller it was opened for and the controller objects of
// the chosen backups: it deletes those that still exist when it goes, and it
// closes itself when one of them is destroyed elsewhere.
class PLCDataWidget : public PLCMenuTreeTab
{
    Q_OBJECT
    Q_PROPERTY(PLCDb* plc READ plc)
    Q_PROPERTY(PLCDb* devicePLC READ devicePlc)
    Q_PROPERTY(PLCDb* paramsBackupPLC READ paramsBackupPlc)
    Q_PROPERTY(PLCDb* statesBackupPLC READ statesBackupPlc)

public:
    // The tab takes over `plc`, a controller loaded from the database.
    explicit PLCDataWidget(PLCDb* plc, QWidget* parent = nullptr);
    ~PLCDataWidget() override;

    static const QString SplitterKey;

    // The controller of the one selected line (the owner of its menu item);
    // the device's controller without a tree, without a selection or with
    // several selected lines.
    PLCDb* plc() const;
    PLCDb* devicePlc() const { return devicePLC.data(); }
    PLCDb* paramsBackupPlc() const { return paramsBackupPLC.data(); }
    PLCDb* statesBackupPlc() const { return statesBackupPLC.data(); }

    // The tab's own commands; PLCWParams puts them into its toolbar.
    QAction* actOpenParamsBackup = nullptr;
    QAction* actOpenStatesBackup = nullptr;
    QAction* actExportParams = nullptr;
    QAction* actExportState = nullptr;

    // The controller the tab was opened for, and those loaded from the chosen
    // parameter and state backups (null until one is chosen). The main window
    // reads them directly.
    QPointer<PLCDb> devicePLC;
    QPointer<PLCDb> paramsBackupPLC;
    QPointer<PLCDb> statesBackupPLC;
    // Database IDs of the chosen backups; 0 = none.
    int paramsBackupId = 0;
    int statesBackupId = 0;

public slots:
    // Makes the item's line current under the parameter (isParams) or state
    // root with the tree's signals blocked; the view stays as it is.
    void selectMenuItem(bool isParams, PLCMenuItem* item);

    void onTreeCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onActOpenParamsBackup();
    void onActOpenStatesBackup();
    void onActExportParams();
    void onActExportState();
    void onIdle();
    void updateItemsIcon();
    void onTreeItemClicked(QTreeWidgetItem* item, int column);
    void showContextMenu(const QPoint& pos);

private slots:
    void onControllerBeforeDestroy(PLC* plc);

protected:
    bool isKnownItem(PLCMenuItem* item) const override;
    // A root line shows the root item of its backup once one is chosen.
    QTreeWidgetItem* commandLine(PLCMenuItem* item) const override;
    void marksChanged() override { updateItemsIcon(); }

private:
    void buildTree();
    void hideInvisibleLines();
    // Loads the chosen backup of the class (parameters or states) and shows
    // it below its root; a backup that cannot be loaded leaves the tab as it
    // was.
    void openBackup(Enums::ClassTypes classType);
    // Forgets the lines below `root` and the context actions that may carry
    // their menu items.
    void dropBackupLines(QTreeWidgetItem* root);
    void replaceView(QWidget* view);
    // Forgets every line, view and context action.
    void dropContent();
    QTreeWidgetItem* topLevelOf(QTreeWidgetItem* line) const;

    QTimer* idleTimer = nullptr;
};
