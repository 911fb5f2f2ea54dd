// Connects to the simulator laid out from a generated definition file of
// a few thousand structures and times how long the updater needs to load all
// of them (every structure queued at once, as the parser does at connect).
// In the same rounds it measures the floors of that load: the READN
// datagrams of the load replayed over a bare UDP socket (READN exchanges
// needed × bare round trip), the same READN commands through the EPSNET
// client on this thread, a bare two-thread semaphore ping-pong, and the
// commands through the communication manager alone. Goals: on loopback the
// load takes at most 3 times its floor; with the simulator answering as over
// a line of 1 ms one way (2 ms round trip), at most 1.05 times. Last, the
// connected controller with nothing to read must leave the processor idle:
// the process's CPU share over 5 s (goal below 1 %). And the disconnect of a
// controller that stopped answering while the updater reads from it must
// hold this thread only for a moment (goal below 100 ms). Last, a connect
// to a controller that answers with foreign datagram ids (the identification
// only, with the connect dialog's time-out; then every answer, CONNECT
// included, with a short one) fails after its answer time-out; the longest
// stall of this thread meanwhile has the goal of 100 ms.
//
//   bench_connect [structures] [rounds] [latency-ms] [latency-rounds]

#include "../common/BenchSupport.h"
#include "../common/PingPong.h"
#include "../common/StallMeter.h"

#include "ModelMetaTypes.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCStrState.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetComm.h"
#include "TEpsNetCommandData.h"
#include "TEpsNetManager.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QNetworkDatagram>
#include <QSemaphore>
#include <QTimer>
#include <QUdpSocket>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const char* const kVersionFile = "09000001"; // software 09.00.00, revision 01

// Name, serial number, one password, then `count` states of mixed sizes.
QByteArray definitionFile(int count)
{
    return bench::definitionFileHead(count, kVersionFile, false) + "</KELMARIS>\n";
}

// Serves the event loop until every structure holds values. Structures load
// roughly in the order they were queued, so a cursor keeps the check cheap.
void waitAllLoaded(const QList<PLCStructure*>& structures)
{
    int cursor = 0;
    while (cursor < structures.size()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        while (cursor < structures.size() && structures.at(cursor)->lastUpdate().isValid())
            ++cursor;
        if (cursor < structures.size())
            QThread::usleep(200);
    }
    // A structure passed over by the cursor is still checked once at the end.
    for (PLCStructure* s : structures) {
        while (!s->lastUpdate().isValid())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

// Replays the datagrams over a socket of its own; seconds for all of them.
double replay(quint16 port, const QList<QByteArray>& datagrams, int* failures)
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    const QHostAddress to(QStringLiteral("127.0.0.1"));
    QElapsedTimer t;
    t.start();
    for (const QByteArray& d : datagrams) {
        socket.writeDatagram(d, to, port);
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(5000)) {
            ++*failures;
            continue;
        }
        socket.receiveDatagram();
    }
    return t.nsecsElapsed() / 1e9;
}

// Times a thread of this process went to sleep so far.
qint64 sleeps()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// One READN of the load: up to five areas.
struct ReadN
{
    int count = 0;
    int regs[5];
    int offsets[5];
    int lengths[5];
};

// The READN commands a load needs: five structures each, in order.
std::vector<ReadN> readNsOf(const QList<PLCStructure*>& structures)
{
    std::vector<ReadN> out;
    for (int i = 0; i < structures.size(); i += 5) {
        ReadN r;
        for (int k = i; k < structures.size() && k < i + 5; ++k, ++r.count) {
            const PLCStructure* s = structures.at(k);
            r.regs[r.count] = s->memoryArea();
            r.offsets[r.count] = s->address() % 65536;
            r.lengths[r.count] = s->size();
        }
        out.push_back(r);
    }
    return out;
}

// The commands through the manager from this thread; seconds for all.
double viaManager(TEpsNetManager* manager, const std::vector<ReadN>& reads, int* failures)
{
    QElapsedTimer t;
    t.start();
    for (const ReadN& r : reads) {
        TEpsNetAnswerData answer;
        manager->readN(r.count, r.regs, r.offsets, r.lengths, &answer);
        if (answer.errorCode != TEpsNetAnswerData::DATA_OK)
            ++*failures;
    }
    return t.nsecsElapsed() / 1e9;
}

