#include "EventLoopPacer.h"
#include "EventLoopWait.h"
#include "LogCapture.h"
#include "Helpers.h"
#include "KelmarisVersion.h"
#include "VerStamp.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Made independently of this code, with Python's zlib:
//   comp = struct.pack('>I', len(data)) + zlib.compress(data, 9)
//   bytes(rol8(b, (i + 1) % 8) for i, b in enumerate(comp))
const char kGoldenPlain[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KELMARIS device=\"0A1F\" version=\"1\" "
    "fileName=\"01020304\">P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd "
    "k\xc5\xaf\xc5\x88</KELMARIS>\n";
const char kGoldenScrambledHex[] =
    "000000880fb6d9b15f236e1505d2962a9d337e3baa8c6a33a04942dc69b3a7c9"
    "992dbd554143b8d36b41957b7cacf876ebc7abc05e032b4892b45ec4c96daa32"
    "e0d0a33548b454a4215acc395de54c0b25cca103460c1b30a2ca588347fc78da"
    "39331db0a2a377cb52f4d543f73d246fed87eda03bd1eb1fdbc28e78339ae305"
    "00ceb5f26e";

// The scrambling step alone, for crafting blocks: byte i rotated left by (i + 1) mod 8.
QByteArray scramble(QByteArray block)
{
    for (int i = 0; i < block.size(); ++i) {
        const unsigned k = unsigned(i + 1) % 8;
        const quint8 b = quint8(block[i]);
        block[i] = char(k ? quint8((b << k) | (b >> (8 - k))) : b);
    }
    return block;
}

// A compressed block whose length field claims `claimed` bytes.
QByteArray withClaim(const QByteArray& data, quint32 claimed)
{
    QByteArray block = qCompress(data, 9);
    qToBigEndian(claimed, block.data());
    return block;
}


// An HTTP server on 127.0.0.1 that answers after `delayMs`, or never when negative.
class SlowHttpServer : public QTcpServer
{
public:
    explicit SlowHttpServer(int delayMs) : mDelay(delayMs) { listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        if (mDelay < 0)
            return;
        QTimer::singleShot(mDelay, socket, [socket] {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    }

private:
    int mDelay;
};

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Version stamp
    void compareVersions_data();
    void compareVersions();
    void buildAndPrintVersions();
    void productVersionItems_data();
    void productVersionItems();
    void programVersion();

    // Bits, rounding, text width
    void bits_data();
    void bits();
    void round_data();
    void round();
    void textWidthLines();

    // Network wait and cursor
    void waitEarly();
    void waitLate();
    void waitAlreadyFinished();
    void waitCursorDoesNotNest();

    // Waiting for a condition with the event loop turning
    void conditionWait_data();
    void conditionWait();
    void workAfterWaits();
    void shutdownEndsWaits();
    void pacerDefersWork();

    void osVersionCached();

    // Definition-file scrambling
    void decryptGolden();
    void roundTrip_data();
    void roundTrip();
    void badBlocks_data();
    void badBlocks();
    void bombUnderTheDefaultCap();

private:
    QNetworkAccessManager* mNam = nullptr;
};

void TestUtils::initTestCase()
{
    mNam = new QNetworkAccessManager(this);
    mNam->setProxy(QNetworkProxy::NoProxy);
}

void TestUtils::cleanup()
{
    // A check that fails before its test resets the shutdown leaves none
    // for the tests after it.
    EventLoopWait::resetShutdown();
}

void TestUtils::compareVersions_data()
{
    QTest::addColumn<QVector<int>>("a");
    QTest::addColumn<QVector<int>>("b");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("result");
    QTest::newRow("last part smaller") << QVector<int>{1, 2, 3, 4} << QVector<int>{1, 2, 3, 5} << 4 << -1;
    QTest::newRow("last part not compared") << QVector<int>{1, 2, 3, 4} << QVector<int>{1, 2, 3, 5} << 3 << 0;
    QTest::newRow("last part larger") << QVector<int>{1, 2, 3, 5} << QVector<int>{1, 2, 3, 4} << 4 << 1;
    QTest::newRow("major decides") << QVector<int>{2, 0, 0, 0} << QVector<int>{1, 9, 9, 9} << 4 << 1;
    QTest::newRow("equal") << QVector<int>{1, 1, 0, 1} << QVector<int>{1, 1, 0, 1} << 4 << 0;
    QTest::newRow("count 0") << QVector<int>{1, 0, 0, 0} << QVector<int>{2, 0, 0, 0} << 0 << 0;
    QTest::newRow("signed") << QVector<int>{-1, 0, 0, 0} << QVector<int>{0, 0, 0, 0} << 4 << -1;
}

void TestUtils::compareVersions()
{
    QFETCH(QVector<int>, a);
    QFETCH(QVector<int>, b);
    QFETCH(int, count);
    QFETCH(int, result);
    QCOMPARE(VerStamp::CmpProductVersion(a.constData(), b.constData(), count), result);
}

void TestUtils::buildAndPrintVersions()
{
    int v[4] = {9, 9, 9, 9};
    QCOMPARE(VerStamp::CreateVer(0, 0, 4, 2, v), v);
    QCOMPARE(VerStamp::VersionToString(v), QStringLiteral("0.0.4.2"));
    QCOMPARE(VerStamp::VersionToString(VerStamp::CreateVer(10, 20, 30, 40, v)), QStringLiteral("10.20.30.40"));
}

void TestUtils::productVersionItems_data()
{
    QTest::addColumn<QByteArray>("productVersion");
    QTest::addColumn<QVector<int>>("parts");
    QTest::newRow("four parts") << QByteArray("1.2.3.4") << QVector<int>{1, 2, 3, 4};
    QTest::newRow("blank inside a part") << QByteArray("1.2.3 4.5") << QVector<int>{1, 2, 0, 5};
    QTest::newRow("two parts") << QByteArray("1.1") << QVector<int>{1, 1, 0, 0};
    QTest::newRow("empty parts") << QByteArray("1..3") << QVector<int>{1, 0, 3, 0};
    QTest::newRow("more than four") << QByteArray("1.2.3.4.5") << QVector<int>{1, 2, 3, 4};
    QTest::newRow("empty") << QByteArray() << QVector<int>{0, 0, 0, 0};
}

// The items a program registers for itself are what Load() reads; a missing item
// is an empty text, never null.
void TestUtils::productVersionItems()
{
    QFETCH(QByteArray, productVersion);
    QFETCH(QVector<int>, parts);
    VerStamp::registerProgram({{"ProductName", "Kelmaris"}, {"ProductVersion", productVersion}});
    VerStamp stamp;
    QCOMPARE(stamp.Load(), 1);
    int v[4] = {-7, -7, -7, -7};
    stamp.GetProductVersion(v);
    QCOMPARE(QVector<int>(v, v + 4), parts);
    QCOMPARE(QByteArray(stamp.GetItem("ProductName")), QByteArray("Kelmaris"));
    QVERIFY(stamp.GetItem("LegalCopyright") != nullptr);
    QCOMPARE(QString::fromLocal8Bit(stamp.GetItem("LegalCopyright")), QString());

    // Another program's file has no resource here.
    VerStamp other;
    QCOMPARE(other.Load("/bin/sh"), 0);
    QCOMPARE(other.Load(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toLocal8Bit().constData()), 1);
}

// The database upgrade compares against exactly this version.
void TestUtils::programVersion()
{
    VerStamp::registerProgram({{"ProductName", KELMARIS_PRODUCT_NAME},
                               {"CompanyName", KELMARIS_COMPANY_NAME},
                               {"ProductVersion", KELMARIS_PRODUCT_VERSION}});
    VerStamp stamp;
    QCOMPARE(stamp.Load(), 1);
    int v[4];
    stamp.GetProductVersion(v);
    int expected[4];
    QCOMPARE(VerStamp::CmpProductVersion(v, VerStamp::CreateVer(1, 1, 0, 1, expected), 4), 0);
    QCOMPARE(QByteArray(stamp.GetItem("ProductName")), QByteArray("Kelmaris"));
    QCOMPARE(QByteArray(stamp.GetItem("CompanyName")), QByteArray("Talvex"));
}

void TestUtils::bits_data()
{
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<uint>("afterSet");
    QTest::addColumn<uint>("afterClear");
    QTest::newRow("bit 0") << 1u << 0 << true << 1u << 0u;
    QTest::newRow("bit 31 alone") << 0x80000000u << 31 << true << 0x80000000u << 0u;
    QTest::newRow("bit 30 of top bit") << 0x80000000u << 30 << false << 0xC0000000u << 0x80000000u;
    QTest::newRow("bit 32 is bit 0") << 1u << 32 << true << 1u << 0u;
    QTest::newRow("bit 32 of top bit") << 0x80000000u << 32 << false << 0x80000001u << 0x80000000u;
    QTest::newRow("bit 63 is bit 31") << 0x80000000u << 63 << true << 0x80000000u << 0u;
    QTest::newRow("bit 255") << 0xFFFFFFFFu << 255 << true << 0xFFFFFFFFu << 0x7FFFFFFFu;
    QTest::newRow("clear bit stays clear") << 0x0000F0F0u << 0 << false << 0x0000F0F1u << 0x0000F0F0u;
}

void TestUtils::bits()
{
    QFETCH(uint, value);
    QFETCH(int, bit);
    QFETCH(bool, isSet);
    QFETCH(uint, afterSet);
    QFETCH(uint, afterClear);
    const auto b = static_cast<unsigned char>(bit);
    QCOMPARE(getBit(value, b), isSet);
    unsigned int v = value;
    setBit(v, b, true);
    QCOMPARE(v, afterSet);
    v = value;
    setBit(v, b, false);
    QCOMPARE(v, afterClear);
}

void TestUtils::round_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("result");
    QTest::newRow("two decimals") << 1.2345 << 2 << 1.23;
    QTest::newRow("whole number") << 3.14159 << 0 << 3.0;
    QTest::newRow("up") << 123.456 << 1 << 123.5;
    QTest::newRow("negative") << -7.891 << 2 << -7.89;
    QTest::newRow("binary value decides") << 2.675 << 2 << 2.67; // 2.67499999...
    QTest::newRow("more decimals than digits") << 5.0 << 3 << 5.0;
    QTest::newRow("tiny to zero") << 0.0004 << 3 << 0.0;
}

void TestUtils::round()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, result);
    QCOMPARE(::round(value, decimals), result);
}

