// The request queues and the updater against the simulator over loopback UDP.
// The updater's steps are driven one at a time from the test thread, so that
// every READN and WRITEN can be checked in the simulator's request log.

#include "ModelTestSupport.h"
#include "PLC.h"
#include "PLCStrState.h"
#include "PLCUpdater.h"
#include "PlcSimulator.h"
#include "StallWatchdog.h"
#include "TEpsNetCommandData.h"
#include "TEpsNetManager.h"

#include <QtTest>

#include <memory>
#include <vector>

using ModelTest::addField;

using ModelTest::makeStructure;

namespace {

constexpr quint8 ReadNService = 0x0B;
constexpr quint8 WriteNService = 0x0C;
constexpr int MBase = 65536; // M address of register 4, offset 0

// A controller whose updater the test drives by hand.
class StepPLC : public PLC
{
public:
    using PLC::startUpdater;
    void attach(PLCUpdater* updater)
    {
        QMutexLocker locker(&m_readQueueMutex);
        m_updater = updater;
    }
};

struct Item
{
    quint8 reg;
    quint16 offset;
    quint8 length;
};

// Memory requests of one service, one list per datagram, oldest first.
QList<QList<Item>> memoryRequests(const PlcSimEngine& engine, quint8 service)
{
    QList<QList<Item>> result;
    const QList<PlcSimRequest> requests = engine.requests();
    for (const PlcSimRequest& request : requests) {
        QList<Item> items;
        for (const PlcSimTelegram& t : request.telegrams) {
            if (t.service() == service)
                items.append({t.reg(), t.offset(), t.length()});
        }
        if (!items.isEmpty())
            result.append(items);
    }
    return result;
}

quint32 le32(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes.at(at))) | quint32(quint8(bytes.at(at + 1))) << 8
         | quint32(quint8(bytes.at(at + 2))) << 16 | quint32(quint8(bytes.at(at + 3))) << 24;
}

class Rig
{
public:
    explicit Rig(int answerTimeoutMs = 1500)
    {
        QVERIFY(sim.start());
        QByteArray image(PlcSimEngine::MemorySize, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + i / 256);
        sim.engine().setRegisterImage(4, image);
        auto* manager = new TEpsNetManager(QStringLiteral("127.0.0.1"), sim.port(), 1, 0, answerTimeoutMs);
        manager->setSliceMs(50);
        plc.setManager(manager);
        plc.setIsOnline(true);
        updater = new PLCUpdater(&plc);
        plc.attach(updater);
    }
    ~Rig()
    {
        structures.clear(); // before the controller, which they report to
    }

    // A state of one UDINT at M address MBase + offset (size bytes in all).
    PLCStructure* state(const QString& name, int offset, int size = 4, const QString& location = QStringLiteral("M"),
                        int address = -1)
    {
        PLCStructure* s = makeStructure(&plc, Enums::TS_UDINT, name, size, address < 0 ? MBase + offset : address,
                                        location);
        addField(&plc, s, QStringLiteral("VAL"), Enums::UDINT, 0, 4);
        structures.emplace_back(s);
        return s;
    }
    quint32 memoryValue(int offset) { return le32(sim.engine().memory(4, quint16(offset), 4), 0); }
    quint32 value(PLCStructure* s) const { return s->itemValue(QStringLiteral("VAL")).toUInt(); }
    void queue(PLCStructure* s, PLCStructure::Priorities p)
    {
        QMutexLocker locker(plc.readQueueMutex());
        plc.addRequest(p, s);
    }
    void step() { updater->synchronizeStructureValue(); }
    int pending() const
    {
        int n = 0;
        for (int p = PLCStructure::Lowest; p <= PLCStructure::High; ++p)
            n += plc.readRequests(PLCStructure::Priorities(p)).size();
        return n + plc.writeRequests().size();
    }

    PlcSimulator sim;
    StepPLC plc;
    PLCUpdater* updater = nullptr; // owned by the controller once attached
    std::vector<std::unique_ptr<PLCStructure>> structures;
};

} // namespace

