// The updates against the simulator's web store: the quiet version check at
// start-up (the status-bar notice only for a valid, newer version; nothing
// without an address), the update command (check, download with its progress
// dialog, saving and starting the installer through a recording launcher) and
// the download of the definition files the cache lacks.

#include "AppLocations.h"
#include "AppSettings.h"
#include "AppTestMain.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "PLCDefFile.h"
#include "PlcSimWebStore.h"
#include "ProcessLauncher.h"
#include "PromptRecorder.h"

#include <QDirIterator>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

constexpr int WatchdogMs = 60000;
const QString kVersionPath = QStringLiteral("/KelmarisUpdate/KelmarisVer.txt");

const QString kInstallerPath = QStringLiteral("/KelmarisUpdate/Kelmaris.msi.");

QLabel* notice(MainWindow& w)
{
    return w.statusBar()->findChild<QLabel*>(QStringLiteral("UpdateAvailable"));
}

// Records the command lines the program would start.
class RecordingLauncher : public ProcessLauncher
{
public:
    RecordingLauncher() { m_previous = ProcessLauncher::setCurrent(this); }
    ~RecordingLauncher() override { ProcessLauncher::setCurrent(m_previous); }

    bool startDetached(const QString& commandLine) override
    {
        commands.append(commandLine);
        return starts;
    }

    QStringList commands;
    bool starts = true;

private:
    ProcessLauncher* m_previous = nullptr;
};

// A definition file as the store holds it: scrambled, naming itself and its
// device type.
QByteArray defFile(const QString& deviceType, const QString& baseName)
{
    return encrypt(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<KELMARIS fileName=\"%1\" device=\"%2\" version=\"1\"/>\n")
                       .arg(baseName, deviceType)
                       .toUtf8());
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files under `dir`, relative to it, but the settings.
QSet<QString> filesUnder(const QString& dir)
{
    QSet<QString> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(dir).relativeFilePath(it.next());
        if (!file.startsWith(QLatin1String("config/")))
            files.insert(file);
    }
    return files;
}

} // namespace

class TestAppUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quietCheck_data();
    void quietCheck();
    void quietCheckStalled();
    void noAddressNoRequest();
    void settingsAddress();

    void commandNoNewerVersion_data();
    void commandNoNewerVersion();
    void commandInstalls_data();
    void commandInstalls();
    void commandCancelled();
    void commandEmptyInstaller();
    void commandWindowClosedMidDownload();

    void defFilesDownload();
    void defFilesBadBody();

private:
    // A shown window whose quiet check has been answered (by a 404) and
    // whose requests are forgotten.
    std::unique_ptr<MainWindow> settledWindow();
    // The store's tree: two device directories, a nested directory and a
    // stray file; the first file is already in the cache (with other bytes).
    void setUpDefFileStore();

    PlcSimWebStore mStore;
    QTemporaryDir mTemp;
    std::unique_ptr<QTemporaryDir> mStoreDir;
};

void TestAppUpdate::initTestCase()
{
    QVERIFY(mStore.listen());
}

void TestAppUpdate::init()
{
    // The installer lands in the temporary directory: one of this test's own.
    QVERIFY(mTemp.isValid());
    qputenv("TMPDIR", mTemp.path().toLocal8Bit());
    QFile::remove(mTemp.filePath(QStringLiteral("Kelmaris.msi")));
    mStore.clearResponses();
    mStore.clearRequests();
    appSettings.clear();
    qputenv("KELMARIS_UPDATE_URL", QStringLiteral("http://127.0.0.1:%1").arg(mStore.port()).toLatin1());
}

void TestAppUpdate::cleanup()
{
    qunsetenv("KELMARIS_UPDATE_URL");
}

void TestAppUpdate::quietCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("shown");
    QTest::newRow("same version") << 200 << QByteArray("1.1.0.1") << false;
    QTest::newRow("newer") << 200 << QByteArray("1.1.0.2") << true;
    QTest::newRow("newer major") << 200 << QByteArray("2.0.0.0") << true;
    QTest::newRow("older") << 200 << QByteArray("1.0.9.9") << false;
    QTest::newRow("three parts") << 200 << QByteArray("1.1.2") << false;
    QTest::newRow("not a number") << 200 << QByteArray("1.1.x.2") << false;
    QTest::newRow("empty") << 200 << QByteArray() << false;
    QTest::newRow("not found") << 404 << QByteArray("1.1.0.2") << false;
}

