// Finding the newest definition file over the local cache, the controller's
// SD card (READ_FILE over loopback UDP against the simulator) and the web
// store (HTTP against the simulator's web-store stub).

#include "AppLocations.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCDefFile.h"
#include "PlcSimWebStore.h"
#include "PlcSimulator.h"
#include "SEHThread.h"
#include "TEpsNetCommandData.h"
#include "TEpsNetManager.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using IntList = QList<int>;

namespace {

// The device type is also the directory name in each of the three places, and the version without
// its dots is the start of the file names: 02.05.07 with revision 7 gives 1F40/02050707.def.
// baseName() and webPath() repeat these digits as literals, so a change here must be made there
// too.
const QString kType = QStringLiteral("1F40");
const QString kVersion = QStringLiteral("02.05.07");
const QString kSerial = QStringLiteral("SN-4711");

// Pads the revision to two digits, so 7 becomes "02050707" and 12 becomes "02050712". Keep
// revisions within 0..99: a third digit would no longer match the two-character revision part of
// the file name pattern.
QString baseName(int revision)
{
    return QStringLiteral("020507%1").arg(revision, 2, 10, QLatin1Char('0'));
}

// A stored definition file of one revision; `tag` tells the places apart.
QByteArray defFile(int revision, const QString& tag, const QString& fileNameAttr = QString(),
                   const QString& device = kType)
{
    // Only a null fileNameAttr falls back to the name of the revision; a caller passes another
    // name to get a file whose content contradicts the name it is stored under.
    const QString name = fileNameAttr.isNull() ? baseName(revision) : fileNameAttr;
    // The three-argument arg() replaces all markers in one pass, so a percent sign inside `tag` or
    // `name` cannot be taken for a marker. The arguments go by number, not by position in the
    // text: name is %1, tag %2, device %3.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<KELMARIS device=\"%3\" version=\"1\" fileName=\"%1\">"
                                       "<!-- %2 --></KELMARIS>\n")
                            .arg(name, tag, device);
    return encrypt(xml.toUtf8());
}

// Undoes defFile(): the marker "<!-- " is 5 characters long, so for "<!-- web -->" from is 0, to
// is 8, and mid(5, 3) gives "web". Without both markers the result is a null string, which matches
// none of the expected places.
QString tagOf(const QByteArray& stored)
{
    const QByteArray xml = decrypt(stored);
    const int from = xml.indexOf("<!-- ");
    const int to = xml.indexOf(" -->");
    return from < 0 || to < from ? QString() : QString::fromUtf8(xml.mid(from + 5, to - from - 5));
}

// Creates the parent directories first, since QFile::open() does not. A short write counts as
// failure, and the file is closed by the destructor on return, so its bytes are on disk for the
// search that follows.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array; use QFile::exists() where the
// difference matters.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What one search left behind, copied out of the worker once its thread has ended, so that tests
// can check it after worker and PLC are gone.
struct Outcome
{
    bool result = false;
    // True when finished() ended the wait, false when the watchdog did; tells a search that failed
    // from one that never came back.
    bool returned = false;
    QByteArray data;
    QString fileName;
    // Counted apart from `result`, because a caller waiting in an event loop relies on exactly one
    // finished() for each search, whether it succeeds or fails.
    int finishedCount = 0;
    QList<bool> finishedArgs;
};

} // namespace

// The simulator, the web stub and the two temporary directories live for the whole run, while
// init() empties the three places and resets faults, canned answers and the log before each test
// and each data row. A test then lays out files with place(), optionally overrides what a place
// answers, and calls run() to get an Outcome.
class TestDefRetrieval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void choice_data();
    void choice();
    void webPageLastNameCounts();
    void webDisabledByDefault();
    void failedDownloadFallsBack();
    void poisonedDownloadIsNotSaved_data();
    void poisonedDownloadIsNotSaved();
    void poisonedSdFileIsNotSaved();
    void sdListingLinesMustNameTheFile();
    void sdRefusalMeansNoFile();
    void sdCommunicationErrorFails();
    void cacheWriteFailureFails();
    void nothingAnywhere();
    void synchronousSearchParses();

