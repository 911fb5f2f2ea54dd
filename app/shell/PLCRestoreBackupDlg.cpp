/*
 * Lets the user pick one parameter backup and pushes its values into the controller while a timer
 * watches the progress. The selection feeds selectedIds, start() turns the first ID into
 * structures and queues a write for each, and onTimer() polls them until nothing is pending or the
 * connection drops. A run ends either there or in stop(), and both release what was not written
 * and call resetControls(). The list of structures, the refusal count and the timer are the state
 * these steps share. The enabled state of the close button serves as the lock against closing
 * during a run.
 */
#include "PLCRestoreBackupDlg.h"

#include "BackupListDM.h"
#include "CenteredButtonRow.h"
#include "DBMSqlQuery.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCStructure.h"
#include "Prompts.h"
#include "RestoreListDM.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

PLCRestoreBackupDlg::PLCRestoreBackupDlg(QWidget* parent, PLCDb* plc)
    : QDialog(parent)
    , m_plc(plc)
    , m_model(new RestoreListDM(this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_table(new QTableView(this))
    , m_progressLabel(new QLabel(tr("Aktualizace hodnot"), this))
    , m_progress(new QProgressBar(this))
    , m_startStop(new QPushButton(tr("Spustit"), this))
    , m_close(new QPushButton(tr("Zavřít"), this))
{
    resize(1000, 400);
    setWindowTitle(tr("Obnova parametrů ze zálohy"));
    // Queued, so the slot runs later from the event loop and not inside the controller's own call.
    if (plc)
        connect(plc, &PLC::serialNumberChanged, this, &PLCRestoreBackupDlg::onSerialNumberChanged,
                Qt::QueuedConnection);

    DBMSqlQuery query;
    // A missing controller takes the same error path as a list that cannot be read.
    if (plc && PLCDb::loadBackupList(plc->deviceType(), plc->serialNumber(), 0, query)) {
        BackupListDM::showList(m_model, query, m_proxy, m_table);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        // A view gets its selection model together with its model, so this connection has to
        // follow showList().
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &PLCRestoreBackupDlg::updateControls);
    } else {
        Prompts::critical(this, QString(), tr("Chyba načtení seznamu záloh."));
        // A constructor cannot refuse to open the dialog, so the failure is kept for exec() to act
        // on.
        m_listFailed = true;
    }

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressLabel);
    progressRow->addWidget(m_progress);
    auto* buttons = centeredButtonRow({m_startStop, m_close});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addSpacing(20);
    layout->addLayout(progressRow);
    layout->addSpacing(20);
    layout->addLayout(buttons);

    connect(m_startStop, &QPushButton::clicked, this, &PLCRestoreBackupDlg::onClickedOK);
    connect(m_close, &QPushButton::clicked, this, &PLCRestoreBackupDlg::onClickedCancel);
    updateControls();
}

// The child widgets are deleted by the base class after this body, so stop() can still use the
// table and the buttons.
PLCRestoreBackupDlg::~PLCRestoreBackupDlg()
{
    // Never leave values marked for a write that nobody waits for.
    if (isWriting())
        stop();
}

