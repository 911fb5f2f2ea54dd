// Connecting a controller end to end against the simulator laid out from the
// demo definition file: over loopback UDP and through the simulated relay,
// the identification faults, passwords, name and serial number, the clock,
// and the command-line probe.

#include "AppLocations.h"
#include "DemoSimSetup.h"
#include "EventLoopWait.h"
#include "ModelTestSupport.h"
#include "PLC.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PLCUpdater.h"
#include "PlcSimDefLayout.h"
#include "PlcSimRelayServer.h"
#include "PlcSimulator.h"
#include "StallWatchdog.h"
#include "TEpsNetComm.h"
#include "TEpsNetCommandData.h"
#include "TEpsNetManager.h"
#include "TecoRouteComm.h"

#include <QtTest>

#include <algorithm>

namespace {

const QString kName = QStringLiteral("Demo TQ");
const QString kSerial = QStringLiteral("SN-00042");
// The four passwords must differ, or a password given for the wrong level would be accepted and
// passwords() would prove nothing.
const QString kUserPassword = QStringLiteral("1111");
const QString kServicePassword = QStringLiteral("2222");
const QString kMasterPassword = QStringLiteral("3333");
const QString kFactoryPassword = QStringLiteral("4444");
constexpr int TimeoutMs = 2000;

// Tests the start delimiter as well as the function code, so a telegram of another kind with the
// same code is not counted.
bool isConnect(const PlcSimTelegram& t)
{
    return t.startDelimiter == 0x10 && t.fc == 0x49;
}

// Fits only a read of exactly the eight clock bytes; a longer read that happens to include them is
// not counted.
bool isClockRead(const PlcSimTelegram& t)
{
    return t.service() == 0x0B && t.reg() == 2 && t.offset() == 5 && t.length() == 8;
}

// Goes by the service number alone, whatever path or block is asked for.
bool isFileService(const PlcSimTelegram& t)
{
    return t.service() == 0x28;
}

// Uses the same register and offset constants as the faults set on the identification, so the
// count and the fault mean the same request.
bool isIdentRead(const PlcSimTelegram& t)
{
    return t.service() == 0x0B && t.reg() == PlcSimEngine::IdentRegister && t.offset() == PlcSimEngine::IdentOffset;
}

// How far a connect has come, for acting during one of its waits.
enum class Stage { Connect, Identification, DefinitionFile, FirstValues };

} // namespace

// The cases run real PLC objects against one simulator, which the relay also serves. init()
// restores the identification, name, serial number, passwords and clock, empties the request log
// and removes cached definition files, so a case may overwrite any of these. Faults steer a
// connect into a failure, and afterwards the case checks the PLC's state, its error code and the
// telegrams the simulator logged through count(). cleanup() takes back a requested shutdown, which
// would otherwise end the waits of the next case.
class TestConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void happyConnect();
    void connectRetriedOnce();
    void connectFailsAfterTwo();
    void identityFaults_data();
    void identityFaults();
    void foreignIdsServeEvents_data();
    void foreignIdsServeEvents();
    void shutdownEndsConnectWaits_data();
    void shutdownEndsConnectWaits();
    void passwords_data();
    void passwords();
    void emptyNameAndSerial_data();
    void emptyNameAndSerial();
    void noDefinitionFile();
    void unloadablePasswordFails();
    void clockFollowsTheController();
    void loginChangesLevel();
    void openOffline();
    void sourceAddressCounter();
    void connectThroughTheRelay();
    void disconnectSilentThroughTheRelay();
    void probeReadsAndWrites();

private:
    // Takes a plain function pointer, so a matcher cannot capture anything; the four is...
    // functions above serve as arguments.
    int count(bool (*match)(const PlcSimTelegram&));
    // Connects directly over UDP with the short time-out; the defaults are a level and password
    // that fit together.
    bool connect(PLC& plc, Enums::Authorizations level = Enums::aut_Service,
                 const QString& password = kServicePassword);
    void setValue(const QString& target, const QString& value);

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    // Given a pointer to mSim's engine. Declared after mSim, it is destroyed first and never
    // outlives that engine.
    PlcSimRelayServer mRelay;
};

void TestConnect::initTestCase()
{
    // What the program's start-up registers for queued signals.
    registerEpsNetMetaTypes();
    qRegisterMetaType<TecoRouteComm::TRouteCommState>("TecoRouteComm::TRouteCommState");
    qRegisterMetaType<PLCStructure::Priorities>("PLCStructure::Priorities");
    qRegisterMetaType<PLCStrState::CompareResults>("PLCStrState::CompareResults");
    qRegisterMetaType<Enums::Authorizations>("Enums::Authorizations");
    qRegisterMetaType<PLCStructure*>("PLCStructure*");
    // The environment of the machine running the tests must not influence where the definition
    // file comes from.
    qunsetenv("KELMARIS_DEFFILES_URL");
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    // Puts the demo file on the card and its start values into the engine, so every later
    // setValue() has a structure to write to.
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    QVERIFY(mRelay.start());
    mRelay.addUser(QStringLiteral("user"), QStringLiteral("secret"), {QStringLiteral("PLC1")});
    // The relay talks to the same engine as the UDP front, so faults, memory and the request log
    // are shared, and count() works for both ways of connecting.
    mRelay.addController(QStringLiteral("PLC1"), &mSim.engine());
}

