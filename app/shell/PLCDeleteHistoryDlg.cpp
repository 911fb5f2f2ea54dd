/*
 * Turns an age picked from a list into a cut-off moment, asks for confirmation and has the
 * controller's history list delete what lies before it. The list entries carry their age as a
 * negative number of days, which limit() converts; an invalid moment travels through the question
 * and the deletion as "everything". The dialog closes after a deletion and stays open when the
 * user declines or the database fails.
 */
#include "PLCDeleteHistoryDlg.h"

#include "CenteredButtonRow.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCHistoryListDb.h"
#include "Prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

PLCDeleteHistoryDlg::PLCDeleteHistoryDlg(PLCDb* plc, QWidget* parent)
    : QDialog(parent)
    , m_plc(plc)
{
    setWindowTitle(tr("Vymazání historie alarmů a událostí"));
    resize(300, 100);

    m_age = new QComboBox(this);
    // The item data is the offset in days that deleteHistory() adds to today, hence the minus
    // signs; 0 selects the whole history.
    m_age->addItem(tr("Vše"), 0);
    m_age->addItem(tr("Měsíc"), -30);
    m_age->addItem(tr("Půl roku"), -182);
    m_age->addItem(tr("Rok"), -365);
    m_age->addItem(tr("Dva roky"), -730);
    m_age->addItem(tr("Pět let"), -1825);
    // Index 3 is the year (-365), so the preselected choice is not the one that deletes
    // everything. Inserting an entry above it shifts this index.
    m_age->setCurrentIndex(3);

    auto* form = new QFormLayout;
    form->addRow(tr("Vymazat historii starší než:"), m_age);
    auto* remove = new QPushButton(tr("Vymazat"), this);
    remove->setObjectName(QStringLiteral("deleteButton"));
    auto* cancel = new QPushButton(tr("Storno"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* buttons = centeredButtonRow({remove, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(20);
    layout->addLayout(buttons);

    connect(remove, &QPushButton::clicked, this, &PLCDeleteHistoryDlg::deleteHistory);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

PLCDeleteHistoryDlg::~PLCDeleteHistoryDlg() = default;

QDateTime PLCDeleteHistoryDlg::limit(int days, const QDate& today)
{
    // Zero has no cut-off and gives an invalid QDateTime, which deleteHistory() tests with
    // isValid().
    if (days >= 0)
        return QDateTime();
    // On the 31st of a month, -30 gives the 1st of that month at 00:00. Qt::UTC keeps the time as
    // written, with no shift by the PC's time zone or daylight saving.
    return QDateTime(today.addDays(days), QTime(0, 0), Qt::UTC);
}

void PLCDeleteHistoryDlg::deleteHistory()
{
    if (!m_plc)
        return;
    const int days = m_age->currentData().toInt();
    // Computed once, before the question, so the day shown to the user and the one used for
    // deleting agree even if midnight passes while the box is open.
    const QDateTime before = limit(days, QDate::currentDate());
    // The name goes into rich text.
    const QString name = m_plc->name().toHtmlEscaped();
    QString question = tr("Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí zařízení");
    if (before.isValid()) {
        question += QStringLiteral(" <b>%1</b>) ").arg(name) + tr("vzniklou před")
                  + QStringLiteral(" <b>%1</b>?").arg(QLocale::system().toString(before.date(), QLocale::ShortFormat));
    } else {
        question += QStringLiteral(" <b>%1</b>?").arg(name);
    }
    if (Prompts::question(this, tr("Vymazání historie alarmů a událostí"), question) != QMessageBox::Yes)
        return;

    auto* history = qobject_cast<PLCHistoryListDb*>(m_plc->historyList());
    if (history && !history->deleteItems(before)) {
        // Nothing was deleted: say so and let the user try again or cancel.
        Prompts::critical(this, QString(),
                          tr("Vymazání historie se nezdařilo!\n\nPopis chyby: ")
                              + MainWindowApi::plcErrorText(m_plc->lastError()));
        return;
    }
    accept();
}
