/*
 * Runs a test program's tests with a live KelmarisApp in a temporary directory of their own. The
 * process passes through runAppTest() twice: first to make the directory, export its paths and
 * exec itself, then, with kSandboxVar set, to build the application and call runTests.
 */
#include "AppTestMain.h"

#include "KelmarisApp.h"
#include "ProgramVersion.h"
#include "RunApplication.h"
#include "VerStamp.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const char kSandboxVar[] = "KELMARIS_TEST_SANDBOX";

// Makes a sandbox and runs this program again inside it; returns only when
// that fails.
int reenterInSandbox(char** argv)
{
    // mkdtemp() overwrites the six X's in this buffer, so afterwards pattern holds the real
    // directory name.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kelmaris-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("kelmaris test: mkdtemp");
        return 1;
    }
    const QByteArray root = pattern;
    ::setenv(kSandboxVar, root.constData(), 1);
    ::setenv("KELMARIS_DATA_DIR", (root + "/data").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("kelmaris test: execv");
    return 1;
}

} // namespace

namespace KelmarisTest {

QString sandboxDir()
{
    return qEnvironmentVariable(kSandboxVar);
}

int runAppTest(int argc, char** argv, const std::function<int(int, char**)>& runTests)
{
    if (sandboxDir().isEmpty())
        return reenterInSandbox(argv);

    // Only defaults: a platform or share directory already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KELMARIS_SHARE_DIR"))
        qputenv("KELMARIS_SHARE_DIR", QByteArray(KELMARIS_TEST_SHARE_DIR));

    VerStamp::registerProgram(programVersionItems());
    registerApplicationMetaTypes();
    // Stays 1 when init() fails, so that run reports failure and keeps its sandbox.
    int result = 1;
    {
        // The inner scope destroys the application before its directory is removed below.
        KelmarisApp app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        if (app.init()) {
            result = runTests(argc, argv);
        } else {
            std::fprintf(stderr, "FAIL: the application's init() failed; its log is in %s\n",
                         qPrintable(sandboxDir()));
        }
    }
    // The sandbox stays when the run failed, for a look at the log.
    if (result == 0)
        QDir(sandboxDir()).removeRecursively();
    return result;
}

} // namespace KelmarisTest
