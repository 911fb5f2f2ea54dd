// Definition files: the parser against the demo file and a table of broken
// variants, and the state, parameter, special and menu kinds it builds.

#include "LogCapture.h"
#include "Enums.h"
#include "EventLoopPacer.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCDefFileReader.h"
#include "PLCEnumItem.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCParamStateList.h"
#include "PLCStrHistory.h"
#include "PLCStrHistoryHead.h"
#include "PLCStrParam.h"
#include "PLCStrParamTP_PHONENUM.h"
#include "PLCStrParamTP_T_PROG.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCStructureItem.h"
#include "PLCUnitItem.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <algorithm>
#include <memory>

namespace {

// Builds controllers from definition XML, then checks the objects that result and how they behave
// as values arrive. The parser tests feed the demo file or an altered copy of a small fixture and
// compare either the built model or the one logged error with its line and column. The structure
// tests mostly skip the parser: they make a structure by hand, attach items from newItem and push
// values in with fromPLC. The menu tests parse a generated three-leaf folder and watch selection,
// comparison and visibility pass between leaves and folder. Tests share no controller, so each
// sets the online state, access level and comparison partner it needs.
const QString kDemoDevice = QStringLiteral("1F40");
const QString kDemoName = QStringLiteral("02050703");

// A small definition file, one element per line so that the table of broken
// variants below can name the line of each fault.
const char* const kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<KELMARIS device="0B12" version="1" fileName="01000001">
<LANGUAGE code="cs" name="Čeština"/>
<UNIT id="1"><TITLE lang="cs">°C</TITLE></UNIT>
<STRUCTURE name="T_OUT" type="TS_REAL" location="M" address="100" size="8" unitId="1" precision="1" vis="vis_Yes" aut="aut_User">
<TITLE lang="cs">Venkovní teplota</TITLE>
<ITEM name="val" type="REAL" address="100" size="4"/>
<ITEM name="VIS" type="BOOL" address="104" size="1" bit="0"/>
</STRUCTURE>
<STRUCTURE name="MODE" type="TP_SHORT_ENUM" location="M" address="120" size="2" aut="aut_User">
<ITEM name="VAL" type="USINT" address="120" size="1"/>
<ENUM value="0"><TITLE lang="cs">Vypnuto</TITLE></ENUM>
<ENUM value="1"><TITLE lang="cs">Zapnuto</TITLE></ENUM>
</STRUCTURE>
<STRUCTURE name="PHONE" type="TP_PHONENUM" location="M" address="130" size="22" aut="aut_User">
<STRUCTURE name="VAL" type="TP_STRINGPHONENUMBER" location="M" address="130" size="22">
<ITEM name="PHONENUMBER" type="STRING" address="130" size="20"/>
<ITEM name="STATUS" type="UINT" address="150" size="2"/>
</STRUCTURE>
</STRUCTURE>
<MENU>
<ITEM class="ClassState"><TITLE lang="cs">Stavy</TITLE>
<ITEM data="T_OUT"/>
</ITEM>
</MENU>
</KELMARIS>
)";

// Gives an empty array when the file cannot be opened, which looks the same as an empty file. A
// wrong path therefore shows up in the caller, as a failed check or a failed parse.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The device type is the directory and the definition's base name is the file. With
// KELMARIS_SHARE_DIR unset the path starts at /DefFiles, so the test that checks for an empty read
// prints this path to make the cause visible.
QString demoDefPath()
{
    return qEnvironmentVariable("KELMARIS_SHARE_DIR") + QStringLiteral("/DefFiles/") + kDemoDevice
        + QLatin1Char('/') + kDemoName + QStringLiteral(".def");
}

// A controller ready for a parse: parameter and state list present.
std::unique_ptr<PLC> newController()
{
    // The list is built from the controller's pointer, so the controller has to exist first. Tests
    // that need a comparison partner repeat these two steps on a plain PLC.
    auto plc = std::make_unique<PLC>();
    plc->setParamStateList(new PLCParamStateList(plc.get()));
    return plc;
}


// The fields are set directly, without the parser's upper-casing, so names must be given as they
// are looked up, such as VAL. The caller gets a raw pointer: tests with a bare structure hold it
// in a unique_ptr, while those that fill a whole controller pass it to addStructureItem. A bit of
// -1 marks an item that is not a single bit.
PLCStructureItem* newItem(const QString& name, Enums::DataTypes type, int offset, int size, int bit = -1)
{
    auto* item = new PLCStructureItem;
    item->m_name = name;
    item->m_type = type;
    item->m_offset = offset;
    item->m_size = size;
    item->m_bit = bit;
    return item;
}

// A value as the controller delivers it.
void fromPLC(PLCStructure* structure, const QString& item, const QVariant& value)
{
    // The value goes in by item name and already typed, so no bytes are decoded on this path.
    // Tests of the decoding use setData with a byte image instead.
    structure->setItemValue(item, value, false, nullptr, true);
}

} // namespace

// Qt Test runs initTestCase first and then the private slots in order of declaration. A slot
// ending in _data is not a test: it fills the table for the slot of the same name without the
// suffix, which then runs once per row. The class has no data members, so no test depends on what
// an earlier one left behind.
class TestDefFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoFileScrambledByTheBuild();
    void demoFileParses();
    void demoMenuShape();
    void brokenVariants_data();
    void brokenVariants();
    void enumAndUnitDuplicates();
    void wrapperElementsAreTransparent();
    void pacedReadTurnsTheEventLoop();

    void displayTexts_data();
    void displayTexts();
    void passwordMaskedOffline();
    void realAnnouncedOnlyWhenShownTextChanges();
    void visibilityAndAuthorization_data();
    void visibilityAndAuthorization();
    void visAndAuthSignals();
    void isValueValid_data();
    void isValueValid();
    void limitAnnouncements();
    void compareResults();
    void passwordsCompareTheirText_data();
    void passwordsCompareTheirText();
    void phoneNumber();
    void timeProgramCompare();
    void graphItems();
    void historyRecord();

    void menuPrintSelection();
    void menuBackupSelectionAndCompare();
    void menuVisibility();
};

// ---------------------------------------------------------------------------
// Parser

void TestDefFile::initTestCase()
{
    // As the program registers them at start, for queued signals and spies.
    qRegisterMetaType<PLCStrState::CompareResults>("PLCStrState::CompareResults");
    qRegisterMetaType<Enums::Authorizations>("Enums::Authorizations");
}

