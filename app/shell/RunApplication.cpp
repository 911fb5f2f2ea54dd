#include "RunApplication.h"

#include "AppLocations.h"
#include "DBSubquery.h"
#include "KelmarisApp.h"
#include "MainWindow.h"
#include "ModelMetaTypes.h"
#include "PLCMonitoringBacklog.h"
#include "ShutdownSignals.h"

#include <log4qt/logger.h>


#include <cstdio>
#include <stdexcept>

void registerApplicationMetaTypes()
{
    qRegisterMetaType<DBSubquery*>("DBSubquery*");
    registerModelMetaTypes();
}

int runApplication(int& argc, char** argv)
{
    registerApplicationMetaTypes();
    try {
        KelmarisApp app(argc, argv);
        // Installed first: a SIGTERM during a long start-up still ends the
        // program normally once the window is up.
        ShutdownSignals shutdown;
        if (!app.init()) {
            std::fprintf(stderr, "Kelmaris did not start; the log is %s\n", qPrintable(AppLocations::logFile()));
            return -1;
        }
        int exitCode = 0;
        int exitWaitMs = 0;
        {
            MainWindow window;
            shutdown.setWindow(&window);
            window.show();
            Log4Qt::Logger::logger("KelmarisApp")->debug("The main window is shown.");
            exitCode = app.exec();
            exitWaitMs = window.exitWaitMs();
        }
        // The rows of the stopped monitorings, stored by their workers, or
        // reported: nothing goes without a word.
        const qint64 lost = PLCMonitoringBacklog::instance()->finishShutdown(exitWaitMs);
        if (lost > 0) {
            Log4Qt::Logger::logger("KelmarisApp")->error("%1 monitoring rows were not stored.", QString::number(lost));
            std::fprintf(stderr, "Kelmaris: %lld monitoring rows were not stored.\n", static_cast<long long>(lost));
            if (exitCode == 0)
                exitCode = 1;
        }
        return exitCode;
    } catch (const std::exception& e) {
        Log4Qt::Logger::rootLogger()->fatal("Exception: %1", QString::fromLocal8Bit(e.what()));
        throw std::runtime_error(e.what());
    }
}
