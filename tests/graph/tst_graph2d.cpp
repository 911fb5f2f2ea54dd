// The 2-D graph handshake (PLCGraph2D) on a connected controller against the
// simulator's graph agent over loopback UDP, and the bookkeeping of a load
// (PLCGraph2DLoad). The fixture's graph G has 20 VALY slots at M 65600
// (register 4, offset 64): COMR at 64, CODE at 66, VALX at 68, STEPX at 72.

#include "AppLocations.h"
#include "LogCapture.h"
#include "ModelMetaTypes.h"
#include "PLC.h"
#include "PLCGraph2D.h"
#include "PLCGraph2DLoad.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PlcSimDefLayout.h"
#include "PlcSimGraphAgent.h"
#include "PlcSimulator.h"
#include "TEpsNetCommandData.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Service bytes that count() compares with the telegrams the simulator recorded. The tests use
// them to tell a poll of COMR, a plain write and an attempt to take the lock apart, all at the
// same offset.
constexpr quint8 ReadNService = 0x0B;
constexpr quint8 WriteNService = 0x0C;
constexpr quint8 ReadBdService = 0x90;
constexpr quint8 Reg = 4;
constexpr quint16 ComROffset = 64;
constexpr quint16 CodeOffset = 66;
constexpr quint16 ValXOffset = 68;
constexpr quint16 StepXOffset = 72;
constexpr int CommTimeoutMs = 1000;
// An upper bound, not an expected duration: the QTRY checks return as soon as their condition
// holds.
constexpr int WatchdogMs = 30000;

const QString kGraph = QStringLiteral("G");

// The fixture's curve: 20 points at x = 0, 10, ... (only 0..100 count, as
// MX_VALX is 100), y bending downwards.
QString fixtureValY()
{
    QStringList values;
    // k = 0 gives 20, k = 1 gives 22.9 and k = 10, the last point that counts, gives 20 + 30 - 10
    // = 40. No two neighbouring steps are equal, so a value put at the wrong index shows up.
    for (int k = 0; k < 20; ++k)
        values << QString::number(20 + 3 * k - 0.1 * k * k);
    return values.join(QLatin1Char(','));
}

// Records what one PLCGraph2D signals.
struct Outcomes
{
    // The spies count from their construction on, so an Outcomes has to exist before the call it
    // is to observe.
    explicit Outcomes(PLCGraph2D* graph)
        : received(graph, &PLCGraph2D::dataReceived)
        , locked(graph, &PLCGraph2D::graphLocked)
        , errors(graph, &PLCGraph2D::commError)
    {
    }
    // A request has to end in exactly one of the three signals. The tests wait until this is above
    // 0, wait a little longer and then compare it with 1.
    int total() const { return received.count() + locked.count() + errors.count(); }
    QSignalSpy received;
    QSignalSpy locked;
    QSignalSpy errors;
};

} // namespace

// One simulator and one agent serve all tests, while each test connects its own controller. Bit 0
// of COMR is set while the graph is free and clear while somebody holds it; bit 1 is the request
// bit.
class TestGraph2D : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void locking_data();
    void locking();
    void requests_data();
    void requests();
    void stuckRequestFailsOnce();
    void unansweredWriteFailsOnce();
    void destructionReleasesTheLock();
    void foreignLockIsNotReleased();
    void readsByOthersDuringALongLoad();
    void emptyBatchEndsTheLoad();
    void loadBookkeeping_data();
    void loadBookkeeping();
    void longerBatchIsTrimmed();
    void controllerGoneMidPoll_data();
    void controllerGoneMidPoll();
    void deletedWithTimerPending();
    void unusableStructures();

private:
    void setValue(const QString& target, const QString& value);
    void connectPlc();
    int count(quint8 service, quint16 offset, int length = -1);
    quint8 simComR();
    quint16 simCode();
    // Drives a whole load as the graph view does; true when it completed.
    bool runLoad(PLCGraph2D& graph, PLCGraph2DLoad& load, int* batches);

    // The agent works on this simulator's engine through a pointer and is declared after it, so it
    // is destroyed first. The controller comes last and goes before both.
    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<PlcSimGraphAgent> mAgent;
    std::unique_ptr<PLC> mPlc;
};

