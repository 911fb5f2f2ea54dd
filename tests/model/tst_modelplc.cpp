// The controller object: setters and their signals, the cleared state, copies,
// comparison controllers, locale, lookups, the selection lists, the request
// queue entry points and the history list; the shared enumerations; the texts
// of definition-file items.

#include "ModelTestSupport.h"

#include "Enums.h"
#include "PLC.h"
#include "PLCEnumItem.h"
#include "PLCHistoryList.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCParamStateList.h"
#include "PLCStrHistory.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PLCUnitItem.h"
#include "PlcSimulator.h"
#include "TEpsNetManager.h"

#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>
#include <functional>

using namespace ModelTest;

namespace {

// A history list that counts its retranslations.
class CountingHistoryList : public PLCHistoryList
{
public:
    using PLCHistoryList::PLCHistoryList;
    // Does not call the base version, so nothing is retranslated. The test reads from count and
    // last how often the list was reached and with which locale.
    void retranslate(const QLocale& locale) override
    {
        ++count;
        last = locale;
    }
    int count = 0;
    QLocale last;
};

// Swaps in the counting list through the virtual factory method. The applyLocale test depends on
// this, because it casts the controller's history list to CountingHistoryList.
class CountingPLC : public PLC
{
public:
    PLCHistoryList* createHistoryList() override { return new CountingHistoryList(this); }
};

// Feeds one XML element to an item. The reader starts before the root, so it has to be moved onto
// the start tag before the item can look at the element name and its lang attribute. The reader is
// local, so an error raised on it is lost to the caller; itemTextErrors builds its own reader for
// that reason.
void readText(PLCItem* item, const QString& xml)
{
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    item->readText(reader);
}

// One row of the setter test. The signal is kept as SIGNAL() text because the signals have
// different argument types and could not share one pointer type. The values travel as QVariant for
// the same reason.
struct SetterCase {
    const char* signal;
    std::function<void(PLC&)> set;
    std::function<QVariant(const PLC&)> get;
    QVariant expected;
};

// Builds the whole table anew on each call. setters_data uses just the keys as row names and
// setters looks the case up again by that name, so the std::function members never have to pass
// through a test data column. A new property needs one more insert here.
QHash<QString, SetterCase> setterCases()
{
    QHash<QString, SetterCase> cases;
    // Makes a case for a QString property. The expected value is built from the name, for example
    // "value of ip", so it is not empty and differs from the cleared state. The inner lambdas
    // capture by copy because value and the member pointers are gone when they run.
    auto text = [&](const char* name, const char* signal, void (PLC::*setter)(const QString&),
                    QString (PLC::*getter)() const) {
        const QString value = QStringLiteral("value of %1").arg(QLatin1String(name));
        cases.insert(QLatin1String(name), {signal, [=](PLC& p) { (p.*setter)(value); },
                                           [=](const PLC& p) { return QVariant((p.*getter)()); }, value});
    };
    text("deviceType", SIGNAL(deviceTypeChanged(QString)), &PLC::setDeviceType, &PLC::deviceType);
    text("ip", SIGNAL(ipChanged(QString)), &PLC::setIp, &PLC::ip);
    text("name", SIGNAL(nameChanged(QString)), &PLC::setName, &PLC::name);
    text("serialNumber", SIGNAL(serialNumberChanged(QString)), &PLC::setSerialNumber, &PLC::serialNumber);
    text("password", SIGNAL(passwordChanged(QString)), &PLC::setPassword, &PLC::password);
    text("softwareVersion", SIGNAL(softwareVersionChanged(QString)), &PLC::setSoftwareVersion, &PLC::softwareVersion);
    text("url", SIGNAL(urlChanged(QString)), &PLC::setUrl, &PLC::url);
    text("user", SIGNAL(userChanged(QString)), &PLC::setUser, &PLC::user);
    text("userPassword", SIGNAL(userPasswordChanged(QString)), &PLC::setUserPassword, &PLC::userPassword);

    // Each value from here on has to differ from what a new controller holds (offline, port 0, no
    // authorization, error 0, invalid time, cs-CZ, UDP). A setter given the current value emits
    // nothing, and the expected count of one would fail.
    cases.insert(QStringLiteral("isOnline"), {SIGNAL(isOnlineChanged(bool)), [](PLC& p) { p.setIsOnline(true); },
                                              [](const PLC& p) { return QVariant(p.isOnline()); }, true});
    // A plain QVariant(4321) would hold an int. fromValue keeps the ushort type on both sides, so
    // the comparison with the signal argument is made between equal types.
    cases.insert(QStringLiteral("port"), {SIGNAL(portChanged(ushort)), [](PLC& p) { p.setPort(4321); },
                                          [](const PLC& p) { return QVariant::fromValue(p.port()); },
                                          QVariant::fromValue(ushort(4321))});
    cases.insert(QStringLiteral("authorization"),
                 {SIGNAL(authorizationChanged(Enums::Authorizations)),
                  [](PLC& p) { p.setAuthorization(Enums::aut_MasterService); },
                  [](const PLC& p) { return QVariant::fromValue(p.authorization()); },
                  QVariant::fromValue(Enums::aut_MasterService)});
    cases.insert(QStringLiteral("lastError"), {SIGNAL(lastErrorChanged(int)), [](PLC& p) { p.setLastError(3); },
                                               [](const PLC& p) { return QVariant(p.lastError()); }, 3});
    // The time carries 500 milliseconds, so a setter or signal that cut it to whole seconds would
    // fail the comparison.
    const QDateTime clock(QDate(2024, 12, 31), QTime(13, 59, 30, 500));
    cases.insert(QStringLiteral("realTime"), {SIGNAL(realTimeChanged(QDateTime)),
                                              [=](PLC& p) { p.setRealTime(clock); },
                                              [](const PLC& p) { return QVariant(p.realTime()); }, clock});
    cases.insert(QStringLiteral("locale"), {SIGNAL(localeChanged(QLocale)),
                                            [](PLC& p) { p.setLocale(QLocale(QStringLiteral("de-DE"))); },
                                            [](const PLC& p) { return QVariant(p.locale()); },
                                            QLocale(QStringLiteral("de-DE"))});
    cases.insert(QStringLiteral("connType"), {SIGNAL(connTypeChanged(Enums::ConnectionTypes)),
                                              [](PLC& p) { p.setConnType(Enums::ConnectionTecoRoute); },
                                              [](const PLC& p) { return QVariant::fromValue(p.connType()); },
                                              QVariant::fromValue(Enums::ConnectionTecoRoute)});
    return cases;
}

} // namespace

