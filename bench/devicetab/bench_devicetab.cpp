// The device tab of a controller with n and with 2n states (n = 4,000 unless
// given), each size in folders of 100, in one run:
//
//  0. Connecting as the window does (the connect, then the device tab opened,
//     until its load bar is gone) at n, 2n and 4n states, all in one folder:
//     the longest stall of the GUI thread's event loop (the longest gap
//     between the ticks of a 5 ms timer) beside the whole connect. Goal at
//     4n: the stall at most a quarter of the connect. Then, with that folder
//     shown (every state asked for a value every 100 ms): the longest stall
//     over 2 s of idling and the values that arrived per state and second
//     (at most 10), and a reload with the tab open, with its longest stall.
//  1. The full reload with the tab open, until its load bar is gone, against
//     the floor measured in the same run: the same reload of the same
//     connected controller without a tab, until every structure holds a value
//     again, in alternating rounds; the values are those already held. Goal
//     1.2 or less (the tab keeps a running count of the loaded structures).
//  2. The reload with the tab open after the simulator has changed every
//     value, so that every value announces itself and its comparison result
//     up the menu tree.
//  3. Switching the comparison of the states on against a backup of them
//     taken after 2 (loaded from the database as the window does; nothing
//     differs), with the tab open, until the event loop is idle again. Goal
//     at n = 4,000 states: 2 or less times 2.
//
// Prints each figure per size (medians of the rounds, and for 2 and 3 the
// best round, the least disturbed by other load on the machine, with the GUI
// thread's CPU time), the growth of 2 and 3 from n to 2n on the best rounds
// (goal 2.5 or less per doubling: linear) and the ratios beside their goals.
//
//   bench_devicetab [structures] [rounds] [connect]
//
// With "connect" as the third argument only 0 runs.

#include "../common/BenchSupport.h"
#include "../common/StallMeter.h"

#include "AppTestMain.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCStructure.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#include <log4qt/logger.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QThread>
#include <QTreeWidgetItem>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

// One software version per size (09.00.01 and 09.00.02, revision 01): the
// program keeps the definition file of each version it has seen.
const char* const kVersionFiles[2] = {"09000101", "09000201"};
const char* const kConnectVersionFiles[3] = {"09000301", "09000401", "09000501"};
constexpr int FolderSize = 100;

// Name, serial number and one password as parameters, then `count` states of
// mixed sizes in folders of FolderSize under the state root.
QByteArray definitionFile(int count, const char* versionFile, int folderSize = FolderSize)
{
    QByteArray xml = bench::definitionFileHead(count, versionFile, true);
    xml += "<MENU>\n<ITEM class=\"ClassParams\"><TITLE lang=\"cs\">Parametry</TITLE>"
           "<ITEM data=\"PAR_NAME\"/><ITEM data=\"PAR_SERIAL\"/><ITEM data=\"PSW_USER\"/></ITEM>\n";
    xml += "<ITEM class=\"ClassState\"><TITLE lang=\"cs\">Stavy</TITLE>\n";
    for (int i = 0; i < count; ++i) {
        if (i % folderSize == 0)
            xml += QStringLiteral("<ITEM><TITLE lang=\"cs\">Skupina %1</TITLE>").arg(i / folderSize).toUtf8();
        xml += QStringLiteral("<ITEM data=\"S%1\"/>").arg(i).toUtf8();
        if (i % folderSize == folderSize - 1 || i == count - 1)
            xml += "</ITEM>\n";
    }
    xml += "</ITEM>\n</MENU>\n</KELMARIS>\n";
    return xml;
}

// Serves the event loop until `done` holds, in the same steps for both runs.
template <typename Done>
void serveUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!done())
            QThread::usleep(200);
    }
}

// Every structure holds a value. Structures load roughly in the order they
// were queued, so a cursor keeps the check cheap.
struct AllLoaded
{
    const QList<PLCStructure*>& structures;
    int cursor = 0;
    bool operator()()
    {
        while (cursor < structures.size() && structures.at(cursor)->lastUpdate().isValid())
            ++cursor;
        if (cursor < structures.size())
            return false;
        for (PLCStructure* s : structures)
            if (!s->lastUpdate().isValid())
                return false;
        return true;
    }
};

// CPU seconds of the calling (GUI) thread: what following the load costs
// there, steadier than the wall clock on a busy machine.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Round
{
    double wall = 0;
    double cpu = 0;
};