void TestGraph2D::initTestCase()
{
    registerEpsNetMetaTypes();
    registerModelMetaTypes();
    // Removes the variable for this process only, so the result does not depend on the environment
    // the test is started from.
    qunsetenv("KELMARIS_DEFFILES_URL");
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    const QString fixture = QFINDTESTDATA("data/graph.xml");
    QVERIFY2(mLayout.loadFile(fixture, &error), qPrintable(error));
    QVERIFY2(mLayout.installOnSdCard(mSdCard.path(), &error), qPrintable(error));
    mSim.engine().setSdCardDir(mSdCard.path());
    // Built only after the layout has been loaded, because the agent takes its graphs from it; the
    // names are checked right below.
    mAgent = std::make_unique<PlcSimGraphAgent>(&mSim.engine(), mLayout);
    QCOMPARE(mAgent->graphNames(), QStringList({QStringLiteral("G"), QStringLiteral("G_EMPTY")}));
}

// Restores everything a test may have changed (step, range, code), so the tests can run in any
// order or alone.
void TestGraph2D::init()
{
    // Definition files kept locally by an earlier test must not serve the next controller.
    QDir(AppLocations::defFilesDir()).removeRecursively();
    PlcSimEngine& engine = mSim.engine();
    // A check that fails returns from its test at once, so a persistent fault set there may still
    // be active here.
    engine.clearFaults();
    QString error;
    QVERIFY(mLayout.applyIdentification(engine, &error));
    setValue(QStringLiteral("PAR_NAME"), QStringLiteral("Graph TQ"));
    setValue(QStringLiteral("PAR_SERIAL"), QStringLiteral("SN-7"));
    // All values are put in place before the agent is started below; COMR begins at 0 with neither
    // the free bit nor the request bit set.
    setValue(QStringLiteral("G.COMR"), QStringLiteral("0"));
    setValue(QStringLiteral("G.CODE"), QStringLiteral("41"));
    setValue(QStringLiteral("G.MN_VALX"), QStringLiteral("0"));
    setValue(QStringLiteral("G.MX_VALX"), QStringLiteral("100"));
    setValue(QStringLiteral("G.VALX"), QStringLiteral("0"));
    setValue(QStringLiteral("G.STEPX"), QStringLiteral("10"));
    setValue(QStringLiteral("G.VALY"), fixtureValY());
    setValue(QStringLiteral("G_EMPTY.MN_VALX"), QStringLiteral("0"));
    setValue(QStringLiteral("G_EMPTY.MX_VALX"), QStringLiteral("10"));
    // G_EMPTY gets a range and a step but no VALY here: its range promises 11 points, which
    // emptyBatchEndsTheLoad relies on.
    setValue(QStringLiteral("G_EMPTY.STEPX"), QStringLiteral("1"));
    mAgent->start();
    engine.clearRequests();
}

void TestGraph2D::cleanup()
{
    // The controller goes first, while the simulator still runs and can answer what it sends on
    // its way out. Agent faults are cleared here and not in the tests, so this also happens after
    // a failed check.
    mPlc.reset();
    mAgent->clearFaults();
}

// A failed check in here returns from this helper only: the failure is recorded, but the calling
// test goes on with its next line.
void TestGraph2D::setValue(const QString& target, const QString& value)
{
    QString error;
    QVERIFY2(mLayout.setValue(mSim.engine(), target, value, &error), qPrintable(error));
}