void TestConnect::init()
{
    // Every connect finds its file on the SD card and caches it anew.
    QDir(AppLocations::defFilesDir()).removeRecursively();
    PlcSimEngine& engine = mSim.engine();
    engine.clearFaults();
    engine.clearRequests();
    QString error;
    // Some cases write a damaged or foreign identification into the engine; this puts the demo's
    // own back.
    QVERIFY(mLayout.applyIdentification(engine, &error));
    setValue(QStringLiteral("ContentName"), kName);
    setValue(QStringLiteral("ContentSerialNumber"), kSerial);
    setValue(QStringLiteral("ContentPasswordUser"), kUserPassword);
    setValue(QStringLiteral("ContentPasswordService"), kServicePassword);
    setValue(QStringLiteral("ContentPasswordMasterService"), kMasterPassword);
    setValue(QStringLiteral("ContentPasswordFactory"), kFactoryPassword);
    // With a standing clock the time read by a connect can be compared for equality.
    engine.freezeClock(QDateTime(QDate(2024, 12, 31), QTime(13, 59, 30, 500)));
}

void TestConnect::cleanup()
{
    // The request for a shutdown is shared by all waits of the process. Qt Test calls cleanup()
    // after a failed case too, so the flag never reaches the next one.
    EventLoopWait::resetShutdown();
}

// Writes a value straight into the simulated memory, found by the content name in the layout,
// without a telegram that would show up in the log.
void TestConnect::setValue(const QString& content, const QString& value)
{
    QString error;
    QVERIFY2(mLayout.setContentValue(mSim.engine(), content, value, &error), qPrintable(error));
}

// Counts telegrams, not datagrams: one request with three matching telegrams adds three. Requests
// left without an answer are logged too and therefore counted, which the retry cases rely on. The
// count starts from the last clearRequests().
int TestConnect::count(bool (*match)(const PlcSimTelegram&))
{
    int n = 0;
    // The list is taken once, so requests that arrive during the loop do not disturb it.
    const QList<PlcSimRequest> requests = mSim.engine().requests();
    for (const PlcSimRequest& r : requests) {
        for (const PlcSimTelegram& t : r.telegrams)
            n += match(t) ? 1 : 0;
    }
    return n;
}

bool TestConnect::connect(PLC& plc, Enums::Authorizations level, const QString& password)
{
    return plc.connectPLC(level, password, QStringLiteral("127.0.0.1"), mSim.port(), TimeoutMs);
}

void TestConnect::happyConnect()
{
    PLC plc;
    // Created before the connect, since a spy sees only signals sent after it exists.
    QSignalSpy initSpy(&plc, &PLC::isInitChanged);
    QVERIFY(connect(plc));
    QCOMPARE(plc.lastError(), 0);
    QVERIFY(plc.isOnline());
    QVERIFY(plc.isInit());
    QCOMPARE(plc.deviceType(), QStringLiteral("1F40"));
    QCOMPARE(plc.softwareVersion(), QStringLiteral("02.05.07"));
    QCOMPARE(plc.name(), kName);
    QCOMPARE(plc.serialNumber(), kSerial);
    QCOMPARE(plc.authorization(), Enums::aut_Service);
    QCOMPARE(plc.password(), kServicePassword);
    QCOMPARE(plc.connType(), Enums::ConnectionUDP);
    QCOMPARE(plc.ip(), QStringLiteral("127.0.0.1"));
    QCOMPARE(plc.port(), mSim.port());
    // Equal to the millisecond because the engine's clock stands still.
    QCOMPARE(plc.realTime(), QDateTime(QDate(2024, 12, 31), QTime(13, 59, 30, 500)));
    QVERIFY(plc.updater());
    QVERIFY(!initSpy.isEmpty() && initSpy.last().at(0).toBool());
    QCOMPARE(count(isConnect), 1);
    for (const PlcSimRequest& r : mSim.engine().requests()) {
        for (const PlcSimTelegram& t : r.telegrams) {
            // A client address of 0 would be the controller's own, so each telegram must carry
            // another one and be sent to 0.
            QVERIFY(t.sourceAddr != 0);
            QCOMPARE(t.destAddr, quint8(0));
        }
    }

    // The updater thread keeps loading the rest on its own.
    PLCStrParam* setpoint = plc.paramByName(QStringLiteral("DHW_SETPOINT"));
    QVERIFY(setpoint);
    // The connect returns before all values are loaded. This wait runs the event loop, so the
    // updater's results can come in meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(setpoint->lastUpdate().isValid(), 30000);

    plc.stopCommunication();
    QVERIFY(!plc.isOnline());
    QVERIFY(!plc.updater());
    QVERIFY(!plc.manager());
    QVERIFY(plc.isInit()); // structures stay until clear
    // A second stop finds neither manager nor updater and must do nothing.
    plc.stopCommunication();
}

void TestConnect::connectRetriedOnce()
{
    // 0 means the very next request, which is the CONNECT that opens the connection. It is logged
    // but not answered, and the repeat succeeds, hence a count of 2.
    mSim.engine().addFault(PlcSimFault(PlcSimFault::NoAnswer), 0);
    PLC plc;
    QVERIFY(connect(plc));
    QCOMPARE(count(isConnect), 2);
    QCOMPARE(plc.name(), kName);
}

void TestConnect::connectFailsAfterTwo()
{
    // Each fault counts its requests from now, so 0 and 1 cover the first CONNECT and its repeat.
    // A count of 2 below shows that no third one is tried.
    mSim.engine().addFault(PlcSimFault(PlcSimFault::NoAnswer), 0);
    mSim.engine().addFault(PlcSimFault(PlcSimFault::NoAnswer), 1);
    PLC plc;
    QVERIFY(!connect(plc));
    QCOMPARE(plc.lastError(), 2);
    QVERIFY(!plc.isOnline());
    QCOMPARE(count(isConnect), 2);
}