class TestConnectQueues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void priorityOrderAndHandOut();
    void atMostFivePerReadN();
    void aging();
    void agingIntoAListThatHoldsIt();
    void agedAndTakenEntriesQueueAgain();
    void writesFirst();
    void failedWriteRequeued();
    void failedBatchRequeuedWhileOnline();
    void structureDestroyedMidBatch();
    void unknownAreaDoesNotStarveTheRest();
    void requestArea_data();
    void requestArea();
    void offlineQueuesNothing();
    void destroyWhileTheUpdaterRuns();
    void disconnectCutsShortARead();
    void disconnectWithAWriteUnderWay_data();
    void disconnectWithAWriteUnderWay();
};

void TestConnectQueues::initTestCase()
{
    registerEpsNetMetaTypes();
}

void TestConnectQueues::priorityOrderAndHandOut()
{
    Rig rig;
    PLCStructure* lowest = rig.state(QStringLiteral("LOWEST"), 0);
    PLCStructure* low = rig.state(QStringLiteral("LOW"), 8);
    PLCStructure* normal = rig.state(QStringLiteral("NORMAL"), 16);
    PLCStructure* high1 = rig.state(QStringLiteral("HIGH1"), 24);
    PLCStructure* high2 = rig.state(QStringLiteral("HIGH2"), 32);
    rig.queue(lowest, PLCStructure::Lowest);
    rig.queue(low, PLCStructure::Low);
    rig.queue(normal, PLCStructure::Normal);
    rig.queue(high1, PLCStructure::High);
    rig.queue(high2, PLCStructure::High);

    rig.step();
    const QList<QList<Item>> reads = memoryRequests(rig.sim.engine(), ReadNService);
    QCOMPARE(reads.size(), 1);
    QList<int> offsets;
    for (const Item& item : reads.first()) {
        QCOMPARE(item.reg, quint8(4));
        QCOMPARE(item.length, quint8(4));
        offsets << item.offset;
    }
    QCOMPARE(offsets, (QList<int>{24, 32, 16, 8, 0}));

    // One value per step, in batch order; no further READN for them.
    QVERIFY(high1->lastUpdate().isValid());
    QVERIFY(!high2->lastUpdate().isValid());
    for (int i = 0; i < 4; ++i)
        rig.step();
    QCOMPARE(memoryRequests(rig.sim.engine(), ReadNService).size(), 1);
    for (PLCStructure* s : {lowest, low, normal, high1, high2}) {
        QCOMPARE(rig.value(s), rig.memoryValue(s->address() - MBase));
        QCOMPARE(s->updatePriority(), PLCStructure::Idle);
    }
    QCOMPARE(rig.pending(), 0);
}

void TestConnectQueues::atMostFivePerReadN()
{
    Rig rig;
    QList<PLCStructure*> all;
    for (int i = 0; i < 12; ++i) {
        all << rig.state(QStringLiteral("S%1").arg(i), 100 + i * 12);
        rig.queue(all.last(), PLCStructure::Priorities(1 + i % 4));
    }
    for (int i = 0; i < 12; ++i)
        rig.step();
    const QList<QList<Item>> reads = memoryRequests(rig.sim.engine(), ReadNService);
    QCOMPARE(reads.size(), 3);
    QCOMPARE(reads.at(0).size(), 5);
    QCOMPARE(reads.at(1).size(), 5);
    QCOMPARE(reads.at(2).size(), 2);
    for (PLCStructure* s : all)
        QCOMPARE(rig.value(s), rig.memoryValue(s->address() - MBase));
    QCOMPARE(rig.pending(), 0);
}

