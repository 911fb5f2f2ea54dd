/*
 * Lists the controllers offered for connecting and exposes the settings of the chosen one in
 * public members. A selection change runs updateControls(), which copies the row's cells into
 * those members, so they are already filled when onConnect() accepts. Removing rows clears their
 * offer flag and reloads the list, while the records remain in the database. Geometry, header
 * state and the last connected ID are kept in the application settings, under keys separate from
 * those of the stored-data dialog.
 */
#include "PLCOpenDlg.h"

#include "AppSettings.h"
#include "CenteredButtonRow.h"
#include "DBMSqlQuery.h"
#include "PLCDb.h"
#include "PLCOpenDlgTable.h"
#include "PLCRegisterList.h"
#include "Prompts.h"
#include "SqlModelPLCList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kGeometry = QStringLiteral("PLCOpenDlg_Geometry");
const QString kTableView = QStringLiteral("PLCOpenDlg_TableView");
const QString kLastID = QStringLiteral("PLCOpenDlg_LastID");

} // namespace

PLCOpenDlg::PLCOpenDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Registr připojení"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    restoreGeometry(appSettings.value(kGeometry).toByteArray());
    // Enlarges a restored window that is too small and never shrinks one: 900 x 200 becomes 900 x
    // 300.
    resize(qMax(width(), 800), qMax(height(), 300));

    auto* layout = new QVBoxLayout(this);
    m_model = new SqlModelPLCList(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_table = new PLCOpenDlgTable(this);
    const QStringList titles{tr("Typ zařízení"), tr("Výrobní číslo"), tr("Název"), tr("Verze software")};
    // ExtendedSelection lets several rows be removed at once; connecting still needs exactly one.
    // The true is the same flag that reloadList() passes, so a reload keeps to the offered
    // controllers.
    if (!PLCRegisterList::show(m_table, QAbstractItemView::ExtendedSelection, m_model, m_proxy, true, titles, 7,
                               kTableView))
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu zařízení z databáze."));

    layout->addWidget(m_table);
    layout->addSpacing(20);
    m_connect = new QPushButton(tr("Připojit"), this);
    m_delete = new QPushButton(tr("Odstranit"), this);
    m_cancel = new QPushButton(tr("Storno"), this);
    m_connect->setDefault(true);
    auto* buttons = centeredButtonRow({m_connect, m_delete, m_cancel});
    layout->addLayout(buttons);

    // The selection model exists only once the table has a model, hence after
    // PLCRegisterList::show().
    if (m_table->selectionModel()) {
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &PLCOpenDlg::updateControls);
    }
    connect(m_delete, &QPushButton::clicked, this, &PLCOpenDlg::onDelete);
    connect(m_connect, &QPushButton::clicked, this, &PLCOpenDlg::onConnect);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &ListTableView::defaultActionRequested, this, &PLCOpenDlg::onConnect);

    PLCRegisterList::goToId(m_table, m_proxy, appSettings.value(kLastID).toInt());
    updateControls();
}

PLCOpenDlg::~PLCOpenDlg()
{
    appSettings.setValue(kGeometry, saveGeometry());
    appSettings.setValue(kTableView, m_table->horizontalHeader()->saveState());
}

void PLCOpenDlg::updateControls()
{
    QItemSelectionModel* selection = m_table->selectionModel();
    // Without a selection model there is nothing to act on: both buttons go off and the members
    // keep their values.
    if (!selection) {
        m_delete->setEnabled(false);
        m_connect->setEnabled(false);
        return;
    }
    const QModelIndexList rows = selection->selectedRows();
    // With no row or several rows the members keep the last single row's values; they are
    // meaningful to the caller only after Accepted, which requires one row.
    if (rows.size() == 1) {
        const int row = rows.first().row();
        // Reads through the proxy, because the row is numbered in view order. The column numbers
        // below follow the column order of the list query and must change with it.
        auto cell = [&](int column) { return m_proxy->index(row, column).data(); };
        dbID = cell(0).toInt();
        connType = cell(12).toInt();
        url = cell(13).toString();
        user = cell(14).toString();
        userPassword = cell(15).toString();
        serialNumber = cell(2).toString();
        authorization = cell(7).toInt();
        password = cell(8).toString();
        ip = cell(5).toString();
        port = ushort(cell(6).toUInt());
    }
    m_delete->setEnabled(!rows.isEmpty());
    m_connect->setEnabled(rows.size() == 1);
    m_table->style()->unpolish(m_table);
    m_table->style()->polish(m_table);
}

void PLCOpenDlg::onConnect()
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    // The table's default action can arrive with none or several rows selected, when the button
    // itself is disabled.
    if (rows.size() != 1)
        return;
    // Stored only on connecting, so a cancelled dialog opens at the earlier controller next time.
    appSettings.setValue(kLastID, m_proxy->index(rows.first().row(), 0).data().toInt());
    accept();
}

void PLCOpenDlg::onDelete()
{
    QItemSelectionModel* selection = m_table->selectionModel();
    if (!selection)
        return;
    // The reload waits until the loop has ended: replacing the query inside it would invalidate
    // the remaining indexes and they would no longer lead to the selected IDs.
    for (const QModelIndex& row : selection->selectedRows())
        PLCDb::setOfferForConnect(m_proxy->index(row.row(), 0).data().toInt(), false);
    reloadList();
    // The reload drops the selection without a signal, so the buttons are updated by hand.
    updateControls();
}

bool PLCOpenDlg::reloadList()
{
    DBMSqlQuery query;
    // On failure the query is not replaced, so the table goes on showing the former rows.
    if (!PLCDb::loadPLCList(query, true)) {
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu zařízení z databáze."));
        return false;
    }
    m_model->setQuery(query);
    return true;
}
