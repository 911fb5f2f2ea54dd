// The EPSNET client and the communication manager over loopback UDP against
// the controller simulator.

#include "EpsNetBytes.h"
#include "PlcSimulator.h"
#include "TEpsNetComm.h"
#include "TEpsNetManager.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Generous for answers (sanitizer builds are slow); the silent paths below
// shorten the slice and the time-out instead.
constexpr int NormalTimeoutMs = 5000;
// With the rule of ceil(time-out / slice) + 1 slices, a 100 ms time-out gives six slices of 20 ms,
// so a silent read costs about 120 ms.
constexpr int ShortSliceMs = 20;
constexpr quint8 Me = 0x05;



// Byte i is (i * 31 + seed * 7 + 1) mod 256. As 31 is odd, a run of 256 bytes holds no value
// twice, so a block put 100 bytes off its place differs in each byte. With seed 3 the bytes start
// 22, 53, 84.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7 + 1) & 0xFF);
    return b;
}

// The telegrams of each logged request as "service:length" texts.
QStringList readLengths(const PlcSimRequest& r)
{
    QStringList out;
    for (const PlcSimTelegram& t : r.telegrams)
        out << QString::number(t.length());
    return out;
}

// Comparing names instead of numbers makes a failed QCOMPARE print the error by name.
QString name(int code)
{
    return TEpsNetAnswerData::errorName(code);
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase once at the start
// and init before each test function and each data row. One simulator serves them all, while each
// test builds its own client.
class TestEpsNetComm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Has to stay the first test, because it expects a command id counter that nothing in the
    // process has used yet.
    void commandIdsStartAtOneAndWrap();
    void datagramIdsAndLogLines();
    void commands();
    void statusSignalsAndAsynchronousAnswers();
    void readNSplits_data();
    void readNSplits();
    void readNSingleForm();
    void readNFaults_data();
    void readNFaults();
    void readNRefusesBadItems();
    void timeOutFromSlices();
    void abortWithinOneSlice();
    void lateAnswerDoesNotCorruptNext();
    void foreignSenderIsNotAdopted();
    void longWriteIsSplit();
    void files_data();
    void files();
    void fileAsynchronous();
    void fileErrors_data();
    void fileErrors();
    void threeThreadsAtOnce();
    void idsUniqueAcrossManagers();
    void destroyDuringSilentWait();

private:
    std::unique_ptr<TEpsNetManager> manager(int timeoutMs = NormalTimeoutMs, int sliceMs = 0);
    PlcSimEngine& sim() { return mSim.engine(); }

    PlcSimulator mSim;
    QTemporaryDir mSdCard;
    // Kept in memory so that fileErrors can compare a partly read file with a prefix of the
    // original.
    QByteArray mFile1234;
};

// When a check fails here, Qt Test runs none of the test functions. The meta types are registered
// first because later tests take answers and status codes out of the QVariants that QSignalSpy
// records.
void TestEpsNetComm::initTestCase()
{
    registerEpsNetMetaTypes();
    QVERIFY(mSim.start());
    QVERIFY(mSdCard.isValid());
    QDir root(mSdCard.path());
    QVERIFY(root.mkpath(QStringLiteral("DefFiles/0F00")));
    mFile1234 = pattern(1234, 3);
    // The sizes cover the ways a file divides into reads of 100 bytes: twelve full ones and a rest
    // of 34, two full ones and a rest of 50, and none at all.
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("DefFiles/0F00/01020301.def"), mFile1234},
        {QStringLiteral("DefFiles/0F00/250.bin"), pattern(250, 4)},
        {QStringLiteral("DefFiles/0F00/empty.bin"), QByteArray()},
    };
    for (const auto& f : files) {
        // The file object lives for one pass of the loop, and its destructor flushes and closes
        // the file. The content is therefore on disk before the simulator is given the directory.
        QFile out(root.filePath(f.first));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f.second);
    }
    sim().setSdCardDir(mSdCard.path());
    // Tests find this text in register 3 at offsets 3 to 10, which is why they read (3, 3, 8) and
    // expect "01.02.03".
    sim().setIdentification(0x0F00, QStringLiteral("01.02.03"));
}

// Keeps a persistent fault of one test or data row from reaching the next, and makes index 0 of
// the request log the first datagram of the running test. Memory, register images and SD card
// files are not reset here, so a test sets up what it reads.
void TestEpsNetComm::init()
{
    sim().clearFaults();
    sim().clearRequests();
}

// A sliceMs of 0 leaves the slice length at the client's default. The caller owns the manager, so
// the client ends with the test unless the test resets the pointer earlier.
std::unique_ptr<TEpsNetManager> TestEpsNetComm::manager(int timeoutMs, int sliceMs)
{
    auto m = std::make_unique<TEpsNetManager>(QStringLiteral("127.0.0.1"), mSim.port(), Me, 0, timeoutMs);
    if (sliceMs > 0)
        m->setSliceMs(sliceMs);
    return m;
}

