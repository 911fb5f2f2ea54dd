// Connects to the simulator laid out from a generated definition file of
// a few thousand structures and times how long the updater needs to load all
// of them (every structure queued at once, as the parser does at connect).
// In the same run the READN datagrams of that load are replayed over a bare
// UDP socket: the floor. Prints the ratio of the load time to the floor
// (READN exchanges needed × bare round trip); the goal is 1.5 or less.
//
//   bench_connect [structures] [rounds]

#include "ModelMetaTypes.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCStrState.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetCommandData.h"
#include "TEpsNetManager.h"

#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const kVersionFile = "09000001"; // software 09.00.00, revision 01

// Name, serial number, one password, then `count` states of mixed sizes.
QByteArray definitionFile(int count)
{
    QByteArray xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += QByteArray("<KELMARIS device=\"1F40\" version=\"1\" fileName=\"") + kVersionFile + "\">\n";
    auto text = [&xml](const char* name, const char* type, int address, int size, const char* content) {
        xml += QStringLiteral("<STRUCTURE name=\"%1\" type=\"%2\" location=\"M\" address=\"%3\" size=\"%4\" "
                              "vis=\"vis_Yes\" aut=\"aut_User\" content=\"%5\">"
                              "<ITEM name=\"VAL\" type=\"STRING\" address=\"%3\" size=\"%4\" strSize=\"%4\"/>"
                              "</STRUCTURE>\n")
                   .arg(QLatin1String(name), QLatin1String(type))
                   .arg(address)
                   .arg(size)
                   .arg(QLatin1String(content))
                   .toUtf8();
    };
    text("PAR_NAME", "TP_STRING20", 65536, 20, "ContentName");
    text("PAR_SERIAL", "TP_STRING16", 65556, 16, "ContentSerialNumber");
    text("PSW_USER", "TP_STRING8", 65572, 8, "ContentPasswordUser");
    int address = 65536 + 256;
    static const struct
    {
        const char* kind;
        const char* type;
        int size;
    } kinds[] = {{"TS_REAL", "REAL", 4}, {"TS_UDINT", "UDINT", 4}, {"TS_UINT", "UINT", 2}, {"TS_USINT", "USINT", 1}};
    for (int i = 0; i < count; ++i) {
        const auto& k = kinds[i % 4];
        xml += QStringLiteral("<STRUCTURE name=\"S%1\" type=\"%2\" location=\"M\" address=\"%3\" size=\"%4\" "
                              "vis=\"vis_Yes\" aut=\"aut_User\"><ITEM name=\"VAL\" type=\"%5\" address=\"%3\" "
                              "size=\"%4\"/></STRUCTURE>\n")
                   .arg(i)
                   .arg(QLatin1String(k.kind))
                   .arg(address)
                   .arg(k.size)
                   .arg(QLatin1String(k.type))
                   .toUtf8();
        address += k.size;
        if (address % 65536 > 65000)
            address = (address / 65536 + 1) * 65536; // the next page
    }
    xml += "</KELMARIS>\n";
    return xml;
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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
    if (count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_connect [structures] [rounds]\n");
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
        || !layout.applyIdentification(sim.engine(), &error)
        || !layout.setContentValue(sim.engine(), QStringLiteral("ContentName"), QStringLiteral("Bench"), &error)
        || !layout.setContentValue(sim.engine(), QStringLiteral("ContentSerialNumber"), QStringLiteral("1"), &error)
        || !layout.setContentValue(sim.engine(), QStringLiteral("ContentPasswordUser"), QStringLiteral("1"), &error)) {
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

    std::vector<double> ratios;
    double loadSum = 0;
    double floorSum = 0;
    int exchanges = 0;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        // Every structure unloaded and queued at once, as after a parse.
        for (PLCStructure* s : structures)
            s->setLastUpdate(QDateTime());
        sim.engine().clearRequests();
        QElapsedTimer load;
        load.start();
        for (PLCStructure* s : structures)
            s->setUpdatePriority(PLCStructure::Low);
        waitAllLoaded(structures);
        const double loadSeconds = load.nsecsElapsed() / 1e9;

        QList<QByteArray> datagrams;
        for (const PlcSimRequest& r : sim.engine().requests()) {
            if (!r.telegrams.isEmpty() && r.telegrams.first().service() == 0x0B)
                datagrams << r.raw;
        }
        // Each READN exchange needed: five structures per command.
        const int needed = (int(structures.size()) + 4) / 5;
        const double bare = replay(sim.port(), datagrams, &failures) / std::max(1, int(datagrams.size()));
        const double floorSeconds = needed * bare;
        // The same exchanges through the communication manager alone.
        QElapsedTimer viaManager;
        viaManager.start();
        for (int i = 0; i < needed; ++i) {
            int regs[5], offsets[5], lengths[5];
            for (int k = 0; k < 5; ++k) {
                const PLCStructure* s = structures.at((i * 5 + k) % structures.size());
                regs[k] = s->memoryArea();
                offsets[k] = s->address() % 65536;
                lengths[k] = s->size();
            }
            TEpsNetAnswerData answer;
            plc.manager()->readN(5, regs, offsets, lengths, &answer);
            if (answer.errorCode != TEpsNetAnswerData::DATA_OK)
                ++failures;
        }
        const double managerSeconds = viaManager.nsecsElapsed() / 1e9;
        ratios.push_back(loadSeconds / floorSeconds);
        loadSum += loadSeconds;
        floorSum += floorSeconds;
        exchanges = int(datagrams.size());
        std::printf("round %d: load %.1f ms, %d READN datagrams (%d needed), bare round trip %.1f us, "
                    "floor %.1f ms, manager alone %.1f ms, ratio %.2f\n",
                    round + 1, loadSeconds * 1e3, int(datagrams.size()), needed, bare * 1e6, floorSeconds * 1e3,
                    managerSeconds * 1e3, loadSeconds / floorSeconds);
    }
    plc.stopCommunication();

    std::printf("structures: %d, connect with first load: %.1f ms\n", int(structures.size()), firstLoad * 1e3);
    std::printf("initial load: %.1f ms mean, floor %.1f ms mean, %d READN datagrams per load\n",
                loadSum / rounds * 1e3, floorSum / rounds * 1e3, exchanges);
    std::printf("ratio load / floor: %.2f median (goal <= 1.5)\n", median(ratios));
    return failures ? 1 : 0;
}
