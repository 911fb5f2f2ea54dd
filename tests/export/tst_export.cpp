// Export files on a copy of the shipped empty database: the checked-in
// fixtures (made by make_fixtures.py, apart from the writer) import as the
// expected rows; an export read back with zlib and a plain XML walk; files
// refused with nothing written; the round trip; selections of backups,
// monitorings and history rows.

#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "DatabaseLocker.h"
#include "DuringWait.h"
#include "EventLoopWait.h"
#include "ExportTestDb.h"
#include "LogCapture.h"
#include "PLCDb.h"
#include "StallWatchdog.h"
#include "StoreFileJob.h"

#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <zlib.h>

using namespace ExportTestDb;

namespace {

// The source tree is named by the environment, so a run needs KELMARIS_SOURCE_DIR set; unset, the
// path would begin at /tests/export/data/.
QString fixture(const QString& name)
{
    return qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/tests/export/data/") + name;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// compare with content that is not empty.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True needs the full byte count written. The file is closed when f goes out of scope, so the
// import that follows by path reads the whole content.
bool writeAll(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The framing of the export file, made here with qCompress (the writer
// deflates on its own).
QByteArray packed(const QByteArray& xml)
{
    // qCompress puts the length of the uncompressed data in four bytes, highest first, ahead of
    // the zlib stream. The damaged files in refusals_data() are made by changing these bytes.
    return qCompress(xml, 9);
}

// The document of an export file, inflated with zlib after the header, which
// must give its length.
QByteArray inflateFile(const QByteArray& file, quint32* declared)
{
    // Too short for the length header; declared is then left as the caller set it.
    if (file.size() < 4)
        return QByteArray();
    // The bytes are read as unsigned, since a plain char of 0x80 or above may be negative and
    // would spoil the shifted sum. Bytes 00 00 01 2C give 300.
    const auto* b = reinterpret_cast<const uchar*>(file.constData());
    *declared = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    // The zeroed structure makes zlib use its own allocator and start without input; inflateInit
    // reads these fields, so they must be set before it.
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    // zlib takes a pointer that is not const, though inflate does not write to its input. The
    // whole stream after the header is handed over at once.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.constData() + 4));
    zs.avail_in = uInt(file.size() - 4);
    QByteArray out;
    char buffer[4096];
    int result = Z_OK;
    // Each round gets an empty buffer until zlib reports something other than Z_OK. A stream that
    // was cut short ends the loop too: with no input left and no progress possible, inflate gives
    // Z_BUF_ERROR.
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        result = inflate(&zs, Z_NO_FLUSH);
        // The bytes are kept before the result is looked at, since the last round gives both data
        // and Z_STREAM_END. A document of 5000 bytes comes as 4096 and then 904.
        out.append(buffer, int(sizeof buffer - zs.avail_out));
    }
    inflateEnd(&zs);
    // Only a stream that reached its end counts. A part of a document is given as empty, so that a
    // test cannot take it for a short but valid one.
    return result == Z_STREAM_END ? out : QByteArray();
}

// Start elements of a document, indented by depth, with their attributes in
// the order written.
QStringList walk(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QStringList out;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The root has depth 0, so a PLCStruct inside group, owner, PLC and root has depth 4
            // and is indented by 8 spaces.
            QString line = QString(depth * 2, QLatin1Char(' ')) + reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                line += QStringLiteral(" %1=%2").arg(a.name().toString(), a.value().toString());
            out << line;
            // Raised after the line is made and lowered at the end element, so that siblings get
            // the same indent.
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    // A parse error becomes a line of its own, so a comparison with the expected lines fails even
    // if all elements before the error were right.
    if (reader.hasError())
        out << QStringLiteral("ERROR ") + reader.errorString();
    return out;
}

// The tests change these attributes by exact text, quotes included, and take one out together with
// the space behind it. A value changed here must be changed in their pairs too, or the replacement
// matches nothing. The serial number SN-9 is also that of the row which refusals() inserts.
const QString kPLCAttributes = QStringLiteral(
    "DeviceType=\"1F40\" SerialNumber=\"SN-9\" Name=\"N\" VersionSW=\"02.05.07\" IP=\"10.0.0.2\" Port=\"61682\" "
    "LastUser=\"1\" LastUpdate=\"2026-01-01 10:00:00.000\" LastLanguage=\"cs-CZ\" ConnectionType=\"1\" "
    "TecoRouteServer=\"\" LastTecoRouteUser=\"\"");

// An export document of version 2 with the controller's attributes changed
// by `replace` (pairs of texts) and `body` inside PLC.
QByteArray document(const QString& body, const QStringList& replace = {}, const QString& version = "2")
{
    // Texts at even positions are looked for and the ones after them put in their place; a last
    // text without a partner is passed over. The pairs are applied in turn, each on the result of
    // the one before.
    QString attributes = kPLCAttributes;
    for (int i = 0; i + 1 < replace.size(); i += 2)
        attributes.replace(replace.at(i), replace.at(i + 1));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KELMARIS_EXPORT version=\"%1\">"
                          "<PLC %2>%3</PLC></KELMARIS_EXPORT>\n")
        .arg(version, attributes, body)
        .toUtf8();
}

// The first value, AQI=, is the bytes 01 02; the second is empty, which an import accepts. Rows of
// refusals_data() replace parts of this by exact text: Name="A" occurs only in the first value,
// while Name="B" is in both the backup and the second value.
const QString kBackup = QStringLiteral(
    "<PLCBackup Name=\"B\" Description=\"D\" Type=\"F\" DataType=\"0\" DateTime=\"2026-01-01 10:00:00.000\">"
    "<PLCStructGroup VersionSW=\"02.05.07\"><PLCStruct Name=\"A\" Value=\"AQI=\"/><PLCStruct Name=\"B\" "
    "Value=\"\"/></PLCStructGroup></PLCBackup>");

} // namespace

// Each test function and each data row starts on a database file of its own, opened by init(); a
// test that needs stored rows calls populate() itself. The files all lie in one temporary
// directory that lasts for the whole run, so an export file of an earlier test may still be there.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fixtures_data();
    void fixtures();
    void acceptedValues();
    void exportReadApart();
    void refusals_data();
    void refusals();
    void refusalLogs();
    void roundTrip();
    void knownControllerKeepsPasswords();
    void selections();
    void failedExportKeepsTheOldFile();
    void windowJobs_data();
    void windowJobs();

private:
    // Two controllers with backups, a monitoring and history; see the body.
    void populate();
    bool freshDatabase();
    QString path(const QString& name) const { return mDir.filePath(name); }