void TestEpsNetComm::commandIdsStartAtOneAndWrap()
{
    // First in this process: the counter starts at 1 and its low 16 bits wrap.
    QCOMPARE(TEpsNetComm::takeCommandId(), quint16(1));
    quint16 id = 0;
    // Call n returns n mod 65536. The loop's last call is number 65536 and gives 0, and the one
    // after it gives 1 again, so 0 is a value the counter does hand out.
    for (int i = 2; i <= 65536; ++i)
        id = TEpsNetComm::takeCommandId();
    QCOMPARE(id, quint16(0));
    QCOMPARE(TEpsNetComm::takeCommandId(), quint16(1));
}

void TestEpsNetComm::datagramIdsAndLogLines()
{
    auto* appender = new Log4Qt::ListAppender;
    Log4Qt::Logger* log = Log4Qt::Logger::logger("TEpsNetComm");
    // Loggers are shared by the whole process, so the old level is kept here and put back once the
    // three commands are done.
    const Log4Qt::Level before = log->level();
    log->setLevel(Log4Qt::Level::TRACE_INT);
    Log4Qt::Logger::rootLogger()->addAppender(appender);

    auto m = manager();
    TEpsNetAnswerData a1, a2, a3;
    m->connectPLC(&a1);
    m->readN(3, 0, 13, &a2);
    // Two items in one call: 2 bytes from offset 0 and 8 from offset 3. They travel as two
    // telegrams of one datagram, and the answer is both pieces joined without a gap, 10 bytes in
    // all.
    const int regs[] = {3, 3};
    const int offsets[] = {0, 3};
    const int lengths[] = {2, 8};
    m->readN(2, regs, offsets, lengths, &a3);
    QCOMPARE(name(a1.errorCode), name(TEpsNetAnswerData::CONNECT_OK));
    QCOMPARE(epsNetBytes(a2.data), sim().memory(3, 0, 13));
    QCOMPARE(epsNetBytes(a3.data), sim().memory(3, 0, 2) + QByteArray("01.02.03"));

    // Three calls make three datagrams, numbered 0, 1 and 2. Datagram ids start at 0 with this new
    // manager, whereas command ids run on through the whole process.
    const QList<PlcSimRequest> log2 = sim().requests();
    QCOMPARE(log2.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(log2[i].datagramId, quint16(i));

    Log4Qt::Logger::rootLogger()->removeAppender(appender);
    log->setLevel(before);
    const QStringList lines = appender->messages();
    delete appender;
    const QStringList expected = {
        QStringLiteral("Command: CONNECT()"),
        QStringLiteral("Answer: CONNECT_OK"),
        QStringLiteral("Command: READN_MULTI_MSG[0](3, 0, 13)"),
        QStringLiteral("Answer: DATA_OK, 00000f30312e30322e30330000"),
        QStringLiteral("Command: READN_MULTI_MSG[0](3, 0, 2)"),
        QStringLiteral("Command: READN_MULTI_MSG[1](3, 3, 8)"),
        QStringLiteral("Answer: DATA_OK, 000030312e30322e3033"),
    };
    // The appender hangs on the root logger and may also collect other messages, so only the
    // command and answer lines are compared, in their order.
    QStringList got;
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1String("Command: ")) || l.startsWith(QLatin1String("Answer: ")))
            got << l;
    }
    QCOMPARE(got, expected);
}

