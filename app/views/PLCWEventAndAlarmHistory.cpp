#include "PLCWEventAndAlarmHistory.h"

#include "Helpers.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCExportHistoryToExcel.h"
#include "PLCHistoryItem.h"
#include "PLCHistoryListDM.h"
#include "PLCHistoryListDelegate.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCHistorySelectionModel.h"
#include "PLCPrintHistory.h"
#include "Prompts.h"
#include "StatusBarProgress.h"
#include "StoreFileJob.h"
#include "EventLoopWait.h"

#include <log4qt/logger.h>

#include <QAbstractItemDelegate>
#include <QAction>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int TimeColumnWidth = 150;
constexpr int EventColumnWidth = 300;
constexpr int ValueColumnWidth = 60;

const QString kTqeSuffix = QStringLiteral("tqe");
const QString kXlsxSuffix = QStringLiteral("xlsx");

} // namespace

PLCWEventAndAlarmHistory::PLCWEventAndAlarmHistory(PLCDb* plc)
    : QWidgetEx(nullptr)
    , m_plc(plc)
{
    m_model = new PLCHistoryListDM(plc);
    m_proxy = new PLCHistoryListProxyDM;
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(Qt::EditRole);
    m_proxy->setDynamicSortFilter(true);

    m_actExport = new QAction(QIcon(QStringLiteral(":/Images/export.png")), tr("Export"), this);
    connect(m_actExport, &QAction::triggered, this, &PLCWEventAndAlarmHistory::onActExport, Qt::QueuedConnection);
    m_actPrint = new QAction(QIcon(QStringLiteral(":/Images/print.png")), QString(), this);
    m_actPrint->setShortcut(QKeySequence::Print);
    connect(m_actPrint, &QAction::triggered, this, &PLCWEventAndAlarmHistory::onActPrint, Qt::QueuedConnection);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);

    m_commands = new QToolBar;
    if (MainWindowApi* window = mainWindowApi()) {
        if (plc && plc->isOnline())
            m_commands->addAction(window->action(MainWindowApi::ActPLCLoadHistory));
        m_commands->addAction(window->action(MainWindowApi::ActPLCDeleteHistory));
    }
    m_commands->addSeparator();
    m_commands->addAction(m_actExport);
    m_commands->addAction(m_actPrint);
    m_filter = new QToolBar;
    m_actAlarmsOnly = new QAction(QIcon(QStringLiteral(":/Images/warning.png")), QString(), this);
    m_actAlarmsOnly->setCheckable(true);
    m_filter->addAction(m_actAlarmsOnly);
    m_filterLabel = new QLabel;
    m_filter->addWidget(m_filterLabel);
    auto* bars = new QHBoxLayout;
    bars->addWidget(m_commands);
    bars->addStretch();
    bars->addWidget(m_filter);
    layout->addLayout(bars);

    m_table = new QTableView;
    m_table->setModel(m_proxy);
    // A selection that costs the table what its visible rows cost, however
    // scattered the selected rows are.
    QItemSelectionModel* plain = m_table->selectionModel();
    m_selection = new PLCHistorySelectionModel(m_proxy, m_table);
    m_table->setSelectionModel(m_selection);
    delete plain;
    m_table->setItemDelegate(new PLCHistoryListDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setIconSize(QSize(45, 22));
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(PLCHistoryListDM::ColSignature, Qt::DescendingOrder);
    m_table->setColumnWidth(PLCHistoryListDM::ColTime, TimeColumnWidth);
    m_table->setColumnWidth(PLCHistoryListDM::ColEvent, EventColumnWidth);
    for (int c = PLCHistoryListDM::FirstValueColumn; c < m_model->columnCount(); ++c)
        m_table->setColumnWidth(c, ValueColumnWidth);
    m_table->resizeColumnToContents(PLCHistoryListDM::ColTime);
    widenTimeColumn(0, m_model->rowCount() - 1);
    layout->addWidget(m_table);
    setLayout(layout);

    // The time column grows to the times of the records that arrive, until
    // the user sizes it.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == PLCHistoryListDM::ColTime && !m_fittingTime)
            m_timeSizedByUser = true;
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { widenTimeColumn(first, last); });

    connect(m_selection, &PLCHistorySelectionModel::selectedRowsChanged, this,
            &PLCWEventAndAlarmHistory::updateControls);
    connect(m_model, &PLCHistoryListDM::columnAdded, this, &PLCWEventAndAlarmHistory::onColumnAdded);
    connect(m_actAlarmsOnly, &QAction::toggled, this, &PLCWEventAndAlarmHistory::onWarnigsToggled,
            Qt::QueuedConnection);

    retranslate();
    updateControls();
}