    // Holds the databases and the export files of the run, and is removed with them when the
    // object is destroyed.
    QTemporaryDir mDir;
    DBMSys mModel;
    // This and the other IDs are set by populate() and belong to the database open at that time.
    // After another freshDatabase() they name no row that was put there by populate().
    int mPlcA = 0;
    int mPlcB = 0;
    // Index 0 is the backup Full, index 1 is Part.
    QList<int> mBackupsA;
    int mBackupB = 0;
    int mMonitoringA = 0;
    QList<int> mHistoryRowsA; // three rows of the first history set, one of the second
    int mHistoryRowB = 0;
    // Number of the database file opened last; windowJobs() builds the path from it to lock the
    // file in use.
    int mDb = 0;
};

// Done once for the run, while the database files change per test. If a check fails here, Qt Test
// does not run the test functions.
void TestExport::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(addConnection(mModel));
}

// The number is raised before use, so the first file is Kelmaris1.db3. A second call within a test
// moves on to an empty database and leaves the earlier file in the directory.
bool TestExport::freshDatabase()
{
    return openFresh(path(QStringLiteral("Kelmaris%1.db3").arg(++mDb)));
}

// Qt Test calls this before each data row as well, so no row sees what the one before it stored.
void TestExport::init()
{
    QVERIFY(freshDatabase());
}

// Runs after a failed test too. SQLite refuses a ROLLBACK when no transaction is active, so a
// rollback that succeeds means that the test left one open.
void TestExport::cleanup()
{
    // A check that fails before its test resets the shutdown leaves none
    // for the tests after it.
    EventLoopWait::resetShutdown();
    // No test leaves a transaction open.
    QVERIFY(!QSqlDatabase::database().rollback());
}

// Rows are inserted from the controller down, as the result of each exec() is used as the ID for
// the rows that refer to it: controller, group, values, then the backup, monitoring or history
// that owns the group. The expected lines in exportReadApart() and selections() follow this order
// and these values.
void TestExport::populate()
{
    mPlcA = exec("INSERT INTO [PLC] (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, LastPassword, "
                 "LastUpdate, LastLanguage, OfferForConnect, ConnectionType) VALUES ('1F40', 'SN-A', 'Čerpadlo A', "
                 "'02.05.07', '10.0.0.1', 61682, 1, 'pw', '2026-01-02 03:04:05.678', 'cs-CZ', 1, 1)");
    // The second controller is there to show that an export of the first takes none of its rows.
    mPlcB = exec("INSERT INTO [PLC] (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, LastUpdate, "
                 "LastLanguage) VALUES ('1F40', 'SN-B', 'B', '02.05.07', '10.0.0.3', 61682, 0, "
                 "'2026-01-02 03:04:05.000', 'en-GB')");
    auto group = [](int plc, const QString& version) {
        return exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (%1, '%2')")
                        .arg(plc)
                        .arg(version));
    };
    // A missing time becomes the bare word NULL, a given one is put in quotes. For group 7, name
    // S16 and hex 01 the values are (7, 'S16', NULL, x'01').
    auto value = [](int group, const QString& name, const QString& hex, const QString& time = QString()) {
        return exec(QStringLiteral("INSERT INTO [PLCStruct] ([group], Name, DateTime, Value) VALUES (%1, '%2', %3, "
                                   "x'%4')")
                        .arg(group)
                        .arg(name, time.isEmpty() ? QStringLiteral("NULL") : "'" + time + "'", hex));
    };
    // 32 digits F are 16 bytes of FF, which the export writes as an empty Value and the import
    // turns back into these bytes. The next text is as long but has other bytes, and S17 has one
    // byte more; both must be written out, so neither the length alone nor a similar start may
    // count as a gap.
    const QString ff16(32, QLatin1Char('F'));
    const QString bytes16 = QStringLiteral("000102030405060708090A0B0C0D0E0F");

    int g = group(mPlcA, "02.05.07");
    value(g, "S16", bytes16);
    value(g, "SFF", ff16);
    value(g, "S17", bytes16 + "10");
    mBackupsA << exec(QStringLiteral("INSERT INTO [PLCBackup] (Name, Description, [group], Type, DataType, "
                                     "DateTime) VALUES ('Full', 'All of it', %1, 'F', 0, '2026-01-03 10:00:00.000')")
                          .arg(g));
    // This backup has another software version than its controller and a NULL description, which
    // the export writes as an empty attribute.
    g = group(mPlcA, "02.05.06");
    value(g, "T1", "01");
    mBackupsA << exec(QStringLiteral("INSERT INTO [PLCBackup] (Name, Description, [group], Type, DataType, "
                                     "DateTime) VALUES ('Part', NULL, %1, 'P', 1, '2026-01-04 10:00:00.000')")
                          .arg(g));
    // The names alternate on purpose: T1, T1, T2, T1 must come out in this order and not gathered
    // by name. These are the only values here with a time, and the second is a gap of 16 FF bytes.
    g = group(mPlcA, "02.05.07");
    value(g, "T1", "0064", "2026-01-05 10:00:00.000");
    value(g, "T1", ff16, "2026-01-05 10:00:00.100");
    value(g, "T2", bytes16, "2026-01-05 10:00:01.000");
    value(g, "T1", "0065", "2026-01-05 10:00:02.000");
    mMonitoringA = exec(QStringLiteral("INSERT INTO [PLCMonitoring] (Name, Description, [group]) VALUES ('Run', "
                                       "'Night', %1)")
                            .arg(g));
    // Indices 0 to 2 are H1 to H3 of the first set, index 3 is H4 of the second; selections()
    // picks rows by these positions.
    g = group(mPlcA, "02.05.07");
    mHistoryRowsA << value(g, "H1", "0A") << value(g, "H2", "0B") << value(g, "H3", "0C");
    exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(g));
    g = group(mPlcA, "02.05.07");
    mHistoryRowsA << value(g, "H4", "0D");
    exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(g));

    // One backup and one history row of the other controller, whose IDs selections() passes to an
    // export of the first.
    g = group(mPlcB, "02.05.07");
    value(g, "X", "FF");
    mBackupB = exec(QStringLiteral("INSERT INTO [PLCBackup] (Name, Description, [group], Type, DataType, DateTime) "
                                   "VALUES ('Other', '', %1, 'F', 0, '2026-01-03 10:00:00.000')")
                        .arg(g));
    g = group(mPlcB, "02.05.07");
    mHistoryRowB = value(g, "HB", "01");
    exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(g));
}

