/*
 * Compares the version file on the update server with the running program, downloads and starts a
 * newer installer, and fills the definition-file cache. The start-up check is asynchronous and
 * ends in a status bar label. The update command waits for the version file, then leaves the
 * download to slots driven by the reply's signals. m_versionCheckRunning, m_installerReply and
 * m_installerProgress together mark a running update, so the ways out have to clear them. The
 * definition-file command works in one go instead: it walks the store's listings with fetch, then
 * checks and saves one missing file after another.
 */
#include "MainWindow.h"

#include "AppLocations.h"
#include "AppSettings.h"
#include "DBMSqlQuery.h"
#include "Helpers.h"
#include "PLCDb.h"
#include "PLCDefFile.h"
#include "ProcessLauncher.h"
#include "Prompts.h"
#include "StoreTables.h"
#include "VerStamp.h"

#include <log4qt/logger.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStatusBar>

// The update commands: the quiet version check at start-up, the download and
// start of a new version's installer, and the download of the definition
// files the local cache lacks.

namespace {

// Its length is also what is cut from an entry: "/DefFiles/0A1B/" without these 10 characters
// leaves "0A1B/", which is then appended to the store's address and to the cache path.
const QString kStorePrefix = QStringLiteral("/DefFiles/");

// One GET of the update commands: waits for at most the update time-out
// without taking user input and refuses an answer longer than `maxSize`.
struct Fetched
{
    // Stays false unless the whole body came without an error; `error` is then the text for the
    // log, and `body` is empty.
    bool ok = false;
    QByteArray body;
    QString error;
};

// The manager stays the caller's; the reply is given up here on every path. The result is a value,
// so nothing in it depends on the reply after the return.
Fetched fetch(QNetworkAccessManager* manager, const QUrl& url, qint64 maxSize)
{
    Fetched result;
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    bool tooLarge = false;
    // The limit is applied while data arrives, so an endless answer is cut off early. `total` is
    // -1 while the length is unknown, and then only `received` can trip it. The flag is set before
    // abort(), which can emit further signals and so re-enter this lambda.
    const QMetaObject::Connection guard = QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, maxSize, &tooLarge](qint64 received, qint64 total) {
            if ((received > maxSize || total > maxSize) && !tooLarge) {
                tooLarge = true;
                reply->abort();
            }
        });
    waitForFinishing(reply, MainWindow::UpdateTimeoutMs);
    // The order of the tests matters: abort() leaves an error on the reply, so the size limit has
    // to be asked about before error(), or the log would show only a cancelled operation.
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("No answer within %1 ms.").arg(MainWindow::UpdateTimeoutMs);
    } else if (tooLarge) {
        result.error = QStringLiteral("The answer is longer than %1 bytes.").arg(maxSize);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else {
        result.body = reply->readAll();
        result.ok = true;
    }
    // The lambda refers to the local `tooLarge`, while the reply lives on until the event loop
    // deletes it. Without the disconnect a late progress signal would write to a dead stack
    // variable.
    QObject::disconnect(guard);
    reply->deleteLater();
    return result;
}

// The entries of a definition-file listing page: every double-quoted text
// that begins "/DefFiles/", without its quotes.
QStringList listingEntries(const QString& page)
{
    // In the text "/DefFiles/0A1B/" with its quotes, the opening quote is at 0 and the closing one
    // at 16, so mid(1, 15) gives the 15 characters between them. The search starts at the quote
    // and not at the path, so unquoted mentions in the page are passed over.
    QStringList entries;
    const QString marker = QLatin1Char('"') + kStorePrefix;
    int at = page.indexOf(marker);
    while (at >= 0) {
        const int end = page.indexOf(QLatin1Char('"'), at + 1);
        // An entry whose closing quote is absent, as on a page that was cut off, is dropped, and
        // the entries found before it are kept.
        if (end < 0)
            break;
        entries.append(page.mid(at + 1, end - at - 1));
        at = page.indexOf(marker, at + 1);
    }
    return entries;
}

} // namespace

// ---- the quiet version check ---------------------------------------------------------

const char* const MainWindow::versionFileName = "KelmarisVer.txt";
// Applies to the start-up check alone; the update command waits with UpdateTimeoutMs directly.
int MainWindow::s_versionCheckTimeoutMs = MainWindow::UpdateTimeoutMs;

