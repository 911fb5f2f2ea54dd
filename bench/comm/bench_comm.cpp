// bench_comm [exchanges]
//
// Reads structures of 1 to 100 bytes from an in-process simulator through
// TEpsNetManager's blocking READN (one datagram exchange each), then runs the
// same exchanges as a bare UDP ping-pong with the same simulator: the floor.
// Prints exchanges and bytes per second and the client's cost relative to the
// floor (goal: at most 1.25).

#include "PlcSimulator.h"
#include "TEpsNetComm.h"
#include "TEpsNetManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Item
{
    quint16 offset;
    int length;
};

struct Result
{
    double seconds = 0;
    qint64 bytes = 0;
    int failures = 0;
};

void print(const char* what, int n, const Result& r)
{
    std::printf("%-28s %8d exchanges in %7.3f s: %9.0f exchanges/s, %10.0f bytes/s%s\n", what, n, r.seconds,
                n / r.seconds, r.bytes / r.seconds, r.failures ? " (with failures!)" : "");
}

Result runManager(TEpsNetManager& m, const std::vector<Item>& items)
{
    Result r;
    QElapsedTimer t;
    t.start();
    for (const Item& it : items) {
        TEpsNetAnswerData a;
        m.readN(4, it.offset, it.length, &a);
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
    // The requests are built beforehand: the floor is the round trip alone.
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_comm [exchanges]\n");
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

    QRandomGenerator rng(4711);
    std::vector<Item> items(size_t(n), Item{0, 0});
    for (Item& it : items) {
        it.length = 1 + int(rng.bounded(100));
        it.offset = quint16(rng.bounded(65536 - 100));
    }

    TEpsNetManager manager(QStringLiteral("127.0.0.1"), sim.port(), 5, 0, 10000);
    // Warm up both paths, then alternate them so that load drifts hit both.
    runManager(manager, std::vector<Item>(items.begin(), items.begin() + qMin(n, 500)));
    runBare(sim.port(), std::vector<Item>(items.begin(), items.begin() + qMin(n, 500)));
    TEpsNetComm inPlace(QStringLiteral("127.0.0.1"), sim.port(), 6, 0, 10000);
    inPlace.init();
    Result client, bare, local;
    // Short rounds, alternating the paths; the ratio reported is the median of
    // the rounds' ratios, which a burst of load on a shared machine moves least.
    const int rounds = qMax(1, qMin(20, n / 500));
    std::vector<double> ratios, localRatios;
    const size_t per = items.size() / rounds;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<Item> part(items.begin() + long(round * per),
                                     round == rounds - 1 ? items.end() : items.begin() + long((round + 1) * per));
        const Result c = runManager(manager, part);
        const Result b = runBare(sim.port(), part);
        const Result l = runInPlace(inPlace, part);
        ratios.push_back(c.seconds / b.seconds);
        localRatios.push_back(l.seconds / b.seconds);
        local.seconds += l.seconds;
        local.bytes += l.bytes;
        local.failures += l.failures;
        client.seconds += c.seconds;
        client.bytes += c.bytes;
        client.failures += c.failures;
        bare.seconds += b.seconds;
        bare.bytes += b.bytes;
        bare.failures += b.failures;
    }
    print("TEpsNetManager READN:", n, client);
    print("TEpsNetComm on this thread:", n, local);
    print("bare UDP round trip:", n, bare);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("per-exchange cost: client %.1f us, floor %.1f us, ratio %.3f (median of %d rounds %.3f; goal <= 1.25)\n",
                client.seconds * 1e6 / n, bare.seconds * 1e6 / n, client.seconds / bare.seconds, rounds,
                median(ratios));
    std::printf("without the thread hand-off: %.1f us, ratio %.3f (median %.3f)\n", local.seconds * 1e6 / n,
                local.seconds / bare.seconds, median(localRatios));
    return client.failures || bare.failures || local.failures ? 1 : 0;
}
