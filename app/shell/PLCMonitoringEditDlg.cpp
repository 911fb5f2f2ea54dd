/*
 * Lets the user type a name and a description for a new monitoring and hands them back as plain
 * strings; nothing is stored in the database here. The name's length limit comes from the database
 * model when it has one. Each edit of the name re-evaluates OK, and ok() copies both texts into
 * the members before it accepts, so a cancelled dialog leaves them empty.
 */
#include "PLCMonitoringEditDlg.h"

#include "CenteredButtonRow.h"
#include "ColItem.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "StoreTables.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The length the database model gives the Name column of PLCMonitoring; 0
// when it gives none.
int nameLength()
{
    const DBMSys* model = DBMSqlDatabase::getDBM(DBMSqlDatabase::defaultName());
    // A missing model and a missing column both end as 0, so the caller has one case to test.
    const ColItem* column =
        model ? model->getColItem(StoreTables::tPLCMonitoring, StoreTables::monitoringName) : nullptr;
    return column ? int(column->Length) : 0;
}

} // namespace

PLCMonitoringEditDlg::PLCMonitoringEditDlg(QWidget* parent)
    : QDialog(parent)
    , m_nameEdit(new QLineEdit(this))
    , m_descriptionEdit(new QPlainTextEdit(this))
    , m_okButton(new QPushButton(tr("OK"), this))
    , m_cancelButton(new QPushButton(tr("Storno"), this))
{
    setWindowTitle(tr("Vytvoření nového monitoringu"));
    // Removes the "?" button from the title bar; the other window flags stay.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(400, 150);

    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    // 0 means no known limit and must not reach setMaxLength(), which would then block all typing.
    if (const int length = nameLength(); length > 0)
        m_nameEdit->setMaxLength(length);
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    m_descriptionEdit->setFixedHeight(50);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QFormLayout;
    form->addRow(tr("Název:"), m_nameEdit);
    form->addRow(tr("Popis:"), m_descriptionEdit);
    auto* buttons = centeredButtonRow({m_okButton, m_cancelButton});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(20);
    layout->addLayout(buttons);

    connect(m_nameEdit, &QLineEdit::textChanged, this, &PLCMonitoringEditDlg::updateControls);
    connect(m_okButton, &QPushButton::clicked, this, &PLCMonitoringEditDlg::ok);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // No textChanged has fired yet, so OK is disabled here for the empty name.
    updateControls();
}

void PLCMonitoringEditDlg::updateControls()
{
    m_okButton->setEnabled(!m_nameEdit->text().isEmpty());
}

void PLCMonitoringEditDlg::ok()
{
    // Copied before accept(), because the caller reads the members and not the edits.
    m_name = m_nameEdit->text();
    m_description = m_descriptionEdit->toPlainText();
    accept();
}
