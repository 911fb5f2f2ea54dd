// bench_comm [exchanges] [latency-ms]
//
// Reads structures of 1 to 100 bytes from an in-process simulator through
// TEpsNetManager's blocking READN (one datagram exchange each). In the same
// run, in alternating short rounds, it measures the floors the manager is
// judged against:
//   - the bare UDP round trip with the same simulator (requests built
//     beforehand: the round trip alone),
//   - the EPSNET client on the caller's thread (no thread hand-off),
//   - a bare ping-pong between two threads over two semaphores (the least a
//     hand-off to another thread and back can cost here),
//   - for reference, a blocking queued call into an idle QThread.
// Goals: the manager's exchange costs at most the client on the caller's
// thread plus one ping-pong, and at most 2.5 times the bare round trip. Each
// ratio is the median of the rounds' ratios, which a burst of load on a shared
// machine moves least. Each path also shows how often a thread of the process
// went to sleep per exchange: the wake-ups it costs, which on a virtual machine
// set its speed more than anything else. With a latency the simulator answers
// as a line of that many milliseconds one way would.

#include "../common/PingPong.h"

#include "PlcSimulator.h"
#include "TEpsNetComm.h"
#include "TEpsNetManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QUdpSocket>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Item
{
    quint16 offset;
    int length;
};

// Times a thread of this process went to sleep so far (voluntary context
// switches): the wake-ups an exchange costs, whatever the load of the machine.
qint64 sleeps()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

struct Result
{
    double seconds = 0;
    qint64 bytes = 0;
    int failures = 0;
    qint64 sleeps = 0;

    Result& operator+=(const Result& r)
    {
        seconds += r.seconds;
        bytes += r.bytes;
        failures += r.failures;
        sleeps += r.sleeps;
        return *this;
    }
};

// Runs one path and stamps its time and its sleeps.
template <typename Run>
Result measure(Run run)
{
    const qint64 before = sleeps();
    QElapsedTimer t;
    t.start();
    Result r = run();
    r.seconds = t.nsecsElapsed() / 1e9;
    r.sleeps = sleeps() - before;
    return r;
}

void print(const char* what, int n, const Result& r)
{
    std::printf("%-34s %8d exchanges in %7.3f s: %9.0f exchanges/s, %7.1f us, %4.2f sleeps each%s\n", what, n,
                r.seconds, n / r.seconds, r.seconds * 1e6 / n, double(r.sleeps) / n,
                r.failures ? " (with failures!)" : "");
}

// Each manager exchange's time, for its spread.
std::vector<qint64> gManagerNs;

Result runManager(TEpsNetManager& m, const std::vector<Item>& items)
{
    Result r;
    QElapsedTimer t;
    t.start();
    for (const Item& it : items) {
        TEpsNetAnswerData a;
        const qint64 t0 = t.nsecsElapsed();
        m.readN(4, it.offset, it.length, &a);
        gManagerNs.push_back(t.nsecsElapsed() - t0);
        if (a.errorCode != TEpsNetAnswerData::DATA_OK || a.data.size() != it.length)
            ++r.failures;
        r.bytes += a.data.size();
    }
    r.seconds = t.nsecsElapsed() / 1e9;
    return r;
}

// The client on this thread: its own cost without the hand-off to the
// communication thread.
Result runInPlace(TEpsNetComm& comm, const std::vector<Item>& items)
{
    Result r;
    QElapsedTimer t;
    t.start();
    for (const Item& it : items) {
        TEpsNetCommandData c;
        c.type = TEpsNetCommandData::READN;
        c.params = QByteArray(7, '\0');
        c.params[0] = 4;
        c.params[1] = char(it.offset & 0xFF);
        c.params[2] = char(it.offset >> 8);
        c.params[3] = char(it.length);
        TEpsNetAnswerData a;
        comm.sendCommand(c, &a);
        if (a.errorCode != TEpsNetAnswerData::DATA_OK || a.data.size() != it.length)
            ++r.failures;
        r.bytes += a.data.size();
    }
    r.seconds = t.nsecsElapsed() / 1e9;
    return r;
}

Result runBare(quint16 port, const std::vector<Item>& items)
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    const QHostAddress to(QStringLiteral("127.0.0.1"));
    std::vector<QByteArray> requests;
    requests.reserve(items.size());
    quint16 id = 0;
    for (const Item& it : items)
        requests.push_back(TEpsNetComm::makeDatagram(
            TEpsNetComm::makeVarTelegram(0x6C, TEpsNetComm::pduReadN(4, it.offset, quint8(it.length)), 5, 0), id++));
    Result r;
    QElapsedTimer t;
    t.start();
    for (const QByteArray& d : requests) {
        s.writeDatagram(d, to, port);
        if (!s.hasPendingDatagrams() && !s.waitForReadyRead(5000)) {
            ++r.failures;
            continue;
        }
        r.bytes += s.receiveDatagram().data().size() - 15; // header and frame around the data
    }
    r.seconds = t.nsecsElapsed() / 1e9;
    return r;
}