int PLCRestoreBackupDlg::exec()
{
    if (m_listFailed) {
        setResult(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

// The timer does not exist before the first run, and it is active only between start() and the end
// of a run.
bool PLCRestoreBackupDlg::isWriting() const
{
    return m_timer && m_timer->isActive();
}

// Without a selection model, as after a failed load, nothing can be chosen and the start button
// stays off. Each change of selection also clears the progress of the previous run.
void PLCRestoreBackupDlg::updateControls()
{
    if (m_table->selectionModel()) {
        selectedIds = BackupListDM::selectedIds(m_table);
        m_startStop->setEnabled(!selectedIds.isEmpty());
    } else {
        selectedIds.clear();
        m_startStop->setEnabled(false);
    }
    m_progress->setRange(0, 100);
    m_progress->reset();
}

// One button both starts and stops: the running timer, not the button's text, decides which.
void PLCRestoreBackupDlg::onClickedOK()
{
    if (!isWriting()) {
        start();
        return;
    }
    stop();
    Prompts::information(this, QString(),
                         tr("Obnova parametrů ze zálohy byla předčasně ukončena. Některé parametry nebylo možné "
                            "obnovit."));
}

void PLCRestoreBackupDlg::start()
{
    // The controller is held by a QPointer, so it may have become null since the dialog was
    // opened.
    if (!m_plc || selectedIds.isEmpty())
        return;
    m_table->setEnabled(false);
    m_startStop->setEnabled(false);
    m_close->setEnabled(false);

    setCursor(Qt::WaitCursor);
    QList<PLCStructure*> restored;
    int skipped = 0;
    // The table allows a single selection, so the first ID is the only one. The call fills the
    // list of structures to write and counts the values it passed over.
    const bool ok = m_plc->restoreBackup(selectedIds.first(), restored, &skipped);
    setCursor(Qt::ArrowCursor);

    // Three outcomes end here without a write: an error, a backup whose values were all skipped,
    // and a backup with no values.
    if (!ok || restored.isEmpty()) {
        if (!ok)
            Prompts::critical(this, QString(),
                              tr("Chyba obnovení parametrů ze zálohy!\n\nPopis chyby: ")
                                  + MainWindowApi::plcErrorText(m_plc ? m_plc->lastError() : 0));
        else if (skipped > 0)
            // The backup holds values, but none this user may write here.
            Prompts::information(this, QString(),
                                 tr("Žádný z parametrů zálohy (%1) nelze do tohoto zařízení obnovit: vyžadují vyšší "
                                    "úroveň oprávnění, nebo je zařízení nemá ve stejné podobě.")
                                     .arg(skipped));
        else
            Prompts::information(this, QString(), tr("Nebyly nalezeny žádné parametry."));
        m_startStop->setText(tr("Spustit"));
        m_startStop->setEnabled(true);
        m_close->setEnabled(true);
        return;
    }

    // The structures and refusals of an earlier run must not count in this one.
    structures.clear();
    m_refused = 0;
    // The list is not empty here, so the maximum is at least 1; a range of 0 to 0 would turn the
    // bar into a busy indicator.
    m_progress->setRange(0, restored.size());
    m_progress->setValue(0);
    setCursor(Qt::WaitCursor);
    for (PLCStructure* structure : qAsConst(restored)) {
        // Appended before the request is made, so a refused structure still counts in the total.
        structures.append(structure);
        // A controller that is off line takes no write: the value goes back
        // to the reads and the restore will end as incomplete.
        if (!m_plc->addWriteRequest(structure)) {
            ++m_refused;
            PLCDb::releaseRestored(structure);
        }
    }
    setCursor(Qt::ArrowCursor);
    m_startStop->setText(tr("Ukončit"));
    m_startStop->setEnabled(true);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &PLCRestoreBackupDlg::onTimer);
    m_timer->start(100);
}

// Needs an existing timer, which both callers ensure by testing isWriting() first. The timer stops
// before the marks are cleared, so no tick can take released structures for written ones.
void PLCRestoreBackupDlg::stop()
{
    m_timer->stop();
    if (m_plc)
        m_plc->clearWriteRequests();
    releaseUnwritten();
    // A write that failed while the marks were cleared is queued again by
    // the updater; it goes too.
    if (m_plc)
        m_plc->clearWriteRequests();
    resetControls();
}

// Structures deleted meanwhile are null and passed over; those already written are no longer
// pending and are left alone.
void PLCRestoreBackupDlg::releaseUnwritten()
{
    for (const QPointer<PLCStructure>& structure : qAsConst(structures)) {
        if (structure && structure->writePending())
            PLCDb::releaseRestored(structure);
    }
}

void PLCRestoreBackupDlg::onTimer()
{
    // Written is what the controller has taken: a structure leaves the
    // write queue before it is written, and a failed write is queued again.
    int pending = 0;
    // A structure deleted during the run can no longer be asked whether it was written, so it
    // counts as lost and the restore as incomplete.
    int lost = 0;
    for (const QPointer<PLCStructure>& structure : qAsConst(structures)) {
        if (!structure)
            ++lost;
        else if (structure->writePending())
            ++pending;
    }
    const int total = structures.size();
    // With 10 structures, 3 pending, 1 lost and 2 refused, the bar stands at 4.
    m_progress->setValue(total - pending - lost - m_refused);

    const bool online = m_plc && m_plc->isOnline();
    if (online && pending > 0)
        return;
    // The queue may still hold requests when no structure is pending, so the end also waits for an
    // empty queue.
    if (online && m_plc->writeRequestCount() > 0)
        return;

    // Done, or the connection is gone and what is left will not be written.
    m_timer->stop();
    // Pending needs no test here: on line, this point is reached only with none left. Off line,
    // the result is always incomplete.
    const bool complete = online && lost == 0 && m_refused == 0;
    if (!complete) {
        if (m_plc)
            m_plc->clearWriteRequests();
        releaseUnwritten();
    }
    resetControls();
    // The timer is already stopped, so no tick can report the end a second time while the prompt
    // is open.
    if (complete)
        Prompts::information(this, QString(), tr("Byla provedena obnova parametrů ze zálohy."));
    else
        Prompts::information(this, QString(),
                             tr("Obnova parametrů ze zálohy byla předčasně ukončena. Některé parametry nebylo možné "
                                "obnovit."));
}

// The selection and selectedIds are kept, so the same backup can be started again without choosing
// it anew.
void PLCRestoreBackupDlg::resetControls()
{
    if (m_timer)
        m_timer->stop();
    m_table->setEnabled(true);
    m_startStop->setText(tr("Spustit"));
    m_startStop->setEnabled(true);
    m_close->setEnabled(true);
}

// Closing always gives Accepted, so the result does not tell the caller whether anything was
// restored.
void PLCRestoreBackupDlg::onClickedCancel()
{
    accept();
}

// Only raises the flag; a running restore is not interrupted by it.
void PLCRestoreBackupDlg::onSerialNumberChanged()
{
    isSerialNumberChanged = true;
}

void PLCRestoreBackupDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape. Here the key closes with Accepted, or is swallowed while the
    // close button is disabled.
    if (event->key() == Qt::Key_Escape) {
        if (m_close->isEnabled())
            accept();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PLCRestoreBackupDlg::closeEvent(QCloseEvent* event)
{
    // The window's own close button obeys the same lock as Escape.
    if (!m_close->isEnabled()) {
        event->ignore();
        return;
    }
    accept();
    event->accept();
}