void TestEpsNetComm::commands()
{
    auto m = manager();
    sim().setMemory(9, 40, "bits");
    sim().setMemory(9, 50, QByteArray(1, char(0x01)));

    TEpsNetAnswerData b;
    m->readB(9, 40, 4, &b);
    QCOMPARE(epsNetBytes(b.data), QByteArray("bits"));
    QCOMPARE(b.type, int(TEpsNetCommandData::READB));

    // Both calls address the same byte. The first gets the stored 1 and the second gets 0, so
    // reading also clears it and only one of two callers can see the lock as free.
    TEpsNetAnswerData lock1, lock2;
    m->readBD(9, 50, 0, &lock1);
    m->readBD(9, 50, 0, &lock2);
    QCOMPARE(epsNetBytes(lock1.data), QByteArray(1, char(1)));
    QCOMPARE(epsNetBytes(lock2.data), QByteArray(1, char(0)));

    // WRITEN acknowledged by a lone E5.
    TEpsNetAnswerData w;
    m->writeN(9, 60, epsNetList("written"), &w);
    QCOMPARE(name(w.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(sim().memory(9, 60, 7), QByteArray("written"));

    // SETID: an SD2 telegram whose data is E5 is success, a lone E5 is not.
    const QDateTime t(QDate(2016, 5, 7), QTime(14, 30));
    TEpsNetAnswerData s1, s2;
    m->setId(t, &s1);
    QCOMPARE(name(s1.errorCode), name(TEpsNetAnswerData::DATA_OK));
    // The log also holds the earlier commands, hence constLast. In the hex text, 10 05 07 is the
    // year 16, month 5 and day 7, and 0e 1e is 14:30.
    QCOMPARE(sim().requests().constLast().telegrams[0].pdu.toHex(), QByteArray("08100507" "0e1e0006"));
    sim().addFault(PlcSimFault::LoneE5);
    m->setId(t, &s2);
    QCOMPARE(name(s2.errorCode), name(TEpsNetAnswerData::ERR_SETTID));
}

// The status signal reports changes, not answers. Two good reads give no signal, the silent one
// gives the first, and the good read after it gives the second.
void TestEpsNetComm::statusSignalsAndAsynchronousAnswers()
{
    auto m = manager(100, ShortSliceMs);
    QSignalSpy status(m.get(), &TEpsNetManager::lastCommStatusChanged);
    QSignalSpy ready(m.get(), &TEpsNetManager::answerReady);
    TEpsNetAnswerData a, b, c;
    m->readN(3, 0, 1, &a);
    m->readN(3, 0, 1, &b);
    QCOMPARE(m->lastCommStatus(), TEpsNetAnswerData::DATA_OK);
    sim().addFault(PlcSimFault::NoAnswer);
    m->readN(3, 0, 1, &c);
    QCOMPARE(name(c.errorCode), name(TEpsNetAnswerData::ERR_COMMUNICATION));
    // The read may return before the signal has been delivered, so the QTRY form keeps the event
    // loop running until it arrives.
    QTRY_COMPARE(status.size(), 1);
    QCOMPARE(status[0][0].value<TEpsNetAnswerData::ErrorCodes>(), TEpsNetAnswerData::ERR_COMMUNICATION);
    QCOMPARE(m->lastCommStatus(), TEpsNetAnswerData::ERR_COMMUNICATION);
    // A call that is given an answer record fills that record and emits no answerReady.
    QCOMPARE(ready.size(), 0);

    // Without an answer record: answerReady with type and id, in this thread.
    const quint16 id = m->readN(3, 3, 8);
    QVERIFY(id != 0);
    QVERIFY(ready.wait(NormalTimeoutMs * 2));
    const TEpsNetAnswerData r = ready[0][0].value<TEpsNetAnswerData>();
    QCOMPARE(r.commandId, id);
    QCOMPARE(r.type, int(TEpsNetCommandData::READN));
    QCOMPARE(epsNetBytes(r.data), QByteArray("01.02.03"));
    QTRY_COMPARE(status.size(), 2);
}

// The rows fix the splitting rule: a telegram asks for at most 100 bytes and a datagram holds at
// most five telegrams. Separate items are never merged, and an item of length 0 sends nothing.
void TestEpsNetComm::readNSplits_data()
{
    QTest::addColumn<QVector<int>>("items");
    QTest::addColumn<QStringList>("datagrams"); // READN lengths per datagram

    QTest::newRow("250 bytes") << QVector<int>{250} << QStringList{"100 100 50"};
    // Each 200 becomes two pieces of 100, six in all. Five fill the first datagram, and the second
    // half of the last item goes alone in the next.
    QTest::newRow("3 x 200 bytes") << QVector<int>{200, 200, 200} << QStringList{"100 100 100 100 100", "100"};
    QTest::newRow("2 x 30 bytes") << QVector<int>{30, 30} << QStringList{"30 30"};
    QTest::newRow("2000 bytes") << QVector<int>{2000} << QStringList{"100 100 100 100 100", "100 100 100 100 100",
                                                                       "100 100 100 100 100", "100 100 100 100 100"};
    QTest::newRow("no items") << QVector<int>{} << QStringList{};
    QTest::newRow("zero-length items") << QVector<int>{0, 0} << QStringList{};
    QTest::newRow("zero between") << QVector<int>{5, 0, 7} << QStringList{"5 7"};
}

void TestEpsNetComm::readNSplits()
{
    QFETCH(QVector<int>, items);
    QFETCH(QStringList, datagrams);
    sim().setRegisterImage(4, pattern(PlcSimEngine::MemorySize, 1));
    QVector<int> regs, offsets;
    QByteArray expected;
    // Items are laid out 1000 bytes apart, so a read that ran on from one item into the next would
    // bring wrong bytes. Three items of 200 start at 100, 1300 and 2500.
    int at = 100;
    for (int len : qAsConst(items)) {
        regs << 4;
        offsets << at;
        expected += sim().memory(4, quint16(at), len);
        at += len + 1000;
    }
    auto m = manager();
    TEpsNetAnswerData a;
    // Starts from a value that is not DATA_OK, so the call has to set the code itself, even in the
    // rows where no datagram is sent.
    a.errorCode = -1;
    m->readN(items.size(), regs.data(), offsets.data(), items.data(), &a);
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(epsNetBytes(a.data), expected);
    QStringList got;
    for (const PlcSimRequest& r : sim().requests())
        got << readLengths(r).join(QLatin1Char(' '));
    QCOMPARE(got, datagrams);
}

void TestEpsNetComm::readNSingleForm()
{
    // READN without an answer record: one telegram per datagram.
    sim().setRegisterImage(4, pattern(PlcSimEngine::MemorySize, 2));
    auto m = manager();
    QSignalSpy ready(m.get(), &TEpsNetManager::answerReady);
    m->readN(4, 1000, 250);
    QVERIFY(ready.wait(NormalTimeoutMs * 3));
    const TEpsNetAnswerData a = ready[0][0].value<TEpsNetAnswerData>();
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(epsNetBytes(a.data), sim().memory(4, 1000, 250));
    const QList<PlcSimRequest> log = sim().requests();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].telegrams[0].offset(), quint16(1000));
    QCOMPARE(log[1].telegrams[0].offset(), quint16(1100));
    QCOMPARE(log[2].telegrams[0].offset(), quint16(1200));
    QCOMPARE(log[2].telegrams[0].length(), quint8(50));

    // Answers that never bring the piece end the loop.
    sim().addPersistentFault(PlcSimFault::LoneE5);
    m->readN(4, 0, 10);
    QVERIFY(ready.wait(NormalTimeoutMs * 3));
    // The spy keeps the earlier answer too, so this second one is at index 1.
    QCOMPARE(name(ready[1][0].value<TEpsNetAnswerData>().errorCode), name(TEpsNetAnswerData::ERR_DATAFORMAT));
}

