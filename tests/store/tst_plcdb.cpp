// The controller record on a copy of the shipped empty database: register
// rows written by real connections to the simulator (directly and through
// the relay), stored languages, failing statements, deletion with every value
// set, loading without a connection, the stored-value writer and the record's
// lifetime.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBMSys.h"
#include "DemoSimSetup.h"
#include "ModelMetaTypes.h"
#include "ModelTestSupport.h"
#include "PLCDb.h"
#include "PLCHistoryListDb.h"
#include "PLCMonitoringDb.h"
#include "PlcSimDefLayout.h"
#include "PlcSimRelayServer.h"
#include "PlcSimulator.h"
#include "StoreTables.h"

#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

namespace {

const QString kName = QStringLiteral("Demo TQ");
const QString kSerial = QStringLiteral("SN-00042");
const QString kDeviceType = QStringLiteral("1F40");
// The version has three parts, while definition files are named with four pairs of digits:
// 02.05.07 goes with 02050703.
const QString kVersion = QStringLiteral("02.05.07");
const QString kServicePassword = QStringLiteral("2222");
const QString kMasterPassword = QStringLiteral("3333");
const QString kRelayUser = QStringLiteral("user");
const QString kRelayPassword = QStringLiteral("secret");
constexpr int TimeoutMs = 2000;

// Runs a statement on the test's database; false (with a warning) on error.
bool exec(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The first column of the first row; an invalid variant when there is none.
QVariant cell(const QString& sql)
{
    // A statement that fails and one that finds nothing both end as an invalid variant, without a
    // warning. Converted with toInt() either reads as 0, so an expected 0 does not by itself prove
    // that the statement ran.
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

// The condition goes in as raw SQL. count("PLC", "[ID] = 3") becomes SELECT count(*) FROM [PLC]
// WHERE [ID] = 3; without a condition the WHERE is left out. Both arguments are replaced in one
// pass, so a percent sign in the condition is not taken for a placeholder.
int count(const QString& table, const QString& where = QString())
{
    return cell(QStringLiteral("SELECT count(*) FROM [%1]%2")
                    .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

// Returns the new row's id, or 0 with a warning when the statement fails. Tests compare the result
// with 0 to see that their preparation worked.
int insert(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return 0;
    }
    return q.lastInsertId().toInt();
}

// The register row of `id`, column name → value (NULL as an invalid variant).
QVariantMap plcRow(int id)
{
    // An id without a row gives an empty map. registerFailure() relies on this: for id 0 it
    // compares two empty maps and so shows that no row has appeared.
    QSqlQuery q(QSqlDatabase::database());
    QVariantMap row;
    if (!q.exec(QStringLiteral("SELECT * FROM [PLC] WHERE [ID] = %1").arg(id)) || !q.next())
        return row;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), q.isNull(i) ? QVariant() : q.value(i));
    return row;
}

// The row is dated 2020, so that an update made by a test shows up as a later time.
// OfferForConnect and ConnectionType are not named and take the table's defaults; the tests below
// read them back as offered and as a direct connection. The relay columns and the password are not
// given either.
int insertPLC(const QString& deviceType, const QString& serial, const QString& version,
              const QString& language = QStringLiteral("cs-CZ"))
{
    return insert(QStringLiteral("INSERT INTO [PLC] ([DeviceType], [SerialNumber], [Name], [VersionSW], [IP], [Port], "
                                 "[LastUser], [LastUpdate], [LastLanguage]) VALUES ('%1', '%2', 'Stored', '%3', "
                                 "'10.0.0.9', 61682, 1, '2020-01-01 10:00:00.000', '%4')")
                      .arg(deviceType, serial, version, language));
}

// A value set of `plc` owned by a row of `ownerTable` ("PLCBackup",
// "PLCMonitoring", "PLCHistory"), holding `values` PLCStruct rows.
int insertValueSet(int plc, const QString& ownerTable, int values, const QString& version = kVersion)
{
    // The group row comes first because both the owner row and the values refer to its id. One
    // call adds one group, one owner row and `values` rows of PLCStruct, which is the basis of the
    // counts in deletePLC().
    const int group =
        insert(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')").arg(plc).arg(version));
    insert(QStringLiteral("INSERT INTO [%1] ([group]) VALUES (%2)").arg(ownerTable).arg(group));
    for (int i = 0; i < values; ++i) {
        insert(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [Value]) VALUES (%1, 'S%2', x'0102')")
                   .arg(group)
                   .arg(i));
    }
    return group;
}

} // namespace

// Runs PLCDb against a simulator in the same process. initTestCase() starts the simulator and
// relay once, init() gives every test a new database file and a reset controller, and cleanup()
// looks for a transaction left open. The definition files written to the application's directory
// are not removed between tests.
class TestPLCDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstConnectionInsertsTheRow();
    void reconnectionUpdatesTheRow();
    void relayColumns();
    void storedLanguage_data();
    void storedLanguage();
    void registerFailure_data();
    void registerFailure();
    void deletePLC_data();
    void deletePLC();
    void loadFromDbFailures();
    void loadFromDb();
    void applyLocale();
    void offerAndList();
    void saveStructValue_data();
    void saveStructValue();
    void saveStructValueLetsErrorsPass();
    void lifetime();

private:
    bool connectDirect(PLCDb& plc, bool remember, bool offer = true);
    bool connectRelay(PLCDb& plc, bool remember, bool offer = true);
    void setValue(const QString& content, const QString& value);
    void cacheDefinitionFile();
    void cacheOlderDefinitionFile();

