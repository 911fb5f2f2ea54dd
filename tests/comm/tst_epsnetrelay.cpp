// The communication manager through the TecoRoute relay: the simulated relay
// service hands every data body to the same simulated controller.

#include "EpsNetBytes.h"
#include "PlcSimEngine.h"
#include "PlcSimRelayServer.h"
#include "TEpsNetComm.h"
#include "TEpsNetManager.h"
#include "TecoRouteComm.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {


} // namespace

// Drives TEpsNetManager and TEpsNetComm over a TecoRouteComm client of a simulated relay and
// compares the results with the memory of the simulated controller behind it. initTestCase must
// run first, since it starts the relay and adds the user and the controller that loggedIn names.
// Each test gets its own client from loggedIn, while mEngine and mRelay are shared, so bytes
// written by one test stay for the next. The manager or the test then moves the client to a
// communication thread, so the client is declared first and outlives whatever uses it.
class TestEpsNetRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandsThroughTheRelay();
    void blockingCallsFromSeveralThreads();
    void relayNotInDataState();
    void abortedRelayCommandIsSilent();

private:
    std::unique_ptr<TecoRouteComm> loggedIn(const QString& password);

    PlcSimEngine mEngine;
    PlcSimRelayServer mRelay;
};

void TestEpsNetRelay::initTestCase()
{
    // Queued signals and signal spies carry their arguments through the meta-type system, so the
    // types must be registered before the first connection.
    registerEpsNetMetaTypes();
    qRegisterMetaType<TecoRouteComm::TRouteCommState>("TecoRouteComm::TRouteCommState");
    QVERIFY(mRelay.start());
    mRelay.addUser(QStringLiteral("user"), QStringLiteral("secret"), {QStringLiteral("PLC1")});
    mRelay.addController(QStringLiteral("PLC1"), &mEngine);
    // commandsThroughTheRelay reads this text back from register 3, offset 3.
    mEngine.setIdentification(0x0F00, QStringLiteral("01.02.03"));
    // Byte i holds the low byte of i * 7, so neighbours differ and a shifted read shows: offset
    // 100 holds 700 - 512 = 188.
    QByteArray image(PlcSimEngine::MemorySize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    mEngine.setRegisterImage(4, image);
}

// The login result is not checked here: with a wrong password the client still comes back, just
// not in the Data state. Callers test commState() right after the call, without running an event
// loop.
std::unique_ptr<TecoRouteComm> TestEpsNetRelay::loggedIn(const QString& password)
{
    auto route = std::make_unique<TecoRouteComm>(mRelay.url(), QStringLiteral("user"), password,
                                                 QStringLiteral("PLC1"), QString());
    route->setId(1);
    route->init();
    route->routeConnect();
    return route;
}

void TestEpsNetRelay::commandsThroughTheRelay()
{
    auto route = loggedIn(QStringLiteral("secret"));
    QCOMPARE(route->commState(), TecoRouteComm::Data);
    {
        // The inner scope destroys the manager before the checks below, which look at the state it
        // leaves the client in.
        TEpsNetManager m(route.get(), 7, 0, 10000);
        QVERIFY(route->thread() != QThread::currentThread());
        // A call that gets an answer pointer blocks until the record is filled, so the record can
        // be read on the next line.
        TEpsNetAnswerData c, id, big, w;
        m.connectPLC(&c);
        QCOMPARE(TEpsNetAnswerData::errorName(c.errorCode), QStringLiteral("CONNECT_OK"));
        m.readN(3, 0, 13, &id);
        QCOMPARE(epsNetBytes(id.data), mEngine.memory(3, 0, 13));
        // One telegram cannot carry this: its one-byte LE also counts three header bytes, leaving
        // at most 252 data bytes, so 1234 bytes need at least five telegrams.
        m.readN(4, 100, 1234, &big);
        QCOMPARE(TEpsNetAnswerData::errorName(big.errorCode), QStringLiteral("DATA_OK"));
        QCOMPARE(epsNetBytes(big.data), mEngine.memory(4, 100, 1234));
        QList<char> data;
        for (int i = 0; i < 300; ++i)
            data << char(i);
        m.writeN(6, 10, data, &w);
        QCOMPARE(TEpsNetAnswerData::errorName(w.errorCode), QStringLiteral("DATA_OK"));
        QCOMPARE(mEngine.memory(6, 10, 300), epsNetBytes(data));

        // Asynchronous: the result comes through answerReady.
        QSignalSpy ready(&m, &TEpsNetManager::answerReady);
        // Without an answer pointer the call returns at once with the id that the later answer
        // carries.
        const quint16 cid = m.readN(3, 3, 8);
        QVERIFY(ready.wait(30000));
        QCOMPARE(ready[0][0].value<TEpsNetAnswerData>().commandId, cid);
        QCOMPARE(epsNetBytes(ready[0][0].value<TEpsNetAnswerData>().data), QByteArray("01.02.03"));
    }
    // The manager gave the relay client back to this thread, closed.
    QCOMPARE(route->thread(), QThread::currentThread());
    QVERIFY(route->commState() != TecoRouteComm::Data);
}

void TestEpsNetRelay::blockingCallsFromSeveralThreads()
{
    auto route = loggedIn(QStringLiteral("secret"));
    QCOMPARE(route->commState(), TecoRouteComm::Data);
    TEpsNetManager m(route.get(), 8, 0, 10000);
    std::atomic<int> failures{0};
    // Each thread reads its own range. Thread 0 asks for 20 to 29 bytes, which fit one telegram,
    // and thread 2 for 320 to 329, which do not; the highest offset is 2 * 5000 + 9 * 101 = 10909.
    // Mismatches are counted because a failing QCOMPARE would merely return from the lambda.
    auto work = [&](int which) {
        for (int i = 0; i < 10; ++i) {
            const ushort offset = ushort(which * 5000 + i * 101);
            const int length = 20 + which * 150 + i;
            TEpsNetAnswerData a;
            m.readN(4, offset, length, &a);
            if (a.errorCode != TEpsNetAnswerData::DATA_OK || epsNetBytes(a.data) != mEngine.memory(4, offset, length))
                ++failures;
        }
    };
    std::thread t1(work, 0), t2(work, 1), t3(work, 2);
    t1.join();
    t2.join();
    t3.join();
    QCOMPARE(failures.load(), 0);
}

void TestEpsNetRelay::relayNotInDataState()
{
    auto route = loggedIn(QStringLiteral("wrong"));
    QVERIFY(route->commState() != TecoRouteComm::Data);
    auto* appender = new Log4Qt::ListAppender;
    Log4Qt::Logger::rootLogger()->addAppender(appender);
    {
        TEpsNetManager m(route.get(), 9, 0, 10000);
        TEpsNetAnswerData a;
        m.readN(3, 0, 13, &a);
        QCOMPARE(TEpsNetAnswerData::errorName(a.errorCode), QStringLiteral("ERR_COMMUNICATION"));
        QVERIFY(a.data.isEmpty());
    }
    Log4Qt::Logger::rootLogger()->removeAppender(appender);
    const QStringList lines = appender->messages();
    delete appender;
    bool found = false;
    // Just the fixed start is compared, because the text after it depends on the client's state.
    for (const QString& l : lines)
        found = found || l.startsWith(QLatin1String("TecoRoute server last error: (Current state: "));
    QVERIFY2(found, qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestEpsNetRelay::abortedRelayCommandIsSilent()
{
    auto route = loggedIn(QStringLiteral("secret"));
    QCOMPARE(route->commState(), TecoRouteComm::Data);
    TEpsNetComm comm(route.get(), 10, 0, 10000);
    QThread thread;
    // Both objects must be moved from the thread they live in, before the new one uses them. init
    // then runs in that thread, and the blocking connection holds the test until it is done.
    comm.moveToThread(&thread);
    route->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&comm, "init", Qt::BlockingQueuedConnection);

    auto* appender = new Log4Qt::ListAppender;
    Log4Qt::Logger* log = Log4Qt::Logger::logger("TEpsNetComm");
    const Log4Qt::Level before = log->level();
    // At trace level an "Answer: " line would reach the appender, so its absence below means
    // something. The old level is put back afterwards.
    log->setLevel(Log4Qt::Level::TRACE_INT);
    Log4Qt::Logger::rootLogger()->addAppender(appender);
    QSignalSpy status(&comm, &TEpsNetComm::lastCommStatusChanged);
    QSignalSpy ready(&comm, &TEpsNetComm::answerReady);

    // The abort comes before both commands, so the blocking and the asynchronous one each meet a
    // communication object already aborted.
    comm.abort();
    TEpsNetAnswerData a;
    TEpsNetCommandData c;
    c.type = TEpsNetCommandData::READN;
    c.params = QByteArray::fromHex("03000000000d000000");
    c.params.truncate(7);
    std::thread([&] { comm.sendCommand(c, &a); }).join();
    TEpsNetCommandData async;
    async.type = TEpsNetCommandData::CONNECT;
    comm.sendCommand(async, nullptr);
    // Runs the event loop for a while, so a late signal would still reach the spies.
    QTest::qWait(200);

    Log4Qt::Logger::rootLogger()->removeAppender(appender);
    log->setLevel(before);
    const QStringList lines = appender->messages();
    delete appender;
    QVERIFY(a.data.isEmpty());
    QVERIFY(a.errorCode != TEpsNetAnswerData::DATA_OK);
    QCOMPARE(a.commandId, quint16(0)); // finishCommand left it alone
    QCOMPARE(status.size(), 0);
    QCOMPARE(ready.size(), 0);
    QCOMPARE(comm.lastCommStatus(), TEpsNetAnswerData::DATA_OK);
    for (const QString& l : lines)
        QVERIFY2(!l.startsWith(QLatin1String("Answer: ")), qPrintable(l));

    // Must come before thread.quit(): a blocking queued call needs the event loop of the target
    // thread and would otherwise never return.
    QMetaObject::invokeMethod(&comm, "quit", Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

QTEST_GUILESS_MAIN(TestEpsNetRelay)
#include "tst_epsnetrelay.moc"
