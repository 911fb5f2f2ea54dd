#include "CrashReport.h"
#include "Helpers.h"
#include "ProgramVersion.h"
#include "RunApplication.h"
#include "VerStamp.h"

int main(int argc, char* argv[])
{
    // The main thread runs under the crash handlers from here on: a crash is
    // reported as "Module: Kelmaris, Function: main" before the process dies.
    installCrashHandlers("Kelmaris");
    cacheLocalTimeZone();
    VerStamp::registerProgram(programVersionItems());
    return runApplication(argc, argv);
}