// Qt Test runs each private slot as a test, with initTestCase once before the others. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TestModelPLC : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void enumKeys_data();
    void enumKeys();
    void enumRegistration();
    void classTypeOf_data();
    void classTypeOf();
    void displayNames();

    void newController();
    void setters_data();
    void setters();
    void isLoadedWithoutSignal();
    void clearKeepsNameAndSerialNumber();
    void copyConstructor();
    void destructionAnnouncedOnce();
    void deviceTypeName();
    void compareControllers();
    void applyLocale();
    void contentParameters();
    void selectionListsBreadthFirst();
    void requestQueues();
    void historyList();
    void localeReadFromOtherThreads();
    void lastCommStatusFollowsManager();

    void itemTexts();
    void itemTextErrors();
    void itemAssignment();
    void units();
};

void TestModelPLC::initTestCase()
{
    // ConnectionTypes is not among the enumerations that enumRegistration finds in the
    // meta-object, so it is registered by hand under its qualified name. QSignalSpy needs a known
    // meta-type to record the argument of connTypeChanged.
    qRegisterMetaType<Enums::ConnectionTypes>("Enums::ConnectionTypes");
}

// ---- Enums --------------------------------------------------------------------------

void TestModelPLC::enumKeys_data()
{
    // A value of -1 marks a lookup that has to fail; the other rows are also checked in the
    // reverse direction.
    QTest::addColumn<QString>("enumName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::newRow("TS_LREAL") << "SymbTypes" << "TS_LREAL" << 46;
    QTest::newRow("TP_LREAL") << "SymbTypes" << "TP_LREAL" << 45;
    QTest::newRow("TP_RMADR") << "SymbTypes" << "TP_RMADR" << 26;
    QTest::newRow("T_HISTORY_HEAD") << "SymbTypes" << "T_HISTORY_HEAD" << 44;
    // Near misses of a valid key: the lookup is case-sensitive, does not trim blanks and does not
    // accept a scope prefix.
    QTest::newRow("lower case") << "SymbTypes" << "ts_lreal" << -1;
    QTest::newRow("trailing blank") << "SymbTypes" << "TS_LREAL " << -1;
    QTest::newRow("qualified") << "SymbTypes" << "Enums::TS_LREAL" << -1;
    QTest::newRow("DWORD") << "DataTypes" << "DWORD" << 18;
    QTest::newRow("DT") << "DataTypes" << "DT" << 14;
    QTest::newRow("aut_Service") << "Authorizations" << "aut_Service" << 1;
    QTest::newRow("unknown level") << "Authorizations" << "Service" << -1;
    QTest::newRow("vis_Yes") << "Visibility" << "vis_Yes" << 1;
    QTest::newRow("ClassRegul") << "ClassTypes" << "ClassRegul" << 2;
    QTest::newRow("ContentPasswordFactory") << "ContentTypes" << "ContentPasswordFactory" << 6;
    QTest::newRow("non-ASCII") << "ContentTypes" << QString::fromUtf8("ContentNáme") << -1;
    // ConnectionUDP exists as an enumerator, but its enumeration is not registered in the
    // meta-object, so even a correct key gives -1.
    QTest::newRow("no such enumeration") << "ConnectionTypes" << "ConnectionUDP" << -1;
}

void TestModelPLC::enumKeys()
{
    QFETCH(QString, enumName);
    QFETCH(QString, key);
    QFETCH(int, value);
    QCOMPARE(Enums::keyToValue(enumName.toLatin1().constData(), key), value);
    // The way back from value to key makes sense just for keys that were found; for -1 there is no
    // key to compare with.
    if (value >= 0)
        QCOMPARE(Enums::valueToKey(enumName.toLatin1().constData(), value), key);
}

// Pins the registered enumerations by name and order. Adding, removing or moving one in Enums
// means changing this list as well.
void TestModelPLC::enumRegistration()
{
    const QStringList expected{QStringLiteral("Authorizations"), QStringLiteral("Visibility"),
                               QStringLiteral("ContentTypes"), QStringLiteral("NodeTypes"),
                               QStringLiteral("CfgNodeTypes"), QStringLiteral("SymbTypes"),
                               QStringLiteral("DataTypes"), QStringLiteral("ClassTypes"),
                               QStringLiteral("TextTypes"), QStringLiteral("ObjectTypes"),
                               QStringLiteral("PuxCols"), QStringLiteral("CfgCols"),
                               QStringLiteral("VersionCols"), QStringLiteral("LangCols"),
                               QStringLiteral("UnitCols"), QStringLiteral("TrUnitCols"),
                               QStringLiteral("MonitoringStates"), QStringLiteral("TimeInput")};
    const QMetaObject& mo = Enums::staticMetaObject;
    QStringList names;
    // Starting at enumeratorOffset() skips enumerators inherited from a base meta-object, so the
    // list covers what Enums itself declares.
    for (int i = mo.enumeratorOffset(); i < mo.enumeratorCount(); ++i) {
        names << QString::fromLatin1(mo.enumerator(i).name());
        QVERIFY(!mo.enumerator(i).isFlag());
    }
    QCOMPARE(names, expected);
    // The key counts catch an added or dropped enumerator. For SymbTypes, 47 keys fit the values 0
    // to 46; the classTypeOf rows below treat 47 as unknown.
    QCOMPARE(mo.enumerator(mo.indexOfEnumerator("SymbTypes")).keyCount(), 47);
    QCOMPARE(mo.enumerator(mo.indexOfEnumerator("PuxCols")).keyCount(), 29);
    QCOMPARE(mo.enumerator(mo.indexOfEnumerator("DataTypes")).keyCount(), 19);
    QCOMPARE(Enums::keyToValue("TextTypes", QStringLiteral("TextTitleY")), 5);
}

// The rows sit at the edges where the class changes: 26 is still a parameter, 27 a regulator, 28 a
// state, 38 the last of that run and 39 a monitor. TP_LREAL (45) and TS_LREAL (46) lie outside the
// runs of their classes, so a plain range check would misplace them. 42 has a name but no class.
void TestModelPLC::classTypeOf_data()
{
    // The type is an int and not the enumeration, so that numbers outside it, such as 47 and -1,
    // can be passed too.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("classType");
    QTest::newRow("TP_BOOL") << 0 << int(Enums::ClassParams);
    QTest::newRow("TP_RMADR") << 26 << int(Enums::ClassParams);
    QTest::newRow("TG_GRAPH2D") << 27 << int(Enums::ClassRegul);
    QTest::newRow("TS_BOOL") << 28 << int(Enums::ClassState);
    QTest::newRow("TS_DATE_TIME") << 38 << int(Enums::ClassState);
    QTest::newRow("TStatistic") << 39 << int(Enums::ClassMonitor);
    QTest::newRow("TProc") << 41 << int(Enums::ClassMonitor);
    QTest::newRow("TSysState") << 42 << int(Enums::ClassUnknown);
    QTest::newRow("T_HISTORY") << 43 << int(Enums::ClassHistory);
    QTest::newRow("T_HISTORY_HEAD") << 44 << int(Enums::ClassHistory);
    QTest::newRow("TP_LREAL") << 45 << int(Enums::ClassParams);
    QTest::newRow("TS_LREAL") << 46 << int(Enums::ClassState);
    QTest::newRow("47") << 47 << int(Enums::ClassUnknown);
    QTest::newRow("-1") << -1 << int(Enums::ClassUnknown);
}

void TestModelPLC::classTypeOf()
{
    QFETCH(int, type);
    QFETCH(int, classType);
    QCOMPARE(int(Enums::classTypeOf(type)), classType);
}

void TestModelPLC::displayNames()
{
    // Levels run from -1 to 3. One step beyond either end, -2 and 4, gives an empty string and not
    // a neighbouring name.
    QCOMPARE(Enums::authorizationName(-1), QStringLiteral("Žádná"));
    QCOMPARE(Enums::authorizationName(0), QStringLiteral("Uživatel"));
    QCOMPARE(Enums::authorizationName(1), QStringLiteral("Service"));
    QCOMPARE(Enums::authorizationName(2), QStringLiteral("Master service"));
    QCOMPARE(Enums::authorizationName(3), QStringLiteral("Factory"));
    QVERIFY(Enums::authorizationName(4).isEmpty());
    QVERIFY(Enums::authorizationName(-2).isEmpty());
    QCOMPARE(Enums::connectionTypeName(0), QStringLiteral("TecoRoute"));
    QCOMPARE(Enums::connectionTypeName(1), QStringLiteral("UDP"));
    QVERIFY(Enums::connectionTypeName(2).isEmpty());
}

// ---- controller -----------------------------------------------------------------

void TestModelPLC::newController()
{
    // This is the baseline for other tests: setters needs values that differ from it, and clear()
    // has to bring most of the fields back to it.
    PLC plc;
    QCOMPARE(plc.locale(), QLocale(QStringLiteral("cs-CZ")));
    QCOMPARE(plc.connType(), Enums::ConnectionUDP);
    QCOMPARE(plc.authorization(), Enums::aut_None);
    QCOMPARE(plc.port(), ushort(0));
    QVERIFY(!plc.isInit());
    QVERIFY(!plc.hasDb());
    QVERIFY(!plc.lastCommStatus());
    QVERIFY(!plc.isOnline());
    QVERIFY(!plc.isLoaded());
    QVERIFY(!plc.realTime().isValid());
    // The constructor creates none of these objects. The lists appear with createLists(), while
    // the menu, the manager and the history template are handed in by setters.
    QVERIFY(!plc.menu() && !plc.historyList() && !plc.manager() && !plc.historyTemplate());
    QVERIFY(plc.structures().isEmpty());
    QVERIFY(plc.deviceType().isEmpty() && plc.softwareVersion().isEmpty() && plc.ip().isEmpty());
    QCOMPARE(plc.lastError(), 0);
    QVERIFY(plc.statesSelForPrint().isEmpty() && plc.paramsSelForBackup().isEmpty());

    // The state is also readable through the meta-object.
    QCOMPARE(plc.property("locale").toLocale(), QLocale(QStringLiteral("cs-CZ")));
    QCOMPARE(plc.property("connType").value<Enums::ConnectionTypes>(), Enums::ConnectionUDP);
    QVERIFY(plc.property("paramsSelForPrint").value<QList<PLCStrParam*>>().isEmpty());
    // property() returns an invalid QVariant for a name the meta-object does not know, so these
    // two checks are about the property being declared, not about its content.
    QVERIFY(plc.property("structureNamesByContent").isValid());
    QVERIFY(plc.property("languages").isValid());
    QCOMPARE(plc.property("isInit").toBool(), false);
}

void TestModelPLC::setters_data()
{
    QTest::addColumn<QString>("property");
    // QHash returns its keys in arbitrary order. Sorting them gives the rows the same order in
    // each run.
    QStringList names = setterCases().keys();
    names.sort();
    for (const QString& name : qAsConst(names))
        QTest::newRow(name.toLatin1().constData()) << name;
}

void TestModelPLC::setters()
{
    QFETCH(QString, property);
    const SetterCase c = setterCases().value(property);
    PLC plc;
    // The spy is connected by signature text, which is matched at run time. A mistyped or renamed
    // signal shows up in isValid() and not as a compile error.
    QSignalSpy spy(&plc, c.signal);
    QVERIFY(spy.isValid());
    c.set(plc);
    QCOMPARE(spy.count(), 1);
    // The signal has to carry the new value, and the getter on the next line has to return the
    // same one.
    QCOMPARE(spy.at(0).at(0), c.expected);
    QCOMPARE(c.get(plc), c.expected);
    c.set(plc); // the same value again: no signal
    QCOMPARE(spy.count(), 1);
}

void TestModelPLC::isLoadedWithoutSignal()
{
    // isLoaded has no row in setterCases() because the table needs a signal to watch. It is
    // checked here on its own, together with its reset by clear().
    PLC plc;
    plc.setIsLoaded(true);
    QVERIFY(plc.isLoaded());
    QVERIFY(plc.property("isLoaded").toBool());
    plc.clear();
    QVERIFY(!plc.isLoaded());
}

// Moves a wide range of state away from its defaults, clears once and then checks what is reset,
// what is deleted and what stays. A field added to PLC needs a decision on which side it belongs.
void TestModelPLC::clearKeepsNameAndSerialNumber()
{
    PLC plc;
    plc.setDeviceType(QStringLiteral("AAAA"));
    plc.setSoftwareVersion(QStringLiteral("01.02.03"));
    plc.setName(QStringLiteral("TQ kotelna"));
    plc.setSerialNumber(QStringLiteral("123456"));
    plc.setIp(QStringLiteral("127.0.0.1"));
    plc.setPort(61682);
    plc.setAuthorization(Enums::aut_Service);
    plc.setLastError(2);
    plc.setLocale(QLocale(QStringLiteral("de")));
    plc.setConnType(Enums::ConnectionTecoRoute);
    plc.setUser(QStringLiteral("u"));
    plc.setRealTime(QDateTime::currentDateTime());
    plc.setStructureNameByContent(Enums::ContentName, QStringLiteral("NAME"));
    plc.addLanguage(QStringLiteral("cs"), QStringLiteral("Čeština"));
    plc.createLists();
    plc.setParamStateList(new PLCParamStateList(&plc));
    plc.paramStateList()->add(makeStructure(&plc, Enums::TP_INT, QStringLiteral("NAME"), 2));
    // QPointer turns null when its object is deleted. That is how the test sees, after clear(),
    // that the menu and the comparison controller are really gone and not merely detached.
    QPointer<PLCMenu> menu = new PLCMenu(&plc);
    plc.setMenu(menu);
    QPointer<PLC> compared = new PLC;
    plc.setCompareToPLC(compared, Enums::ClassState);
    // The controller has to be initialised at this point, otherwise clear() could not produce the
    // change to false that is counted at the end.
    QVERIFY(plc.isInit());

    // The spies are created after the setup, so they count just what clear() emits.
    QSignalSpy init(&plc, &PLC::isInitChanged);
    QSignalSpy device(&plc, &PLC::deviceTypeChanged);
    QSignalSpy locale(&plc, &PLC::localeChanged);
    QSignalSpy name(&plc, &PLC::nameChanged);
    plc.clear();

    QCOMPARE(plc.name(), QStringLiteral("TQ kotelna"));
    QCOMPARE(plc.serialNumber(), QStringLiteral("123456"));
    // The name is kept, so no change may be announced for it either.
    QCOMPARE(name.count(), 0);
    QVERIFY(plc.deviceType().isEmpty());
    QVERIFY(plc.softwareVersion().isEmpty());
    QVERIFY(plc.ip().isEmpty() && plc.user().isEmpty());
    QCOMPARE(plc.port(), ushort(0));
    QCOMPARE(plc.authorization(), Enums::aut_None);
    QCOMPARE(plc.lastError(), 0);
    QCOMPARE(plc.connType(), Enums::ConnectionUDP);
    QCOMPARE(plc.locale(), QLocale(QStringLiteral("cs-CZ")));
    QVERIFY(!plc.realTime().isValid());
    // The two maps are treated differently: the structure names by content are emptied, while the
    // languages stay.
    QVERIFY(plc.structureNamesByContent().isEmpty());
    QCOMPARE(plc.languages().value(QStringLiteral("cs")), QStringLiteral("Čeština"));
    QVERIFY(!menu && !compared && !plc.historyList() && !plc.paramStateList());
    // One signal per changed property, already carrying the cleared value: the device type goes
    // from "AAAA" to empty in a single step.
    QCOMPARE(device.count(), 1);
    QCOMPARE(device.at(0).at(0).toString(), QString());
    QCOMPARE(locale.count(), 1);
    QCOMPARE(init.count(), 1);
    QCOMPARE(init.at(0).at(0).toBool(), false);
}

void TestModelPLC::copyConstructor()
{
    PLC plc;
    plc.setDeviceType(QStringLiteral("AAAA"));
    plc.setIp(QStringLiteral("10.0.0.7"));
    plc.setPort(12345);
    plc.setAuthorization(Enums::aut_Factory);
    plc.setName(QStringLiteral("N"));
    plc.setSerialNumber(QStringLiteral("S"));
    plc.setPassword(QStringLiteral("P"));
    plc.setConnType(Enums::ConnectionTecoRoute);
    plc.setUrl(QStringLiteral("http://127.0.0.1:61682"));
    plc.setUser(QStringLiteral("U"));
    plc.setUserPassword(QStringLiteral("UP"));
    plc.setSoftwareVersion(QStringLiteral("01.02.03"));
    plc.setLocale(QLocale(QStringLiteral("de")));
    plc.setIsOnline(true);

    // The source gets a parent so that the check below can show that the copy does not inherit it.
    QObject owner;
    plc.setParent(&owner);
    PLC copy(plc);
    // The parent has to be removed before the function ends. owner is declared after plc and is
    // destroyed first; it would delete its child, which lives on the stack.
    plc.setParent(nullptr);
    QVERIFY(!copy.parent());
    QCOMPARE(copy.deviceType(), plc.deviceType());
    QCOMPARE(copy.ip(), plc.ip());
    QCOMPARE(copy.port(), plc.port());
    QCOMPARE(copy.authorization(), plc.authorization());
    QCOMPARE(copy.name(), plc.name());
    QCOMPARE(copy.serialNumber(), plc.serialNumber());
    QCOMPARE(copy.password(), plc.password());
    QCOMPARE(copy.connType(), plc.connType());
    QCOMPARE(copy.url(), plc.url());
    QCOMPARE(copy.user(), plc.user());
    QCOMPARE(copy.userPassword(), plc.userPassword());
    // The copy takes over the identity and access data, but not the software version, the locale
    // or the online state. These three start as in a new controller although the source has other
    // values.
    QVERIFY(copy.softwareVersion().isEmpty());
    QCOMPARE(copy.locale(), QLocale(QStringLiteral("cs-CZ")));
    QVERIFY(!copy.isOnline());
}

void TestModelPLC::destructionAnnouncedOnce()
{
    // Created on the heap so that the spy and the announced pointer outlive the controller and can
    // be checked after the delete.
    auto* plc = new PLC;
    QSignalSpy spy(plc, &PLC::beforeDestroy);
    PLC* announced = nullptr;
    connect(plc, &PLC::beforeDestroy, this, [&announced](PLC* p) { announced = p; });
    delete plc;
    QCOMPARE(spy.count(), 1);
    // Compares the addresses alone. The object no longer exists, so neither pointer may be
    // dereferenced here.
    QCOMPARE(announced, plc);
}

void TestModelPLC::deviceTypeName()
{
    // A known code is translated to a name. The lookup is case-sensitive, and a code it does not
    // find is returned unchanged, so "aaaa" stays "aaaa".
    QCOMPARE(PLC::deviceTypeName(QStringLiteral("AAAA")), QStringLiteral("TQ"));
    QCOMPARE(PLC::deviceTypeName(QStringLiteral("aaaa")), QStringLiteral("aaaa"));
    QCOMPARE(PLC::deviceTypeName(QStringLiteral("000F")), QStringLiteral("000F"));
}

void TestModelPLC::compareControllers()
{
    PLC plc;
    QSignalSpy params(&plc, &PLC::compareToPLCParamsChanged);

    // Another class changes nothing and takes nothing over.
    QPointer<PLC> foreign = new PLC;
    plc.setCompareToPLC(foreign, Enums::ClassRegul);
    QVERIFY(!plc.compareToPLCParams() && !plc.compareToPLCState());
    // The controller was not taken over, so it still belongs to the test and has to be deleted
    // here.
    delete foreign.data();

    QPointer<PLC> first = new PLC;
    QPointer<PLC> second = new PLC;
    plc.setCompareToPLC(first, Enums::ClassParams);
    QCOMPARE(plc.compareToPLCParams(), first.data());
    // Handing over the same controller again keeps it alive.
    plc.setCompareToPLC(first, Enums::ClassParams);
    QVERIFY(first);
    // Setting another controller deletes the previous one. The QPointer is null right after the
    // call, without a turn of the event loop, so callers must not keep using the old pointer.
    plc.setCompareToPLC(second, Enums::ClassParams);
    QVERIFY(!first);
    QCOMPARE(plc.compareToPLCParams(), second.data());
    // Passing null removes the comparison and deletes the controller held so far.
    plc.setCompareToPLC(nullptr, Enums::ClassParams);
    QVERIFY(!second);
    // Three changes count: first, second and null. The call with ClassRegul and the repeated call
    // with first emit nothing.
    QCOMPARE(params.count(), 3);
    QCOMPARE(params.last().at(0).value<PLC*>(), nullptr);

    // The state comparison has its own slot; filling it leaves the parameter slot empty.
    QPointer<PLC> state = new PLC;
    plc.setCompareToPLC(state, Enums::ClassState);
    QCOMPARE(plc.compareToPLCState(), state.data());
    QVERIFY(!plc.compareToPLCParams());
}

void TestModelPLC::applyLocale()
{
    // One applyLocale() call has to reach the controller, its comparison controller, the history
    // list and the texts of the items.
    CountingPLC plc;
    // The lists have to exist before the call, and this is where the overridden factory method
    // supplies the counting one.
    plc.createLists();
    auto* compared = new PLC;
    plc.setCompareToPLC(compared, Enums::ClassParams);
    auto* item = new PLCEnumItem(&plc);
    plc.addEnumItem(item);
    // The controller starts in Czech and the item has just a German title, so the change to de-DE
    // turns an empty title into "Ein" and must be signalled once.
    readText(item, QStringLiteral("<TITLE lang=\"de\">Ein</TITLE>"));
    QSignalSpy titles(item, &PLCItem::titleChanged);

    const QLocale german(QStringLiteral("de-DE"));
    plc.applyLocale(german);
    QCOMPARE(plc.locale(), german);
    QCOMPARE(compared->locale(), german);
    // The static cast is valid because CountingPLC creates this list; with a plain PLC it would be
    // wrong.
    auto* history = static_cast<CountingHistoryList*>(plc.historyList());
    QCOMPARE(history->count, 1);
    QCOMPARE(history->last, german);
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("Ein"));
}

