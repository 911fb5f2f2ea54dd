/*
 * Lists the controllers in the local database and opens, imports, exports or deletes them. The
 * table shows m_proxy over m_model, and the ID in column 0 of the selected row drives every action
 * but the import. Selection changes run updateControls(), which keeps dbID and the buttons in
 * step; reloadList() replaces the model's query after an import or a deletion. Opening only
 * remembers the ID and accepts, leaving the tab to the caller. Window geometry, header state and
 * the last opened ID persist in the application settings.
 */
#include "PLCOpenDataDlg.h"

#include "AppSettings.h"
#include "CenteredButtonRow.h"
#include "DBMSqlQuery.h"
#include "EventLoopWait.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCDataWidget.h"
#include "PLCDb.h"
#include "PLCOpenDataDlgTable.h"
#include "PLCRegisterList.h"
#include "PLCWidget.h"
#include "Prompts.h"
#include "SqlModelPLCList.h"
#include "StatusBarProgress.h"
#include "StoreFileJob.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kGeometry = QStringLiteral("PLCOpenDataDlg_Geometry");
const QString kTableView = QStringLiteral("PLCOpenDataDlg_TableView");
const QString kLastID = QStringLiteral("PLCOpenDataDlg_LastID");

// Whether a tab of the main window holds the controller of register row
// `id`: such a controller must not lose its row under the tab.
bool isOpenInTab(int id)
{
    // Row IDs start above 0, so 0 or less matches no tab; without a main window there are no tabs
    // to search.
    if (!mainWindow || !mainWindow->tabWidget() || id <= 0)
        return false;
    MainWindowTabWidget* tabs = mainWindow->tabWidget();
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (auto* device = qobject_cast<PLCWidget*>(page)) {
            if (device->plc() && device->plc()->dbID() == uint(id))
                return true;
        }
        // A stored-data tab shows the row's controller and its backups.
        if (auto* data = qobject_cast<PLCDataWidget*>(page)) {
            // Each of the three can be null, and one match is enough to block the deletion.
            for (PLCDb* plc : {data->devicePlc(), data->paramsBackupPlc(), data->statesBackupPlc()}) {
                if (plc && plc->dbID() == uint(id))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

PLCOpenDataDlg::PLCOpenDataDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Otevřít data"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    restoreGeometry(appSettings.value(kGeometry).toByteArray());
    // Applied after the restore, so it only enlarges: a saved 500 x 400 becomes 600 x 400, and
    // with nothing saved the size is at least 600 x 300.
    resize(qMax(width(), 600), qMax(height(), 300));

    auto* layout = new QVBoxLayout(this);
    m_model = new SqlModelPLCList(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_table = new PLCOpenDataDlgTable(this);
    const QStringList titles{tr("Typ zařízení"), tr("Výrobní číslo"), tr("Název")};
    if (!PLCRegisterList::show(m_table, QAbstractItemView::SingleSelection, m_model, m_proxy, false, titles, 4,
                               kTableView))
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu zařízení z databáze."));

    layout->addWidget(m_table);
    layout->addSpacing(20);
    m_open = new QPushButton(tr("Otevřít"), this);
    m_import = new QPushButton(tr("Import"), this);
    m_export = new QPushButton(tr("Export"), this);
    m_delete = new QPushButton(tr("Odstranit"), this);
    m_cancel = new QPushButton(tr("Storno"), this);
    m_open->setDefault(true);
    auto* buttons = centeredButtonRow({m_open, m_import, m_export, m_delete, m_cancel});
    layout->addLayout(buttons);

    // A table view has no selection model until it is given a model, so this can only be connected
    // after PLCRegisterList::show().
    if (m_table->selectionModel()) {
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &PLCOpenDataDlg::updateControls);
    }
    connect(m_import, &QPushButton::clicked, this, &PLCOpenDataDlg::onImport);
    connect(m_export, &QPushButton::clicked, this, &PLCOpenDataDlg::onExport);
    connect(m_open, &QPushButton::clicked, this, &PLCOpenDataDlg::onOpen);
    connect(m_delete, &QPushButton::clicked, this, &PLCOpenDataDlg::onDelete);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &ListTableView::defaultActionRequested, this, &PLCOpenDataDlg::onOpen);

    // With no saved ID toInt() gives 0. The button states are set explicitly afterwards, whether
    // or not this selected a row.
    PLCRegisterList::goToId(m_table, m_proxy, appSettings.value(kLastID).toInt());
    updateControls();
}

PLCOpenDataDlg::~PLCOpenDataDlg()
{
    appSettings.setValue(kGeometry, saveGeometry());
    appSettings.setValue(kTableView, m_table->horizontalHeader()->saveState());
}

int PLCOpenDataDlg::selectedId() const
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    // The row number is the one in the sorted view, so it is looked up in the proxy; the same
    // number in m_model may be another controller. 0 stands for no single selection.
    return rows.size() == 1 ? m_proxy->index(rows.first().row(), 0).data().toInt() : 0;
}