// A blocking queued call into a QThread that idles in its event loop.
Result runInvoke(QObject* target, int n)
{
    Result r;
    int calls = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        QMetaObject::invokeMethod(target, [&calls] { ++calls; }, Qt::BlockingQueuedConnection);
    r.seconds = t.nsecsElapsed() / 1e9;
    r.failures = calls == n ? 0 : 1;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const int latencyMs = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    if (n <= 0 || latencyMs < 0) {
        std::fprintf(stderr, "usage: bench_comm [exchanges] [latency-ms]\n");
        return 2;
    }

    PlcSimulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    QByteArray image(PlcSimEngine::MemorySize, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 13);
    sim.engine().setRegisterImage(4, image);
    sim.engine().setRequestLogLimit(0);
    sim.engine().setLatencyMs(latencyMs);

    QRandomGenerator rng(4711);
    std::vector<Item> items(size_t(n), Item{0, 0});
    for (Item& it : items) {
        it.length = 1 + int(rng.bounded(100));
        it.offset = quint16(rng.bounded(65536 - 100));
    }

    TEpsNetManager manager(QStringLiteral("127.0.0.1"), sim.port(), 5, 0, 10000);
    TEpsNetComm inPlace(QStringLiteral("127.0.0.1"), sim.port(), 6, 0, 10000);
    inPlace.init();
    bench::PingPong pingPong;
    QThread idle;
    QObject target;
    target.moveToThread(&idle);
    idle.start();

    // Warm up every path, then alternate them so that load drifts hit all.
    const std::vector<Item> warm(items.begin(), items.begin() + qMin(n, 500));
    runManager(manager, warm);
    runBare(sim.port(), warm);
    runInPlace(inPlace, warm);
    pingPong.run(int(warm.size()));
    runInvoke(&target, int(warm.size()));

    gManagerNs.clear();
    Result client, bare, local, pings, invokes;
    const int rounds = qMax(1, qMin(20, n / 500));
    std::vector<double> toBare, toFloor, localToBare, pingToBare;
    const size_t per = items.size() / rounds;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<Item> part(items.begin() + long(round * per),
                                     round == rounds - 1 ? items.end() : items.begin() + long((round + 1) * per));
        const int count = int(part.size());
        const Result c = measure([&] { return runManager(manager, part); });
        const Result b = measure([&] { return runBare(sim.port(), part); });
        const Result l = measure([&] { return runInPlace(inPlace, part); });
        const Result p = measure([&] {
            Result r;
            r.seconds = pingPong.run(count);
            return r;
        });
        const Result v = measure([&] { return runInvoke(&target, count); });
        toBare.push_back(c.seconds / b.seconds);
        toFloor.push_back(c.seconds / (l.seconds + p.seconds));
        localToBare.push_back(l.seconds / b.seconds);
        pingToBare.push_back(p.seconds / b.seconds);
        client += c;
        bare += b;
        local += l;
        pings += p;
        invokes += v;
    }
    idle.quit();
    idle.wait();

    if (latencyMs > 0)
        std::printf("simulated line: %d ms one way\n", latencyMs);
    print("TEpsNetManager READN:", n, client);
    std::sort(gManagerNs.begin(), gManagerNs.end());
    auto pct = [](double p) { return gManagerNs[size_t(p * (gManagerNs.size() - 1))] / 1e3; };
    std::printf("  one exchange through the manager, us: p10 %.1f, p50 %.1f, p90 %.1f, p99 %.1f, max %.1f\n",
                pct(0.1), pct(0.5), pct(0.9), pct(0.99), pct(1.0));
    print("floor: TEpsNetComm on this thread:", n, local);
    print("floor: bare UDP round trip:", n, bare);
    print("floor: semaphore ping-pong:", n, pings);
    print("blocking queued call, idle thread:", n, invokes);
    const double us = 1e6 / n;
    std::printf("manager %.1f us against client on this thread + ping-pong %.1f + %.1f us: ratio %.3f "
                "(median of %d rounds %.3f; goal <= 1.0)\n",
                client.seconds * us, local.seconds * us, pings.seconds * us,
                client.seconds / (local.seconds + pings.seconds), rounds, median(toFloor));
    std::printf("manager against bare UDP round trip %.1f us: ratio %.3f (median %.3f; goal <= 2.5)\n",
                bare.seconds * us, client.seconds / bare.seconds, median(toBare));
    std::printf("client on this thread against bare: median %.3f; ping-pong against bare: median %.3f\n",
                median(localToBare), median(pingToBare));
    return client.failures || bare.failures || local.failures || invokes.failures ? 1 : 0;
}
