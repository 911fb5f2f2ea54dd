/*
 * Checks the application's local database in two ways: the template tests work on the database the
 * application starts with, and the upgrade tests build an old one and restart the application on
 * it. startWith() makes a fresh directory, fills the database, points KELMARIS_DATA_DIR at it and
 * calls init(); the test then opens the same file through Db and compares it with the expected
 * text or the shipped database. cleanup() runs after each test and points the application back at
 * its first directory, so the tests share one application instance without sharing an upgraded
 * database. The template tool is tested apart from this, as a separate process fed with altered
 * schema scripts.
 */
#include "AppLocations.h"
#include "AppSettings.h"
#include "AppTestMain.h"
#include "DbFixtures.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBValSym.h"
#include "KelmarisApp.h"
#include "LogCapture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// The local database: the shipped empty one against the model the program
// addresses it by, and the upgrade of databases of every earlier schema era,
// each started through KelmarisApp::init() in a data directory of its own.

using namespace DbFixtures;

namespace {

// Settings written before each start made by startWith(). A successful upgrade is expected to
// remove them, while a start that upgrades nothing or fails must leave them, so their presence
// tells the two apart.
const QStringList kLayoutKeys{QStringLiteral("PLCOpenDlg_TableView"), QStringLiteral("PLCOpenDataDlg_TableView")};

} // namespace

class TestDbUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void templateMatchesModelNumbers();
    void templateNumbersReadBack();
    void templateGroupDeletionCascades();
    void templateToolRefusesBrokenSchemas_data();
    void templateToolRefusesBrokenSchemas();

    void upgrade_data();
    void upgrade();
    void upgradedMatchesTemplate();
    void failedPassChangesNothing();

private:
    // Makes a data directory of its own with a database built from the
    // statements (and the version row when given), the layout keys set, and
    // starts the application in it.
    bool startWith(const QStringList& statements, const QString& version);
    // The data directory in force before the first test, which cleanup() returns to.
    QString m_sandboxData;
    // The database file of the latest startWith() call, which the tests reopen to inspect the
    // outcome.
    QString m_databasePath;
    // Counts the starts, so that each data row gets a directory no earlier one has used.
    int m_case = 0;
};

void TestDbUpgrade::initTestCase()
{
    m_sandboxData = qEnvironmentVariable("KELMARIS_DATA_DIR");
}

void TestDbUpgrade::cleanup()
{
    // Back to the sandbox's own database for the next test.
    if (qEnvironmentVariable("KELMARIS_DATA_DIR") != m_sandboxData) {
        // The variable is set before init(), so that the restart happens with the restored
        // directory. Tests that never called startWith() skip this restart.
        qputenv("KELMARIS_DATA_DIR", m_sandboxData.toLocal8Bit());
        QVERIFY(KelmarisApp::instance()->init());
    }
    // Runs after tests that did not set the keys too, so no layout value carries over into the
    // next test.
    for (const QString& key : kLayoutKeys)
        appSettings.remove(key);
}

// Returns false both when the fixture cannot be built and when init() refuses the database. A test
// expecting a refusal therefore also checks the logged error, which a broken fixture would not
// produce.
bool TestDbUpgrade::startWith(const QStringList& statements, const QString& version)
{
    const QString dataDir = KelmarisTest::sandboxDir() + QStringLiteral("/case-%1").arg(++m_case);
    m_databasePath = dataDir + QStringLiteral("/Data/Kelmaris.db3");
    if (!QDir().mkpath(dataDir + QStringLiteral("/Data")))
        return false;
    {
        // The inner block ends the fixture's connection before init() runs, so the application
        // does not meet a file still held open by the test.
        Db fixture(m_databasePath);
        for (const QString& sql : statements) {
            QString error;
            if (!fixture.exec(sql, &error)) {
                qWarning("fixture: %s: %s", qPrintable(error), qPrintable(sql));
                return false;
            }
        }
        if (!version.isEmpty()) {
            const QStringList parts = version.split(QLatin1Char('.'));
            fixture.exec(QStringLiteral("INSERT INTO DBVersion VALUES (%1)").arg(parts.join(QLatin1String(", "))));
        }
    }
    // The content is arbitrary, since the tests only ask whether the keys exist.
    for (const QString& key : kLayoutKeys)
        appSettings.setValue(key, QByteArray("layout"));
    qputenv("KELMARIS_DATA_DIR", dataDir.toLocal8Bit());
    return KelmarisApp::instance()->init();
}