    // Members are destroyed in reverse order, so mRelay, which is given a pointer to this
    // simulator's engine, goes before mSim does.
    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    QTemporaryDir mDir;
    PlcSimRelayServer mRelay;
    DBMSys mModel;
};

void TestPLCDb::initTestCase()
{
    registerModelMetaTypes();
    // Keeps a definition-file address from the caller's environment out of the test run.
    qunsetenv("KELMARIS_DEFFILES_URL");
    QVERIFY(mSdCard.isValid());
    QVERIFY(mDir.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    QVERIFY(mRelay.start());
    // The user is granted "PLC1" by name. The same name has to be used when the controller is
    // added and again in connectRelay().
    mRelay.addUser(kRelayUser, kRelayPassword, {QStringLiteral("PLC1")});
    mRelay.addController(QStringLiteral("PLC1"), &mSim.engine());

    // The model is loaded before its address is handed to the database layer, and as a member it
    // stays in place for all tests.
    QVERIFY2(mModel.load(AppLocations::databaseModelFile()), qPrintable(AppLocations::databaseModelFile()));
    DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &mModel);
}

void TestPLCDb::init()
{
    // Every test starts from a fresh copy of the shipped empty database.
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    // The connection is closed before its file is removed; otherwise it would go on using the
    // deleted file of the previous test. A new database name takes effect at the next open.
    db.close();
    const QString file = mDir.filePath(QStringLiteral("Kelmaris.db3"));
    // QFile::copy() refuses to overwrite, so the old file has to go first. On the first run there
    // is nothing to remove, and the result is ignored for that reason.
    QFile::remove(file);
    QVERIFY(QFile::copy(AppLocations::shippedDatabaseFile(), file));
    // The copy takes over the permissions of the shipped file, which may be read-only when
    // installed. The tests need to write.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    db.setDatabaseName(file);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));

    PlcSimEngine& engine = mSim.engine();
    // The engine is shared by all tests, so faults and recorded requests of the previous one are
    // dropped. loadFromDb() depends on this when it expects an empty request list.
    engine.clearFaults();
    engine.clearRequests();
    QString error;
    QVERIFY(mLayout.applyIdentification(engine, &error));
    setValue(QStringLiteral("ContentName"), kName);
    setValue(QStringLiteral("ContentSerialNumber"), kSerial);
    setValue(QStringLiteral("ContentPasswordService"), kServicePassword);
    setValue(QStringLiteral("ContentPasswordMasterService"), kMasterPassword);
}

void TestPLCDb::cleanup()
{
    // No test leaves a transaction open.
    QVERIFY(!QSqlDatabase::database().rollback());
}

void TestPLCDb::setValue(const QString& content, const QString& value)
{
    // A failing check returns from this helper only, not from its caller, but the current test is
    // still marked as failed.
    QString error;
    QVERIFY2(mLayout.setContentValue(mSim.engine(), content, value, &error), qPrintable(error));
}