void TestConnectQueues::aging()
{
    Rig rig;
    QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    rig.plc.setRequestClock([&now] { return now; });
    PLCStructure* waiting = rig.state(QStringLiteral("WAITING"), 0);
    PLCStructure* h1 = rig.state(QStringLiteral("H1"), 8);
    PLCStructure* h2 = rig.state(QStringLiteral("H2"), 16);
    PLCStructure* h3 = rig.state(QStringLiteral("H3"), 24);
    PLCStructure* onlyLowest = rig.state(QStringLiteral("ONLY"), 32);
    rig.queue(waiting, PLCStructure::Lowest);
    rig.queue(h1, PLCStructure::High);
    rig.queue(h2, PLCStructure::High);

    auto take = [&rig] {
        PLCStructure* s = rig.plc.takeReadRequest(false);
        if (s)
            s->requestLock()->unlock();
        return s;
    };

    // 5 s exactly is not yet "more than 5 s".
    now = now.addSecs(5);
    QCOMPARE(take(), h1);
    QCOMPARE(rig.plc.readRequests(PLCStructure::Lowest), QList<PLCStructure*>{waiting});

    // After 6 s it moves up one list at the next take, stamped anew.
    now = now.addSecs(1);
    QCOMPARE(take(), h2);
    QCOMPARE(rig.plc.readRequests(PLCStructure::Lowest), QList<PLCStructure*>());
    QCOMPARE(rig.plc.readRequests(PLCStructure::Low), QList<PLCStructure*>{waiting});
    QCOMPARE(waiting->queuedAt(), now);

    // It needs another 5 s to move again.
    rig.queue(h3, PLCStructure::High);
    now = now.addSecs(4);
    QCOMPARE(take(), h3);
    QCOMPARE(rig.plc.readRequests(PLCStructure::Low), QList<PLCStructure*>{waiting});
    rig.queue(h3, PLCStructure::High);
    now = now.addSecs(2);
    QCOMPARE(take(), h3);
    QCOMPARE(rig.plc.readRequests(PLCStructure::Normal), QList<PLCStructure*>{waiting});

    // A take that finds only the lowest list filled takes its head, no aging.
    QCOMPARE(take(), waiting);
    rig.queue(onlyLowest, PLCStructure::Lowest);
    now = now.addSecs(60);
    QCOMPARE(take(), onlyLowest);
    QCOMPARE(take(), static_cast<PLCStructure*>(nullptr));
}

void TestConnectQueues::agingIntoAListThatHoldsIt()
{
    Rig rig;
    QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    rig.plc.setRequestClock([&now] { return now; });
    PLCStructure* both = rig.state(QStringLiteral("BOTH"), 0);
    PLCStructure* other = rig.state(QStringLiteral("OTHER"), 8);
    PLCStructure* normal = rig.state(QStringLiteral("N"), 16);
    rig.queue(other, PLCStructure::Low);
    rig.queue(both, PLCStructure::Low);
    rig.queue(both, PLCStructure::Lowest);
    rig.queue(normal, PLCStructure::Normal);
    now = now.addSecs(6);
    PLCStructure* taken = rig.plc.takeReadRequest(false);
    taken->requestLock()->unlock();
    QCOMPARE(taken, normal);
    // It has only left the lower list; the upper one holds it once. The head
    // of the low list moved up in the same take.
    QCOMPARE(rig.plc.readRequests(PLCStructure::Lowest), QList<PLCStructure*>());
    QCOMPARE(rig.plc.readRequests(PLCStructure::Low), QList<PLCStructure*>{both});
    QCOMPARE(rig.plc.readRequests(PLCStructure::Normal), QList<PLCStructure*>{other});
}

// Whether a structure already stands in a list follows every way it leaves
// one: moved up by aging, taken, or deleted.
void TestConnectQueues::agedAndTakenEntriesQueueAgain()
{
    Rig rig;
    QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    rig.plc.setRequestClock([&now] { return now; });
    PLCStructure* aged = rig.state(QStringLiteral("AGED"), 0);
    PLCStructure* high = rig.state(QStringLiteral("HIGH"), 8);
    PLCStructure* doomed = rig.state(QStringLiteral("DOOMED"), 16);
    rig.queue(aged, PLCStructure::Lowest);
    rig.queue(high, PLCStructure::High);
    now = now.addSecs(6);
    PLCStructure* taken = rig.plc.takeReadRequest(false);
    taken->requestLock()->unlock();
    QCOMPARE(taken, high);
    QCOMPARE(rig.plc.readRequests(PLCStructure::Low), QList<PLCStructure*>{aged});

    rig.queue(aged, PLCStructure::Lowest); // it left this list
    rig.queue(aged, PLCStructure::Low);    // it stands in this one
    rig.queue(high, PLCStructure::High);   // taken, so no longer queued
    QCOMPARE(rig.plc.readRequests(PLCStructure::Lowest), QList<PLCStructure*>{aged});
    QCOMPARE(rig.plc.readRequests(PLCStructure::Low), QList<PLCStructure*>{aged});
    QCOMPARE(rig.plc.readRequests(PLCStructure::High), QList<PLCStructure*>{high});

    rig.queue(doomed, PLCStructure::Normal);
    for (auto& owned : rig.structures)
        if (owned.get() == doomed)
            owned.reset();
    QVERIFY(rig.plc.readRequests(PLCStructure::Normal).isEmpty());
    PLCStructure* again = rig.state(QStringLiteral("AGAIN"), 16);
    rig.queue(again, PLCStructure::Normal);
    QCOMPARE(rig.plc.readRequests(PLCStructure::Normal), QList<PLCStructure*>{again});
}