void TestAppUpdate::quietCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, shown);
    mStore.setResponse(kVersionPath, status, body);

    MainWindow w;
    // Answered and handled: the reply is gone again.
    QTRY_VERIFY_WITH_TIMEOUT(!mStore.requests().isEmpty() && w.findChild<QNetworkAccessManager*>() &&
                                 w.findChildren<QNetworkReply*>().isEmpty(),
                             WatchdogMs);
    QCOMPARE(mStore.requests(), QStringList({kVersionPath}));
    QCOMPARE(bool(notice(w)), shown);
    if (shown) {
        QCOMPARE(notice(w)->text(), QStringLiteral("Je k dispozici aktualizace aplikace"));
        QCOMPARE(notice(w)->width(), 200);
        QCOMPARE(notice(w)->toolTip(),
                 QStringLiteral("<p>Nová verze aplikace Kelmaris je připravena k aktualizaci.</br><center>Aktuální "
                                "verze: 1.1.0.1</center><center>Nová verze: <b>%1</b></center>")
                     .arg(QString::fromLatin1(body)));
    }
}

// A store that never answers: the check gives up after its time-out without
// a word and leaves no request behind.
void TestAppUpdate::quietCheckStalled()
{
    mStore.setStall(kVersionPath);
    const int previous = MainWindow::versionCheckTimeoutMs();
    MainWindow::setVersionCheckTimeoutMs(300);
    auto restore = qScopeGuard([previous] { MainWindow::setVersionCheckTimeoutMs(previous); });

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(!mStore.requests().isEmpty() && w.findChild<QNetworkAccessManager*>(), WatchdogMs);
    // Well within the default time-out: the shortened one ended the request.
    QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<QNetworkReply*>().isEmpty(), 15000);
    QCOMPARE(mStore.requests(), QStringList({kVersionPath}));
    QVERIFY(!notice(w));
}

void TestAppUpdate::noAddressNoRequest()
{
    qunsetenv("KELMARIS_UPDATE_URL");
    mStore.setResponse(kVersionPath, 200, "9.9.9.9");
    MainWindow w;
    QTest::qWait(500);
    QVERIFY(!w.findChild<QNetworkAccessManager*>());
    QVERIFY(mStore.requests().isEmpty());
    QVERIFY(MainWindow::updateBaseUrl().isEmpty());
}

// Without the variable the setting gives the address; the definition-file
// store's address comes from its own setting.
void TestAppUpdate::settingsAddress()
{
    qunsetenv("KELMARIS_UPDATE_URL");
    appSettings.setValue(QStringLiteral("updateUrl"), QStringLiteral("http://127.0.0.1:%1/").arg(mStore.port()));
    appSettings.setValue(QStringLiteral("defFilesUrl"), mStore.baseUrl());
    QCOMPARE(MainWindow::updateBaseUrl(), QStringLiteral("http://127.0.0.1:%1/KelmarisUpdate/").arg(mStore.port()));
    mStore.setResponse(kVersionPath, 200, "1.2.0.0");
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(notice(w), WatchdogMs);
    QCOMPARE(PLCDefFile::webUrl(), mStore.baseUrl());
}

std::unique_ptr<MainWindow> TestAppUpdate::settledWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->show();
    MainWindow* window = w.get();
    if (!QTest::qWaitFor(
            [&] {
                return !mStore.requests().isEmpty() && window->findChild<QNetworkAccessManager*>() &&
                       window->findChildren<QNetworkReply*>().isEmpty();
            },
            WatchdogMs))
        return nullptr;
    mStore.clearRequests();
    return w;
}

// No newer version, a version file that is none and a failed request: the
// same box; no address at all: a warning that says so, never that no newer
// version exists. No download starts.
void TestAppUpdate::commandNoNewerVersion_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("address");
    QTest::newRow("same version") << 200 << QByteArray("1.1.0.1") << true;
    QTest::newRow("three parts") << 200 << QByteArray("1.2.0") << true;
    QTest::newRow("not a number") << 200 << QByteArray("1.1.x.2") << true;
    QTest::newRow("not found") << 404 << QByteArray("1.2.0.0") << true;
    QTest::newRow("no address") << 200 << QByteArray("1.2.0.0") << false;
}