// Fixture values that a test changes have to be set before this call, since the graph's range and
// step are taken from the structure read here.
void TestGraph2D::connectPlc()
{
    mPlc = std::make_unique<PLC>();
    QVERIFY(mPlc->connectPLC(Enums::aut_User, QString(), QStringLiteral("127.0.0.1"), mSim.port(), CommTimeoutMs));
    PLCStructure* graph = mPlc->structureByName(kGraph);
    QVERIFY(graph);
    // A load reads its range from the structure, so the first complete read has to be in before a
    // test may begin one.
    QTRY_VERIFY_WITH_TIMEOUT(graph->lastUpdate().isValid(), WatchdogMs);
    // Drops the traffic of connecting, so that later counts contain only what the test itself
    // causes.
    mSim.engine().clearRequests();
}

// Counts telegrams, not requests, because one request can carry several of them. A negative length
// accepts any length. Polls are counted with length 1, which leaves out longer reads that start at
// the same offset.
int TestGraph2D::count(quint8 service, quint16 offset, int length)
{
    int n = 0;
    for (const PlcSimRequest& r : mSim.engine().requests()) {
        for (const PlcSimTelegram& t : r.telegrams) {
            if (t.service() == service && t.reg() == Reg && t.offset() == offset
                && (length < 0 || t.length() == length))
                ++n;
        }
    }
    return n;
}

// Looks straight into the simulator's memory. This sends no telegram and so does not disturb the
// counts.
quint8 TestGraph2D::simComR()
{
    return quint8(mSim.engine().memory(Reg, ComROffset, 1).at(0));
}

quint16 TestGraph2D::simCode()
{
    const QByteArray b = mSim.engine().memory(Reg, CodeOffset, 2);
    // The low byte comes first: 2A 00 gives 42. The casts to quint8 keep a byte of 0x80 or more
    // from becoming negative where char is signed, which would set all the upper bits.
    return quint16(quint8(b.at(0)) | (quint8(b.at(1)) << 8));
}

// Works as a chain: each batch that arrives is handed to the load, and the handler itself asks for
// the next one until the load is complete. The waiting below only keeps the event loop turning.
bool TestGraph2D::runLoad(PLCGraph2D& graph, PLCGraph2DLoad& load, int* batches)
{
    bool done = false;
    bool ok = false;
    *batches = 0;
    auto finish = [&](bool result) {
        done = true;
        ok = result;
    };
    const QMetaObject::Connection c1 = QObject::connect(&graph, &PLCGraph2D::dataReceived, [&](const QVariantList& v) {
        // Counted before the check for the end, so a batch that arrives after the load has
        // finished still shows in the number the tests compare.
        ++*batches;
        if (done)
            return;
        // take returns how many values it used. Zero means no progress, and asking again from the
        // same x could go on forever, so the load ends as failed.
        if (load.take(v) == 0)
            finish(false);
        else if (load.isComplete())
            finish(true);
        else
            graph.loadData(load.nextValX(), load.stepX(), load.stepGiven());
    });
    // A request that cannot be sent reports commError as well as returning false, so the results
    // of loadData are not looked at here.
    const QMetaObject::Connection c2 = QObject::connect(&graph, &PLCGraph2D::commError, [&] { finish(false); });
    const QMetaObject::Connection c3 = QObject::connect(&graph, &PLCGraph2D::graphLocked, [&] { finish(false); });
    graph.loadData(load.minX(), load.stepX(), load.stepGiven());
    if (!QTest::qWaitFor([&] { return done; }, 120000))
        return false;
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    return done && ok;
}

// ---- locking -------------------------------------------------------------------------

void TestGraph2D::locking_data()
{
    // readBds is the number of lock telegrams expected at COMR. ownCode is the code found in the
    // controller plus one, in 16 bits.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("ownCode");
    QTest::addColumn<int>("lockedSignals");
    QTest::addColumn<int>("readBds");
    QTest::addColumn<QString>("logText");

    QTest::newRow("free graph") << QString() << "41" << true << 42 << 0 << 1 << "Graph was successfully locked";
    // 0xFFFF + 1 wraps to 0, which has to work as a code like any other.
    QTest::newRow("code wraps") << QString() << "0xFFFF" << true << 0 << 0 << 1 << "Graph was successfully locked";
    // Bit 0 is already clear, so the attempt ends before a lock telegram is sent. The own code of
    // this row is not compared.
    QTest::newRow("ready clear") << "locked" << "41" << false << 42 << 1 << 0 << QString();
    // Here the graph looks free and the telegram goes out, but the controller refuses it. The
    // outcome is the same signal, with one telegram counted and a line in the log.
    QTest::newRow("readbd refused") << "refuse" << "41" << false << 42 << 1 << 1 << "Graph lock failed.";
}