void PLCOpenDataDlg::updateControls()
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const bool one = selection && selection->selectedRows().size() == 1;
    // Only a single selection overwrites dbID; when the selection becomes empty the previous ID
    // stays, so the actions ask selectedId() instead.
    if (one)
        dbID = selectedId();
    m_export->setEnabled(one);
    m_open->setEnabled(one);
    m_delete->setEnabled(one);
    m_import->setEnabled(true);
    // Unpolish and polish make the style evaluate its rules for the table again.
    m_table->style()->unpolish(m_table);
    m_table->style()->polish(m_table);
}

void PLCOpenDataDlg::onOpen()
{
    const int id = selectedId();
    // The table's default action also leads here and does not depend on the button being enabled,
    // so the selection is checked again.
    if (id == 0)
        return;
    appSettings.setValue(kLastID, id);
    accept();
}

void PLCOpenDataDlg::onImport()
{
    const QString fileName =
        Prompts::openFileName(this, tr("Importovaná data"), QString(), tr("Soubory TQE (*.tqe)"));
    if (fileName.isEmpty())
        return;
    // suffix() is the part after the last dot, so "plant.1.tqe" passes. The check is needed
    // because a name can be typed past the dialog's filter.
    if (QFileInfo(fileName).suffix() != QLatin1String("tqe")) {
        Prompts::critical(this, QString(),
                          tr("Chyba otevření souboru\n%1\n\nSoubor musí mít příponu .tqe.").arg(fileName));
        return;
    }
    // The window keeps painting and shows the progress; a close waits until
    // the import has ended.
    const QPointer<PLCOpenDataDlg> self(this);
    startWaitCursor();
    bool imported = false;
    {
        // The inner block ends the progress display before the result is handled, so no message
        // box appears with it still running.
        StatusBarProgress progress(this, tr("Probíhá import ..."));
        imported =
            StoreFileJob::importFromFile(fileName, [&progress](int permille) { progress.setValue(permille); });
    }
    // The members are gone with the dialog: only the cursor, which is global, is restored.
    if (!self) {
        endWaitCursor();
        return;
    }
    if (imported) {
        // Done before the box and under the wait cursor, so the imported controllers are already
        // listed when success is reported.
        reloadList();
        endWaitCursor();
        Prompts::information(this, QString(), tr("Import dat uspěšně dokončen."));
    } else {
        endWaitCursor();
        // Ended by the shutdown (logged, nothing kept): no box.
        if (!EventLoopWait::shutdownRequested())
            Prompts::critical(this, QString(), tr("Import dat nebyl úspěšný."));
    }
    // The message boxes run event loops of their own, so the dialog is tested once more before its
    // members are used.
    if (self)
        updateControls();
}

void PLCOpenDataDlg::onExport()
{
    const int id = selectedId();
    if (id == 0)
        return;
    PLCDb plc;
    // The export needs only the register row: a controller whose definition
    // file is missing still exports (loadFromDb sets the ID first).
    plc.loadFromDb(id);
    MainWindow::exportPLCData(this, &plc, nullptr, nullptr, nullptr);
}

void PLCOpenDataDlg::onDelete()
{
    const int id = selectedId();
    if (id == 0)
        return;
    if (Prompts::question(this, QString(), tr("Opravdu si přejete vybrané zařízení ostranit z databáze?"))
        != QMessageBox::Yes)
        return;
    // Tested after the confirmation, immediately before deleting, so it reflects the tabs as they
    // are then and not as they were before the question.
    if (isOpenInTab(id)) {
        Prompts::critical(this, QString(), tr("Zařízení je otevřené v záložce, nelze ho odstranit."));
        return;
    }
    // A temporary object for this row; it must outlive the error branch, which reads its
    // lastError().
    PLCDb plc{uint(id)};
    setCursor(Qt::WaitCursor);
    const bool deleted = plc.deletePLC();
    setCursor(Qt::ArrowCursor);
    if (deleted) {
        Prompts::information(this, QString(), tr("Zařízení bylo odstraněno z databáze."));
        reloadList();
    } else {
        Prompts::critical(this, QString(),
                          tr("Zařízení se nepodařilo z databáze odstranit.\nDetail chyby:%1")
                              .arg(MainWindow::plcErrorText(plc.lastError())));
    }
    // A model reset clears the selection without emitting selectionChanged, so the buttons would
    // otherwise stay enabled for a row no longer selected.
    updateControls();
}

bool PLCOpenDataDlg::reloadList()
{
    DBMSqlQuery query;
    // On failure the model keeps its former query and the old rows stay visible. The false matches
    // the constructor's call, so both load the same kind of list.
    if (!PLCDb::loadPLCList(query, false))
        return false;
    m_model->setQuery(query);
    return true;
}
