// The controller simulator over loopback UDP: datagrams built by the client's
// builders, answers read by the client's readers, and every injectable fault.

#include "EpsNetBytes.h"
#include "PlcSimEngine.h"
#include "PlcSimulator.h"
#include "TEpsNetComm.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

constexpr quint8 Me = 0x05;   // the client's source address
constexpr quint8 Plc = 0x00;  // the controller's address
// Upper bound, not a delay: the waits return as soon as a datagram arrives, so the full time
// passes only when an expected answer is missing.
constexpr int ReplyWaitMs = 10000;



// Reads four bytes, lowest first, the order used in the file service's records. Each char goes
// through quint8 because a signed char of 0x80 or more would spread its sign over the upper bytes.
// D2 04 00 00 gives 0x04D2, which is 1234. QByteArray::at() checks nothing in a release build, so
// b must hold at least at + 4 bytes.
quint32 le32(const QByteArray& b, int at)
{
    return quint32(quint8(b.at(at))) | quint32(quint8(b.at(at + 1))) << 8 | quint32(quint8(b.at(at + 2))) << 16
         | quint32(quint8(b.at(at + 3))) << 24;
}

// Returns one complete telegram. Since telegrams are plain byte lists, several joined with + make
// a single datagram with several requests, which is how the multi cases are built.
QList<char> readN(quint8 reg, quint16 offset, quint8 length)
{
    return TEpsNetComm::makeVarTelegram(0x6C, TEpsNetComm::pduReadN(reg, offset, length), Me, Plc);
}

// Frames any other PDU. The callers below pass fc 0x6C for reads and file services and 0x63 for
// writes and for setting the clock.
QList<char> service(quint8 fc, const QList<char>& pdu)
{
    return TEpsNetComm::makeVarTelegram(fc, pdu, Me, Plc);
}

// Fuzzer control byte (see fuzz/fuzz_epsnetanswer.cpp).
enum Control { Single = 0, Multi = 1, Connect = 2 };

} // namespace

// Every case drives one simulator through one socket. exchange() numbers and sends a datagram,
// readAnswerRaw() waits for the reply, record() may keep it, and read() hands it to the client's
// reader with the number last sent. Qt Test runs the slots in the order declared here, and init()
// clears only faults and stray answers. Register memory, the clock and the request log therefore
// carry over, and a case must set up or clear what it depends on.
class TestPlcSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void connectAndIdentification();
    void memoryServices();
    void clockAndSetId();
    void fileService();
    void requestLog();
    void contentFaults_data();
    void contentFaults();
    void fileFaults_data();
    void fileFaults();
    void transportFaults();
    void simulatedLine();
    void faultParsing();
    void matchedFaults();
    void commandLineProgram();

private:
    // Sends one request datagram and returns the first answer ("" when none
    // came within waitMs).
    QByteArray exchange(const QList<char>& telegrams, int control = Single, int waitMs = ReplyWaitMs);
    // Waits for the next datagram without sending anything, so it also fetches late and repeated
    // answers to the last request.
    QByteArray readAnswerRaw(int waitMs);
    // Interprets an answer to the most recent exchange(); call it before the next one, which
    // changes mLastId.
    TEpsNetAnswerData read(const QByteArray& answer, int type, bool multi, QVector<int>* sizes = nullptr);
    // Returns the handle of the opened file or directory, or 0 when the open was refused.
    quint32 openFile(const QString& path, quint32* size = nullptr);
    void record(const QByteArray& answer, int control);

    PlcSimulator mSim;
    QUdpSocket mSocket;
    // Grows by one with each exchange() over the whole run and wraps from 65535 to 0.
    quint16 mNextId = 0;
    // The number of the last datagram sent by exchange(); read() accepts only answers that carry
    // it.
    quint16 mLastId = 0;
    QTemporaryDir mSdCard;
    // Where record() stores answers; empty turns recording off.
    QString mCorpusDir;
};

