#include "KelmarisApp.h"

#include "AppLocations.h"
#include "AppSettings.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "DBValSym.h"
#include "Helpers.h"
#include "PLC.h"

#include <log4qt/appender.h>
#include <log4qt/logger.h>
#include <log4qt/rollingfileappender.h>
#include <log4qt/ttcclayout.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryFile>

#include <cstdio>

namespace {

const char kStyleName[] = "Plastique";
const char kInstallerFileName[] = "Kelmaris.msi";

// The version table: table 0 of the model, columns 0 to 3.
const uint kVersionTable = 0;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Start-up failures are only logged; a user who starts the program from a
// terminal sees them here as well.
class StderrAppender : public Log4Qt::Appender
{
protected:
    void append(const Log4Qt::LoggingEvent& event, const QString&) override
    {
        std::fprintf(stderr, "Kelmaris: %s: %s\n", qPrintable(event.level.toString()),
                     event.message.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

// Version arithmetic on four parts.
int compare(const int* a, const int* b)
{
    return VerStamp::CmpProductVersion(a, b, 4);
}

bool atLeast(const int* v, int major, int minor, int release, int build)
{
    int bound[4];
    return compare(v, VerStamp::CreateVer(major, minor, release, build, bound)) >= 0;
}

bool below(const int* v, int major, int minor, int release, int build)
{
    return !atLeast(v, major, minor, release, build);
}

} // namespace

// The compiled-in resources (style sheets, images) sit in this library's
// archive; naming them here keeps the linker from leaving them out.
static void initResources()
{
    Q_INIT_RESOURCE(kelmaris_resources);
}

KelmarisApp::KelmarisApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    initResources();
    m_verStamp.Load();
    setApplicationName(QString::fromUtf8(m_verStamp.GetItem("ProductName")));
    setOrganizationName(QString::fromUtf8(m_verStamp.GetItem("CompanyName")));
    setApplicationVersion(QString::fromUtf8(m_verStamp.GetItem("ProductVersion")));
    // The launcher entry kelmaris.desktop and the icon every window shows.
    setDesktopFileName(QStringLiteral("kelmaris"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/Images/kelmaris-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/Images/kelmaris-256.png"), QSize(256, 256));
    setWindowIcon(icon);
}

KelmarisApp::~KelmarisApp()
{
    Log4Qt::Logger* root = Log4Qt::Logger::rootLogger();
    if (m_stderrAppender) {
        root->removeAppender(m_stderrAppender);
        delete m_stderrAppender;
    }
    // The database goes before the model it was registered with.
    const QString name = DBMSqlDatabase::defaultName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

bool KelmarisApp::init()
{
    // The data directory holds the register with its passwords: made for the
    // user alone, before the log file makes it.
    const QString dataDir = AppLocations::dataDir();
    if (!QDir(dataDir).exists() && QDir().mkpath(dataDir))
        QFile::setPermissions(dataDir, kOwnerOnly);

    initLogging();

    // Until start-up has succeeded its errors go to stderr too.
    Log4Qt::Logger* root = Log4Qt::Logger::rootLogger();
    if (!m_stderrAppender) {
        m_stderrAppender = new StderrAppender;
        m_stderrAppender->setThreshold(Log4Qt::Level::ERROR_INT);
        root->addAppender(m_stderrAppender);
    }

    const QString levelName = appSettings.value(QStringLiteral("loggerLevel"), QStringLiteral("ERROR")).toString();
    root->setLevel(Log4Qt::Level::fromString(levelName));

    logger()->debug("Application start-up (Version %1)", applicationVersion());
    QString os;
    if (getOSVersion(os))
        logger()->debug("OS Version: %1", os);

    if (QStyle* style = QStyleFactory::create(QLatin1String(kStyleName)))
        setStyle(style);
    else
        logger()->warn("The style \"%1\" is not available; the platform's style is used.", QLatin1String(kStyleName));

    loadStyleSheets();

    bool ok = lockDataDirectory() && openDatabase() && checkWritable();
    if (ok) {
        const QString defFiles = PLC::defFilesDir();
        if (!QDir(defFiles).exists())
            QDir().mkpath(defFiles);
        ok = upgradeDatabase();
    }
    if (ok && !AppLocations::provideCompanyHeader())
        logger()->warn("The company header \"%1\" could not be provided from \"%2\".",
                       AppLocations::companyHeaderFile(), AppLocations::shippedCompanyHeaderFile());
    if (ok && QFile::exists(staleInstallerPath()))
        QFile::remove(staleInstallerPath());

    root->removeAppender(m_stderrAppender);
    delete m_stderrAppender;
    m_stderrAppender = nullptr;
    return ok;
}

void KelmarisApp::initLogging()
{
    Log4Qt::Logger* root = Log4Qt::Logger::rootLogger();
    // A second init (the tests run it again) replaces the log file appender.
    if (m_fileAppender) {
        root->removeAppender(m_fileAppender);
        delete m_fileAppender;
        m_fileAppender = nullptr;
    }
    auto* layout = new Log4Qt::TTCCLayout;
    layout->setDateFormat(QStringLiteral("ISO8601"));
    layout->activateOptions();

    auto* appender = new Log4Qt::RollingFileAppender(layout, AppLocations::logFile(), true);
    appender->setMaxBackupIndex(50);
    appender->setMaximumFileSize(1024 * 1024);
    appender->activateOptions(); // makes the log directory
    m_fileAppender = appender;

    root->addAppender(appender);
    root->setLevel(Log4Qt::Level::INFO_INT);
}

void KelmarisApp::loadStyleSheets()
{
    const QDir dir(QStringLiteral(":/Qss"), QStringLiteral("*.qss"), QDir::Name | QDir::IgnoreCase, QDir::Files);
    QByteArray sheet;
    for (const QString& name : dir.entryList()) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            sheet += file.readAll();
    }
    setStyleSheet(QString::fromUtf8(sheet));
}

bool KelmarisApp::provideDatabaseFile(const QString& databasePath)
{
    if (QFileInfo::exists(databasePath))
        return true;
    const QString shipped = AppLocations::shippedDatabaseFile();
    if (!QFileInfo(shipped).isFile())
        return false;

    // The register keeps controller passwords: the directory is the user's
    // alone and the file is readable by the user only from its first byte on.
    const QFileInfo target(databasePath);
    const QString dirPath = target.absolutePath();
    for (const QString& dir : {AppLocations::dataDir(), dirPath}) {
        if (!QDir(dir).exists()) {
            if (!QDir().mkpath(dir)) {
                logger()->error("The directory \"%1\" cannot be created.", dir);
                return false;
            }
            QFile::setPermissions(dir, kOwnerOnly);
        }
    }

    QFile source(shipped);
    if (!source.open(QIODevice::ReadOnly)) {
        logger()->error("The empty database \"%1\" cannot be read: %2", shipped, source.errorString());
        return false;
    }
    QTemporaryFile copy(dirPath + QStringLiteral("/Kelmaris.db3.XXXXXX")); // made with mode 0600
    if (!copy.open()) {
        logger()->error("The database \"%1\" cannot be created: %2", databasePath, copy.errorString());
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() || copy.write(chunk) != chunk.size()) {
            logger()->error("The database \"%1\" cannot be written: %2", databasePath, copy.errorString());
            return false;
        }
    }
    if (!copy.flush() || !copy.rename(databasePath)) {
        logger()->error("The database \"%1\" cannot be written: %2", databasePath, copy.errorString());
        return false;
    }
    copy.setAutoRemove(false);
    logger()->info("The empty database was copied to \"%1\".", databasePath);
    return true;
}

bool KelmarisApp::openDatabase()
{
    const QString databasePath = AppLocations::databaseFile();
    const QString modelPath = AppLocations::databaseModelFile();

    // The model is read once; a second init (the tests run it again) keeps it.
    if (!m_dbmLoaded) {
        if (!m_dbm.load(modelPath)) {
            logger()->fatal("Loading of the DBM file failed.");
            logger()->error("%1: %2", modelPath, m_dbm.errorString());
            return false;
        }
        m_dbmLoaded = true;
    }

    // A second init (the tests run it again) replaces the connection.
    const QString name = DBMSqlDatabase::defaultName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &m_dbm, name);
    db.setDatabaseName(databasePath);

    // Checked before opening: the driver would create a missing file.
    provideDatabaseFile(databasePath);
    if (!QFileInfo::exists(databasePath)) {
        logger()->fatal("The database file does not exist.");
        return false;
    }
    // SQLite takes an empty file for a new database and would make one of it
    // in place; an empty Kelmaris.db3 is a copy cut short (a full disk), and
    // it stays as it is for the user to see.
    const QFileInfo databaseInfo(databasePath);
    if (databaseInfo.isFile() && databaseInfo.size() == 0) {
        logger()->fatal("The database file \"%1\" is empty (0 bytes); it is left as it is.", databasePath);
        return false;
    }

    // A directory or a file that is no database opens, and fails at the
    // first statement: that statement is part of the opening.
    bool opened = db.open();
    QString errorText = db.lastError().text();
    if (opened) {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            opened = false;
            errorText = probe.lastError().text();
            probe.finish();
            db.close();
        }
    }
    if (!opened) {
        logger()->fatal("Connecting to the database failed.\r\n%1", errorText);
        return false;
    }