// The environment variable wins over the stored setting. An empty result means that no server is
// configured, and both callers test for it before they build an address.
QString MainWindow::updateBaseUrl()
{
    QString base = qEnvironmentVariable("KELMARIS_UPDATE_URL");
    if (base.isEmpty())
        base = appSettings.value(QStringLiteral("updateUrl")).toString();
    base = base.trimmed();
    if (base.isEmpty())
        return QString();
    // Makes the join independent of how the address was typed: "abc" and "abc//" both become
    // "abc/KelmarisUpdate/". The result ends in a slash, so callers append a bare file name.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/KelmarisUpdate/");
}

// True only for a readable version that is greater than the running one. Both arrays need room for
// four numbers. The early returns leave them untouched, which is why the callers start them at
// zero. The call consumes the reply's data, so it works once for a reply, and a null reply counts
// as no new version.
bool MainWindow::isNewVersionAvailable(QNetworkReply* reply, int* newVersion, int* currentVersion)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return false;
    // A version file is a handful of characters; anything longer is no version.
    const QByteArray body = reply->read(64);
    const QStringList parts = QString::fromLocal8Bit(body).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // toInt gives 0 for a part that is no number, so "1.2.x.4" is stored as 1, 2, 0, 4. The flags
    // are what keeps such a text from being compared as a real version.
    bool ok[4];
    int values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = parts.at(i).toInt(&ok[i], 10);
    VerStamp::CreateVer(values[0], values[1], values[2], values[3], newVersion);
    VerStamp program;
    program.Load();
    program.GetProductVersion(currentVersion);
    return ok[0] && ok[1] && ok[2] && ok[3] && VerStamp::CmpProductVersion(newVersion, currentVersion, 4) > 0;
}

void MainWindow::onApplicationStart()
{
    // The quiet version check: its answer comes later, or never.
    const QString defFilesUrl = appSettings.value(QStringLiteral("defFilesUrl")).toString();
    // An empty setting leaves the store address that PLCDefFile already has.
    if (!defFilesUrl.isEmpty())
        PLCDefFile::setWebUrl(defFilesUrl);
    const QString base = updateBaseUrl();
    if (!base.isEmpty()) {
        auto* manager = new QNetworkAccessManager(this);
        // All requests of this manager report to the one slot, so it must not be used for anything
        // but the version file. The update command makes a manager of its own for that reason.
        connect(manager, &QNetworkAccessManager::finished, this, &MainWindow::onActVersionReplyFinished);
        QNetworkRequest request(QUrl(base + QLatin1String(versionFileName)));
        // A silent server ends the request with an error, so the slot still runs and releases the
        // reply.
        request.setTransferTimeout(s_versionCheckTimeoutMs);
        manager->get(request);
    }

    // Connect to the controller used last, the way it was reached then.
    if (m_autoConnect) {
        DBMSqlQuery query;
        // Only the first row is taken; an empty list or a failed query means no connection
        // attempt.
        if (PLCDb::loadPLCList(query, false) && query.next()) {
            using namespace StoreTables;
            const auto authorization = Enums::Authorizations(query.value(plcLastUser).toInt());
            const QString password = query.value(plcLastPassword).toString();
            // The stored connection type decides which overload is called. The relay one finds the
            // controller by its serial number, the direct one by IP address and port.
            if (query.value(plcConnectionType).toInt() == Enums::ConnectionTecoRoute) {
                connectToPLC(true, query.value(plcTecoRouteServer).toString(),
                             query.value(plcLastTecoRouteUser).toString(),
                             query.value(plcLastTecoRoutePsw).toString(), query.value(plcSerialNumber).toString(),
                             authorization, password);
            } else {
                connectToPLC(true, authorization, password, query.value(plcIP).toString(),
                             ushort(query.value(plcPort).toUInt()));
            }
        }
    }
}

// A failed or older answer changes nothing on screen, as the user did not ask for this check. The
// reply is released in either case, and with deleteLater, because its manager is still emitting
// the signal.
void MainWindow::onActVersionReplyFinished(QNetworkReply* reply)
{
    int newVersion[4] = {};
    int currentVersion[4] = {};
    if (isNewVersionAvailable(reply, newVersion, currentVersion)) {
        auto* label = new QLabel(tr("Je k dispozici aktualizace aplikace"), this);
        label->setFixedWidth(200);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("UpdateAvailable"));
        label->setToolTip(QStringLiteral("<p>") + tr("Nová verze aplikace Kelmaris je připravena k aktualizaci.") +
                          QStringLiteral("</br><center>") + tr("Aktuální verze:") +
                          QStringLiteral(" %1</center><center>").arg(VerStamp::VersionToString(currentVersion)) +
                          tr("Nová verze:") +
                          QStringLiteral(" <b>%1</b></center>").arg(VerStamp::VersionToString(newVersion)));
        statusBar()->addPermanentWidget(label);
    }
    reply->deleteLater();
}