void TestModelPLC::contentParameters()
{
    PLC plc;
    plc.createLists();
    PLCStructure* name = makeStructure(&plc, Enums::TP_STRING16, QStringLiteral("NAME"), 16);
    PLCStructure* state = makeStructure(&plc, Enums::TS_INT, QStringLiteral("STATE"), 2);
    plc.paramStateList()->add(name);
    plc.paramStateList()->add(state);

    // The capture has to be in place before the lookup, because the missing assignment is reported
    // as a log message along with the null result.
    LogCapture log;
    QVERIFY(!plc.paramByContent(Enums::ContentName));
    QVERIFY(log.contains(
        QStringLiteral("The definition file doesn't contain structure of the content type \"ContentName\".")));

    // The lookup takes two steps: the content type leads to a structure name, and the name leads
    // to a structure in the list. Both have to be present.
    plc.setStructureNameByContent(Enums::ContentName, QStringLiteral("NAME"));
    plc.setStructureNameByContent(Enums::ContentSerialNumber, QStringLiteral("STATE"));
    // The result is cast to the common base so that both pointers have the same type in the
    // comparison.
    QCOMPARE(static_cast<PLCStructure*>(plc.paramByContent(Enums::ContentName)), name);
    QVERIFY(!plc.paramByContent(Enums::ContentSerialNumber)); // a state, not a parameter

    // Calls the slots directly, as if the controller had delivered new parameter values. The
    // serial number arrives as a number and is stored as text, so 1234 becomes "1234".
    plc.onParamNameValueChanged(QStringLiteral("Kotelna"));
    plc.onParamSerialNumberValueChanged(uint(1234));
    QCOMPARE(plc.name(), QStringLiteral("Kotelna"));
    QCOMPARE(plc.serialNumber(), QStringLiteral("1234"));
}