// Gives every state of the simulator a value that depends on `round`, so
// that each round changes every value (and its shown text).
bool changeValues(const PlcSimDefLayout& layout, PlcSimEngine& engine, int count, int round, QString* error)
{
    for (int i = 0; i < count; ++i) {
        const int value = 1 + (i + round * 37) % 200;
        if (!layout.setValue(engine, QStringLiteral("S%1").arg(i), QString::number(value), error))
            return false;
    }
    return true;
}

// The simulator laid out from `xml` with `count` states, their values set
// and the file on its SD card.
bool startSimulator(const QTemporaryDir& work, PlcSimulator& sim, PlcSimDefLayout& layout, const QByteArray& xml,
                    int count)
{
    QString error;
    if (!work.isValid() || !sim.start() || !layout.load(xml, &error)
        || !layout.installOnSdCard(work.filePath(QStringLiteral("sd")), &error)
        || !bench::setBenchIdentity(layout, sim.engine(), QStringLiteral("1"), &error)
        || !changeValues(layout, sim.engine(), count, 0, &error)) {
        std::fprintf(stderr, "bench_devicetab: cannot set up the simulator: %s\n", qPrintable(error));
        return false;
    }
    sim.engine().setSdCardDir(work.filePath(QStringLiteral("sd")));
    sim.engine().setRequestLogLimit(0);
    return true;
}

// A new controller connected to the simulator as the window does, or null.
PLCDb* connectTo(const PlcSimulator& sim)
{
    auto* plc = new PLCDb;
    if (!plc->connectEpsNet(Enums::aut_User, QStringLiteral("1"), QStringLiteral("127.0.0.1"), sim.port(), 5000,
                            false, true)) {
        std::fprintf(stderr, "bench_devicetab: connect failed, lastError %d\n", plc->lastError());
        delete plc;
        return nullptr;
    }
    return plc;
}

// The device tab the window opened for `plc`, or null.
PLCWidget* tabOf(MainWindow& window, const PLCDb* plc)
{
    for (PLCWidget* candidate : window.findChildren<PLCWidget*>())
        if (candidate->plc() == plc)
            return candidate;
    std::fprintf(stderr, "bench_devicetab: no device tab\n");
    return nullptr;
}

// The figures of one size, medians over the rounds.
struct SizeResult
{
    int structures = 0;
    double connect = 0;
    double floor = 0;
    double load = 0;
    double floorCpu = 0;
    double loadCpu = 0;
    double changed = 0;
    double changedCpu = 0;
    double compareOn = 0;
    double compareOnCpu = 0;
    double backupLoad = 0;
};