// ---- fixtures -------------------------------------------------------------------------

void TestExport::fixtures_data()
{
    QTest::addColumn<QString>("file");
    // One text per controller with its columns as SQL literals. The eighth is the password, the
    // eleventh tells whether it is offered for connecting, the twelfth is the connection type, and
    // the last three are the relay server, its user and its password.
    QTest::addColumn<QStringList>("plc");
    // One text per stored value: serial number, group version, owner, name, time and bytes. The
    // owner is B with the backup's fields, M with the name and description of a monitoring, or H
    // alone for history.
    QTest::addColumn<QStringList>("values");

    // Version 1: a direct connection, no relay columns, not offered.
    QTest::newRow("v1") << "v1.tqe"
                        << QStringList{"'1F40'|'SN-00007'|'Kotelna'|'02.05.07'|'192.168.1.20'|61682|1|NULL|"
                                       "'2014-05-20 09:30:00.250'|'cs-CZ'|0|1|NULL|NULL|NULL"}
                        << QStringList{"SN-00007|'02.05.07'|B 'Old' 'Version 1 file' 'F' 0 '2014-05-20 "
                                       "09:31:00.000'|'PAR_A'|NULL|X'00010203'"};
    // Covers both types of backup, a monitoring and a history, texts outside ASCII and a NULL
    // description. Values of 16 FF bytes stand beside one of 17 bytes, and the monitoring has them
    // between ordinary values.
    QTest::newRow("v2") << "v2.tqe"
                        << QStringList{"'1F40'|'SN-00042'|'Tepelné čerpadlo Žďár'|'02.05.07'|'TecoRoute'|0|2|NULL|"
                                       "'2026-11-03 08:15:42.125'|'cs-CZ'|0|0|'https://route.example.net'|'servis'|"
                                       "NULL"}
                        << QStringList{
                               "SN-00042|'02.05.07'|B 'Úplná záloha' 'Před servisem' 'F' 0 '2026-11-02 "
                               "17:00:00.000'|'PAR_TEMP'|NULL|X'010203'",
                               "SN-00042|'02.05.07'|B 'Úplná záloha' 'Před servisem' 'F' 0 '2026-11-02 "
                               "17:00:00.000'|'PAR_SERIAL'|NULL|X'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'",
                               "SN-00042|'02.05.07'|B 'Úplná záloha' 'Před servisem' 'F' 0 '2026-11-02 "
                               "17:00:00.000'|'PAR_MODE'|NULL|X'FF'",
                               "SN-00042|'02.05.06'|B 'Částečná' NULL 'P' 1 '2026-11-02 17:05:00.500'|'ST_OUT'|NULL|"
                               "X'0000000000000000000000000000000001'",
                               "SN-00042|'02.05.07'|M 'Noční běh' 'Kompresor'|'ST_T1'|'2026-11-02 22:00:00.000'|"
                               "X'0064'",
                               "SN-00042|'02.05.07'|M 'Noční běh' 'Kompresor'|'ST_T1'|'2026-11-02 22:00:01.000'|"
                               "X'0065'",
                               "SN-00042|'02.05.07'|M 'Noční běh' 'Kompresor'|'ST_T1'|'2026-11-02 22:00:01.100'|"
                               "X'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'",
                               "SN-00042|'02.05.07'|M 'Noční běh' 'Kompresor'|'ST_T1'|'2026-11-02 22:05:00.000'|"
                               "X'0066'",
                               "SN-00042|'02.05.07'|M 'Noční běh' 'Kompresor'|'ST_T2'|'2026-11-02 22:05:00.100'|"
                               "X'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'",
                               "SN-00042|'02.05.07'|H|'HIST_EVENTS'|NULL|X'010203040506070809'",
                               "SN-00042|'02.05.07'|H|'HIST_ALARMS'|NULL|X'0A0B0C'"};
}