void TestPlcSim::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QDir root(mSdCard.path());
    QVERIFY(root.mkpath(QStringLiteral("DefFiles/0F00")));
    // The QFile is closed when the lambda returns, so each file is complete on disk before the
    // simulator is pointed at the directory.
    auto write = [&](const QString& rel, const QByteArray& content) {
        QFile f(root.filePath(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // A pattern that shows a block read from a wrong place. Byte 0 is 3, byte 1 is 10, byte 36 is
    // 255 and byte 37 wraps to 6. As 7 is odd, the values repeat only after 256 bytes, so a
    // smaller shift in the offset cannot go unnoticed.
    QByteArray big(1234, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 3);
    write(QStringLiteral("DefFiles/0F00/01020301.def"), big);
    // The upper-case extension shows that a listing keeps the stored spelling although paths are
    // found in any case.
    write(QStringLiteral("DefFiles/0F00/01020302.DEF"), QByteArray(250, 'x'));
    write(QStringLiteral("DefFiles/0F00/Empty.txt"), QByteArray());

    QVERIFY(mSim.start());
    QVERIFY(mSim.port() != 0);
    mSim.engine().setSdCardDir(mSdCard.path());
    // Port 0 lets the system choose a free port, so parallel test runs do not collide.
    QVERIFY(mSocket.bind(QHostAddress::LocalHost, 0));
    mCorpusDir = qEnvironmentVariable("KELMARIS_RECORD_CORPUS");
    if (!mCorpusDir.isEmpty())
        QDir().mkpath(mCorpusDir);
}

void TestPlcSim::init()
{
    // A case that failed half way may leave scheduled or persistent faults behind, and they would
    // hit the first requests of the next case.
    mSim.engine().clearFaults();
    // Drop anything a previous case left behind (late or duplicate answers).
    while (mSocket.hasPendingDatagrams() || mSocket.waitForReadyRead(0))
        mSocket.receiveDatagram();
}

void TestPlcSim::cleanupTestCase()
{
    // Done before the members are destroyed: the temporary card directory goes before mSim, which
    // is declared first and so destroyed last.
    mSim.stop();
}

// Saves the answer as a fuzzer input: one control byte, then the datagram as received. The file is
// named by the SHA-1 of its content, so equal answers with the same control byte land in one file
// instead of piling up.
void TestPlcSim::record(const QByteArray& answer, int control)
{
    if (mCorpusDir.isEmpty() || answer.isEmpty())
        return;
    const QByteArray input = char(control) + answer;
    QFile f(mCorpusDir + QLatin1Char('/')
            + QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex()));
    if (f.open(QIODevice::WriteOnly))
        f.write(input);
}

QByteArray TestPlcSim::readAnswerRaw(int waitMs)
{
    // The queue is looked at first because waitForReadyRead() waits for new arrivals. When two
    // answers came in together, the second is already queued and might never be announced again.
    // An empty result stands for a time-out.
    if (!mSocket.hasPendingDatagrams() && !mSocket.waitForReadyRead(waitMs))
        return {};
    return mSocket.receiveDatagram().data();
}

QByteArray TestPlcSim::exchange(const QList<char>& telegrams, int control, int waitMs)
{
    // The number is fixed before sending, and read() and requestLog() rely on it afterwards. It
    // moves on even when no answer comes, so a late answer to an earlier request does not match a
    // newer one.
    mLastId = mNextId++;
    mSocket.writeDatagram(TEpsNetComm::makeDatagram(telegrams, mLastId), QHostAddress::LocalHost, mSim.port());
    const QByteArray answer = readAnswerRaw(waitMs);
    record(answer, control);
    return answer;
}

// Returns the reader's result with two codes of its own: -1 when the reader took the answer but
// left the code alone, and -2 when it said the datagram does not belong to this request. sizes is
// passed on only for a multi reading and then gets the data length of each accepted telegram.
TEpsNetAnswerData TestPlcSim::read(const QByteArray& answer, int type, bool multi, QVector<int>* sizes)
{
    TEpsNetCommandData request;
    request.type = type;
    request.datagramId = mLastId;
    TEpsNetAnswerData a;
    a.errorCode = -1; // so that "untouched" shows
    const bool ours = multi ? TEpsNetComm::readMultiAnswer(answer, request, a, sizes)
                            : TEpsNetComm::readSingleAnswer(answer, request, a);
    if (!ours)
        a.errorCode = -2;
    return a;
}

quint32 TestPlcSim::openFile(const QString& path, quint32* size)
{
    const QByteArray answer = exchange(service(0x6C, TEpsNetComm::pduOpenFile(path, 1, 0)));
    const TEpsNetAnswerData a = read(answer, TEpsNetCommandData::READ_FILE, false);
    const QByteArray rec = epsNetBytes(a.data);
    // The answer to an open is a 28-byte record: status at 0, handle at 4, file size at 8. The
    // length is tested before le32() looks inside, as || stops at the first condition that holds.
    // On a refusal *size keeps the value the caller had in it.
    if (a.errorCode != TEpsNetAnswerData::DATA_OK || rec.size() != 28 || le32(rec, 0) != 0)
        return 0;
    if (size)
        *size = le32(rec, 8);
    return le32(rec, 4);
}

void TestPlcSim::connectAndIdentification()
{
    mSim.engine().setIdentification(0x0F00, QStringLiteral("01.02.03"));
    const QByteArray c = exchange(TEpsNetComm::makeFixedTelegram(0x49, Me, Plc), Connect);
    // The datagram starts with its number. It is 0 here because this slot runs first and mNextId
    // starts at 0; a case placed before it that calls exchange() would break this line.
    QCOMPARE(c.left(2), QByteArray::fromHex("0000"));
    QCOMPARE(read(c, TEpsNetCommandData::CONNECT, false).errorCode, int(TEpsNetAnswerData::CONNECT_OK));

    const TEpsNetAnswerData id = read(exchange(readN(3, 0, 13)), TEpsNetCommandData::READN, false);
    QCOMPARE(id.errorCode, int(TEpsNetAnswerData::DATA_OK));
    // Thirteen bytes: a zero, the device type 0x0F00 with its low byte first (00 0F), eight
    // characters of version and two zeros as padding.
    QCOMPARE(epsNetBytes(id.data), QByteArray::fromHex("00000f") + QByteArray("01.02.03") + QByteArray(2, '\0'));
}

void TestPlcSim::memoryServices()
{
    PlcSimEngine& e = mSim.engine();
    // The byte values wrap after 255, so image[256] is 0 again. Placed at 1000, the image covers
    // offsets 1000 to 1299 of register 4.
    QByteArray image(300, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i);
    e.setMemory(4, 1000, image);

    // Several READN telegrams: one answer telegram each, in order.
    QVector<int> sizes;
    // The three ranges join without a gap: 1000 to 1099, 1100 to 1199 and 1200 to 1249. The
    // collected data must therefore equal the first 250 bytes of the image, which also proves the
    // order of the telegrams.
    const TEpsNetAnswerData multi =
        read(exchange(readN(4, 1000, 100) + readN(4, 1100, 100) + readN(4, 1200, 50), Multi), TEpsNetCommandData::READN,
             true, &sizes);
    QCOMPARE(multi.errorCode, int(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(sizes, (QVector<int>{100, 100, 50}));
    QCOMPARE(epsNetBytes(multi.data), image.left(250));

    const TEpsNetAnswerData b =
        read(exchange(service(0x6C, TEpsNetComm::pduReadB(4, 1010, 5))), TEpsNetCommandData::READB, false);
    QCOMPARE(epsNetBytes(b.data), image.mid(10, 5));

    // WRITEN: acknowledged with a lone E5, lands in memory.
    const QByteArray w = exchange(service(0x63, TEpsNetComm::pduWriteN(4, 2000, 3, epsNetList("xyz"))));
    // Looks at the raw datagram: its header takes six bytes, so the first byte of the answer
    // proper is at index 6.
    QCOMPARE(w.mid(6, 1), QByteArray("\xE5"));
    QCOMPARE(read(w, TEpsNetCommandData::WRITEN, false).errorCode, int(TEpsNetAnswerData::DATA_OK));
    // Read from the engine directly, so an error in the client's read path cannot hide an error in
    // the write.
    QCOMPARE(e.memory(4, 2000, 3), QByteArray("xyz"));

    // READBD: the lock bit is tested and taken once.
    e.setMemory(6, 10, QByteArray(1, char(0x03)));
    const QList<char> lock = service(0x6C, TEpsNetComm::pduReadBD(6, 10, 0));
    // The byte starts as 0x03, bits 0 and 1 set. The first request finds bit 0 set, answers 1 and
    // clears it, leaving 0x02. The second finds it clear and answers 0. Bit 1 must survive both.
    QCOMPARE(epsNetBytes(read(exchange(lock), TEpsNetCommandData::READBD, false).data), QByteArray(1, char(1)));
    QCOMPARE(epsNetBytes(read(exchange(lock), TEpsNetCommandData::READBD, false).data), QByteArray(1, char(0)));
    QCOMPARE(e.memory(6, 10, 1), QByteArray(1, char(0x02)));

    // Reading across the end of an area wraps to its start.
    e.setMemory(7, 0xFFFF, "ab");
    QCOMPARE(epsNetBytes(read(exchange(readN(7, 0xFFFF, 2)), TEpsNetCommandData::READN, false).data), QByteArray("ab"));
}

void TestPlcSim::clockAndSetId()
{
    PlcSimEngine& e = mSim.engine();
    e.freezeClock(QDateTime(QDate(2024, 12, 31), QTime(13, 59, 30, 500)));
    const TEpsNetAnswerData clock = read(exchange(readN(2, 5, 8)), TEpsNetCommandData::READN, false);
    // One byte per field: 0x32 = 50 hundredths, 0x1E = 30 s, 0x3B = 59 min, 0x0D = 13 h, weekday 2
    // (a Tuesday, counted from Monday = 1), day 0x1F = 31, month 0x0C = 12 and year 0x18 = 24.
    QCOMPARE(epsNetBytes(clock.data), QByteArray::fromHex("321e3b0d021f0c18"));

    // SETID answers an SD2 telegram whose data is E5, and the clock runs on from there.
    const QDateTime set(QDate(2016, 5, 7), QTime(14, 30));
    const TEpsNetAnswerData a =
        read(exchange(service(0x63, TEpsNetComm::pduSetTime(set))), TEpsNetCommandData::SETID, false);
    QCOMPARE(epsNetBytes(a.data), QByteArray("\xE5"));
    // The clock is no longer frozen once it is set, so an exact comparison would fail. The
    // difference may have either sign, hence qAbs().
    const qint64 drift = qAbs(e.clock().secsTo(set));
    QVERIFY2(drift < 60, qPrintable(QString::number(drift)));
}

void TestPlcSim::fileService()
{
    // A directory reads as its listing, a path in any case as the file.
    quint32 size = 0;
    const quint32 dir = openFile(QStringLiteral("//deffiles/0f00/"), &size);
    QVERIFY(dir != 0);
    // One full path per line in the stored spelling, sorted by name, with a newline after the last
    // one too. The size of the opened directory is the length of this text.
    const QByteArray listing = "//DefFiles/0F00/01020301.def\n//DefFiles/0F00/01020302.DEF\n//DefFiles/0F00/Empty.txt\n";
    QCOMPARE(int(size), listing.size());

    QByteArray content;
    // Fetches the content without a handle or a datagram; it is the reference for the blocks read
    // over the network below.
    QVERIFY(mSim.engine().readSdPath(QStringLiteral("//DEFFILES/0F00/01020301.DEF"), &content));
    QCOMPARE(content.size(), 1234);

    const quint32 h = openFile(QStringLiteral("//deffiles/0f00/01020301.def"), &size);
    // The directory is still open, so the file must get a handle of its own.
    QVERIFY(h != 0 && h != dir);
    QCOMPARE(size, 1234u);
    // Five read requests in one datagram, one record each; a record holds at most 200 bytes.
    QList<char> reads;
    // The offsets are 1100, 1200, 1300, 1400 and 1500 in a file of 1234 bytes, so the blocks run
    // over the end on purpose.
    for (int i = 0; i < 5; ++i)
        reads += service(0x6C, TEpsNetComm::pduReadFileBlock(h, 1100 + i * 100, 100));
    QVector<int> sizes;
    const TEpsNetAnswerData r = read(exchange(reads, Multi), TEpsNetCommandData::READ_FILE, true, &sizes);
    QCOMPARE(r.errorCode, int(TEpsNetAnswerData::DATA_OK));
    // Each record has a 16-byte head before its data. The first block is full (16 + 100), the
    // second has the last 34 bytes (16 + 34), and the three beyond the end are heads alone.
    // Reading past the end is thus no error.
    QCOMPARE(sizes, (QVector<int>{116, 50, 16, 16, 16}));
    const QByteArray rec = epsNetBytes(r.data);
    QCOMPARE(le32(rec, 0), 0u);
    QCOMPARE(le32(rec, 12), 100u);
    QCOMPARE(rec.mid(16, 100), content.mid(1100, 100));
    // The second record starts at 116, so its count is at 128 and its data at 132.
    QCOMPARE(le32(rec, 116 + 12), 34u);
    QCOMPARE(rec.mid(132, 34), content.mid(1200, 34));
    const TEpsNetAnswerData big = read(exchange(service(0x6C, TEpsNetComm::pduReadFileBlock(h, 0, 1000))),
                                       TEpsNetCommandData::READ_FILE, false);
    // Asked for 1000 bytes, the simulator gives 200, and the count tells the client how far it
    // really got.
    QCOMPARE(le32(epsNetBytes(big.data), 12), 200u);

    QCOMPARE(mSim.engine().openFileCount(), 2);
    for (quint32 handle : {h, dir})
        QCOMPARE(read(exchange(service(0x6C, TEpsNetComm::pduCloseFile(handle))), TEpsNetCommandData::READ_FILE, false)
                     .errorCode,
                 int(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(mSim.engine().openFileCount(), 0);

    // Missing files and escapes from the card are refused.
    QCOMPARE(openFile(QStringLiteral("//DefFiles/none.def")), 0u);
    QCOMPARE(openFile(QStringLiteral("//DefFiles/../../etc/passwd")), 0u);
    const quint32 empty = openFile(QStringLiteral("//DEFFILES/0F00/empty.TXT"), &size);
    // An empty file opens like any other: the handle, not the size, tells success from refusal.
    QVERIFY(empty != 0);
    QCOMPARE(size, 0u);
    exchange(service(0x6C, TEpsNetComm::pduCloseFile(empty)));
}

void TestPlcSim::requestLog()
{
    mSim.engine().clearRequests();
    exchange(readN(3, 0x0102, 13) + readN(4, 7, 2), Multi);
    exchange(service(0x63, TEpsNetComm::pduWriteN(4, 9, 2, epsNetList("ok"))));
    const QList<PlcSimRequest> log = mSim.engine().requests();
    QCOMPARE(log.size(), 2);
    // Two exchanges were made, so the first carries the number before the last. The cast matters
    // because quint16 arithmetic is done in int: after a wrap, 0 - 1 would be -1 and not 65535.
    QCOMPARE(log[0].datagramId, quint16(mLastId - 1));
    QVERIFY(log[0].wellFormed);
    // Three telegrams were sent in two datagrams; the log has one entry per datagram and keeps its
    // telegrams together.
    QCOMPARE(log[0].telegrams.size(), 2);
    const PlcSimTelegram& t = log[0].telegrams[0];
    QCOMPARE(t.fc, quint8(0x6C));
    QCOMPARE(t.sourceAddr, Me);
    QCOMPARE(t.service(), quint8(0x0B));
    QCOMPARE(t.reg(), quint8(3));
    QCOMPARE(t.offset(), quint16(0x0102));
    QCOMPARE(t.length(), quint8(13));
    QCOMPARE(log[1].telegrams[0].writeData(), QByteArray("ok"));
    // Building the same request again with the same number must give the same bytes, so the log
    // holds exactly what was on the wire.
    QCOMPARE(log[1].raw, TEpsNetComm::makeDatagram(service(0x63, TEpsNetComm::pduWriteN(4, 9, 2, epsNetList("ok"))), mLastId));

    // A request the controller cannot frame is logged and not answered.
    mSocket.writeDatagram(QByteArray::fromHex("0001020000ff68"), QHostAddress::LocalHost, mSim.port());
    // The wait also gives the simulator time to take in the datagram before the log is read.
    QVERIFY(readAnswerRaw(300).isEmpty());
    QVERIFY(!mSim.engine().requests().constLast().wellFormed);
}

void TestPlcSim::contentFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<QVector<int>>("sizes"); // multi reading: data size per accepted telegram

    using E = TEpsNetAnswerData;
    // Fault texts have the form name=argument/telegram, the telegram counted from 0. An
    // undisturbed answer has 13 bytes of identification and 8 of clock, and the sizes in the rows
    // below are changes to this pair.
    QTest::newRow("none") << "" << int(E::DATA_OK) << QVector<int>{13, 8};
    // -2 comes from read(), not from the client: the reader refused the datagram as someone
    // else's.
    QTest::newRow("foreign id") << "foreignid" << -2 << QVector<int>{};
    // The reader keeps what it accepted before the damage, so the first telegram's 13 bytes
    // remain. Damage to telegram 0, as in the next row, leaves nothing.
    QTest::newRow("bad check, 2nd telegram") << "badfcs/1" << int(E::ERR_FCS) << QVector<int>{13};
    QTest::newRow("LE copies differ") << "lemismatch/0" << int(E::ERR_DATAFORMAT) << QVector<int>{};
    QTest::newRow("truncated") << "truncate=3" << int(E::ERR_DATAFORMAT) << QVector<int>{13};
    // 13 - 2 = 11 in telegram 0. A changed length in a well-framed telegram is no error to the
    // reader, so a caller has to compare sizes itself; the next row gives 8 + 4 = 12.
    QTest::newRow("shorter data") << "shortdata=2/0" << int(E::DATA_OK) << QVector<int>{11, 8};
    QTest::newRow("longer data") << "longdata=4/1" << int(E::DATA_OK) << QVector<int>{13, 12};
    QTest::newRow("fewer telegrams") << "fewertelegrams" << int(E::DATA_OK) << QVector<int>{13};
    QTest::newRow("lone E5 for data") << "lonee5/0" << int(E::DATA_OK) << QVector<int>{0, 8};
    QTest::newRow("SD1 refusal") << "sd1refusal" << int(E::ERR_DATAFORMAT) << QVector<int>{};
}

void TestPlcSim::contentFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, error);
    QFETCH(QVector<int>, sizes);
    // An empty text is not a valid fault, as faultParsing() shows, so the undisturbed row must not
    // go through parse().
    if (!fault.isEmpty()) {
        bool ok = false;
        mSim.engine().addFault(PlcSimFault::parse(fault, &ok));
        QVERIFY(ok);
    }
    QVector<int> got;
    const QByteArray answer = exchange(readN(3, 0, 13) + readN(2, 5, 8), Multi);
    QVERIFY(!answer.isEmpty());
    const TEpsNetAnswerData a = read(answer, TEpsNetCommandData::READN, true, &got);
    // The names are compared first because a failure then prints words; the numbers follow to make
    // the check exact.
    QCOMPARE(TEpsNetAnswerData::errorName(a.errorCode), TEpsNetAnswerData::errorName(error));
    QCOMPARE(a.errorCode, error);
    QCOMPARE(got, sizes);
    // The fault was for this one request only.
    QCOMPARE(read(exchange(readN(3, 0, 13), Single), TEpsNetCommandData::READN, false).data.size(), 13);
}

void TestPlcSim::fileFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("onOpen");
    QTest::addColumn<quint32>("status");
    QTest::addColumn<quint32>("field"); // the size of an open record, the count of a read record
    QTest::addColumn<int>("fileBytes");

    // A status or a false number travels inside the record, while the telegram around it stays
    // valid. The reader therefore reports DATA_OK in all rows, and a client must check the record
    // as well.
    QTest::newRow("open status") << "openstatus=3" << true << 3u << 0u << 0;
    QTest::newRow("size lies") << "filesizelie=999999" << true << 0u << 999999u << 0;
    QTest::newRow("read status") << "readstatus=5" << false << 5u << 0u << 0;
    // The count claims 150 although only the requested 100 bytes follow, so the record is 116
    // bytes long and the claim points beyond its end.
    QTest::newRow("count lies") << "blockcountlie=150" << false << 0u << 150u << 100;
}

void TestPlcSim::fileFaults()
{
    QFETCH(QString, fault);
    QFETCH(bool, onOpen);
    QFETCH(quint32, status);
    QFETCH(quint32, field);
    QFETCH(int, fileBytes);
    const QString path = QStringLiteral("//DefFiles/0F00/01020301.def");
    quint32 handle = 0;
    if (!onOpen) {
        // Opened before the fault is added, so that this step is answered normally and the fault
        // meets the block read.
        handle = openFile(path);
        QVERIFY(handle != 0);
    }
    mSim.engine().addFault(PlcSimFault::parse(fault));
    const QList<char> request = onOpen ? service(0x6C, TEpsNetComm::pduOpenFile(path, 1, 0))
                                       : service(0x6C, TEpsNetComm::pduReadFileBlock(handle, 0, 100));
    const TEpsNetAnswerData a = read(exchange(request), TEpsNetCommandData::READ_FILE, false);
    QCOMPARE(a.errorCode, int(TEpsNetAnswerData::DATA_OK));
    const QByteArray rec = epsNetBytes(a.data);
    // An open record has 28 bytes whatever it says; a read record has its 16-byte head plus the
    // data really sent, which is none for an error status.
    QCOMPARE(rec.size(), onOpen ? 28 : 16 + fileBytes);
    QCOMPARE(le32(rec, 0), status);
    QCOMPARE(le32(rec, onOpen ? 8 : 12), field);
    // With the false size the open itself succeeded, so there is a handle to give back. A refused
    // open has none.
    if (onOpen && status == 0)
        handle = le32(rec, 4);
    if (handle)
        exchange(service(0x6C, TEpsNetComm::pduCloseFile(handle)));
}

void TestPlcSim::transportFaults()
{
    PlcSimEngine& e = mSim.engine();
    const QList<char> r = readN(3, 0, 13);

    // No answer.
    e.addFault(PlcSimFault::NoAnswer);
    QVERIFY(exchange(r, Single, 300).isEmpty());

    // Late: not there at once, there later.
    e.addFault(PlcSimFault(PlcSimFault::Late, 400));
    // 50 ms is well below the delay of 400 ms, so nothing may have arrived yet.
    QVERIFY(exchange(r, Single, 50).isEmpty());
    // Nothing was sent in between, so mLastId still belongs to the delayed answer and read()
    // accepts it.
    const QByteArray late = readAnswerRaw(ReplyWaitMs);
    QCOMPARE(read(late, TEpsNetCommandData::READN, false).data.size(), 13);

    // Duplicate: the same answer twice.
    e.addFault(PlcSimFault::Duplicate);
    const QByteArray first = exchange(r);
    QCOMPARE(readAnswerRaw(ReplyWaitMs), first);

    // A persistent fault holds until cleared, and the front keeps serving.
    e.addPersistentFault(PlcSimFault::NoAnswer);
    QVERIFY(exchange(r, Single, 200).isEmpty());
    QVERIFY(exchange(r, Single, 200).isEmpty());
    e.clearFaults();
    QCOMPARE(read(exchange(r), TEpsNetCommandData::READN, false).data.size(), 13);

    // A fault scheduled for the 2nd request from now skips the next one.
    e.addFault(PlcSimFault::NoAnswer, 1);
    QVERIFY(!exchange(r).isEmpty());
    QVERIFY(exchange(r, Single, 200).isEmpty());
    QVERIFY(!exchange(r).isEmpty());
}

void TestPlcSim::simulatedLine()
{
    // A line of 150 ms one way: the answer leaves 300 ms after the request
    // came in, every time, until the latency is taken away.
    PlcSimEngine& e = mSim.engine();
    const QList<char> r = readN(3, 0, 13);
    e.setLatencyMs(150);
    QCOMPARE(e.latencyMs(), 150);
    for (int i = 0; i < 2; ++i) {
        // 100 ms lies inside the 300 ms of the round trip. The second pass shows that the delay,
        // unlike a scheduled fault, is not used up.
        QVERIFY(exchange(r, Single, 100).isEmpty());
        QCOMPARE(read(readAnswerRaw(ReplyWaitMs), TEpsNetCommandData::READN, false).data.size(), 13);
    }
    // The engine is shared with the cases that follow, so the delay is taken back here.
    e.setLatencyMs(0);
    QCOMPARE(read(exchange(r), TEpsNetCommandData::READN, false).data.size(), 13);
}

void TestPlcSim::faultParsing()
{
    bool ok = false;
    // Upper and lower case are alike on input, and toString() gives the lower-case form.
    const PlcSimFault f = PlcSimFault::parse(QStringLiteral("BadFcs=2/1"), &ok);
    QVERIFY(ok);
    QCOMPARE(f.kind, PlcSimFault::BadFcs);
    QCOMPARE(f.arg, 2);
    QCOMPARE(f.telegram, 1);
    QCOMPARE(f.toString(), QStringLiteral("badfcs=2/1"));
    for (const char* bad : {"nosuch", "late=abc", "badfcs/-1", "badfcs/x", ""}) {
        PlcSimFault::parse(QString::fromLatin1(bad), &ok);
        QVERIFY2(!ok, bad);
    }
}

void TestPlcSim::matchedFaults()
{
    PlcSimEngine& e = mSim.engine();
    const QList<char> write = service(0x63, TEpsNetComm::pduWriteN(4, 3000, 2, epsNetList("ab")));
    const QList<char> other = service(0x63, TEpsNetComm::pduWriteN(4, 3100, 2, epsNetList("cd")));

    // The next two writes are refused (and not carried out); reads pass; the
    // third write lands.
    PlcSimEngine::RequestMatch writes;
    QVERIFY(PlcSimEngine::RequestMatch::parse(QStringLiteral("writen"), &writes));
    // The 2 is how many matching requests are hit. Requests that do not match neither suffer nor
    // use up the count, so the read below leaves both for the writes.
    e.addMatchedFault(PlcSimFault::Sd1Refusal, writes, 2);
    QCOMPARE(read(exchange(readN(3, 0, 13)), TEpsNetCommandData::READN, false).errorCode,
             int(TEpsNetAnswerData::DATA_OK));
    QVERIFY(read(exchange(write), TEpsNetCommandData::WRITEN, false).errorCode != TEpsNetAnswerData::DATA_OK);
    QVERIFY(read(exchange(other), TEpsNetCommandData::WRITEN, false).errorCode != TEpsNetAnswerData::DATA_OK);
    // Still zero, as no earlier case writes to this offset: a refused write must not reach the
    // memory.
    QCOMPARE(e.memory(4, 3000, 2), QByteArray(2, '\0'));
    QCOMPARE(read(exchange(write), TEpsNetCommandData::WRITEN, false).errorCode, int(TEpsNetAnswerData::DATA_OK));
    QCOMPARE(e.memory(4, 3000, 2), QByteArray("ab"));

    // By address: only a request that touches the byte, whatever its service.
    PlcSimEngine::RequestMatch address;
    QVERIFY(PlcSimEngine::RequestMatch::parse(QStringLiteral("4:3101"), &address));
    // The write touches 3000 and 3001 and passes. A read from 3102 starts one byte too far and
    // passes. A read of 8 bytes from 3096 covers up to 3103, includes 3101 and stays unanswered.
    // The same read then succeeds because the count of 1 is spent.
    e.addMatchedFault(PlcSimFault::NoAnswer, address, 1);
    QVERIFY(!exchange(write).isEmpty());
    QVERIFY(!exchange(readN(4, 3102, 4)).isEmpty());
    QVERIFY(exchange(readN(4, 3096, 8), Single, 200).isEmpty());
    QVERIFY(!exchange(readN(4, 3096, 8)).isEmpty());

    // Service and address together; cleared with the other faults.
    PlcSimEngine::RequestMatch both;
    QVERIFY(PlcSimEngine::RequestMatch::parse(QStringLiteral("readn:4:0xC1C"), &both));
    // 0xC1C is 3100, so offsets are accepted in hexadecimal as well as in decimal.
    QCOMPARE(both.offset, 0xC1C);
    e.addMatchedFault(PlcSimFault::NoAnswer, both, 5);
    // This write goes to the matching address, but the service differs, and both parts must fit.
    QVERIFY(!exchange(other).isEmpty());
    QVERIFY(exchange(readN(4, 3100, 2), Single, 200).isEmpty());
    e.clearFaults();
    QVERIFY(!exchange(readN(4, 3100, 2)).isEmpty());

    // Among them are a register above 255, an offset above 0xFFFF and a register without an
    // offset, with and without the colon.
    for (const char* bad : {"", "nosuch", "4", "4:", "300:1", "4:0x10000", "writen:4", "writen:x:1"}) {
        PlcSimEngine::RequestMatch m;
        QVERIFY2(!PlcSimEngine::RequestMatch::parse(QString::fromLatin1(bad), &m), bad);
    }
}

void TestPlcSim::commandLineProgram()
{
    QProcess help;
    help.start(QStringLiteral(KELMARIS_PLCSIM_PATH), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(30000));
    const QString helpText = QString::fromLocal8Bit(help.readAllStandardOutput());
    QVERIFY(helpText.contains(QLatin1String("--memory")) && helpText.contains(QLatin1String("--image")));

    // Started with a memory image and a fault on its second request.
    QTemporaryDir dir;
    QFile image(dir.filePath(QStringLiteral("reg5.bin")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write("IMAGE-OF-REGISTER-5");
    // Closing flushes the content, so the program started below finds the whole image.
    image.close();
    QProcess sim;
    sim.start(QStringLiteral(KELMARIS_PLCSIM_PATH),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--device-type"), QStringLiteral("1A2B"),
               QStringLiteral("--memory"), QStringLiteral("4:0x10:cafe"), QStringLiteral("--image"),
               QStringLiteral("5:") + image.fileName(), QStringLiteral("--fault"), QStringLiteral("badfcs@1")});
    QVERIFY(sim.waitForStarted(30000));
    QString line;
    QElapsedTimer watchdog;
    watchdog.start();
    // The output may come in pieces, so it is gathered until a line is complete. The watchdog ends
    // the loop if the program prints nothing.
    while (!line.contains(QLatin1Char('\n')) && watchdog.elapsed() < 60000) {
        sim.waitForReadyRead(1000);
        line += QString::fromLocal8Bit(sim.readAllStandardOutput());
    }
    // The program was started with port 0, so the port it really got is known only from the number
    // after the last colon of its output.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(":(\\d+)\\s*$")).match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line + QString::fromLocal8Bit(sim.readAllStandardError())));
    const quint16 port = quint16(m.captured(1).toUInt());

    QUdpSocket s;
    QVERIFY(s.bind(QHostAddress::LocalHost, 0));
    // A socket and numbering of its own, apart from exchange(), because this request goes to the
    // other process.
    auto ask = [&](quint16 id, const QList<char>& telegrams) {
        s.writeDatagram(TEpsNetComm::makeDatagram(telegrams, id), QHostAddress::LocalHost, port);
        return s.waitForReadyRead(ReplyWaitMs) ? s.receiveDatagram().data() : QByteArray();
    };
    TEpsNetCommandData req;
    req.type = TEpsNetCommandData::READN;
    TEpsNetAnswerData a;
    req.datagramId = 7;
    TEpsNetComm::readMultiAnswer(ask(7, readN(4, 0x10, 2) + readN(5, 0, 19) + readN(3, 0, 3)), req, a);
    QCOMPARE(a.errorCode, int(TEpsNetAnswerData::DATA_OK));
    // The three ranges in the order asked: 2 bytes from --memory, 19 from the image file and the
    // start of the identification, where device type 1A2B appears low byte first after a zero.
    QCOMPARE(epsNetBytes(a.data), QByteArray::fromHex("cafe") + "IMAGE-OF-REGISTER-5" + QByteArray::fromHex("002b1a"));
    TEpsNetAnswerData b;
    req.datagramId = 8;
    TEpsNetComm::readSingleAnswer(ask(8, readN(4, 0x10, 2)), req, b);
    // badfcs@1 lets one request pass, so the first question was answered correctly and only this
    // one has a bad check.
    QCOMPARE(b.errorCode, int(TEpsNetAnswerData::ERR_FCS));

    sim.kill();
    sim.waitForFinished(30000);
}

QTEST_GUILESS_MAIN(TestPlcSim)
#include "tst_plcsim.moc"
