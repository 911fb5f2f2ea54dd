#pragma once

#include "DBMSys.h"
#include "VerStamp.h"

#include <log4qt/classlogger.h>

#include <QApplication>
#include <QStringList>

#include <memory>

class QLockFile;

namespace Log4Qt {
class Appender;
}

// The application object. For the whole run it owns the model of the local
// database and the program's version stamp. init() sets up logging, the style
// and the style sheet, opens the local database (made from the shipped empty
// one on first start), creates the definition-file directory and brings the
// database up to the program's version; when it fails the program must not
// start.
class KelmarisApp : public QApplication
{
    Q_OBJECT
    LOG4QT_DECLARE_QCLASS_LOGGER

public:
    KelmarisApp(int& argc, char** argv);
    ~KelmarisApp() override;

    static KelmarisApp* instance() { return static_cast<KelmarisApp*>(QCoreApplication::instance()); }

    // Start-up in order; false: the program must not start (the reason is
    // logged, and written to stderr as well).
    bool init();

    // Runs one statement on the default connection; a failure is logged at
    // error level with the statement and gives false.
    bool execSql(const QString& sql);

    // Brings the database to the program's version, one transaction per pass
    // of upgrade steps; false when the database is newer than the program,
    // when a step fails or when no step applies to its version.
    bool upgradeDatabase();

    const DBMSys& dbm() const { return m_dbm; }
    const VerStamp& verStamp() const { return m_verStamp; }

    // The program version's parts, from the version stamp.
    void programVersion(int* version) const;

    // The settings keys of table layouts that a schema change makes stale.
    static QStringList staleLayoutKeys()
    {
        return {QStringLiteral("PLCOpenDlg_TableView"), QStringLiteral("PLCOpenDataDlg_TableView")};
    }
    // Where an update saves the installer it downloads; removed at start-up.
    static QString staleInstallerPath();
    // The statements that create the indexes the program relies on, when they
    // are missing; run after every successful upgrade check.
    static QStringList indexStatements();
    // The lock that keeps a second program off the data directory.
    static QString lockFilePath();

protected:
    void initLogging();
    void loadStyleSheets();
    bool openDatabase();

private:
    // One program per data directory; a lock left by a program that is gone
    // is taken over.
    bool lockDataDirectory();
    // Whether the database takes a write lock (and gives it back unused).
    bool checkWritable();
    // Copies the shipped empty database when the data directory has none.
    bool provideDatabaseFile(const QString& databasePath);
    // Steps of one upgrade pass on `version`; false when a statement failed.
    bool runUpgradeSteps(int* version, QStringList& settingsKeysToRemove);
    bool ensureIndexes();

    DBMSys m_dbm;
    VerStamp m_verStamp;
    bool m_dbmLoaded = false;
    std::unique_ptr<QLockFile> m_lock;
    QString m_lockPath;
    Log4Qt::Appender* m_fileAppender = nullptr;   // owned by the root logger
    Log4Qt::Appender* m_stderrAppender = nullptr; // during init only
};