void TestExport::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QStringList, plc);
    QFETCH(QStringList, values);
    // The database is empty before this, so comparing the full lists also shows that the file
    // added nothing else.
    QVERIFY(PLCDb::importFromFile(fixture(file)));
    QCOMPARE(plcRows(), plc);
    QCOMPARE(valueRows(), values);
}

void TestExport::acceptedValues()
{
    // Empty texts are NULL, except the ones with a meaning of their own;
    // elements of other names are read over with what they hold.
    const QByteArray xml = document(
        "<Note><PLCStruct Name=\"X\" Value=\"AQ==\"/></Note>"
        "<PLCHistory><PLCStructGroup VersionSW=\"\"><PLCStruct Name=\"H\" Value=\"AQ==\" DateTime=\"\"/>"
        "</PLCStructGroup></PLCHistory>",
        {"Name=\"N\"", "Name=\"\"", "Port=\"61682\"", "Port=\"\"", "LastLanguage=\"cs-CZ\"", "LastLanguage=\"\"",
         "ConnectionType=\"1\"", "ConnectionType=\"\"", "LastUser=\"1\"", "LastUser=\"-1\"",
         "LastUpdate=\"2026-01-01 10:00:00.000\"", "LastUpdate=\"2026-01-01 10:00:00\""});
    // The document is packed as a complete export file, so these values take the same path as
    // those of a real file.
    QVERIFY(writeAll(path("accepted.tqe"), packed(xml)));
    QVERIFY(PLCDb::importFromFile(path("accepted.tqe")));
    // Name and Port were empty and are NULL. An empty language became cs-CZ and an empty
    // connection type 1, user -1 was kept, and the time without milliseconds is stored as it was
    // written.
    QCOMPARE(plcRows(), QStringList{"'1F40'|'SN-9'|NULL|'02.05.07'|'10.0.0.2'|NULL|-1|NULL|'2026-01-01 10:00:00'|"
                                    "'cs-CZ'|0|1|NULL|NULL|NULL"});
    // The value X inside Note gave no row. The empty version of the group and the empty time of H
    // are NULL.
    QCOMPARE(valueRows(), QStringList{"SN-9|NULL|H|'H'|NULL|X'01'"});
}

// ---- export ---------------------------------------------------------------------------

void TestExport::exportReadApart()
{
    populate();
    // The three null pointers stand for all backups, all monitorings and all history.
    QVERIFY(PLCDb::exportToFile(path("a.tqe"), mPlcA, nullptr, nullptr, nullptr));
    const QByteArray file = readAll(path("a.tqe"));
    quint32 declared = 0;
    const QByteArray xml = inflateFile(file, &declared);
    QVERIFY(!xml.isEmpty());
    QCOMPARE(declared, quint32(xml.size()));
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KELMARIS_EXPORT"));
    QVERIFY(xml.contains("\n    <PLC ")); // formatted

    // The Base64 text is made by Qt from the same bytes that populate() stored as S16 and S17.
    const QString bytes16 = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F").toBase64();
    const QString bytes17 = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F10").toBase64();
    // Attributes must match in order as well. The password and the offer for connecting do not
    // appear, NULL relay columns are empty attributes, and DateTime is there only for the values
    // that have one. AGQ= is the bytes 00 64.
    const QStringList expected = {
        "KELMARIS_EXPORT version=2",
        "  PLC DeviceType=1F40 SerialNumber=SN-A Name=Čerpadlo A VersionSW=02.05.07 IP=10.0.0.1 Port=61682 "
        "LastUser=1 LastUpdate=2026-01-02 03:04:05.678 LastLanguage=cs-CZ ConnectionType=1 TecoRouteServer= "
        "LastTecoRouteUser=",
        "    PLCBackup Name=Full Description=All of it Type=F DataType=0 DateTime=2026-01-03 10:00:00.000",
        "      PLCStructGroup VersionSW=02.05.07",
        "        PLCStruct Name=S16 Value=" + bytes16,
        "        PLCStruct Name=SFF Value=",
        "        PLCStruct Name=S17 Value=" + bytes17,
        "    PLCBackup Name=Part Description= Type=P DataType=1 DateTime=2026-01-04 10:00:00.000",
        "      PLCStructGroup VersionSW=02.05.06",
        "        PLCStruct Name=T1 Value=AQ==",
        "    PLCMonitoring Name=Run Description=Night",
        "      PLCStructGroup VersionSW=02.05.07",
        "        PLCStruct Name=T1 Value=AGQ= DateTime=2026-01-05 10:00:00.000",
        "        PLCStruct Name=T1 Value= DateTime=2026-01-05 10:00:00.100",
        "        PLCStruct Name=T2 Value=" + bytes16 + " DateTime=2026-01-05 10:00:01.000",
        "        PLCStruct Name=T1 Value=AGU= DateTime=2026-01-05 10:00:02.000",
        "    PLCHistory",
        "      PLCStructGroup VersionSW=02.05.07",
        "        PLCStruct Name=H1 Value=Cg==",
        "        PLCStruct Name=H2 Value=Cw==",
        "        PLCStruct Name=H3 Value=DA==",
        "    PLCHistory",
        "      PLCStructGroup VersionSW=02.05.07",
        "        PLCStruct Name=H4 Value=DQ==",
    };
    QCOMPARE(walk(xml), expected);

    // A controller without stored data: the PLC element alone. A missing
    // one writes nothing.
    QVERIFY(PLCDb::exportToFile(path("c.tqe"), exec("INSERT INTO [PLC] (DeviceType, SerialNumber) VALUES ('0001', "
                                                    "'X')"),
                                nullptr, nullptr, nullptr));
    // Two lines are the root and its PLC element.
    QCOMPARE(walk(inflateFile(readAll(path("c.tqe")), &declared)).size(), 2);
    QVERIFY(!PLCDb::exportToFile(path("none.tqe"), 999, nullptr, nullptr, nullptr));
    QVERIFY(!QFile::exists(path("none.tqe")));
}