private:
    QString cacheDir() const { return AppLocations::defFilesDir() + QLatin1Char('/') + kType; }
    QString sdDir() const { return mSdCard.path() + QStringLiteral("/DefFiles/") + kType; }
    QString webDir() const { return mWebRoot.path() + QLatin1Char('/') + kType; }
    // The request path as the web stub records it, used both to replace the answer for one file
    // and to check whether that file was asked for.
    QString webPath(int revision) const { return QStringLiteral("/DefFiles/1F40/%1.def").arg(baseName(revision)); }
    void place(const IntList& cache, const IntList& sd, const IntList& web);
    Outcome run(bool online, int timeoutMs = 3000);
    // Sorted by name, so two snapshots can be compared as lists; a cache directory that does not
    // exist gives an empty list.
    QStringList cacheFiles() const { return QDir(cacheDir()).entryList(QDir::Files, QDir::Name); }

    PlcSimulator mSim;
    PlcSimWebStore mWeb;
    QTemporaryDir mSdCard;
    QTemporaryDir mWebRoot;
    Log4Qt::ListAppender* mLog = nullptr;
};

void TestDefRetrieval::initTestCase()
{
    registerEpsNetMetaTypes();
    QVERIFY(mSdCard.isValid());
    QVERIFY(mWebRoot.isValid());
    // Started once for all tests; run() asks for the port each time it builds a manager, so no
    // fixed port is needed.
    QVERIFY(mSim.start());
    QVERIFY(mWeb.listen());
    mWeb.setRootDir(mWebRoot.path());
}

void TestDefRetrieval::init()
{
    // State is reset before a test, not at its end: a failing QVERIFY or QCOMPARE returns at once,
    // and clean-up at the end of that test would be skipped and spoil the next one.
    QDir(AppLocations::defFilesDir()).removeRecursively();
    QDir(sdDir()).removeRecursively();
    QDir(webDir()).removeRecursively();
    QFile::remove(cacheDir()); // a test may have put a plain file there
    QVERIFY(QDir().mkpath(sdDir()));
    QVERIFY(QDir().mkpath(webDir()));
    // The card directory is set again because one test takes the card away, and the faults are
    // cleared because a persistent one would otherwise silence the simulator for all later tests.
    mSim.engine().setSdCardDir(mSdCard.path());
    mSim.engine().clearSdEntries();
    mSim.engine().clearFaults();
    mWeb.clearResponses();
    mWeb.clearRequests();
    // Set anew each time, since tests unset this variable or point it at an unreachable address.
    qputenv("KELMARIS_DEFFILES_URL", mWeb.baseUrl().toUtf8());
    // A fresh appender for each test, so that checks counting messages see only those of the test
    // itself.
    mLog = new Log4Qt::ListAppender;
    Log4Qt::Logger::rootLogger()->addAppender(mLog);
}

void TestDefRetrieval::cleanup()
{
    // Detached before it is deleted; a logger still holding it would append to freed memory.
    Log4Qt::Logger::rootLogger()->removeAppender(mLog);
    delete mLog;
    mLog = nullptr;
}

// Adds files without clearing anything, so a test can call it again to extend what is there. The
// same revision gets a different tag in each place: place({5}, {5, 7}, {7}) gives two files named
// 02050707.def that tagOf() can tell apart. A failing QVERIFY here leaves only this function; the
// test is marked failed but its body runs on.
void TestDefRetrieval::place(const IntList& cache, const IntList& sd, const IntList& web)
{
    for (int r : cache)
        QVERIFY(writeFile(cacheDir() + QLatin1Char('/') + baseName(r) + QStringLiteral(".def"), defFile(r, QStringLiteral("cache"))));
    for (int r : sd)
        QVERIFY(writeFile(sdDir() + QLatin1Char('/') + baseName(r) + QStringLiteral(".def"), defFile(r, QStringLiteral("sd"))));
    for (int r : web)
        QVERIFY(writeFile(webDir() + QLatin1Char('/') + baseName(r) + QStringLiteral(".def"), defFile(r, QStringLiteral("web"))));
}