    QSqlQuery pragma(db);
    for (const char* statement : {"PRAGMA temp_store = MEMORY", "PRAGMA cache_size = 400000",
                                  "PRAGMA synchronous = NORMAL", "PRAGMA journal_mode = wal"})
        pragma.exec(QLatin1String(statement));
    // Monitoring threads get connections of their own; a cache of 400000
    // pages (up to 1.6 GB) each would be far too much for them.
    DBMSqlDatabase::setPragmas({QStringLiteral("PRAGMA temp_store = MEMORY"),
                                QStringLiteral("PRAGMA cache_size = -16384"),
                                QStringLiteral("PRAGMA synchronous = NORMAL")},
                               name);
    return true;
}

QString KelmarisApp::lockFilePath()
{
    return AppLocations::dataDir() + QStringLiteral("/Kelmaris.lock");
}

bool KelmarisApp::lockDataDirectory()
{
    const QString path = lockFilePath();
    // A second init (the tests run it again) keeps the lock it holds.
    if (m_lock && m_lock->isLocked() && m_lockPath == path)
        return true;
    m_lock.reset();
    auto lock = std::make_unique<QLockFile>(path);
    // A program that runs for hours keeps its lock: only a lock whose
    // process is gone is stale.
    lock->setStaleLockTime(0);
    // The lock names the process by the program file, which is how another
    // start tells a living holder from a reused process id.
    const QString appName = applicationName();
    setApplicationName(QFileInfo(applicationFilePath()).fileName());
    bool locked = lock->tryLock(0);
    qint64 pid = 0;
    QString host;
    QString app;
    auto namesNoProcess = [&] {
        pid = 0;
        return !lock->getLockInfo(&pid, &host, &app) || pid <= 0;
    };
    if (!locked && lock->error() == QLockFile::LockFailedError && namesNoProcess()) {
        // A lock that names no process (left empty or garbled by a power
        // loss or a full disk) belongs to nobody who still runs: a living
        // holder keeps the file itself locked, and then it is not removed.
        // One start at a time takes it over, as QLockFile does a stale one.
        logger()->warn("The lock file \"%1\" names no process; it is taken over.", path);
        QLockFile taking(path + QStringLiteral(".rmlock"));
        if (taking.tryLock(0) && namesNoProcess() && lock->removeStaleLockFile())
            locked = lock->tryLock(0);
        if (!locked)
            namesNoProcess();
    }
    setApplicationName(appName);
    if (!locked) {
        if (lock->error() != QLockFile::LockFailedError)
            logger()->fatal("The lock file \"%1\" cannot be created.", path);
        else if (pid > 0)
            logger()->fatal("Another Kelmaris (process %1) uses the data directory \"%2\".", QString::number(pid),
                            AppLocations::dataDir());
        else
            logger()->fatal("The lock file \"%1\" names no process and cannot be taken over.", path);
        return false;
    }
    m_lock = std::move(lock);
    m_lockPath = path;
    return true;
}

bool KelmarisApp::checkWritable()
{
    // A file that cannot be written opens read-only, reads well and even
    // takes the write lock: only a write shows it, before the first change
    // fails. The header field is written with the value it holds and the
    // transaction rolled back, so nothing changes.
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery query(db);
    const int userVersion =
        query.exec(QStringLiteral("PRAGMA user_version")) && query.next() ? query.value(0).toInt() : 0;
    query.finish();
    bool ok = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (ok)
        ok = query.exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
    const QString error = query.lastError().text();
    query.exec(QStringLiteral("ROLLBACK"));
    if (!ok) {
        logger()->fatal("The database cannot be written.\r\n%1", error);
        return false;
    }
    return true;
}

bool KelmarisApp::execSql(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database());
    if (query.exec(sql))
        return true;
    logger()->error("Error: %1\r\nSQL statement: %2", query.lastError().text(), sql);
    return false;
}

