/*
 * Edits one stored setting, the server address, in a small dialog. The constructor fills the field
 * from the setting or, when there is none, from the relay class's default, and OK writes the text
 * back before it accepts, so a caller that sees the dialog accepted already reads the new address.
 */
#include "TecoRouteDlg.h"

#include "AppSettings.h"
#include "TecoRouteComm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TecoRouteDlg::TecoRouteDlg(QWidget* parent)
    : QDialog(parent)
    , m_uri(new QLineEdit(this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(tr("Nastavení serveru TecoRoute"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(400, 100);
    m_uri->setObjectName(QStringLiteral("uri"));
    m_ok->setObjectName(QStringLiteral("okButton"));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("URI:"), this));
    row->addWidget(m_uri);
    auto* grid = new QGridLayout;
    grid->addWidget(m_ok, 0, 2, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(20);
    layout->addLayout(row);
    layout->addSpacing(20);
    layout->addLayout(grid);
    m_ok->setAutoDefault(true);

    m_uri->setText(
        appSettings.value(QStringLiteral("tecoRouteUri"), QString::fromLatin1(TecoRouteComm::m_defaultUrl)).toString());
    // Connected after the field is filled, so the initial text does not trigger onTextChanged().
    connect(m_uri, &QLineEdit::textChanged, this, &TecoRouteDlg::onTextChanged);
    connect(m_ok, &QPushButton::clicked, this, &TecoRouteDlg::onOk);
}

void TecoRouteDlg::onTextChanged()
{
    // Polishing again makes Qt evaluate the style sheet rules for the field anew, which a text
    // change alone does not do.
    m_uri->style()->unpolish(m_uri);
    m_uri->style()->polish(m_uri);
}

void TecoRouteDlg::onOk()
{
    appSettings.setValue(QStringLiteral("tecoRouteUri"), m_uri->text());
    accept();
}
