/*
 * Keeps a folder's table, its path line and the tab's tree in step. Return or Tab in the tree
 * moves the focus into the table through focusValueCell(). A walk inside the table comes back as
 * tableFolderChanged, after which onTableFolderChanged() renews the path, picks the current row
 * and makes the owner's tree follow. The table and model exist only when a controller was given,
 * so methods that may run without them check first.
 */
#include "PLCWParams.h"

#include "AppSettings.h"
#include "EditorDelegate.h"
#include "HeaderStateFit.h"
#include "MainWindowApi.h"
#include "PLCDataWidget.h"
#include "PLCDb.h"
#include "PLCMenuItem.h"
#include "PLCWParamsDM.h"
#include "PLCWParamsTable.h"
#include "PLCWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

const QString PLCWParams::SettingsKey = QStringLiteral("PLCWParams_TableView");

PLCWParams::PLCWParams(PLCDb* plc, QTreeWidget* tree, PLCMenuItem* folder, PLCStrState* select, bool isParams,
                       PLCWidget* ownerTab, QWidget* ownerDataTab)
    : QWidgetEx(nullptr)
    , m_plc(plc)
    , m_tree(tree)
    , m_folder(folder)
    , m_isParams(isParams)
    , m_ownerTab(ownerTab)
    , m_ownerDataTab(ownerDataTab)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new QToolBar(this);
    m_layout->addWidget(m_toolBar);
    buildToolBar();

    auto* row = new QHBoxLayout;
    row->addSpacing(5);
    m_folderUp = new QPushButton(this);
    m_folderUp->setIcon(QIcon(QStringLiteral(":/Images/folderUp.png")));
    m_folderUp->setFixedSize(26, 26);
    m_folderUp->hide();
    row->addWidget(m_folderUp);
    row->addSpacing(10);
    m_path = new QLabel(this);
    QFont bold = m_path->font();
    bold.setBold(true);
    m_path->setFont(bold);
    m_path->hide();
    row->addWidget(m_path);
    row->addStretch(1);
    m_layout->addLayout(row);

    if (m_plc) {
        // The model gets no parent, so the destructor has to delete it.
        m_model = new PLCWParamsDM(m_plc, folder, isParams);
        m_table = new PLCWParamsTable(this);
        m_layout->addWidget(m_table);
        m_table->setModel(m_model);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_table->setSortingEnabled(false);
        m_table->setItemDelegate(new EditorDelegate(m_plc, m_table, isParams));
        QHeaderView* header = m_table->horizontalHeader();
        header->setSectionsMovable(true);
        header->setSectionResizeMode(QHeaderView::Interactive);
        // Comes after setModel(), because the header has no columns to restore or fit before that.
        HeaderStateFit::restoreOrFit(m_table, appSettings.value(SettingsKey).toByteArray());
        // The controller's language (on a stored-data tab the language
        // dialog sets the backups' too) fits the columns anew, as the
        // program's own does. Queued after the model's announcement and the
        // open editor's new items, which were connected before; the fit
        // itself waits one more turn.
        connect(
            m_plc, &PLC::localeChanged, m_table, [table = m_table] { HeaderStateFit::refit(table); },
            Qt::QueuedConnection);
        // The signal connected below reports later changes only, so the present state is applied
        // by hand. It follows the header restore because a saved header state can carry hidden
        // columns as well.
        onCompareToPLCChanged();
        if (select)
            selectStructure(select);
        if (isParams)
            connect(m_plc, &PLC::compareToPLCParamsChanged, this, &PLCWParams::onCompareToPLCChanged);
        else
            connect(m_plc, &PLC::compareToPLCStateChanged, this, &PLCWParams::onCompareToPLCChanged);
        if (m_tree) {
            // The tab's tree hands Return and Tab over (PLCWTreeWidget).
            const QMetaObject* meta = m_tree->metaObject();
            // The parameter type is a plain QTreeWidget, so the signals are looked up by name. A
            // tree without them is simply left unconnected instead of causing a failed-connect
            // warning.
            if (meta->indexOfSignal("treeKeyReturnPressed()") >= 0)
                connect(m_tree, SIGNAL(treeKeyReturnPressed()), this, SLOT(onTreeReturnPressed()));
            if (meta->indexOfSignal("treeKeyTabPressed()") >= 0)
                connect(m_tree, SIGNAL(treeKeyTabPressed()), this, SLOT(onTreeTabPressed()));
        }
        connect(m_table, &PLCWParamsTable::tableFolderChanged, this, &PLCWParams::onTableFolderChanged);
        connect(m_folderUp, &QPushButton::clicked, this, &PLCWParams::onFolderUpButtonClicked);
        // The model received the folder in its constructor; this call adds the path text, the
        // title connections and the state of the folder-up button.
        setFolder(folder);
    } else {
        m_layout->addStretch(1);
    }
    m_folderUp->setToolTip(tr("O úroveň výš (Backspace)"));
}