void TestConnectQueues::writesFirst()
{
    Rig rig;
    PLCStructure* read = rig.state(QStringLiteral("READ"), 0);
    PLCStructure* written = rig.state(QStringLiteral("WRITTEN"), 40);
    rig.queue(read, PLCStructure::High);
    written->setItemValue(QStringLiteral("VAL"), QVariant(quint32(0xA1B2C3D4)));
    QVERIFY(written->writePending());
    QCOMPARE(rig.plc.writeRequestCount(), 1);

    rig.step();
    QCOMPARE(memoryRequests(rig.sim.engine(), ReadNService).size(), 0);
    const QList<QList<Item>> writes = memoryRequests(rig.sim.engine(), WriteNService);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().first().offset, quint16(40));
    QCOMPARE(rig.memoryValue(40), quint32(0xA1B2C3D4));
    QVERIFY(!written->writePending());
    QCOMPARE(rig.plc.writeRequestCount(), 0);

    rig.step();
    QCOMPARE(memoryRequests(rig.sim.engine(), ReadNService).size(), 1);
    QCOMPARE(rig.value(read), rig.memoryValue(0));
}

void TestConnectQueues::failedWriteRequeued()
{
    Rig rig;
    PLCStructure* written = rig.state(QStringLiteral("WRITTEN"), 40);
    // A write is acknowledged by any well-framed answer: only silence fails it.
    rig.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    written->setItemValue(QStringLiteral("VAL"), QVariant(quint32(77)));
    rig.step();
    // Back at the end of the write list, still pending, memory untouched.
    QCOMPARE(rig.plc.writeRequests(), QList<PLCStructure*>{written});
    QVERIFY(written->writePending());

    rig.sim.engine().clearFaults();
    rig.step();
    QCOMPARE(rig.memoryValue(40), 77u);
    QVERIFY(!written->writePending());
    QCOMPARE(rig.plc.writeRequestCount(), 0);

    // Offline a failed write is dropped and stays pending.
    written->setItemValue(QStringLiteral("VAL"), QVariant(quint32(78)));
    PLCStructure* taken = rig.plc.takeWriteRequest();
    QCOMPARE(taken, written);
    taken->requestLock()->unlock();
    rig.plc.setIsOnline(false);
    rig.plc.addWriteRequest(written);
    QCOMPARE(rig.plc.writeRequestCount(), 0);
    QVERIFY(written->writePending());
}

void TestConnectQueues::failedBatchRequeuedWhileOnline()
{
    Rig rig;
    LogCapture log;
    PLCStructure* a = rig.state(QStringLiteral("A"), 0);
    PLCStructure* b = rig.state(QStringLiteral("B"), 8);
    rig.queue(a, PLCStructure::High);
    rig.queue(b, PLCStructure::Low);
    a->setUpdatePriority(PLCStructure::High);
    b->setUpdatePriority(PLCStructure::Low);
    rig.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::BadFcs));
    rig.step();
    // Each back in the list of its current priority, nothing handed out.
    QCOMPARE(rig.plc.readRequests(PLCStructure::High), QList<PLCStructure*>{a});
    QCOMPARE(rig.plc.readRequests(PLCStructure::Low), QList<PLCStructure*>{b});
    QVERIFY(!a->lastUpdate().isValid());
    const quint64 thread = quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const QString errorLine = QStringLiteral("PLCUpdater::readStructure() %1 - END ERROR %2");
    const int errorLines = log.count(errorLine.arg(QStringLiteral("A")).arg(thread))
                         + log.count(errorLine.arg(QStringLiteral("B")).arg(thread));
    QCOMPARE(errorLines, 2);

    rig.sim.engine().clearFaults();
    rig.step();
    rig.step();
    QCOMPARE(rig.value(a), rig.memoryValue(0));
    QCOMPARE(rig.value(b), rig.memoryValue(8));
}

