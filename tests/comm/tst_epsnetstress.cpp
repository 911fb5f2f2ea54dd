// Many callers at once through one communication manager, against the
// simulator over loopback UDP: blocking callers on two threads and an
// asynchronous one on a third, while answers get lost.

#include "EpsNetBytes.h"
#include "PlcSimulator.h"
#include "TEpsNetComm.h"
#include "TEpsNetManager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr quint8 Me = 0x07;
constexpr quint8 Register = 4;
constexpr int ShortSliceMs = 20;

// Memory whose bytes differ from place to place, so that an answer meant for
// another read never passes for this one's.
QByteArray image()
{
    QByteArray b(PlcSimEngine::MemorySize, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 7 + (i >> 8) * 13 + 1) & 0xFF);
    return b;
}

struct Read
{
    ushort offset = 0;
    int length = 0;
};

// The read number n of caller `who`: a place and a length of its own.
Read readFor(int who, int n)
{
    const int length = 1 + (n * 17 + who * 5) % 100;
    const int offset = (who * 20000 + n * 131) % (PlcSimEngine::MemorySize - 100);
    return Read{ushort(offset), length};
}

// What one caller saw.
struct Tally
{
    int answered = 0; // DATA_OK with the right bytes
    int failed = 0;   // an error code and no data
    int aborted = 0;
    QStringList wrong; // anything else
};

} // namespace

class TestEpsNetStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void blockingAndAsynchronousCallersWhileAnswersGetLost();
    void destroyingMidStreamAbortsEveryWaitingCaller();

private:
    // Loses every tenth answer from the next request on, for `requests` requests.
    void dropEveryTenth(int requests);
    // One blocking caller: reads until `stop` is set or a read is aborted.
    void blockingCaller(TEpsNetManager* m, int who, const std::atomic<bool>& stop, Tally* tally);
    // Checks one answer against the read it was asked for; false when it is
    // neither that read's bytes nor a plain error.
    bool check(const TEpsNetAnswerData& a, quint16 id, const Read& r, Tally* tally, const QString& who);

    PlcSimulator mSim;
    QByteArray mImage;
};

void TestEpsNetStress::initTestCase()
{
    registerEpsNetMetaTypes();
    QVERIFY(mSim.start());
    mImage = image();
    mSim.engine().setRegisterImage(Register, mImage);
    mSim.engine().setRequestLogLimit(100);
}

void TestEpsNetStress::init()
{
    mSim.engine().clearFaults();
    mSim.engine().clearRequests();
}

void TestEpsNetStress::dropEveryTenth(int requests)
{
    for (int n = 9; n < requests; n += 10)
        mSim.engine().addFault(PlcSimFault::NoAnswer, n);
}

bool TestEpsNetStress::check(const TEpsNetAnswerData& a, quint16 id, const Read& r, Tally* tally, const QString& who)
{
    const QString what = QStringLiteral("%1: id %2, read %3+%4: code %5, %6 bytes, answer id %7, type %8")
                             .arg(who).arg(id).arg(r.offset).arg(r.length)
                             .arg(TEpsNetAnswerData::errorName(a.errorCode)).arg(a.data.size())
                             .arg(a.commandId).arg(a.type);
    if (a.commandId != id || a.type != TEpsNetCommandData::READN) {
        tally->wrong << what;
        return false;
    }
    if (a.errorCode == TEpsNetAnswerData::DATA_OK) {
        if (epsNetBytes(a.data) != mImage.mid(r.offset, r.length)) {
            tally->wrong << what + QStringLiteral(": foreign bytes");
            return false;
        }
        ++tally->answered;
    } else if (a.errorCode == TEpsNetAnswerData::ERR_ABORT) {
        ++tally->aborted;
    } else if (a.data.isEmpty()) {
        ++tally->failed;
    } else {
        tally->wrong << what;
        return false;
    }
    return true;
}

void TestEpsNetStress::blockingCaller(TEpsNetManager* m, int who, const std::atomic<bool>& stop, Tally* tally)
{
    for (int n = 0; !stop.load(); ++n) {
        const Read r = readFor(who, n);
        TEpsNetAnswerData a;
        const quint16 id = m->readN(Register, r.offset, r.length, &a);
        check(a, id, r, tally, QStringLiteral("caller %1").arg(who));
        // After an abort the manager is going: no further call.
        if (a.errorCode == TEpsNetAnswerData::ERR_ABORT)
            return;
    }
}