void TestAppUpdate::commandNoNewerVersion()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, address);
    auto w = settledWindow();
    QVERIFY(w);
    mStore.setResponse(kVersionPath, status, body);
    if (!address)
        qunsetenv("KELMARIS_UPDATE_URL");
    RecordingLauncher launcher;
    {
        PromptRecorder prompts;
        prompts.expectMessage(address ? QStringLiteral("^Novější verze aplikace není k dispozici\\.$")
                                      : QStringLiteral("^Adresa serveru aktualizací není nastavena\\.$"));
        w->onAppUpdate();
        QVERIFY(prompts.allAnswered());
        QCOMPARE(prompts.prompts().first().icon, address ? QMessageBox::Information : QMessageBox::Warning);
    }
    QCOMPARE(mStore.requests(), address ? QStringList({kVersionPath}) : QStringList());
    QVERIFY(!w->installerProgress());
    QVERIFY(w->isVisible());
    QVERIFY(launcher.commands.isEmpty());
}

// A newer version: the installer of the window's language is downloaded
// under its progress dialog, saved and started with the installer's command
// line, and the window closes. An installer that does not start keeps the
// window open with the command line in the message.
void TestAppUpdate::commandInstalls_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("abort");
    const QString cs = QStringLiteral("Probíhá nahrávání nové verze aplikace");
    QTest::newRow("cs, started") << QStringLiteral("cs") << true << cs << QStringLiteral("Přerušit");
    // The shipped English translation.
    QTest::newRow("en, started") << QStringLiteral("en") << true
                                 << QStringLiteral("Downloading the new application version") << QStringLiteral("Abort");
    QTest::newRow("cs, start fails") << QStringLiteral("cs") << false << cs << QStringLiteral("Přerušit");
}

void TestAppUpdate::commandInstalls()
{
    QFETCH(QString, language);
    QFETCH(bool, starts);
    QFETCH(QString, label);
    QFETCH(QString, abort);
    auto w = settledWindow();
    QVERIFY(w);
    w->setIsoLocale(language);
    mStore.setUpdateVersion(QStringLiteral("1.1.0.2"));
    RecordingLauncher launcher;
    launcher.starts = starts;

    const QString installer = mTemp.filePath(QStringLiteral("Kelmaris.msi"));
    const QString command = QStringLiteral("msiexec.exe /i%1 /passive TARGETDIR=\"%2\"")
                                .arg(installer, AppLocations::dataDir());
    PromptRecorder prompts;
    if (!starts)
        prompts.expectMessage(
            QLatin1Char('^') +
            QRegularExpression::escape(QStringLiteral("Instalační program se nepodařilo spustit.\n\nPopis chyby: ") +
                                       command) +
            QLatin1Char('$'));
    w->onAppUpdate();
    QPointer<QProgressDialog> progress = w->installerProgress();
    QVERIFY(progress);
    QVERIFY(!progress->parent());
    QCOMPARE(progress->labelText(), label);
    const QList<QPushButton*> buttons = progress->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), abort);

    QTRY_VERIFY_WITH_TIMEOUT(!w->installerReply() && progress.isNull(), WatchdogMs);
    QCOMPARE(mStore.requests(), QStringList({kVersionPath, kInstallerPath + language}));
    QCOMPARE(launcher.commands, QStringList({command}));
    QCOMPARE(readFile(installer),
             QByteArrayLiteral("Kelmaris installer stand-in, version 1.1.0.2, language ") + language.toLatin1() + '\n');
    QVERIFY(prompts.allAnswered());
    QCOMPARE(w->isVisible(), !starts);
}