// Ties the installed file to its source: undoing the scrambling must give back the XML of the
// source tree byte for byte. The two paths come from separate environment variables, and both
// reads are checked for being non-empty, since two failed reads could otherwise compare equal.
void TestDefFile::demoFileScrambledByTheBuild()
{
    const QByteArray stored = readFile(demoDefPath());
    QVERIFY2(!stored.isEmpty(), qPrintable(demoDefPath()));
    const QByteArray plain =
        readFile(qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml"));
    QVERIFY(!plain.isEmpty());
    // KELMARIS is the root element's name, so a plain copy of the XML in the share directory would
    // contain it and fail here.
    QVERIFY(!stored.contains("KELMARIS"));
    QCOMPARE(decrypt(stored), plain);
}

void TestDefFile::demoFileParses()
{
    LogCapture log;
    auto plc = newController();
    // parseDefFile takes the scrambled bytes, whereas PLCDefFileReader::readXml takes plain XML.
    // The second argument is the file's base name, which has to match the fileName attribute in
    // the root element, as the row "renamed file" shows.
    QVERIFY(plc->parseDefFile(readFile(demoDefPath()), kDemoName));
    QVERIFY(log.errors().isEmpty());

    QCOMPARE(plc->deviceType(), kDemoDevice);
    QCOMPARE(plc->structures().size(), 33);
    QCOMPARE(plc->units().size(), 7);
    QCOMPARE(plc->languages().keys(), (QStringList{"cs", "de", "en"}));
    QCOMPARE(plc->languages().value("cs"), QStringLiteral("Čeština"));

    const PLC::ContentTypesHash content = plc->structureNamesByContent();
    QCOMPARE(content.size(), 6);
    QCOMPARE(content.value(Enums::ContentName), QStringLiteral("PAR_NAME"));
    QCOMPARE(content.value(Enums::ContentSerialNumber), QStringLiteral("PAR_SERIAL"));
    QCOMPARE(content.value(Enums::ContentPasswordFactory), QStringLiteral("PSW_FACTORY"));
    QVERIFY(plc->paramByContent(Enums::ContentPasswordUser));

    // Kinds as the factory builds them.
    QVERIFY(qobject_cast<PLCStrParamTP_PHONENUM*>(plc->structureByName("SMS_PHONE")));
    QVERIFY(qobject_cast<PLCStrParamTP_T_PROG*>(plc->structureByName("DHW_PROGRAM")));
    QVERIFY(plc->paramByName("DHW_SETPOINT"));
    QVERIFY(!plc->paramByName("T_OUT"));
    QVERIFY(plc->stateByName("T_OUT"));

    const PLCStrParam* setpoint = plc->paramByName("DHW_SETPOINT");
    // Item offsets count from the structure's own address, so MX_VAL with its offset of 8 lies at
    // 65604 + 8 = 65612.
    QCOMPARE(setpoint->address(), 65604);
    QCOMPARE(setpoint->precision(), ushort(1));
    QCOMPARE(setpoint->unitTitle(), QStringLiteral("°C"));
    QCOMPARE(setpoint->dfAuthorization(), Enums::aut_User);
    QCOMPARE(setpoint->item("MX_VAL")->offset(), 8);
    QCOMPARE(setpoint->title(), QStringLiteral("Požadovaná teplota TUV"));

    // The week program: 7 days of 96 quarter-hours, one bit each.
    PLCStrParam* program = plc->paramByName("DHW_PROGRAM");
    // Filling the data with 0x01 sets the lowest bit of each byte. The 672 entries take 84 bytes,
    // 12 for a day, and bits are read lowest first. Entry 96 is bit 0 of byte 12 and so true;
    // entry 97 is bit 1 of the same byte and so false.
    program->setData(QByteArray(program->size(), '\x01'), true);
    const QVariantList week = program->value().toList();
    QCOMPARE(week.size(), 672);
    QCOMPARE(week.at(96).toBool(), true); // Tuesday 00:00
    QCOMPARE(week.at(97).toBool(), false);

    const PLCStructure* mode = plc->structureByName("MODE");
    QCOMPARE(mode->enumItems().size(), 4);
    QCOMPARE(mode->enumText(2), QStringLiteral("Léto"));
    // Texts are picked by the controller's locale at the time of the call, so the same structure
    // answers in German without a new parse. The switch stays in force for the rest of this test,
    // which is why the curve's axis title below is expected in German.
    plc->setLocale(QLocale(QStringLiteral("de")));
    QCOMPARE(mode->enumText(2), QStringLiteral("Sommer"));

    auto* phone = qobject_cast<PLCStrParamTP_PHONENUM*>(plc->structureByName("SMS_PHONE"));
    QVERIFY(phone->valueStructure());
    QCOMPARE(phone->enumItems().size(), 3);

    auto* curve = qobject_cast<PLCStrTG_GRAPH2D*>(plc->structureByName("HEAT_CURVE"));
    QVERIFY(curve);
    QVERIFY(plc->stateByName("HEAT_CURVE"));
    QCOMPARE(curve->unitAxisXTitle(), QStringLiteral("°C"));
    QCOMPARE(curve->titleAxisY(), QStringLiteral("Vorlauftemperatur"));
    QCOMPARE(curve->item("VALY")->arrSize(), 80);

    // The history record is kept apart as a template, so a lookup by name must not find it. The
    // number in its name follows the record's signature: HIST_0 before any data, HIST_17 once
    // historyRecord has loaded a record with signature 17.
    PLCStrHistory* history = plc->historyTemplate();
    QVERIFY(history);
    QVERIFY(!plc->structureByName("HIST"));
    QCOMPARE(history->name(), QStringLiteral("HIST_0"));
    QVERIFY(history->head());
    QCOMPARE(history->nestedStructures().size(), 6);
    QCOMPARE(history->head()->enumItems().size(), 9);
    QVERIFY(qobject_cast<PLCStrState*>(history->structure("H_T_OUT")));
    // Addresses inside the history count from the start of the record. H_T_OUT is a four-byte
    // float at byte 24, as historyRecord writes it, so 28 is the byte right after it.
    QCOMPARE(history->structure("H_T_FLOW")->address(), 28);
}

void TestDefFile::demoMenuShape()
{
    auto plc = newController();
    QVERIFY(plc->parseDefFile(readFile(demoDefPath()), kDemoName));
    PLCMenu* menu = plc->menu();
    QVERIFY(menu);

    const QList<PLCMenuItem*>& top = menu->children();
    QCOMPARE(top.size(), 5);
    QCOMPARE(top.at(0)->classType(), Enums::ClassParams);
    QCOMPARE(top.at(1)->classType(), Enums::ClassState);
    QCOMPARE(top.at(2)->classType(), Enums::ClassRegul);
    QCOMPARE(top.at(3)->classType(), Enums::ClassMonitor);
    QCOMPARE(top.at(4)->classType(), Enums::ClassHistory);
    QCOMPARE(top.at(0)->title(), QStringLiteral("Parametry"));

    PLCMenuItem* params = menu->childByClassType(Enums::ClassParams);
    QCOMPARE(params->children().size(), 5);
    PLCMenuItem* service = params->children().at(3);
    QCOMPARE(service->dfAuthorization(), Enums::aut_Service);
    QCOMPARE(service->parentItem(), params);
    // The menu leaf points to the controller's own structure, not to a copy, so a value set on one
    // is seen through the other.
    QCOMPARE(service->children().first()->structure(), plc->structureByName("HEAT_SYSTEM"));
    QCOMPARE(service->help(), QStringLiteral("Nastavení pro servisního technika."));
    QCOMPARE(params->children().at(4)->children().at(1)->dfAuthorization(), Enums::aut_Factory);

    // Leaves show the structure's name; under monitoring, name and title.
    QCOMPARE(params->children().at(0)->children().at(0)->title(), QStringLiteral("MODE"));
    QCOMPARE(top.at(3)->children().at(0)->title(), QStringLiteral("T_OUT - Venkovní teplota"));

    // The history leaf names no structure of its own.
    QCOMPARE(top.at(4)->children().size(), 1);
    QCOMPARE(top.at(4)->children().first()->structure(), nullptr);

    // Levels: the service folder needs aut_Service.
    plc->setAuthorization(Enums::aut_User);
    // Access levels are ordered user, service, factory. The params folder stays visible at user
    // level although one of its subfolders is hidden, because other children can still be seen.
    QVERIFY(!service->visibleToUser());
    QVERIFY(params->visibleToUser());
    QVERIFY(menu->hasMonitoring());
    QVERIFY(menu->hasHistory());
    // The same menu objects answer differently after a change of level, with no new parse. The
    // fifth subfolder stays hidden even at service level.
    plc->setAuthorization(Enums::aut_Service);
    QVERIFY(service->visibleToUser());
    QVERIFY(!params->children().at(4)->visibleToUser());
}

// Each row makes one replacement in kFixture and names the single error expected. The column is
// the reader's position when it gives up, for most faults the end of the tag just read. The
// unchanged root tag is 56 characters long, so "wrong version" reports column 56, and dropping the
// 12 characters of the version attribute gives 44. Changing the length or line count of the
// fixture therefore shifts many of these numbers.
void TestDefFile::brokenVariants_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("knownDevice");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    const QString none;
    auto row = [](const char* name, const QString& find, const QString& replace, const QString& device,
                  const QString& message, int line, int column) {
        QTest::newRow(name) << find << replace << device << message << line << column;
    };

    row("wrong version", R"(version="1")", R"(version="2")", none, "Unknown version of definition file.", 2, 56);
    row("no version", R"( version="1")", "", none, "Unknown version of definition file.", 2, 44);
    row("renamed file", R"(fileName="01000001")", R"(fileName="01000002")", none, "The definition file was renamed.",
        2, 56);
    // An empty find text leaves the fixture as it is. The fault lies in the controller, which was
    // told beforehand that it is a 0B13 while the file says 0B12.
    row("device mismatch", "", "", "0B13", "The definition file is not valid for this device type.", 2, 56);
    row("device missing", R"(device="0B12" )", "", none, R"(The attribute "device" is missing.)", 2, 42);
    // Once a device type is known, a file without the attribute fails the comparison first, so the
    // message speaks of a mismatch and not of the attribute.
    row("device missing, type known", R"(device="0B12" )", "", "0B12",
        "The definition file is not valid for this device type.", 2, 42);
    row("structure without name", R"(name="T_OUT" )", "", none, R"(The attribute "name" is missing.)", 5, 116);
    row("structure without type", R"(type="TS_REAL" )", "", none, R"(The attribute "type" is missing.)", 5, 114);
    row("structure without location", R"(location="M" address="100")", R"(address="100")", none,
        R"(The attribute "location" is missing.)", 5, 116);
    // The text address="100" stands both on the structure and on its first item. The find texts
    // take in the neighbouring attribute because a find text must occur exactly once in the
    // fixture.
    row("structure without address", R"(address="100" size="8")", R"(size="8")", none,
        R"(The attribute "address" is missing.)", 5, 115);
    row("structure without size", R"(size="8" unitId)", "unitId", none, R"(The attribute "size" is missing.)", 5, 120);
    row("item without name", R"(<ITEM name="val" )", "<ITEM ", none, R"(The attribute "name" is missing.)", 7, 42);
    row("item without type", R"(type="REAL" )", "", none, R"(The attribute "type" is missing.)", 7, 41);
    row("item without address", R"(address="100" size="4")", R"(size="4")", none,
        R"(The attribute "address" is missing.)", 7, 39);
    row("item without size", R"(address="100" size="4")", R"(address="100")", none,
        R"(The attribute "size" is missing.)", 7, 44);
    row("forward unit reference", R"(unitId="1")", R"(unitId="2")", none, R"(Undefined unit id "2".)", 5, 129);
    // The first item is written "val" in lower case. Names are upper-cased before they are
    // compared, so "val" and "VAL" clash.
    row("duplicate item", R"(name="VIS")", R"(name="VAL")", none, "A wrong item definition.", 8, 61);
    row("duplicate structure", R"(name="MODE")", R"(name="T_OUT")", none, "A wrong parameter definition.", 14, 12);
    row("duplicate nested structure", "<STRUCTURE name=\"VAL\" type=\"TP_STRINGPHONENUMBER\"",
        "<STRUCTURE name=\"VAL\" type=\"TP_STRINGPHONENUMBER\" location=\"M\" address=\"130\" size=\"2\"></STRUCTURE>\n"
        "<STRUCTURE name=\"VAL\" type=\"TP_STRINGPHONENUMBER\"",
        none, "A wrong parameter structure definition.", 20, 12);
    row("enum without value", R"(<ENUM value="0">)", "<ENUM>", none, R"(The attribute "value" is missing.)", 12, 6);
    row("unit without id", R"(<UNIT id="1">)", "<UNIT>", none, R"(The attribute "id" is missing.)", 4, 6);
    row("text without lang", R"(<TITLE lang="cs">Venkovní)", "<TITLE>Venkovní", none,
        R"(The attribute "lang" is missing.)", 6, 7);
    row("empty language name", R"(name="Čeština")", R"(name="")", none, "A wrong language definition.", 3, 29);
    row("language without code", R"(code="cs" )", "", none, "A wrong language definition.", 3, 26);
    // The data value looks like a QString::arg placeholder. The message has to repeat it
    // unchanged, so building the text with chained arg calls that put a line or column number in
    // its place would fail this row.
    row("menu data with a placeholder", R"(data="T_OUT")", R"(data="%2")", none,
        R"(A menu item contains an unknown parameter "%2".)", 23, 17);
    row("unknown menu data", R"(data="T_OUT")", R"(data="T_IN")", none,
        R"(A menu item contains an unknown parameter "T_IN".)", 23, 19);
    row("XML syntax error", R"(bit="0"/>)", R"(bit="0">)", none, "Opening and ending tag mismatch.", 9, 12);
    row("premature end", "</KELMARIS>", "", none, "Premature end of document.", 27, 0);

    // Documents outside the format: refused, never a crash.
    row("item outside structure", R"(<UNIT id="1">)", R"(<ITEM name="X" type="INT" address="0" size="2"/><UNIT id="1">)",
        none, R"(The element "ITEM" stands outside of a structure.)", 4, 48);
    row("enum outside structure", R"(<UNIT id="1">)", R"(<ENUM value="3"/><UNIT id="1">)", none,
        R"(The element "ENUM" stands outside of a structure.)", 4, 17);
    row("text outside structure", R"(<UNIT id="1">)", R"(<HELP lang="cs">x</HELP><UNIT id="1">)", none,
        R"(The element "HELP" stands outside of a structure.)", 4, 16);
    // PHONE may hold the structure VAL, but VAL may not hold another one. DEEP is refused at its
    // own start tag, which ends at column 74.
    row("third nesting level", R"(<ITEM name="PHONENUMBER")",
        R"(<STRUCTURE name="DEEP" type="TS_INT" location="M" address="130" size="2"/><ITEM name="PHONENUMBER")", none,
        R"(The structure "DEEP" is nested too deeply.)", 17, 74);
    row("negative structure size", R"(size="8" unitId)", R"(size="-8" unitId)", none,
        R"(The attribute "size" has a wrong value.)", 5, 130);
    // This size and the array size 99999999 below still fit a 32-bit int. Testing only that the
    // text converts to a number would let them through, and memory could then be asked for by the
    // gigabyte.
    row("absurd structure size", R"(size="8" unitId)", R"(size="2000000000" unitId)", none,
        R"(The attribute "size" has a wrong value.)", 5, 138);
    row("negative item size", R"(address="100" size="4")", R"(address="100" size="-4")", none,
        R"(The attribute "size" has a wrong value.)", 7, 54);
    row("absurd array size", R"(address="100" size="4")", R"(address="100" size="4" arrSize="99999999")", none,
        R"(The attribute "arrSize" has a wrong value.)", 7, 72);
    row("negative item address", R"(address="104")", R"(address="-2147483648")", none,
        R"(The attribute "address" has a wrong value.)", 8, 69);
}