void TestEpsNetStress::blockingAndAsynchronousCallersWhileAnswersGetLost()
{
    // A lost answer ends its command after one short slice.
    auto m = std::make_unique<TEpsNetManager>(QStringLiteral("127.0.0.1"), mSim.port(), Me, 0, 0);
    m->setSliceMs(ShortSliceMs);
    dropEveryTenth(200000);

    // Asynchronous answers arrive on this thread; each issued id must come
    // back exactly once, with its own read.
    QMutex issuedLock;
    QHash<quint16, Read> issued;
    QSet<quint16> seen;
    Tally async;
    std::atomic<int> outstanding{0};
    connect(m.get(), &TEpsNetManager::answerReady, this, [&](const TEpsNetAnswerData& a) {
        Read r;
        {
            QMutexLocker lock(&issuedLock);
            if (!issued.contains(a.commandId) || seen.contains(a.commandId)) {
                async.wrong << QStringLiteral("async: unexpected or repeated id %1").arg(a.commandId);
                return;
            }
            seen.insert(a.commandId);
            r = issued.value(a.commandId);
        }
        check(a, a.commandId, r, &async, QStringLiteral("async"));
        --outstanding;
    });

    std::atomic<bool> stop{false};
    Tally first, second;
    std::thread t1([&] { blockingCaller(m.get(), 1, stop, &first); });
    std::thread t2([&] { blockingCaller(m.get(), 2, stop, &second); });
    std::thread t3([&] {
        for (int n = 0; !stop.load(); ++n) {
            if (outstanding.load() >= 4) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const Read r = readFor(3, n);
            // The id is recorded under the lock before its answer can be handled.
            QMutexLocker lock(&issuedLock);
            ++outstanding;
            issued.insert(m->readN(Register, r.offset, r.length, nullptr), r);
        }
    });

    // A few seconds of traffic; the event loop runs for the asynchronous answers.
    QTest::qWait(3000);
    stop.store(true);
    t1.join();
    t2.join();
    t3.join();
    QTRY_COMPARE_WITH_TIMEOUT(outstanding.load(), 0, 30000);
    QCOMPARE(m->pendingCommands(), 0);

    for (const Tally* t : {&first, &second, &async})
        QVERIFY2(t->wrong.isEmpty(), qPrintable(t->wrong.mid(0, 10).join(QLatin1Char('\n'))));
    // Each caller got through, and the lost answers showed up as errors.
    for (const Tally* t : {&first, &second, &async}) {
        QVERIFY(t->answered > 0);
        QCOMPARE(t->aborted, 0);
    }
    QVERIFY(first.failed + second.failed + async.failed > 0);
    QCOMPARE(seen.size(), issued.size());
}

void TestEpsNetStress::destroyingMidStreamAbortsEveryWaitingCaller()
{
    // A 10 s time-out: only the abort ends a wait for a silent controller early.
    auto m = std::make_unique<TEpsNetManager>(QStringLiteral("127.0.0.1"), mSim.port(), Me, 0, 10000);
    m->setSliceMs(50);

    std::atomic<int> outstanding{0};
    connect(m.get(), &TEpsNetManager::answerReady, this, [&](const TEpsNetAnswerData&) { --outstanding; });
    std::atomic<bool> stop{false};
    Tally first, second;
    const int before = mSim.engine().requestCount();
    std::thread t1([&] { blockingCaller(m.get(), 1, stop, &first); });
    std::thread t2([&] { blockingCaller(m.get(), 2, stop, &second); });
    // The stream is under way, then the controller falls silent and
    // asynchronous commands pile up behind the blocking ones.
    QTRY_VERIFY_WITH_TIMEOUT(mSim.engine().requestCount() >= before + 200, 30000);
    mSim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    const int silentFrom = mSim.engine().requestCount();
    for (int n = 0; n < 10; ++n) {
        const Read r = readFor(3, n);
        ++outstanding;
        m->readN(Register, r.offset, r.length, nullptr);
    }
    // The communication thread is held by a request the silent controller
    // never answers, so no answer comes any more; a caller whose answer came
    // just before is back inside within moments. Then both blocking callers
    // wait inside the manager: every pending command that is not
    // asynchronous is theirs. (A caller still outside would call into the
    // manager after it is gone.)
    QTRY_VERIFY_WITH_TIMEOUT(mSim.engine().requestCount() > silentFrom, 30000);
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(m->pendingCommands() == 2 + outstanding.load(), 30000);

    QElapsedTimer t;
    t.start();
    m.reset();
    const qint64 took = t.elapsed();
    t1.join();
    t2.join();
    for (const Tally* tally : {&first, &second}) {
        QVERIFY2(tally->wrong.isEmpty(), qPrintable(tally->wrong.mid(0, 10).join(QLatin1Char('\n'))));
        QCOMPARE(tally->aborted, 1);
        QVERIFY(tally->answered > 0);
    }
    // Well before the silent controller's time-out.
    QVERIFY2(took < 8000, qPrintable(QString::number(took)));
    stop.store(true);
}

QTEST_GUILESS_MAIN(TestEpsNetStress)
#include "tst_epsnetstress.moc"