// The tables and columns carry the numbers the program addresses them by, and
// every column the import writes by name is found under that name.
void TestDbUpgrade::templateMatchesModelNumbers()
{
    const DBMSys& dbm = KelmarisApp::instance()->dbm();
    // The position in each list is the number under test: PLC is table 1, and LastTecoRoutePsw,
    // the last of its sixteen names, is column 15. Inserting or reordering an entry changes the
    // numbers of those that follow.
    const QList<QPair<QString, QStringList>> tables{
        {"DBVersion", {"Major", "Minor", "Release", "Build"}},
        {"PLC",
         {"ID", "DeviceType", "SerialNumber", "Name", "VersionSW", "IP", "Port", "LastUser", "LastPassword", "LastUpdate",
          "LastLanguage", "OfferForConnect", "ConnectionType", "TecoRouteServer", "LastTecoRouteUser",
          "LastTecoRoutePsw"}},
        {"PLCBackup", {"ID", "Name", "Description", "group", "Type", "DataType", "DateTime"}},
        {"PLCMonitoring", {"ID", "Name", "Description", "group"}},
        {"PLCStruct", {"ID", "group", "Name", "DateTime", "Value"}},
        {"PLCStructGroup", {"ID", "PLC", "VersionSW"}},
        {"PLCHistory", {"ID", "group"}},
    };
    // Compared before the loop, so that the table numbers used below exist in the model.
    QCOMPARE(dbm.tableCount(), tables.size());
    for (int t = 0; t < tables.size(); ++t) {
        const TabItem* tab = dbm.getTabItem(uint(t));
        QCOMPARE(tab->Code, tables.at(t).first);
        QStringList names;
        for (uint c = 0; c < tab->ColCount; ++c)
            names << dbm.getColItem(uint(t), c)->Code;
        QCOMPARE(names, tables.at(t).second);
    }

    // The first value is the table number from the list above, so 5 stands for PLCStructGroup and
    // 2 for PLCBackup. These lookups go by name instead of number.
    const QList<QPair<uint, QStringList>> byName{
        {1, {"DeviceType", "SerialNumber", "Name", "VersionSW", "IP", "Port", "LastUser", "LastUpdate", "LastLanguage",
             "ConnectionType", "TecoRouteServer", "LastTecoRouteUser"}},
        {5, {"VersionSW"}},
        {2, {"Name", "Description", "Type", "DataType", "DateTime"}},
        {3, {"Name", "Description"}},
    };
    for (const auto& entry : byName) {
        for (const QString& name : entry.second)
            QVERIFY2(dbm.getColItem(entry.first, name), qPrintable(name));
    }

    // Kinds the SQL layer writes by: identity, date-time, one character, bytes.
    for (uint t = 1; t < 7; ++t)
        QCOMPARE(dbm.getColItem(t, 0u)->Type, DBMEnum::dtIdentity);
    // By the numbers above, the date-time columns are PLC.LastUpdate, PLCBackup.DateTime and
    // PLCStruct.DateTime; the one-character column is PLCBackup.Type, and the bytes are
    // PLCStruct.Value.
    QCOMPARE(dbm.getColItem(1, 9u)->Type, DBMEnum::dtDateTime);
    QCOMPARE(dbm.getColItem(2, 6u)->Type, DBMEnum::dtDateTime);
    QCOMPARE(dbm.getColItem(4, 3u)->Type, DBMEnum::dtDateTime);
    QCOMPARE(dbm.getColItem(2, 4u)->Type, DBMEnum::dtChar);
    QCOMPARE(dbm.getColItem(2, 4u)->Length, 1);
    QCOMPARE(dbm.getColItem(4, 4u)->Type, DBMEnum::dtMemo);
    // The Name columns of PLCBackup and PLCMonitoring must have a positive length in the model.
    QVERIFY(dbm.getColItem(2, 1u)->Length > 0);
    QVERIFY(dbm.getColItem(3, 1u)->Length > 0);
}