void TestConnect::identityFaults_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("deviceType");
    // The text has four question marks. Written plainly, two of them followed by the closing
    // bracket would form a trigraph, which older C++ standards replace with another character, so
    // some are escaped.
    const QString signature = QStringLiteral("The PLC signature (00?\?\?\?) doesn't match.");
    const QString format = QStringLiteral("The PLC version format is incorrect.");
    // Builds the 13-byte identification: three head bytes, the version text and zeros. The head's
    // length is passed separately because its zero bytes would end a C string.
    auto record = [](const char* head, int headSize, const char* version) {
        QByteArray r(head, headSize);
        r += QByteArray(version);
        // "02.05.07" gives 3 + 8 = 11 bytes and two zeros. "02.05.07AB" fills all 13 and gets
        // none.
        r.append(QByteArray(13 - r.size(), '\0'));
        return r.left(13);
    };
    // The first byte is 1 where a valid record has 0.
    QTest::newRow("signature") << record("\x01\x40\x1F", 3, "02.05.07") << signature << QString();
    // The device type is stored low byte first, so 40 1F reads as 1F40. It is announced although
    // the version behind it is then refused. Rows with an empty last column do not check the
    // announcement.
    QTest::newRow("one-digit major") << record("\x00\x40\x1F", 3, "2.05.07") << format << QStringLiteral("1F40");
    QTest::newRow("letter") << record("\x00\x40\x1F", 3, "02.0a.07") << format << QString();
    QTest::newRow("no points") << record("\x00\x40\x1F", 3, "02-05-07") << format << QString();
    QTest::newRow("trailing text") << record("\x00\x40\x1F", 3, "02.05.07AB") << format << QString();
    QTest::newRow("device type 0F00") << record("\x00\x00\x0F", 3, "2.05.07") << format << QStringLiteral("0F00");
    QTest::newRow("device type AAAA") << record("\x00\xAA\xAA", 3, "x") << format << QStringLiteral("AAAA");
}

void TestConnect::identityFaults()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, log);
    QFETCH(QString, deviceType);
    // Replaces the identification in memory only; the definition file on the card stays, so the
    // connect can fail only on this record.
    mSim.engine().setMemory(PlcSimEngine::IdentRegister, PlcSimEngine::IdentOffset, record);
    LogCapture capture;
    PLC plc;
    QSignalSpy types(&plc, &PLC::deviceTypeChanged);
    QVERIFY(!connect(plc));
    QCOMPARE(plc.lastError(), 1);
    QVERIFY(capture.contains(log));
    QVERIFY(!plc.isOnline());
    // The failed connect clears the device type again, so the value announced on the way can be
    // seen only in the spy's first signal.
    QVERIFY(plc.deviceType().isEmpty());
    if (!deviceType.isEmpty()) {
        QVERIFY(!types.isEmpty());
        QCOMPARE(types.first().at(0).toString(), deviceType);
    }
}

// A controller that answers with foreign datagram ids: the connect fails as a
// silent one does, after the answer time-out of each exchange, while this
// thread goes on serving its events (a command waiting for the answer).
void TestConnect::foreignIdsServeEvents_data()
{
    QTest::addColumn<bool>("everyAnswer");
    QTest::addColumn<int>("exchanges");
    // CONNECT answered, the identification not: one exchange times out.
    QTest::newRow("identification") << false << 1;
    // Nothing answered: both CONNECTs time out.
    QTest::newRow("every answer") << true << 2;
}

void TestConnect::foreignIdsServeEvents()
{
    QFETCH(bool, everyAnswer);
    QFETCH(int, exchanges);
    // Long enough that a blocked thread shows far beyond the bound below.
    constexpr int ForeignTimeoutMs = StallWatchdog::LeastHeldMs;
    // The real wait for an answer is derived from the time-out inside TEpsNetComm, so a temporary
    // object is asked for it instead of repeating the rule here.
    const int answerWaitMs = TEpsNetComm(QStringLiteral("127.0.0.1"), 1, 1, 0, ForeignTimeoutMs).answerWaitMs();
    // The persistent fault spoils the CONNECT answers already. The read fault leaves CONNECT alone
    // and strikes only at the identification, the second step.
    if (everyAnswer)
        mSim.engine().addPersistentFault(PlcSimFault(PlcSimFault::ForeignId));
    else
        mSim.engine().addReadFault(PlcSimFault(PlcSimFault::ForeignId), PlcSimEngine::IdentRegister,
                                   PlcSimEngine::IdentOffset);

    LogCapture log;
    PLC plc;
    bool returned = false;
    int servedWhileWaiting = 0;
    // The timer lives in this thread, so it can fire during connectPLC() only if the connect runs
    // an event loop while it waits. A blocked thread would give no ticks at all.
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Served while the exchange under test waits for its answer.
        const bool sent = everyAnswer ? count(isConnect) > 0 : count(isIdentRead) > 0;
        // A tick counts only if the connect has not returned, the spoiled request is already out
        // and a wait is really under way. Ticks from the preparation or the aftermath would prove
        // nothing.
        if (!returned && sent && EventLoopWait::waiting())
            ++servedWhileWaiting;
    });
    probe.start();
    StallWatchdog watchdog;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!plc.connectPLC(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                            ForeignTimeoutMs));
    const qint64 took = clock.elapsed();
    // Later ticks, which the checks below might still allow, no longer count.
    returned = true;

    QCOMPARE(plc.lastError(), 2);
    QVERIFY(!plc.isOnline());
    // An unusable answer to CONNECT is treated like silence and repeated once; a failed
    // identification is not started over with a new CONNECT.
    QCOMPARE(count(isConnect), everyAnswer ? 2 : 1);
    // At least one dropped answer per exchange shows that the replies did arrive and were refused,
    // not lost.
    QVERIFY(log.countStartingWith(QStringLiteral("Dropped an answer with a foreign datagram id")) >= exchanges);
    // Bounded as before: each exchange waits its whole answer time (its
    // deadline counts whole milliseconds: a little early at most).
    QVERIFY2(took >= exchanges * (answerWaitMs - 50) && took < exchanges * answerWaitMs + 10000,
             qPrintable(QString::number(took)));
    // Many turns of the probe during the wait, and no long stall.
    QVERIFY2(servedWhileWaiting >= 10, qPrintable(QString::number(servedWhileWaiting)));
    // The ticks show that events were served at times; this shows there was no long gap between
    // them.
    QVERIFY2(watchdog.longestMs() < StallWatchdog::limitFor(answerWaitMs),
             qPrintable(QString::number(watchdog.longestMs())));
}