// One search the way the connect road runs it: the worker on a thread of its
// own, the caller in a local event loop quit by finished().
Outcome TestDefRetrieval::run(bool online, int timeoutMs)
{
    // Offline, the PLC gets neither a manager nor the online flag, so the simulator's card cannot
    // be reached even when it holds files.
    PLC plc;
    plc.setDeviceType(kType);
    plc.setSoftwareVersion(kVersion);
    plc.setSerialNumber(kSerial);
    if (online) {
        auto* manager = new TEpsNetManager(QStringLiteral("127.0.0.1"), mSim.port(), 1, 0, timeoutMs);
        manager->setSliceMs(100);
        plc.setManager(manager);
        plc.setIsOnline(true);
    }

    Outcome out;
    // The worker is a stack object without a parent, which moveToThread() requires. Its thread
    // must have ended before this function returns, or the thread would go on using a destroyed
    // object.
    PLCDefFile worker(&plc);
    // The spy may record on the worker's thread, so it is read only after thread->wait().
    QSignalSpy spy(&worker, &PLCDefFile::finished);
    auto* thread = new SEHThread("Kelmaris");
    worker.moveToThread(thread);
    thread->start(QThread::InheritPriority);
    QEventLoop loop;
    // The loop lives on this thread, so the signal arrives as a queued event. It is connected
    // before the search is started, and a finished() emitted before exec() begins still waits in
    // the queue instead of being lost.
    connect(&worker, &PLCDefFile::finished, &loop, &QEventLoop::quit);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
    watchdog.start(120000);
    // Called by name and queued, so the slot runs in the event loop of the worker's thread; a
    // direct call would run the search on this thread.
    QMetaObject::invokeMethod(&worker, "loadDefFile", Qt::QueuedConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A single-shot timer stays active until it fires, so an active one means the loop was ended
    // by finished(). For example, a search that takes 2 s leaves 118 s on the watchdog.
    out.returned = watchdog.isActive();
    // After wait() nothing runs on that thread any more, which is why the worker's results can be
    // read below without a lock.
    thread->quit();
    thread->wait();
    delete thread;

    out.result = worker.result();
    out.data = worker.data();
    out.fileName = worker.fileName();
    out.finishedCount = spy.count();
    for (const QList<QVariant>& args : qAsConst(spy))
        out.finishedArgs.append(args.value(0).toBool());
    // Called last, after the outcome has been copied, and also for a PLC that never had a manager.
    plc.stopCommunication();
    return out;
}

// The choice rules over the three places, ties going to the nearer place.
void TestDefRetrieval::choice_data()
{
    // The first three columns are the revisions laid out in each place, `online` and `webUp` say
    // which places can be reached, and `revision` and `from` are the expected choice.
    QTest::addColumn<IntList>("cache");
    QTest::addColumn<IntList>("sd");
    QTest::addColumn<IntList>("web");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("webUp");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("from");

    QTest::newRow("cache only, offline, web unreachable") << IntList{3, 5} << IntList{} << IntList{} << false << false << 5 << "cache";
    // Revision 7 beats the 5 in the cache and is found on the SD card and in the web store alike;
    // the SD card is the nearer of the two, so "sd" is expected and no download.
    QTest::newRow("SD newer than cache, web lists the same") << IntList{5} << IntList{5, 7} << IntList{7} << true << true << 7 << "sd";
    QTest::newRow("web newer, offline") << IntList{5} << IntList{} << IntList{6} << false << true << 6 << "web";
    QTest::newRow("web newer than SD and cache") << IntList{5} << IntList{6} << IntList{7} << true << true << 7 << "web";
    // The 9 on the card would win by number; it must not count because the controller is offline.
    QTest::newRow("SD ignored while offline") << IntList{5} << IntList{9} << IntList{} << false << true << 5 << "cache";
    QTest::newRow("tie of all three: cache") << IntList{7} << IntList{7} << IntList{7} << true << true << 7 << "cache";
    QTest::newRow("cache above the others") << IntList{8} << IntList{7} << IntList{6} << true << true << 8 << "cache";
    QTest::newRow("SD only") << IntList{} << IntList{2} << IntList{} << true << true << 2 << "sd";
    QTest::newRow("web only, online, empty SD directory") << IntList{} << IntList{} << IntList{4} << true << true << 4 << "web";
}

void TestDefRetrieval::choice()
{
    QFETCH(IntList, cache);
    QFETCH(IntList, sd);
    QFETCH(IntList, web);
    QFETCH(bool, online);
    QFETCH(bool, webUp);
    QFETCH(int, revision);
    QFETCH(QString, from);

    // Files are laid out before the snapshot below is taken, so that only what the search itself
    // writes shows as a difference.
    place(cache, sd, web);
    if (!webUp)
        qputenv("KELMARIS_DEFFILES_URL", "http://127.0.0.1:1/DefFiles/");
    const QStringList before = cacheFiles();

    const Outcome out = run(online);
    QVERIFY(out.returned);
    QCOMPARE(out.finishedCount, 1);
    // The argument of finished() must agree with result(), because a caller may rely on either.
    QCOMPARE(out.finishedArgs, QList<bool>{true});
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(revision));
    // The tag, not the name, proves the origin: in a tie the name is the same in all places.
    QCOMPARE(tagOf(out.data), from);

    const QString cached = cacheDir() + QLatin1Char('/') + baseName(revision) + QStringLiteral(".def");
    QCOMPARE(readFile(cached), out.data); // a fetched copy lands in the cache
    // A hit in the cache leaves the directory as it was, while a fetched file adds exactly one
    // entry and removes no older revision: cache {5} with SD {7} goes from one file to two.
    if (from == QLatin1String("cache"))
        QCOMPARE(cacheFiles(), before); // nothing written
    else
        QCOMPARE(cacheFiles().size(), before.size() + 1);
    // The web store is asked for a file only when it holds the newest revision.
    const bool downloaded = mWeb.requests().contains(webPath(revision));
    // The listing page is a request of its own with a different path, so asking for the listing
    // alone does not count as a download.
    QCOMPARE(downloaded, from == QLatin1String("web"));
}