// What is written comes back: a 0 in the numeric columns is 0, not an empty
// text; "F" and "P" in the backup type; bytes as bytes; the time as written.
void TestDbUpgrade::templateNumbersReadBack()
{
    // The numbers given to the value objects are column numbers: 6 is Port, 7 LastUser, 11
    // OfferForConnect and 12 ConnectionType. The last two default to 1 in the database, so reading
    // 0 back shows that the written zero was stored and not replaced by the default.
    DBMSqlQuery plc(1);
    const DBValSym type(1, QStringLiteral("1F40")), serial(2, QStringLiteral("00000000")), port(6, 0), user(7, 0),
        offer(11, 0), conn(12, 0);
    const int id = plc.newRecWithIdentity({&type, &serial, &port, &user, &offer, &conn});
    QVERIFY(id > 0);
    const DBQCSym byId(0, DBEnum::Equal, id);
    QVERIFY(plc.find({&byId}));
    QCOMPARE(plc.getString(6), QStringLiteral("0"));
    QCOMPARE(plc.getString(7), QStringLiteral("0"));
    QCOMPARE(plc.getString(11), QStringLiteral("0"));
    QCOMPARE(plc.getString(12), QStringLiteral("0"));
    // LastLanguage was left out of the insert, so this is the column's default. LastPassword was
    // left out too and has no default, so it stays NULL.
    QCOMPARE(plc.getString(10), QStringLiteral("cs-CZ"));
    QVERIFY(plc.isFieldNull(8));

    DBMSqlQuery backup(2);
    // A leap day with milliseconds, so that a loss of the fraction or a shift of the date would
    // show in the text read back below.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    // The type goes in as the character's integer code and must come back as the character 'P',
    // not as its decimal digits.
    const DBValSym name(1, QStringLiteral("Záloha")), group(3, 7), kind(4, int('P')), dataType(5, 0),
        time(6, when);
    const int backupId = backup.newRecWithIdentity({&name, &group, &kind, &dataType, &time});
    const DBQCSym byBackup(0, DBEnum::Equal, backupId);
    QVERIFY(backup.find({&byBackup}));
    QCOMPARE(backup.getChar(4), QChar('P'));
    QCOMPARE(backup.getString(5), QStringLiteral("0"));
    QCOMPARE(backup.getString(6), QStringLiteral("2024-02-29 23:59:58.123"));

    DBMSqlQuery value(4);
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty. The trailing space shows whether the value gets trimmed as text.
    const QByteArray bytes("\x00\xff\x10 ", 4);
    const DBValSym vGroup(1, 7), vName(2, QStringLiteral("T_OUT")), vValue(4, bytes);
    const int valueId = value.newRecWithIdentity({&vGroup, &vName, &vValue});
    const DBQCSym byValue(0, DBEnum::Equal, valueId);
    QVERIFY(value.find({&byValue}));
    QCOMPARE(value.getByteArray(4), bytes);
    QVERIFY(value.isFieldNull(3));
}