void TestGraph2D::locking()
{
    QFETCH(QString, fault);
    QFETCH(QString, code);
    QFETCH(bool, connected);
    QFETCH(int, ownCode);
    QFETCH(int, lockedSignals);
    QFETCH(int, readBds);
    QFETCH(QString, logText);

    setValue(QStringLiteral("G.CODE"), code);
    connectPlc();
    // Set only after connecting, so the fault meets the lock attempt and not the first reading of
    // the structures.
    if (!fault.isEmpty()) {
        bool ok = false;
        mAgent->setFault(PlcSimGraphAgent::Fault::parse(fault, &ok));
        QVERIFY(ok);
    }
    LogCapture log;
    PLCGraph2D graph(mPlc.get(), kGraph);
    Outcomes out(&graph);
    QCOMPARE(graph.connectGraph(), connected);
    QCOMPARE(out.locked.count(), lockedSignals);
    // A graph held by somebody else is not a communication error; exactly one kind of signal is
    // allowed.
    QCOMPARE(out.errors.count(), 0);
    QCOMPARE(count(ReadBdService, ComROffset), readBds);
    QCOMPARE(graph.isLocked(), connected);
    if (readBds > 0)
        QCOMPARE(int(graph.ownCode()), ownCode);
    // Success is checked on the controller's side too: its CODE holds our code and bit 0 is clear.
    if (connected) {
        QCOMPARE(int(simCode()), ownCode);
        QCOMPARE(simComR() & 1, 0);
    }
    if (!logText.isEmpty())
        QCOMPARE(log.count(logText), 1);
}

// ---- requests -------------------------------------------------------------------------

void TestGraph2D::requests_data()
{
    // skipStepX stands for a controller whose STEPX already holds the wanted step, so the request
    // need not write it. The two rows that are not accepted must end in an error although the
    // controller does answer.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("skipStepX");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("step 0.5 accepted at 10.000") << QString() << false << true;
    QTest::newRow("skip STEPX") << QString() << true << true;
    QTest::newRow("slow=5") << "slow=5" << false << true;
    QTest::newRow("foreign code") << "foreigncode" << false << false;
    QTest::newRow("bad VALX") << "badvalx" << false << false;
}

void TestGraph2D::requests()
{
    QFETCH(QString, fault);
    QFETCH(bool, skipStepX);
    QFETCH(bool, accepted);

    if (skipStepX)
        setValue(QStringLiteral("G.STEPX"), QStringLiteral("0.5"));
    connectPlc();
    PLCGraph2D graph(mPlc.get(), kGraph);
    Outcomes out(&graph);
    QVERIFY(graph.connectGraph());
    if (!fault.isEmpty()) {
        bool ok = false;
        mAgent->setFault(PlcSimGraphAgent::Fault::parse(fault, &ok));
        QVERIFY(ok);
    }
    mSim.engine().clearRequests();

    // The third argument says that the step is already in the controller; true suppresses the
    // write of STEPX, as counted below.
    QVERIFY(graph.loadData(0, 0.5, skipStepX));
    QTRY_VERIFY_WITH_TIMEOUT(out.total() > 0, WatchdogMs);
    QTest::qWait(300); // no second outcome follows
    QCOMPARE(out.total(), 1);
    QCOMPARE(out.received.count(), accepted ? 1 : 0);
    QCOMPARE(out.errors.count(), accepted ? 0 : 1);
    QVERIFY(!graph.isBusy());

    // One request writes VALX once, STEPX at most once and COMR once, the last to raise the
    // request bit. More would mean that the request was repeated.
    QCOMPARE(count(WriteNService, ValXOffset), 1);
    QCOMPARE(count(WriteNService, StepXOffset), skipStepX ? 0 : 1);
    QCOMPARE(count(WriteNService, ComROffset), 1);
    if (accepted) {
        const QVariantList values = out.received.first().first().toList();
        QCOMPARE(values.size(), 20);
        // After a batch the controller's VALX stands at the start of the next one: 0 + 20 * 0.5 =
        // 10. The rows with a wrong code or a wrong VALX break exactly this handshake.
        QCOMPARE(graph.structure()->valX(), 10.0);
        for (int k = 0; k < values.size(); ++k)
            QCOMPARE(values.at(k).toDouble(), mAgent->curveValue(kGraph, 0.5 * k));
    }
    // The agent answers only after several reads, so the request has to keep polling instead of
    // giving up or starting anew.
    if (fault == QLatin1String("slow=5"))
        QVERIFY(count(ReadNService, ComROffset, 1) >= 5);
}

