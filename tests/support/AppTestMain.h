#pragma once

// KELMARIS_APP_TEST_MAIN(TestClass): the main of a QtTest program that runs
// its test class inside the real application object (KelmarisApp) after a
// successful init(), on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. Link kelmaris_apptestsupport.
//
// Every run gets a fresh sandbox: a temporary directory holding the data
// directory (KELMARIS_DATA_DIR: database, log, definition files) and the
// settings (XDG_CONFIG_HOME), removed afterwards. Because the settings object
// is made before main runs, the program starts itself once more inside the
// sandbox when it is not in one yet. A failed init() fails the run before any
// test. The shipped files come from KELMARIS_SHARE_DIR (set by CTest) or the
// build tree's share/kelmaris.

#include <QtTest>

#include <functional>

namespace KelmarisTest {

// The sandbox of this run; empty outside one.
QString sandboxDir();

int runAppTest(int argc, char** argv, const std::function<int(int, char**)>& runTests);

} // namespace KelmarisTest

#define KELMARIS_APP_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        return KelmarisTest::runAppTest(argc, argv, [](int testArgc, char** testArgv) {                    \
            TestClass test;                                                                                \
            QTEST_SET_MAIN_SOURCE_PATH                                                                     \
            return QTest::qExec(&test, testArgc, testArgv);                                                \
        });                                                                                                \
    }