// ---- the update command -------------------------------------------------------------

const char* const MainWindow::installerFileName = "Kelmaris.msi";

// The file has the same name for each language and version, so a new download replaces the
// previous one.
QString MainWindow::installerPath()
{
    return QDir::toNativeSeparators(QDir::tempPath() + QLatin1Char('/') + QLatin1String(installerFileName));
}

// Has to name the same file that installDownloadedVersion writes; both take it from
// installerPath().
QString MainWindow::installerCommandLine()
{
    return QStringLiteral("msiexec.exe /i") + installerPath() + QStringLiteral(" /passive") +
           QStringLiteral(" TARGETDIR=") + QLatin1Char('"') + QDir::toNativeSeparators(AppLocations::dataDir()) +
           QLatin1Char('"');
}

QProgressDialog* MainWindow::installerProgress() const
{
    return m_installerProgress;
}

QNetworkReply* MainWindow::installerReply() const
{
    return m_installerReply;
}

// Asks for the version first and returns as soon as the download is under way;
// onActVersionDownloadfinished does the rest. The ways out before the download release the
// manager, if one was made, and leave the installer members unset, so the command can be given
// again.
void MainWindow::onAppUpdate()
{
    // One run at a time: while the check waits or the installer downloads,
    // the command does nothing.
    if (m_versionCheckRunning || m_installerReply || m_installerProgress)
        return;

    int newVersion[4] = {};
    int currentVersion[4] = {};
    const QString base = updateBaseUrl();
    if (base.isEmpty()) {
        // Nothing was asked, so nothing can be said about a newer version.
        logger()->error("No update address is configured.");
        Prompts::warning(this, QString(), tr("Adresa serveru aktualizací není nastavena."));
        return;
    }
    auto* manager = new QNetworkAccessManager(this);
    // Covers the wait below, when neither the reply nor the dialog that the guard also tests
    // exists yet.
    m_versionCheckRunning = true;
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(base + QLatin1String(versionFileName))));
    waitForFinishing(reply, UpdateTimeoutMs);
    m_versionCheckRunning = false;
    if (!reply->isFinished()) {
        logger()->error("The version file did not come within %1 ms.", UpdateTimeoutMs);
        // The abort puts an error on the reply, so isNewVersionAvailable answers false and the run
        // ends below as it does without a newer version.
        reply->abort();
    }
    const bool newer = isNewVersionAvailable(reply, newVersion, currentVersion);
    reply->deleteLater();
    if (!newer) {
        manager->deleteLater();
        Prompts::information(this, QString(), tr("Novější verze aplikace není k dispozici."));
        return;
    }

    // The dialog has no parent, so nothing deletes it with the window:
    // onActVersionDownloadfinished or dropInstallerDownload has to.
    auto* progress = new QProgressDialog(tr("Probíhá nahrávání nové verze aplikace"), tr("Přerušit"), 0, 100);
    // The dialog stays until the download has ended, also at 100 %.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setMinimumDuration(0);
    connect(progress, &QProgressDialog::canceled, this, &MainWindow::onActVersionDownloadCanceled);
    m_installerProgress = progress;
    progress->show();

    // The language is a suffix of the server's file name: under a Czech locale the request is for
    // "Kelmaris.msi.cs". The local copy drops the suffix.
    QNetworkRequest request(QUrl(base + QLatin1String(installerFileName) + QLatin1Char('.') + QLocale().bcp47Name()));
    // A server that stops sending ends the download with an error.
    request.setTransferTimeout(UpdateTimeoutMs);
    m_installerManager = manager;
    // The member has to be set before the signals arrive, since the finished slot ignores a reply
    // that is not this one. The slot is connected only now, after the version check, so the
    // version reply does not reach it.
    m_installerReply = manager->get(request);
    connect(manager, &QNetworkAccessManager::finished, this, &MainWindow::onActVersionDownloadfinished);
    connect(m_installerReply, &QNetworkReply::downloadProgress, this, &MainWindow::onActVersionDownloadProgress);
}