PLCWEventAndAlarmHistory::~PLCWEventAndAlarmHistory()
{
    delete m_table;
    delete m_proxy;
    delete m_model;
}

QPointer<PLCDb> PLCWEventAndAlarmHistory::plc() const
{
    return m_plc;
}

void PLCWEventAndAlarmHistory::retranslate()
{
    m_actPrint->setText(tr("Tisk vybraných alarmů a událostí"));
    m_actAlarmsOnly->setText(tr("Zobraz pouze alarmy"));
    m_filterLabel->setText(tr("  Filtr zobrazení alarmů  "));
}

void PLCWEventAndAlarmHistory::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void PLCWEventAndAlarmHistory::onWarnigsToggled(bool alarmsOnly)
{
    // The rows hidden leave the selection; the selection model sees to it.
    m_proxy->setAlarmsOnly(alarmsOnly);
    updateControls();
}

void PLCWEventAndAlarmHistory::widenTimeColumn(int first, int last)
{
    if (m_timeSizedByUser || first > last)
        return;
    // The widest time text of the rows, then the cell it needs, as the
    // table measures a cell for its contents.
    const QFontMetrics metrics(m_table->font());
    int widest = -1;
    int widestRow = -1;
    for (int row = first; row <= last; ++row) {
        const int width =
            metrics.horizontalAdvance(m_model->index(row, PLCHistoryListDM::ColTime).data().toString());
        if (width > widest) {
            widest = width;
            widestRow = row;
        }
    }
    if (widestRow < 0)
        return;
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.state &= ~QStyle::State_HasFocus;
    option.font = m_table->font();
    option.decorationSize = m_table->iconSize();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = m_table->textElideMode();
    option.widget = m_table;
    const QModelIndex index = m_model->index(widestRow, PLCHistoryListDM::ColTime);
    int needed = m_table->itemDelegate()->sizeHint(option, index).width();
    if (m_table->showGrid())
        ++needed;
    if (needed <= m_table->columnWidth(PLCHistoryListDM::ColTime))
        return;
    m_fittingTime = true;
    m_table->setColumnWidth(PLCHistoryListDM::ColTime, needed);
    m_fittingTime = false;
}

void PLCWEventAndAlarmHistory::onColumnAdded(int column)
{
    m_table->setColumnWidth(column, ValueColumnWidth);
    // A sort proxy forgets its column when a column arrives while it shows no
    // row (everything filtered out); the header still knows it.
    const QHeaderView* header = m_table->horizontalHeader();
    if (m_proxy->sortColumn() != header->sortIndicatorSection())
        m_proxy->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

void PLCWEventAndAlarmHistory::updateControls()
{
    const bool selected = m_selection->hasSelectedRows();
    m_actExport->setEnabled(selected);
    m_actPrint->setEnabled(selected && !m_printing);
}

void PLCWEventAndAlarmHistory::onActPrint()
{
    if (m_printing || !m_plc || !m_plc->historyList())
        return;
    const QList<int> rows = selectedSourceRows();
    if (rows.isEmpty())
        return;
    // The print serves events while it runs: the tab may close meanwhile,
    // which the printout, working on its own copies, does not notice.
    const QPointer<PLCWEventAndAlarmHistory> self(this);
    m_printing = true;
    m_actPrint->setEnabled(false);
    PLCPrintHistory::printRows(m_plc, m_plc->historyList(), rows);
    if (!self)
        return;
    m_printing = false;
    updateControls();
}

QList<int> PLCWEventAndAlarmHistory::selectedSourceRows() const
{
    return m_selection->selectedSourceRows();
}

void PLCWEventAndAlarmHistory::onActExport()
{
    if (!m_plc)
        return;
    // A serial number may hold a "/", which no file name can.
    const QString suggested = QStringLiteral("%1 %2 %3")
                                  .arg(PLC::deviceTypeName(m_plc->deviceType()), m_plc->serialNumber(),
                                       QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                                  .replace(QLatin1Char('/'), QLatin1Char('_'));
    // The question below is the only one about overwriting.
    QString fileName = Prompts::saveFileName(this, tr("Exportovaná data"), suggested,
                                             tr("Soubory TQE (*.tqe)") + QStringLiteral(";;") +
                                                 tr("Sešit aplikace Excel (*.xlsx)"),
                                             nullptr, QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty())
        return;
    fileName = QDir::toNativeSeparators(fileName);

    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix != kTqeSuffix && suffix != kXlsxSuffix) {
        Prompts::critical(this, QString(),
                          tr("Chyba vytvoření souboru\n%1\n\nSoubor musí mít příponu .tqe nebo .xlsx.").arg(fileName));
        return;
    }
    // Both exports replace the old file only with a complete new one, so it
    // stays untouched until then.
    if (QFileInfo::exists(fileName) &&
        Prompts::question(this, QString(), tr("Soubor \"%1\" již existuje.\n\nPřejete si ho přepsat?").arg(fileName)) !=
            QMessageBox::Yes)
        return;

    // The export processes events: the tab may close meanwhile.
    const QPointer<PLCWEventAndAlarmHistory> self(this);
    startWaitCursor();
    ExportResult result = ExportFailed;
    if (suffix == kXlsxSuffix)
        result = exportToExcel(fileName);
    else
        result = exportToTqe(fileName);
    endWaitCursor();

    QWidget* parent = self ? self.data() : nullptr;
    if (result == EndedByShutdown)
        return; // logged; nothing was written
    if (result == NothingExported) {
        Prompts::warning(parent, QString(),
                         tr("Vybrané záznamy historie už v databázi nejsou.\n\nNic nebylo exportováno."));
        return;
    }
    if (result != Exported) {
        Prompts::critical(parent, QString(), tr("Export dat nebyl úspěšný."));
        return;
    }
    // The workbook is left open for the user; where the desktop cannot open
    // it, the user learns where it was saved.
    if (suffix == kXlsxSuffix && !QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(fileName)))) {
        Log4Qt::Logger::logger("PLCWEventAndAlarmHistory")
            ->warn(QStringLiteral("The desktop did not open the exported workbook \"%1\"."), fileName);
        Prompts::warning(parent, QString(),
                         tr("Export dat byl úspěšně dokončen.\n\nSešit je uložen v souboru\n%1\n\n"
                            "Systém ho nedokázal otevřít. Otevřete ho programem pro sešity aplikace Excel.")
                             .arg(fileName));
        return;
    }
    Prompts::information(parent, QString(), tr("Export dat byl úspěšně dokončen."));
}

