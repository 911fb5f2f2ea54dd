// The simulator laid out from the demo definition file: identity, values of
// every kind at the places the program reads them (checked through the
// program's own parser and codec over loopback UDP), the definition file on
// its SD card, and states that change over time.

#include "EpsNetBytes.h"
#include "AppLocations.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCStructure.h"
#include "PlcSimAnimator.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetCommandData.h"
#include "TEpsNetManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives an empty array for a missing file as well as for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// The scrambled form as shipped with the program; demoXml() is the plain source of the same
// definition.
QString demoStored()
{
    return AppLocations::shippedDefFilesDir() + QStringLiteral("/1F40/02050703.def");
}

// Needs KELMARIS_SOURCE_DIR in the environment; without it the path starts at /data and loading
// the file fails.
QString demoXml()
{
    return qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml");
}

} // namespace

// One layout is loaded at the start and shared by the tests. It knows where each structure lies
// and how its values are encoded, while the values themselves go into the simulator engine passed
// to each call. Each test uses an engine of its own, so values set in one do not reach another.
class TestPlcSimLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsBothForms();
    void valuesReadBackThroughTheProgram();
    void refusesBadValues_data();
    void refusesBadValues();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void valuesFile();
    void statesChangeOverTime();
    void programServesItsDefinitionFile();

private:
    PlcSimDefLayout mLayout;
};

void TestPlcSimLayout::initTestCase()
{
    registerEpsNetMetaTypes();
    QString error;
    // A failure in initTestCase() makes Qt Test skip all other tests, so they can take a loaded
    // layout for granted.
    QVERIFY2(mLayout.loadFile(demoStored(), &error), qPrintable(error));
}

void TestPlcSimLayout::readsBothForms()
{
    QCOMPARE(mLayout.deviceType(), QStringLiteral("1F40"));
    QCOMPARE(mLayout.fileName(), QStringLiteral("02050703"));
    QCOMPARE(mLayout.softwareVersion(), QStringLiteral("02.05.07"));
    // The stored form is kept byte for byte, since this is what the card and the web store later
    // serve.
    QCOMPARE(mLayout.storedFile(), readFile(demoStored()));
    QCOMPARE(mLayout.structureByContent(QStringLiteral("ContentPasswordFactory"))->name, QStringLiteral("PSW_FACTORY"));
    // Nested items belong to their top structure; menu ITEMs are no memory.
    const PlcSimDefLayout::Structure* phone = mLayout.structure(QStringLiteral("SMS_PHONE"));
    QVERIFY(phone);
    // PHONENUMBER and STATUS sit in a nested structure of the definition, yet the layout lists
    // both directly under SMS_PHONE.
    QCOMPARE(phone->items.size(), 2);
    QVERIFY(!mLayout.structure(QStringLiteral("VAL")));

    PlcSimDefLayout plain;
    QString error;
    QVERIFY2(plain.loadFile(demoXml(), &error), qPrintable(error));
    QCOMPARE(plain.structures().size(), mLayout.structures().size());
    // Compared after decrypting, so the test depends on the definition text and not on the
    // scrambled bytes of a file made from plain XML.
    QCOMPARE(decrypt(plain.storedFile()), decrypt(mLayout.storedFile()));
}