void TestPLCDb::cacheDefinitionFile()
{
    // The directory is named after the device type and the file after the full version, which is
    // where loadFromDb() finds it for a row of 1F40 with 02.05.07. The file is closed when the
    // method returns, so its content is complete before anything reads it.
    const QString dir = AppLocations::defFilesDir() + QStringLiteral("/1F40");
    QVERIFY(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/02050703.def"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(mLayout.storedFile());
}

// The demo file as version 02.05.06, so that history stored under that
// version can be decoded.
void TestPLCDb::cacheOlderDefinitionFile()
{
    QFile demo(qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QByteArray xml = demo.readAll();
    // The name inside the XML and the name of the file written below are changed together to
    // 02050601. If the text were not found, replace() would leave the XML as it is without
    // reporting it.
    xml.replace("fileName=\"02050703\"", "fileName=\"02050601\"");
    PlcSimDefLayout older;
    QString error;
    QVERIFY2(older.load(xml, &error), qPrintable(error));
    const QString dir = AppLocations::defFilesDir() + QStringLiteral("/1F40");
    QVERIFY(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/02050601.def"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(older.storedFile());
}

bool TestPLCDb::connectDirect(PLCDb& plc, bool remember, bool offer)
{
    // `remember` decides whether the password is stored in the register row, `offer` whether the
    // row is marked as offered for connection. The tests read both back from the columns.
    return plc.connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                             TimeoutMs, remember, offer);
}

bool TestPLCDb::connectRelay(PLCDb& plc, bool remember, bool offer)
{
    // Two separate pairs of credentials are passed: the relay's user and password, then the
    // controller's authorization and its password. They end in different columns, which
    // relayColumns() checks.
    return plc.connectTecoRoute(mRelay.url(), kRelayUser, kRelayPassword, QStringLiteral("PLC1"),
                                Enums::aut_MasterService, kMasterPassword, remember, offer);
}

// ---- register ----------------------------------------------------------------------

void TestPLCDb::firstConnectionInsertsTheRow()
{
    PLCDb plc;
    // The spy is attached before connecting, because the id is announced while the connection is
    // being made.
    QSignalSpy idSpy(&plc, &PLCDb::dbIDChanged);
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(connectDirect(plc, false, true));
    QCOMPARE(plc.lastError(), 0);
    QVERIFY(plc.isOnline());
    QCOMPARE(count(QStringLiteral("PLC")), 1);
    const int id = cell(QStringLiteral("SELECT [ID] FROM [PLC]")).toInt();
    QVERIFY(id > 0);
    QCOMPARE(plc.dbID(), uint(id));
    QCOMPARE(idSpy.count(), 1);

    const QVariantMap row = plcRow(id);
    QCOMPARE(row.value("DeviceType").toString(), kDeviceType);
    QCOMPARE(row.value("SerialNumber").toString(), kSerial);
    QCOMPARE(row.value("Name").toString(), kName);
    QCOMPARE(row.value("VersionSW").toString(), kVersion);
    QCOMPARE(row.value("IP").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(row.value("Port").toInt(), int(mSim.port()));
    QCOMPARE(row.value("LastUser").toInt(), int(Enums::aut_Service));
    // The password was not to be remembered, so the column must be NULL; plcRow() gives an invalid
    // variant for that, whereas an empty string would be valid.
    QVERIFY(!row.value("LastPassword").isValid());
    const QDateTime update = QDateTime::fromString(row.value("LastUpdate").toString(), "yyyy-MM-dd hh:mm:ss.zzz");
    // The stored text has millisecond precision, and the margin of 1 ms below the start keeps the
    // comparison from failing on a time cut or rounded at that last digit.
    QVERIFY(update >= before.addMSecs(-1) && update <= QDateTime::currentDateTime());
    QCOMPARE(row.value("LastLanguage").toString(), QStringLiteral("cs-CZ"));
    QCOMPARE(row.value("OfferForConnect").toInt(), 1);
    QCOMPARE(row.value("ConnectionType").toInt(), 1);
    QVERIFY(!row.value("TecoRouteServer").isValid());
    QVERIFY(!row.value("LastTecoRouteUser").isValid());
    QVERIFY(!row.value("LastTecoRoutePsw").isValid());

    // The history list is the stored one; there is no stored history yet.
    auto* history = qobject_cast<PLCHistoryListDb*>(plc.historyList());
    QVERIFY(history);
    // Group 0 stands for no stored history of this controller and version.
    QCOMPARE(history->groupId(), 0);
}

void TestPLCDb::reconnectionUpdatesTheRow()
{
    PLCDb plc;
    QVERIFY(connectDirect(plc, true));
    const int id = int(plc.dbID());
    const QVariantMap first = plcRow(id);
    QCOMPARE(first.value("LastPassword").toString(), kServicePassword);

    // Another controller connected later lists first.
    const int other = insertPLC(QStringLiteral("2A00"), QStringLiteral("SN-7"), kVersion);
    QVERIFY(exec(QStringLiteral("UPDATE [PLC] SET [LastUpdate] = '%1' WHERE [ID] = %2")
                     .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz"))
                     .arg(other)));
    // Times are stored to the millisecond. Without the pause the reconnection could get the same
    // time as the other controller, and the order of the list would no longer be determined.
    QTest::qWait(5);
    {
        DBMSqlQuery list;
        QVERIFY(PLCDb::loadPLCList(list, false));
        QVERIFY(list.next());
        QCOMPARE(list.value(0).toInt(), other);
    }

    // Not remembering the password writes NULL over the stored one.
    PLCDb again;
    QVERIFY(connectDirect(again, false, false));
    // A new object finds the existing row by the controller's identity, so the id is the old one
    // and no third row is added.
    QCOMPARE(again.dbID(), uint(id));
    QCOMPARE(count(QStringLiteral("PLC")), 2);
    const QVariantMap second = plcRow(id);
    QVERIFY(!second.value("LastPassword").isValid());
    QCOMPARE(second.value("OfferForConnect").toInt(), 0);
    // Comparing as text is enough: the format runs from year to millisecond with fixed widths, so
    // alphabetical order is also time order.
    QVERIFY(second.value("LastUpdate").toString() > first.value("LastUpdate").toString());

    DBMSqlQuery list;
    QVERIFY(PLCDb::loadPLCList(list, false));
    QVERIFY(list.next());
    QCOMPARE(list.value(0).toInt(), id);
    // The list returns whole register rows: ID and the fifteen columns named by the INSERT in
    // loadFromDb().
    QCOMPARE(list.record().count(), 16);
    QVERIFY(list.next());
    QCOMPARE(list.value(0).toInt(), other);
    QVERIFY(!list.next());
}

void TestPLCDb::relayColumns()
{
    PLCDb plc;
    QVERIFY(connectRelay(plc, true, false));
    const int id = int(plc.dbID());
    QVariantMap row = plcRow(id);
    QCOMPARE(row.value("ConnectionType").toInt(), 0);
    QCOMPARE(row.value("TecoRouteServer").toString(), mRelay.url());
    QCOMPARE(row.value("LastTecoRouteUser").toString(), kRelayUser);
    QCOMPARE(row.value("LastTecoRoutePsw").toString(), kRelayPassword);
    // For a relay connection there is no address of the controller, so IP holds the word
    // "TecoRoute" and Port is 0.
    QCOMPARE(row.value("IP").toString(), QStringLiteral("TecoRoute"));
    QCOMPARE(row.value("Port").toInt(), 0);
    QCOMPARE(row.value("LastUser").toInt(), int(Enums::aut_MasterService));
    QCOMPARE(row.value("LastPassword").toString(), kMasterPassword);
    QCOMPARE(row.value("OfferForConnect").toInt(), 0);

    // Not remembering: neither password is kept.
    QVERIFY(connectRelay(plc, false));
    // `remember` governs both passwords at once. The relay's user name is not a password and stays
    // stored, as the last check of this group shows.
    row = plcRow(id);
    QVERIFY(!row.value("LastTecoRoutePsw").isValid());
    QVERIFY(!row.value("LastPassword").isValid());
    QCOMPARE(row.value("LastTecoRouteUser").toString(), kRelayUser);

    // A direct connection afterwards clears the relay columns.
    QVERIFY(connectDirect(plc, true));
    // The way of connecting is no part of the identity: the same controller reached directly keeps
    // the row that the relay connection made.
    QCOMPARE(plc.dbID(), uint(id));
    row = plcRow(id);
    QCOMPARE(row.value("ConnectionType").toInt(), 1);
    QVERIFY(!row.value("TecoRouteServer").isValid());
    QVERIFY(!row.value("LastTecoRouteUser").isValid());
    QVERIFY(!row.value("LastTecoRoutePsw").isValid());
    QCOMPARE(row.value("IP").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(count(QStringLiteral("PLC")), 1);
}

void TestPLCDb::storedLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("bcp47");   // the controller's language afterwards
    QTest::addColumn<QString>("written"); // LastLanguage afterwards

    // The expected name is "de" and not "de-DE" because bcp47Name() gives the shortest form, while
    // the register keeps language and region.
    QTest::newRow("offered, with region") << "de-DE" << "de" << "de-DE";
    // A bare "en" is accepted, and the column is rewritten in the long form, "en-US".
    QTest::newRow("offered, language only") << "en" << "en" << "en-US";
    QTest::newRow("not offered") << "fr-FR" << "cs" << "cs-CZ";
    QTest::newRow("not a language") << "xx" << "cs" << "cs-CZ";
}

void TestPLCDb::storedLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, bcp47);
    QFETCH(QString, written);

    // The row is stored with 02.05.06 while the simulator reports 02.05.07, so the connection has
    // to update the version as well as choose among the histories.
    const int id = insertPLC(kDeviceType, kSerial, QStringLiteral("02.05.06"), stored);
    // History stored under the current version and an older one.
    const int older = insertValueSet(id, QStringLiteral("PLCHistory"), 1, QStringLiteral("02.05.06"));
    // The wanted group is neither the first nor the last one inserted: the older history comes
    // before it and the backup after it. Picking simply the lowest or highest group id would fail.
    const int current = insertValueSet(id, QStringLiteral("PLCHistory"), 1);
    insertValueSet(id, QStringLiteral("PLCBackup"), 1); // a backup is no history
    QVERIFY(older > 0 && current > 0);

    // Without this file the history stored under 02.05.06 could not be decoded when the controller
    // connects.
    cacheOlderDefinitionFile();
    PLCDb plc;
    QSignalSpy localeSpy(&plc, &PLC::localeChanged);
    QVERIFY(connectDirect(plc, false));
    QCOMPARE(plc.dbID(), uint(id));
    QCOMPARE(plc.locale().bcp47Name(), bcp47);
    QCOMPARE(plcRow(id).value("LastLanguage").toString(), written);
    QCOMPARE(plcRow(id).value("VersionSW").toString(), kVersion);
    QCOMPARE(qobject_cast<PLCHistoryListDb*>(plc.historyList())->groupId(), current);
}

void TestPLCDb::registerFailure_data()
{
    QTest::addColumn<bool>("registered");
    QTest::newRow("update") << true;
    QTest::newRow("insert") << false;
}

void TestPLCDb::registerFailure()
{
    QFETCH(bool, registered);
    const int id = registered ? insertPLC(kDeviceType, kSerial, kVersion) : 0;
    // RAISE(ABORT) makes the matching statement fail with the given text and undoes what that
    // statement has done. The trigger is gone with the database file when the next test starts.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER [refuse] BEFORE %1 ON [PLC] BEGIN SELECT RAISE(ABORT, 'register refused'); END")
                     .arg(registered ? "UPDATE" : "INSERT")));
    const QVariantMap before = plcRow(id);

    LogCapture log;
    PLCDb plc;
    QVERIFY(!connectDirect(plc, true));
    QCOMPARE(plc.lastError(), 7);
    // The connection is reported as failed, yet the link to the controller stays up: the fault
    // lies in the register and not in the communication.
    QVERIFY(plc.isOnline());
    // In the update case the row was found before the write failed, so its id is set. In the
    // insert case no row came into being and both sides are 0.
    QCOMPARE(plc.dbID(), uint(id));
    const QStringList errors = log.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("register refused") && errors.first().contains("\r\nSQL Query: "),
             qPrintable(errors.first()));
    QCOMPARE(plcRow(id), before);
    QCOMPARE(count(QStringLiteral("PLC")), registered ? 1 : 0);
}