// The agent never finishes the request. The polls have to run out after a fixed number and end in
// a single error.
void TestGraph2D::stuckRequestFailsOnce()
{
    connectPlc();
    PLCGraph2D graph(mPlc.get(), kGraph);
    Outcomes out(&graph);
    QVERIFY(graph.connectGraph());
    bool ok = false;
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("stuck"), &ok));
    mSim.engine().clearRequests();

    graph.loadData(0, 0.5, false);
    QTRY_COMPARE_WITH_TIMEOUT(out.errors.count(), 1, WatchdogMs);
    // One COMR read before raising the request bit, then eleven polls.
    const int reads = count(ReadNService, ComROffset, 1);
    QCOMPARE(reads, 1 + PLCGraph2D::MaxPolls);
    // Four poll periods without a further read show that the timer has stopped, not merely that
    // the error was reported.
    QTest::qWait(4 * PLCGraph2D::PollMs);
    QCOMPARE(count(ReadNService, ComROffset, 1), reads);
    QCOMPARE(out.total(), 1);
}

void TestGraph2D::unansweredWriteFailsOnce()
{
    connectPlc();
    PLCGraph2D graph(mPlc.get(), kGraph);
    Outcomes out(&graph);
    QVERIFY(graph.connectGraph());
    mSim.engine().clearRequests();
    // Set after the lock is held, so the first write of the load is what goes unanswered.
    mSim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));

    // The failure is known before loadData returns: it gives false and has already emitted the
    // error, so no waiting is needed.
    QVERIFY(!graph.loadData(0, 0.5, false));
    QCOMPARE(out.errors.count(), 1);
    // Cleared before the wait: a step that was still pending could now succeed and would be
    // noticed, and the release of the lock at the end of the test is answered again.
    mSim.engine().clearFaults();
    QTest::qWait(4 * PLCGraph2D::PollMs);
    QCOMPARE(out.total(), 1);
    // VALX goes first. After its failure neither STEPX nor COMR may follow, or the controller
    // would start computing from a start value it never confirmed. Repeated VALX telegrams are
    // allowed.
    QVERIFY(count(WriteNService, ValXOffset) >= 1);
    QCOMPARE(count(WriteNService, StepXOffset), 0);
    QCOMPARE(count(WriteNService, ComROffset), 0);
    QCOMPARE(simComR() & 2, 0);
}

void TestGraph2D::destructionReleasesTheLock()
{
    connectPlc();
    {
        PLCGraph2D graph(mPlc.get(), kGraph);
        QVERIFY(graph.connectGraph());
        QCOMPARE(simComR() & 1, 0);
    }
    QCOMPARE(simComR() & 1, 1);

    // disconnectGraph does the same and forgets the structure.
    PLCGraph2D graph(mPlc.get(), kGraph);
    // That the same graph can be locked again at once also proves the release above.
    QVERIFY(graph.connectGraph());
    QVERIFY(graph.disconnectGraph());
    QVERIFY(!graph.structure());
    QCOMPARE(simComR() & 1, 1);
}