void TestConnectQueues::structureDestroyedMidBatch()
{
    Rig rig;
    // Sizes 4, 2 and 8: the answer holds bytes 0-3, 4-5 and 6-13.
    PLCStructure* first = rig.state(QStringLiteral("FIRST"), 200, 4);
    PLCStructure* doomed = makeStructure(&rig.plc, Enums::TS_UINT, QStringLiteral("DOOMED"), 2, MBase + 300);
    addField(&rig.plc, doomed, QStringLiteral("VAL"), Enums::UINT, 0, 2);
    PLCStructure* last = rig.state(QStringLiteral("LAST"), 400, 8);
    rig.queue(first, PLCStructure::High);
    rig.queue(doomed, PLCStructure::High);
    rig.queue(last, PLCStructure::High);

    rig.step(); // READN sent, the first handed out
    QCOMPARE(rig.value(first), rig.memoryValue(200));
    delete doomed;
    rig.step(); // must take its own bytes, not those of the structure gone
    QCOMPARE(rig.value(last), rig.memoryValue(400));
    QCOMPARE(memoryRequests(rig.sim.engine(), ReadNService).size(), 1);

    // A later edit writes back what the controller holds around the field.
    last->setItemValue(QStringLiteral("VAL"), QVariant(quint32(5)));
    const QByteArray before = rig.sim.engine().memory(4, 404, 4);
    rig.step();
    QCOMPARE(rig.memoryValue(400), 5u);
    QCOMPARE(rig.sim.engine().memory(4, 404, 4), before);
    QCOMPARE(rig.pending(), 0);
}

void TestConnectQueues::unknownAreaDoesNotStarveTheRest()
{
    Rig rig;
    LogCapture log;
    PLCStructure* unknown = rig.state(QStringLiteral("NOWHERE"), 0, 4, QStringLiteral("X"), 10);
    PLCStructure* crossing = rig.state(QStringLiteral("CROSSING"), 0, 8, QStringLiteral("M"), MBase + 65532);
    PLCStructure* good = rig.state(QStringLiteral("GOOD"), 500);
    unknown->setUpdatePriority(PLCStructure::High);
    crossing->setUpdatePriority(PLCStructure::High);
    good->setUpdatePriority(PLCStructure::High);
    QCOMPARE(rig.plc.readRequests(PLCStructure::High).size(), 3);

    // A record across a page boundary is read as the end of one page and the
    // start of the next, joined.
    QByteArray page5(8, '\0');
    page5[0] = char(0xA5);
    rig.sim.engine().setMemory(5, 0, page5);
    rig.step();
    QVERIFY(log.contains(QStringLiteral("Unknown location of the structure \"NOWHERE\"")));
    QVERIFY(!log.contains(QStringLiteral("Unknown location of the structure \"CROSSING\"")));
    QCOMPARE(unknown->updatePriority(), PLCStructure::Idle);
    QCOMPARE(crossing->updatePriority(), PLCStructure::Idle);
    const QList<QList<Item>> reads = memoryRequests(rig.sim.engine(), ReadNService);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads.first().size(), 3);
    QCOMPARE(reads.first().at(0).reg, quint8(4));
    QCOMPARE(reads.first().at(0).offset, quint16(65532));
    QCOMPARE(reads.first().at(0).length, quint8(4));
    QCOMPARE(reads.first().at(1).reg, quint8(5));
    QCOMPARE(reads.first().at(1).offset, quint16(0));
    QCOMPARE(reads.first().at(1).length, quint8(4));
    QCOMPARE(rig.value(crossing), rig.memoryValue(65532));
    rig.step();
    QCOMPARE(crossing->initialData().mid(4), QByteArray::fromHex("a5000000"));
    QCOMPARE(rig.value(good), rig.memoryValue(500));

    // Later reads still run, and a write across the boundary sends nothing.
    good->setUpdatePriority(PLCStructure::High);
    crossing->setItemValue(QStringLiteral("VAL"), QVariant(quint32(9)));
    rig.step();
    rig.step();
    QCOMPARE(memoryRequests(rig.sim.engine(), WriteNService).size(), 0);
    QCOMPARE(memoryRequests(rig.sim.engine(), ReadNService).size(), 2);
    QVERIFY(crossing->writePending());
}