// Cancelling the download: the error box, nothing saved or started, the
// window stays; while the download runs the command does nothing.
void TestAppUpdate::commandCancelled()
{
    auto w = settledWindow();
    QVERIFY(w);
    mStore.setUpdateVersion(QStringLiteral("1.1.0.2"));
    mStore.setStall(kInstallerPath + QStringLiteral("cs"));
    RecordingLauncher launcher;
    PromptRecorder prompts;

    w->onAppUpdate();
    QPointer<QProgressDialog> progress = w->installerProgress();
    QVERIFY(progress);
    QTRY_COMPARE_WITH_TIMEOUT(mStore.requests().size(), 2, WatchdogMs);
    w->onAppUpdate();
    QCOMPARE(w->installerProgress(), progress.data());

    prompts.expectMessage(QStringLiteral("^Chyba nahrávání nové verze aplikace\\.$"));
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    QVERIFY(!w->installerReply());
    QTRY_VERIFY_WITH_TIMEOUT(progress.isNull(), WatchdogMs);
    QCOMPARE(mStore.requests().size(), 2);
    QVERIFY(launcher.commands.isEmpty());
    QVERIFY(!QFile::exists(mTemp.filePath(QStringLiteral("Kelmaris.msi"))));
    QVERIFY(w->isVisible());
}

// An empty installer: nothing saved, started or shown.
void TestAppUpdate::commandEmptyInstaller()
{
    auto w = settledWindow();
    QVERIFY(w);
    mStore.setUpdateVersion(QStringLiteral("1.1.0.2"));
    mStore.setResponse(kInstallerPath + QStringLiteral("cs"), 200, QByteArray());
    RecordingLauncher launcher;
    PromptRecorder prompts;
    w->onAppUpdate();
    QVERIFY(w->installerProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!w->installerReply() && !w->installerProgress(), WatchdogMs);
    QCOMPARE(mStore.requests().size(), 2);
    QCOMPARE(prompts.count(), 0);
    QVERIFY(launcher.commands.isEmpty());
    QVERIFY(!QFile::exists(mTemp.filePath(QStringLiteral("Kelmaris.msi"))));
    QVERIFY(w->isVisible());
}

// Closing the window while the installer downloads ends the download without
// a word; no dialog is left behind.
void TestAppUpdate::commandWindowClosedMidDownload()
{
    auto w = settledWindow();
    QVERIFY(w);
    mStore.setUpdateVersion(QStringLiteral("1.1.0.2"));
    mStore.setStall(kInstallerPath + QStringLiteral("cs"));
    RecordingLauncher launcher;
    PromptRecorder prompts;
    w->onAppUpdate();
    QPointer<QProgressDialog> progress = w->installerProgress();
    QVERIFY(progress);
    QTRY_COMPARE_WITH_TIMEOUT(mStore.requests().size(), 2, WatchdogMs);
    QVERIFY(w->close());
    QVERIFY(progress.isNull());
    QVERIFY(!w->installerReply());
    QTest::qWait(100);
    QCOMPARE(prompts.count(), 0);
    QVERIFY(launcher.commands.isEmpty());
    w.reset();
}

void TestAppUpdate::setUpDefFileStore()
{
    mStoreDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mStoreDir->isValid());
    const QString root = mStoreDir->path();
    QVERIFY(writeFile(root + QStringLiteral("/1F40/02050703.def"), defFile(QStringLiteral("1F40"), QStringLiteral("02050703"))));
    QVERIFY(writeFile(root + QStringLiteral("/1F40/02050704.def"), defFile(QStringLiteral("1F40"), QStringLiteral("02050704"))));
    QVERIFY(writeFile(root + QStringLiteral("/1F40/readme.txt"), "not a definition file\n"));
    QVERIFY(writeFile(root + QStringLiteral("/1F40/sub/12345678.def"), defFile(QStringLiteral("1F40"), QStringLiteral("12345678"))));
    QVERIFY(writeFile(root + QStringLiteral("/2A00/11112222.def"), defFile(QStringLiteral("2A00"), QStringLiteral("11112222"))));
    mStore.setRootDir(root);

    // The store's own page: a self link, traversal and nested entries, and a
    // file listed again in its directory.
    mStore.setResponse(QStringLiteral("/DefFiles/"), 200,
                       "<html><body>\n"
                       "<a href=\"/DefFiles/\">.</a>\n"
                       "<a href=\"/DefFiles/1F40/\">1F40/</a>\n"
                       "<a href=\"/DefFiles/2A00/\">2A00/</a>\n"
                       "<a href=\"/DefFiles/2A00/11112222.def\">11112222.def</a>\n"
                       "<a href=\"/DefFiles/../../.profile\">x</a>\n"
                       "<a href=\"/DefFiles/1F40/../../../x/12345678.def\">x</a>\n"
                       "<a href=\"/DefFiles/../\">up</a>\n"
                       "<a href=\"/DefFiles/1F40/sub/\">sub</a>\n"
                       "<a href=\"/DefFiles/1F40/sub/12345678.def\">sub</a>\n"
                       "</body></html>\n");

    // The cache holds the first file already, with bytes of its own.
    QVERIFY(QDir(PLCDefFile::cacheDir() + QStringLiteral("1F40")).removeRecursively());
    QVERIFY(QDir(PLCDefFile::cacheDir() + QStringLiteral("2A00")).removeRecursively());
    QVERIFY(writeFile(PLCDefFile::cacheDir() + QStringLiteral("1F40/02050703.def"), "cached copy"));
    PLCDefFile::setWebUrl(mStore.baseUrl());
}