void TestUtils::textWidthLines()
{
    QLabel label;
    const QString shortText = QStringLiteral("Teplota vratné vody");
    const int natural = int(QFontMetricsF(label.font(), &label).horizontalAdvance(shortText));
    QVERIFY(qAbs(textWidth(shortText, &label) - natural) <= 1);

    // Explicit line breaks: the widest line counts.
    const QString twoLines = QStringLiteral("a") + QChar(QChar::LineSeparator) + shortText;
    QCOMPARE(textWidth(twoLines, &label), textWidth(shortText, &label));

    // Wider than 1000 pixels: wrapped, and no line is wider than that.
    QString longText;
    while (QFontMetricsF(label.font(), &label).horizontalAdvance(longText) < 3000)
        longText += shortText + QLatin1Char(' ');
    const int wrapped = textWidth(longText, &label);
    QVERIFY(wrapped > natural);
    QVERIFY2(wrapped <= 1000, qPrintable(QString::number(wrapped)));

    QCOMPARE(textWidth(QString(), &label), 0);
    QCOMPARE(textWidth(shortText, nullptr), 0);
}

// The reply finishes long before the time-out: the wait ends with it.
void TestUtils::waitEarly()
{
    SlowHttpServer server(0);
    QVERIFY(server.isListening());
    std::unique_ptr<QNetworkReply> reply(mNam->get(QNetworkRequest(server.url())));
    QElapsedTimer clock;
    clock.start();
    waitForFinishing(reply.get(), 120000);
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("ok"));
    QVERIFY(clock.elapsed() < 60000);
}