void KelmarisApp::programVersion(int* version) const
{
    m_verStamp.GetProductVersion(version);
}

QString KelmarisApp::staleInstallerPath()
{
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(kInstallerFileName);
}

QStringList KelmarisApp::indexStatements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS [IX_PLCSTRUCT_GROUP_NAME] ON [PLCStruct] ([group], [Name])"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS [IX_PLCSTRUCT_GROUP_DATETIME] ON [PLCStruct] ([group], [DateTime])"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS [IX_PLCSTRUCTGROUP_PLC] ON [PLCStructGroup] ([PLC])"),
    };
}

bool KelmarisApp::ensureIndexes()
{
    for (const QString& statement : indexStatements()) {
        if (!execSql(statement))
            return false;
    }
    return true;
}

bool KelmarisApp::runUpgradeSteps(int* v, QStringList& settingsKeysToRemove)
{
    // Each step tests the version the steps before it left, so that one pass
    // can run several of them.
    if (atLeast(v, 0, 0, 3, 0) && below(v, 0, 0, 4, 2)) {
        v[2] = 4;
        v[3] = 2;
    }
    const int release042[4] = {0, 0, 4, 2};
    if (compare(v, release042) == 0) {
        if (!execSql(QStringLiteral("ALTER TABLE PLC ADD LastLanguage TEXT NOT NULL DEFAULT \"cs-CZ\"")))
            return false;
        v[2] = 5;
        v[3] = 0;
    }
    if (atLeast(v, 0, 0, 5, 0) && below(v, 1, 0, 1, 0)) {
        if (!execSql(QStringLiteral("ALTER TABLE PLC ADD OfferForConnect INTEGER NOT NULL DEFAULT 1")))
            return false;
        VerStamp::CreateVer(1, 0, 1, 0, v);
    }
    if (atLeast(v, 1, 0, 1, 0) && below(v, 1, 0, 1, 3)) {
        // The index is missing in databases of some 1.0.1 builds: dropping
        // only an existing one lets those start.
        if (!execSql(QStringLiteral("DROP INDEX IF EXISTS UQ_PLC_SERIALNUMBER")))
            return false;
        if (!execSql(QStringLiteral("CREATE UNIQUE INDEX UQ_PLC_SERIALNUMBER ON PLC (DeviceType, SerialNumber)")))
            return false;
        v[3] = 3;
    }
    if (atLeast(v, 1, 0, 1, 3) && below(v, 1, 0, 6, 1)) {
        v[2] = 6;
        v[3] = 1;
    }
    if (atLeast(v, 1, 0, 6, 1) && below(v, 1, 0, 6, 2))
        v[3] = 2;
    if (atLeast(v, 1, 0, 6, 2) && below(v, 1, 1, 0, 0)) {
        for (const char* statement : {"ALTER TABLE PLC ADD ConnectionType INTEGER NOT NULL DEFAULT 1",
                                      "ALTER TABLE PLC ADD TecoRouteServer TEXT",
                                      "ALTER TABLE PLC ADD LastTecoRouteUser TEXT",
                                      "ALTER TABLE PLC ADD LastTecoRoutePsw TEXT"}) {
            if (!execSql(QLatin1String(statement)))
                return false;
        }
        v[1] = 1;
        v[2] = 0;
        v[3] = 0;
        settingsKeysToRemove << staleLayoutKeys();
    }
    if (atLeast(v, 1, 1, 0, 0) && below(v, 1, 1, 0, 1))
        v[3] = 1;
    return true;
}

