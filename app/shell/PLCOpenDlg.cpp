#include "PLCOpenDlg.h"

#include "AppSettings.h"
#include "DBMSqlQuery.h"
#include "PLCDb.h"
#include "PLCOpenDlgTable.h"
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
    resize(qMax(width(), 800), qMax(height(), 300));

    auto* layout = new QVBoxLayout(this);
    m_model = new SqlModelPLCList(this);
    m_proxy = new QSortFilterProxyModel(this);
    m_table = new PLCOpenDlgTable(this);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();

    DBMSqlQuery query;
    if (PLCDb::loadPLCList(query, true)) {
        m_model->setQuery(query);
        m_proxy->setSourceModel(m_model);
        m_model->setHeaderData(1, Qt::Horizontal, tr("Typ zařízení"), Qt::EditRole);
        m_model->setHeaderData(2, Qt::Horizontal, tr("Výrobní číslo"), Qt::EditRole);
        m_model->setHeaderData(3, Qt::Horizontal, tr("Název"), Qt::EditRole);
        m_model->setHeaderData(4, Qt::Horizontal, tr("Verze software"), Qt::EditRole);
        m_table->setModel(m_proxy);
        m_table->setSortingEnabled(true);
        m_table->hideColumn(0);
        for (int column = 7; column <= 15; ++column)
            m_table->hideColumn(column);
        m_table->horizontalHeader()->setSectionsMovable(true);
        m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        m_table->horizontalHeader()->restoreState(appSettings.value(kTableView).toByteArray());
    } else {
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu zařízení z databáze."));
    }

    layout->addWidget(m_table);
    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    m_connect = new QPushButton(tr("Připojit"), this);
    m_delete = new QPushButton(tr("Odstranit"), this);
    m_cancel = new QPushButton(tr("Storno"), this);
    m_connect->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_connect);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);

    if (m_table->selectionModel()) {
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &PLCOpenDlg::updateControls);
    }
    connect(m_delete, &QPushButton::clicked, this, &PLCOpenDlg::onDelete);
    connect(m_connect, &QPushButton::clicked, this, &PLCOpenDlg::onConnect);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &ListTableView::defaultActionRequested, this, &PLCOpenDlg::onConnect);

    const int lastId = appSettings.value(kLastID).toInt();
    int row = 0;
    for (int i = 0; i < m_proxy->rowCount(); ++i) {
        if (m_proxy->index(i, 0).data().toInt() == lastId)
            row = i;
    }
    m_table->goToRow(row);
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
    if (!selection) {
        m_delete->setEnabled(false);
        m_connect->setEnabled(false);
        return;
    }
    const QModelIndexList rows = selection->selectedRows();
    if (rows.size() == 1) {
        const int row = rows.first().row();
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
    if (rows.size() != 1)
        return;
    appSettings.setValue(kLastID, m_proxy->index(rows.first().row(), 0).data().toInt());
    accept();
}

void PLCOpenDlg::onDelete()
{
    QItemSelectionModel* selection = m_table->selectionModel();
    if (!selection)
        return;
    for (const QModelIndex& row : selection->selectedRows())
        PLCDb::setOfferForConnect(m_proxy->index(row.row(), 0).data().toInt(), false);
    reloadList();
    updateControls();
}

bool PLCOpenDlg::reloadList()
{
    DBMSqlQuery query;
    if (!PLCDb::loadPLCList(query, true)) {
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu zařízení z databáze."));
        return false;
    }
    m_model->setQuery(query);
    return true;
}