void TestExport::selections()
{
    populate();
    quint32 declared = 0;
    // Exports the first controller with the given selections and boils the file down to its owners
    // and value names. Failures come back as texts of their own, so that one comparison tells
    // refused, failed and exported apart.
    auto exported = [&](const QVariantList* backups, const QVariantList* monitorings, const QVariantList* history) {
        // A file left from the call before would hide whether this export wrote one.
        QFile::remove(path("s.tqe"));
        // Starts as true, so a successful export has to set it to false to pass the check below.
        bool noneStored = true;
        if (!PLCDb::exportToFile(path("s.tqe"), mPlcA, backups, monitorings, history, PLCDb::FileProgress(),
                                 &noneStored))
            return QStringList{QFile::exists(path("s.tqe")) ? "failed, a file left" : noneStored ? "none stored"
                                                                                                  : "failed"};
        if (noneStored)
            return QStringList{"exported, yet none stored"};
        QStringList owners;
        for (const QString& line : walk(inflateFile(readAll(path("s.tqe")), &declared))) {
            const QString trimmed = line.trimmed();
            // An owner line is cut to the element and its first attribute, which is enough to tell
            // them apart. The space after PLCStruct in the other test keeps out the PLCStructGroup
            // lines.
            if (trimmed.startsWith("PLCBackup") || trimmed.startsWith("PLCMonitoring") || trimmed == "PLCHistory")
                owners << trimmed.section(' ', 0, 1);
            else if (trimmed.startsWith("PLCStruct "))
                owners << "  " + trimmed.section(' ', 1, 1);
        }
        return owners;
    };

    // An empty backup list selects none; a null monitoring list all; a
    // history selection gives each set holding a selected row with those
    // rows only. IDs of another controller count for nothing: with only
    // those listed nothing is written.
    const QVariantList none;
    // One ID of the other controller and the backup Part.
    const QVariantList backups{mBackupB, mBackupsA.at(1)};
    const QVariantList monitorings{mMonitoringA};
    // H1 and H3 of the first set, H4 of the second, and a row of the other controller; H2 is left
    // out.
    const QVariantList history{mHistoryRowsA.at(0), mHistoryRowsA.at(2), mHistoryRowsA.at(3), mHistoryRowB};
    QCOMPARE(exported(&none, nullptr, &none),
             (QStringList{"PLCMonitoring Name=Run", "  Name=T1", "  Name=T1", "  Name=T2", "  Name=T1"}));
    // The foreign backup adds nothing, the first history set comes without H2, and the second has
    // its single row.
    QCOMPARE(exported(&backups, &none, &history),
             (QStringList{"PLCBackup Name=Part", "  Name=T1", "PLCHistory", "  Name=H1", "  Name=H3", "PLCHistory",
                          "  Name=H4"}));
    // An ID that no monitoring has.
    const QVariantList otherMonitoring{mMonitoringA + 1000};
    const QVariantList otherHistory{mHistoryRowB};
    QCOMPARE(exported(&none, &otherMonitoring, &otherHistory), QStringList{"none stored"});
    // Unlike the case before, nothing was asked for here, so the export succeeds and holds no
    // owner.
    QCOMPARE(exported(&none, &none, &none), QStringList());
    // Listed IDs deleted before the export, all of them or some.
    exec(QStringLiteral("DELETE FROM [PLCBackup] WHERE [ID] = %1").arg(mBackupsA.at(1)));
    const QVariantList deleted{mBackupsA.at(1)};
    QCOMPARE(exported(&deleted, &none, &none), QStringList{"none stored"});
    // The deleted ID comes first and is passed over; the one that still exists is enough for an
    // export.
    const QVariantList someDeleted{mBackupsA.at(1), mBackupsA.at(0)};
    QCOMPARE(exported(&someDeleted, &none, &none),
             (QStringList{"PLCBackup Name=Full", "  Name=S16", "  Name=SFF", "  Name=S17"}));
}

void TestExport::failedExportKeepsTheOldFile()
{
    populate();
    // Known content, so that the comparison after the failure would show any overwriting.
    QVERIFY(writeAll(path("old.tqe"), "old content"));
    // A database error halfway: nothing replaces the old file.
    exec("ALTER TABLE [PLCStruct] RENAME TO [Gone]");
    // The controller can still be read, but no longer its values, as their table has another name.
    QVERIFY(!PLCDb::exportToFile(path("old.tqe"), mPlcA, nullptr, nullptr, nullptr));
    QCOMPARE(readAll(path("old.tqe")), QByteArray("old content"));
    // A directory that cannot be written to.
    QVERIFY(!PLCDb::exportToFile(path("missing/dir/x.tqe"), mPlcA, nullptr, nullptr, nullptr));
    // The patterns also match names that go on after the target's, so a temporary file left beside
    // it would be found.
    QCOMPARE(QDir(mDir.path()).entryList({"old.tqe*", "x.tqe*"}), QStringList{"old.tqe"});
}

// ---- as the window runs them --------------------------------------------------------