// Runs one row: alter the fixture, parse it scrambled with the base name the fixture carries, and
// compare the whole error log.
void TestDefFile::brokenVariants()
{
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, knownDevice);
    QFETCH(QString, message);
    QFETCH(int, line);
    QFETCH(int, column);

    QString xml = QString::fromUtf8(kFixture);
    if (!find.isEmpty()) {
        // A find text that no longer matches would leave the fixture valid, and one that matches
        // twice would break two places at once. Either way the row would test something other than
        // its name says, so exactly one match is demanded.
        QVERIFY2(xml.count(find) == 1, qPrintable(find));
        xml.replace(find, replace);
    }

    LogCapture log;
    auto plc = newController();
    if (!knownDevice.isEmpty())
        plc->setDeviceType(knownDevice);
    QVERIFY(!plc->parseDefFile(encrypt(xml.toUtf8()), QStringLiteral("01000001")));

    // The arg calls bind to the last literal only, before the parts are joined. A "%2" inside the
    // message is therefore left alone here.
    const QString entry = QStringLiteral("Error in the definition file.\n\n") + message
        + QStringLiteral("\nLine: %1, Column: %2").arg(line).arg(column);
    // Comparing the whole list also proves that a broken file logs one error and no follow-ups.
    QCOMPARE(log.errors(), QStringList{entry});
    // A refused file must not change a device type that was already set: a controller known as
    // 0B13 keeps it although the file said 0B12.
    if (!knownDevice.isEmpty())
        QCOMPARE(plc->deviceType(), knownDevice);
}

// Repeated units and enum values are accepted, unlike repeated structures and items, and the later
// definition wins for whatever looks them up afterwards. An unknown structure type is no error
// either.
void TestDefFile::enumAndUnitDuplicates()
{
    QString xml = QString::fromUtf8(kFixture);
    // A second unit 1 after T_OUT; a second ENUM 1 in MODE; an unknown kind.
    xml.replace(QStringLiteral("<STRUCTURE name=\"MODE\""),
                QStringLiteral("<UNIT id=\"1\"><TITLE lang=\"cs\">K</TITLE></UNIT>\n"
                               "<STRUCTURE name=\"ODD\" type=\"TS_FLOAT\" location=\"M\" address=\"90\" size=\"2\" unitId=\"1\"/>\n"
                               "<STRUCTURE name=\"MODE\""));
    xml.replace(QStringLiteral("<ENUM value=\"1\"><TITLE lang=\"cs\">Zapnuto</TITLE></ENUM>"),
                QStringLiteral("<ENUM value=\"1\"><TITLE lang=\"cs\">Zapnuto</TITLE></ENUM>"
                               "<ENUM value=\"1\"><TITLE lang=\"cs\">Běží</TITLE></ENUM>"));
    auto plc = newController();
    PLCDefFileReader reader(plc.get());
    QVERIFY(reader.readXml(xml.toUtf8(), QStringLiteral("01000001")));

    QCOMPARE(plc->structureByName("ODD")->unitTitle(), QStringLiteral("K"));
    // The type name TS_FLOAT is unknown, so the result is a bare PLCStructure, neither state nor
    // parameter. Comparing meta objects excludes subclasses, which a qobject_cast would let pass.
    QCOMPARE(plc->structureByName("ODD")->metaObject(), &PLCStructure::staticMetaObject);
    QCOMPARE(Enums::classTypeOf(plc->structureByName("ODD")->type()), Enums::ClassUnknown);
    QCOMPARE(plc->structureByName("MODE")->enumText(1), QStringLiteral("Běží"));
    // MODE's own two entries plus the repeated one: the controller keeps all three, although the
    // lookup by value shows just the last.
    QCOMPARE(plc->enumItems().size(), 3);
    // Offsets are relative to the structure; names upper-cased.
    QCOMPARE(plc->structureByName("T_OUT")->item("VAL")->offset(), 0);
    // VIS stands at address 104 in a structure that begins at 100.
    QCOMPARE(plc->structureByName("T_OUT")->item("VIS")->offset(), 4);
}