// The column nth counts datagrams from 0 and is used only for one-time faults, since readNFaults
// adds a persistent one without it. Missing or wrongly sized data is asked for again, whereas a
// bad check, differing length copies, a cut datagram or a refusal ends the read at its first
// occurrence.
void TestEpsNetComm::readNFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<int>("error");

    using E = TEpsNetAnswerData;
    // 3 x 200 bytes: the first datagram carries five telegrams, the second one.
    QTest::newRow("short telegram, re-asked") << "shortdata/2" << 0 << false << int(E::DATA_OK);
    QTest::newRow("long telegram, re-asked") << "longdata=3/0" << 0 << false << int(E::DATA_OK);
    QTest::newRow("missing telegrams, re-asked") << "fewertelegrams=2" << 0 << false << int(E::DATA_OK);
    QTest::newRow("lone E5 for data, re-asked") << "lonee5/0" << 1 << false << int(E::DATA_OK);
    // With the fault in every answer, asking again cannot help, so the read has to give up with an
    // error instead of repeating without end.
    QTest::newRow("always short") << "shortdata/0" << 0 << true << int(E::ERR_DATAFORMAT);
    QTest::newRow("always a lone E5") << "lonee5" << 0 << true << int(E::ERR_DATAFORMAT);
    QTest::newRow("always one telegram too few") << "fewertelegrams" << 0 << true << int(E::ERR_DATAFORMAT);
    QTest::newRow("bad check in 2nd datagram") << "badfcs" << 1 << false << int(E::ERR_FCS);
    QTest::newRow("LE copies differ") << "lemismatch/3" << 0 << false << int(E::ERR_DATAFORMAT);
    QTest::newRow("truncated") << "truncate=2" << 0 << false << int(E::ERR_DATAFORMAT);
    QTest::newRow("SD1 refusal") << "sd1refusal" << 0 << false << int(E::ERR_DATAFORMAT);
    // An answer with another id is passed over as if nothing had come, so the read ends by
    // time-out and not with a format error.
    QTest::newRow("foreign id only") << "foreignid" << 0 << false << int(E::ERR_COMMUNICATION);
    // The second copy of the first answer is still waiting when the second datagram is sent. It
    // must be dropped by its id, or its bytes would be taken for the last piece.
    QTest::newRow("duplicate answers") << "duplicate" << 0 << true << int(E::DATA_OK);
}

void TestEpsNetComm::readNFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, nth);
    QFETCH(bool, persistent);
    QFETCH(int, error);
    sim().setRegisterImage(4, pattern(PlcSimEngine::MemorySize, 5));
    bool ok = false;
    const PlcSimFault f = PlcSimFault::parse(fault, &ok);
    QVERIFY(ok);
    if (persistent)
        sim().addPersistentFault(f);
    else
        sim().addFault(f, nth);

    // 300 ms in slices of 20 makes ceil(300 / 20) + 1 = 16 slices, so the row that ends by
    // time-out takes about a third of a second.
    auto m = manager(300, ShortSliceMs);
    const int regs[] = {4, 4, 4};
    const int offsets[] = {0, 1000, 2000};
    const int lengths[] = {200, 200, 200};
    const QByteArray whole = sim().memory(4, 0, 200) + sim().memory(4, 1000, 200) + sim().memory(4, 2000, 200);
    TEpsNetAnswerData a;
    // The timer does not interrupt the read. It is checked afterwards and catches a read that came
    // back far too late.
    QElapsedTimer watchdog;
    watchdog.start();
    m->readN(3, regs, offsets, lengths, &a);
    QVERIFY(watchdog.elapsed() < 60000);
    QCOMPARE(name(a.errorCode), name(error));
    // Never misaligned: DATA_OK brings exactly the items, an error a prefix of them.
    if (a.errorCode == TEpsNetAnswerData::DATA_OK)
        QCOMPARE(epsNetBytes(a.data), whole);
    else
        QCOMPARE(epsNetBytes(a.data), whole.left(a.data.size()));
    // Without faults this read needs two datagrams, so the limit leaves room for asking again but
    // shows that the repeats are bounded.
    QVERIFY(sim().requests().size() < 40);
}