// The abort above the limit ends in onActVersionDownloadfinished like any failed download, and
// that is where the dialog goes and the user is told.
void MainWindow::onActVersionDownloadProgress(qint64 received, qint64 total)
{
    if (received > MaxInstallerSize || total > MaxInstallerSize) {
        logger()->error("The installer is longer than %1 bytes.", MaxInstallerSize);
        if (m_installerReply)
            m_installerReply->abort();
        return;
    }
    if (!m_installerProgress)
        return;
    // An unknown length shows a busy bar.
    m_installerProgress->setMaximum(total > 0 ? int(total) : 0);
    m_installerProgress->setValue(total > 0 ? int(received) : 0);
}

// Only aborts. The finished signal that follows does the clean-up, so cancel and failure share one
// path.
void MainWindow::onActVersionDownloadCanceled()
{
    if (m_installerReply)
        m_installerReply->abort();
}

// The single end of a download, whether complete, failed, too long or cancelled. It clears the
// dialog, reply and manager members before the installer is started, so a failure there does not
// block the next run.
void MainWindow::onActVersionDownloadfinished(QNetworkReply* reply)
{
    if (!reply || reply != m_installerReply) {
        if (reply)
            reply->deleteLater();
        return;
    }
    // The dialog may be sending the cancel that ended the download.
    if (m_installerProgress) {
        // hide() takes the dialog off the screen at once, while deleteLater keeps the object alive
        // until its own signal has returned; a direct delete here could destroy the sender.
        m_installerProgress->hide();
        m_installerProgress->deleteLater();
        m_installerProgress = nullptr;
    }
    QByteArray installer;
    // A cancel and the size limit come this way too, because abort() leaves an error on the reply.
    if (reply->error() != QNetworkReply::NoError) {
        logger()->error("Downloading of the installer failed: %1", reply->errorString());
        Prompts::critical(this, QString(), tr("Chyba nahrávání nové verze aplikace."));
    } else {
        installer = reply->readAll();
    }
    reply->deleteLater();
    m_installerReply = nullptr;
    if (m_installerManager) {
        m_installerManager->deleteLater();
        m_installerManager = nullptr;
    }
    // Empty after an error, and also when the server sent a successful answer without a body;
    // nothing is written or started then.
    if (installer.isEmpty())
        return;
    if (installDownloadedVersion(installer))
        close();
}

// Returns true only when the installer process has been started, and the caller closes the window
// on that alone. Both failures are logged and shown here, so the caller adds no message.
bool MainWindow::installDownloadedVersion(const QByteArray& installer)
{
    const QString path = installerPath();
    QSaveFile file(QDir::fromNativeSeparators(path));
    // QSaveFile collects the data in a temporary file and puts it in place at commit(). A short
    // write or a full disk therefore leaves no half installer under the final name, and the start
    // below has to come after the commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(installer) != installer.size() || !file.commit()) {
        logger()->error("The installer \"%1\" cannot be written. (%2)", path, file.errorString());
        Prompts::critical(this, QString(), tr("Chyba nahrávání nové verze aplikace."));
        return false;
    }
    const QString command = installerCommandLine();
    if (!ProcessLauncher::current()->startDetached(command)) {
        logger()->error("The installer could not be started: %1", command);
        Prompts::critical(this, QString(), tr("Instalační program se nepodařilo spustit.\n\nPopis chyby: ") + command);
        return false;
    }
    return true;
}

// Ends a running download without a message, unlike a cancel. It may be called when nothing is
// running.
void MainWindow::dropInstallerDownload()
{
    // Has to precede the abort: abort() emits finished at once, and the slot would then show an
    // error box and delete the reply in the middle of this method.
    if (m_installerManager)
        disconnect(m_installerManager, nullptr, this, nullptr);
    if (m_installerReply) {
        disconnect(m_installerReply, nullptr, this, nullptr);
        m_installerReply->abort();
        m_installerReply->deleteLater();
        m_installerReply = nullptr;
    }
    delete m_installerProgress.data();
    m_installerProgress = nullptr;
}

// ---- definition files from the web store ------------------------------------