void TestExport::windowJobs_data()
{
    QTest::addColumn<bool>("importing");
    QTest::addColumn<bool>("shutdown");
    QTest::newRow("export") << false << false;
    QTest::newRow("export ended by a shutdown") << false << true;
    QTest::newRow("import") << true << false;
    QTest::newRow("import ended by a shutdown") << true << true;
}

// The window's export and import run on a thread of their own while another
// connection holds the database at first: the calling thread serves its
// events meanwhile, and once the lock ends, the file and the rows are those
// of the plain calls. A shutdown during the wait abandons the work: the old
// file stays, no row is kept, the log says why.
void TestExport::windowJobs()
{
    QFETCH(bool, importing);
    QFETCH(bool, shutdown);
    populate();
    // Made by a plain call with no lock held: the reference for the export rows and the input for
    // the import rows.
    QVERIFY(PLCDb::exportToFile(path("direct.tqe"), mPlcA, nullptr, nullptr, nullptr));
    const QByteArray directXml = qUncompress(readAll(path("direct.tqe")));
    QStringList directPlc;
    QStringList directValues;
    // The expected rows come from a plain import into an empty database. The second fresh one is
    // needed because importing the same file again would add its sets a second time.
    if (importing) {
        QVERIFY(freshDatabase());
        QVERIFY(PLCDb::importFromFile(path("direct.tqe")));
        directPlc = plcRows();
        directValues = valueRows();
        QVERIFY(freshDatabase());
    }
    // Taken after all preparation, as a job ended by the shutdown must leave exactly these counts.
    const QList<int> before = counts();
    // Written for the import rows too, so that the checks of this file at the end hold for all
    // four rows.
    QVERIFY(writeAll(path("job.tqe"), "old content"));

    // The path must be that of the database opened last, hence mDb; a lock on an earlier file
    // would not hold up the job.
    DatabaseLocker locker(path(QStringLiteral("Kelmaris%1.db3").arg(mDb)));
    QVERIFY(locker.locked());
    // The shutdown is requested before the lock goes. The other way round, the job could finish
    // before it learns of the shutdown.
    DuringWait during([&] {
        if (shutdown)
            EventLoopWait::requestShutdown();
        locker.release();
    });
    QList<int> told;
    const StoreFileJob::Progress progress = [&told](int permille) { told << permille; };
    // The log and the watchdog start after the preparation, so that they cover the job alone.
    LogCapture log;
    StallWatchdog watchdog;
    const bool done = importing ? StoreFileJob::importFromFile(path("direct.tqe"), progress)
                                : StoreFileJob::exportToFile(path("job.tqe"), mPlcA, nullptr, nullptr, nullptr, progress);
    // Read at once, so that the checks below do not count as time in which the thread was held.
    const qint64 longest = watchdog.longestMs();
    // Comes before the first check that could leave the function.
    EventLoopWait::resetShutdown();
    // The lock is released only in the function given to DuringWait, so this shows that it ran.
    QVERIFY(!locker.locked());
    // Held, the thread would never let the lock go: the job would wait out
    // the busy timeout.
    QVERIFY2(longest < StallWatchdog::limitFor(DBMSqlDatabase::busyTimeout()),
             qPrintable(QStringLiteral("the calling thread was held %1 ms").arg(longest)));
    QCOMPARE(done, !shutdown);
    // Progress may stand still but not fall, and stays within 0 to 1000: 0, 250, 250, 1000 passes,
    // 300, 200 does not. No report at all passes as well.
    for (int i = 0; i < told.size(); ++i)
        QVERIFY(told.at(i) >= (i > 0 ? told.at(i - 1) : 0) && told.at(i) <= 1000);

    if (shutdown) {
        QCOMPARE(counts(), before);
        QCOMPARE(readAll(path("job.tqe")), QByteArray("old content"));
        QVERIFY(log.contains(importing ? QStringLiteral("The import of \"%1\" was ended by the shutdown.")
                                             .arg(path("direct.tqe"))
                                       : QStringLiteral("The export to \"%1\" was ended by the shutdown.")
                                             .arg(path("job.tqe"))));
    } else if (importing) {
        QCOMPARE(plcRows(), directPlc);
        QCOMPARE(valueRows(), directValues);
    } else {
        // The documents are compared after unpacking, so the test does not depend on the
        // compressed bytes being the same.
        QCOMPARE(qUncompress(readAll(path("job.tqe"))), directXml);
    }
    QCOMPARE(QDir(mDir.path()).entryList({"job.tqe*"}), QStringList{"job.tqe"});
}

// ---- import ---------------------------------------------------------------------------