void TestGraph2D::foreignLockIsNotReleased()
{
    // Another client holds the graph: our failed attempt must not free it.
    connectPlc();
    bool ok = false;
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("locked"), &ok));
    {
        PLCGraph2D graph(mPlc.get(), kGraph);
        Outcomes out(&graph);
        QVERIFY(!graph.connectGraph());
        QCOMPARE(out.locked.count(), 1);
        // Cleared after the failed attempt, so the count below sees only what the destructor sends
        // when the block ends.
        mSim.engine().clearRequests();
    }
    QCOMPARE(count(WriteNService, ComROffset), 0);
}

// ---- loads ------------------------------------------------------------------------------

void TestGraph2D::readsByOthersDuringALongLoad()
{
    // STEPX 0: a thousandth of the range, 1001 points in 51 batches.
    setValue(QStringLiteral("G.STEPX"), QStringLiteral("0"));
    connectPlc();
    PLCGraph2D graph(mPlc.get(), kGraph);
    Outcomes out(&graph);
    QVERIFY(graph.connectGraph());
    PLCGraph2DLoad load;
    QVERIFY(load.begin(graph.structure()));
    // The step is 100 / 1000 = 0.1, and 0 to 100 in such steps makes 1001 points. Fifty batches of
    // 20 give 1000, so the 51st contributes a single point.
    QCOMPARE(load.total(), 1001);
    QVERIFY(!load.stepGiven());
    // The controller takes two reads of COMR for each batch, so that reads
    // by others come between the request and its batch.
    bool ok = false;
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("slow=2"), &ok));

    // Everything is reloaded every 50 ms meanwhile, as "reload all" does.
    QTimer reload;
    connect(&reload, &QTimer::timeout, this, [this] {
        // This includes the graph's own structure, so its members are read anew while a request is
        // under way. Such a reading must not be taken for the answer to the request.
        for (PLCStructure* s : mPlc->structures())
            s->setUpdatePriority(PLCStructure::High);
    });
    reload.start(50);
    int batches = 0;
    QVERIFY(runLoad(graph, load, &batches));
    reload.stop();

    QCOMPARE(batches, 51);
    QCOMPARE(out.received.count(), 51);
    QCOMPARE(out.errors.count(), 0);
    // One write of COMR per batch: the lock taken at the beginning lasts for the whole load, and
    // no request was sent twice.
    QCOMPARE(count(WriteNService, ComROffset), 51);
    QCOMPARE(load.x().size(), 1001);
    for (int i = 0; i < load.x().size(); ++i) {
        // x is expected as index times step. Adding 0.1 a thousand times would let rounding errors
        // build up.
        QCOMPARE(load.x().at(i), i * 0.1);
        QVERIFY2(std::abs(load.y().at(i) - mAgent->curveValue(kGraph, load.x().at(i))) < 1e-3,
                 qPrintable(QStringLiteral("point %1").arg(i)));
    }
}

void TestGraph2D::emptyBatchEndsTheLoad()
{
    connectPlc();
    PLCGraph2D graph(mPlc.get(), QStringLiteral("G_EMPTY"));
    QVERIFY(graph.connectGraph());
    PLCGraph2DLoad load;
    QVERIFY(load.begin(graph.structure()));
    // 0 to 10 by 1 makes 11 points, yet the first batch brings none. The load has to fail after
    // this one batch instead of asking again.
    QCOMPARE(load.total(), 11);
    int batches = 0;
    QVERIFY(!runLoad(graph, load, &batches));
    QCOMPARE(batches, 1);
    QCOMPARE(load.received(), 0);
}