// ---- deletion ---------------------------------------------------------------------

void TestPLCDb::deletePLC_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("cascade") << false;
    QTest::newRow("value delete aborted") << true;
}

void TestPLCDb::deletePLC()
{
    QFETCH(bool, refused);
    const int gone = insertPLC(kDeviceType, kSerial, kVersion);
    const int kept = insertPLC(kDeviceType, QStringLiteral("SN-2"), kVersion);
    for (int plc : {gone, kept}) {
        // Each controller gets four groups with 3 + 2 + 4 + 2 = 11 values, two of the groups owned
        // by backups, one by a monitoring and one by a history. For two controllers that makes the
        // first snapshot, 2 8 22 4 2 2, in the order of the table names above it.
        insertValueSet(plc, QStringLiteral("PLCBackup"), 3);
        insertValueSet(plc, QStringLiteral("PLCBackup"), 2);
        insertValueSet(plc, QStringLiteral("PLCMonitoring"), 4);
        insertValueSet(plc, QStringLiteral("PLCHistory"), 2);
    }
    auto snapshot = [] {
        QStringList counts;
        for (const char* table : {"PLC", "PLCStructGroup", "PLCStruct", "PLCBackup", "PLCMonitoring", "PLCHistory"})
            counts << QString::number(count(QLatin1String(table)));
        return counts.join(QLatin1Char(' '));
    };
    QCOMPARE(snapshot(), QStringLiteral("2 8 22 4 2 2"));
    if (refused) {
        // The trigger sits on the innermost table, so the deletion fails after it has begun and
        // not at its first step.
        QVERIFY(exec(QStringLiteral(
            "CREATE TRIGGER [refuse] BEFORE DELETE ON [PLCStruct] BEGIN SELECT RAISE(ABORT, 'values kept'); END")));
    }

    LogCapture log;
    // The object gets nothing but the register id; the row is not loaded, and deletePLC() works
    // from the id alone.
    PLCDb plc{uint(gone)};
    QCOMPARE(plc.dbID(), uint(gone));
    QCOMPARE(plc.deletePLC(), !refused);
    if (refused) {
        QCOMPARE(plc.lastError(), 7);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors().first().contains("values kept"));
        // No count may differ from the first snapshot: a refused deletion must leave no part of
        // the controller's data removed.
        QCOMPARE(snapshot(), QStringLiteral("2 8 22 4 2 2"));
        return;
    }
    QVERIFY(log.errors().isEmpty());
    // Exactly half of everything remains, the share of the kept controller. Values or owner rows
    // without a group are looked for separately below, since totals alone would not show whose
    // rows were deleted.
    QCOMPARE(snapshot(), QStringLiteral("1 4 11 2 1 1"));
    QCOMPARE(count("PLC", QStringLiteral("[ID] = %1").arg(kept)), 1);
    QCOMPARE(count("PLCStructGroup", QStringLiteral("[PLC] = %1").arg(kept)), 4);
    QCOMPARE(count("PLCStruct", "[group] NOT IN (SELECT [ID] FROM [PLCStructGroup])"), 0);
    for (const char* owner : {"PLCBackup", "PLCMonitoring", "PLCHistory"})
        QCOMPARE(count(QLatin1String(owner), "[group] NOT IN (SELECT [ID] FROM [PLCStructGroup])"), 0);
}