void TestEpsNetComm::readNRefusesBadItems()
{
    auto m = manager();
    const int regs[] = {4, 4};
    const int offsets[] = {0, 65500};
    const int negative[] = {10, -1};
    // The area ends at 65536. 65500 + 37 is 65537 and one byte too far, while 65500 + 36 below
    // ends exactly on the limit and is accepted.
    const int beyond[] = {10, 37};
    TEpsNetAnswerData a, b, c;
    m->readN(2, regs, offsets, negative, &a);
    m->readN(2, regs, offsets, beyond, &b);
    const int fits[] = {10, 36};
    m->readN(2, regs, offsets, fits, &c);
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::ERR_DATAFORMAT));
    QCOMPARE(name(b.errorCode), name(TEpsNetAnswerData::ERR_DATAFORMAT));
    QCOMPARE(name(c.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(c.data.size(), 46);
    // One bad item refuses the whole call before anything is sent, even though the first item was
    // valid. The single request is that of the third call, which brings 10 + 36 = 46 bytes.
    QCOMPARE(sim().requests().size(), 1);
}

void TestEpsNetComm::timeOutFromSlices()
{
    sim().addPersistentFault(PlcSimFault::NoAnswer);
    // 200 ms in slices of 50: ceil(200 / 50) + 1 = 5 slices. Time-out 0: one slice.
    for (const auto& c : {qMakePair(200, 250), qMakePair(0, 50)}) {
        auto m = manager(c.first, 50);
        TEpsNetAnswerData a;
        QElapsedTimer t;
        t.start();
        m->connectPLC(&a);
        QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::ERR_COMMUNICATION));
        // Only a lower bound is checked, as a loaded machine may take longer. The 5 ms allow for
        // timers that fire slightly early.
        QVERIFY2(t.elapsed() >= c.second - 5, qPrintable(QString::number(t.elapsed())));
    }
}

