#pragma once

#include "QWidgetEx.h"

#include <QModelIndex>
#include <QPointer>
#include <QVector>

class PLCDb;
class PLCMenuItem;
class PLCStrState;
class PLCWidget;
class PLCWParamsDM;
class PLCWParamsTable;
class QLabel;
class QPushButton;
class QToolBar;
#include <QTreeWidget>

class QVBoxLayout;

// The right-hand page of a device or stored-data tab for a folder under the
// parameter or state root: a toolbar with the page's commands, a folder-up
// button with the folder's path, and the five-column table of the folder.
// Built anew for every selection in the tab's tree; the folder changes
// afterwards only by walking inside the table, and the tree follows.
//
// The column layout of the table is shared by every page and kept in the
// settings under "PLCWParams_TableView".
class PLCWParams : public QWidgetEx
{
    Q_OBJECT

public:
    // `tree` is the tab's menu tree: its signals treeKeyReturnPressed() and
    // treeKeyTabPressed() (when it has them) edit the current row and move
    // the focus into the table. `ownerDataTab`, a stored-data tab, has
    // selectMenuItem(bool,PLCMenuItem*) as a slot or invokable method.
    PLCWParams(PLCDb* plc, QTreeWidget* tree, PLCMenuItem* folder, PLCStrState* select, bool isParams,
               PLCWidget* ownerTab, QWidget* ownerDataTab);
    ~PLCWParams() override;

    static const QString SettingsKey;

    void setFolder(PLCMenuItem* folder);
    // Makes the value cell of the current (or first) row current, scrolls to
    // it and focuses the table; invalid (and nothing changed) for an empty
    // folder.
    QModelIndex focusValueCell();
    void selectStructure(PLCStrState* state);

    PLCMenuItem* folder() const { return m_folder; }
    bool isParams() const { return m_isParams; }
    QTreeWidget* treeWidget() const { return m_tree; }
    PLCWParamsTable* table() const { return m_table; }
    PLCWParamsDM* model() const { return m_model; }
    QToolBar* toolBar() const { return m_toolBar; }
    QPushButton* folderUpButton() const { return m_folderUp; }
    QLabel* pathLabel() const { return m_path; }

public slots:
    void onCompareToPLCChanged();
    void onTreeReturnPressed();
    void onTreeTabPressed();
    void onTableFolderChanged(PLCMenuItem* folder, PLCMenuItem* folderLeft);
    void onFolderUpButtonClicked();
    void onUpdatePath();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildToolBar();
    QString pathText() const;
    void selectInOwnerTree(PLCMenuItem* folder);

    QPointer<PLCDb> m_plc;
    QPointer<QTreeWidget> m_tree;
    PLCMenuItem* m_folder = nullptr;
    bool m_isParams;
    QPointer<PLCWidget> m_ownerTab;
    QPointer<QWidget> m_ownerDataTab;
    QVBoxLayout* m_layout = nullptr;
    QToolBar* m_toolBar = nullptr;
    QPushButton* m_folderUp = nullptr;
    QLabel* m_path = nullptr;
    PLCWParamsDM* m_model = nullptr;
    PLCWParamsTable* m_table = nullptr;
    QVector<QMetaObject::Connection> m_titleConnections;
};