void MainWindow::onDownloadDefFilesFromWeb()
{
    if (m_defFilesDownloadRunning)
        return;
    // Addresses and paths are joined below without a separator, so both this address and the cache
    // directory have to end in a slash.
    const QString store = PLCDefFile::webUrl();
    if (store.isEmpty()) {
        logger()->error("No definition-file store is configured.");
        Prompts::warning(this, QString(), tr("Adresa serveru definičních souborů není nastavena."));
        return;
    }
    m_defFilesDownloadRunning = true;
    setCursor(Qt::WaitCursor);
    const QString cache = PLC::defFilesDir();
    auto* manager = new QNetworkAccessManager(this);
    // Every way out: the manager goes, the cursor comes back, then the message.
    auto finish = [this, manager](bool ok, const QString& text) {
        manager->deleteLater();
        unsetCursor();
        m_defFilesDownloadRunning = false;
        if (ok)
            Prompts::information(this, QString(), text);
        else
            Prompts::critical(this, QString(), text);
    };
    const QString downloadFailed = tr("Nepodařilo se stažení souboru: %1.");

    // Only the store's own layout is taken: one directory per device type
    // (four hexadecimal digits) with the definition files in it. Anything
    // else of a page is skipped, so that no server text makes a local path
    // outside the cache.
    static const QRegularExpression dirEntry(QStringLiteral("^/DefFiles/([0-9A-Fa-f]{4})/$"));
    static const QRegularExpression fileEntry(QStringLiteral("^/DefFiles/([0-9A-Fa-f]{4})/([0-9]{8})\\.def$"));

    // Breadth-first walk from the store's root. A directory is queued the first time it is seen,
    // so listings that link to themselves or to each other cannot keep the loop going.
    QStringList queue{store};
    QSet<QString> seenDirs{store};
    QStringList files;
    while (!queue.isEmpty()) {
        const QString address = queue.takeFirst();
        const Fetched page = fetch(manager, QUrl(address), PLCDefFile::MaxListingSize);
        // One failed listing ends the whole command before a file is fetched, so an incomplete
        // list is not reported as a successful update.
        if (!page.ok) {
            logger()->error("The listing \"%1\" cannot be downloaded: %2", address, page.error);
            finish(false, downloadFailed.arg(address));
            return;
        }
        const QStringList entries = listingEntries(QString::fromLocal8Bit(page.body));
        for (const QString& entry : entries) {
            const QString relative = entry.mid(kStorePrefix.size());
            if (relative.isEmpty())
                continue; // the store itself
            if (dirEntry.match(entry).hasMatch()) {
                const QString dir = store + relative;
                if (!seenDirs.contains(dir)) {
                    seenDirs.insert(dir);
                    queue.append(dir);
                }
            } else if (fileEntry.match(entry).hasMatch()) {
                if (!files.contains(relative))
                    files.append(relative);
            } else {
                logger()->warn("The entry \"%1\" of \"%2\" is no definition-file directory or file; skipped.",
                               entry.left(200), address);
            }
        }
    }

    // A failure stops at that file, but the files saved before it stay, and the next run skips
    // them and goes on from there. For "0A1B/01234567.def" the device type is "0A1B", the name
    // "01234567.def" and the number given to checkFile "01234567".
    for (const QString& relative : qAsConst(files)) {
        const QString deviceType = relative.left(4);
        const QString name = relative.mid(5);
        const QString localPath = cache + relative;
        // What the cache holds stays as it is.
        if (QFileInfo::exists(localPath))
            continue;
        if (!QDir().mkpath(cache + deviceType)) {
            finish(false, tr("Nepodařilo se vytvořit adresář: %1.").arg(localPath));
            return;
        }
        const QString address = store + relative;
        const Fetched file = fetch(manager, QUrl(address), PLCDefFile::MaxFileSize);
        // Starts with the download error. When the download failed, checkFile is not called, so
        // that text is what the log gets.
        QString why = file.error;
        // An error page or a cut-off body never lands in the cache.
        if (!file.ok || !PLCDefFile::checkFile(file.body, deviceType, name.left(8), &why)) {
            logger()->error("The definition file \"%1\" cannot be downloaded: %2", address, why);
            finish(false, downloadFailed.arg(address));
            return;
        }
        if (!PLCDefFile::saveToCache(deviceType, file.body, name, logger())) {
            finish(false, tr("Nepodařilo se otevřít soubor \"%1\" pro zápis.").arg(localPath));
            return;
        }
    }
    finish(true, tr("Aktualizace definičních souborů byla úspěšně dokončena."));
}
