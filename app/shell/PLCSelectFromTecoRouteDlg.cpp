/*
 * Parses device lines into a three-column model and returns the name in the row the user picks.
 * The constructor does the parsing once; afterwards selection changes drive updateControls(),
 * while the button and the table's default action both lead to selectPLC(). That method stores the
 * name before it accepts, so the caller finds it ready when the dialog ends.
 */
#include "PLCSelectFromTecoRouteDlg.h"

#include "CenteredButtonRow.h"
#include "TecoRouteDeviceTable.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

PLCSelectFromTecoRouteDlg::PLCSelectFromTecoRouteDlg(QWidget* parent, const QStringList& items)
    : QDialog(parent)
    , m_selectButton(new QPushButton(tr("Vybrat"), this))
    , m_cancelButton(new QPushButton(tr("Storno"), this))
    , m_table(new TecoRouteDeviceTable(this))
    , m_items(items)
    , m_model(new QStandardItemModel(0, 3, this))
{
    setWindowTitle(tr("Vybrat zařízení"));
    // Keeps the title bar but takes away its close, system menu and help buttons.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
                   & ~(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint));
    resize(400, 600);
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_table->setObjectName(QStringLiteral("deviceTable"));

    m_model->setHorizontalHeaderLabels({tr("Jméno zařízení"), tr("Stav"), tr("Popis")});
    // One row per accepted line: a skipped line leaves no empty row behind.
    for (const QString& line : qAsConst(m_items)) {
        const QStringList parts = line.split(QLatin1Char(';'));
        // "1;Pump;Hall;x" gives a row and its fourth field is ignored; "1;Pump" is too short and
        // "1;;Hall" has no name, so both are skipped.
        if (parts.size() < 3 || parts.at(1).isEmpty())
            continue;
        // Only the first character counts: "1" and "10" are both on line, "0" and an empty state
        // are off line.
        const bool online = parts.at(0).startsWith(QLatin1Char('1'));
        auto* state = new QStandardItem(online ? QStringLiteral("ON-LINE") : QStringLiteral("OFF-LINE"));
        if (online)
            state->setBackground(QBrush(Qt::green));
        m_model->appendRow({new QStandardItem(parts.at(1)), state, new QStandardItem(parts.at(2))});
    }

    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->setModel(m_model);
    m_table->horizontalHeader()->setDefaultSectionSize(150);
    // Measured after the model is filled, so the widths follow the actual rows.
    m_table->resizeColumnToContents(1);
    m_table->resizeColumnToContents(2);
    m_table->setSortingEnabled(true);
    // The list opens sorted by name from Z to A; a click on a header changes that.
    m_table->sortByColumn(0, Qt::DescendingOrder);

    auto* buttons = centeredButtonRow({m_selectButton, m_cancelButton});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addSpacing(20);
    layout->addLayout(buttons);
    m_selectButton->setDefault(true);

    // The selection model exists only since setModel() above.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PLCSelectFromTecoRouteDlg::updateControls);
    connect(m_table, &ListTableView::defaultActionRequested, this, &PLCSelectFromTecoRouteDlg::selectPLC);
    connect(m_selectButton, &QPushButton::clicked, this, &PLCSelectFromTecoRouteDlg::selectPLC);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    updateControls();
}

void PLCSelectFromTecoRouteDlg::selectPLC()
{
    // Asks for column 0 of the selected row, so the name is found whichever cell was clicked.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows(0);
    // The table's default action does not depend on the button being enabled, so the count is
    // tested here too.
    if (rows.size() != 1)
        return;
    m_selectedName = rows.first().data(Qt::DisplayRole).toString();
    accept();
}

void PLCSelectFromTecoRouteDlg::updateControls()
{
    m_selectButton->setEnabled(m_table->selectionModel()->selectedRows().size() == 1);
}
