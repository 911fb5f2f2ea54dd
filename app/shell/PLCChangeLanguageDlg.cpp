/*
 * Fills a box with the languages a controller offers, preselects its present one, and applies the
 * choice when OK is pressed. The constructor stores a locale name with each row, and onOk turns
 * that name back into a locale for the controller and for the backups of a stored-data tab.
 * Nothing changes before OK, so cancelling needs no undo. Without a controller the box stays empty
 * and OK just closes the dialog.
 */
#include "PLCChangeLanguageDlg.h"

#include "PLCDb.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

PLCChangeLanguageDlg::PLCChangeLanguageDlg(PLCDb* plc, QWidget* tab)
    : QDialog(tab)
    , m_plc(plc)
    , m_tab(tab)
{
    setWindowTitle(tr("Změna jazyka"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(250, 50);

    m_languages = new QComboBox;
    m_languages->setIconSize(QSize(22, 14));
    m_ok = new QPushButton(tr("OK"));
    m_cancel = new QPushButton(tr("Storno"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout;
    layout->addWidget(m_languages);
    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setLayout(layout);

    int current = 0;
    if (plc) {
        const QStringMap languages = plc->languages();
        const QLocale plcLocale = plc->locale();
        for (auto it = languages.constBegin(); it != languages.constEnd(); ++it) {
            const QLocale locale(it.key());
            const int row = m_languages->count();
            // The short name is enough to restore the locale: "cs" read back by QLocale gets its
            // usual territory again.
            m_languages->addItem(it.value(), locale.bcp47Name());
            const QString flag = flagFile(locale);
            if (!flag.isEmpty())
                m_languages->setItemIcon(row, QIcon(flag));
            m_languages->setItemData(row, QSize(100, 25), Qt::SizeHintRole);
            // When no language matches the controller's locale, `current` stays 0 and the first
            // row is selected.
            if (locale == plcLocale)
                current = row;
        }
    }
    if (m_languages->count() > 0)
        m_languages->setCurrentIndex(current);

    connect(m_ok, &QPushButton::clicked, this, &PLCChangeLanguageDlg::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PLCChangeLanguageDlg::flagFile(const QLocale& locale)
{
    // Qt leaves a language's usual territory out of the BCP 47 name ("cs"),
    // so the territory comes from the full name ("cs_CZ").
    const QString name = locale.name();
    const int separator = name.indexOf(QLatin1Char('_'));
    if (separator < 0)
        return QString();
    // For "cs_CZ" the separator is at 2, so the rest is "CZ" and the file ":/Images/Flags/cz.png".
    const QString file = QStringLiteral(":/Images/Flags/%1.png").arg(name.mid(separator + 1).toLower());
    return QFile::exists(file) ? file : QString();
}

void PLCChangeLanguageDlg::onOk()
{
    if (m_plc && m_languages->currentIndex() >= 0) {
        m_locale = QLocale(m_languages->currentData().toString());
        m_plc->applyLocale(m_locale);
        // A stored-data tab shows backups beside its controller: they follow.
        if (m_tab && m_tab->inherits("PLCDataWidget")) {
            for (const char* name : {"paramsBackupPLC", "statesBackupPLC"}) {
                // The backups are reached by property name, so renaming a property silently ends
                // this update. An unset property gives a null pointer and is skipped.
                if (auto* backup = qobject_cast<PLC*>(m_tab->property(name).value<QObject*>()))
                    backup->setLocale(m_locale);
            }
        }
    }
    accept();
}