void TestGraph2D::loadBookkeeping_data()
{
    // In rows that are not valid, total and step are not compared, since the test returns early;
    // there only valid and stepGiven count.
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("stepX");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("stepGiven");
    QTest::addColumn<double>("step");

    const double inf = qInf();
    QTest::newRow("range 0..100, no step") << 0.0 << 100.0 << 0.0 << true << 1001 << false << 0.1;
    // The last point may lie beyond the maximum so that the whole range is covered: 0, 3, 6, 9, 12
    // are five points.
    QTest::newRow("step 3 on 0..10") << 0.0 << 10.0 << 3.0 << true << 5 << true << 3.0;
    QTest::newRow("-20..20 by 5") << -20.0 << 20.0 << 5.0 << true << 9 << true << 5.0;
    QTest::newRow("min = max with step") << 7.0 << 7.0 << 1.0 << true << 1 << true << 1.0;
    // Without a step, the step is a thousandth of the range, here 0, and no number of points
    // follows from that.
    QTest::newRow("min = max without step") << 7.0 << 7.0 << 0.0 << false << 0 << false << 0.0;
    QTest::newRow("max < min") << 10.0 << 0.0 << 1.0 << false << 0 << true << 1.0;
    // A negative step counts as not given, and so does NaN below.
    QTest::newRow("max < min, no step") << 10.0 << 0.0 << -1.0 << false << 0 << false << -0.01;
    QTest::newRow("infinite max") << 0.0 << inf << 1.0 << false << 0 << true << 1.0;
    QTest::newRow("NaN step") << 0.0 << 10.0 << qQNaN() << false << 0 << false << 0.01;
    // 100000 / 0.5 + 1 = 200001 points, above the limit of 100000. The next row meets the limit
    // exactly: 99999 + 1.
    QTest::newRow("too many points") << 0.0 << 100000.0 << 0.5 << false << 0 << true << 0.5;
    QTest::newRow("the most points") << 0.0 << 99999.0 << 1.0 << true << 100000 << true << 1.0;
}

void TestGraph2D::loadBookkeeping()
{
    QFETCH(double, minX);
    QFETCH(double, maxX);
    QFETCH(double, stepX);
    QFETCH(bool, valid);
    QFETCH(int, total);
    QFETCH(bool, stepGiven);
    QFETCH(double, step);

    PLCGraph2DLoad load;
    QCOMPARE(load.begin(minX, maxX, stepX), valid);
    QCOMPARE(load.isValid(), valid);
    QCOMPARE(load.stepGiven(), stepGiven);
    if (!valid) {
        // An invalid load takes nothing and is never complete, so a caller that feeds it cannot
        // mistake it for a finished one.
        QCOMPARE(load.take({1.0, 2.0}), 0);
        QVERIFY(!load.isComplete());
        return;
    }
    QCOMPARE(load.total(), total);
    QCOMPARE(load.stepX(), step);
    QCOMPARE(load.nextValX(), minX);
}

void TestGraph2D::longerBatchIsTrimmed()
{
    // STEPX 3 on 0..10: x comes from the index (0, 3, 6, 9, 12), never from
    // the controller; the 20 values of one batch are cut to the 5 expected.
    setValue(QStringLiteral("G.MX_VALX"), QStringLiteral("10"));
    setValue(QStringLiteral("G.STEPX"), QStringLiteral("3"));
    connectPlc();
    PLCGraph2D graph(mPlc.get(), kGraph);
    QVERIFY(graph.connectGraph());
    PLCGraph2DLoad load;
    QVERIFY(load.begin(graph.structure()));
    QCOMPARE(load.total(), 5);
    int batches = 0;
    QVERIFY(runLoad(graph, load, &batches));
    QCOMPARE(batches, 1);
    QCOMPARE(load.x(), QVector<double>({0, 3, 6, 9, 12}));
    QCOMPARE(load.y().size(), 5);
    // x = 12 lies past MX_VALX, and its y still is what the agent's curve gives there.
    QCOMPARE(load.y().at(4), mAgent->curveValue(kGraph, 12));
    QCOMPARE(count(WriteNService, StepXOffset), 0);

    // A batch after completion adds nothing.
    QCOMPARE(load.take({1.0}), 0);
    QCOMPARE(load.received(), 5);
}

