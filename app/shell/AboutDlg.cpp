/*
 * Builds a dialog from a local page, a version label and an OK button. The browser widget follows
 * no link itself; each click comes to onAnchorClicked(), which decides by the URL's scheme.
 */
#include "AboutDlg.h"

#include "AppLocations.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <log4qt/logger.h>

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("O aplikaci"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(750, 300);

    m_browser = new QTextBrowser;
    // With this off, a click only emits anchorClicked; otherwise the browser would load the target
    // in place of the page.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    // The same page heads the printouts; without it the page stays empty.
    const QFileInfo header(AppLocations::companyHeaderFile());
    if (header.isFile())
        m_browser->setSource(QUrl::fromLocalFile(header.absoluteFilePath()));
    connect(m_browser, &QTextBrowser::anchorClicked, this, &AboutDlg::onAnchorClicked);

    m_version = new QLabel(tr("Verze: ") + QCoreApplication::applicationVersion());
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* ok = new QPushButton(tr("OK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout;
    layout->addWidget(m_browser);
    layout->addWidget(m_version);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // The widgets were created without a parent; setting the layout makes them children of the
    // dialog, which then deletes them.
    setLayout(layout);
}

void AboutDlg::onAnchorClicked(const QUrl& url)
{
    // A page comes from a file anyone may edit: only web and mail links
    // leave the dialog.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    // Other schemes, such as file, end here: the page stays as it is and the log names the link.
    Log4Qt::Logger::logger("AboutDlg")->warn(QStringLiteral("A link to \"%1\" is not opened."), url.toString());
}