void TestModelPLC::selectionListsBreadthFirst()
{
    PLC plc;
    plc.createLists();
    // The login level matters for the result, because the lists hold just what the current user
    // may see. The structures below are set to the same level.
    plc.setAuthorization(Enums::aut_User);
    // Structures shown to a user-level login.
    auto shown = [&](Enums::SymbTypes type, const QString& name) {
        PLCStructure* s = makeStructure(&plc, type, name, 2);
        s->m_dfVisibility = Enums::vis_Yes;
        s->m_dfAuthorization = Enums::aut_User;
        plc.paramStateList()->add(s);
        return s;
    };
    auto param = [&](const QString& name) { return shown(Enums::TP_INT, name); };
    PLCStructure* p1 = param(QStringLiteral("P1"));
    PLCStructure* p2 = param(QStringLiteral("P2"));
    PLCStructure* p3 = param(QStringLiteral("P3"));
    PLCStructure* hiddenParam = param(QStringLiteral("P4"));
    PLCStructure* t1 = shown(Enums::TS_INT, QStringLiteral("T1"));

    // menu: A (folder) { P1, B (folder, hidden) { P3 } , T1 }, P2, P4 (hidden)
    auto* menu = new PLCMenu(&plc);
    // Folders are items without a structure. The parent goes to the constructor, and addChild()
    // below is called for each item too; the order of those calls decides the order within a
    // level.
    auto* a = new PLCMenuItem(&plc, nullptr, nullptr, Enums::ClassParams, Enums::vis_None, Enums::aut_None);
    auto* a1 = new PLCMenuItem(&plc, a, p1, Enums::ClassParams, Enums::vis_None, Enums::aut_None);
    // A hidden folder does not hide its content here: P3 below it is still expected in the lists.
    auto* b = new PLCMenuItem(&plc, a, nullptr, Enums::ClassParams, Enums::vis_No, Enums::aut_None);
    auto* b1 = new PLCMenuItem(&plc, b, p3, Enums::ClassParams, Enums::vis_None, Enums::aut_None);
    auto* at = new PLCMenuItem(&plc, a, t1, Enums::ClassState, Enums::vis_None, Enums::aut_None);
    auto* top2 = new PLCMenuItem(&plc, nullptr, p2, Enums::ClassParams, Enums::vis_None, Enums::aut_None);
    // The item is hidden although its structure is visible, and that is enough to keep P4 out of
    // the lists even after it is selected.
    auto* top3 = new PLCMenuItem(&plc, nullptr, hiddenParam, Enums::ClassParams, Enums::vis_No, Enums::aut_None);
    a->addChild(a1);
    a->addChild(b);
    b->addChild(b1);
    a->addChild(at);
    menu->addChild(a);
    menu->addChild(top2);
    menu->addChild(top3);
    plc.setMenu(menu);

    QVERIFY(plc.paramsSelForPrint().isEmpty());
    QVERIFY(plc.paramsSelForBackup().isEmpty());

    // The flags are set after the menu was handed over. The lists follow the current flags, so no
    // refresh call is needed.
    for (PLCMenuItem* item : {a1, b1, at, top2, top3}) {
        item->setIsSelForPrint(true);
        item->setIsSelForBackup(true);
    }
    // Breadth-first: P2 (top level) before P1 (second level) before P3 (third).
    const QList<PLCStrParam*> expected{qobject_cast<PLCStrParam*>(p2), qobject_cast<PLCStrParam*>(p1),
                                       qobject_cast<PLCStrParam*>(p3)};
    QCOMPARE(plc.paramsSelForPrint(), expected);
    QCOMPARE(plc.paramsSelForBackup(), expected);
    // T1 was selected together with the parameters but comes out in the list of states, so a mixed
    // menu is split by the kind of structure.
    QCOMPARE(plc.statesSelForPrint(), QList<PLCStrState*>{qobject_cast<PLCStrState*>(t1)});
    QCOMPARE(plc.statesSelForBackup(), QList<PLCStrState*>{qobject_cast<PLCStrState*>(t1)});

    // Print and backup are separate selections: dropping P1 from printing leaves two entries there
    // and still three for backup.
    a1->setIsSelForPrint(false);
    QCOMPARE(plc.paramsSelForPrint().size(), 2);
    QCOMPARE(plc.paramsSelForBackup().size(), 3);
}