void TestExport::refusals_data()
{
    // Rows take document(kBackup) and change one thing, or damage its packed bytes, so that a
    // refusal points to that change. The text to be replaced must match exactly, or the row holds
    // an unchanged document.
    QTest::addColumn<QByteArray>("file");

    const QString v2 = QStringLiteral("2");
    const QString backupWithGroup = kBackup;
    QTest::newRow("version 3") << packed(document(kBackup, {}, "3"));
    // Version "2" is in the root element only, so the XML declaration with its "1.0" stays whole.
    QTest::newRow("no version") << packed(document(kBackup).replace(" version=\"2\"", ""));
    // The start and end tags are both renamed, so the document stays well formed and only the name
    // of the root is wrong.
    QTest::newRow("other root") << packed(document(kBackup).replace("KELMARIS_EXPORT", "OTHER"));
    QTest::newRow("no PLC") << packed("<KELMARIS_EXPORT version=\"2\"><Note/></KELMARIS_EXPORT>");
    // The second PLC has a full set of attributes, so that being the second is all that is wrong
    // with it.
    QTest::newRow("two PLCs") << packed(document(kBackup).replace("</PLC>", "</PLC><PLC " + kPLCAttributes.toUtf8()
                                                                               + "/>"));
    // The fault comes after two good values, when rows may already have been inserted; refusals()
    // checks that none of them stay.
    QTest::newRow("third value without Value")
        << packed(document(QString(kBackup).replace("<PLCStruct Name=\"B\" Value=\"\"/>",
                                                    "<PLCStruct Name=\"B\" Value=\"\"/><PLCStruct Name=\"C\"/>")));
    // The group follows the closed monitoring and so lies directly in PLC.
    QTest::newRow("owner without its group")
        << packed(document(kBackup + "<PLCMonitoring Name=\"M\" Description=\"\"/>"
                                     "<PLCStructGroup VersionSW=\"02.05.07\"/>"));
    QTest::newRow("group in PLC") << packed(document("<PLCStructGroup VersionSW=\"02.05.07\"/>" + kBackup));
    QTest::newRow("value outside a group")
        << packed(document(QString(kBackup).replace("</PLCStructGroup>", "</PLCStructGroup><PLCStruct Name=\"X\" "
                                                                        "Value=\"AQ==\"/>")));
    QTest::newRow("two groups in a backup")
        << packed(document(QString(kBackup).replace("</PLCStructGroup>",
                                                    "</PLCStructGroup><PLCStructGroup VersionSW=\"02.05.07\"/>")));
    QTest::newRow("owner in root")
        << packed(document(kBackup).replace("</PLC>", QString("</PLC>" + kBackup).toUtf8()));
    // In turn: padding missing, data behind the padding, a second text after the end, a space
    // inside, spare bits that are not zero, and the URL alphabet. AR== would give the byte 01 like
    // AQ==, but R leaves the bits 0001 over. Qt's lenient decoding passes over characters it does
    // not know, so such texts need a stricter check.
    for (const char* value : {"AQI", "AQ=D", "AQ==AQ==", "A Q==", "AR==", "AQ-_"}) {
        QTest::newRow(qPrintable(QStringLiteral("Base64 %1").arg(value)))
            << packed(document(QString(kBackup).replace("AQI=", value)));
    }
    // Pairs for document(): the text in the PLC element and what takes its place. Port 65536 is
    // one above the highest port number, and the last pair takes out the whole attribute with its
    // space.
    const QList<QStringList> attributes = {
        {"Port=\"61682\"", "Port=\"abc\""},
        {"Port=\"61682\"", "Port=\"65536\""},
        {"Port=\"61682\"", "Port=\"1 or 1\""},
        {"DeviceType=\"1F40\"", "DeviceType=\"../..\""},
        {"DeviceType=\"1F40\"", "DeviceType=\"1f40\""},
        {"DeviceType=\"1F40\"", "DeviceType=\"\""},
        {"SerialNumber=\"SN-9\"", "SerialNumber=\"\""},
        {"VersionSW=\"02.05.07\"", "VersionSW=\"2.5.7\""},
        {"LastUser=\"1\"", "LastUser=\"4\""},
        {"ConnectionType=\"1\"", "ConnectionType=\"2\""},
        {"LastUpdate=\"2026-01-01 10:00:00.000\"", "LastUpdate=\"2026-13-01 10:00:00.000\""},
        {"LastUpdate=\"2026-01-01 10:00:00.000\"", "LastUpdate=\"yesterday\""},
        {"ConnectionType=\"1\" ", ""},
    };
    // The row is named after the new text, or after the removed one if there is no new text.
    for (const QStringList& change : attributes)
        QTest::newRow(qPrintable(change.at(1).isEmpty() ? "no " + change.at(0) : change.at(1)))
            << packed(document(kBackup, change));
    // Pairs for the backup and what it holds. A date without a time is refused, and Name="A"
    // belongs to the first value, once made empty and once taken out.
    const QList<QStringList> backupValues = {
        {"Type=\"F\"", "Type=\"X\""},
        {"DataType=\"0\"", "DataType=\"2\""},
        {"DateTime=\"2026-01-01 10:00:00.000\"", "DateTime=\"2026-01-01\""},
        {"VersionSW=\"02.05.07\"", "VersionSW=\"x\""},
        {"Name=\"A\" ", "Name=\"\" "},
        {"Name=\"A\" ", ""},
    };
    // The change is made before the backup goes into the document, so the same VersionSW text in
    // the PLC element is not touched.
    for (const QStringList& change : backupValues) {
        QTest::newRow(qPrintable("backup " + change.at(1)))
            << packed(document(QString(kBackup).replace(change.at(0), change.at(1))));
    }

    const QByteArray good = packed(document(kBackup));
    // The header declares 2147483647 bytes and only 6 bytes of the stream follow, so the declared
    // length cannot be taken as a fact.
    QTest::newRow("header 2^31-1 on 10 bytes") << (QByteArray::fromHex("7FFFFFFF") + good.mid(4, 6));
    // The end of a zlib stream is its checksum of 4 bytes, so this cuts off the checksum and some
    // data before it.
    QTest::newRow("truncated stream") << good.left(good.size() - 10);
    QByteArray longer = good;
    // Index 3 is the lowest byte of the length; the stream itself is not changed here or in the
    // next row.
    longer[3] = char(longer[3] - 1);
    QTest::newRow("data longer than declared") << longer;
    QByteArray shorter = good;
    shorter[3] = char(shorter[3] + 1);
    QTest::newRow("data shorter than declared") << shorter;
    // The stream is complete and its length right, which a reader that stops at the end of the
    // stream would accept.
    QTest::newRow("bytes after the stream") << good + "x";
    QByteArray corrupt = good;
    // Half the bits of one byte in the middle are flipped, while the length header stays right.
    corrupt[good.size() / 2] = char(corrupt[good.size() / 2] ^ 0x55);
    QTest::newRow("corrupt stream") << corrupt;
    // The letters "this" stand where the length belongs and read as 1952999795.
    QTest::newRow("garbage") << QByteArray("this is not an export file at all, just text");
    QTest::newRow("empty") << QByteArray();
    // Packed properly, so that it is the XML reader that has to refuse it.
    QTest::newRow("not XML") << packed("{\"json\": true}");
    // 200 bytes end inside the LastUpdate attribute of PLC. The header and the stream fit this
    // shortened text, so only the XML is incomplete.
    QTest::newRow("cut document") << packed(document(kBackup).left(200));
}