// An element the format does not know, here GROUP, is no error: the reader goes on into its
// children as if the wrapper were not there.
void TestDefFile::wrapperElementsAreTransparent()
{
    QString xml = QString::fromUtf8(kFixture);
    xml.replace(QStringLiteral("<STRUCTURE name=\"T_OUT\""), QStringLiteral("<GROUP><STRUCTURE name=\"T_OUT\""));
    // Matching the end tag together with the start of MODE closes GROUP right after T_OUT. A
    // replacement of the end tag alone would hit the other structures too and leave the XML
    // malformed.
    xml.replace(QStringLiteral("</STRUCTURE>\n<STRUCTURE name=\"MODE\""),
                QStringLiteral("</STRUCTURE></GROUP>\n<STRUCTURE name=\"MODE\""));
    auto plc = newController();
    PLCDefFileReader reader(plc.get());
    QVERIFY(reader.readXml(xml.toUtf8(), QStringLiteral("01000001")));
    // T_OUT, MODE and PHONE. The VAL structure nested in PHONE is not counted among the
    // controller's structures.
    QCOMPARE(plc->structures().size(), 3);
    QCOMPARE(plc->deviceType(), QStringLiteral("0B12"));
}

// A large file read with a pacer lets waiting events through while the
// structures and the menu are being built, and reads the same as without.
void TestDefFile::pacedReadTurnsTheEventLoop()
{
    // Has to be large enough for several turns of the event loop to fall inside each of the two
    // phases. With a small count the parse could end before the pacer lets an event through, and
    // the checks for a half-built state would fail.
    constexpr int Count = 5000;
    QByteArray xml = "<KELMARIS device=\"0B12\" version=\"1\" fileName=\"01000001\">\n";
    // Structures lie two bytes apart without a gap: S0 at 100, S1 at 102, up to S4999 at 10098.
    // The marker %2 occurs twice in the text, and one arg call fills both places.
    for (int i = 0; i < Count; ++i)
        xml += QStringLiteral("<STRUCTURE name=\"S%1\" type=\"TS_UINT\" location=\"M\" address=\"%2\" size=\"2\">"
                              "<ITEM name=\"VAL\" type=\"UINT\" address=\"%2\" size=\"2\"/></STRUCTURE>\n")
                   .arg(i)
                   .arg(100 + 2 * i)
                   .toUtf8();
    xml += "<MENU><ITEM class=\"ClassState\">";
    for (int i = 0; i < Count; ++i)
        xml += QStringLiteral("<ITEM data=\"S%1\"/>").arg(i).toUtf8();
    xml += "</ITEM></MENU>\n</KELMARIS>\n";

    // What a waiting event finds of the controller each time it is served.
    auto read = [&xml](EventLoopPacer* pacer, QList<int>* structures, QList<int>* menuItems) {
        auto plc = newController();
        QTimer probe;
        // Each timeout records how many structures and menu leaves exist at that moment. During
        // the first phase the menu may be absent or empty and counts as 0. The probe is declared
        // after the controller it looks at, so it is destroyed first.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            structures->append(plc->structures().size());
            const PLCMenu* menu = plc->menu();
            menuItems->append(menu && !menu->children().isEmpty() ? menu->children().first()->children().size() : 0);
        });
        // A timer with interval 0 fires whenever the event loop is turned. No loop runs inside a
        // test function, so a timeout can come only from the reader turning it through the pacer.
        probe.start(0);
        PLCDefFileReader reader(plc.get());
        reader.setPacer(pacer);
        const bool ok = reader.readXml(xml, QStringLiteral("01000001"));
        probe.stop();
        // The end result must be complete with and without a pacer, so letting events in must
        // neither drop nor repeat anything.
        if (!ok || plc->structures().size() != Count || plc->menu()->children().first()->children().size() != Count)
            return false;
        return true;
    };

    QList<int> structures, menuItems;
    QVERIFY(read(nullptr, &structures, &menuItems));
    QCOMPARE(structures, QList<int>()); // in one piece

    EventLoopPacer pacer(1);
    QVERIFY(read(&pacer, &structures, &menuItems));
    // The probe fires once per turn, so the number of samples has to equal the pacer's own count.
    QCOMPARE(pacer.turns(), structures.size());
    auto during = [](const QList<int>& counts) {
        // A count strictly between 0 and 5000 proves that an event was served in the middle of a
        // phase. Samples from before or after the phase show 0 or 5000 and prove nothing.
        return std::any_of(counts.cbegin(), counts.cend(), [](int n) { return n > 0 && n < Count; });
    };
    QVERIFY2(during(structures), qPrintable(QStringLiteral("%1 turns").arg(structures.size())));
    QVERIFY2(during(menuItems), qPrintable(QStringLiteral("%1 turns").arg(menuItems.size())));
}

// ---------------------------------------------------------------------------
// State and parameter structures

void TestDefFile::displayTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("int") << int(Enums::TS_INT) << int(Enums::INT) << QVariant(-12) << "-12";
    // The controller's default locale is Czech: grouped thousands, decimal comma.
    const QLocale cs(QStringLiteral("cs-CZ"));
    // 4000000000 lies above 2147483647, so a detour through a signed int would show a negative
    // number. QLocale builds the expected text because the group separator is part of its locale
    // data.
    QTest::newRow("udint") << int(Enums::TP_UDINT) << int(Enums::UDINT) << QVariant(4000000000u)
                           << cs.toString(4000000000u);
    // With the precision of 1 that displayTexts sets, 21.26 is rounded to 21,3 and not cut off to
    // 21,2.
    QTest::newRow("real") << int(Enums::TS_REAL) << int(Enums::REAL) << QVariant(21.26f) << "21,3";
    QTest::newRow("string") << int(Enums::TP_STRING16) << int(Enums::STRING) << QVariant("Čerpadlo") << "Čerpadlo";
    // Times are in milliseconds: 3723000 is 3723 seconds, which is 1 hour (3600), 2 minutes (120)
    // and 3 seconds.
    QTest::newRow("time") << int(Enums::TP_TIME) << int(Enums::TIME) << QVariant(3723000) << "01:02:03";
    QTest::newRow("date") << int(Enums::TP_DATE) << int(Enums::DATE)
                          << QVariant(QDateTime(QDate(2026, 3, 4), QTime(23, 30))) << "04.03.2026";
    // The value is given in UTC and shown with the same hour. A conversion to local time would
    // make the result depend on the machine's time zone.
    QTest::newRow("date-time") << int(Enums::TS_DATE_TIME) << int(Enums::DT)
                               << QVariant(QDateTime(QDate(2026, 3, 4), QTime(6, 5), Qt::UTC)) << "04.03.2026 06:05";
    QTest::newRow("ip") << int(Enums::TP_IP) << int(Enums::USINT) << QVariant(QVariantList{192, 168, 1, 10})
                        << "192.168.1.10";
    // The first byte is shown in hexadecimal, 26 being 1A, and the second follows without a
    // separator.
    QTest::newRow("rmadr") << int(Enums::TP_RMADR) << int(Enums::USINT) << QVariant(QVariantList{26, 5}) << "1A5";
    QTest::newRow("time program") << int(Enums::TP_T_PROG) << int(Enums::BOOL) << QVariant(QVariantList{true})
                                  << "";
    QTest::newRow("statistic") << int(Enums::TStatistic) << int(Enums::INT) << QVariant(7) << "7";
}

void TestDefFile::displayTexts()
{
    QFETCH(int, type);
    QFETCH(int, dataType);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    PLC plc;
    PLCStrState state(&plc, static_cast<Enums::SymbTypes>(type));
    state.m_precision = 1;
    PLCStructureItem* val = newItem("VAL", static_cast<Enums::DataTypes>(dataType), 0, 4);
    std::unique_ptr<PLCStructureItem> owner(val);
    QVERIFY(state.addItem(val));
    fromPLC(&state, "VAL", value);
    // Passing false leaves out the unit; the default includes it, as the last check of this test
    // relies on.
    QCOMPARE(state.formatedValue(false), text);

    // With a unit: one blank and the unit's title, also after an empty text.
    PLCUnitItem unit(&plc);
    // This unit was given no title, so the blank is all that it adds.
    state.m_unit = &unit;
    QCOMPARE(state.formatedValue(), text + QStringLiteral(" "));
}

// It is the content type that makes a string a password, not the structure type: the plain string
// in displayTexts is shown offline as it is. Four characters give eight stars, so the mask does
// not reveal the length.
void TestDefFile::passwordMaskedOffline()
{
    PLC plc;
    PLCStrParam password(&plc, Enums::TP_STRING8);
    password.m_contentType = Enums::ContentPasswordService;
    std::unique_ptr<PLCStructureItem> val(newItem("VAL", Enums::STRING, 0, 8));
    QVERIFY(password.addItem(val.get()));
    fromPLC(&password, "VAL", QStringLiteral("1234"));
    QCOMPARE(password.formatedValue(), QStringLiteral("********"));
    plc.setIsOnline(true);
    QCOMPARE(password.formatedValue(), QStringLiteral("1234"));
    plc.setIsOnline(false);
}