PLCWParams::~PLCWParams()
{
    // The layout must be saved while the table still has its header and model, thus before the
    // deletes below.
    if (m_plc && m_table && m_table->model())
        HeaderStateFit::save(m_table, appSettings, SettingsKey);
    // The view goes before the model it reads from. Left to QWidget's own clean-up, the table
    // would outlive the model deleted here.
    delete m_table;
    m_table = nullptr;
    delete m_model;
    m_model = nullptr;
}

void PLCWParams::buildToolBar()
{
    MainWindowApi* window = mainWindowApi();
    if (!window)
        return;
    // Read once, while the page is being built. An offline state page without a data tab gets only
    // the delete action, a separator and the print action.
    const bool online = m_plc && m_plc->isOnline();
    auto add = [&](MainWindowApi::Action a) {
        // An action the window does not provide is left out. The toolbar merely shows the window's
        // actions and does not own them.
        if (QAction* action = window->action(a))
            m_toolBar->addAction(action);
    };
    // A stored-data tab brings its own backup choice and export.
    auto* dataTab = qobject_cast<PLCDataWidget*>(m_ownerDataTab.data());
    auto addOwn = [&](QAction* action) {
        if (action)
            m_toolBar->addAction(action);
    };
    if (m_isParams) {
        if (online) {
            add(MainWindowApi::ActPLCParamBackup);
            add(MainWindowApi::ActPLCParamFullBackup);
        }
        if (dataTab)
            addOwn(dataTab->actOpenParamsBackup);
        add(MainWindowApi::ActPLCParamBackupDelete);
        if (online) {
            add(MainWindowApi::ActPLCParamRestore);
            m_toolBar->addSeparator();
            add(MainWindowApi::ActPLCParamCompare);
            add(MainWindowApi::ActPLCParamCompareEnd);
            m_toolBar->addSeparator();
            add(MainWindowApi::ActPLCParamAndStateReload);
        }
        m_toolBar->addSeparator();
        if (dataTab)
            addOwn(dataTab->actExportParams);
        add(MainWindowApi::ActPLCParamPrint);
    } else {
        if (online)
            add(MainWindowApi::ActPLCStateBackup);
        if (dataTab)
            addOwn(dataTab->actOpenStatesBackup);
        add(MainWindowApi::ActPLCStateBackupDelete);
        if (online) {
            m_toolBar->addSeparator();
            add(MainWindowApi::ActPLCStateCompare);
            add(MainWindowApi::ActPLCStateCompareEnd);
            m_toolBar->addSeparator();
            add(MainWindowApi::ActPLCParamAndStateReload);
        }
        m_toolBar->addSeparator();
        if (dataTab)
            addOwn(dataTab->actExportState);
        add(MainWindowApi::ActPLCStatePrint);
    }
}

QString PLCWParams::pathText() const
{
    if (!m_folder)
        return QString();
    QString text = m_folder->title();
    // Walks from the folder to the root and puts each title in front, so the root ends up first:
    // "Pumps" under "Heating" under "Parameters" reads "Parameters  »  Heating  »  Pumps".
    for (PLCMenuItem* up = m_folder->parentItem(); up; up = up->parentItem())
        text = up->title() + QStringLiteral("  »  ") + text;
    return text;
}

void PLCWParams::setFolder(PLCMenuItem* folder)
{
    m_folder = folder;
    // Drops the title connections of the previous folder. Its ancestors are often shared with the
    // new one, and without this each visit would add another call of onUpdatePath() for the same
    // title.
    for (const QMetaObject::Connection& c : qAsConst(m_titleConnections))
        disconnect(c);
    m_titleConnections.clear();
    // The path shows the titles of all ancestors, so each of them is watched, not just the folder.
    // A null folder connects nothing and leaves an empty path.
    for (PLCMenuItem* item = folder; item; item = item->parentItem())
        m_titleConnections.append(connect(item, &PLCItem::titleChanged, this, &PLCWParams::onUpdatePath));
    m_folderUp->show();
    m_path->show();
    // The root has no parent, so there is no level above it to go to.
    m_folderUp->setEnabled(folder && folder->parentItem());
    m_path->setText(pathText());
}

