/*
 * Builds paths by appending fixed suffixes to two root directories, each taken from an environment
 * variable or a fallback. Nothing is cached, so a changed variable shows in the next call. The
 * path functions create nothing; only the two functions that return bool write to disk, and
 * provideCompanyHeader() relies on ensureDataDir() before it copies.
 */
#include "AppLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString cleanDir(const QString& path)
{
    // A relative path is resolved against the current working directory, and ".." is folded as
    // text without following links: /opt/k/bin/../share/kelmaris becomes /opt/k/share/kelmaris.
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath() needs an application object; before one exists, the link to the running
    // executable gives the directory.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString AppLocations::dataDir()
{
    const QString env = qEnvironmentVariable("KELMARIS_DATA_DIR");
    if (!env.isEmpty())
        return cleanDir(env);
    // Named after the product, not the running program: the program, the
    // probe and the tools share one data directory.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return cleanDir(base + QStringLiteral("/Talvex/Kelmaris"));
}

QString AppLocations::shareDir()
{
    const QString env = qEnvironmentVariable("KELMARIS_SHARE_DIR");
    if (!env.isEmpty())
        return cleanDir(env);
    return cleanDir(programDir() + QStringLiteral("/../share/kelmaris"));
}

QString AppLocations::defFilesDir()
{
    return dataDir() + QStringLiteral("/DefFiles");
}

QString AppLocations::logFile()
{
    return dataDir() + QStringLiteral("/Log/log.txt");
}

QString AppLocations::databaseFile()
{
    return dataDir() + QStringLiteral("/Data/Kelmaris.db3");
}

QString AppLocations::companyHeaderFile()
{
    return dataDir() + QStringLiteral("/CompanyHeader.html");
}

QString AppLocations::databaseModelFile()
{
    return shareDir() + QStringLiteral("/Data/KELMARIS_DBM_CS.xml");
}

QString AppLocations::shippedDatabaseFile()
{
    return shareDir() + QStringLiteral("/Data/Kelmaris.db3");
}

QString AppLocations::shippedDefFilesDir()
{
    return shareDir() + QStringLiteral("/DefFiles");
}

QString AppLocations::translationsDir()
{
    return shareDir() + QStringLiteral("/translations");
}

QString AppLocations::shippedCompanyHeaderFile()
{
    return shareDir() + QStringLiteral("/CompanyHeader.html");
}

bool AppLocations::provideCompanyHeader()
{
    const QString target = companyHeaderFile();
    if (QFileInfo::exists(target))
        return true;
    const QString shipped = shippedCompanyHeaderFile();
    // The source is tested first, so that a missing one does not leave a newly made data directory
    // behind.
    if (!QFileInfo(shipped).isFile() || !ensureDataDir())
        return false;
    // QFile::copy never replaces a file; the copy is the user's to edit.
    if (!QFile::copy(shipped, target))
        return false;
    // QFile::copy carries the source's permissions over, so a read-only shipped file would
    // otherwise give a copy its owner cannot edit.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ReadOther);
    return true;
}

bool AppLocations::ensureDataDir()
{
    return QDir().mkpath(dataDir());
}