void TestEpsNetComm::abortWithinOneSlice()
{
    // A silent controller, a 100 s time-out: only the abort can end the wait.
    sim().addPersistentFault(PlcSimFault::NoAnswer);
    // The client is used here without a manager, so the test itself has to provide the thread, run
    // init and quit in it, and stop it at the end.
    TEpsNetComm comm(QStringLiteral("127.0.0.1"), mSim.port(), Me, 0, 100000);
    comm.setSliceMs(50);
    QThread thread;
    comm.moveToThread(&thread);
    thread.start();
    // The blocking call returns only after init has run in the client's own thread, so the client
    // is ready before the first command. It needs that thread's event loop, hence the start before
    // it.
    QMetaObject::invokeMethod(&comm, "init", Qt::BlockingQueuedConnection);
    TEpsNetAnswerData a;
    // sendCommand blocks until the command has ended, so it runs in a thread of its own and leaves
    // this one free to call abort.
    std::thread caller([&] {
        TEpsNetCommandData c;
        c.type = TEpsNetCommandData::CONNECT;
        comm.sendCommand(c, &a);
    });
    // Once the simulator has logged the request, the command is on its way, so the abort meets a
    // wait in progress and not a command still to be sent.
    QTRY_VERIFY_WITH_TIMEOUT(sim().requests().size() >= 1, 30000);
    comm.abort();
    caller.join();
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::ERR_ABORT));
    // The abort holds for later commands too; only init clears it.
    TEpsNetAnswerData b;
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::CONNECT;
    std::thread([&] { comm.sendCommand(c, &b); }).join();
    QCOMPARE(name(b.errorCode), name(TEpsNetAnswerData::ERR_ABORT));
    QMetaObject::invokeMethod(&comm, "init", Qt::BlockingQueuedConnection);
    QVERIFY(!comm.isAborted());
    // Has to come before thread.quit(): a blocking queued call to a thread whose event loop has
    // ended would never return.
    QMetaObject::invokeMethod(&comm, "quit", Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void TestEpsNetComm::lateAnswerDoesNotCorruptNext()
{
    sim().setMemory(4, 200, "FIRST");
    sim().setMemory(4, 300, "SECOND");
    // Late by far more than the time-out (a client thread that a loaded
    // machine leaves unscheduled past the answer would rightly take it), and
    // bound to this test's own read: a datagram of an earlier test that comes
    // in meanwhile must not take the fault.
    sim().addReadFault(PlcSimFault(PlcSimFault::Late, 1500), 4, 200);
    // The read gives up after six slices of 20 ms, about 120 ms, long before the answer that is
    // held back for 1500 ms.
    auto m = manager(100, ShortSliceMs);
    TEpsNetAnswerData first;
    m->readN(4, 200, 5, &first);
    QCOMPARE(name(first.errorCode), name(TEpsNetAnswerData::ERR_COMMUNICATION));
    // Wait until the late answer is surely there, then ask again.
    QTest::qWait(1700);
    TEpsNetAnswerData second;
    TEpsNetAnswerData third;
    // The late answer is now waiting at the client with the id of the first read. Were it
    // accepted, this read would bring "FIRST".
    m->readN(4, 300, 6, &second);
    // Asks for the first place again. The fault was used up by the first read, so this one is
    // answered normally, and it shows that answers have not slipped by one request.
    m->readN(4, 200, 5, &third);
    QCOMPARE(name(second.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(epsNetBytes(second.data), QByteArray("SECOND"));
    QCOMPARE(epsNetBytes(third.data), QByteArray("FIRST"));
}

void TestEpsNetComm::foreignSenderIsNotAdopted()
{
    auto m = manager(2000, ShortSliceMs);
    TEpsNetAnswerData first;
    m->readN(3, 0, 13, &first);
    QCOMPARE(name(first.errorCode), name(TEpsNetAnswerData::DATA_OK));
    // The simulator logs the sender as address:port. Splitting at the last colon gives the port
    // from which the client sends, which is where the foreign datagram has to go.
    const QString peer = sim().requests().constLast().peer;
    const int colon = peer.lastIndexOf(QLatin1Char(':'));
    const quint16 clientPort = quint16(peer.mid(colon + 1).toUInt());
    // toUInt gives 0 for text that is not a number, so this also catches a peer text in another
    // form.
    QVERIFY(clientPort != 0);

    // Someone else sends the client a datagram with another id; it waits in
    // the client's socket until the next command drains it.
    QUdpSocket intruder;
    QVERIFY(intruder.bind(QHostAddress::LocalHost, 0));
    intruder.writeDatagram(QByteArray::fromHex("77770200000001e500"), QHostAddress(peer.left(colon)), clientPort);
    // Gives the datagram time to reach the client's socket before the next command goes out.
    QTest::qWait(100);
    TEpsNetAnswerData second, third;
    m->readN(3, 3, 8, &second);
    // Two reads are needed. The foreign datagram is met during the first one, and only the next
    // request would show whether the client had taken over its sender as the new target.
    m->readN(3, 3, 2, &third);
    QCOMPARE(epsNetBytes(second.data), QByteArray("01.02.03"));
    // Still talking to the controller, not to the intruder.
    QCOMPARE(name(third.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(epsNetBytes(third.data), QByteArray("01"));
    // Nothing has arrived at the other socket, so neither read was sent there.
    QVERIFY(!intruder.hasPendingDatagrams());
}

void TestEpsNetComm::longWriteIsSplit()
{
    auto m = manager(200, ShortSliceMs);
    const QByteArray data = pattern(600, 9);
    TEpsNetAnswerData a;
    m->writeN(8, 1000, epsNetList(data), &a);
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(sim().memory(8, 1000, 600), data);
    const QList<PlcSimRequest> log = sim().requests();
    QCOMPARE(log.size(), 3);
    // A write telegram carries at most 247 bytes, so 600 splits into 247 + 247 + 106, written at
    // offsets 1000, 1247 and 1494. Each part goes in a datagram of its own.
    const int sizes[] = {247, 247, 106};
    int at = 1000;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(log[i].telegrams[0].offset(), quint16(at));
        QCOMPARE(log[i].telegrams[0].writeData().size(), sizes[i]);
        QCOMPARE(int(log[i].telegrams[0].length()), sizes[i]);
        at += sizes[i];
    }

    // The first failure ends the write; nothing after it is sent.
    sim().clearRequests();
    // Index 1 is the second part. The two requests counted below show that it was not repeated and
    // that the third was not sent.
    sim().addFault(PlcSimFault::NoAnswer, 1);
    TEpsNetAnswerData b;
    m->writeN(8, 5000, epsNetList(data), &b);
    QCOMPARE(name(b.errorCode), name(TEpsNetAnswerData::ERR_COMMUNICATION));
    QCOMPARE(sim().requests().size(), 2);

    // Beyond the end of the area: refused, nothing sent.
    sim().clearRequests();
    TEpsNetAnswerData c;
    // 65000 + 600 is 65600 and passes the end at 65536. The write is refused as a whole, without
    // first sending the parts that would still fit.
    m->writeN(8, 65000, epsNetList(data), &c);
    QCOMPARE(name(c.errorCode), name(TEpsNetAnswerData::ERR_DATAFORMAT));
    QCOMPARE(sim().requests().size(), 0);
}

// Each text in reads is one datagram, written as offset:count pairs with at most five reads of up
// to 100 bytes. The empty file needs no read at all, only open and close.
void TestEpsNetComm::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("reads"); // read requests per datagram

    QTest::newRow("0 bytes") << "//DefFiles/0F00/empty.bin" << 0 << QStringList{};
    // The path differs from the file on disk in upper and lower case, so the lookup has to ignore
    // case.
    QTest::newRow("250 bytes") << "//deffiles/0f00/250.BIN" << 250 << QStringList{"0:100 100:100 200:50"};
    QTest::newRow("1234 bytes") << "//DefFiles/0F00/01020301.def" << 1234
                                << QStringList{"0:100 100:100 200:100 300:100 400:100",
                                               "500:100 600:100 700:100 800:100 900:100", "1000:100 1100:100 1200:34"};
}

void TestEpsNetComm::files()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(QStringList, reads);
    auto m = manager();
    TEpsNetAnswerData a;
    m->readFile(path, &a);
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::DATA_OK));
    QByteArray expected;
    // The simulator reads the same path directly from the directory, which gives a content to
    // compare with that did not pass through the client.
    QVERIFY(sim().readSdPath(path, &expected));
    QCOMPARE(expected.size(), size);
    QCOMPARE(epsNetBytes(a.data), expected);

    const QList<PlcSimRequest> log = sim().requests();
    // The first request opens the file (operation 2) and the last closes it (operation 3). All
    // between them are reads, which is why the loop below leaves out both ends.
    QCOMPARE(log.first().telegrams[0].fileOp(), quint8(2));
    QCOMPARE(log.first().telegrams[0].path(), path.toLatin1());
    QCOMPARE(log.first().telegrams[0].openMode(), quint8(1));
    QCOMPARE(log.last().telegrams[0].fileOp(), quint8(3));
    QStringList got;
    for (int i = 1; i < log.size() - 1; ++i) {
        QStringList one;
        for (const PlcSimTelegram& t : log[i].telegrams)
            one << QStringLiteral("%1:%2").arg(t.fileOffset()).arg(t.count());
        got << one.join(QLatin1Char(' '));
    }
    QCOMPARE(got, reads);
    // The close has to reach the simulator and release the file. A client that left files open
    // would show here.
    QCOMPARE(sim().openFileCount(), 0);
}