// ---- lifetimes ------------------------------------------------------------------------------

void TestGraph2D::controllerGoneMidPoll_data()
{
    QTest::addColumn<bool>("deleteController");
    QTest::newRow("disconnected") << false;
    QTest::newRow("deleted") << true;
}

void TestGraph2D::controllerGoneMidPoll()
{
    QFETCH(bool, deleteController);
    connectPlc();
    auto graph = std::make_unique<PLCGraph2D>(mPlc.get(), kGraph);
    Outcomes out(graph.get());
    QVERIFY(graph->connectGraph());
    bool ok = false;
    // Keeps the request open for many reads, so that the controller can be taken away in the
    // middle of it.
    mAgent->setFault(PlcSimGraphAgent::Fault::parse(QStringLiteral("slow=100"), &ok));
    mSim.engine().clearRequests();
    graph->loadData(0, 0.5, false);
    // One read comes before the request bit is raised, so the third read is the second poll and
    // the timer is surely running.
    QTRY_VERIFY_WITH_TIMEOUT(count(ReadNService, ComROffset, 1) >= 3, WatchdogMs);

    if (deleteController) {
        // The controller's beforeDestroy releases the lock and ends the request.
        mPlc.reset();
        QVERIFY(!graph->structure());
        QCOMPARE(simComR() & 1, 1);
        // Compared without waiting, since the request has to end while the controller is being
        // deleted. After a mere disconnection the error may come later, hence the QTRY in the
        // other branch.
        QCOMPARE(out.errors.count(), 1);
        QTest::qWait(3 * PLCGraph2D::PollMs);
        QCOMPARE(out.total(), 1);
    } else {
        mPlc->stopCommunication();
        QTRY_COMPARE_WITH_TIMEOUT(out.errors.count(), 1, WatchdogMs);
        QTest::qWait(3 * PLCGraph2D::PollMs);
        QCOMPARE(out.total(), 1);
        QVERIFY(!graph->disconnectGraph()); // offline: nothing to send
    }
    QVERIFY(!graph->isBusy());
    // The graph outlives its controller in one of the rows, and its destructor has to cope with
    // that.
    graph.reset();
}

// Deletes the graph right after a request was accepted, while its next poll is still due. The wait
// at the end lets that moment pass, so a timer reaching the deleted object would show.
void TestGraph2D::deletedWithTimerPending()
{
    connectPlc();
    auto graph = std::make_unique<PLCGraph2D>(mPlc.get(), kGraph);
    QVERIFY(graph->connectGraph());
    QVERIFY(graph->loadData(0, 0.5, false));
    QVERIFY(graph->isBusy());
    graph.reset();
    QCOMPARE(simComR() & 1, 1);
    QTest::qWait(3 * PLCGraph2D::PollMs);
}

void TestGraph2D::unusableStructures()
{
    connectPlc();
    // No such structure, and a structure that is no graph: false, no signal.
    for (const QString& name : {QStringLiteral("NOPE"), QStringLiteral("PAR_NAME")}) {
        PLCGraph2D graph(mPlc.get(), name);
        Outcomes out(&graph);
        QVERIFY(!graph.connectGraph());
        QCOMPARE(out.total(), 0);
    }
    // Without a controller nothing is sent and nothing crashes.
    PLCGraph2D orphan(nullptr, kGraph);
    Outcomes out(&orphan);
    QVERIFY(!orphan.connectGraph());
    QVERIFY(!orphan.loadData(0, 1, false));
    // The one error comes from the two calls together: an attempt to lock without a controller
    // stays silent, as in the loop above, and the request reports.
    QCOMPARE(out.errors.count(), 1);
}

// No widgets are involved; the core application's event loop is enough for the timers and the
// sockets.
QTEST_GUILESS_MAIN(TestGraph2D)
#include "tst_graph2d.moc"