// ---- loading ----------------------------------------------------------------------

void TestPLCDb::loadFromDbFailures()
{
    LogCapture log;
    PLCDb unknown;
    QVERIFY(!unknown.loadFromDb(42));
    // An unknown id gives error 1 and no log entry, unlike a failing statement, which gives 7 and
    // logs. The register id stays 0.
    QCOMPARE(unknown.lastError(), 1);
    QCOMPARE(unknown.dbID(), 0u);
    QVERIFY(log.errors().isEmpty());

    const int id = insertPLC(kDeviceType, kSerial, QStringLiteral("09.09.09"));
    PLCDb noFile;
    QVERIFY(!noFile.loadFromDb(id));
    QCOMPARE(noFile.lastError(), 1);
    // The row is read before the definition file is looked for, so id and version are already set
    // although loading fails.
    QCOMPARE(noFile.dbID(), uint(id));
    QCOMPARE(noFile.softwareVersion(), QStringLiteral("09.09.09"));
    QVERIFY(log.contains(QStringLiteral("The definitional file is inaccessible. (PLC version: 09.09.09)")));

    // A register that cannot be read.
    cacheDefinitionFile();
    // This row needs a version whose definition file exists; otherwise loading would stop at the
    // file, as above, and never reach the history table.
    const int good = insertPLC(kDeviceType, kSerial + "x", kVersion);
    // With the table renamed, the statement that looks for the stored history fails, while the
    // register row itself can still be read. That is why the id is set below.
    QVERIFY(exec(QStringLiteral("ALTER TABLE [PLCHistory] RENAME TO [Gone]")));
    log.clear();
    PLCDb broken;
    QVERIFY(!broken.loadFromDb(good));
    QCOMPARE(broken.lastError(), 7);
    QCOMPARE(broken.dbID(), uint(good));
    QCOMPARE(log.errors().size(), 1);
    QVERIFY(log.errors().first().contains("PLCHistory"));

    // Now the very first statement fails, so no id is taken over. Both error logs are cleared
    // before their step, which makes the expected size of 1 refer to that step alone.
    QVERIFY(exec(QStringLiteral("ALTER TABLE [PLC] RENAME TO [Gone2]")));
    log.clear();
    PLCDb noRegister;
    QVERIFY(!noRegister.loadFromDb(good));
    QCOMPARE(noRegister.lastError(), 7);
    QCOMPARE(noRegister.dbID(), 0u);
    QCOMPARE(log.errors().size(), 1);
    QVERIFY(log.errors().first().contains("\r\nSQL Query: SELECT"));
}

