/*
 * Shows the backups that fit a controller and hands the chosen IDs back to the caller. Each change
 * of selection runs updateControls(), which refreshes selectedIds and the OK button. The button
 * and the table's default action both end in accept(), which relies on that list being current.
 */
#include "PLCSelectBackupDlg.h"

#include "BackupListDM.h"
#include "CenteredButtonRow.h"
#include "DBMSqlQuery.h"
#include "PLCDb.h"
#include "PLCSelectBackupDlgTable.h"
#include "Prompts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

PLCSelectBackupDlg::PLCSelectBackupDlg(PLCDb* plc, int dataType, bool deleteMode, QWidget* parent)
    : QDialog(parent)
    , m_deleteMode(deleteMode)
    , m_plc(plc)
    , m_dataType(dataType)
    , m_model(new BackupListDM(this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_table(new PLCSelectBackupDlgTable(this))
    , m_ok(new QPushButton(tr("OK"), this))
    , m_cancel(new QPushButton(tr("Storno"), this))
{
    resize(1000, 400);
    if (dataType == 0)
        setWindowTitle(deleteMode ? tr("Vymazání zálohy parametrů zařízení") : tr("Výběr zálohy parametrů zařízení"));
    else
        setWindowTitle(deleteMode ? tr("Vymazání zálohy stavů zařízení") : tr("Výběr zálohy stavů zařízení"));

    DBMSqlQuery query;
    if (plc && PLCDb::loadBackupList(plc->deviceType(), plc->serialNumber(), dataType, query)) {
        BackupListDM::showList(m_model, query, m_proxy, m_table);
        // Deleting may take several backups at once; every other use takes one.
        m_table->setSelectionMode(deleteMode ? QAbstractItemView::MultiSelection
                                             : QAbstractItemView::SingleSelection);
        // Connected after showList(), since the selection model comes with the model.
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &PLCSelectBackupDlg::updateControls);
    } else {
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu záloh!"));
    }

    auto* buttons = centeredButtonRow({m_ok, m_cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addSpacing(20);
    layout->addLayout(buttons);

    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &PLCSelectBackupDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &ListTableView::defaultActionRequested, this, &PLCSelectBackupDlg::accept);

    // Done after the connection, so that selecting the first row is noticed. The direct call below
    // sets the button even when no selection change was signalled, as with an empty list.
    m_table->goToRow(0);
    updateControls();
}

PLCSelectBackupDlg::~PLCSelectBackupDlg() = default;

void PLCSelectBackupDlg::updateControls()
{
    // No model was set if the list could not be loaded, so there is no selection to read.
    if (!m_table->selectionModel()) {
        m_ok->setEnabled(false);
        return;
    }
    selectedIds = BackupListDM::selectedIds(m_table);
    m_ok->setEnabled(!selectedIds.isEmpty());
}

void PLCSelectBackupDlg::accept()
{
    // The table's default action gets here without passing the OK button, so a disabled button
    // alone would not stop an empty choice.
    if (selectedIds.isEmpty())
        return;
    QDialog::accept();
}