bool KelmarisApp::upgradeDatabase()
{
    QSqlDatabase db = QSqlDatabase::database();
    bool inTransaction = false;
    try {
        int program[4];
        programVersion(program);
        int v[4];
        {
            DBMSqlQuery query(kVersionTable);
            if (!query.find({})) {
                // A database without a version row is taken to be current.
                const DBValSym major(0, program[0]), minor(1, program[1]), release(2, program[2]),
                    build(3, program[3]);
                query.newRec({&major, &minor, &release, &build});
                return ensureIndexes();
            }
            for (uint i = 0; i < 4; ++i)
                v[i] = query.getInt(i);
        }
        if (compare(v, program) > 0) {
            logger()->error("This database needs a higher version of the application. (App. ver.: %1, Db. ver.: %2)",
                            VerStamp::VersionToString(program), VerStamp::VersionToString(v));
            return false;
        }
        while (compare(v, program) < 0) {
            const int before[4] = {v[0], v[1], v[2], v[3]};
            QStringList keysToRemove;
            // One transaction per pass, the version row included: a failing
            // statement leaves the database as the pass found it.
            if (!db.transaction()) {
                logger()->error("Error: %1\r\nSQL statement: BEGIN", db.lastError().text());
                return false;
            }
            inTransaction = true;
            if (!runUpgradeSteps(v, keysToRemove)) {
                db.rollback();
                return false;
            }
            if (compare(v, before) == 0) {
                db.rollback();
                logger()->error("There is no upgrade step for the database version %1.", VerStamp::VersionToString(v));
                return false;
            }
            DBMSqlQuery query(kVersionTable);
            const DBValSym major(0, v[0]), minor(1, v[1]), release(2, v[2]), build(3, v[3]);
            query.updateQuery({&major, &minor, &release, &build}, {});
            query.finish();
            if (!db.commit()) {
                logger()->error("Error: %1\r\nSQL statement: COMMIT", db.lastError().text());
                db.rollback();
                return false;
            }
            inTransaction = false;
            logger()->info("The database was upgraded from version %1 to %2.", VerStamp::VersionToString(before),
                           VerStamp::VersionToString(v));
            for (const QString& key : qAsConst(keysToRemove))
                appSettings.remove(key);
        }
        return ensureIndexes();
    } catch (const DBMSqlError& e) {
        if (inTransaction)
            db.rollback();
        logger()->error(e.text());
        return false;
    }
}