void TestConnectQueues::requestArea_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("offset");
    QTest::newRow("L 0") << "L" << 0 << 4 << 0 << 0;
    QTest::newRow("Q end of area") << "Q" << 65532 << 4 << 1 << 65532;
    QTest::newRow("S at 65536") << "S" << 65536 << 4 << 255 << 0;
    QTest::newRow("S crossing") << "S" << 65534 << 4 << 255 << 0;
    QTest::newRow("L negative") << "L" << -1 << 4 << 255 << 0;
    QTest::newRow("M page 2") << "M" << 131072 << 4 << 5 << 0;
    QTest::newRow("M crossing a page") << "M" << 131070 << 4 << 255 << 0;
    QTest::newRow("M last page") << "M" << 124 * 65536 + 10 << 4 << 127 << 10;
    QTest::newRow("M into the D codes") << "M" << 125 * 65536 << 4 << 255 << 0;
    QTest::newRow("D 70000") << "D" << 70000 << 4 << 129 << 70000 - 65536;
    QTest::newRow("D last page") << "D" << 126 * 65536 << 4 << 254 << 0;
    QTest::newRow("D past the codes") << "D" << 127 * 65536 << 4 << 255 << 0;
    QTest::newRow("lower-case letter") << "m" << 65536 << 4 << 255 << 0;
    QTest::newRow("no size") << "M" << 65536 << 0 << 255 << 0;
}

void TestConnectQueues::requestArea()
{
    QFETCH(QString, location);
    QFETCH(int, address);
    QFETCH(int, size);
    QFETCH(int, area);
    QFETCH(int, offset);
    PLC plc;
    std::unique_ptr<PLCStructure> s(makeStructure(&plc, Enums::TS_UDINT, QStringLiteral("S"), size, address, location));
    int got = -1;
    QCOMPARE(PLCUpdater::requestArea(s.get(), &got), area);
    if (area != 255)
        QCOMPARE(got, offset);
}

void TestConnectQueues::offlineQueuesNothing()
{
    Rig rig;
    PLCStructure* s = rig.state(QStringLiteral("S"), 0);
    rig.plc.setIsOnline(false);
    s->setUpdatePriority(PLCStructure::High);
    s->setItemValue(QStringLiteral("VAL"), QVariant(quint32(3)));
    QCOMPARE(rig.pending(), 0);
    QVERIFY(s->writePending());
    rig.plc.setIsOnline(true);
    s->setItemValue(QStringLiteral("VAL"), QVariant(quint32(4)));
    QCOMPARE(rig.plc.writeRequestCount(), 1);
    rig.plc.setIsOnline(false);
    rig.plc.clearWriteRequests(); // offline: unchanged
    QCOMPARE(rig.plc.writeRequestCount(), 1);
    rig.plc.stopCommunication();
    QCOMPARE(rig.pending(), 0);
    rig.plc.stopCommunication(); // twice is harmless
    QVERIFY(!rig.plc.updater());
}

void TestConnectQueues::destroyWhileTheUpdaterRuns()
{
    // The updater on its own thread, structures going away under it: every
    // survivor gets its own bytes, and nothing touches a structure gone.
    Rig rig;
    rig.plc.startUpdater();
    QList<PLCStructure*> all;
    for (int i = 0; i < 300; ++i)
        all << rig.state(QStringLiteral("S%1").arg(i), i * 8, 4 + i % 5);
    for (PLCStructure* s : all)
        s->setUpdatePriority(PLCStructure::Priorities(1 + all.indexOf(s) % 4));
    for (int i = 0; i < 300; i += 3) {
        auto it = std::find_if(rig.structures.begin(), rig.structures.end(),
                               [&](const std::unique_ptr<PLCStructure>& p) { return p.get() == all.at(i); });
        rig.structures.erase(it);
        all[i] = nullptr;
        if (i % 30 == 0)
            QThread::usleep(300);
    }
    for (PLCStructure* s : all) {
        if (s)
            QTRY_VERIFY_WITH_TIMEOUT(s->lastUpdate().isValid(), 30000);
    }
    for (PLCStructure* s : all) {
        if (s)
            QCOMPARE(rig.value(s), rig.memoryValue(s->address() - MBase));
    }
    rig.plc.stopCommunication();
    QCOMPARE(rig.pending(), 0);
}