void TestModelPLC::requestQueues()
{
    PLC plc;
    // The test keeps ownership of the structures; the queues hold plain pointers. They are empty
    // again after stopCommunication(), before the structures are destroyed.
    std::unique_ptr<PLCStructure> s(makeStructure(&plc, Enums::TStatistic, QStringLiteral("S"), 2));
    std::unique_ptr<PLCStructure> t(makeStructure(&plc, Enums::TStatistic, QStringLiteral("T"), 2));
    QSignalSpy ready(&plc, &PLC::readOrWriteRequestReady);

    // Offline nothing is queued.
    plc.addRequestLocked(PLCStructure::High, s.get());
    QVERIFY(!plc.addWriteRequest(s.get()));
    QCOMPARE(ready.count(), 0);

    plc.setIsOnline(true);
    const QDateTime before = QDateTime::currentDateTime();
    // Six calls lead to three queued requests. The second Low request for s is a duplicate, while
    // the High one counts because it goes to another queue. Idle and the out-of-range priority 7
    // are not queued. The ready signal is emitted just for the three that were accepted.
    plc.addRequestLocked(PLCStructure::Low, s.get());
    plc.addRequestLocked(PLCStructure::Low, s.get());
    plc.addRequestLocked(PLCStructure::Low, t.get());
    plc.addRequestLocked(PLCStructure::High, s.get());
    plc.addRequestLocked(PLCStructure::Idle, t.get());
    plc.addRequestLocked(PLCStructure::Priorities(7), t.get());
    QCOMPARE(plc.readRequests(PLCStructure::Low), (QList<PLCStructure*>{s.get(), t.get()}));
    QCOMPARE(plc.readRequests(PLCStructure::High), QList<PLCStructure*>{s.get()});
    QVERIFY(s->queuedAt() >= before);
    QCOMPARE(ready.count(), 3);

    // Write requests are not merged as read requests are: the same structure is queued twice, and
    // two more signals raise the count from 3 to 5.
    QVERIFY(plc.addWriteRequest(s.get()));
    QVERIFY(plc.addWriteRequest(s.get()));
    QCOMPARE(plc.writeRequestCount(), 2);
    QCOMPARE(ready.count(), 5);

    plc.setIsOnline(false);
    plc.clearWriteRequests(); // offline: left alone
    QCOMPARE(plc.writeRequestCount(), 2);
    plc.setIsOnline(true);
    plc.clearWriteRequests();
    QCOMPARE(plc.writeRequestCount(), 0);

    // stopCommunication() has to empty the write queue as well as go offline, although
    // clearWriteRequests() does nothing while offline. The order of these two steps inside it
    // therefore matters.
    plc.addWriteRequest(t.get());
    plc.stopCommunication();
    QVERIFY(!plc.isOnline());
    QCOMPARE(plc.writeRequestCount(), 0);
    QVERIFY(plc.readRequests(PLCStructure::Low).isEmpty());
    QVERIFY(plc.readRequests(PLCStructure::High).isEmpty());
    plc.stopCommunication(); // harmless twice
}

