// A termination signal while the monitoring's first start waits for the
// first values of a controller that does not answer: the wait ends at once,
// the window closes well within the signal's bound, no failure is shown (a
// box would keep the program alive), the log says the start was ended by the
// shutdown, and no run is left behind.

#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "EventLoopWait.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCStrState.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "PromptRecorder.h"
#include "ShutdownSignals.h"
#include "SimulatorConnect.h"
#include "SqlTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kServicePassword = QStringLiteral("2222");

} // namespace

class TestWindowStartSignal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalWhileFirstStartWaits();

private:
    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<MainWindow> mWindow;
    PLCDb* mPlc = nullptr;
};

void TestWindowStartSignal::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installNamedDemo(mLayout, mSim.engine(), mSdCard.path(), QStringLiteral("Demo TQ"), QStringLiteral("SN-7"),
                              kServicePassword, &error),
             qPrintable(error));
}

void TestWindowStartSignal::init()
{
    mWindow = std::make_unique<MainWindow>();
    mPlc = connectServiceToSimulator(mSim.port(), kServicePassword, 5000);
    QVERIFY(mPlc);
    mWindow->openPLCTab(mPlc);
    mWindow->show();
}

void TestWindowStartSignal::cleanup()
{
    mSim.engine().clearFaults();
    mWindow.reset();
    EventLoopWait::resetShutdown();
    mPlc = nullptr;
    PLCMonitoringBacklog::instance()->finishShutdown(0);
}

void TestWindowStartSignal::signalWhileFirstStartWaits()
{
    QPointer<PLCMonitoringDb> m = mPlc->createMonitoring(QStringLiteral("Signalled"), QString());
    for (const PlcSimDefLayout::Structure& s : mLayout.structures()) {
        if (s.type != QLatin1String("TS_REAL"))
            continue;
        PLCStrState* original = mPlc->stateByName(s.name);
        QVERIFY(original);
        PLCStructure* copy = PLCStructure::create(original->type(), mPlc);
        *copy = *original;
        QVERIFY(m->addParamState(copy));
        break;
    }
    const int runs = SqlTest::count(QStringLiteral("PLCMonitoring"));
    // Far longer than the signal's bound.
    m->setStartTimeout(60000);
    mSim.engine().addPersistentFault(PlcSimFault(PlcSimFault::NoAnswer));

    ShutdownSignals shutdown;
    shutdown.setWindow(mWindow.get());
    LogCapture log;
    QElapsedTimer clock;
    {
        // Nothing may be asked: a failure box would keep the program alive.
        PromptRecorder prompts;
        QTimer::singleShot(500, [&clock] {
            clock.start();
            ::raise(SIGTERM);
        });
        mWindow->onPLCStartMonitoring();
        QTRY_VERIFY_WITH_TIMEOUT(!mWindow->isVisible(), 10000);
    }
    QCOMPARE(shutdown.lastSignal(), SIGTERM);
    QVERIFY2(clock.elapsed() < MainWindow::SignalExitWaitMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(log.contains(QStringLiteral("The first start of the monitoring \"Signalled\" was ended by the shutdown.")));
    QVERIFY(m);
    QVERIFY(!m->running());
    QCOMPARE(m->dbId(), 0);
    QCOMPARE(SqlTest::count(QStringLiteral("PLCMonitoring")), runs);
}

KELMARIS_APP_TEST_MAIN(TestWindowStartSignal)
#include "tst_windowstartsignal.moc"