void PLCWParams::onUpdatePath()
{
    m_path->setText(pathText());
}

void PLCWParams::onCompareToPLCChanged()
{
    if (!m_table || !m_plc)
        return;
    // Parameters and states are compared independently, so a page looks only at the comparison of
    // its own kind.
    PLC* compared = m_isParams ? m_plc->compareToPLCParams() : m_plc->compareToPLCState();
    m_table->setColumnHidden(PLCWParamsDM::ColCompared, !compared);
}

void PLCWParams::selectStructure(PLCStrState* state)
{
    if (!m_model || !m_table || !state)
        return;
    const QModelIndex index = m_model->indexOf(state);
    // indexOf() answers with the code column, but flags() makes only value cells selectable, hence
    // the change of column.
    if (index.isValid())
        m_table->setCurrentIndex(m_model->index(index.row(), PLCWParamsDM::ColValue));
}

QModelIndex PLCWParams::focusValueCell()
{
    if (!m_table || !m_model)
        return QModelIndex();
    QModelIndex index = m_table->currentIndex();
    // With no current cell the first row is taken. In an empty folder that index is invalid too,
    // and the method returns before moving the focus.
    if (!index.isValid())
        index = m_model->index(0, PLCWParamsDM::ColValue);
    if (!index.isValid())
        return QModelIndex();
    // The current cell may be in another column; only the value column can be selected or edited.
    index = m_model->index(index.row(), PLCWParamsDM::ColValue);
    m_table->setCurrentIndex(index);
    m_table->scrollTo(index, QAbstractItemView::EnsureVisible);
    m_table->setFocus(Qt::OtherFocusReason);
    return index;
}

void PLCWParams::onTreeReturnPressed()
{
    const QModelIndex index = focusValueCell();
    // flags() decides whether an editor opens. On a folder row or a state page Return just moves
    // the focus into the table.
    if (index.isValid() && (index.flags() & Qt::ItemIsEditable))
        m_table->edit(index);
}

void PLCWParams::onTreeTabPressed()
{
    focusValueCell();
}

void PLCWParams::onFolderUpButtonClicked()
{
    if (!m_table)
        return;
    // The button replays the Backspace key, so both ways up share the table's own key handling.
    // sendEvent() delivers at once and does not take ownership, which is why the event may live on
    // the stack.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(m_table, &event);
}

void PLCWParams::onTableFolderChanged(PLCMenuItem* folder, PLCMenuItem* folderLeft)
{
    setFolder(folder);
    int row = 0;
    // The model already shows the new folder here. After going up, the folder just left is one of
    // its rows and becomes current: if it is the third row, row is 2. Otherwise, as when it is not
    // shown, row stays 0.
    if (folderLeft) {
        const QModelIndex left = m_model->indexOf(folderLeft);
        if (left.isValid())
            row = left.row();
    }
    const QModelIndex index = m_model->index(row, PLCWParamsDM::ColValue);
    if (index.isValid())
        m_table->setCurrentIndex(index);
    selectInOwnerTree(folder);
    // Comes last so that the focus ends in the table even if selecting in the tree moved it.
    m_table->setFocus(Qt::OtherFocusReason);
}

void PLCWParams::selectInOwnerTree(PLCMenuItem* folder)
{
    if (m_ownerTab) {
        // The device tab's type is known, so it is called directly and takes precedence. Both
        // owners are QPointers, so a destroyed tab reads as null and is skipped.
        m_ownerTab->selectMenuItem(m_isParams, folder);
    } else if (m_ownerDataTab) {
        // The stored-data tab is held as a plain QWidget, so the method is found by name and
        // argument types, which must match its declaration. The direct call finishes before the
        // caller sets the focus.
        QMetaObject::invokeMethod(m_ownerDataTab, "selectMenuItem", Qt::DirectConnection, Q_ARG(bool, m_isParams),
                                  Q_ARG(PLCMenuItem*, folder));
    }
}

void PLCWParams::changeEvent(QEvent* event)
{
    QWidgetEx::changeEvent(event);
    // Only the tooltip is the program's own text here; the path consists of item titles and
    // follows titleChanged.
    if (event->type() == QEvent::LanguageChange)
        m_folderUp->setToolTip(tr("O úroveň výš (Backspace)"));
}