void TestModelPLC::historyList()
{
    PLC plc;
    // Without a history list the call fails and sets the last error to 1.
    QVERIFY(!plc.loadHistoryFromPLC());
    QCOMPARE(plc.lastError(), 1);
    // The error is reset before each attempt, so that the next 1 is proof of a new failure and not
    // left over from the previous one.
    plc.setLastError(0);
    plc.createLists();
    QVERIFY(!plc.loadHistoryFromPLC()); // no record template
    QCOMPARE(plc.lastError(), 1);

    auto* history = new PLCStrHistory(&plc, Enums::T_HISTORY);
    history->m_name = QStringLiteral("HISTORY");
    // A non-zero start address, so that the 0 checked below shows that loading has set the address
    // itself.
    history->m_address = 1234;
    plc.setHistoryTemplate(history);
    plc.setLastError(0);
    QVERIFY(!plc.loadHistoryFromPLC()); // offline: nothing can be queued
    QCOMPARE(plc.lastError(), 1);

    plc.setIsOnline(true);
    plc.setLastError(0);
    PLCHistoryList* list = plc.historyList();
    QSignalSpy finished(list, &PLCHistoryList::loadFromPLCFinished);
    // Needs all three: the lists, the template and the online state. It then points the template
    // at record 0, gives it Normal priority and queues it as a single read request.
    QVERIFY(plc.loadHistoryFromPLC());
    QCOMPARE(plc.lastError(), 0);
    QCOMPARE(history->address(), 0);
    QCOMPARE(history->updatePriority(), PLCStructure::Normal);
    QCOMPARE(plc.readRequests(PLCStructure::Normal).size(), 1);
    QVERIFY(list->isLoading());
    QVERIFY(!list->loadFromPLC(0)); // one reading at a time

    // Going offline has to finish a running load. Otherwise isLoading() would stay true and block
    // each later attempt.
    plc.setIsOnline(false); // ends the reading
    QCOMPARE(finished.count(), 1);
    QVERIFY(!list->isLoading());
    plc.setIsOnline(true);
    // Valid start records are 0 to 449999. A rejected index leaves the template address as it was,
    // at 0.
    QVERIFY(!list->loadFromPLC(450000));
    QVERIFY(!list->loadFromPLC(-1));
    QCOMPARE(history->address(), 0);
    QVERIFY(list->loadFromPLC(449999));
    QCOMPARE(history->address(), 449999);
    // Ends the load that was just started before the controller is destroyed.
    plc.stopCommunication();
}