void TestDefRetrieval::webPageLastNameCounts()
{
    // Both revisions can be downloaded, so the result depends only on the order of the names on
    // the page: 07 is listed first and 05 last, and 05 is expected although 07 is higher.
    place({}, {}, {5, 7});
    mWeb.setResponse(QStringLiteral("/DefFiles/1F40/"), 200,
                     PlcSimWebStore::listingPage(QStringLiteral("/DefFiles/1F40/"), {},
                                                 {baseName(7) + ".def", baseName(5) + ".def"}));
    const Outcome out = run(false);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(5));

    // A page beyond any listing's size is not read: the web store does not
    // count, and the copy of 05 fetched above is used.
    QByteArray huge(int(PLCDefFile::MaxListingSize) + 1024, ' ');
    // A valid link to revision 07 stands behind more than MaxListingSize blanks; a search that
    // read the page to its end would find it and choose 07 over the cached 05.
    huge += "\"/DefFiles/1F40/02050707.def\"";
    mWeb.setResponse(QStringLiteral("/DefFiles/1F40/"), 200, huge);
    const Outcome oversized = run(false);
    QVERIFY(oversized.result);
    QCOMPARE(oversized.fileName, baseName(5));
    // The file comes from the cache this time but still carries the tag "web", because the cached
    // copy holds the bytes downloaded by the first search.
    QCOMPARE(tagOf(oversized.data), QStringLiteral("web"));
    // The requests are not cleared between the two searches, so this covers both.
    QVERIFY(!mWeb.requests().contains(webPath(7)));
}

void TestDefRetrieval::webDisabledByDefault()
{
    qunsetenv("KELMARIS_DEFFILES_URL");
    QCOMPARE(PLCDefFile::webUrl(), QString());
    // The web store holds a much newer revision, so any use of it would change the result from 3
    // to 9.
    place({3}, {}, {9});
    const Outcome out = run(false);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(3));
    QVERIFY(mWeb.requests().isEmpty()); // nothing left the machine

    PLCDefFile::setWebUrl(mWeb.baseUrl().chopped(1)); // the missing "/" is added
    QCOMPARE(PLCDefFile::webUrl(), mWeb.baseUrl());
    // The URL is set through a static function and would outlast this test; init() resets only the
    // environment variable.
    PLCDefFile::setWebUrl(QString());
}

