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
#include <QLocale>
#include <QSet>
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
    // Every row's time fits the width the format's widest time needs; the
    // rows themselves are not measured.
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

QString PLCWEventAndAlarmHistory::widestTimeText(const QLocale& locale, const QFontMetrics& metrics)
{
    // The times are in the system locale's short format: digits (one or two
    // for a day, month or hour in some locales), names of months or days,
    // AM/PM and fixed texts. Days 22 to 28 of every month at 10 and 22
    // o'clock give two digits in every such field and every month's and
    // weekday's name and both halves of the day; each digit is then made the
    // widest of the locale's digits. The widest of these texts is as wide as
    // any time of the years 1000 to 9999 can be.
    const QChar zero = locale.zeroDigit();
    QChar widestDigit = zero;
    for (int d = 1; d <= 9; ++d) {
        const QChar digit(zero.unicode() + d);
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widestDigit))
            widestDigit = digit;
    }
    QSet<QString> candidates;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 22; day <= 28; ++day) {
            for (int hour : {10, 22}) {
                QString text = locale.toString(QDateTime(QDate(2088, month, day), QTime(hour, 58, 58), Qt::UTC),
                                               QLocale::ShortFormat);
                for (QChar& c : text) {
                    if (c.unicode() >= zero.unicode() && c.unicode() <= zero.unicode() + 9)
                        c = widestDigit;
                }
                candidates.insert(text);
            }
        }
    }
    QString widest;
    int widestWidth = -1;
    for (const QString& text : qAsConst(candidates)) {
        const int width = metrics.horizontalAdvance(text);
        if (width > widestWidth) {
            widestWidth = width;
            widest = text;
        }
    }
    return widest;
}

void PLCWEventAndAlarmHistory::widenTimeColumn(int first, int last)
{
    if (m_timeSizedByUser || first > last)
        return;
    // The cell the widest time of the format needs, as the table measures a
    // cell for its contents: that of a row with its text's width made up to
    // the widest's. No row's time is formatted or measured beyond this one.
    const QModelIndex index = m_model->index(first, PLCHistoryListDM::ColTime);
    if (!index.isValid())
        return;
    const QFontMetrics metrics(m_table->font());
    if (m_widestTime.isEmpty() || m_widestTimeFont != m_table->font()) {
        m_widestTimeFont = m_table->font();
        // The times are shown in the system locale's format.
        m_widestTime = widestTimeText(QLocale::system(), metrics);
    }
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.state &= ~QStyle::State_HasFocus;
    option.font = m_table->font();
    option.decorationSize = m_table->iconSize();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = m_table->textElideMode();
    option.widget = m_table;
    int needed = m_table->itemDelegate()->sizeHint(option, index).width()
                 + qMax(0, metrics.horizontalAdvance(m_widestTime) - metrics.horizontalAdvance(index.data().toString()));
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
