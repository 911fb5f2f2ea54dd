/*
 * Collects a name and a description and has the controller object store a backup of its values.
 * The constructor picks the title from the data type and the complete flag and caps the name's
 * length by the database model; typing then switches OK on and off. OK passes everything to
 * PLCDb::createBackup, which may serve events while it waits, so the controller is held by a
 * guarded pointer that can turn null in the middle.
 */
#include "PLCCreateBackupDlg.h"

#include "CenteredButtonRow.h"
#include "ColItem.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "EventLoopWait.h"
#include "Helpers.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "Prompts.h"
#include "StoreTables.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTextEdit>
#include <QVBoxLayout>

PLCCreateBackupDlg::PLCCreateBackupDlg(PLCDb* plc, int dataType, bool complete, QWidget* parent)
    : QDialog(parent)
    , m_plc(plc)
    , m_dataType(dataType)
    , m_complete(complete)
    , m_name(new QLineEdit(this))
    , m_description(new QTextEdit(this))
    , m_ok(new QPushButton(tr("OK"), this))
    , m_cancel(new QPushButton(tr("Storno"), this))
{
    resize(450, 150);
    if (dataType == 1)
        setWindowTitle(tr("Vytvoření zálohy vybraných stavů"));
    else if (complete)
        setWindowTitle(tr("Vytvoření kompletní zálohy nastavení parametrů"));
    else
        setWindowTitle(tr("Vytvoření zálohy nastavení vybraných parametrů"));

    // The name is as long as the database keeps it.
    if (const DBMSys* model = DBMSqlDatabase::getDBM(QLatin1String(QSqlDatabase::defaultConnection))) {
        const ColItem* column = model->getColItem(StoreTables::tPLCBackup, StoreTables::backupName);
        // Without a model, a column or a positive length the edit keeps Qt's own limit; a limit of
        // 0 would let no character in.
        if (column && column->Length > 0)
            m_name->setMaxLength(column->Length);
    }
    m_description->setFixedHeight(50);

    auto* form = new QFormLayout;
    form->addRow(tr("Jméno:"), m_name);
    form->addRow(tr("Popis:"), m_description);
    auto* buttons = centeredButtonRow({m_ok, m_cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(20);
    layout->addLayout(buttons);

    m_ok->setDefault(true);
    connect(m_name, &QLineEdit::textChanged, this, &PLCCreateBackupDlg::updateControls);
    connect(m_ok, &QPushButton::clicked, this, &PLCCreateBackupDlg::onOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal fires only on later edits, so this call disables OK for the name that is empty at
    // the start.
    updateControls();
}

void PLCCreateBackupDlg::updateControls()
{
    m_ok->setEnabled(!m_name->text().isEmpty());
}

void PLCCreateBackupDlg::onOK()
{
    // Null once the controller object has been deleted elsewhere; OK then does nothing.
    if (!m_plc)
        return;
    startWaitCursor();
    const bool created = m_plc->createBackup(m_dataType, m_complete, m_name->text(), m_description->toPlainText());
    // Restored before any message box, so that the box does not open under the wait cursor.
    endWaitCursor();
    if (created) {
        Prompts::information(this, QString(), tr("Záloha byla úspěšně vytvořena."));
        accept();
        return;
    }
    if (EventLoopWait::shutdownRequested()) {
        // Ended by the shutdown (the record logged it): a box would keep the
        // program alive.
        reject();
        return;
    }
    // The pointer is tested again because the controller may have gone during createBackup; error
    // code 2 then supplies the text, as there is no object left to ask.
    Prompts::critical(this, QString(),
                      tr("Chyba vytvoření zálohy!\n\nPopis chyby: ")
                          + MainWindowApi::plcErrorText(m_plc ? m_plc->lastError() : 2));
}