void TestDefRetrieval::failedDownloadFallsBack()
{
    // Three candidates: 5 in the cache, 7 on the card, and 8 that the page below lists although
    // the web store has no such file. The download of 8 fails, and the next best place must be
    // used, not simply the cache.
    place({5}, {7}, {});
    mWeb.setResponse(QStringLiteral("/DefFiles/1F40/"), 200,
                     PlcSimWebStore::listingPage(QStringLiteral("/DefFiles/1F40/"), {}, {baseName(8) + ".def"}));
    const Outcome out = run(true);
    QCOMPARE(out.finishedCount, 1);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(7));
    QCOMPARE(tagOf(out.data), QStringLiteral("sd"));
    const QStringList errors = mLog->messages(Log4Qt::Level::ERROR_INT);
    QVERIFY2(errors.filter(QStringLiteral("Downloading of definition file from web failed.\r\nError: ")).size() == 1,
             qPrintable(errors.join('|')));
    // The failed download must not leave even an empty file, since a later search would find it by
    // its name.
    QVERIFY(!QFile::exists(cacheDir() + QStringLiteral("/02050708.def")));
}

// A download that is no definition file of that name never reaches the cache:
// the search goes on as after a failed download.
void TestDefRetrieval::poisonedDownloadIsNotSaved_data()
{
    // Each body is served under the name 02050709.def, the newest revision on offer. The renamed
    // file and the one for another device are well-formed definition files; only their fileName or
    // device attribute contradicts the place they came from.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("error page with status 200") << QByteArray("<html><body>Service unavailable</body></html>");
    QTest::newRow("truncated file") << defFile(9, QStringLiteral("web")).left(40);
    QTest::newRow("renamed file") << defFile(9, QStringLiteral("web"), baseName(3));
    QTest::newRow("file of another device type") << defFile(9, QStringLiteral("web"), QString(), QStringLiteral("0F00"));
    QTest::newRow("empty body") << QByteArray();
}

void TestDefRetrieval::poisonedDownloadIsNotSaved()
{
    QFETCH(QByteArray, body);
    place({5}, {}, {9});
    // Replaces only the answer for the file itself; the listing still comes from the directory and
    // goes on offering revision 9.
    mWeb.setResponse(webPath(9), 200, body);
    const Outcome out = run(false);
    QCOMPARE(out.finishedCount, 1);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(5));
    QCOMPARE(tagOf(out.data), QStringLiteral("cache"));
    QCOMPARE(cacheFiles(), QStringList{baseName(5) + ".def"});
    // Shows that the file was really fetched and then refused, not passed over at the listing.
    QVERIFY(mWeb.requests().contains(webPath(9)));
    // Counted before the second search, which may log the same refusal again.
    QCOMPARE(mLog->messages(Log4Qt::Level::ERROR_INT).filter(QStringLiteral("from web is refused")).size(), 1);

    // The next search is not led astray either.
    const Outcome again = run(false);
    // Had the bad bytes been stored as 02050709.def, this search would meet them in the cache as
    // the highest revision.
    QCOMPARE(again.fileName, baseName(5));
}

void TestDefRetrieval::poisonedSdFileIsNotSaved()
{
    place({5}, {}, {});
    // The name is well-formed and newer than the cached 05, so only the content can give the file
    // away.
    QVERIFY(writeFile(sdDir() + QStringLiteral("/02050707.def"), QByteArray("not a definition file")));
    const Outcome out = run(true);
    QCOMPARE(out.finishedCount, 1);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(5));
    QCOMPARE(cacheFiles(), QStringList{baseName(5) + ".def"});
    QCOMPARE(mLog->messages(Log4Qt::Level::ERROR_INT).filter(QStringLiteral("on PLC is refused")).size(), 1);
}