// A shutdown ends whichever wait of the connect is under way at once, and
// the connect fails with it, saying so in the log.
void TestConnect::shutdownEndsConnectWaits_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("CONNECT") << int(Stage::Connect);
    QTest::newRow("identification") << int(Stage::Identification);
    QTest::newRow("definition file") << int(Stage::DefinitionFile);
    QTest::newRow("password, serial number and name") << int(Stage::FirstValues);
}

void TestConnect::shutdownEndsConnectWaits()
{
    QFETCH(int, stage);
    PlcSimEngine& engine = mSim.engine();
    // The column holds an int, so the enum values are cast for each comparison.
    if (stage == int(Stage::Connect)) {
        engine.addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    } else if (stage == int(Stage::Identification)) {
        // CONNECT is answered normally, so the connect gets as far as the identification and waits
        // there.
        engine.addReadFault(PlcSimFault(PlcSimFault::ForeignId), PlcSimEngine::IdentRegister,
                            PlcSimEngine::IdentOffset);
    } else if (stage == int(Stage::DefinitionFile)) {
        // The definition file is searched for on the controller's SD card,
        // which never answers.
        PlcSimEngine::RequestMatch file;
        // Only the service is filled in, so every file request matches, whatever its path. The
        // count of 1000 is meant to outlast all repeats of a single connect.
        file.service = 0x28;
        engine.addMatchedFault(PlcSimFault(PlcSimFault::NoAnswer), file, 1000);
    } else {
        // The first values of the password, the serial number and the name
        // never come.
        for (const char* content : {"ContentPasswordService", "ContentSerialNumber", "ContentName"}) {
            const PlcSimDefLayout::Structure* s = mLayout.structureByContent(QLatin1String(content));
            QVERIFY(s);
            quint8 reg = 0;
            quint16 offset = 0;
            // Turns the structure's location and address into the register and offset that a read
            // telegram carries; the fault must be set in those terms.
            QVERIFY(PlcSimDefLayout::memoryArea(s->location, s->address, s->size, &reg, &offset));
            PlcSimEngine::RequestMatch read;
            read.service = 0x0B;
            read.reg = reg;
            read.offset = offset;
            // The match is on the structure's first byte, so a read that fetches it together with
            // its neighbours stays unanswered too.
            engine.addMatchedFault(PlcSimFault(PlcSimFault::NoAnswer), read, 1000);
        }
    }

    LogCapture log;
    PLC plc;
    // Also serves as a flag: it is not valid until started, so the shutdown is requested only
    // once.
    QElapsedTimer sinceShutdown;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The first three stages are recognised by their request in the log. For the last one the
        // structures exist, which means the definition file was loaded and the connect is past it.
        const bool reached = stage == int(Stage::Connect)          ? count(isConnect) > 0
                             : stage == int(Stage::Identification) ? count(isIdentRead) > 0
                             : stage == int(Stage::DefinitionFile) ? count(isFileService) > 0
                                                                   : !plc.structures().isEmpty();
        if (!reached || !EventLoopWait::waiting() || sinceShutdown.isValid())
            return;
        // Started before the request, so the measured time includes everything the shutdown sets
        // off.
        sinceShutdown.start();
        EventLoopWait::requestShutdown();
    });
    probe.start();
    // An answer time long enough that a wait left to run shows far beyond
    // the limit below.
    constexpr int ShutdownTimeoutMs = StallWatchdog::LeastHeldMs;
    const int answerWaitMs = TEpsNetComm(QStringLiteral("127.0.0.1"), 1, 1, 0, ShutdownTimeoutMs).answerWaitMs();
    QVERIFY(!plc.connectPLC(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                            ShutdownTimeoutMs));
    // Proves that the stage was reached. Otherwise the connect would have failed for another
    // reason and the checks below would mean nothing.
    QVERIFY(sinceShutdown.isValid());
    // At once: well within one answer wait, let alone 30 s of first values.
    QVERIFY2(sinceShutdown.elapsed() < StallWatchdog::limitFor(answerWaitMs),
             qPrintable(QString::number(sinceShutdown.elapsed())));
    QVERIFY(plc.lastError() != 0);
    QVERIFY(log.contains(QStringLiteral("Connecting to the PLC was ended by the shutdown.")));
    // A shutdown, not a failure: no error logged, the connect's own code.
    QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(QLatin1Char('\n'))));
    // In the earlier stages the result is fixed: code 2 and no connection. For the first values
    // only a code other than 0 is required.
    if (stage != int(Stage::FirstValues)) {
        QCOMPARE(plc.lastError(), 2);
        QVERIFY(!plc.isOnline());
    }
}

void TestConnect::passwords_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("lastError");
    QTest::newRow("user") << int(Enums::aut_User) << kUserPassword << 0;
    QTest::newRow("master") << int(Enums::aut_MasterService) << kMasterPassword << 0;
    QTest::newRow("factory") << int(Enums::aut_Factory) << kFactoryPassword << 0;
    // Level none takes any password, even one that belongs to nobody.
    QTest::newRow("none needs none") << int(Enums::aut_None) << QStringLiteral("whatever") << 0;
    QTest::newRow("wrong") << int(Enums::aut_Service) << QStringLiteral("2223") << 3;
    // The password is right for the service level, but it is compared with the one of the level
    // asked for.
    QTest::newRow("another level's") << int(Enums::aut_Factory) << kServicePassword << 3;
    // Only a trailing space differs, so the input must be compared without trimming.
    QTest::newRow("case") << int(Enums::aut_User) << QStringLiteral("1111 ") << 3;
    QTest::newRow("empty") << int(Enums::aut_User) << QString() << 3;
}