void TestEpsNetComm::fileAsynchronous()
{
    auto m = manager();
    QSignalSpy ready(m.get(), &TEpsNetManager::answerReady);
    const quint16 id = m->readFile(QStringLiteral("//DefFiles/0F00/250.bin"));
    QVERIFY(ready.wait(NormalTimeoutMs * 3));
    const TEpsNetAnswerData a = ready[0][0].value<TEpsNetAnswerData>();
    QCOMPARE(a.commandId, id);
    QCOMPARE(a.type, int(TEpsNetCommandData::READ_FILE));
    QCOMPARE(epsNetBytes(a.data), pattern(250, 4));
    const QList<PlcSimRequest> log = sim().requests();
    QCOMPARE(log.size(), 5); // open, three reads of one request, close
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(log[i].telegrams.size(), 1);
}

// Here nth 0 is the open and nth 1 the first datagram after it. dataSize is what was delivered
// before the failure. closes is 1 wherever the open itself succeeded, since the file must then be
// closed even though the read failed.
void TestEpsNetComm::fileErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("closes");

    using E = TEpsNetAnswerData;
    const QString f = QStringLiteral("//DefFiles/0F00/01020301.def");
    QTest::newRow("no such file") << "//DefFiles/none" << "" << 0 << int(E::ERR_OPENFILE) << 0 << 0;
    QTest::newRow("open status 3") << f << "openstatus=3" << 0 << int(E::ERR_OPENFILE) << 0 << 0;
    QTest::newRow("open answer check") << f << "badfcs" << 0 << int(E::ERR_FCS) << 0 << 0;
    QTest::newRow("open record short") << f << "shortdata=20" << 0 << int(E::ERR_DATAFORMAT) << 0 << 0;
    QTest::newRow("open silent") << f << "noanswer" << 0 << int(E::ERR_COMMUNICATION) << 0 << 0;
    // The open succeeds but reports a size that cannot be used. The error is that of a failed
    // open, yet the file is open on the controller and has to be closed.
    QTest::newRow("negative size") << f << "filesizelie=-1" << 0 << int(E::ERR_OPENFILE) << 0 << 1;
    QTest::newRow("huge size") << f << "filesizelie=16777217" << 0 << int(E::ERR_OPENFILE) << 0 << 1;
    // The first read datagram has already brought five blocks of 100 bytes. They stay in the
    // answer, while the failing datagram adds nothing.
    QTest::newRow("read status 5, 2nd datagram") << f << "readstatus=5/0" << 2 << int(E::ERR_READFILE) << 500 << 1;
    QTest::newRow("count over 200") << f << "blockcountlie=250/0" << 1 << int(E::ERR_READFILE) << 0 << 1;
    QTest::newRow("count over what was asked") << f << "blockcountlie=101/0" << 1 << int(E::ERR_READFILE) << 0 << 1;
    QTest::newRow("record shorter than its count") << f << "shortdata=1/0" << 1 << int(E::ERR_DATAFORMAT) << 0 << 1;
    QTest::newRow("read answer check") << f << "badfcs/1" << 1 << int(E::ERR_FCS) << 0 << 1;
    QTest::newRow("read silent") << f << "noanswer" << 1 << int(E::ERR_COMMUNICATION) << 0 << 1;
    // The file ends at 1234 although 2000 was announced. All of its bytes are delivered, but the
    // missing rest still makes the read an error.
    QTest::newRow("size larger than the file") << f << "filesizelie=2000" << 0 << int(E::ERR_READFILE) << 1234 << 1;
    QTest::newRow("missing records, re-asked") << f << "fewertelegrams=2" << 1 << int(E::DATA_OK) << 1234 << 1;
    // An empty file has no reads, so datagram 1 is the close. Its failure is reported even though
    // the data is complete.
    QTest::newRow("close fails") << "//DefFiles/0F00/empty.bin" << "badfcs" << 1 << int(E::ERR_FCS) << 0 << 1;
    QTest::newRow("path of 200 bytes") << QString(200, QLatin1Char('p')) << "" << 0 << int(E::ERR_OPENFILE) << 0 << 0;
}