// Deleting value sets removes their values and owner rows through the model's
// relations, and nothing of the other sets.
void TestDbUpgrade::templateGroupDeletionCascades()
{
    // Three sets are made with two values each, and each set gets a different kind of owner row.
    // The first and third are deleted in one call, so the second shows that the deletion keeps to
    // its condition.
    DBMSqlQuery groups(5);
    const DBValSym plcId(1, 1), version(2, QStringLiteral("02.05.07"));
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids << groups.newRecWithIdentity({&plcId, &version});
    // Inserts a row that carries only the group number. The column is passed in because it
    // differs: 3 in PLCBackup and PLCMonitoring, 1 in PLCHistory.
    auto add = [](uint table, uint groupColumn, int group) {
        DBMSqlQuery q(table);
        const DBValSym g(groupColumn, group);
        q.newRec({&g});
    };
    for (int g : ids) {
        DBMSqlQuery values(4);
        const DBValSym vGroup(1, g), vName(2, QStringLiteral("A")), vName2(2, QStringLiteral("B"));
        values.newRec({&vGroup, &vName});
        values.newRec({&vGroup, &vName2});
    }
    add(2, 3, ids.at(0)); // a backup
    add(3, 3, ids.at(1)); // a monitoring
    add(6, 1, ids.at(2)); // a history

    // The In condition takes both set numbers at once, leaving out the middle one.
    const DBQCSym doomed(0, DBEnum::In, QVariantList{ids.at(0), ids.at(2)});
    QVERIFY(groups.deleteRecCascade(0, {&doomed}) > 0);

    // Counts the rows whose given column equals the value, so 0 means that nothing refers to the
    // set any more.
    auto count = [](uint table, uint column, int value) {
        DBMSqlQuery q(table);
        const DBQCSym c(column, DBEnum::Equal, value);
        return q.getCount({&c});
    };
    // Table 5 column 0 is the set's own ID, and table 4 column 1 is the group its values belong
    // to.
    for (int g : {ids.at(0), ids.at(2)}) {
        QCOMPARE(count(5, 0, g), 0);
        QCOMPARE(count(4, 1, g), 0);
    }
    QCOMPARE(count(2, 3, ids.at(0)), 0);
    QCOMPARE(count(6, 1, ids.at(2)), 0);
    // The middle set keeps its own row, both values A and B, and its monitoring row.
    QCOMPARE(count(5, 0, ids.at(1)), 1);
    QCOMPARE(count(4, 1, ids.at(1)), 2);
    QCOMPARE(count(3, 3, ids.at(1)), 1);
}

// The build tool that makes the template from the schema script refuses a
// script that differs from the model, says where, and writes no template.
void TestDbUpgrade::templateToolRefusesBrokenSchemas_data()
{
    // Each row replaces one piece of the schema script by another. An empty "from" leaves the
    // script as it is, and an empty "message" means that the tool must succeed.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");

    QTest::newRow("as shipped") << QString() << QString() << QString();
    QTest::newRow("table missing") << "CREATE TABLE [PLCHistory]" << "CREATE TABLE [PLCHistoryOld]"
                                   << "table 6 (PLCHistory) is missing";
    // The comma before the column is cut as well, so the script stays valid SQL and the tool gets
    // as far as comparing it with the model.
    QTest::newRow("column missing") << ",\n  [LastTecoRoutePsw] TEXT" << QString()
                                    << "PLC.LastTecoRoutePsw (table 1, column 15) is missing";
    // The PLC column is part of the search text because VersionSW also occurs in the PLC table,
    // and the text has to match in one place only.
    QTest::newRow("column renamed") << "[PLC] INTEGER NOT NULL,\n  [VersionSW]" << "[PLC] INTEGER NOT NULL,\n  [SWVersion]"
                                    << "PLCStructGroup.VersionSW (table 5, column 2): the database has SWVersion there";
    QTest::newRow("columns reordered") << "[DateTime] TEXT,\n  [Value] BLOB" << "[Value] BLOB,\n  [DateTime] TEXT"
                                       << "PLCStruct.DateTime (table 4, column 3): the database has Value there";
    QTest::newRow("number as real") << "[Port] INTEGER," << "[Port] REAL,"
                                    << "PLC.Port (table 1, column 6): declared REAL, but a number needs INTEGER";
    QTest::newRow("bytes as integer") << "[Value] BLOB" << "[Value] INTEGER"
                                      << "PLCStruct.Value (table 4, column 4): declared INTEGER, but bytes need BLOB "
                                         "or TEXT";
    // PLCBackup begins with the same four columns, so the search text runs on to the closing
    // bracket, which follows [group] directly only in PLCMonitoring.
    QTest::newRow("identity without key")
        << "[ID] INTEGER PRIMARY KEY AUTOINCREMENT,\n  [Name] TEXT,\n  [Description] TEXT,\n  [group] INTEGER NOT "
           "NULL\n);"
        << "[ID] INTEGER,\n  [Name] TEXT,\n  [Description] TEXT,\n  [group] INTEGER NOT NULL\n);"
        << "PLCMonitoring.ID (table 3, column 0): declared INTEGER, but an identity column must be INTEGER PRIMARY KEY";
}