// A measured value can jitter below the shown precision. The value is stored each time, but the
// signals for value, text and comparison are held back until the rounded text changes.
void TestDefFile::realAnnouncedOnlyWhenShownTextChanges()
{
    PLC plc;
    PLCUnitItem unit(&plc);
    // readText expects the reader to stand on the TITLE element already, so the first start
    // element is read beforehand. The language is Czech because that is the controller's default
    // locale.
    QXmlStreamReader unitText(QByteArray("<TITLE lang=\"cs\">°C</TITLE>"));
    unitText.readNextStartElement();
    unit.readText(unitText);
    PLCStrState state(&plc, Enums::TS_REAL);
    state.m_precision = 1;
    state.m_unit = &unit;
    std::unique_ptr<PLCStructureItem> val(newItem("VAL", Enums::REAL, 0, 4));
    QVERIFY(state.addItem(val.get()));

    QSignalSpy values(&state, &PLCStrState::valueChanged);
    QSignalSpy texts(&state, &PLCStrState::formatedValueChanged);
    QSignalSpy compares(&state, &PLCStrState::compareResultChanged);

    fromPLC(&state, "VAL", 20.0); // the first value is always announced
    QCOMPARE(values.count(), 1);

    // At one decimal 20.04 still reads 20,0, so value() returns the new number while the three
    // spies stay at 1.
    fromPLC(&state, "VAL", 20.04);
    QCOMPARE(state.value().toDouble(), 20.04);
    QCOMPARE(values.count(), 1);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(compares.count(), 1);

    // 20.06 reads 20,1, so this one is announced. The value signal carries the unrounded 20.06,
    // the text signal the rounded form.
    fromPLC(&state, "VAL", 20.06);
    QCOMPARE(values.count(), 2);
    QCOMPARE(values.last().first().toDouble(), 20.06);
    QCOMPARE(texts.last().first().toString(), plc.locale().toString(20.1, 'f', 1) + QStringLiteral(" °C"));
    QCOMPARE(compares.count(), 2);
    QCOMPARE(compares.last().first().value<PLCStrState::CompareResults>(), PLCStrState::crInvalid);
}

// Two sources decide. The visibility from the file settles the matter with vis_No or vis_Yes, and
// with vis_None the VIS item decides. For the level, the one from the file counts unless it is
// aut_None; then the AUTH item gives it, and without that item the factory level is needed.
void TestDefFile::visibilityAndAuthorization_data()
{
    QTest::addColumn<int>("dfVisibility");
    QTest::addColumn<int>("dfAuthorization");
    QTest::addColumn<QVariant>("vis");  // invalid: no VIS item
    QTest::addColumn<QVariant>("auth"); // invalid: no AUTH item
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("visible");

    const QVariant none;
    // The columns vis and auth are declared as QVariant, and QTest insists on the exact column
    // type. The lambda's parameter types turn a plain true or 1 into a QVariant before it is
    // streamed.
    auto row = [](const char* name, int vis, int aut, QVariant visItem, QVariant authItem, int level, bool visible) {
        QTest::newRow(name) << vis << aut << visItem << authItem << level << visible;
    };
    row("vis_No hides at factory", Enums::vis_No, Enums::aut_None, true, 0, Enums::aut_Factory, false);
    row("vis_None without VIS item", Enums::vis_None, Enums::aut_User, none, none, Enums::aut_Factory, false);
    row("vis_None, VIS true", Enums::vis_None, Enums::aut_User, true, none, Enums::aut_User, true);
    row("vis_None, VIS false", Enums::vis_None, Enums::aut_User, false, none, Enums::aut_User, false);
    row("vis_Yes ignores VIS", Enums::vis_Yes, Enums::aut_User, false, none, Enums::aut_User, true);
    row("file level above user", Enums::vis_Yes, Enums::aut_Service, none, none, Enums::aut_User, false);
    row("file level reached", Enums::vis_Yes, Enums::aut_Service, none, none, Enums::aut_Service, true);
    row("no AUTH item: service", Enums::vis_Yes, Enums::aut_None, none, none, Enums::aut_Service, false);
    row("no AUTH item: factory", Enums::vis_Yes, Enums::aut_None, none, none, Enums::aut_Factory, true);
    row("AUTH service at service", Enums::vis_Yes, Enums::aut_None, none, 1, Enums::aut_Service, true);
    row("AUTH service at user", Enums::vis_Yes, Enums::aut_None, none, 1, Enums::aut_User, false);
    row("not logged in", Enums::vis_Yes, Enums::aut_None, none, 0, Enums::aut_None, false);
}

void TestDefFile::visibilityAndAuthorization()
{
    QFETCH(int, dfVisibility);
    QFETCH(int, dfAuthorization);
    QFETCH(QVariant, vis);
    QFETCH(QVariant, auth);
    QFETCH(int, level);
    QFETCH(bool, visible);

    PLC plc;
    plc.setAuthorization(static_cast<Enums::Authorizations>(level));
    PLCStrState state(&plc, Enums::TS_INT);
    state.m_dfVisibility = static_cast<Enums::Visibility>(dfVisibility);
    state.m_dfAuthorization = static_cast<Enums::Authorizations>(dfAuthorization);
    std::vector<std::unique_ptr<PLCStructureItem>> items;
    // An invalid value means that the structure has no such item at all, which is not the same as
    // an item holding 0: without AUTH the factory level is needed, while an AUTH of 1 asks for
    // service.
    if (vis.isValid()) {
        items.emplace_back(newItem("VIS", Enums::BOOL, 4, 1, 0));
        QVERIFY(state.addItem(items.back().get()));
        fromPLC(&state, "VIS", vis);
    }
    if (auth.isValid()) {
        items.emplace_back(newItem("AUTH", Enums::USINT, 5, 1));
        QVERIFY(state.addItem(items.back().get()));
        fromPLC(&state, "AUTH", auth);
    }
    QCOMPARE(state.visibleToUser(), visible);
}

void TestDefFile::visAndAuthSignals()
{
    PLC plc;
    plc.setAuthorization(Enums::aut_Factory);
    PLCStrState state(&plc, Enums::TS_INT);
    std::unique_ptr<PLCStructureItem> vis(newItem("VIS", Enums::BOOL, 0, 1, 0));
    std::unique_ptr<PLCStructureItem> auth(newItem("AUTH", Enums::USINT, 1, 1));
    QVERIFY(state.addItem(vis.get()));
    QVERIFY(state.addItem(auth.get()));
    // The AUTH item is present but has received no value yet, and this counts like a missing item:
    // the factory level is needed.
    QCOMPARE(state.authorisation(), Enums::aut_Factory);

    QSignalSpy visibleSpy(&state, &PLCStrState::visibleChanged);
    QSignalSpy toUserSpy(&state, &PLCStructure::visibleToUserChanged);
    QSignalSpy authSpy(&state, &PLCStrState::authorisationChanged);

    fromPLC(&state, "VIS", true);
    QCOMPARE(visibleSpy.count(), 1);
    QCOMPARE(toUserSpy.count(), 1);
    QCOMPARE(toUserSpy.last().first().toBool(), true);
    fromPLC(&state, "VIS", true); // unchanged: silent
    QCOMPARE(visibleSpy.count(), 1);

    fromPLC(&state, "AUTH", 1);
    QCOMPARE(authSpy.count(), 1);
    QCOMPARE(state.authorisation(), Enums::aut_Service);
    // The required level fell from factory to service, but a user at factory level could see the
    // structure before and still can. The signal is tied to that result, so it stays silent.
    QCOMPARE(toUserSpy.count(), 1);
}

// Both limits are inclusive, and a limit whose item does not exist is not applied, so "int without
// min" accepts -1000.
void TestDefFile::isValueValid_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QVariant>("min"); // invalid: no MN_VAL item
    QTest::addColumn<QVariant>("max");
    QTest::addColumn<int>("strSize");
    QTest::addColumn<QVariant>("candidate");
    QTest::addColumn<bool>("valid");

    const QVariant none;
    auto row = [](const char* name, int type, int dataType, QVariant min, QVariant max, int strSize,
                  QVariant candidate, bool valid) {
        QTest::newRow(name) << type << dataType << min << max << strSize << candidate << valid;
    };
    row("int at min", Enums::TP_INT, Enums::INT, 5, 10, 0, 5, true);
    row("int at max", Enums::TP_INT, Enums::INT, 5, 10, 0, 10, true);
    row("int below", Enums::TP_INT, Enums::INT, 5, 10, 0, 4, false);
    row("int above", Enums::TP_INT, Enums::INT, 5, 10, 0, 11, false);
    row("int without min", Enums::TP_INT, Enums::INT, none, 10, 0, -1000, true);
    // The candidate is compared as it would be shown: at one decimal 10.04 becomes 10.0 and meets
    // the maximum, while 10.06 becomes 10.1 and exceeds it.
    row("real rounds to max", Enums::TP_REAL, Enums::REAL, none, 10.0, 0, 10.04, true);
    row("real above max", Enums::TP_REAL, Enums::REAL, none, 10.0, 0, 10.06, false);
    // Both the candidate and the maximum lie above 2147483647, so the comparison must not pass
    // through a signed int.
    row("udint above 2^31", Enums::TP_UDINT, Enums::UDINT, 0u, 4000000000u, 0, 3000000000u, true);
    row("udint above max", Enums::TP_UDINT, Enums::UDINT, 0u, 4000000000u, 0, 4000000001u, false);
    row("time within", Enums::TP_TIME, Enums::TIME, 60000, 1800000, 0, 60000, true);
    row("time below", Enums::TP_TIME, Enums::TIME, 60000, 1800000, 0, 59999, false);
    row("date above", Enums::TP_DATE, Enums::DATE, none, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), 0,
        QDateTime(QDate(2030, 1, 2), QTime(0, 0)), false);
    row("string fits", Enums::TP_STRING16, Enums::STRING, none, none, 16, QString(16, 'x'), true);
    row("string too long", Enums::TP_STRING16, Enums::STRING, none, none, 16, QString(17, 'x'), false);
    // A size of 0 is a real limit and does not mean unlimited: one character is too long, the
    // empty text fits.
    row("string, strSize 0", Enums::TP_STRING16, Enums::STRING, none, none, 0, "x", false);
    row("string, strSize 0, empty", Enums::TP_STRING16, Enums::STRING, none, none, 0, "", true);
    // No number could satisfy a minimum of 1 with a maximum of 0, so an accepted 7 shows that
    // limits are not applied to a BOOL.
    row("bool", Enums::TP_BOOL, Enums::BOOL, 1, 0, 0, 7, true);
}

