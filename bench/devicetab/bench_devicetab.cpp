// Times the full reload of a controller of 5,000 states with its device tab
// open, until the tab's load bar is gone, against the floor measured in the
// same run: the same reload of the same connected controller without a tab,
// until every structure holds a value again, in alternating rounds. Prints
// both (with the GUI thread's CPU time of each) and the ratio; the
// goal is 1.2 or less (the tab keeps a running count of the loaded
// structures, so following the load costs little beside the reads).
//
//   bench_devicetab [structures] [rounds]

#include "../common/BenchSupport.h"

#include "AppTestMain.h"
#include "Helpers.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCStructure.h"
#include "PLCWidget.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#include <log4qt/logger.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

const char* const kVersionFile = "09000101"; // software 09.00.01, revision 01
constexpr int FolderSize = 100;

// Name, serial number and one password as parameters, then `count` states of
// mixed sizes in folders of FolderSize under the state root.
QByteArray definitionFile(int count)
{
    QByteArray xml = bench::definitionFileHead(count, kVersionFile, true);
    xml += "<MENU>\n<ITEM class=\"ClassParams\"><TITLE lang=\"cs\">Parametry</TITLE>"
           "<ITEM data=\"PAR_NAME\"/><ITEM data=\"PAR_SERIAL\"/><ITEM data=\"PSW_USER\"/></ITEM>\n";
    xml += "<ITEM class=\"ClassState\"><TITLE lang=\"cs\">Stavy</TITLE>\n";
    for (int i = 0; i < count; ++i) {
        if (i % FolderSize == 0)
            xml += QStringLiteral("<ITEM><TITLE lang=\"cs\">Skupina %1</TITLE>").arg(i / FolderSize).toUtf8();
        xml += QStringLiteral("<ITEM data=\"S%1\"/>").arg(i).toUtf8();
        if (i % FolderSize == FolderSize - 1 || i == count - 1)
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

int run(int argc, char** argv)
{
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::WARN_INT);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_devicetab [structures] [rounds]\n");
        return 2;
    }

    QTemporaryDir work;
    PlcSimulator sim;
    PlcSimDefLayout layout;
    QString error;
    if (!work.isValid() || !sim.start() || !layout.load(definitionFile(count), &error)
        || !layout.installOnSdCard(work.filePath(QStringLiteral("sd")), &error)
        || !bench::setBenchIdentity(layout, sim.engine(), QStringLiteral("1"), &error)) {
        std::fprintf(stderr, "bench_devicetab: cannot set up the simulator: %s\n", qPrintable(error));
        return 1;
    }
    sim.engine().setSdCardDir(work.filePath(QStringLiteral("sd")));
    sim.engine().setRequestLogLimit(0);

    MainWindow window;
    auto* plc = new PLCDb;
    QElapsedTimer connectTimer;
    connectTimer.start();
    if (!plc->connectEpsNet(Enums::aut_User, QStringLiteral("1"), QStringLiteral("127.0.0.1"), sim.port(), 5000,
                            false, true)) {
        std::fprintf(stderr, "bench_devicetab: connect failed, lastError %d\n", plc->lastError());
        delete plc;
        return 1;
    }
    const QList<PLCStructure*> structures = plc->structures();
    serveUntil(AllLoaded{structures});
    std::printf("structures: %d, connect with first load: %.1f ms\n", int(structures.size()),
                connectTimer.nsecsElapsed() / 1e6);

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
    auto* tab = window.findChild<PLCWidget*>();
    if (!tab) {
        std::fprintf(stderr, "bench_devicetab: no device tab\n");
        return 1;
    }
    serveUntil([tab] { return !tab->initProgress(); });
    auto reloadWithTab = [&] {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuSeconds();
        tab->reloadParamsAndStates();
        serveUntil([tab] { return !tab->initProgress(); });
        return Round{t.nsecsElapsed() / 1e9, threadCpuSeconds() - cpu};
    };

    // Alternating rounds; once its bar is gone the tab no longer follows the
    // structures, so the rounds without a tab see none.
    reloadWithoutTab(); // warm-up
    reloadWithTab();
    std::vector<double> floors, loads, floorCpu, loadCpu;
    for (int round = 0; round < rounds; ++round) {
        const Round without = reloadWithoutTab();
        const Round with = reloadWithTab();
        floors.push_back(without.wall);
        loads.push_back(with.wall);
        floorCpu.push_back(without.cpu);
        loadCpu.push_back(with.cpu);
        std::printf("round %d: without tab %.1f ms (GUI thread CPU %.1f ms), with tab %.1f ms (%.1f ms)\n",
                    round + 1, without.wall * 1e3, without.cpu * 1e3, with.wall * 1e3, with.cpu * 1e3);
    }
    const double floor = bench::median(floors);
    const double load = bench::median(loads);
    std::printf("reload of %d structures: with the tab %.1f ms, without %.1f ms (medians)\n", int(structures.size()),
                load * 1e3, floor * 1e3);
    std::printf("GUI thread CPU: with the tab %.1f ms, without %.1f ms (medians)\n", bench::median(loadCpu) * 1e3,
                bench::median(floorCpu) * 1e3);
    std::printf("ratio with tab / without: %.2f (goal <= 1.2)\n", load / floor);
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