// Reads the locale and an item title in one thread while another changes the locale. Both getters
// have to stand this without a lock on the caller's side.
void TestModelPLC::localeReadFromOtherThreads()
{
    PLC plc;
    auto* item = new PLCEnumItem(&plc);
    plc.addEnumItem(item);
    readText(item, QStringLiteral("<TITLE lang=\"de\">Ein</TITLE>"));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    QThread* reader = QThread::create([&] {
        while (!stop.load()) {
            // The formatted number is never empty, so reads goes up even while the locale is Czech
            // and the item has no title.
            const QString text = plc.locale().toString(1.5) + item->title();
            if (!text.isEmpty())
                ++reads;
        }
    });
    reader->start();
    // Alternates between the two locales, so from the second pass on each call is a real change:
    // even passes set cs-CZ, odd ones de-DE.
    for (int i = 0; i < 2000; ++i)
        plc.setLocale(QLocale(i % 2 ? QStringLiteral("de-DE") : QStringLiteral("cs-CZ")));
    // The loop may be over before the thread has started, so the test waits until at least one
    // read has happened.
    QTRY_VERIFY_WITH_TIMEOUT(reads.load() > 0, 30000);
    // The flag has to be set before wait(), or the loop in the thread would not end. The thread
    // object may be deleted only after wait() has returned.
    stop.store(true);
    reader->wait();
    delete reader;
}

// The manager of a real connection to the simulated controller.
void TestModelPLC::lastCommStatusFollowsManager()
{
    PlcSimulator sim;
    QVERIFY(sim.start());
    PLC plc;
    QSignalSpy status(&plc, &PLC::lastCommStatusChanged);
    plc.setManager(new TEpsNetManager(QStringLiteral("127.0.0.1"), sim.port(), 1, 0, 10000));
    TEpsNetAnswerData answer;
    plc.manager()->connectPLC(&answer);
    // errorCode is a qint32, and QCOMPARE wants the same type on both sides, hence the cast of the
    // enumerator.
    QCOMPARE(answer.errorCode, qint32(TEpsNetAnswerData::CONNECT_OK));
    QCOMPARE(plc.manager()->lastCommStatus(), TEpsNetAnswerData::CONNECT_OK);

    // Offline the status is false whatever the manager says.
    QVERIFY(!plc.lastCommStatus());
    // The signal may arrive later than the return of connectPLC(), so the macro runs the event
    // loop until it is there.
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1, 30000);
    QCOMPARE(status.last().at(0).toBool(), false);
    // The status is the combination of the online state and the manager's last result. The
    // connection was already good, so going online makes it true at once.
    plc.setIsOnline(true);
    QVERIFY(plc.lastCommStatus());

    // The count is taken right before the read, so that just a signal from this read can end the
    // wait below.
    const int before = status.count();
    plc.manager()->readN(3, 0, 13, &answer);
    QCOMPARE(answer.errorCode, qint32(TEpsNetAnswerData::DATA_OK));
    QTRY_VERIFY_WITH_TIMEOUT(status.count() > before, 30000);
    QCOMPARE(status.last().at(0).toBool(), true);

    // Also drops the manager. lastCommStatus() then has to work without one and return false.
    plc.stopCommunication();
    QVERIFY(!plc.manager());
    QVERIFY(!plc.lastCommStatus());
    sim.stop();
}