void TestConnect::passwords()
{
    QFETCH(int, level);
    QFETCH(QString, password);
    QFETCH(int, lastError);
    LogCapture log;
    PLC plc;
    // The return value and the error code must agree: true exactly when the code is 0.
    QCOMPARE(connect(plc, Enums::Authorizations(level), password), lastError == 0);
    QCOMPARE(plc.lastError(), lastError);
    if (lastError == 3) {
        QVERIFY(log.contains(QStringLiteral("Wrong password.")));
        QVERIFY(!plc.isOnline());
        // Unlike an ordinary stop, a wrong password also throws away the loaded structures, so
        // nothing of the controller stays readable.
        QVERIFY(!plc.isInit());
        QCOMPARE(plc.authorization(), Enums::aut_None);
    } else {
        QCOMPARE(int(plc.authorization()), level);
    }
}

void TestConnect::emptyNameAndSerial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("lastError");
    QTest::newRow("empty name") << QString() << kSerial << 5;
    QTest::newRow("empty serial") << kName << QString() << 4;
    // With both missing the code is that of the name, 5, not that of the serial number, 4.
    QTest::newRow("both empty") << QString() << QString() << 5;
}

void TestConnect::emptyNameAndSerial()
{
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(int, lastError);
    // Overwrites what init() has set, directly in the simulated memory, before the connect reads
    // it.
    setValue(QStringLiteral("ContentName"), name);
    setValue(QStringLiteral("ContentSerialNumber"), serial);
    PLC plc;
    QVERIFY(!connect(plc));
    QCOMPARE(plc.lastError(), lastError);
    // The connection stays up for the caller to retry or discard.
    QVERIFY(plc.isOnline());
    QVERIFY(plc.isInit());
}

void TestConnect::noDefinitionFile()
{
    // The identification is well formed, but the card has no file for this version, so the connect
    // gets past the version check and fails at the file search.
    mSim.engine().setIdentification(0x1F40, QStringLiteral("09.09.09"));
    LogCapture log;
    PLC plc;
    QVERIFY(!connect(plc));
    // The same code as for a bad identification; only the log tells the two apart.
    QCOMPARE(plc.lastError(), 1);
    QVERIFY(log.contains(QStringLiteral("The definition file is inaccessible. (PLC version: 09.09.09)")));
    QVERIFY(!plc.isOnline());
    QVERIFY(!plc.isInit());
}

void TestConnect::unloadablePasswordFails()
{
    // A file whose user password lies where no memory area reaches: the
    // parameter never loads, so it must not read as "" and let "" pass.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<KELMARIS device=\"1F40\" version=\"1\" fileName=\"03000001\">\n"
        "<STRUCTURE name=\"PAR_NAME\" type=\"TP_STRING20\" location=\"M\" address=\"65536\" size=\"20\" "
        "content=\"ContentName\"><ITEM name=\"VAL\" type=\"STRING\" address=\"65536\" size=\"20\" strSize=\"20\"/>"
        "</STRUCTURE>\n"
        "<STRUCTURE name=\"PAR_SERIAL\" type=\"TP_STRING16\" location=\"M\" address=\"65556\" size=\"16\" "
        "content=\"ContentSerialNumber\"><ITEM name=\"VAL\" type=\"STRING\" address=\"65556\" size=\"16\" "
        "strSize=\"16\"/></STRUCTURE>\n"
        "<STRUCTURE name=\"PSW_USER\" type=\"TP_STRING8\" location=\"M\" address=\"8192000\" size=\"8\" "
        "content=\"ContentPasswordUser\"><ITEM name=\"VAL\" type=\"STRING\" address=\"8192000\" size=\"8\" "
        "strSize=\"8\"/></STRUCTURE>\n"
        "</KELMARIS>\n";
    // A layout of its own, so that mLayout, which init() uses for all cases, keeps describing the
    // demo file.
    PlcSimDefLayout layout;
    QString error;
    QVERIFY2(layout.load(xml, &error), qPrintable(error));
    QVERIFY2(layout.installOnSdCard(mSdCard.path(), &error), qPrintable(error));
    // Makes the next connect look for the file just installed. It stays on the card, but the other
    // cases identify with other versions and do not pick it up.
    mSim.engine().setIdentification(0x1F40, QStringLiteral("03.00.00"));

    LogCapture log;
    PLC plc;
    QVERIFY(!connect(plc, Enums::aut_User, QString()));
    // Code 2, as for a missing answer, and not 3: the password was never compared at all.
    QCOMPARE(plc.lastError(), 2);
    QVERIFY(log.contains(QStringLiteral("Unknown location of the structure \"PSW_USER\"")));
    QVERIFY(log.contains(QStringLiteral("Waiting for the initial loading of the Structure \"PSW_USER\" failed.")));
    QVERIFY(!plc.isOnline());
}

void TestConnect::clockFollowsTheController()
{
    // Half a second before a full hour of the controller's own time.
    const QDateTime start(QDate(2024, 12, 31), QTime(13, 59, 59, 500));
    mSim.engine().freezeClock(start);
    PLC plc;
    QVERIFY(connect(plc));
    QCOMPARE(plc.realTime(), start);
    // The connect itself reads the clock once; this is the starting point for the count below.
    QCOMPARE(count(isClockRead), 1);

    // Advanced locally each second, read again once the hour was passed.
    QTRY_VERIFY_WITH_TIMEOUT(count(isClockRead) >= 2, 15000);
    mSim.engine().setClock(QDateTime(QDate(2025, 1, 1), QTime(8, 30)));
    QTRY_VERIFY_WITH_TIMEOUT(plc.realTime().date() == QDate(2025, 1, 1), 15000);

    // Offline the timer reads nothing (the manager is gone).
    plc.stopCommunication();
    const int reads = count(isClockRead);
    // Runs the event loop for longer than one tick of a second, so a timer still reading would be
    // noticed.
    QTest::qWait(1500);
    QCOMPARE(count(isClockRead), reads);
}