PLCWEventAndAlarmHistory::ExportResult PLCWEventAndAlarmHistory::exportToTqe(const QString& fileName)
{
    PLCHistoryList* list = m_plc ? m_plc->historyList() : nullptr;
    if (!list)
        return ExportFailed;
    // A record stored under several versions has a row in each.
    QList<int> selected;
    const QList<int> rows = selectedSourceRows();
    selected.reserve(rows.size());
    for (const int row : rows) {
        const PLCHistoryItem* item = list->items().value(row);
        if (!item)
            continue;
        for (int id : item->dbIds)
            selected.append(id);
        if (item->dbIds.isEmpty() && item->dbId > 0)
            selected.append(item->dbId);
    }
    // Only the row ids are taken here, as the selection is now; the export's
    // thread looks up which of them are still stored (rows deleted meanwhile
    // by another program are left out) and writes the file, while the window
    // keeps painting and shows the progress. A shutdown abandons it without a
    // box.
    StatusBarProgress progress(this, tr("Probíhá export ..."));
    bool noneStored = false;
    if (StoreFileJob::exportHistoryRows(fileName, m_plc->dbID(), selected, &noneStored,
                                        [&progress](int permille) { progress.setValue(permille); }))
        return Exported;
    if (noneStored) {
        Log4Qt::Logger::logger("PLCWEventAndAlarmHistory")
            ->warn(QStringLiteral("None of the %1 selected history rows is stored any more; nothing was exported."),
                   selected.size());
        return NothingExported;
    }
    return EventLoopWait::shutdownRequested() ? EndedByShutdown : ExportFailed;
}

PLCWEventAndAlarmHistory::ExportResult PLCWEventAndAlarmHistory::exportToExcel(const QString& fileName)
{
    PLCExportHistoryToExcel exporter(m_plc ? m_plc->historyList() : nullptr);
    for (const int row : selectedSourceRows())
        exporter.addItem(row);

    bool ok = false;
    {
        // The shared bar, from the start: the count of items is known. It
        // stays full while the workbook is saved.
        StatusBarProgress progress(this, tr("Probíhá export ..."), exporter.itemCount(), 0);
        progress.setValue(0);
        connect(&exporter, &PLCExportHistoryToExcel::progressChanged, &exporter,
                [&progress](int done) { progress.setValue(done); });
        ok = exporter.exportToFile(fileName);
    }
    if (ok)
        return Exported;
    if (exporter.endedByShutdown())
        return EndedByShutdown;
    Prompts::critical(nullptr, tr("Export do Excelu"), exporter.errorText());
    return ExportFailed;
}