// The server never answers: the wait ends at the time-out and leaves the reply
// running for the caller to abort.
void TestUtils::waitLate()
{
    SlowHttpServer server(-1);
    std::unique_ptr<QNetworkReply> reply(mNam->get(QNetworkRequest(server.url())));
    QElapsedTimer clock;
    clock.start();
    waitForFinishing(reply.get(), 300);
    QVERIFY(clock.elapsed() >= 250); // coarse timers may fire a little early
    QVERIFY(!reply->isFinished());
    reply->abort();
    QVERIFY(reply->isFinished());
}

// A finished or null reply costs no wait at all (not the whole time-out).
void TestUtils::waitAlreadyFinished()
{
    SlowHttpServer server(0);
    std::unique_ptr<QNetworkReply> reply(mNam->get(QNetworkRequest(server.url())));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
    QElapsedTimer clock;
    clock.start();
    waitForFinishing(reply.get(), 100000);
    waitForFinishing(nullptr, 100000);
    QVERIFY(clock.elapsed() < 50000);
}

// The wait serves timers and queued calls while it runs, ends soon after the
// condition holds (whoever makes it hold), and at its bound when it never does.
void TestUtils::conditionWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("holds");
    QTest::newRow("a timer of the waiting thread") << "timer" << true;
    QTest::newRow("another thread") << "thread" << true;
    QTest::newRow("never") << "never" << false;
}