void TestConnect::loginChangesLevel()
{
    PLC plc;
    // Without a connection there are no passwords to compare with, so the code is 1 and not 3.
    QVERIFY(!plc.login(Enums::aut_User, kUserPassword));
    QCOMPARE(plc.lastError(), 1);

    QVERIFY(connect(plc, Enums::aut_User, kUserPassword));
    // Changes the level on the existing connection, with no new connect.
    QVERIFY(plc.login(Enums::aut_Factory, kFactoryPassword));
    QCOMPARE(plc.authorization(), Enums::aut_Factory);
    QCOMPARE(plc.password(), kFactoryPassword);
    QVERIFY(!plc.login(Enums::aut_MasterService, kUserPassword));
    QCOMPARE(plc.lastError(), 3);
    // A refused log-in leaves the earlier level in force rather than dropping to none.
    QCOMPARE(plc.authorization(), Enums::aut_Factory);
    QVERIFY(plc.checkPassword(Enums::aut_None, QStringLiteral("anything")));
}

void TestConnect::openOffline()
{
    const QString dir = AppLocations::defFilesDir() + QStringLiteral("/1F40");
    QVERIFY(QDir().mkpath(dir));
    // The first six digits are the version 02.05.07. openOffline() is given only those, so it has
    // to find the file by the start of its name.
    QFile file(dir + QStringLiteral("/02050703.def"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(mLayout.storedFile());
    // Closed before it is opened by the PLC, so that all of the content is on disk.
    file.close();

    PLC plc;
    QVERIFY(plc.openOffline(QStringLiteral("1F40"), QStringLiteral("02.05.07")));
    QVERIFY(plc.isInit());
    QVERIFY(!plc.isOnline());
    // With no connection nothing may be queued for reading at any priority, since nobody would
    // fetch it.
    for (int p = PLCStructure::Lowest; p <= PLCStructure::High; ++p)
        QVERIFY(plc.readRequests(PLCStructure::Priorities(p)).isEmpty());
    // The log was emptied in init(), so an empty list proves that not a single datagram was sent.
    QVERIFY(mSim.engine().requests().isEmpty());

    PLC missing;
    QVERIFY(!missing.openOffline(QStringLiteral("1F40"), QStringLiteral("09.09.09")));
    QCOMPARE(missing.lastError(), 1);
}

void TestConnect::sourceAddressCounter()
{
    // The counter is shared by all PLC objects, and earlier cases have used some addresses, so the
    // test starts from whatever comes.
    const quint8 first = PLC::nextSourceAddress();
    QVERIFY(first != 0);
    quint8 last = first;
    // Together with the first call this takes 255 addresses. None may be 0, and the first must not
    // come back early.
    for (int i = 1; i < 255; ++i) {
        last = PLC::nextSourceAddress();
        QVERIFY(last != 0);
        QVERIFY(last != first);
    }
    // 255 addresses, then the same one again: 255 is followed by 1.
    QCOMPARE(PLC::nextSourceAddress(), first);
    // States the step as a formula: after 7 comes 7 % 255 + 1 = 8, and after 255 comes 0 + 1 = 1.
    QCOMPARE(quint8(last % 255 + 1), first);
}

void TestConnect::connectThroughTheRelay()
{
    mRelay.clearRequests();
    PLC plc;
    QVERIFY(plc.connectPLCByTecoRoute(mRelay.url(), QStringLiteral("user"), QStringLiteral("secret"),
                                      QStringLiteral("PLC1"), Enums::aut_MasterService, kMasterPassword));
    QCOMPARE(plc.lastError(), 0);
    QCOMPARE(plc.connType(), Enums::ConnectionTecoRoute);
    QCOMPARE(plc.url(), mRelay.url());
    QCOMPARE(plc.user(), QStringLiteral("user"));
    QCOMPARE(plc.deviceType(), QStringLiteral("1F40"));
    QCOMPARE(plc.softwareVersion(), QStringLiteral("02.05.07"));
    QCOMPARE(plc.name(), kName);
    QCOMPARE(plc.serialNumber(), kSerial);
    QCOMPARE(plc.authorization(), Enums::aut_MasterService);
    QVERIFY(plc.realTime().isValid());
    // The relay feeds the same engine, so the CONNECT sent through it appears in the simulator's
    // log.
    QCOMPARE(count(isConnect), 1);
    // Counts the relay's data requests, to show that the traffic really took this way and not the
    // UDP port.
    int data = 0;
    for (const PlcSimRelayServer::Request& r : mRelay.requests())
        data += r.path == "/DATA.BIN" ? 1 : 0;
    QVERIFY(data > 0);
    plc.clear();
    QVERIFY(!plc.route());
    // Clearing also resets the connection type to its starting value.
    QCOMPARE(plc.connType(), Enums::ConnectionUDP);
    // The relay session may end a little after clear() returns, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(mRelay.sessionCount(), 0, 10000);

    // A relay log-in that failed shows as CONNECT without answer.
    PLC refused;
    QVERIFY(!refused.connectPLCByTecoRoute(mRelay.url(), QStringLiteral("user"), QStringLiteral("wrong"),
                                           QStringLiteral("PLC1"), Enums::aut_User, kUserPassword));
    QCOMPARE(refused.lastError(), 2);
}

// The relay holds back the answers of a controller that stopped answering
// for as long as its request time-out: the disconnect does not wait for it.
void TestConnect::disconnectSilentThroughTheRelay()
{
    PLC plc;
    QVERIFY(plc.connectPLCByTecoRoute(mRelay.url(), QStringLiteral("user"), QStringLiteral("secret"),
                                      QStringLiteral("PLC1"), Enums::aut_User, kUserPassword));
    // Cleared first: a request held back is always seen, and it holds the
    // line (no request after it) for its whole answer time.
    mRelay.clearRequests();
    mRelay.addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold, PlcSimRelayServer::DataStep, 0, -1));
    // A state asked for: the updater reads it at once (if the rest of the
    // loading has not sent a read already), and its answer is held back.
    const QList<PLCStructure*> structures = plc.structures();
    // Any state structure will do; it must exist before the iterator is followed, hence the check
    // against cend().
    const auto state = std::find_if(structures.cbegin(), structures.cend(),
                                    [](PLCStructure* s) { return s->classType() == Enums::ClassState; });
    QVERIFY(state != structures.cend());
    (*state)->setUpdatePriority(PLCStructure::High);
    // A reply status of 0 on a data request means that the relay has it but has not answered yet.
    const auto withheld = [this] {
        const QList<PlcSimRelayServer::Request> requests = mRelay.requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const PlcSimRelayServer::Request& r) {
            return r.path == "/DATA.BIN" && r.replyStatus == 0;
        });
    };
    // Stopping before a request is held back would test an idle line, so the case waits until one
    // is.
    QTRY_VERIFY_WITH_TIMEOUT(withheld(), 5000);

    // The wait a disconnect held by the withheld answer would take.
    const int answerWaitMs = plc.manager()->answerWaitMs();
    StallWatchdog watchdog;
    // Gives the watchdog two ticks to get going, so a stall at the very start of the stop is
    // measured from a known point.
    QTest::qWait(2 * StallWatchdog::TickMs);
    plc.stopCommunication();
    const qint64 longest = watchdog.longestMs();
    // The fault is taken away before the checks, because a failed check leaves the function at
    // once and would leave the relay silent for the next case.
    mRelay.clearFaults();
    QVERIFY2(longest < StallWatchdog::limitFor(answerWaitMs),
             qPrintable(QStringLiteral("the thread was held %1 ms").arg(longest)));
    QVERIFY(!plc.isOnline());
    QVERIFY(!plc.manager());
    QVERIFY(!plc.updater());
}