double best(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The connect of one size, `rounds` times: the first round reads the
// definition file from the simulator's SD card, the others from the cache.
struct ConnectResult
{
    int structures = 0;
    std::vector<double> connects;
    std::vector<double> stalls;
    double idleStall = 0;
    double valuesPerSecond = 0;
    double reload = 0;
    double reloadStall = 0;
};

// The one folder of states shown, idling for 2 s, then a reload.
bool showFolder(PLCWidget* tab, const QList<PLCStructure*>& structures, bench::StallMeter* meter,
                ConnectResult* result)
{
    QTreeWidgetItem* folder = tab->statesRootItem ? tab->statesRootItem->child(0) : nullptr;
    if (!folder) {
        std::fprintf(stderr, "bench_devicetab: no folder of states\n");
        return false;
    }
    tab->treeWidget()->setCurrentItem(folder);
    // The first values of the shown states come at once; the idling starts
    // after them.
    QElapsedTimer settle;
    settle.start();
    serveUntil([&settle] { return settle.elapsed() >= 1000; });
    qint64 values = 0;
    std::vector<QMetaObject::Connection> counters;
    int states = 0;
    for (PLCStructure* s : structures) {
        if (!s->name().startsWith(QLatin1Char('S')) || s->updatePeriod() == 0)
            continue;
        ++states;
        counters.push_back(QObject::connect(s, &PLCStructure::lastUpdateChanged, [&values] { ++values; }));
    }
    constexpr int IdleMs = 2000;
    QElapsedTimer idle;
    meter->start();
    idle.start();
    serveUntil([&idle] { return idle.elapsed() >= IdleMs; });
    result->idleStall = meter->stop();
    result->valuesPerSecond = states ? double(values) / states / (idle.nsecsElapsed() / 1e9) : 0;
    for (const QMetaObject::Connection& c : counters)
        QObject::disconnect(c);

    QElapsedTimer reload;
    meter->start();
    reload.start();
    tab->reloadParamsAndStates();
    serveUntil([tab] { return !tab->initProgress(); });
    result->reload = reload.nsecsElapsed() / 1e6;
    result->reloadStall = meter->stop();
    std::printf("folder of %d states shown: idle 2 s, longest GUI stall %.1f ms, %.2f values per state and second "
                "(at most 10); reload %.1f ms, longest GUI stall %.1f ms\n",
                states, result->idleStall, result->valuesPerSecond, result->reload, result->reloadStall);
    return true;
}

bool runConnect(MainWindow& window, int count, const char* versionFile, int rounds, ConnectResult* result)
{
    QTemporaryDir work;
    PlcSimulator sim;
    PlcSimDefLayout layout;
    if (!startSimulator(work, sim, layout, definitionFile(count, versionFile, count), count))
        return false;

    bench::StallMeter meter;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer connectTimer;
        meter.start();
        connectTimer.start();
        PLCDb* plc = connectTo(sim);
        if (!plc)
            return false;
        const double connected = connectTimer.nsecsElapsed() / 1e9;
        window.openPLCTab(plc);
        PLCWidget* tab = tabOf(window, plc);
        if (!tab)
            return false;
        const double opened = connectTimer.nsecsElapsed() / 1e9;
        serveUntil([tab] { return !tab->initProgress(); });
        const double whole = connectTimer.nsecsElapsed() / 1e9;
        const double stall = meter.stop() / 1e3;
        result->structures = plc->structures().size();
        result->connects.push_back(whole);
        result->stalls.push_back(stall);
        std::printf("connect %d of %d structures: connected %.1f ms, tab open %.1f ms, loaded %.1f ms; "
                    "longest GUI stall %.1f ms (%.2f of the connect), ended at %.1f ms\n",
                    round + 1, result->structures, connected * 1e3, opened * 1e3, whole * 1e3, stall * 1e3,
                    stall / whole, meter.longestEndMs());
        if (round == rounds - 1 && !showFolder(tab, plc->structures(), &meter, result))
            return false;
        tab->close();
        // The tab and its controller go now, not during the next connect.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool runSize(MainWindow& window, int count, const char* versionFile, int rounds, SizeResult* result)
{
    QTemporaryDir work;
    PlcSimulator sim;
    PlcSimDefLayout layout;
    QString error;
    if (!startSimulator(work, sim, layout, definitionFile(count, versionFile), count))
        return false;

    QElapsedTimer connectTimer;
    connectTimer.start();
    PLCDb* plc = connectTo(sim);
    if (!plc)
        return false;
    const QList<PLCStructure*> structures = plc->structures();
    serveUntil(AllLoaded{structures});
    result->structures = structures.size();
    result->connect = connectTimer.nsecsElapsed() / 1e9;
    std::printf("structures: %d, connect with first load: %.1f ms\n", int(structures.size()),
                result->connect * 1e3);

    // A backup of every state as the controller holds them now: compared
    // with it, nothing differs, so every folder's result weighs all its
    // children.
    auto createBackup = [&] {
        if (!plc->createBackup(int(Enums::ClassState), true, QStringLiteral("Bench %1").arg(count), QString())) {
            std::fprintf(stderr, "bench_devicetab: the backup failed, lastError %d\n", plc->lastError());
            return 0;
        }
        QSqlQuery idQuery(QStringLiteral("SELECT max([ID]) FROM [PLCBackup]"));
        return idQuery.next() ? idQuery.value(0).toInt() : 0;
    };

    // The floor: the reload as the tab does it, without a tab.
    auto reloadWithoutTab = [&] {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuSeconds();
        for (PLCStructure* s : structures)
            s->setLastUpdate(QDateTime());
        for (PLCStructure* s : structures)
            s->setUpdatePriority(PLCStructure::High);
        serveUntil(AllLoaded{structures});
        return Round{t.nsecsElapsed() / 1e9, threadCpuSeconds() - cpu};
    };
    window.openPLCTab(plc);
    PLCWidget* tab = tabOf(window, plc);
    if (!tab)
        return false;
    serveUntil([tab] { return !tab->initProgress(); });
    auto reloadWithTab = [&] {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuSeconds();
        tab->reloadParamsAndStates();
        serveUntil([tab] { return !tab->initProgress(); });
        return Round{t.nsecsElapsed() / 1e9, threadCpuSeconds() - cpu};
    };
    // Switching the comparison on as the window does; the backup is loaded
    // first (timed on its own).
    auto compareOn = [&](int backupId, double* backupLoad, double* cpu) {
        QElapsedTimer t;
        t.start();
        auto* backup = new PLCDb;
        if (!backup->loadFromBackup(backupId, plc->authorization(), nullptr)) {
            std::fprintf(stderr, "bench_devicetab: loading the backup failed, lastError %d\n", backup->lastError());
            delete backup;
            return -1.0;
        }
        backup->applyLocale(plc->locale());
        *backupLoad = t.nsecsElapsed() / 1e9;
        PLCWidget::resetItemColors(tab->statesRootItem);
        t.restart();
        const double cpu0 = threadCpuSeconds();
        plc->setCompareToPLC(backup, Enums::ClassState);
        QCoreApplication::processEvents();
        const double on = t.nsecsElapsed() / 1e9;
        *cpu = threadCpuSeconds() - cpu0;
        PLCWidget::resetItemColors(tab->statesRootItem);
        plc->setCompareToPLC(nullptr, Enums::ClassState);
        QCoreApplication::processEvents();
        return on;
    };

    // Alternating rounds; once its bar is gone the tab no longer follows the
    // structures, so the rounds without a tab see none.
    reloadWithoutTab(); // warm-up
    reloadWithTab();
    std::vector<double> floors, loads, floorCpu, loadCpu, changes, changesCpu, compares, comparesCpu, backupLoads;
    for (int round = 0; round < rounds; ++round) {
        const Round without = reloadWithoutTab();
        const Round with = reloadWithTab();
        if (!changeValues(layout, sim.engine(), count, round + 1, &error)) {
            std::fprintf(stderr, "bench_devicetab: %s\n", qPrintable(error));
            return false;
        }
        const Round changed = reloadWithTab();
        const int backupId = createBackup();
        if (!backupId)
            return false;
        double backupLoad = 0;
        double onCpu = 0;
        const double on = compareOn(backupId, &backupLoad, &onCpu);
        if (on < 0)
            return false;
        floors.push_back(without.wall);
        loads.push_back(with.wall);
        floorCpu.push_back(without.cpu);
        loadCpu.push_back(with.cpu);
        changes.push_back(changed.wall);
        changesCpu.push_back(changed.cpu);
        compares.push_back(on);
        comparesCpu.push_back(onCpu);
        backupLoads.push_back(backupLoad);
        std::printf("round %d: without tab %.1f ms (GUI thread CPU %.1f ms), with tab %.1f ms (%.1f ms); "
                    "values changed %.1f ms (%.1f ms); comparison on %.1f ms (%.1f ms; backup loaded in %.1f ms)\n",
                    round + 1, without.wall * 1e3, without.cpu * 1e3, with.wall * 1e3, with.cpu * 1e3,
                    changed.wall * 1e3, changed.cpu * 1e3, on * 1e3, onCpu * 1e3, backupLoad * 1e3);
    }
    result->floor = bench::median(floors);
    result->load = bench::median(loads);
    result->floorCpu = bench::median(floorCpu);
    result->loadCpu = bench::median(loadCpu);
    result->changed = best(changes);
    result->changedCpu = best(changesCpu);
    result->compareOn = best(compares);
    result->compareOnCpu = best(comparesCpu);
    result->backupLoad = best(backupLoads);
    std::printf("reload of %d structures: with the tab %.1f ms, without %.1f ms (medians)\n", result->structures,
                result->load * 1e3, result->floor * 1e3);
    std::printf("GUI thread CPU: with the tab %.1f ms, without %.1f ms (medians)\n", result->loadCpu * 1e3,
                result->floorCpu * 1e3);
    std::printf("ratio with tab / without: %.2f (goal <= 1.2)\n", result->load / result->floor);
    std::printf("best rounds: reload with every value changed, tab open: %.1f ms (GUI thread CPU %.1f ms); "
                "comparison on: %.1f ms (%.1f ms; backup loaded in %.1f ms)\n",
                result->changed * 1e3, result->changedCpu * 1e3, result->compareOn * 1e3,
                result->compareOnCpu * 1e3, result->backupLoad * 1e3);

    tab->close();
    QCoreApplication::processEvents();
    return true;
}

void printConnects(const ConnectResult (&connects)[3], int rounds)
{
    std::printf("\nconnecting, the device tab opened, until loaded (median of %d; best):\n", rounds);
    for (const ConnectResult& c : connects) {
        std::printf("  %5d structures: connect %.1f ms (%.1f), longest GUI stall %.1f ms (%.1f): "
                    "stall / connect %.2f (%.2f)\n",
                    c.structures, bench::median(c.connects) * 1e3, best(c.connects) * 1e3,
                    bench::median(c.stalls) * 1e3, best(c.stalls) * 1e3,
                    bench::median(c.stalls) / bench::median(c.connects), best(c.stalls) / best(c.connects));
    }
    for (const ConnectResult& c : connects) {
        std::printf("  %5d states in the shown folder: idle longest GUI stall %.1f ms, %.2f values per state and "
                    "second (at most 10); reload %.1f ms, longest GUI stall %.1f ms\n",
                    c.structures - 3, c.idleStall, c.valuesPerSecond, c.reload, c.reloadStall);
    }
    const ConnectResult& largest = connects[2];
    std::printf("longest GUI stall / connect at %d structures: %.2f median (goal <= 0.25); "
                "growth of the stall per doubling %.2f, %.2f\n",
                largest.structures, bench::median(largest.stalls) / bench::median(largest.connects),
                bench::median(connects[1].stalls) / bench::median(connects[0].stalls),
                bench::median(connects[2].stalls) / bench::median(connects[1].stalls));
}

int run(int argc, char** argv)
{
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::WARN_INT);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 4000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const bool connectOnly = argc > 3 && QByteArray(argv[3]) == "connect";
    if (count <= 0 || rounds <= 0 || (argc > 3 && !connectOnly)) {
        std::fprintf(stderr, "usage: bench_devicetab [structures] [rounds] [connect]\n");
        return 2;
    }

    MainWindow window;
    ConnectResult connects[3];
    for (int i = 0; i < 3; ++i) {
        if (!runConnect(window, count << i, kConnectVersionFiles[i], rounds, &connects[i]))
            return 1;
    }
    if (connectOnly) {
        printConnects(connects, rounds);
        return 0;
    }
    SizeResult small, large;
    if (!runSize(window, count, kVersionFiles[0], rounds, &small)
        || !runSize(window, 2 * count, kVersionFiles[1], rounds, &large))
        return 1;

    printConnects(connects, rounds);
    std::printf("\nsummary, %d and %d structures:\n", small.structures, large.structures);
    std::printf("connect with first load: %.1f ms, %.1f ms: growth %.2f per doubling\n", small.connect * 1e3,
                large.connect * 1e3, large.connect / small.connect);
    std::printf("reload with changed values, tab open: %.1f ms, %.1f ms: growth %.2f per doubling (goal <= 2.5); "
                "GUI thread CPU %.1f ms, %.1f ms: growth %.2f\n",
                small.changed * 1e3, large.changed * 1e3, large.changed / small.changed, small.changedCpu * 1e3,
                large.changedCpu * 1e3, large.changedCpu / small.changedCpu);
    std::printf("comparison on, tab open: %.1f ms, %.1f ms: growth %.2f per doubling (goal <= 2.5); "
                "GUI thread CPU %.1f ms, %.1f ms: growth %.2f\n",
                small.compareOn * 1e3, large.compareOn * 1e3, large.compareOn / small.compareOn,
                small.compareOnCpu * 1e3, large.compareOnCpu * 1e3, large.compareOnCpu / small.compareOnCpu);
    std::printf("comparison on at %d structures: %.1f ms\n", large.structures, large.compareOn * 1e3);
    std::printf("backup loaded for the comparison: %.1f ms, %.1f ms: growth %.2f per doubling\n",
                small.backupLoad * 1e3, large.backupLoad * 1e3, large.backupLoad / small.backupLoad);
    std::printf("comparison on / reload with changed values at %d structures: %.2f (goal <= 2)\n", small.structures,
                small.compareOn / small.changed);
    std::printf("ratio with tab / without (identical values): %.2f at %d, %.2f at %d (goal <= 1.2)\n",
                small.load / small.floor, small.structures, large.load / large.floor, large.structures);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does: no look at the time-zone file on every clock
    // conversion.
    cacheLocalTimeZone();
    return KelmarisTest::runAppTest(argc, argv, run);
}