void TestExport::refusals()
{
    QFETCH(QByteArray, file);
    // Gives the tables rows to lose, so that the counts would show a deletion as well as an
    // insertion.
    populate();
    // The file's controller is known: a refused file leaves its row alone too.
    exec("INSERT INTO [PLC] (DeviceType, SerialNumber, Name) VALUES ('1F40', 'SN-9', 'Kept')");
    const QList<int> before = counts();
    const QStringList plcBefore = plcRows();
    QVERIFY(writeAll(path("bad.tqe"), file));
    QVERIFY(!PLCDb::importFromFile(path("bad.tqe")));
    QCOMPARE(counts(), before);
    // The counts would not show an update of the known controller, so its columns are compared
    // too.
    QCOMPARE(plcRows(), plcBefore);
}

void TestExport::refusalLogs()
{
    LogCapture log;
    // The same file as the first row of refusals_data(); here the message and its place in the
    // document are checked.
    QVERIFY(writeAll(path("v3.tqe"), packed(document(kBackup, {}, "3"))));
    QVERIFY(!PLCDb::importFromFile(path("v3.tqe")));
    // A count of 1 also shows that the refusal is logged once and not again on the way out.
    QCOMPARE(log.countStartingWith("Error in the imported file.\n\nThe version of export file is higher then "
                                   "expected. Use the last version of Kelmaris.\nLine: 2, Column: "),
             1);
    QVERIFY(writeAll(path("attr.tqe"), packed(document(kBackup, {"IP=\"10.0.0.2\" ", ""}))));
    QVERIFY(!PLCDb::importFromFile(path("attr.tqe")));
    QCOMPARE(log.countStartingWith("Error in the imported file.\n\nThe attribute \"IP\" is missing.\nLine: 2"), 1);
    // No test writes a file of this name.
    QVERIFY(!PLCDb::importFromFile(path("missing.tqe")));
    QVERIFY(log.contains(QStringLiteral("The file \"%1\" cannot be opened for reading.").arg(path("missing.tqe"))));
}

void TestExport::roundTrip()
{
    populate();
    const QStringList plc = plcRows();
    const QStringList values = valueRows();
    // The export holds only the first controller, so the rows of SN-B are left out of the
    // expectation.
    const QString valuesA = values.filter(QRegularExpression("^SN-A")).join('\n');
    QVERIFY(PLCDb::exportToFile(path("a.tqe"), mPlcA, nullptr, nullptr, nullptr));

    // The import must build all rows from the file alone, so it runs on an empty database.
    QVERIFY(freshDatabase());
    QVERIFY(PLCDb::importFromFile(path("a.tqe")));
    // Byte for byte, 16 bytes that are no gap and 17 bytes included; an
    // imported controller is not offered for connecting and has no password.
    QCOMPARE(valueRows().join('\n'), valuesA);
    // The expected row is the original with two changes: the password 'pw' becomes NULL, and the 1
    // for the offer after the language becomes 0. QString() makes a copy, since replace() changes
    // its text in place and the list is const.
    QCOMPARE(plcRows(), QStringList{QString(plc.first()).replace("|'pw'|", "|NULL|").replace("'cs-CZ'|1|1",
                                                                                               "'cs-CZ'|0|1")});
    // A second import adds every set again.
    QVERIFY(PLCDb::importFromFile(path("a.tqe")));
    // The controller is found again and not added twice, while its backups, monitoring and history
    // are there two times.
    QCOMPARE(count("PLC"), 1);
    QCOMPARE(valueRows().join('\n'), valuesA + '\n' + valuesA);
}

// The row has the device type and serial number of v2.tqe, so the import meets a known controller.
// Name, address, port and connection type differ from the file to show that they are replaced.
void TestExport::knownControllerKeepsPasswords()
{
    exec("INSERT INTO [PLC] (DeviceType, SerialNumber, Name, IP, Port, LastPassword, OfferForConnect, "
         "ConnectionType, LastTecoRoutePsw) VALUES ('1F40', 'SN-00042', 'Old', '10.1.1.1', 61682, 'pw', 1, 1, 'rp')");
    QVERIFY(PLCDb::importFromFile(fixture("v2.tqe")));
    // Taken from the file: the name, the address, port 0 and connection type 0. Kept from the row:
    // 'pw', the offer of 1 and the relay password 'rp', none of which come from the file.
    QCOMPARE(plcRows(), QStringList{"'1F40'|'SN-00042'|'Tepelné čerpadlo Žďár'|'02.05.07'|'TecoRoute'|0|2|'pw'|"
                                    "'2026-11-03 08:15:42.125'|'cs-CZ'|1|0|'https://route.example.net'|'servis'|'rp'"});
}

// Creates a QCoreApplication, which gives windowJobs() an event loop without needing a display.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