// A controller that stopped answering while the updater reads from it:
// the disconnect ends the read at once instead of waiting out its answer
// time, and the structure is never served afterwards.
void TestConnectQueues::disconnectCutsShortARead()
{
    // An answer time long enough that a disconnect held for it shows far
    // beyond the watchdog's limit.
    Rig rig(StallWatchdog::LeastHeldMs);
    rig.plc.startUpdater();
    PLCStructure* s = rig.state(QStringLiteral("S"), 0);
    rig.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    s->setUpdatePriority(PLCStructure::High);
    QTRY_VERIFY_WITH_TIMEOUT(!memoryRequests(rig.sim.engine(), ReadNService).isEmpty(), 5000);

    StallWatchdog watchdog;
    QTest::qWait(2 * StallWatchdog::TickMs);
    const int answerWaitMs = rig.plc.manager()->answerWaitMs();
    rig.plc.stopCommunication();
    const qint64 longest = watchdog.longestMs();
    QVERIFY2(longest < StallWatchdog::limitFor(answerWaitMs),
             qPrintable(QStringLiteral("the thread was held %1 ms").arg(longest)));
    QVERIFY(!rig.plc.isOnline());
    QVERIFY(!rig.plc.updater());
    QVERIFY(!rig.plc.manager());
    QVERIFY(!s->lastUpdate().isValid());
    rig.sim.engine().clearFaults();
}

void TestConnectQueues::disconnectWithAWriteUnderWay_data()
{
    QTest::addColumn<bool>("answering");
    QTest::addColumn<bool>("destroying"); // the controller's clear(), as its destructor runs it
    QTest::newRow("answering controller") << true << false;
    QTest::newRow("silent controller") << false << false;
    QTest::newRow("silent controller, cleared") << false << true;
}

// A write under way when the controller is disconnected: an answering
// controller receives it before the disconnect goes on; one that never
// answers does not hold the thread meanwhile (a disconnect serves events,
// a clear() waits only a moment), and the value stays pending (unsent),
// with a warning in the log.
void TestConnectQueues::disconnectWithAWriteUnderWay()
{
    QFETCH(bool, answering);
    QFETCH(bool, destroying);
    // An answer time long enough that a disconnect held for it shows far
    // beyond the watchdog's limit; a clear() holds the thread for
    // PLC::WriteGraceMs by design.
    Rig rig(StallWatchdog::LeastHeldMs);
    LogCapture log(Log4Qt::Level::WARN_INT);
    rig.plc.startUpdater();
    PLCStructure* s = rig.state(QStringLiteral("S"), 40);
    if (answering)
        rig.sim.engine().setLatencyMs(150);
    else
        rig.sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));
    s->setItemValue(QStringLiteral("VAL"), QVariant(quint32(4242)));
    QTRY_VERIFY_WITH_TIMEOUT(!memoryRequests(rig.sim.engine(), WriteNService).isEmpty(), 5000);

    const int answerWaitMs = rig.plc.manager()->answerWaitMs();
    StallWatchdog watchdog;
    QTest::qWait(2 * StallWatchdog::TickMs);
    if (destroying)
        rig.plc.clear();
    else
        rig.plc.stopCommunication();
    const qint64 longest = watchdog.longestMs();
    QVERIFY2(longest < StallWatchdog::limitFor(answerWaitMs),
             qPrintable(QStringLiteral("the thread was held %1 ms").arg(longest)));
    QVERIFY(!rig.plc.isOnline());
    QVERIFY(!rig.plc.updater());
    if (answering)
        QCOMPARE(rig.memoryValue(40), 4242u);
    QCOMPARE(s->writePending(), !answering);
    QCOMPARE(log.messages().filter(QStringLiteral("\"S\" was not written")).size(), answering ? 0 : 1);
    rig.sim.engine().clearFaults();
    rig.sim.engine().setLatencyMs(0);
}

QTEST_GUILESS_MAIN(TestConnectQueues)
#include "tst_connectqueues.moc"