void TestPLCDb::loadFromDb()
{
    cacheDefinitionFile();
    // Every column is given a value that differs from the simulator's or from a default where
    // possible, so that each getter below shows it was filled from the row. The authorization 2
    // has to come back as aut_MasterService.
    const int id = insert(QStringLiteral(
        "INSERT INTO [PLC] ([DeviceType], [SerialNumber], [Name], [VersionSW], [IP], [Port], [LastUser], "
        "[LastPassword], [LastUpdate], [LastLanguage], [OfferForConnect], [ConnectionType], [TecoRouteServer], "
        "[LastTecoRouteUser], [LastTecoRoutePsw]) VALUES ('1F40', 'SN-9', 'Stored TQ', '02.05.07', 'TecoRoute', 0, 2, "
        "'3333', '2024-01-01 08:00:00.000', 'de-DE', 1, 0, 'http://relay.example:61682', 'me', 'pw')"));
    const int group = insertValueSet(id, QStringLiteral("PLCHistory"), 1);

    PLCDb plc;
    QSignalSpy initSpy(&plc, &PLC::isInitChanged);
    QVERIFY(plc.loadFromDb(id));
    QCOMPARE(plc.lastError(), 0);
    QCOMPARE(plc.dbID(), uint(id));
    QVERIFY(!plc.isOnline());
    QVERIFY(plc.menu());
    QVERIFY(plc.isInit());
    // Only the last signal counts: the state may change more than once during loading, but it must
    // end as true.
    QVERIFY(!initSpy.isEmpty() && initSpy.last().at(0).toBool());
    QCOMPARE(plc.locale().bcp47Name(), QStringLiteral("de"));
    QCOMPARE(plc.connType(), Enums::ConnectionTecoRoute);
    QCOMPARE(plc.url(), QStringLiteral("http://relay.example:61682"));
    QCOMPARE(plc.user(), QStringLiteral("me"));
    QCOMPARE(plc.userPassword(), QStringLiteral("pw"));
    QCOMPARE(plc.name(), QStringLiteral("Stored TQ"));
    QCOMPARE(plc.serialNumber(), QStringLiteral("SN-9"));
    QCOMPARE(plc.deviceType(), kDeviceType);
    QCOMPARE(plc.softwareVersion(), kVersion);
    QCOMPARE(plc.ip(), QStringLiteral("TecoRoute"));
    QCOMPARE(plc.port(), ushort(0));
    QCOMPARE(plc.password(), kMasterPassword);
    QCOMPARE(plc.authorization(), Enums::aut_MasterService);
    QCOMPARE(qobject_cast<PLCHistoryListDb*>(plc.historyList())->groupId(), group);
    // Nothing was asked of the simulator; init() had emptied the list, so any request would come
    // from this load.
    QVERIFY(mSim.engine().requests().isEmpty());

    // A direct row leaves the relay settings empty, also after a relay row.
    const int direct = insertPLC(kDeviceType, QStringLiteral("SN-10"), kVersion);
    QVERIFY(plc.loadFromDb(direct));
    QCOMPARE(plc.connType(), Enums::ConnectionUDP);
    QVERIFY(plc.url().isEmpty() && plc.user().isEmpty() && plc.userPassword().isEmpty());
    QCOMPARE(plc.port(), ushort(61682));
    QCOMPARE(plc.locale().bcp47Name(), QStringLiteral("cs"));
    QCOMPARE(qobject_cast<PLCHistoryListDb*>(plc.historyList())->groupId(), 0);
}

void TestPLCDb::applyLocale()
{
    const int id = insertPLC(kDeviceType, kSerial, kVersion);
    const int other = insertPLC(kDeviceType, QStringLiteral("SN-2"), kVersion);

    // A controller without a row: nothing is written.
    PLCDb unregistered;
    unregistered.setDeviceType(kDeviceType);
    unregistered.setSerialNumber(QStringLiteral("SN-3"));
    const QVariantMap before = plcRow(id);
    // The object has an identity but no matching row. The locale changes in memory, and neither
    // stored row may be touched, although both have the same device type.
    unregistered.applyLocale(QLocale(QStringLiteral("de")));
    QCOMPARE(unregistered.locale().bcp47Name(), QStringLiteral("de"));
    QCOMPARE(unregistered.lastError(), 0);
    QCOMPARE(plcRow(id), before);
    QCOMPARE(count("PLC", "[LastLanguage] <> 'cs-CZ'"), 0);

    PLCDb plc;
    plc.setDeviceType(kDeviceType);
    plc.setSerialNumber(kSerial);
    // The object was never loaded; its row is found by device type and serial number. The second
    // controller has the same type and another serial number, and its language has to stay.
    plc.applyLocale(QLocale(QStringLiteral("de")));
    QCOMPARE(plcRow(id).value("LastLanguage").toString(), QStringLiteral("de-DE"));
    QCOMPARE(plcRow(other).value("LastLanguage").toString(), QStringLiteral("cs-CZ"));

    // A failing write keeps the locale taken, logs and sets 7.
    QVERIFY(exec(QStringLiteral(
        "CREATE TRIGGER [refuse] BEFORE UPDATE ON [PLC] BEGIN SELECT RAISE(ABORT, 'language kept'); END")));
    LogCapture log;
    plc.applyLocale(QLocale(QStringLiteral("en")));
    QCOMPARE(plc.locale().bcp47Name(), QStringLiteral("en"));
    QCOMPARE(plc.lastError(), 7);
    QCOMPARE(log.errors().size(), 1);
    QCOMPARE(plcRow(id).value("LastLanguage").toString(), QStringLiteral("de-DE"));
}