// The crawl takes the device directories and their definition files only;
// a cached file is not asked for; nothing lands outside the cache.
void TestAppUpdate::defFilesDownload()
{
    auto w = settledWindow();
    QVERIFY(w);
    setUpDefFileStore();
    const QSet<QString> before = filesUnder(KelmarisTest::sandboxDir());
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Aktualizace definičních souborů byla úspěšně dokončena\\.$"));
        w->onDownloadDefFilesFromWeb();
    }
    const QSet<QString> requested(mStore.requests().cbegin(), mStore.requests().cend());
    QCOMPARE(requested, QSet<QString>({QStringLiteral("/DefFiles/"), QStringLiteral("/DefFiles/1F40/"),
                                       QStringLiteral("/DefFiles/2A00/"), QStringLiteral("/DefFiles/1F40/02050704.def"),
                                       QStringLiteral("/DefFiles/2A00/11112222.def")}));
    QCOMPARE(mStore.requests().size(), requested.size());

    const QString cache = PLCDefFile::cacheDir();
    const QString prefix = QDir(KelmarisTest::sandboxDir()).relativeFilePath(cache);
    QCOMPARE(filesUnder(KelmarisTest::sandboxDir()) - before,
             QSet<QString>({prefix + QStringLiteral("/1F40/02050704.def"), prefix + QStringLiteral("/2A00/11112222.def")}));
    QCOMPARE(readFile(cache + QStringLiteral("1F40/02050703.def")), QByteArray("cached copy"));
    QCOMPARE(readFile(cache + QStringLiteral("2A00/11112222.def")), defFile(QStringLiteral("2A00"), QStringLiteral("11112222")));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    PLCDefFile::setWebUrl(QString());
}

// A body that is no definition file stops the run with its address; it is
// not saved, what came before stays. Without a store nothing is asked.
void TestAppUpdate::defFilesBadBody()
{
    auto w = settledWindow();
    QVERIFY(w);
    setUpDefFileStore();
    mStore.setResponse(QStringLiteral("/DefFiles/1F40/02050704.def"), 200, "<html>Service unavailable</html>");
    const QString cache = PLCDefFile::cacheDir();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QLatin1Char('^') +
                              QRegularExpression::escape(QStringLiteral("Nepodařilo se stažení souboru: %1.")
                                                             .arg(mStore.baseUrl() + QStringLiteral("1F40/02050704.def"))) +
                              QLatin1Char('$'));
        w->onDownloadDefFilesFromWeb();
        QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
    }
    QVERIFY(!QFile::exists(cache + QStringLiteral("1F40/02050704.def")));
    QVERIFY(QFile::exists(cache + QStringLiteral("2A00/11112222.def")));
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

    mStore.clearRequests();
    PLCDefFile::setWebUrl(QString());
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Adresa serveru definičních souborů není nastavena\\.$"));
        w->onDownloadDefFilesFromWeb();
        QCOMPARE(prompts.prompts().first().icon, QMessageBox::Warning);
    }
    QVERIFY(mStore.requests().isEmpty());
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

KELMARIS_APP_TEST_MAIN(TestAppUpdate)
#include "tst_appupdate.moc"