void TestDefFile::isValueValid()
{
    QFETCH(int, type);
    QFETCH(int, dataType);
    QFETCH(QVariant, min);
    QFETCH(QVariant, max);
    QFETCH(int, strSize);
    QFETCH(QVariant, candidate);
    QFETCH(bool, valid);

    PLC plc;
    PLCStrParam param(&plc, static_cast<Enums::SymbTypes>(type));
    param.m_precision = 1;
    const auto dt = static_cast<Enums::DataTypes>(dataType);
    std::vector<std::unique_ptr<PLCStructureItem>> items;
    items.emplace_back(newItem("VAL", dt, 0, 4));
    // Text length is checked against this field and not against the item's byte size, which is 4
    // in these rows although 16 characters are accepted.
    items.back()->m_strSize = strSize;
    QVERIFY(param.addItem(items.back().get()));
    if (min.isValid()) {
        items.emplace_back(newItem("MN_VAL", dt, 4, 4));
        QVERIFY(param.addItem(items.back().get()));
        fromPLC(&param, "MN_VAL", min);
    }
    if (max.isValid()) {
        items.emplace_back(newItem("MX_VAL", dt, 8, 4));
        QVERIFY(param.addItem(items.back().get()));
        fromPLC(&param, "MX_VAL", max);
    }
    QCOMPARE(param.isValueValid(candidate), valid);
}

void TestDefFile::limitAnnouncements()
{
    PLC plc;
    PLCStrParam param(&plc, Enums::TP_SHORT_ENUM);
    std::unique_ptr<PLCStructureItem> min(newItem("MN_VAL", Enums::INT, 0, 2));
    std::unique_ptr<PLCStructureItem> itmVis(newItem("ITM_VIS", Enums::UDINT, 2, 4));
    QVERIFY(param.addItem(min.get()));
    QVERIFY(param.addItem(itmVis.get()));
    QCOMPARE(param.itmVis(), ushort(0));

    QSignalSpy minSpy(&param, &PLCStrParam::valueMinChanged);
    QSignalSpy maxSpy(&param, &PLCStrParam::valueMaxChanged);
    QSignalSpy visSpy(&param, &PLCStrParam::itmVisChanged);
    fromPLC(&param, "MN_VAL", 3);
    fromPLC(&param, "MX_VAL", 9); // no such item: nothing stored, nothing said
    // The item holds 32 bits but itmVis is a ushort, so the upper half is dropped: 0x1000B becomes
    // 0x000B, which has bits 0, 1 and 3 set.
    fromPLC(&param, "ITM_VIS", 0x1000Bu);
    QCOMPARE(minSpy.count(), 1);
    QCOMPARE(minSpy.first().first(), QVariant(3));
    QCOMPARE(maxSpy.count(), 0);
    QCOMPARE(visSpy.count(), 1);
    QCOMPARE(visSpy.first().first().value<ushort>(), ushort(0x000B));
    QVERIFY(param.valueMax().isNull());
}

void TestDefFile::compareResults()
{
    auto plc = newController();
    auto* other = new PLC;
    other->setParamStateList(new PLCParamStateList(other));

    // This side: a TS_UINT "A", a TS_REAL "B", a TS_REAL "C"; the other side:
    // a TS_INT "A", a "B" never read, a "C" with another value.
    auto add = [](PLC* owner, Enums::SymbTypes type, const QString& name, PLCStructureItem* val) {
        PLCStructure* s = PLCStructure::create(type, owner);
        // A structure without a time of last update counts as not read. The other side's B has the
        // time taken away again below for just that reason.
        s->setLastUpdate(QDateTime::currentDateTime());
        s->m_name = name;
        s->m_precision = 1;
        s->addItem(val);
        // The item is attached to its structure and registered with the controller as well. The
        // structure is then listed by name, and the comparison pairs the two sides by that name.
        owner->addStructureItem(val);
        owner->paramStateList()->add(s);
        return qobject_cast<PLCStrState*>(s);
    };
    PLCStrState* a = add(plc.get(), Enums::TS_UINT, "A", newItem("VAL", Enums::UINT, 0, 2));
    PLCStrState* b = add(plc.get(), Enums::TS_REAL, "B", newItem("VAL", Enums::REAL, 0, 4));
    PLCStrState* c = add(plc.get(), Enums::TS_REAL, "C", newItem("VAL", Enums::REAL, 0, 4));
    PLCStrState* d = add(plc.get(), Enums::TS_REAL, "D", newItem("VAL", Enums::REAL, 0, 4));
    PLCStrState* oa = add(other, Enums::TS_INT, "A", newItem("VAL", Enums::INT, 0, 2));
    add(other, Enums::TS_REAL, "B", newItem("VAL", Enums::REAL, 0, 4))->setLastUpdate(QDateTime());
    PLCStrState* oc = add(other, Enums::TS_REAL, "C", newItem("VAL", Enums::REAL, 0, 4));
    fromPLC(a, "VAL", 1u);
    fromPLC(oa, "VAL", 1);
    fromPLC(c, "VAL", 20.0);
    fromPLC(oc, "VAL", 20.04); // equal as shown
    fromPLC(d, "VAL", 1.0);

    QCOMPARE(c->compareResult(), PLCStrState::crInvalid);

    QSignalSpy comparedSpy(c, &PLCStrState::comparedStateChanged);
    QSignalSpy resultSpy(c, &PLCStrState::compareResultChanged);
    // Setting the partner links each state to its counterpart and announces the link and the new
    // result at once, before any further value arrives. The second argument limits this to states;
    // parameters have a partner of their own.
    plc->setCompareToPLC(other, Enums::ClassState);
    QCOMPARE(comparedSpy.count(), 1);
    QCOMPARE(comparedSpy.first().first().value<PLCStrState*>(), oc);
    QCOMPARE(resultSpy.first().first().value<PLCStrState::CompareResults>(), PLCStrState::crIdentical);

    // Both sides hold the number 1, so it is the type that makes the difference: it is looked at
    // before the value.
    QCOMPARE(a->compareResult(), PLCStrState::crDifferentDataType);
    // B exists on the other side but was not read there, and D does not exist there at all. Both
    // are reported as new.
    QCOMPARE(b->compareResult(), PLCStrState::crNewStructure);
    QCOMPARE(d->compareResult(), PLCStrState::crNewStructure);
    QCOMPARE(c->compareResult(), PLCStrState::crIdentical);

    // 20.04 was shown as 20,0 like this side's value; 20.06 is shown as 20,1, so the results part.
    // The result follows the partner's change without setting the partner again.
    fromPLC(oc, "VAL", 20.06);
    QCOMPARE(c->compareResult(), PLCStrState::crDifferentValue);

    // Parameters compare with the parameter source only.
    plc->setCompareToPLC(nullptr, Enums::ClassState);
    QCOMPARE(c->compareResult(), PLCStrState::crInvalid);
}

void TestDefFile::passwordsCompareTheirText_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<int>("expected");
    // A backup shows its passwords masked; a connected controller does not.
    QTest::newRow("connected, same") << true << "1234" << "1234" << int(PLCStrState::crIdentical);
    // The other side stays offline in each row, so for the connected rows one side shows 1234 and
    // the other shows stars. Comparing the shown texts would report a difference even for equal
    // passwords.
    QTest::newRow("connected, other") << true << "1234" << "9999" << int(PLCStrState::crDifferentValue);
    QTest::newRow("both masked, same") << false << "1234" << "1234" << int(PLCStrState::crIdentical);
    // Offline both sides show the same eight stars, so only a comparison of the stored texts can
    // tell these passwords apart.
    QTest::newRow("both masked, other") << false << "1234" << "9999" << int(PLCStrState::crDifferentValue);
}