void TestDbUpgrade::templateToolRefusesBrokenSchemas()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);

    const QString source = QString::fromUtf8(KELMARIS_SOURCE_TREE) + QStringLiteral("/data/db/");
    QFile shipped(source + QStringLiteral("schema.sql"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(shipped.readAll());
    if (!from.isEmpty()) {
        // With no match the tool would get an unaltered script, and with several replace() would
        // change them all, so the expected message would no longer fit. A reworded schema.sql
        // therefore fails here first.
        QCOMPARE(script.count(from), 1);
        script.replace(from, to);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile broken(dir.filePath(QStringLiteral("schema.sql")));
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(script.toUtf8()) > 0);
    // Closing writes out buffered data before the tool reads the file.
    broken.close();

    const QString output = dir.filePath(QStringLiteral("Kelmaris.db3"));
    QProcess tool;
    // The arguments are the altered script, the shipped model, the file to create and the version.
    tool.start(QString::fromUtf8(KELMARIS_DBTEMPLATE),
               {broken.fileName(), source + QStringLiteral("KELMARIS_DBM_CS.xml"), output, QStringLiteral("1.1.0.1")});
    // False if the tool cannot be started or runs longer than a minute.
    QVERIFY(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    // Checked ahead of the exit code, which means something only after a normal exit.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    if (message.isEmpty()) {
        QVERIFY2(tool.exitCode() == 0, qPrintable(err));
        QVERIFY(QFile::exists(output));
        return;
    }
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY2(err.startsWith(QStringLiteral("The database made from %1 does not match the model").arg(broken.fileName())),
             qPrintable(err));
    // The leading line break with two spaces and the trailing line break make the message match a
    // whole line, so a longer message that merely contains the text does not pass.
    QVERIFY2(err.contains(QStringLiteral("\n  ") + message + QLatin1Char('\n')), qPrintable(err));
    QVERIFY(!QFile::exists(output));
    // A refusal must not leave the output's .tmp companion behind either.
    QVERIFY(!QFile::exists(output + QStringLiteral(".tmp")));
}

// A row gives the starting schema and version, then what is expected of the start, the stored
// version, the layout keys and the log. When "after" equals the starting version, nothing was
// upgraded and the keys stay.
void TestDbUpgrade::upgrade_data()
{
    QTest::addColumn<int>("era");
    QTest::addColumn<QString>("version"); // empty: no version row
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("keysLeft");
    QTest::addColumn<QString>("error"); // the error logged, when one is

    QTest::newRow("0.0.3.0") << int(Era0030) << "0.0.3.0" << true << "1.1.0.1" << false << QString();
    // Same schema as the row above under a later version number, so both versions have to lead
    // through the same changes.
    QTest::newRow("0.0.4.2") << int(Era0030) << "0.0.4.2" << true << "1.1.0.1" << false << QString();
    QTest::newRow("0.0.5.0") << int(EraLanguage) << "0.0.5.0" << true << "1.1.0.1" << false << QString();
    QTest::newRow("1.0.1.0") << int(EraOffer) << "1.0.1.0" << true << "1.1.0.1" << false << QString();
    // Here the index the upgrade replaces does not exist, and the result must still have the
    // shipped indexes.
    QTest::newRow("1.0.1.0 without the unique index")
        << int(EraOfferNoIndex) << "1.0.1.0" << true << "1.1.0.1" << false << QString();
    QTest::newRow("1.0.7.5") << int(EraIndexBoth) << "1.0.7.5" << true << "1.1.0.1" << false << QString();
    QTest::newRow("1.1.0.1") << int(EraRelay) << "1.1.0.1" << true << "1.1.0.1" << true << QString();
    QTest::newRow("1.1.0.2, newer than the program")
        << int(EraRelay) << "1.1.0.2" << false << "1.1.0.2" << true
        << "This database needs a higher version of the application. (App. ver.: 1.1.0.1, Db. ver.: 1.1.0.2)";
    QTest::newRow("0.0.2.0, no step") << int(Era0030) << "0.0.2.0" << false << "0.0.2.0" << true
                                      << "There is no upgrade step for the database version 0.0.2.0.";
    // Without a version row the start succeeds and the program's version is stored. The keys stay,
    // so this does not count as an upgrade.
    QTest::newRow("empty version table") << int(EraRelay) << QString() << true << "1.1.0.1" << true << QString();
}

void TestDbUpgrade::upgrade()
{
    QFETCH(int, era);
    QFETCH(QString, version);
    QFETCH(bool, result);
    QFETCH(QString, after);
    QFETCH(bool, keysLeft);
    QFETCH(QString, error);

    // Created before the start, so that errors logged during init() are captured.
    LogCapture log(Log4Qt::Level::ERROR_INT);
    QCOMPARE(startWith(eraStatements(Era(era)), version), result);
    if (error.isEmpty())
        QCOMPARE(log.errors(), QStringList());
    else
        QCOMPARE(log.errors(), QStringList({error}));

    Db db(m_databasePath);
    // Joins the four numbers with dots. Comparing with a one-element list also requires that
    // DBVersion holds exactly one row.
    QCOMPARE(db.rows(QStringLiteral("SELECT Major || '.' || Minor || '.' || Release || '.' || Build FROM DBVersion")),
             QStringList({after}));
    for (const QString& key : kLayoutKeys)
        QCOMPARE(appSettings.contains(key), keysLeft);
    // Both rows of the fixture must still be there, whether the start succeeded or was refused.
    QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM PLC")), QStringList({"2"}));
    // A refused database keeps its old schema, so only an accepted one is compared with the
    // shipped file. The column comparison includes the order, which the numbered access depends
    // on.
    if (result) {
        Db shipped(AppLocations::shippedDatabaseFile());
        QCOMPARE(db.columns(QStringLiteral("PLC")), shipped.columns(QStringLiteral("PLC")));
        QCOMPARE(db.indexes(), shipped.indexes());
    }
}

// An old database, brought forward in one pass, is the shipped one in all
// that matters: the register's column definitions, the values a new row
// gets, the indexes. Its rows read as the upgrade defines them, and the
// serial number is unique per device type only.
void TestDbUpgrade::upgradedMatchesTemplate()
{
    LogCapture log(Log4Qt::Level::INFO_INT);
    appSettings.setValue(QStringLiteral("loggerLevel"), QStringLiteral("INFO"));
    const bool started = startWith(eraStatements(Era0030), QStringLiteral("0.0.3.0"));
    // Removed before the check, because QVERIFY leaves the function on failure and the setting
    // would stay for later tests.
    appSettings.remove(QStringLiteral("loggerLevel"));
    QVERIFY(started);
    QVERIFY(log.contains(QStringLiteral("The database was upgraded from version 0.0.3.0 to 1.1.0.1.")));
    QCOMPARE(log.countStartingWith(QStringLiteral("The database was upgraded")), 1);

    Db db(m_databasePath);
    Db shipped(AppLocations::shippedDatabaseFile());
    QCOMPARE(db.columnDefinitions(QStringLiteral("PLC")), shipped.columnDefinitions(QStringLiteral("PLC")));
    QCOMPARE(db.indexes(), shipped.indexes());

    // The two old rows take the defaults of the added columns, while TecoRouteServer has none and
    // reads NULL.
    QCOMPARE(db.rows(QStringLiteral("SELECT LastLanguage, OfferForConnect, ConnectionType, TecoRouteServer FROM PLC")),
             QStringList({"cs-CZ|1|1|NULL", "cs-CZ|1|1|NULL"}));

    // Defaults by the value a new row gets (the shipped copy is not touched:
    // the insert is rolled back).
    const QString insert = QStringLiteral("INSERT INTO PLC (DeviceType, SerialNumber) VALUES ('AAAA', '00000000')");
    const QString select = QStringLiteral("SELECT * FROM PLC WHERE DeviceType = 'AAAA'");
    // This insert is kept, as the file belongs to this test alone.
    QVERIFY(db.exec(insert));
    QVERIFY(shipped.exec(QStringLiteral("BEGIN")));
    QVERIFY(shipped.exec(insert));
    const QStringList newRow = db.rows(select);
    const QStringList shippedRow = shipped.rows(select);
    QVERIFY(shipped.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(newRow.size(), 1);
    // Section 1 onwards drops the ID, which depends on how many rows each database has had.
    // Everything else in the new row must agree.
    QCOMPARE(newRow.first().section(QLatin1Char('|'), 1), shippedRow.first().section(QLatin1Char('|'), 1));

    // One serial number under two device types.
    QString error;
    // The fixture already holds 12345678 under 1F40. The pair with 1F41 is new and accepted, while
    // the next statement repeats an existing pair and must fail.
    QVERIFY2(db.exec(QStringLiteral("INSERT INTO PLC (DeviceType, SerialNumber) VALUES ('1F41', '12345678')"), &error),
             qPrintable(error));
    QVERIFY(!db.exec(QStringLiteral("INSERT INTO PLC (DeviceType, SerialNumber) VALUES ('1F40', '12345678')")));
}

// A pass fails half-way (a relay column is there already): nothing of the
// pass stays, the version and the settings keys are as before, and the
// failing statement is logged.
void TestDbUpgrade::failedPassChangesNothing()
{
    LogCapture log(Log4Qt::Level::ERROR_INT);
    // This era already has TecoRouteServer but not ConnectionType, so adding the server column a
    // second time fails within the pass.
    QVERIFY(!startWith(eraStatements(EraIndexBothWithServer), QStringLiteral("1.0.7.5")));
    // Exactly one error, so a failed pass is not reported a second time. It also gives first()
    // below an entry to return.
    QCOMPARE(log.errors().size(), 1);
    const QString logged = log.errors().first();
    QVERIFY2(logged.startsWith(QLatin1String("Error: duplicate column name: TecoRouteServer")), qPrintable(logged));
    QVERIFY2(logged.endsWith(QLatin1String("\r\nSQL statement: ALTER TABLE PLC ADD TecoRouteServer TEXT")),
             qPrintable(logged));

    Db db(m_databasePath);
    // ConnectionType comes before TecoRouteServer in the shipped column order. Its absence shows
    // that no column added ahead of the failing statement has stayed.
    QVERIFY(!db.columns(QStringLiteral("PLC")).contains(QStringLiteral("ConnectionType")));
    QCOMPARE(db.rows(QStringLiteral("SELECT Major || '.' || Minor || '.' || Release || '.' || Build FROM DBVersion")),
             QStringList({"1.0.7.5"}));
    // The keys go only with a completed upgrade, so a failed one must leave both.
    for (const QString& key : kLayoutKeys)
        QVERIFY(appSettings.contains(key));
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
KELMARIS_APP_TEST_MAIN(TestDbUpgrade)

#include "tst_dbupgrade.moc"