// The same commands through an EPSNET client on this thread: no hand-off.
double inPlace(TEpsNetComm& comm, const std::vector<ReadN>& reads, int* failures)
{
    QElapsedTimer t;
    t.start();
    for (const ReadN& r : reads) {
        TEpsNetCommandData c;
        c.type = TEpsNetCommandData::READN;
        for (int k = 0; k < r.count; ++k) {
            c.params.append(char(r.regs[k])).append(char(r.offsets[k] & 0xFF)).append(char(r.offsets[k] >> 8));
            c.params.append(char(r.lengths[k])).append(3, '\0');
        }
        TEpsNetAnswerData answer;
        comm.sendCommand(c, &answer);
        if (answer.errorCode != TEpsNetAnswerData::DATA_OK)
            ++*failures;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    registerModelMetaTypes();
    cacheLocalTimeZone();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::WARN_INT);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 3000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const int latencyMs = argc > 3 ? QByteArray(argv[3]).toInt() : 1;
    const int latencyRounds = argc > 4 ? QByteArray(argv[4]).toInt() : 2;
    if (count <= 0 || rounds <= 0 || latencyMs < 0 || latencyRounds < 0) {
        std::fprintf(stderr, "usage: bench_connect [structures] [rounds] [latency-ms] [latency-rounds]\n");
        return 2;
    }

    QTemporaryDir work;
    qputenv("KELMARIS_DATA_DIR", QDir(work.path()).filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("KELMARIS_DEFFILES_URL");
    PlcSimulator sim;
    PlcSimDefLayout layout;
    QString error;
    if (!sim.start() || !layout.load(definitionFile(count), &error)
        || !layout.installOnSdCard(work.filePath(QStringLiteral("sd")), &error)
        || !bench::setBenchIdentity(layout, sim.engine(), QStringLiteral("1"), &error)) {
        std::fprintf(stderr, "bench_connect: cannot set up the simulator: %s\n", qPrintable(error));
        return 1;
    }
    sim.engine().setSdCardDir(work.filePath(QStringLiteral("sd")));
    sim.engine().setRequestLogLimit(100000);

    PLC plc;
    QElapsedTimer connectTimer;
    connectTimer.start();
    if (!plc.connectPLC(Enums::aut_User, QStringLiteral("1"), QStringLiteral("127.0.0.1"), sim.port(), 3000)) {
        std::fprintf(stderr, "bench_connect: connect failed, lastError %d\n", plc.lastError());
        return 1;
    }
    const QList<PLCStructure*> structures = plc.structures();
    waitAllLoaded(structures);
    const double firstLoad = connectTimer.nsecsElapsed() / 1e9;

    TEpsNetComm comm(QStringLiteral("127.0.0.1"), sim.port(), 9, 0, 3000);
    comm.init();
    bench::PingPong pingPong;
    const std::vector<ReadN> reads = readNsOf(structures);
    const int needed = int(reads.size());
    int failures = 0;

    // One set of rounds at a given line latency; returns the median ratio of
    // load to floor.
    auto runRounds = [&](int latencyMs, int count) {
        sim.engine().setLatencyMs(latencyMs);
        std::vector<double> ratios;
        double loadSum = 0, floorSum = 0, localSum = 0, pingSum = 0, managerSum = 0;
        qint64 loadSleeps = 0;
        for (int round = 0; round < count; ++round) {
            // Every structure unloaded and queued at once, as after a parse.
            for (PLCStructure* s : structures)
                s->setLastUpdate(QDateTime());
            sim.engine().clearRequests();
            const qint64 sleepsBefore = sleeps();
            QElapsedTimer load;
            load.start();
            for (PLCStructure* s : structures)
                s->setUpdatePriority(PLCStructure::Low);
            waitAllLoaded(structures);
            const double loadSeconds = load.nsecsElapsed() / 1e9;
            loadSleeps += sleeps() - sleepsBefore;

            QList<QByteArray> datagrams;
            for (const PlcSimRequest& r : sim.engine().requests()) {
                if (!r.telegrams.isEmpty() && r.telegrams.first().service() == 0x0B)
                    datagrams << r.raw;
            }
            const double bare = replay(sim.port(), datagrams, &failures) / std::max(1, int(datagrams.size()));
            const double floorSeconds = needed * bare;
            const double localSeconds = inPlace(comm, reads, &failures);
            const double pingSeconds = pingPong.run(needed);
            const double managerSeconds = viaManager(plc.manager(), reads, &failures);
            ratios.push_back(loadSeconds / floorSeconds);
            loadSum += loadSeconds;
            floorSum += floorSeconds;
            localSum += localSeconds;
            pingSum += pingSeconds;
            managerSum += managerSeconds;
            std::printf("round %d: load %.1f ms (%d READN datagrams, %d needed), floor %.1f ms (bare round trip "
                        "%.1f us), client on this thread %.1f ms, ping-pong %.1f ms, manager alone %.1f ms, "
                        "ratio %.2f\n",
                        round + 1, loadSeconds * 1e3, int(datagrams.size()), needed, floorSeconds * 1e3, bare * 1e6,
                        localSeconds * 1e3, pingSeconds * 1e3, managerSeconds * 1e3, loadSeconds / floorSeconds);
        }
        std::printf("means: load %.1f ms, floor %.1f ms, client on this thread %.1f ms, ping-pong %.1f ms, "
                    "manager alone %.1f ms; %.2f sleeps per READN during the load\n",
                    loadSum / count * 1e3, floorSum / count * 1e3, localSum / count * 1e3, pingSum / count * 1e3,
                    managerSum / count * 1e3, double(loadSleeps) / count / needed);
        return bench::median(ratios);
    };

    std::printf("structures: %d, connect with first load: %.1f ms, %d READN per load\n", int(structures.size()),
                firstLoad * 1e3, needed);
    std::printf("-- loopback\n");
    const double loopback = runRounds(0, rounds);
    double lan = 0;
    if (latencyMs > 0 && latencyRounds > 0) {
        std::printf("-- simulated line of %d ms one way\n", latencyMs);
        lan = runRounds(latencyMs, latencyRounds);
    }
    sim.engine().setLatencyMs(0);

    // Connected, nothing due: the process should sleep.
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const double idleShare = (processCpuSeconds() - cpuBefore) / (idle.nsecsElapsed() / 1e9);

    // The controller goes silent while every structure waits to be read;
    // the disconnect comes with the updater's read under way.
    sim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    for (PLCStructure* s : structures)
        s->setUpdatePriority(PLCStructure::Low);
    QEventLoop reading;
    QTimer::singleShot(300, &reading, &QEventLoop::quit);
    reading.exec();
    bench::StallMeter stall;
    stall.start();
    plc.stopCommunication();
    const double disconnectStallMs = stall.stop();
    sim.engine().clearFaults();

    // A controller answering with foreign datagram ids: the connect fails
    // after the answer time-out, and this thread keeps turning meanwhile.
    struct ForeignRun
    {
        double seconds = 0;
        double stallMs = 0;
        int lastError = 0;
        int waitMs = 0;
    };
    auto foreignConnect = [&](bool everyAnswer, int timeoutMs) {
        if (everyAnswer)
            sim.engine().addPersistentFault(PlcSimFault(PlcSimFault::ForeignId));
        else
            sim.engine().addReadFault(PlcSimFault(PlcSimFault::ForeignId), PlcSimEngine::IdentRegister,
                                      PlcSimEngine::IdentOffset);
        ForeignRun run;
        PLC foreign;
        bench::StallMeter meter;
        QElapsedTimer took;
        took.start();
        meter.start();
        if (foreign.connectPLC(Enums::aut_User, QStringLiteral("1"), QStringLiteral("127.0.0.1"), sim.port(),
                               timeoutMs))
            ++failures;
        run.stallMs = meter.stop();
        run.seconds = took.nsecsElapsed() / 1e9;
        run.lastError = foreign.lastError();
        TEpsNetComm probe(QStringLiteral("127.0.0.1"), sim.port(), 1, 0, timeoutMs);
        run.waitMs = probe.answerWaitMs();
        sim.engine().clearFaults();
        return run;
    };
    const ForeignRun identForeign = foreignConnect(false, 6000);
    const ForeignRun allForeign = foreignConnect(true, 1000);

    std::printf("ratio load / floor on loopback: %.2f median (goal <= 3)\n", loopback);
    if (latencyMs > 0 && latencyRounds > 0)
        std::printf("ratio load / floor at %d ms one way: %.3f median (goal <= 1.05)\n", latencyMs, lan);
    std::printf("idle connected controller: %.2f %% of one core over 5 s (goal < 1 %%)\n", idleShare * 100);
    std::printf("disconnect of a silent controller while reading: longest stall %.1f ms (goal < 100 ms, "
                "answer time-out 3000 ms)\n",
                disconnectStallMs);
    std::printf("connect, identification answered with foreign ids (time-out 6000 ms, answer wait %d ms): failed "
                "after %.2f s with lastError %d; longest stall %.1f ms (goal <= 100 ms)\n",
                identForeign.waitMs, identForeign.seconds, identForeign.lastError, identForeign.stallMs);
    std::printf("connect, every answer with foreign ids (time-out 1000 ms, answer wait %d ms, two CONNECTs): "
                "failed after %.2f s with lastError %d; longest stall %.1f ms (goal <= 100 ms)\n",
                allForeign.waitMs, allForeign.seconds, allForeign.lastError, allForeign.stallMs);
    return failures ? 1 : 0;
}