void TestUtils::conditionWait()
{
    QFETCH(QString, how);
    QFETCH(bool, holds);
    const int boundMs = holds ? 60000 : 300;
    std::atomic<bool> flag{false};
    std::thread other;
    if (how == QLatin1String("timer"))
        QTimer::singleShot(100, [&flag] { flag = true; });
    else if (how == QLatin1String("thread"))
        other = std::thread([&flag] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            flag = true;
        });
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start();
    QVERIFY(!EventLoopWait::active());
    bool activeInside = false;
    QTimer::singleShot(0, [&activeInside] { activeInside = EventLoopWait::active(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(EventLoopWait::until([&flag] { return flag.load(); }, boundMs), holds);
    const qint64 elapsed = clock.elapsed();
    if (other.joinable())
        other.join();
    QVERIFY(activeInside);
    QVERIFY(!EventLoopWait::active());
    // Served meanwhile: a blocked thread would have counted none.
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    if (holds)
        QVERIFY2(elapsed < boundMs / 2, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed >= boundMs - 20, qPrintable(QString::number(elapsed)));
}

// Work deferred during a wait runs from the event loop once the outermost
// wait has returned, never inside it; outside a wait it runs at once, and it
// is dropped with its context.
void TestUtils::workAfterWaits()
{
    QObject context;
    int runs = 0;
    EventLoopWait::afterWaits(&context, [&runs] { ++runs; });
    QCOMPARE(runs, 1);

    auto* gone = new QObject;
    bool innerDone = false;
    QTimer::singleShot(0, [&] {
        EventLoopWait::afterWaits(&context, [&runs] { ++runs; });
        EventLoopWait::afterWaits(gone, [&runs] { runs += 100; });
        delete gone;
        // A nested wait returning is not the end of the outer one.
        EventLoopWait::until([] { return false; }, 30);
        innerDone = true;
    });
    EventLoopWait::until([&innerDone] { return innerDone; }, 60000);
    QVERIFY(innerDone);
    // Nothing ran inside the waits; the one still wanted runs afterwards.
    QCOMPARE(runs, 1);
    QTRY_COMPARE(runs, 2);
    QTest::qWait(50);
    QCOMPARE(runs, 2);
}

// A shutdown ends a wait under way at once and every later one before it
// starts; the shutdown's own waits go on to their condition or bound.
void TestUtils::shutdownEndsWaits()
{
    QTimer::singleShot(50, [] { EventLoopWait::requestShutdown(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!EventLoopWait::until([] { return false; }, 60000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(EventLoopWait::shutdownRequested());

    clock.restart();
    QVERIFY(!EventLoopWait::until([] { return false; }, 60000));
    QVERIFY(clock.elapsed() < 1000);

    bool done = false;
    QTimer::singleShot(100, [&done] { done = true; });
    clock.restart();
    QVERIFY(EventLoopWait::until([&done] { return done; }, 60000, EventLoopWait::OnShutdown::Continue));
    QVERIFY(clock.elapsed() >= 90);
    clock.restart();
    QVERIFY(!EventLoopWait::until([] { return false; }, 200, EventLoopWait::OnShutdown::Continue));
    QVERIFY(clock.elapsed() >= 180);

    // Work run elsewhere goes on to its end: the shutdown only tells it,
    // once, so that it can cut itself short.
    std::atomic<bool> cut{false};
    int told = 0;
    bool ran = false;
    EventLoopWait::runElsewhere(
        [&] {
            while (!cut.load())
                QThread::msleep(5);
            ran = true;
        },
        [&] {
            ++told;
            cut.store(true);
        });
    QVERIFY(ran);
    QCOMPARE(told, 1);

    EventLoopWait::resetShutdown();
    QVERIFY(!EventLoopWait::shutdownRequested());
}

// Long work paced on the main thread serves timers and counts as a wait for
// its whole life: work deferred meanwhile runs once the pacer is gone, even
// between its turns. A pacer is no until(): waiting() stays false.
void TestUtils::pacerDefersWork()
{
    QObject context;
    int ticks = 0;
    int deferred = 0;
    bool waitingInside = true;
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        waitingInside = waitingInside && EventLoopWait::waiting();
        EventLoopWait::afterWaits(&context, [&deferred] { ++deferred; });
    });
    tick.start();
    {
        EventLoopPacer pacer(10);
        QVERIFY(EventLoopWait::active());
        // Works until the pacer has turned the loop a few times and the timer
        // was served in them: a loaded machine takes longer for that, it
        // does not turn less. The clock is only a watchdog.
        QElapsedTimer clock;
        clock.start();
        while ((pacer.turns() < 5 || ticks < 3) && clock.elapsed() < 30000)
            pacer.step();
        QVERIFY(pacer.turns() >= 5);
        tick.stop();
        QVERIFY(ticks >= 3);
        QCOMPARE(deferred, 0);
    }
    QVERIFY(!EventLoopWait::active());
    QVERIFY(!waitingInside);
    QTRY_COMPARE(deferred, ticks);
}

void TestUtils::waitCursorDoesNotNest()
{
    QVERIFY(!QGuiApplication::overrideCursor());
    endWaitCursor(); // nothing to undo
    QVERIFY(!QGuiApplication::overrideCursor());
    startWaitCursor();
    startWaitCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    endWaitCursor();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestUtils::osVersionCached()
{
    QString text = QStringLiteral("OS: ");
    OsVersion code = OsUnknown;
    QVERIFY(getOSVersion(text, code));
    QCOMPARE(code, OsLinux);
    QVERIFY(text.startsWith(QLatin1String("OS: ")));
    QVERIFY(text.size() > 4);

    QString again;
    QVERIFY(getOSVersion(again));
    QCOMPARE(again, text.mid(4));
    OsVersion codeAgain = OsUnknown;
    QVERIFY(getOSVersion(codeAgain));
    QCOMPARE(codeAgain, OsLinux);
}

void TestUtils::decryptGolden()
{
    const QByteArray golden = QByteArray::fromHex(kGoldenScrambledHex);
    const QByteArray plain(kGoldenPlain);
    QCOMPARE(decrypt(golden), plain);
    // The same zlib at level 9 gives the same bytes.
    QCOMPARE(encrypt(plain), golden);
}

void TestUtils::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QByteArray noise(200000, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (char& c : noise)
        c = char(rng.bounded(256));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("every byte value") << all;
    QTest::newRow("incompressible") << noise;
    QTest::newRow("repetitive") << QByteArray(1000000, 'K');
}

// encrypt then decrypt gives back what went in; every eighth byte (rotated by 0)
// is the compressed byte itself.
void TestUtils::roundTrip()
{
    QFETCH(QByteArray, data);
    const QByteArray scrambled = encrypt(data);
    QCOMPARE(decrypt(scrambled), data);
    const QByteArray compressed = qCompress(data, 9);
    QCOMPARE(scrambled.size(), compressed.size());
    for (int i = 7; i < scrambled.size(); i += 8)
        QCOMPARE(scrambled.at(i), compressed.at(i));
}

void TestUtils::badBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("log");

    const QByteArray golden = QByteArray::fromHex(kGoldenScrambledHex);
    QByteArray garbage(4000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : garbage)
        c = char(rng.bounded(256));
    garbage[0] = 0; // a plausible length: the stream itself must be refused
    garbage[1] = 0;
    QByteArray flipped = golden;
    flipped[40] = char(flipped[40] ^ 0x5a);

    QTest::newRow("too short") << QByteArray("\x01\x02", 2) << kDecryptMaxSize
                               << "decrypt: 2 bytes are too short for a compressed block";
    QTest::newRow("garbage") << garbage << kDecryptMaxSize << "decrypt: the compressed stream is damaged";
    QTest::newRow("flipped byte") << flipped << kDecryptMaxSize << "decrypt: the compressed stream is damaged";
    QTest::newRow("truncated") << golden.left(golden.size() - 10) << kDecryptMaxSize
                               << "decrypt: the compressed stream is truncated";
    QTest::newRow("claims too little")
        << scramble(withClaim(QByteArray(5000, 'a'), 4000)) << kDecryptMaxSize
        << "decrypt: the data unpacks to more than 4000 bytes, not the 4000 bytes it claims";
    QTest::newRow("claims too much")
        << scramble(withClaim(QByteArray(5000, 'a'), 6000)) << kDecryptMaxSize
        << "decrypt: the data unpacks to 5000 bytes, not the 6000 bytes it claims";
    QTest::newRow("claims 4 GiB") << scramble(withClaim(QByteArray("tiny"), 0xFFFFFFFFu)) << kDecryptMaxSize
                                  << "decrypt: the block claims 4294967295 bytes, more than the limit of 67108864 bytes";
    QTest::newRow("over a given cap") << encrypt(QByteArray(100000, '\0')) << 65536
                                      << "decrypt: the block claims 100000 bytes, more than the limit of 65536 bytes";
}

// A block that is not what encrypt() makes gives an empty array and one log line.
void TestUtils::badBlocks()
{
    QFETCH(QByteArray, block);
    QFETCH(int, limit);
    QFETCH(QString, log);
    LogCapture capture;
    QCOMPARE(decrypt(block, limit), QByteArray());
    QCOMPARE(capture.messages(), QStringList{log});
}

// 200 MiB of zeros packed into a fraction of a megabyte, claiming to be small:
// refused without unpacking more than the claim.
void TestUtils::bombUnderTheDefaultCap()
{
    QByteArray stream;
    {
        const QByteArray chunk(1 << 20, '\0');
        QByteArray all;
        all.reserve(200 << 20);
        for (int i = 0; i < 200; ++i)
            all += chunk;
        stream = qCompress(all, 9);
    }
    QVERIFY(stream.size() < 1 << 20);
    qToBigEndian(quint32(1024), stream.data());
    LogCapture capture;
    QCOMPARE(decrypt(scramble(stream)), QByteArray());
    QCOMPARE(capture.messages(),
             QStringList{"decrypt: the data unpacks to more than 1024 bytes, not the 1024 bytes it claims"});
}

QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