// ---- definition-file items ----------------------------------------------------------

void TestModelPLC::itemTexts()
{
    PLC plc;
    PLCEnumItem item(&plc);
    readText(&item, QStringLiteral("<TITLE lang=\"de\">Pumpe</TITLE>"));
    readText(&item, QStringLiteral("<HELP lang=\"de\">Hilfe</HELP>"));
    readText(&item, QStringLiteral("<TITLE_AXIS_X lang=\"cs\">Čas</TITLE_AXIS_X>"));
    readText(&item, QStringLiteral("<TITLE_AXIS_X lang=\"de\">Zeit</TITLE_AXIS_X>"));
    readText(&item, QStringLiteral("<TITLE_AXIS_Y lang=\"cs-CZ\">Teplota</TITLE_AXIS_Y>"));
    // An unknown element name is skipped and does not disturb the texts read before it.
    readText(&item, QStringLiteral("<OTHER lang=\"cs\">dropped</OTHER>"));

    // Czech: no title and no fallback to German; "cs" and "cs-CZ" are one key.
    QVERIFY(item.title().isNull());
    QCOMPARE(item.titleAxisX(), QStringLiteral("Čas"));
    QCOMPARE(item.titleAxisY(), QStringLiteral("Teplota"));

    QSignalSpy titles(&item, &PLCItem::titleChanged);
    QSignalSpy helps(&item, &PLCItem::helpChanged);
    plc.setLocale(QLocale(QStringLiteral("de")));
    // Each text is signalled once, already in the new language, so a receiver can use the argument
    // without asking the item again.
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("Pumpe"));
    QCOMPARE(helps.at(0).at(0).toString(), QStringLiteral("Hilfe"));
    QCOMPARE(item.titleAxisX(), QStringLiteral("Zeit")); // silently
    // The Y axis has a Czech text alone. After the change to German it is empty, with no fallback
    // to another language.
    QVERIFY(item.titleAxisY().isEmpty());

    // The later element of a language wins.
    readText(&item, QStringLiteral("<TITLE lang=\"de\">Pumpe 2</TITLE>"));
    QCOMPARE(item.title(), QStringLiteral("Pumpe 2"));

    // A structure falls back to its name.
    std::unique_ptr<PLCStructure> s(makeStructure(&plc, Enums::TStatistic, QStringLiteral("S_NAME"), 1));
    QCOMPARE(s->title(), QStringLiteral("S_NAME"));
}

void TestModelPLC::itemTextErrors()
{
    PLC plc;
    PLCEnumItem item(&plc);
    // The reader is kept here, because readText() reports the missing attribute as an error on the
    // reader and not through a return value.
    QXmlStreamReader reader(QStringLiteral("<TITLE>Bez jazyka</TITLE>"));
    reader.readNextStartElement();
    item.readText(reader);
    QVERIFY(reader.hasError());
    QCOMPARE(reader.errorString(), QStringLiteral("The attribute \"lang\" is missing."));
    // The text without a language must not be filed under Czech either, so the title stays empty.
    plc.setLocale(QLocale(QStringLiteral("cs")));
    QVERIFY(item.title().isEmpty());
}

void TestModelPLC::itemAssignment()
{
    PLC first;
    PLC second;
    // The two controllers have different languages. The title "Titel" can therefore be read from
    // the target only if it asks the second controller for the locale.
    second.setLocale(QLocale(QStringLiteral("de")));
    PLCEnumItem source(&second);
    readText(&source, QStringLiteral("<TITLE lang=\"de\">Titel</TITLE>"));
    readText(&source, QStringLiteral("<HELP lang=\"cs\">Nápověda</HELP>"));
    readText(&source, QStringLiteral("<TITLE_AXIS_Y lang=\"de\">Y</TITLE_AXIS_Y>"));

    QObject parent;
    PLCEnumItem target(&first);
    target.setParent(&parent);
    // Assignment takes over the texts and the controller pointer but leaves the QObject parent
    // alone.
    target = source;
    QCOMPARE(target.plc(), &second);
    QCOMPARE(target.title(), QStringLiteral("Titel"));
    QCOMPARE(target.titleAxisY(), QStringLiteral("Y"));
    QCOMPARE(target.parent(), &parent);
    target.setParent(nullptr);

    // Still connected to the controller it was built with.
    QSignalSpy titles(&target, &PLCItem::titleChanged);
    // Texts and signals now follow different controllers: a change in first still triggers
    // titleChanged, while the language of the text comes from second.
    first.setLocale(QLocale(QStringLiteral("en")));
    QCOMPARE(titles.count(), 1);
    second.setLocale(QLocale(QStringLiteral("cs")));
    QCOMPARE(target.help(), QStringLiteral("Nápověda"));
}

void TestModelPLC::units()
{
    // Declared outside the block so that it outlives the controller and shows at the end that the
    // unit was deleted with it.
    QPointer<PLCUnitItem> unit;
    {
        PLC plc;
        unit = new PLCUnitItem(&plc);
        // The id is set before addUnit(), and unit(7) finds the entry by it afterwards.
        unit->m_id = 7;
        readText(unit, QStringLiteral("<TITLE lang=\"cs\">°C</TITLE>"));
        plc.addUnit(unit);
        // Adding makes the controller the parent and so the owner; the test must not delete the
        // unit itself.
        QCOMPARE(unit->parent(), &plc);
        QCOMPARE(plc.unit(7), unit.data());
        // The structure keeps a pointer to the unit. It is declared after the controller and is
        // therefore destroyed before the unit goes.
        std::unique_ptr<PLCStructure> s(makeStructure(&plc, Enums::TS_REAL, QStringLiteral("T"), 4));
        s->m_unit = unit;
        QCOMPARE(s->unitTitle(), QStringLiteral("°C"));
        // A unit has to survive clear(), because structures such as s may still point to it.
        plc.clear();
        QCOMPARE(plc.unit(7), unit.data()); // units survive a clear
    }
    QVERIFY(!unit);
}

// Runs the tests with a QCoreApplication and no GUI. The application object is needed for the
// event loop that the waiting macros run.
QTEST_GUILESS_MAIN(TestModelPLC)
#include "tst_modelplc.moc"