void TestPLCDb::offerAndList()
{
    const int a = insertPLC(kDeviceType, QStringLiteral("A"), kVersion);
    const int b = insertPLC(kDeviceType, QStringLiteral("B"), kVersion);
    // insertPLC() dates both rows 2020, so moving b to 2021 puts it first: the list is sorted with
    // the latest update on top.
    QVERIFY(exec(QStringLiteral("UPDATE [PLC] SET [LastUpdate] = '2021-01-01 00:00:00.000' WHERE [ID] = %1").arg(b)));
    QVERIFY(PLCDb::setOfferForConnect(a, false));
    QCOMPARE(plcRow(a).value("OfferForConnect").toInt(), 0);
    QCOMPARE(plcRow(b).value("OfferForConnect").toInt(), 1);

    auto ids = [](bool offeredOnly) {
        DBMSqlQuery query;
        QList<int> result;
        // A failing query returns -1, which is no register id, and so cannot be mistaken for an
        // empty list.
        if (!PLCDb::loadPLCList(query, offeredOnly))
            return QList<int>{-1};
        while (query.next())
            result << query.getInt(uint(query.at()), StoreTables::plcID);
        return result;
    };
    QCOMPARE(ids(false), (QList<int>{b, a}));
    QCOMPARE(ids(true), QList<int>{b});
    QVERIFY(PLCDb::setOfferForConnect(a, true));
    QCOMPARE(ids(true), (QList<int>{b, a}));

    // Failures only log.
    QVERIFY(exec(QStringLiteral("ALTER TABLE [PLC] RENAME TO [Gone]")));
    LogCapture log;
    QVERIFY(!PLCDb::setOfferForConnect(a, false));
    DBMSqlQuery query;
    QVERIFY(!PLCDb::loadPLCList(query, true));
    // One error for each of the two calls. They are static and have no object whose lastError()
    // could carry the failure.
    QCOMPARE(log.errors().size(), 2);
}

// ---- stored values ----------------------------------------------------------------

void TestPLCDb::saveStructValue_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<bool>("validTime");
    QTest::addColumn<int>("rows");      // rows of the group after two saves
    QTest::addColumn<QString>("stamp"); // "null", "given" or "now"

    // Each case saves twice under the same name. Without `replace` that leaves two rows; with it
    // the second save reuses the first row, so one is left.
    QTest::newRow("backup: new rows, no time") << false << false << false << 2 << "null";
    QTest::newRow("history: one row replaced") << true << false << false << 1 << "null";
    // `withTime` alone decides whether a time is written; a valid time passed without it has no
    // effect.
    QTest::newRow("history: a given time is not written") << true << false << true << 1 << "null";
    QTest::newRow("monitoring: the sample time") << false << true << true << 2 << "given";
    QTest::newRow("monitoring: no time given is now") << false << true << false << 2 << "now";
    QTest::newRow("replace with time") << true << true << true << 1 << "given";
}