void TestDefFile::passwordsCompareTheirText()
{
    QFETCH(bool, online);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(int, expected);
    auto plc = newController();
    auto* other = new PLC;
    other->setParamStateList(new PLCParamStateList(other));
    auto add = [](PLC* owner, const QString& text) {
        PLCStructure* s = PLCStructure::create(Enums::TP_STRING8, owner);
        s->m_name = QStringLiteral("PSW_USER");
        s->m_contentType = Enums::ContentPasswordUser;
        PLCStructureItem* val = newItem("VAL", Enums::STRING, 0, 8);
        s->addItem(val);
        owner->addStructureItem(val);
        owner->paramStateList()->add(s);
        fromPLC(s, "VAL", text);
        // Without a time of last update the partner would count as unread, and the result would be
        // crNewStructure whatever the texts are.
        s->setLastUpdate(QDateTime::currentDateTime());
        return qobject_cast<PLCStrState*>(s);
    };
    PLCStrState* password = add(plc.get(), mine);
    add(other, theirs);
    plc->setIsOnline(online);
    plc->setCompareToPLC(other, Enums::ClassParams);
    QCOMPARE(int(password->compareResult()), expected);
    plc->setIsOnline(false);
}

void TestDefFile::phoneNumber()
{
    auto plc = newController();
    QVERIFY(plc->parseDefFile(readFile(demoDefPath()), kDemoName));
    auto* phone = qobject_cast<PLCStrParamTP_PHONENUM*>(plc->structureByName("SMS_PHONE"));
    QVERIFY(phone);

    QSignalSpy numberSpy(phone, &PLCStrParamTP_PHONENUM::phoneNumberChanged);
    QSignalSpy statusSpy(phone, &PLCStrParamTP_PHONENUM::statusChanged);
    // The number fills the first 20 bytes, ended by the zero bytes behind its 13 characters, and
    // the status is a two-byte value at offset 20 with its low byte first. Setting byte 20 to 5
    // therefore gives status 5.
    QByteArray image(24, '\0');
    image.replace(0, 13, "+420601234567");
    image[20] = 0x05;
    phone->setData(image, true);
    QCOMPARE(phone->phoneNumber(), QStringLiteral("+420601234567"));
    QCOMPARE(phone->status(), ushort(5));
    // The bare number, with a unit or without.
    QCOMPARE(phone->formatedValue(true), QStringLiteral("+420601234567"));
    // Changes of the nested value are relayed on the structure's thread.
    QTRY_COMPARE(numberSpy.count(), 1);
    // The relay is queued, so the signals arrive only when the event loop turns. QTRY_COMPARE
    // turns it while waiting; a plain QCOMPARE would run too early.
    QTRY_COMPARE(statusSpy.count(), 1);

    // Writes go to the nested structure.
    phone->setStatus(6);
    QCOMPARE(phone->status(), ushort(6));
    QVERIFY(phone->valueStructure()->writePending());
    QVERIFY(!phone->writePending());

    // Comparison by text and status.
    auto* other = new PLC;
    other->setParamStateList(new PLCParamStateList(other));
    QVERIFY(other->parseDefFile(readFile(demoDefPath()), kDemoName));
    auto* otherPhone = qobject_cast<PLCStrParamTP_PHONENUM*>(other->structureByName("SMS_PHONE"));
    // This side's status was set to 6 above and is still waiting to be written, and the comparison
    // already uses it. The number is the same in both images, so the change to 7 further down
    // makes the difference through the status alone.
    image[20] = 0x06;
    otherPhone->setData(image, true);
    plc->setCompareToPLC(other, Enums::ClassParams);
    QCOMPARE(phone->compareResult(), PLCStrState::crIdentical);
    image[20] = 0x07;
    otherPhone->setData(image, true);
    QCOMPARE(phone->compareResult(), PLCStrState::crDifferentValue);
}

void TestDefFile::timeProgramCompare()
{
    auto plc = newController();
    auto* other = new PLC;
    other->setParamStateList(new PLCParamStateList(other));
    auto add = [](PLC* owner, PLCStructureItem* val) {
        PLCStructure* s = PLCStructure::create(Enums::TP_T_PROG, owner);
        s->m_name = "PROG";
        s->addItem(val);
        owner->addStructureItem(val);
        owner->paramStateList()->add(s);
        return qobject_cast<PLCStrParamTP_T_PROG*>(s);
    };
    PLCStrParamTP_T_PROG* mine = add(plc.get(), newItem("VAL", Enums::BOOL, 0, 1));
    PLCStrParamTP_T_PROG* theirs = add(other, newItem("VAL", Enums::BOOL, 0, 1));
    QVERIFY(mine && theirs);
    plc->setCompareToPLC(other, Enums::ClassParams);

    fromPLC(mine, "VAL", QVariantList{});
    fromPLC(theirs, "VAL", QVariantList{});
    // Even two empty programs compare as identical only if the partner counts as read.
    theirs->setLastUpdate(QDateTime::currentDateTime());
    QCOMPARE(mine->compareResult(), PLCStrState::crIdentical);

    // The first three entries agree and the fourth is false, yet the programs differ: the length
    // counts too.
    fromPLC(mine, "VAL", QVariantList{true, false, true});
    fromPLC(theirs, "VAL", QVariantList{true, false, true, false});
    QCOMPARE(mine->compareResult(), PLCStrState::crDifferentValue);
    // Entries are compared as booleans, so the integers 1, 0, 1 match true, false, true.
    fromPLC(theirs, "VAL", QVariantList{1, 0, 1});
    QCOMPARE(mine->compareResult(), PLCStrState::crIdentical);
    QVERIFY(mine->isValueValid(QVariantList{}));
    QCOMPARE(mine->formatedValue(false), QString());
}

void TestDefFile::graphItems()
{
    auto plc = newController();
    plc->setIsOnline(true);
    QVERIFY(plc->parseDefFile(readFile(demoDefPath()), kDemoName));
    auto* curve = qobject_cast<PLCStrTG_GRAPH2D*>(plc->structureByName("HEAT_CURVE"));
    QVERIFY(curve);
    // Parsing and setup on an online controller may have queued requests. Clearing them makes the
    // count of 0 below speak for setValX alone.
    plc->clearWriteRequests();

    QSignalSpy valXSpy(curve, &PLCStrTG_GRAPH2D::valXChanged);
    curve->setValX(12.5);
    QCOMPARE(valXSpy.count(), 1);
    QCOMPARE(valXSpy.first().first().toDouble(), 12.5);
    QCOMPARE(curve->valX(), 12.5);
    // The X position belongs to the display side: it is stored and announced, but nothing is sent
    // to the controller, even while online.
    QCOMPARE(plc->writeRequestCount(), 0);
    QVERIFY(!curve->writePending());

    QSignalSpy valYSpy(curve, &PLCStrTG_GRAPH2D::valYChanged);
    fromPLC(curve, "VALY", QVariantList{30.0, 31.5});
    QCOMPARE(valYSpy.count(), 1);
    // The curve cannot be written as a whole: setValue is ignored, and the two values that came
    // from the controller stay.
    curve->setValue(QVariantList{1.0});
    QCOMPARE(curve->value().toList(), (QVariantList{30.0, 31.5}));
    QCOMPARE(curve->compareResult(), PLCStrState::crInvalid);
    plc->setIsOnline(false);
}

void TestDefFile::historyRecord()
{
    auto plc = newController();
    QVERIFY(plc->parseDefFile(readFile(demoDefPath()), kDemoName));
    PLCStrHistory* history = plc->historyTemplate();
    QVERIFY(history);

    // The record is laid out by hand: signature at byte 0, event ID at 4, time at 8, flags at 16
    // and the first recorded value at 24. Bytes left at zero read as empty values.
    QByteArray record(300, '\0');
    record[0] = 17;                     // SIGNATURE
    record[4] = 2;                      // ID: high pressure
    // The time is stored as seconds since 1970 in an eight-byte double. Its bytes are copied in
    // the machine's own order, so the test expects a little-endian host like the layout it
    // imitates. Being UTC on both ends, 08:30 comes back as 08:30.
    const double seconds = QDateTime(QDate(2026, 1, 15), QTime(8, 30), Qt::UTC).toSecsSinceEpoch();
    record.replace(8, 8, QByteArray(reinterpret_cast<const char*>(&seconds), 8));
    // Sets the two lowest bits, read below as active and alarm. The flag for rise is another bit
    // and stays clear.
    record[16] = 0x03;                  // active alarm
    const float out = -7.5f;
    record.replace(24, 4, QByteArray(reinterpret_cast<const char*>(&out), 4));
    history->setData(record, true);

    PLCStrHistoryHead* head = history->head();
    QCOMPARE(history->name(), QStringLiteral("HIST_17"));
    QCOMPARE(head->id(), ushort(2));
    QCOMPARE(head->idText(), QStringLiteral("Vysoký tlak chladiva"));
    QCOMPARE(head->dateTime().toString("dd.MM.yyyy hh:mm"), QStringLiteral("15.01.2026 08:30"));
    QVERIFY(head->isActive());
    QVERIFY(head->isAlarm());
    QVERIFY(!head->rise());
    auto* tOut = qobject_cast<PLCStrState*>(history->structure("H_T_OUT"));
    QCOMPARE(tOut->formatedValue(), plc->locale().toString(-7.5, 'f', 1) + QStringLiteral(" °C"));

    // A second head is refused like any duplicate.
    auto* head2 = new PLCStrHistoryHead(plc.get());
    head2->m_name = QStringLiteral("Head");
    // A refused structure is not taken over by the history, so it still belongs to the test, which
    // deletes it.
    QVERIFY(!history->addStructure(head2));
    delete head2;
}