void TestConnect::probeReadsAndWrites()
{
#ifndef KELMARIS_PROBE_PATH
    QSKIP("the probe is not built");
#else
    QString error;
    // The limits go in with the values because the probe refuses a write outside them, as the
    // attempt with 75 at the end shows.
    const QList<QPair<QString, QString>> limits{
        {QStringLiteral("DHW_SETPOINT"), QStringLiteral("48.5")},
        {QStringLiteral("DHW_SETPOINT.MN_VAL"), QStringLiteral("30")},
        {QStringLiteral("DHW_SETPOINT.MX_VAL"), QStringLiteral("60")},
        {QStringLiteral("CURVE_SHIFT.MN_VAL"), QStringLiteral("-10")},
        {QStringLiteral("CURVE_SHIFT.MX_VAL"), QStringLiteral("10")},
        {QStringLiteral("COMP_MAX_STARTS.MX_VAL"), QStringLiteral("20")},
        {QStringLiteral("COMP_DELAY.MX_VAL"), QStringLiteral("3600000")},
        {QStringLiteral("LEGIO_START.MX_VAL"), QStringLiteral("86400000")},
        {QStringLiteral("T_OUT"), QStringLiteral("-7.25")},
        {QStringLiteral("PUMP"), QStringLiteral("1")},
        {QStringLiteral("COMP_POWER"), QStringLiteral("80")},
        {QStringLiteral("ALARM_CODE"), QStringLiteral("513")},
        {QStringLiteral("COMP_HOURS"), QStringLiteral("987")},
    };
    QVERIFY2(mLayout.applyValues(mSim.engine(), limits, &error), qPrintable(error));

    // Runs the probe once and returns its output lines without empty ones. The exit code is -1 if
    // the program crashed, so a crash is never mistaken for one of its own codes.
    auto run = [this](const QStringList& args, int* exitCode, QString* errors = nullptr) {
        QProcess probe;
        // The common options come first and args after them. The wrong-password run below relies
        // on this: its second --password replaces the one given here.
        QStringList all{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                        QString::number(mSim.port()), QStringLiteral("--level"), QStringLiteral("service"),
                        QStringLiteral("--password"), kServicePassword};
        probe.start(QStringLiteral(KELMARIS_PROBE_PATH), all + args);
        // Blocks without running this thread's events, so the simulator has to answer the probe
        // independently of them.
        probe.waitForFinished(120000);
        *exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
        if (errors)
            *errors = QString::fromUtf8(probe.readAllStandardError());
        return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };

    // 96 + 576 = 672 characters, one per bit, which fill 84 bytes.
    const QString program = QString(96, QLatin1Char('1')) + QString(576, QLatin1Char('0'));
    // The values are in the forms a user may type: a decimal comma, a time with or without
    // seconds, ISO dates. The expected list below shows how each one reads back.
    const QList<QPair<QString, QString>> writes{
        {QStringLiteral("DHW_SETPOINT"), QStringLiteral("50,5")},
        {QStringLiteral("CURVE_SHIFT"), QStringLiteral("-3")},
        {QStringLiteral("COMP_MAX_STARTS"), QStringLiteral("12")},
        {QStringLiteral("MODE"), QStringLiteral("2")},
        {QStringLiteral("HEAT_SYSTEM"), QStringLiteral("1")},
        {QStringLiteral("DHW_ENABLE"), QStringLiteral("1")},
        {QStringLiteral("COMP_DELAY"), QStringLiteral("00:05:00")},
        {QStringLiteral("LEGIO_START"), QStringLiteral("02:30")},
        {QStringLiteral("SERVICE_DATE"), QStringLiteral("2025-03-14")},
        {QStringLiteral("HOLIDAY_START"), QStringLiteral("2025-07-01T08:15:00")},
        {QStringLiteral("IP_ADDR"), QStringLiteral("192.168.1.10")},
        {QStringLiteral("SMS_PHONE"), QStringLiteral("+420123456789")},
        {QStringLiteral("PAR_NAME"), QStringLiteral("Kotelna")},
        {QStringLiteral("DHW_PROGRAM"), program},
    };
    QStringList args;
    for (const auto& w : writes)
        args << QStringLiteral("--write") << w.first + QLatin1Char('=') + w.second;
    int exitCode = -1;
    QStringList lines = run(args, &exitCode);
    QCOMPARE(exitCode, 0);
    // Five lines about the controller come first in every run, and the values asked for follow
    // them.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("deviceType: 1F40"));
    QCOMPARE(lines.at(1), QStringLiteral("softwareVersion: 02.05.07"));
    QCOMPARE(lines.at(2), QStringLiteral("serialNumber: ") + kSerial);
    // Still the old name although PAR_NAME was written in this run: it was loaded during the
    // connect, before the writes. The next run shows the new one.
    QCOMPARE(lines.at(3), QStringLiteral("name: ") + kName);
    // The seconds are left out because the PLC moves its time on locally; from 13:59:30.5 there
    // are more than 29 s until the minute changes.
    QVERIFY(lines.at(4).startsWith(QLatin1String("realTime: 2024-12-31T13:59:")));

    // The bits of the week program went out as given.
    QCOMPARE(mSim.engine().memory(4, 65720 - 65536, 84), QByteArray(12, char(0xFF)) + QByteArray(72, '\0'));

    // Reading gives the display form: a decimal comma, the unit, and a text in place of a number,
    // as MODE 2 reads "Léto". T_OUT was set to -7.25 and is shown rounded to one decimal place as
    // -7,3.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("DHW_SETPOINT"), QStringLiteral("50,5 °C")},
        {QStringLiteral("CURVE_SHIFT"), QStringLiteral("-3 K")},
        {QStringLiteral("COMP_MAX_STARTS"), QStringLiteral("12 1/h")},
        {QStringLiteral("MODE"), QStringLiteral("Léto")},
        {QStringLiteral("HEAT_SYSTEM"), QStringLiteral("Radiátory")},
        {QStringLiteral("DHW_ENABLE"), QStringLiteral("Povolen")},
        {QStringLiteral("COMP_DELAY"), QStringLiteral("00:05:00")},
        {QStringLiteral("LEGIO_START"), QStringLiteral("02:30 hh:mm")},
        {QStringLiteral("SERVICE_DATE"), QStringLiteral("14.03.2025")},
        {QStringLiteral("HOLIDAY_START"), QStringLiteral("01.07.2025 08:15")},
        {QStringLiteral("IP_ADDR"), QStringLiteral("192.168.1.10")},
        {QStringLiteral("SMS_PHONE"), QStringLiteral("+420123456789")},
        {QStringLiteral("PAR_NAME"), QStringLiteral("Kotelna")},
        {QStringLiteral("T_OUT"), QStringLiteral("-7,3 °C")},
        {QStringLiteral("PUMP"), QStringLiteral("Zapnuto")},
        {QStringLiteral("COMP_POWER"), QStringLiteral("80 %")},
        {QStringLiteral("ALARM_CODE"), QStringLiteral("513")},
        {QStringLiteral("COMP_HOURS"), QStringLiteral("987 h")},
    };
    args.clear();
    for (const auto& e : expected)
        args << QStringLiteral("--read") << e.first;
    // A new process has no memory of the writes, so these values come from the controller.
    lines = run(args, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(lines.size(), 5 + expected.size());
    QCOMPARE(lines.at(3), QStringLiteral("name: Kotelna"));
    // The values follow the five head lines in the order of the --read options.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(5 + i), expected.at(i).first + QStringLiteral(": ") + expected.at(i).second);

    // Failures: the controller's error code and its text; bad input refused.
    QString errors;
    lines = run({QStringLiteral("--password"), QStringLiteral("nope")}, &exitCode, &errors);
    // The exit code equals the PLC's error code for a wrong password.
    QCOMPARE(exitCode, 3);
    QVERIFY(errors.contains(QStringLiteral("Chybné heslo.")));
    // 75 is above the maximum of 60 set at the start.
    lines = run({QStringLiteral("--write"), QStringLiteral("DHW_SETPOINT=75")}, &exitCode, &errors);
    QVERIFY(exitCode != 0);
    QVERIFY(errors.contains(QStringLiteral("out of range")));
    // The head lines are still there: the connect succeeded and only the write was refused.
    QCOMPARE(lines.size(), 5);

    // Through the relay.
    QProcess relayed;
    relayed.start(QStringLiteral(KELMARIS_PROBE_PATH),
                  {QStringLiteral("--relay"), mRelay.url(), QStringLiteral("--user"), QStringLiteral("user"),
                   QStringLiteral("--user-password"), QStringLiteral("secret"), QStringLiteral("--plc"),
                   QStringLiteral("PLC1"), QStringLiteral("--level"), QStringLiteral("user"), QStringLiteral("--password"),
                   kUserPassword, QStringLiteral("--read"), QStringLiteral("DHW_SETPOINT")});
    QVERIFY(relayed.waitForFinished(120000));
    QCOMPARE(relayed.exitCode(), 0);
    lines = QString::fromUtf8(relayed.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Five head lines and the one value. It is the 50,5 written over UDP above, so both ways reach
    // the same memory.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(3), QStringLiteral("name: Kotelna"));
    QCOMPARE(lines.at(5), QStringLiteral("DHW_SETPOINT: 50,5 °C"));
#endif
}

QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