void TestEpsNetComm::fileErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, fault);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(int, dataSize);
    QFETCH(int, closes);
    // Rows without a fault text fail through their path alone.
    if (!fault.isEmpty()) {
        bool ok = false;
        sim().addFault(PlcSimFault::parse(fault, &ok), nth);
        QVERIFY(ok);
    }
    auto m = manager(200, ShortSliceMs);
    TEpsNetAnswerData a;
    QElapsedTimer watchdog;
    watchdog.start();
    m->readFile(path, &a);
    QVERIFY(watchdog.elapsed() < 60000);
    QCOMPARE(name(a.errorCode), name(error));
    QCOMPARE(a.data.size(), dataSize);
    if (path.endsWith(QLatin1String(".def")))
        QCOMPARE(epsNetBytes(a.data), mFile1234.left(dataSize));
    // A close after a silent line is only sent: give it time to arrive.
    auto closeCount = [this] {
        int n = 0;
        for (const PlcSimRequest& r : sim().requests()) {
            for (const PlcSimTelegram& t : r.telegrams)
                n += t.fileOp() == 3;
        }
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(closeCount(), closes, 10000);
    // A path this long is refused before the open is sent, so the log stays empty.
    if (path.size() >= 200)
        QCOMPARE(sim().requests().size(), 0);
    QVERIFY(sim().requests().size() < 40);
}

// All threads share one manager, and an answer given to the wrong caller shows as wrong bytes or a
// wrong length. The lengths run from 50 to 79, 140 to 169 and 230 to 259, so the threads need one,
// two and three telegrams per read.
void TestEpsNetComm::threeThreadsAtOnce()
{
    sim().setRegisterImage(5, pattern(PlcSimEngine::MemorySize, 11));
    auto m = manager();
    // The threads only count failures, and the check follows after the joins, because a failing
    // QCOMPARE inside the lambda would merely leave that thread's function.
    std::atomic<int> failures{0};
    auto work = [&](int which) {
        for (int i = 0; i < 30; ++i) {
            const ushort offset = ushort(which * 3000 + i * 37);
            const int length = 50 + which * 90 + i;
            TEpsNetAnswerData a;
            m->readN(5, offset, length, &a);
            if (a.errorCode != TEpsNetAnswerData::DATA_OK || epsNetBytes(a.data) != sim().memory(5, offset, length))
                ++failures;
        }
    };
    std::thread t1(work, 0), t2(work, 1), t3(work, 2);
    t1.join();
    t2.join();
    t3.join();
    QCOMPARE(failures.load(), 0);
}

// Both managers draw on the one counter of the process. The 40 ids taken here are far fewer than
// 65536, so even a wrap on the way cannot repeat one.
void TestEpsNetComm::idsUniqueAcrossManagers()
{
    auto m1 = manager();
    auto m2 = manager();
    QSet<quint16> ids;
    for (int i = 0; i < 20; ++i) {
        TEpsNetAnswerData a, b;
        const quint16 i1 = m1->readN(3, 0, 1, &a);
        const quint16 i2 = m2->readN(3, 0, 1, &b);
        QCOMPARE(a.commandId, i1);
        QCOMPARE(b.commandId, i2);
        QVERIFY(!ids.contains(i1) && !ids.contains(i2) && i1 != i2);
        ids << i1 << i2;
    }
}

void TestEpsNetComm::destroyDuringSilentWait()
{
    // Default slices of 600 ms and a 10 s time-out: only the abort ends it early.
    sim().addPersistentFault(PlcSimFault::NoAnswer);
    // Left alone, the wait would last ceil(10000 / 600) + 1 = 18 slices, or 10.8 s, so a reset
    // that takes less than 9 s cannot be due to the time-out.
    auto m = manager(10000);
    TEpsNetAnswerData a;
    std::thread caller([&] { m->connectPLC(&a); });
    QTRY_VERIFY_WITH_TIMEOUT(sim().requests().size() >= 1, 30000);
    QElapsedTimer t;
    t.start();
    // The manager is destroyed while the other thread is still inside connectPLC. The destruction
    // has to end that wait and let the call return with ERR_ABORT, or the join below would hang.
    m.reset();
    const qint64 took = t.elapsed();
    caller.join();
    QCOMPARE(name(a.errorCode), name(TEpsNetAnswerData::ERR_ABORT));
    QVERIFY2(took < 9000, qPrintable(QString::number(took)));
}

// Creates a QCoreApplication without any GUI, which is enough for the event loop that the sockets,
// queued signals and QTRY macros rely on.
QTEST_GUILESS_MAIN(TestEpsNetComm)
#include "tst_epsnetcomm.moc"