// ---------------------------------------------------------------------------
// Menu

namespace {

// A folder "F" with three leaves over states S1..S3, all visible to a user.
struct MenuFixture
{
    // Declared first and so destroyed last, because the pointers below lead into objects of this
    // controller.
    std::unique_ptr<PLC> plc = newController();
    PLCMenu* menu = nullptr;
    PLCMenuItem* folder = nullptr;
    QList<PLCMenuItem*> leaves;

    // The extra text is placed inside the menu after the folder F, so its items become the
    // top-level children from index 1 on.
    explicit MenuFixture(const char* extra = "")
    {
        QByteArray xml = R"(<KELMARIS device="0B12" version="1" fileName="01000001">)";
        for (int i = 1; i <= 3; ++i) {
            xml += QStringLiteral(R"(<STRUCTURE name="S%1" type="TS_INT" location="M" address="%2" size="2" vis="vis_Yes" aut="aut_User">)"
                                  R"(<ITEM name="VAL" type="INT" address="%2" size="2"/></STRUCTURE>)")
                       .arg(i)
                       .arg(i * 2)
                       .toUtf8();
        }
        xml += R"(<MENU><ITEM class="ClassState"><TITLE lang="cs">F</TITLE>)"
               R"(<ITEM data="S1"/><ITEM data="S2"/><ITEM data="S3"/></ITEM>)";
        xml += extra;
        xml += "</MENU></KELMARIS>";
        PLCDefFileReader reader(plc.get());
        // A constructor cannot report a failed parse, so folder stays null. Each test checks it
        // before touching the leaves.
        if (!reader.readXml(xml, QStringLiteral("01000001")))
            return;
        plc->setAuthorization(Enums::aut_User);
        menu = plc->menu();
        folder = menu->children().first();
        leaves = folder->children();
    }
};

} // namespace

// A folder keeps no print flag of its own for its leaves. It announces true when the first child
// is selected and false when the last one is cleared, and says nothing in between.
void TestDefFile::menuPrintSelection()
{
    MenuFixture f;
    QVERIFY(f.folder);
    QSignalSpy folderSpy(f.folder, &PLCMenuItem::isSelForPrintChanged);
    QSignalSpy leaf0(f.leaves[0], &PLCMenuItem::isSelForPrintChanged);
    QSignalSpy leaf1(f.leaves[1], &PLCMenuItem::isSelForPrintChanged);

    f.leaves[0]->setIsSelForPrint(true); // first selected child: announced
    QCOMPARE(leaf0.count(), 1);
    QCOMPARE(folderSpy.count(), 1);
    QCOMPARE(folderSpy.last().first().toBool(), true);

    f.leaves[1]->setIsSelForPrint(true); // second: only the leaf
    QCOMPARE(leaf1.count(), 1);
    QCOMPARE(folderSpy.count(), 1);
    // The getter is stricter than the signal: it asks whether all children are selected. Two of
    // three are, so it returns false although the last announcement was true.
    QVERIFY(!f.folder->isSelForPrint());

    f.leaves[0]->setIsSelForPrint(false);
    QCOMPARE(folderSpy.count(), 1);
    f.leaves[1]->setIsSelForPrint(false); // last one gone: announced
    QCOMPARE(folderSpy.count(), 2);
    QCOMPARE(folderSpy.last().first().toBool(), false);

    f.leaves[1]->setIsSelForPrint(false); // unchanged, still announced by the leaf
    QCOMPARE(leaf1.count(), 3);

    // Setting the folder passes the choice down to its leaves, so the controller now lists S1, S2
    // and S3 for printing.
    f.folder->setIsSelForPrint(true);
    QVERIFY(f.folder->isSelForPrint());
    QCOMPARE(f.plc->statesSelForPrint().size(), 3);
}

void TestDefFile::menuBackupSelectionAndCompare()
{
    MenuFixture f(R"(<ITEM class="ClassParams"><TITLE lang="cs">Empty</TITLE></ITEM>)");
    QVERIFY(f.folder);
    PLCMenuItem* empty = f.menu->children().at(1);
    // A folder without children counts as selected, since no child in it is unselected.
    QVERIFY(empty->isSelForBackup());

    QSignalSpy folderSpy(f.folder, &PLCMenuItem::isSelForBackupChanged);
    f.leaves[2]->setIsSelForBackup(true);
    // The leaf passes its backup choice on to the structure.
    QVERIFY(f.leaves[2]->structure()->isSelForBackup());
    QCOMPARE(folderSpy.count(), 1);
    f.folder->setIsSelForBackup(true);
    QVERIFY(f.folder->isSelForBackup());

    // Comparison: new structure, different type, different value, in this
    // order, sum up to the first decisive one.
    auto* other = new PLC;
    other->setParamStateList(new PLCParamStateList(other));
    auto add = [other](Enums::SymbTypes type, const char* name, int value) {
        PLCStructure* s = PLCStructure::create(type, other);
        s->m_name = QString::fromLatin1(name);
        // The item is INT for both structure types, so for S2 the type difference comes from
        // TS_UINT against TS_INT alone.
        PLCStructureItem* val = newItem("VAL", Enums::INT, 0, 2);
        s->addItem(val);
        other->addStructureItem(val);
        other->paramStateList()->add(s);
        fromPLC(s, "VAL", value);
        s->setLastUpdate(QDateTime::currentDateTime());
    };
    add(Enums::TS_UINT, "S2", 1);
    add(Enums::TS_INT, "S3", 9);
    // Gives this side 1 everywhere. S3 then differs by value, 1 against 9, while S1 has no
    // counterpart at all.
    for (int i = 0; i < 3; ++i)
        fromPLC(f.leaves[i]->structure(), "VAL", 1);

    QSignalSpy compareSpy(f.folder, &PLCMenuItem::compareResultChanged);
    f.plc->setCompareToPLC(other, Enums::ClassState);
    // The number of announcements is left open, because several leaves change their result when
    // the partner is set.
    QVERIFY(compareSpy.count() >= 1);
    QCOMPARE(f.leaves[0]->compareResult(), PLCStrState::crNewStructure);
    // The leaves report a new structure, a different type and a different value. The folder shows
    // the type difference, so the new structure S1 does not outrank it.
    QCOMPARE(f.folder->compareResult(), PLCStrState::crDifferentDataType);

    // An invisible node reports identical whatever its structure says.
    f.plc->setAuthorization(Enums::aut_None);
    QCOMPARE(f.leaves[1]->compareResult(), PLCStrState::crIdentical);
}

void TestDefFile::menuVisibility()
{
    // Adds three more nodes after F: a monitoring folder and a history node, both without
    // children, and a node with vis_No that holds the visible leaf S1.
    MenuFixture f(R"(<ITEM class="ClassMonitor"><TITLE lang="cs">M</TITLE></ITEM>)"
                  R"(<ITEM class="ClassHistory"><TITLE lang="cs">H</TITLE></ITEM>)"
                  R"(<ITEM vis="vis_No"><ITEM data="S1"/></ITEM>)");
    QVERIFY(f.folder);
    PLCMenuItem* monitor = f.menu->children().at(1);
    PLCMenuItem* history = f.menu->children().at(2);
    PLCMenuItem* hidden = f.menu->children().at(3);

    QVERIFY(f.folder->visibleToUser());
    QVERIFY(monitor->visibleToUser());  // a monitoring folder without children
    QVERIFY(!history->visibleToUser()); // a history node without children
    // Its leaf S1 would be visible by itself, so it is the node's own vis_No that hides it.
    QVERIFY(!hidden->visibleToUser());
    QVERIFY(f.menu->hasMonitoring());
    QVERIFY(!f.menu->hasHistory());

    // A folder whose children are all hidden is hidden.
    f.plc->setAuthorization(Enums::aut_None);
    QVERIFY(!f.folder->visibleToUser());
    f.plc->setAuthorization(Enums::aut_User);

    // Only loaded structures while the menu asks for them.
    f.menu->setVisibleOnlyInitializedStructures(true);
    QVERIFY(!f.leaves[0]->visibleToUser());
    // Two bytes are the full size of S1. Their being zero does not matter: a structure counts as
    // loaded because data has arrived.
    f.leaves[0]->structure()->setData(QByteArray(2, '\0'), false);
    QVERIFY(f.leaves[0]->visibleToUser());
}

// Runs with a QCoreApplication, which gives the timer and the queued signals an event loop without
// needing a display. The class is declared in a .cpp file, so the moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TestDefFile)
#include "tst_deffile.moc"