// Every kind of value written by the simulator's own encoder reads back, over
// UDP, through the program's parser and codec as what was set; the SD card
// serves the definition file the program retrieves.
void TestPlcSimLayout::valuesReadBackThroughTheProgram()
{
    PlcSimulator sim;
    QVERIFY(sim.start());
    QTemporaryDir sd;
    QVERIFY(sd.isValid());
    sim.engine().setSdCardDir(sd.path());
    QString error;
    // Puts the definition file on the card before the PLC looks for it; the identification and the
    // values go into the engine's memory instead.
    QVERIFY2(mLayout.installOnSdCard(sd.path(), &error), qPrintable(error));
    QVERIFY(mLayout.applyIdentification(sim.engine(), &error));

    // A bare name means the item VAL, and "NAME.ITEM" addresses another item. The texts use
    // different notations on purpose: 0x0C is read back as 12, the time 00:03:00 as 180000 ms, and
    // LEGIO_START is given in milliseconds directly. The list for DHW_PROGRAM fills only the first
    // nine elements of its array.
    const QList<QPair<QString, QString>> values = {
        {"DHW_SETPOINT", "48.5"},
        {"DHW_SETPOINT.MN_VAL", "35"},
        {"DHW_SETPOINT.MX_VAL", "60"},
        {"CURVE_SHIFT", "-3"},
        {"COMP_MAX_STARTS", "0x0C"},
        {"MODE", "2"},
        {"DHW_ENABLE", "true"},
        {"COMPRESSOR", "1"},
        {"COMP_DELAY", "00:03:00"},
        {"LEGIO_START", "5400000"},
        {"SERVICE_DATE", "2026-03-01T00:00:00"},
        {"HOLIDAY_START", "2026-12-24T08:30:00"},
        {"IP_ADDR", "192.168.1.10"},
        {"SMS_PHONE.PHONENUMBER", "+420123456789"},
        {"SMS_PHONE.STATUS", "3"},
        {"DHW_PROGRAM", "0,1,1,0,0,0,0,0,1"},
        {"T_OUT", "-7.25"},
        {"COMP_HOURS", "123456"},
    };
    QVERIFY2(mLayout.applyValues(sim.engine(), values, &error), qPrintable(error));
    // Finds the structure by its content, not by its name; the checks below read the same values
    // back as PAR_NAME, PAR_SERIAL and PSW_USER. The accented letters show that text beyond ASCII
    // survives the way there and back.
    QVERIFY(mLayout.setContentValue(sim.engine(), QStringLiteral("ContentName"), QStringLiteral("Tepelné čerpadlo"), &error));
    QVERIFY(mLayout.setContentValue(sim.engine(), QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-1"), &error));
    QVERIFY(mLayout.setContentValue(sim.engine(), QStringLiteral("ContentPasswordUser"), QStringLiteral("1111"), &error));

    // Handed to the PLC further down but still used directly by the lambda `read`, so it must stay
    // alive until the last check; stopCommunication() therefore comes at the very end.
    auto* manager = new TEpsNetManager(QStringLiteral("127.0.0.1"), sim.port(), 1, 0, 3000);
    TEpsNetAnswerData ident;
    manager->readN(3, 0, 13, &ident);
    QCOMPARE(int(ident.errorCode), int(TEpsNetAnswerData::DATA_OK));
    // The 13 bytes are one zero byte, the device type with its low byte first (40 1f for 1F40),
    // and the version in a field of ten: eight characters and two zero bytes.
    QCOMPARE(epsNetBytes(ident.data), QByteArray::fromHex("00401f") + QByteArray("02.05.07") + QByteArray(2, '\0'));

    // The program retrieves the file from the SD card and parses it.
    QDir(AppLocations::defFilesDir()).removeRecursively();
    // The cache has just been emptied, so the file can only come from the simulator's card.
    PLC plc;
    plc.createLists();
    plc.setDeviceType(mLayout.deviceType());
    plc.setSoftwareVersion(mLayout.softwareVersion());
    plc.setManager(manager);
    plc.setIsOnline(true);
    QVERIFY(plc.loadDefFile());
    // Shows that the retrieved copy was stored in the cache unchanged, in its scrambled form.
    QCOMPARE(readFile(AppLocations::defFilesDir() + QStringLiteral("/1F40/02050703.def")), mLayout.storedFile());

    // Reads one structure over UDP and decodes it with the program's own codec. Addresses can go
    // beyond one 64 KiB page, while a telegram carries a 16-bit offset: address 65540 is read at
    // offset 4 of the structure's memory area. An unknown name or a failed read gives nullptr.
    auto read = [&](const QString& name) -> PLCStructure* {
        PLCStructure* s = plc.structureByName(name);
        if (!s)
            return nullptr;
        TEpsNetAnswerData a;
        manager->readN(uchar(s->memoryArea()), ushort(s->address() % 65536), s->size(), &a);
        if (a.errorCode != TEpsNetAnswerData::DATA_OK)
            return nullptr;
        s->setData(epsNetBytes(a.data), true);
        return s;
    };
    // Each call reads the structure again, so the value is the simulator's present one. A failed
    // read gives an invalid QVariant, which converts to 0, false or an empty string.
    auto item = [&](const QString& name, const QString& itemName) {
        PLCStructure* s = read(name);
        return s ? s->itemValue(itemName) : QVariant();
    };

    QCOMPARE(item("PAR_NAME", "VAL").toString(), QStringLiteral("Tepelné čerpadlo"));
    QCOMPARE(item("PAR_SERIAL", "VAL").toString(), QStringLiteral("SN-1"));
    QCOMPARE(item("PSW_USER", "VAL").toString(), QStringLiteral("1111"));
    // This password was never set, so its memory is still zero and has to read as an empty text.
    QCOMPARE(item("PSW_SERVICE", "VAL").toString(), QString());
    QCOMPARE(item("DHW_SETPOINT", "VAL").toFloat(), 48.5f);
    QCOMPARE(item("DHW_SETPOINT", "MX_VAL").toFloat(), 60.0f);
    QCOMPARE(item("CURVE_SHIFT", "VAL").toInt(), -3);
    QCOMPARE(item("COMP_MAX_STARTS", "VAL").toUInt(), 12u);
    QCOMPARE(item("MODE", "VAL").toUInt(), 2u);
    QCOMPARE(item("DHW_ENABLE", "VAL").toBool(), true);
    QCOMPARE(item("COMPRESSOR", "VAL").toBool(), true);
    QCOMPARE(item("PUMP", "VAL").toBool(), false); // shares the byte with COMPRESSOR
    QCOMPARE(item("COMP_DELAY", "VAL").toInt(), 180000);
    QCOMPARE(item("LEGIO_START", "VAL").toInt(), 5400000);
    // Compared as local time, whereas HOLIDAY_START in the next line is compared as UTC; mixing up
    // the two shows as soon as the machine's time zone is not UTC.
    QCOMPARE(item("SERVICE_DATE", "VAL").toDateTime(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QCOMPARE(item("HOLIDAY_START", "VAL").toDateTime(), QDateTime(QDate(2026, 12, 24), QTime(8, 30), Qt::UTC));
    QCOMPARE(item("IP_ADDR", "VAL").toList(), (QVariantList{192u, 168u, 1u, 10u}));
    // The program's parser keeps the nesting that the layout flattens, so the two items are
    // reached through the first nested structure.
    PLCStructure* phone = read(QStringLiteral("SMS_PHONE"));
    QVERIFY(phone);
    QVERIFY(!phone->nestedStructures().isEmpty());
    QCOMPARE(phone->nestedStructures().first()->itemValue(QStringLiteral("PHONENUMBER")).toString(),
             QStringLiteral("+420123456789"));
    QCOMPARE(phone->nestedStructures().first()->itemValue(QStringLiteral("STATUS")).toUInt(), 3u);
    const QVariantList program = item("DHW_PROGRAM", "VAL").toList();
    // The array always reads back in full, 7 * 96 = 672 elements, although only nine were given.
    // The tenth element in the next check is false because it was never set.
    QCOMPARE(program.size(), 7 * 96);
    QCOMPARE(program.mid(0, 10), (QVariantList{false, true, true, false, false, false, false, false, true, false}));
    QCOMPARE(item("T_OUT", "VAL").toFloat(), -7.25f);
    QCOMPARE(item("COMP_HOURS", "VAL").toUInt(), 123456u);

    plc.stopCommunication();
}

void TestPlcSimLayout::refusesBadValues_data()
{
    // The error texts are compared whole, so a change of wording in the layout has to be repeated
    // here.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown structure") << "NOPE" << "1" << "no structure \"NOPE\"";
    QTest::newRow("unknown item") << "DHW_SETPOINT.XX" << "1" << "no item \"XX\" in \"DHW_SETPOINT\"";
    // One above the upper limit, as the next row is one below the lower limit of INT, so an
    // off-by-one in the range check would be noticed.
    QTest::newRow("USINT too large") << "MODE" << "256" << "MODE: 256 is out of the range of USINT (0..255)";
    QTest::newRow("INT too small") << "CURVE_SHIFT" << "-32769" << "CURVE_SHIFT: -32769 is out of the range of INT (-32768..32767)";
    QTest::newRow("not a number") << "T_OUT" << "warm" << "T_OUT: \"warm\" is no REAL of 4 bytes";
    QTest::newRow("not a bool") << "PUMP" << "maybe" << "PUMP: \"maybe\" is no BOOL";
    QTest::newRow("not a date") << "SERVICE_DATE" << "soon" << "SERVICE_DATE: \"soon\" is no ISO date-time for DATE";
    QTest::newRow("array too long") << "IP_ADDR" << "1.2.3.4.5" << "IP_ADDR: more elements than the array holds";
}

void TestPlcSimLayout::refusesBadValues()
{
    QFETCH(QString, target);
    QFETCH(QString, value);
    QFETCH(QString, error);
    // A fresh engine for each row, so the memory before the call does not depend on the rows
    // already run.
    PlcSimEngine engine;
    const QByteArray before = engine.registerImage(4);
    QString why;
    QVERIFY(!mLayout.setValue(engine, target, value, &why));
    QCOMPARE(why, error);
    // The value has to be checked completely before the first byte is written; otherwise
    // "1.2.3.4.5" could leave four elements behind and still report an error.
    QCOMPARE(engine.registerImage(4), before); // nothing written
}

void TestPlcSimLayout::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    // The escape \x02 ends before the "g" because that is no hexadecimal digit; a text beginning
    // with a letter from a to f would be swallowed by it.
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage") << "the file is neither XML nor a scrambled definition file";
    QTest::newRow("no root") << QByteArray("<OTHER/>") << "no KELMARIS element";
    QTest::newRow("bad device") << QByteArray("<KELMARIS device=\"1f40\" fileName=\"02050703\"/>")
                                << "\"device\" is not four upper-case hexadecimal digits (line 1)";
    QTest::newRow("structure without size")
        << QByteArray("<KELMARIS device=\"1F40\" fileName=\"02050703\">\n<STRUCTURE name=\"A\" type=\"TS_BOOL\" "
                      "location=\"M\" address=\"0\"/></KELMARIS>")
        << "STRUCTURE without \"size\" (line 2)";
    QTest::newRow("item outside") << QByteArray("<KELMARIS device=\"1F40\" fileName=\"02050703\"><ITEM/></KELMARIS>")
                                  << "ITEM outside a STRUCTURE (line 1)";
    // The array would need 99999999 bytes in a structure of one byte, so it must be refused before
    // such a size is used. The item is written "v" but reported as "V", since names are turned to
    // upper case.
    QTest::newRow("huge item")
        << QByteArray("<KELMARIS device=\"1F40\" fileName=\"02050703\"><STRUCTURE name=\"A\" type=\"TS_BOOL\" "
                      "location=\"M\" address=\"0\" size=\"1\"><ITEM name=\"v\" type=\"BOOL\" address=\"0\" "
                      "size=\"1\" arrSize=\"99999999\"/></STRUCTURE></KELMARIS>")
        << "ITEM \"V\" has an impossible size or bit (line 1)";
}

void TestPlcSimLayout::refusesBrokenFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    // A layout of its own, so a broken file cannot disturb the one shared by the other tests.
    PlcSimDefLayout layout;
    QString why;
    QVERIFY(!layout.load(file, &why));
    QCOMPARE(why, error);
}

void TestPlcSimLayout::valuesFile()
{
    QList<QPair<QString, QString>> values;
    QString error;
    // Comments and blank lines are skipped, and a line is split at its first "=" only. The name is
    // trimmed but the value is not: "PAR_NAME = Demo=1" gives "PAR_NAME" and " Demo=1" with its
    // leading blank.
    QVERIFY(PlcSimDefLayout::parseValues("# demo values\n\nPAR_NAME = Demo=1\nMODE=1\n", &values, &error));
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.at(0).first, QStringLiteral("PAR_NAME"));
    QCOMPARE(values.at(0).second, QStringLiteral(" Demo=1"));
    // The line number in the message counts from 1.
    QVERIFY(!PlcSimDefLayout::parseValues("MODE\n", &values, &error));
    QCOMPARE(error, QStringLiteral("line 1: expected NAME=VALUE"));

    // Areas: "M" from 65536 is register 4; nothing may cross a 64 KiB page.
    quint8 reg = 0;
    quint16 offset = 0;
    // 65540 is 65536 + 4, hence register 4 and offset 4.
    QVERIFY(PlcSimDefLayout::memoryArea(QStringLiteral("M"), 65540, 4, &reg, &offset));
    QCOMPARE(int(reg), 4);
    QCOMPARE(int(offset), 4);
    QVERIFY(PlcSimDefLayout::memoryArea(QStringLiteral("D"), 10, 4, &reg, &offset));
    QCOMPARE(int(reg), 128);
    // Four bytes from 65534 would end at 65538, past the page boundary at 65536; a single read
    // could not cover both pages.
    QVERIFY(!PlcSimDefLayout::memoryArea(QStringLiteral("M"), 65534, 4, &reg, &offset));
    // Unlike "M", the area "S" has no second page, so the first address past 65535 is already
    // refused.
    QVERIFY(!PlcSimDefLayout::memoryArea(QStringLiteral("S"), 65536, 1, &reg, &offset));
    QVERIFY(!PlcSimDefLayout::memoryArea(QStringLiteral("X"), 0, 1, &reg, &offset));
}

void TestPlcSimLayout::statesChangeOverTime()
{
    // The engine is used without its UDP server: layout and animator work directly on its memory.
    PlcSimEngine engine;
    QString error;
    // Set before the wave is added, because the wave swings around this value: 5 plus or minus 2.
    QVERIFY(mLayout.setValue(engine, QStringLiteral("T_OUT"), QStringLiteral("5"), &error));
    PlcSimAnimator animator(&engine, &mLayout);
    QVERIFY(animator.addWave(QStringLiteral("T_OUT"), 2.0, 120000, &error));
    // The state flips every 10000 ms, starting from 0: at 30000 three flips have passed and it is
    // 1, at 90000 nine and it is 1, at 100000 ten and it is 0.
    QVERIFY(animator.addToggle(QStringLiteral("PUMP"), 10000, &error));
    QVERIFY(!animator.addToggle(QStringLiteral("NOPE"), 10000, &error));
    // A period of zero is refused, as the phase of the wave is the time divided by the period.
    QVERIFY(!animator.addWave(QStringLiteral("T_OUT"), 1.0, 0, &error));
    // The two refused calls above must not have left a half-made entry.
    QCOMPARE(animator.count(), 2);

    // Starts from -999, which none of the checks expects, so a read that leaves `v` untouched
    // cannot pass for a real value.
    auto value = [&](const QString& target) {
        double v = -999;
        mLayout.numberValue(engine, target, &v, &error);
        return v;
    };
    animator.advanceTo(0);
    QCOMPARE(value("T_OUT"), 5.0);
    QCOMPARE(value("PUMP"), 0.0);
    animator.advanceTo(30000); // a quarter period: the crest
    QCOMPARE(value("T_OUT"), 7.0);
    QCOMPARE(value("PUMP"), 1.0);
    // Three quarters of the period, the trough: 5 - 2 = 3.
    animator.advanceTo(90000);
    QCOMPARE(value("T_OUT"), 3.0);
    QCOMPARE(value("PUMP"), 1.0);
    animator.advanceTo(100000);
    QCOMPARE(value("PUMP"), 0.0);
    // The pump's neighbours in its byte keep their bits.
    QVERIFY(mLayout.setValue(engine, QStringLiteral("ALARM"), QStringLiteral("1"), &error));
    // The pump goes from 0 to 1 at this step, so its byte is really rewritten after ALARM was set;
    // writing the whole byte instead of one bit would clear ALARM.
    animator.advanceTo(110000);
    QCOMPARE(value("ALARM"), 1.0);
    QCOMPARE(value("PUMP"), 1.0);

    // With a timer the values move on their own.
    animator.start(20);
    // The raw bytes are compared, whatever their value. The macro below runs the event loop while
    // it waits, without which the animator's timer would not fire; 30000 ms is only the upper
    // limit.
    const QByteArray before = engine.memory(4, 320, 4);
    QTRY_VERIFY_WITH_TIMEOUT(engine.memory(4, 320, 4) != before, 30000);
    animator.stop();
}

// kelmaris-plcsim started from the demo file: identity from its options, the
// file on its SD card and in its web store, where the program finds it.
void TestPlcSimLayout::programServesItsDefinitionFile()
{
    // Declared before the process, so it is destroyed after it and the directory outlives the
    // program that serves from it.
    QTemporaryDir sd;
    QVERIFY(sd.isValid());
    QProcess sim;
    // Puts both output channels into one stream, so the messages are found whichever channel they
    // are written to.
    sim.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick free ports, so parallel runs do not collide; the real ones have
    // to be read from the program's output.
    sim.start(QStringLiteral(KELMARIS_PLCSIM_PATH),
              {"--port", "0", "--deffile", demoStored(), "--name", "Demo", "--serial", "12345",
               "--password-user", "1111", "--set", "DHW_SETPOINT=48.5", "--web-port", "0", "--sdcard", sd.path()});
    QVERIFY(sim.waitForStarted(30000));
    QString output;
    quint16 udpPort = 0;
    QString webUrl;
    const QRegularExpression udp(QStringLiteral("EPSNET on udp 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression web(QStringLiteral("web store (http://\\S+/DefFiles/) serves"));
    // Each poll first appends what has arrived and then searches the whole text, so a message
    // split over two reads is still found. The wait ends with the web store's line; the UDP line
    // must have been printed by then, as it is looked up in the same text.
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromLocal8Bit(sim.readAll()), web.match(output).hasMatch()), 60000);
    udpPort = quint16(udp.match(output).captured(1).toUInt());
    webUrl = web.match(output).captured(1);
    // A missing line gives an empty capture, which converts to 0, so this check also catches
    // output without the UDP message and prints what was there.
    QVERIFY2(udpPort != 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("changing states: T_OUT, PUMP")), qPrintable(output));

    // On the stack, unlike in the test above, because this manager is never handed to a PLC.
    TEpsNetManager manager(QStringLiteral("127.0.0.1"), udpPort, 1, 0, 3000);
    TEpsNetAnswerData name;
    manager.readN(4, 0, 20, &name);
    QCOMPARE(int(name.errorCode), int(TEpsNetAnswerData::DATA_OK));
    // The name field is 20 bytes long: four for "Demo" and 16 zero bytes.
    QCOMPARE(epsNetBytes(name.data), QByteArray("Demo") + QByteArray(16, '\0'));
    TEpsNetAnswerData listing;
    // A path ending in a slash gives the directory's listing, one full path per line, and not the
    // content of a file.
    manager.readFile(QStringLiteral("//DefFiles/1F40/"), &listing);
    QCOMPARE(epsNetBytes(listing.data), QByteArray("//DefFiles/1F40/02050703.def\n"));
    QCOMPARE(readFile(sd.path() + QStringLiteral("/DefFiles/1F40/02050703.def")), readFile(demoStored()));

    // Offline, from the web store only.
    QDir(AppLocations::defFilesDir()).removeRecursively();
    qputenv("KELMARIS_DEFFILES_URL", webUrl.toUtf8());
    // No manager is set, so the card is out of reach, and with the cache emptied above only the
    // web store is left.
    PLC plc;
    plc.createLists();
    plc.setDeviceType(QStringLiteral("1F40"));
    plc.setSoftwareVersion(QStringLiteral("02.05.07"));
    // Kept in a variable so that the environment variable is removed before QVERIFY can leave the
    // function on failure.
    const bool loaded = plc.loadDefFile();
    qunsetenv("KELMARIS_DEFFILES_URL");
    QVERIFY(loaded);
    QCOMPARE(readFile(AppLocations::defFilesDir() + QStringLiteral("/1F40/02050703.def")), readFile(demoStored()));

    // The simulator serves until it is stopped; waiting for its end makes sure it no longer holds
    // files in the directory that is about to be deleted.
    sim.kill();
    sim.waitForFinished(30000);
}

QTEST_GUILESS_MAIN(TestPlcSimLayout)
#include "tst_plcsimlayout.moc"