// Only lines whose last path component is exactly "<version><rr>.def" count;
// a crafted line can neither be chosen nor name a file outside the cache.
void TestDefRetrieval::sdListingLinesMustNameTheFile()
{
    place({5}, {}, {});
    // The numbers 94 to 99 are all above the cached 05, so none of these lines could lose by its
    // revision alone. The last one belongs to version 02.05.08; the others have extra path parts,
    // backslashes, or text before or after the name.
    const QByteArray crafted = "//DefFiles/1F40/02050799.def/../../../../x/../../evil.def\n"
                               "//DefFiles/1F40/../../../02050798.def\n"
                               "//DefFiles/1F40/..\\..\\02050797.def\n"
                               "//DefFiles/1F40/x02050796.def\n"
                               "//DefFiles/1F40/02050795.def.bak\n"
                               "//DefFiles/1F40/02050894.def\n";
    mSim.engine().setSdEntry(QStringLiteral("//DefFiles/1F40/"), crafted);
    // A valid file of revision 98 sits behind the path with "..", so a search that followed the
    // line as listed would succeed and return 98 in place of 05.
    mSim.engine().setSdEntry(QStringLiteral("//DefFiles/1F40/../../../02050798.def"), defFile(98, QStringLiteral("sd")));
    // Taken after place(), which may itself create the cache directory; any later entry would be a
    // file written outside the cache.
    const QStringList dataBefore = QDir(AppLocations::dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const Outcome out = run(true);
    QCOMPARE(out.finishedCount, 1);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(5));
    QVERIFY(mLog->contains(QStringLiteral("A wrong file name of the definition file on PLC. (File name = )")));
    QCOMPARE(cacheFiles(), QStringList{baseName(5) + ".def"});
    QCOMPARE(QDir(AppLocations::dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dataBefore);

    // A good line among them is taken, lower-cased as the controller accepts it.
    mSim.engine().setSdEntry(QStringLiteral("//DefFiles/1F40/"), crafted + "//DefFiles/1F40/02050706.def\r\n");
    // The listing above is canned, but the file it names is read from the card, so it has to exist
    // there. Revision 6 then wins over the cached 5, and the "\r\n" ending must not become part of
    // the name.
    place({}, {6}, {});
    const Outcome good = run(true);
    QVERIFY(good.result);
    QCOMPARE(good.fileName, baseName(6));
    QCOMPARE(tagOf(good.data), QStringLiteral("sd"));
}

// A controller without SD card (open refused) or with an unreadable entry:
// the other places still count.
void TestDefRetrieval::sdRefusalMeansNoFile()
{
    place({5}, {}, {});
    mSim.engine().setSdCardDir(QString());
    const Outcome out = run(true);
    QCOMPARE(out.finishedCount, 1);
    QVERIFY(out.result);
    QCOMPARE(out.fileName, baseName(5));

    // Listed, but the file cannot be opened.
    mSim.engine().setSdCardDir(mSdCard.path());
    // The listing is canned while the card directory is empty, so opening the named file fails and
    // the cached 05 is left.
    mSim.engine().setSdEntry(QStringLiteral("//DefFiles/1F40/"), "//DefFiles/1F40/02050707.def\n");
    const Outcome listed = run(true);
    QCOMPARE(listed.finishedCount, 1);
    QVERIFY(listed.result);
    QCOMPARE(listed.fileName, baseName(5));

    // A read of the file refused half-way is the same. Requests: the
    // listing's open, read and close, then the file's open and read.
    mSim.engine().clearSdEntries();
    place({}, {7}, {});
    // Cleared so that the indexes below count from the start of this search.
    mSim.engine().clearRequests();
    // The last argument lets four requests pass: 0 to 2 for the listing and 3 for the file's open.
    // Request 4, the first read of the file, meets the fault.
    mSim.engine().addFault(PlcSimFault(PlcSimFault::ReadStatus, 5), 4);
    const Outcome unreadable = run(true);
    QVERIFY(unreadable.result);
    QCOMPARE(unreadable.fileName, baseName(5));
    // The file was tried: its open went out and its read was refused.
    const QList<PlcSimRequest> requests = mSim.engine().requests();
    // Checked first, because at(3) and at(4) below must not run past the end of the list.
    QVERIFY(requests.size() >= 5);
    QCOMPARE(requests.at(3).telegrams.value(0).path(), QByteArray("//deffiles/1f40/02050707.def"));
    QCOMPARE(requests.at(4).faults.size(), 1);
}

// A controller that does not answer fails the search at once, although the
// cache holds a usable file.
void TestDefRetrieval::sdCommunicationErrorFails()
{
    // The web store has a usable newer file as well; neither it nor the cached one may cover up a
    // broken connection.
    place({5}, {}, {6});
    // Holds for all requests until init() clears the faults; the shorter timeout in the next line
    // keeps the wait for the missing answers short.
    mSim.engine().addPersistentFault(PlcSimFault::NoAnswer);
    const Outcome out = run(true, 500);
    QVERIFY(out.returned);
    QCOMPARE(out.finishedCount, 1);
    QCOMPARE(out.finishedArgs, QList<bool>{false});
    QVERIFY(!out.result);
    QVERIFY(out.data.isEmpty());
    QVERIFY(!mWeb.requests().contains(webPath(6)));
}

void TestDefRetrieval::cacheWriteFailureFails()
{
    place({}, {}, {6});
    // The directory has to go before a plain file can take its path. No file can be created below
    // a plain file, so the write fails whatever rights the user running the tests has.
    QDir(AppLocations::defFilesDir()).removeRecursively();
    QVERIFY(writeFile(cacheDir(), QByteArray("a file where the directory belongs")));
    const Outcome out = run(false);
    QCOMPARE(out.finishedCount, 1);
    // The download itself succeeds here; a file that cannot be stored fails the whole search
    // instead of being returned from memory.
    QCOMPARE(out.finishedArgs, QList<bool>{false});
    QVERIFY(!out.result);
    QVERIFY(out.data.isEmpty());
    QVERIFY(mLog->contains(QStringLiteral("The file \"%1/02050706.def\" cannot be opened for writing.").arg(cacheDir())));
}

void TestDefRetrieval::nothingAnywhere()
{
    // No place() call: init() has left all three places empty, and being online makes the SD card
    // part of the search.
    const Outcome out = run(true);
    QCOMPARE(out.finishedCount, 1);
    QVERIFY(!out.result);
    QVERIFY(mLog->contains(QStringLiteral("There is no definition file on the SD card. (Path = //DefFiles/1F40/)")));
    QVERIFY(mLog->contains(QStringLiteral(
        "The definition file for this PLC is not available. Serial Number = SN-4711, PLC Software Version = 02.05.07")));
}

// The synchronous form used for controllers opened without connection: the
// same search on the calling thread, then the parse.
void TestDefRetrieval::synchronousSearchParses()
{
    // A real definition file is needed here, since those made by defFile() contain no structures
    // to parse.
    const QString demo = AppLocations::shippedDefFilesDir() + QStringLiteral("/1F40/02050703.def");
    const QByteArray stored = readFile(demo);
    QVERIFY2(!stored.isEmpty(), qPrintable(demo));
    QVERIFY(writeFile(webDir() + QStringLiteral("/02050703.def"), stored));
    // The older cached revision is one of those empty files, so finding T_OUT below also proves
    // that the web copy of revision 3 was parsed.
    place({2}, {}, {});

    PLC plc;
    plc.createLists();
    plc.setDeviceType(kType);
    plc.setSoftwareVersion(kVersion);
    // The two question marks stand for the revision, so the pattern matches each revision of this
    // version and none of another.
    QCOMPARE(plc.defFileNamePattern(), QStringLiteral("020507??.def"));
    QVERIFY(plc.loadDefFile());
    QVERIFY(plc.structureByName(QStringLiteral("T_OUT")));
    QCOMPARE(readFile(cacheDir() + QStringLiteral("/02050703.def")), stored);
    QCOMPARE(PLC::defFilesDir(), AppLocations::defFilesDir() + QLatin1Char('/'));
    QCOMPARE(PLC::defFilesSdDir(), QStringLiteral("//DefFiles/"));

    // Nothing for another version: false, and nothing parsed.
    PLC other;
    other.createLists();
    other.setDeviceType(kType);
    other.setSoftwareVersion(QStringLiteral("09.09.09"));
    QVERIFY(!other.loadDefFile());
    QVERIFY(mLog->contains(QStringLiteral(
        "The definition file for this PLC is not available. Serial Number = , PLC Software Version = 09.09.09")));
    QVERIFY(!other.isInit());

    // A malformed version never turns into a path or a pattern.
    PLC bad;
    bad.createLists();
    // Only the type is malformed and the version is valid, so the refusals below are due to the
    // type, which would otherwise become a directory name.
    bad.setDeviceType(QStringLiteral("../.."));
    bad.setSoftwareVersion(kVersion);
    QVERIFY(!bad.loadDefFile());
    // Content and file name are good here; saving must still fail, because the target directory
    // would be built from the type.
    QVERIFY(!bad.saveDefFile(stored, QStringLiteral("02050703.def")));
}

// A main without GUI still creates the application object that the event loops, timers and queued
// calls above need.
QTEST_GUILESS_MAIN(TestDefRetrieval)
#include "tst_defretrieval.moc"
