// The quiet version check at start-up against the simulator's web store: the
// status-bar notice only for a valid, newer version; nothing without an
// address.

#include "AppSettings.h"
#include "AppTestMain.h"
#include "MainWindow.h"
#include "PLCDefFile.h"
#include "PlcSimWebStore.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStatusBar>
#include <QtTest>

namespace {

constexpr int WatchdogMs = 60000;
const QString kVersionPath = QStringLiteral("/KelmarisUpdate/KelmarisVer.txt");

QLabel* notice(MainWindow& w)
{
    return w.statusBar()->findChild<QLabel*>(QStringLiteral("UpdateAvailable"));
}

} // namespace

class TestAppUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quietCheck_data();
    void quietCheck();
    void noAddressNoRequest();
    void settingsAddress();

private:
    PlcSimWebStore mStore;
};

void TestAppUpdate::initTestCase()
{
    QVERIFY(mStore.listen());
}

void TestAppUpdate::init()
{
    mStore.clearResponses();
    mStore.clearRequests();
    appSettings.clear();
    qputenv("KELMARIS_UPDATE_URL", QStringLiteral("http://127.0.0.1:%1").arg(mStore.port()).toLatin1());
}

void TestAppUpdate::cleanup()
{
    qunsetenv("KELMARIS_UPDATE_URL");
}

void TestAppUpdate::quietCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("shown");
    QTest::newRow("same version") << 200 << QByteArray("1.1.0.1") << false;
    QTest::newRow("newer") << 200 << QByteArray("1.1.0.2") << true;
    QTest::newRow("newer major") << 200 << QByteArray("2.0.0.0") << true;
    QTest::newRow("older") << 200 << QByteArray("1.0.9.9") << false;
    QTest::newRow("three parts") << 200 << QByteArray("1.1.2") << false;
    QTest::newRow("not a number") << 200 << QByteArray("1.1.x.2") << false;
    QTest::newRow("empty") << 200 << QByteArray() << false;
    QTest::newRow("not found") << 404 << QByteArray("1.1.0.2") << false;
}

void TestAppUpdate::quietCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, shown);
    mStore.setResponse(kVersionPath, status, body);

    MainWindow w;
    // Answered and handled: the reply is gone again.
    QTRY_VERIFY_WITH_TIMEOUT(!mStore.requests().isEmpty() && w.findChild<QNetworkAccessManager*>() &&
                                 w.findChildren<QNetworkReply*>().isEmpty(),
                             WatchdogMs);
    QCOMPARE(mStore.requests(), QStringList({kVersionPath}));
    QCOMPARE(bool(notice(w)), shown);
    if (shown) {
        QCOMPARE(notice(w)->text(), QStringLiteral("Je k dispozici aktualizace aplikace"));
        QCOMPARE(notice(w)->width(), 200);
        QCOMPARE(notice(w)->toolTip(),
                 QStringLiteral("<p>Nová verze aplikace Kelmaris je připravena k aktualizaci.</br><center>Aktuální "
                                "verze: 1.1.0.1</center><center>Nová verze: <b>%1</b></center>")
                     .arg(QString::fromLatin1(body)));
    }
}

void TestAppUpdate::noAddressNoRequest()
{
    qunsetenv("KELMARIS_UPDATE_URL");
    mStore.setResponse(kVersionPath, 200, "9.9.9.9");
    MainWindow w;
    QTest::qWait(500);
    QVERIFY(!w.findChild<QNetworkAccessManager*>());
    QVERIFY(mStore.requests().isEmpty());
    QVERIFY(MainWindow::updateBaseUrl().isEmpty());
}

// Without the variable the setting gives the address; the definition-file
// store's address comes from its own setting.
void TestAppUpdate::settingsAddress()
{
    qunsetenv("KELMARIS_UPDATE_URL");
    appSettings.setValue(QStringLiteral("updateUrl"), QStringLiteral("http://127.0.0.1:%1/").arg(mStore.port()));
    appSettings.setValue(QStringLiteral("defFilesUrl"), mStore.baseUrl());
    QCOMPARE(MainWindow::updateBaseUrl(), QStringLiteral("http://127.0.0.1:%1/KelmarisUpdate/").arg(mStore.port()));
    mStore.setResponse(kVersionPath, 200, "1.2.0.0");
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(notice(w), WatchdogMs);
    QCOMPARE(PLCDefFile::webUrl(), mStore.baseUrl());
}

KELMARIS_APP_TEST_MAIN(TestAppUpdate)
#include "tst_appupdate.moc"