void TestPLCDb::saveStructValue()
{
    QFETCH(bool, replace);
    QFETCH(bool, withTime);
    QFETCH(bool, validTime);
    QFETCH(int, rows);
    QFETCH(QString, stamp);

    PLC owner;
    // The structure is declared after its owner and is therefore destroyed first.
    const std::unique_ptr<PLCStructure> structure(
        ModelTest::makeStructure(&owner, Enums::TP_INT, QStringLiteral("DHW_SETPOINT"), 4));
    const QByteArray first("\x01\x02\x03\x04", 4);
    const QByteArray second("\x05\x06\x07\x08", 4);
    // A row of the same name in another group is never touched.
    const int foreign = insert("INSERT INTO [PLCStruct] ([group], [Name], [Value]) VALUES (8, 'DHW_SETPOINT', x'ff')");
    const QDateTime given(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    const QDateTime time = validTime ? given : QDateTime();

    int firstId = 0;
    int secondId = 0;
    const QDateTime before = QDateTime::currentDateTime();
    try {
        structure->setData(first, false);
        firstId = PLCDb::saveStructValue(structure.get(), 7, replace, withTime, time);
        structure->setData(second, false);
        secondId = PLCDb::saveStructValue(structure.get(), 7, replace, withTime, time);
    } catch (const DBMSqlError& e) {
        QFAIL(qPrintable(e.text()));
    }
    QVERIFY(firstId > 0 && firstId != foreign);
    // The outer comparison is with a bool: the two ids must be equal when replacing and must
    // differ when not.
    QCOMPARE(secondId == firstId, replace);
    QCOMPARE(count("PLCStruct", "[group] = 7"), rows);
    QCOMPARE(cell(QStringLiteral("SELECT [Value] FROM [PLCStruct] WHERE [ID] = %1").arg(secondId)).toByteArray(), second);
    QCOMPARE(cell(QStringLiteral("SELECT [Name] FROM [PLCStruct] WHERE [ID] = %1").arg(secondId)).toString(),
             QStringLiteral("DHW_SETPOINT"));
    QCOMPARE(cell(QStringLiteral("SELECT [Value] FROM [PLCStruct] WHERE [ID] = %1").arg(foreign)).toByteArray(),
             QByteArray("\xff"));

    const QVariant stored = cell(QStringLiteral("SELECT [DateTime] FROM [PLCStruct] WHERE [ID] = %1").arg(secondId));
    if (stamp == "null") {
        QVERIFY(stored.isNull());
    } else if (stamp == "given") {
        // The 10 ms of the given time are stored with leading zeros, as ".010", so the text keeps
        // its fixed width.
        QCOMPARE(stored.toString(), QStringLiteral("2024-05-06 07:08:09.010"));
    } else {
        const QDateTime at = QDateTime::fromString(stored.toString(), "yyyy-MM-dd hh:mm:ss.zzz");
        QVERIFY2(at >= before.addMSecs(-1) && at <= QDateTime::currentDateTime(), qPrintable(stored.toString()));
    }
}

void TestPLCDb::saveStructValueLetsErrorsPass()
{
    PLC owner;
    const std::unique_ptr<PLCStructure> structure(ModelTest::makeStructure(&owner, Enums::TP_INT, QStringLiteral("X"), 2));
    structure->setData(QByteArray(2, '\0'), false);
    QVERIFY(exec(QStringLiteral(
        "CREATE TRIGGER [refuse] BEFORE INSERT ON [PLCStruct] BEGIN SELECT RAISE(ABORT, 'no values'); END")));
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(db.transaction());
    LogCapture log;
    QString text;
    try {
        // `replace` is true, but the group is empty, so there is no row to update and an INSERT
        // has to follow, which the trigger refuses.
        PLCDb::saveStructValue(structure.get(), 1, true, false, QDateTime());
    } catch (const DBMSqlError& e) {
        text = e.text();
    }
    // If no exception came, the text would still be empty and this check would fail.
    QVERIFY2(text.contains("no values"), qPrintable(text));
    // Nothing logged, and the caller's transaction is still the caller's.
    QVERIFY(log.errors().isEmpty());
    // The rollback succeeds only while a transaction is open, so a true here proves that
    // saveStructValue() neither committed nor rolled back on its way out. It also lets cleanup()
    // pass.
    QVERIFY(db.rollback());
}

// ---- lifetime ---------------------------------------------------------------------

void TestPLCDb::lifetime()
{
    auto* plc = new PLCDb;
    QVERIFY(plc->hasDb());
    QVERIFY(!PLC().hasDb());

    // clear() deletes the active monitoring and announces that there is none.
    QPointer<PLCMonitoringDb> cleared = new PLCMonitoringDb(plc, QStringLiteral("m"), QString());
    QSignalSpy monitoringSpy(plc, &PLCDb::activeMonitoringChanged);
    plc->setActiveMonitoring(cleared);
    // Setting the same monitoring again is no change, so the signal count stays at 1.
    plc->setActiveMonitoring(cleared);
    QCOMPARE(monitoringSpy.count(), 1);
    QCOMPARE(plc->activeMonitoring(), cleared.data());
    QVERIFY(!cleared->running() && !cleared->pause() && cleared->paramStates().isEmpty());
    plc->clear();
    QVERIFY(!cleared);
    QCOMPARE(plc->activeMonitoring(), nullptr);
    QCOMPARE(monitoringSpy.count(), 2);
    QCOMPARE(monitoringSpy.last().at(0).value<PLCMonitoringDb*>(), nullptr);

    // The copy takes identity and register id, not the monitoring.
    plc->setDbID(5);
    plc->setSerialNumber(kSerial);
    plc->setActiveMonitoring(new PLCMonitoringDb(plc, QStringLiteral("m"), QString()));
    {
        PLCDb copy(*plc);
        QCOMPARE(copy.dbID(), 5u);
        QCOMPARE(copy.serialNumber(), kSerial);
        // The copy must not share the pointer: its destructor would delete a monitoring that still
        // belongs to the original.
        QCOMPARE(copy.activeMonitoring(), nullptr);
    }

    // The destructor announces once, as a PLCDb, and deletes the monitoring.
    QPointer<PLCMonitoringDb> owned = plc->activeMonitoring();
    int announced = 0;
    bool asRecord = false;
    // The cast works only while the object is still a PLCDb. Sent from the base class destructor,
    // the signal would carry a plain PLC, the cast would give null, and `asRecord` would stay
    // false.
    QObject::connect(plc, &PLC::beforeDestroy, [&](PLC* which) {
        ++announced;
        asRecord = qobject_cast<PLCDb*>(which) == plc;
    });
    delete plc;
    // One announcement in total: the base destructor, which runs after that of PLCDb, must not
    // repeat it.
    QCOMPARE(announced, 1);
    QVERIFY(asRecord);
    QVERIFY(!owned);
}

QTEST_GUILESS_MAIN(TestPLCDb)
#include "tst_plcdb.moc"
