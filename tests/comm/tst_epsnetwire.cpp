// EPSNET wire format: builders byte for byte, answer reading, the records.

#include "EpsNetBytes.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetComm.h"
#include "TEpsNetCommandData.h"

#include <QMetaType>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Checks the EPSNET framing of TEpsNetComm on its own, without a socket or a controller. The
// builders are compared with hand-written hex, and the answer readers are fed telegrams from a
// separate encoder, answerTelegram and answerDatagram, which can also spoil them. The functions
// ending in _data fill tables whose rows each run through the test body of the same name. A random
// sweep then probes the bounds of the readers, and the last test covers defaults, copying, names
// and registration of the command and answer records.
QByteArray hx(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}



// The test's own encoder of answer telegrams (from the controller 0x00 to the
// client 0x05), with knobs to spoil them.
struct Spoil
{
    // Added to the check byte after the sum is taken. With data AA BB the sum is 0x172, so the
    // byte is 0x72, and a delta of 1 sends 0x73.
    int fcsDelta = 0;
    // Changes just the second copy of LE, so the two disagree: for two data bytes, 05 05 becomes
    // 05 06.
    int le2Delta = 0;
    // Bytes removed from the end. 1 takes the end delimiter; 4 also takes the check byte and, with
    // two data bytes, both of them.
    int cutEnd = 0;
};

// For data AA BB this gives 68 05 05 68 05 00 08 AA BB 72 16, which is 11 bytes. LE is the data
// size plus three and must fit one byte, so data may have at most 252 bytes.
QByteArray answerTelegram(const QByteArray& data, Spoil s = {})
{
    const quint8 le = quint8(data.size() + 3);
    QByteArray t;
    t.append(char(0x68)).append(char(le)).append(char(quint8(le + s.le2Delta))).append(char(0x68));
    t.append(char(0x05)).append(char(0x00)).append(char(0x08));
    // The source address is 0x00 and adds nothing, so the sum starts with the destination and the
    // function code.
    quint8 sum = 0x05 + 0x08;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    t.append(data).append(char(quint8(sum + s.fcsDelta))).append(char(0x16));
    t.chop(s.cutEnd);
    return t;
}

// Puts the six-byte header in front: id, 02 00, then the length, both numbers high byte first. The
// length counts the telegrams but not the padding byte, which is added when their size is odd.
QByteArray answerDatagram(quint16 id, const QByteArray& telegrams, bool pad = true)
{
    QByteArray d;
    d.append(char(id >> 8)).append(char(id & 0xFF)).append(char(0x02)).append('\0');
    d.append(char(telegrams.size() >> 8)).append(char(telegrams.size() & 0xFF));
    d += telegrams;
    if (pad && telegrams.size() % 2)
        d.append('\0');
    return d;
}

} // namespace

class TestEpsNetWire : public QObject
{
    Q_OBJECT

private slots:
    // records() later looks the types up by name, which works only once they are registered.
    void initTestCase() { registerEpsNetMetaTypes(); }

    void builders_data();
    void builders();
    void openFilePathLimit();
    void telegramHelpers();
    void readAnswer_data();
    void readAnswer();
    void randomDatagramsNeverOverread();
    void records();
};

void TestEpsNetWire::builders_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");

    // The check byte is the sum from the destination address on: 00 + 05 + 49 = 4E. The arguments
    // are function code, source and destination, while the telegram puts the destination first.
    QTest::newRow("CONNECT id 1")
        << TEpsNetComm::makeDatagram(TEpsNetComm::makeFixedTelegram(0x49, 0x05, 0x00), 1)
        << hx("00 01 02 00 00 06 10 00 05 49 4E 16");
    // LE is 8: five PDU bytes plus two addresses and the function code. The whole telegram adds
    // six framing bytes, hence 0x0E in the datagram header.
    QTest::newRow("READN 13 bytes of register 3")
        << TEpsNetComm::makeDatagram(TEpsNetComm::makeVarTelegram(0x6C, TEpsNetComm::pduReadN(3, 0, 13), 5, 0), 2)
        << hx("00 02 02 00 00 0E 68 08 08 68 00 05 6C 0B 03 00 00 0D 8C 16");
    // The year goes out as 2016 - 2000 = 0x10 and Saturday as 6. The telegram has 17 bytes, so a
    // zero is appended, yet the header still says 0x11.
    QTest::newRow("SETID Saturday 7 May 2016 14:30, padded")
        << TEpsNetComm::makeDatagram(TEpsNetComm::makeVarTelegram(
                                         0x63, TEpsNetComm::pduSetTime(QDateTime(QDate(2016, 5, 7), QTime(14, 30))), 5, 0),
                                     3)
        << hx("00 03 02 00 00 11 68 0B 0B 68 00 05 63 08 10 05 07 0E 1E 00 06 BE 16 00");
    // One header covers both telegrams: 14 + 14 = 28 = 0x1C. Each keeps its own check byte; the
    // second sum is 0x115 and wraps to 0x15.
    QTest::newRow("two READN telegrams in one datagram")
        << TEpsNetComm::makeDatagram(TEpsNetComm::makeVarTelegram(0x6C, TEpsNetComm::pduReadN(3, 0, 100), 5, 0)
                                         + TEpsNetComm::makeVarTelegram(0x6C, TEpsNetComm::pduReadN(3, 100, 50), 5, 0),
                                     4)
        << hx("00 04 02 00 00 1C 68 08 08 68 00 05 6C 0B 03 00 00 64 E3 16 68 08 08 68 00 05 6C 0B 03 64 00 32 15 16");
    // The token telegram has neither check byte nor end delimiter, so its three bytes need padding
    // too.
    QTest::newRow("datagram id big-endian, 0xFFFF")
        << TEpsNetComm::makeDatagram(TEpsNetComm::makeTokenTelegram(0x05, 0x00), 0xFFFF)
        << hx("FF FF 02 00 00 03 DC 00 05 00");
    // Offsets inside a PDU go low byte first, 0x1234 as 34 12, unlike the id and length in the
    // datagram header.
    QTest::newRow("READB") << epsNetBytes(TEpsNetComm::pduReadB(4, 0x1234, 8)) << hx("0F 04 34 12 08");
    QTest::newRow("READBD") << epsNetBytes(TEpsNetComm::pduReadBD(4, 0x0102, 0)) << hx("90 04 02 01 00");
    QTest::newRow("WRITEN") << epsNetBytes(TEpsNetComm::pduWriteN(4, 0x0201, 2, epsNetList(hx("AA BB"))))
                            << hx("0C 04 01 02 02 AA BB");
    QTest::newRow("file open") << epsNetBytes(TEpsNetComm::pduOpenFile(QStringLiteral("//DefFiles/0F00/"), 1, 0))
                               << hx("28 02 01 00 00 00 00") + QByteArray("//DefFiles/0F00/") + hx("00");
    // The path is sent in windows-1250, where Š is the single byte 8A, and ends with a zero byte.
    // The 32-bit value before it goes low byte first.
    QTest::newRow("file open, windows-1250 path and value")
        << epsNetBytes(TEpsNetComm::pduOpenFile(QString::fromUtf8("//Š.txt"), 1, 0x11223344))
        << hx("28 02 01 44 33 22 11 2F 2F 8A 2E 74 78 74 00");
    // Three 32-bit numbers, each low byte first: 1000 is 0x3E8 and goes out as E8 03 00 00.
    QTest::newRow("file read block")
        << epsNetBytes(TEpsNetComm::pduReadFileBlock(0x01020304, 1000, 100))
        << hx("28 04 04 03 02 01 E8 03 00 00 64 00 00 00");
    QTest::newRow("file close") << epsNetBytes(TEpsNetComm::pduCloseFile(7))
                                << hx("28 03 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("0x0E") << epsNetBytes(TEpsNetComm::pdu0E()) << hx("0E");
    QTest::newRow("0x10 without flag") << epsNetBytes(TEpsNetComm::pdu10(2, 5, 8, false)) << hx("10 02 05 00 08");
    // The flag turns 0x90 into 0x10, as 0x90 + 0x80 = 0x110 keeps just its low byte. Setting the
    // bit with OR would leave 0x90.
    QTest::newRow("0x10 with flag wraps") << epsNetBytes(TEpsNetComm::pdu10(2, 5, 0x90, true)) << hx("10 02 05 00 10");
    QTest::newRow("0x01") << epsNetBytes(TEpsNetComm::pdu01(7)) << hx("01 07");
    // Sums wrap modulo 256; LE counts DA, SA and FC.
    QTest::newRow("SD2 sum wraps")
        << epsNetBytes(TEpsNetComm::makeVarTelegram(0xFF, epsNetList(hx("FF FF")), 0xFF, 0xFF))
        << hx("68 05 05 68 FF FF FF FF FF FB 16");
}

void TestEpsNetWire::builders()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    // Comparing hex text makes a failure print the bytes in readable form.
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

void TestEpsNetWire::openFilePathLimit()
{
    // The eight bytes on top of the path are two for the command, one for the mode, four for the
    // value and the closing zero. A path one character longer yields an empty PDU, not a shortened
    // path.
    const QString longest(TEpsNetComm::MaxFilePathLength, QLatin1Char('a'));
    QCOMPARE(TEpsNetComm::pduOpenFile(longest, 1, 0).size(), 199 + 8);
    QVERIFY(TEpsNetComm::pduOpenFile(longest + QLatin1Char('a'), 1, 0).isEmpty());
    QVERIFY(TEpsNetComm::pduOpenFile(QString(5000, QLatin1Char('x')), 1, 0).isEmpty());
}

void TestEpsNetWire::telegramHelpers()
{
    // An SD2 telegram with LE 200 carries 197 data bytes, all returned.
    QByteArray data(197, '\0');
    // The values run from 200 up to 255, wrap to 0 and end at 396 - 256 = 140, so bytes with the
    // high bit set are covered as well.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(200 + i);
    const QList<char> t = epsNetList(answerTelegram(data));
    QVERIFY(TEpsNetComm::checkFcs(t));
    QCOMPARE(epsNetBytes(TEpsNetComm::telegramData(t)), data);
    // Position 6 is the first byte after the datagram header. The length is LE 200 plus four start
    // bytes, the check byte and the end delimiter.
    QCOMPARE(TEpsNetComm::telegramLength(answerDatagram(1, epsNetBytes(t)), 6), 206);

    QVERIFY(TEpsNetComm::checkFcs(TEpsNetComm::makeFixedTelegram(0x49, 5, 0)));
    // The braces set fcsDelta to 1, so the framing is sound and the check byte alone is wrong.
    QVERIFY(!TEpsNetComm::checkFcs(epsNetList(answerTelegram("ab", {1, 0, 0}))));
    // Too short for what the check needs: false, no over-read.
    QVERIFY(!TEpsNetComm::checkFcs(epsNetList(hx("68 FF FF 68 00 05 6C 0B 16"))));
    QVERIFY(!TEpsNetComm::checkFcs(epsNetList(hx("E5"))));
    QVERIFY(!TEpsNetComm::checkFcs({}));
    // LE claims 255, but data would start at index 7 and the list has eight bytes, so at most one
    // can come back.
    QVERIFY(TEpsNetComm::telegramData(epsNetList(hx("68 FF FF 68 00 05 6C 0B"))).size() <= 1);
    // Beyond the end counts as 0x00: the nine-byte empty telegram.
    QCOMPARE(TEpsNetComm::telegramLength(hx("00 01"), 2), 9);
    QCOMPARE(TEpsNetComm::hexText(epsNetList(hx("00 0A FF"))), QStringLiteral("000aff"));
}

// Each row gives the request type, the reader to use, the datagram and the expected outcome. The
// request in readAnswer has id 1, so a datagram with id 2 is foreign. The sizes column counts only
// for the multi reader.
void TestEpsNetWire::readAnswer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVector<int>>("sizes");

    const int readn = TEpsNetCommandData::READN;
    const int connect = TEpsNetCommandData::CONNECT;
    using E = TEpsNetAnswerData;
    const QByteArray ab = answerTelegram("\xAA\xBB");
    const QByteArray c = answerTelegram("\xCC");
    const QByteArray padded = answerDatagram(1, ab);
    // Guards the fixture: 6 header bytes + 11 telegram bytes + 1 padding byte = 18. Without the
    // padding the padded rows would test nothing special.
    QVERIFY(padded.size() == 18 && padded.endsWith('\0'));

    // A foreign datagram makes the reader return false and leaves the answer as it was, so the
    // code stays at its default DATA_OK. The return value has to be looked at first.
    QTest::newRow("foreign id") << readn << false << answerDatagram(2, ab) << false << int(E::DATA_OK) << QByteArray() << QVector<int>();
    QTest::newRow("foreign id, multi") << readn << true << answerDatagram(2, ab) << false << int(E::DATA_OK) << QByteArray() << QVector<int>();
    // A datagram too short to hold an id is still counted as ours and becomes a format error.
    QTest::newRow("0 bytes") << readn << false << QByteArray() << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("1 byte") << readn << true << hx("00") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("6 bytes") << readn << false << hx("00 01 02 00 00 00") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("6 bytes, multi") << readn << true << hx("00 01 02 00 00 00") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("6 bytes, CONNECT") << connect << false << hx("00 01 02 00 00 00") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    // E5 alone is a complete answer without data, so it succeeds with nothing appended.
    QTest::newRow("7 bytes, lone E5") << readn << false << hx("00 01 02 00 00 01 E5") << true << int(E::DATA_OK) << QByteArray() << QVector<int>();
    QTest::newRow("lone E5, padded") << readn << false << hx("00 01 02 00 00 01 E5 00") << true << int(E::DATA_OK) << QByteArray() << QVector<int>();
    QTest::newRow("7 bytes, not E5") << readn << false << hx("00 01 02 00 00 01 42") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("SD2, padded") << readn << false << padded << true << int(E::DATA_OK) << hx("AA BB") << QVector<int>();
    QTest::newRow("SD2, unpadded") << readn << false << answerDatagram(1, ab, false) << true << int(E::DATA_OK) << hx("AA BB") << QVector<int>();
    QTest::newRow("bad check") << readn << false << answerDatagram(1, answerTelegram("\xAA\xBB", {1, 0, 0})) << true << int(E::ERR_FCS) << QByteArray() << QVector<int>();
    // For CONNECT the content is not examined: the sum here would be 05, not FF, and the next row
    // is no telegram at all. The rows above show that it still takes more than the six header
    // bytes.
    QTest::newRow("CONNECT, bad check") << connect << false << hx("00 01 02 00 00 06 10 05 00 00 FF 16") << true << int(E::CONNECT_OK) << QByteArray() << QVector<int>();
    QTest::newRow("CONNECT, any 7 bytes") << connect << false << hx("00 01 02 00 00 01 42") << true << int(E::CONNECT_OK) << QByteArray() << QVector<int>();
    QTest::newRow("LE copies differ") << readn << false << answerDatagram(1, answerTelegram("\xAA\xBB", {0, 1, 0})) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("LE copies differ, multi") << readn << true << answerDatagram(1, answerTelegram("\xAA\xBB", {0, -1, 0})) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    // Padding is off, as an added zero would take the place of the missing delimiter and make this
    // a different case.
    QTest::newRow("SD2 without end delimiter") << readn << false << answerDatagram(1, answerTelegram("\xAA\xBB", {0, 0, 1}), false) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("SD2 cut in its data") << readn << false << answerDatagram(1, answerTelegram("\xAA\xBB", {0, 0, 4}), false) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    // LE is 0xC8 = 200, so the telegram claims 206 bytes while four are there.
    QTest::newRow("SD2 header only") << readn << false << hx("00 01 02 00 00 04 68 C8 C8 68") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    // LE counts two addresses and the function code, so a value below 3 cannot be right even when
    // both copies agree.
    QTest::newRow("SD2 with LE below 3") << readn << true << answerDatagram(1, hx("68 02 02 68 05 00 08 16")) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("wrong end delimiter") << readn << false << answerDatagram(1, ab.left(ab.size() - 1) + '\x17') << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    // The check byte is correct, 05 + 00 + 02 = 07, so it is the kind of telegram that makes this
    // a format error for a read.
    QTest::newRow("SD1 refusal to READN") << readn << false << hx("00 01 02 00 00 06 10 05 00 02 07 16") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("SD1 refusal, multi") << readn << true << hx("00 01 02 00 00 06 10 05 00 02 07 16") << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    // One zero after the telegrams is taken as padding; two are an error.
    QTest::newRow("junk after the telegram") << readn << false << answerDatagram(1, ab + hx("00 00"), false) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("two telegrams to a single read") << readn << false << answerDatagram(1, ab + c) << true << int(E::ERR_DATAFORMAT) << QByteArray() << QVector<int>();
    QTest::newRow("multi, padded") << readn << true << answerDatagram(1, ab + c) << true << int(E::DATA_OK) << hx("AA BB CC") << QVector<int>{2, 1};
    QTest::newRow("multi, unpadded") << readn << true << answerDatagram(1, ab + c, false) << true << int(E::DATA_OK) << hx("AA BB CC") << QVector<int>{2, 1};
    // What was read before the bad telegram stays in the answer, and the sound third telegram is
    // not read. An error code therefore does not imply empty data in the multi reader.
    QTest::newRow("multi, check error in 2nd of 3")
        << readn << true << answerDatagram(1, ab + answerTelegram("\x01", {5, 0, 0}) + c) << true << int(E::ERR_FCS) << hx("AA BB") << QVector<int>{2};
    QTest::newRow("multi, last telegram truncated")
        << readn << true << answerDatagram(1, ab + c.left(5), false) << true << int(E::ERR_DATAFORMAT) << hx("AA BB") << QVector<int>{2};
    // The E5 gets an entry of size 0, so the sizes stay in step with the telegrams.
    QTest::newRow("multi, lone E5 among telegrams")
        << readn << true << answerDatagram(1, ab + hx("E5") + c) << true << int(E::DATA_OK) << hx("AA BB CC") << QVector<int>{2, 0, 1};
    QTest::newRow("multi, two padding bytes") << readn << true << answerDatagram(1, ab + c + hx("00 00"), false) << true << int(E::ERR_DATAFORMAT) << hx("AA BB CC") << QVector<int>{2, 1};
}

void TestEpsNetWire::readAnswer()
{
    QFETCH(int, type);
    QFETCH(bool, multi);
    QFETCH(QByteArray, datagram);
    QFETCH(bool, ours);
    QFETCH(int, error);
    QFETCH(QByteArray, data);
    QFETCH(QVector<int>, sizes);

    TEpsNetCommandData request;
    request.type = type;
    request.datagramId = 1;
    TEpsNetAnswerData answer;
    answer.data << 'x'; // reading appends
    QVector<int> gotSizes;
    const bool got = multi ? TEpsNetComm::readMultiAnswer(datagram, request, answer, &gotSizes)
                           : TEpsNetComm::readSingleAnswer(datagram, request, answer);
    QCOMPARE(got, ours);
    // Names instead of numbers make a failure readable.
    QCOMPARE(TEpsNetAnswerData::errorName(answer.errorCode), TEpsNetAnswerData::errorName(error));
    // The leading x must survive in every row, including those that fail or are foreign.
    QCOMPARE(epsNetBytes(answer.data).toHex(' '), (QByteArray("x") + data).toHex(' '));
    if (multi)
        QCOMPARE(gotSizes, sizes);
}

void TestEpsNetWire::randomDatagramsNeverOverread()
{
    // Datagrams shaped like answers (start bytes, plausible LE values), so the
    // sweep reaches deep into the framing; the sanitizers watch the reads.
    QRandomGenerator rng(20260512);
    // Repeated entries are weights: 0x68 is drawn three times in seven.
    static const uchar starts[] = {0x68, 0x68, 0x68, 0xE5, 0x10, 0x00, 0xDC};
    TEpsNetCommandData request;
    request.datagramId = 0x0102;
    for (int round = 0; round < 100000; ++round) {
        // Sizes are 0 to 39, and about one round in four adds up to 599 more.
        const int size = int(rng.bounded(40)) + (rng.bounded(4) == 0 ? int(rng.bounded(600)) : 0);
        QByteArray d(size, '\0');
        for (int i = 0; i < size; ++i)
            d[i] = char(rng.bounded(256));
        // Seven rounds in eight carry the request's id 0x0102; otherwise nearly all would end at
        // the id check and never reach the framing.
        if (size >= 2 && rng.bounded(8) != 0) {
            d[0] = 0x01;
            d[1] = 0x02;
        }
        for (int pos = 6; pos < size; pos += 3 + int(rng.bounded(12))) {
            d[pos] = char(starts[rng.bounded(int(sizeof starts))]);
            if (pos + 2 < size && rng.bounded(2)) {
                // LE stays below the bytes left, yet the telegram can still run past the end: with
                // size 40 and position 30, LE 9 means 15 bytes, five too many. The test on pos + 2
                // keeps the bound above zero.
                const char le = char(rng.bounded(qMin(size - pos, 255)));
                d[pos + 1] = le;
                d[pos + 2] = le;
            }
        }
        request.type = rng.bounded(5) == 0 ? TEpsNetCommandData::CONNECT : TEpsNetCommandData::READN;
        TEpsNetAnswerData single, multi;
        QVector<int> sizes;
        TEpsNetComm::readSingleAnswer(d, request, single);
        TEpsNetComm::readMultiAnswer(d, request, multi, &sizes);
        QVERIFY(single.data.size() <= size && multi.data.size() <= size);
        int sum = 0;
        for (int s : qAsConst(sizes))
            sum += s;
        // The sizes must account for all the data returned, also when reading stopped at an error.
        QCOMPARE(sum, multi.data.size());
        const QList<char> t = epsNetList(d.mid(6));
        // The result does not matter here; the call is made for the reads it performs on random
        // bytes.
        TEpsNetComm::checkFcs(t);
        QVERIFY(TEpsNetComm::telegramData(t).size() <= t.size());
        // Nine bytes is the floor even when LE is small or missing, so a scan stepping by this
        // length moves forward.
        QVERIFY(TEpsNetComm::telegramLength(d, 6) >= 9);
    }
}

void TestEpsNetWire::records()
{
    // Defaults.
    const TEpsNetAnswerData fresh;
    QCOMPARE(fresh.errorCode, int(TEpsNetAnswerData::DATA_OK));
    QVERIFY(fresh.data.isEmpty());
    QCOMPARE(fresh.commandId, quint16(0));

    // A copy of a parented, named command is parentless and unnamed.
    QObject parent;
    TEpsNetAnswerData target;
    TEpsNetCommandData cmd;
    cmd.setParent(&parent);
    cmd.setObjectName(QStringLiteral("cmd"));
    cmd.type = TEpsNetCommandData::READ_FILE;
    cmd.params = "abc";
    cmd.datagramId = 7;
    cmd.commandId = 9;
    cmd.answer = &target;
    const TEpsNetCommandData copy(cmd);
    QVERIFY(!copy.parent());
    QVERIFY(copy.objectName().isEmpty());
    QCOMPARE(copy.type, cmd.type);
    QCOMPARE(copy.params, cmd.params);
    QCOMPARE(copy.datagramId, cmd.datagramId);
    QCOMPARE(copy.commandId, cmd.commandId);
    // The answer pointer is copied as it is, so both commands refer to the same record, which
    // neither copies.
    QCOMPARE(copy.answer, &target);
    cmd.setParent(nullptr);

    // Assignment keeps the target's identity and shares bytes until one changes.
    TEpsNetAnswerData a;
    a.data << 'a' << 'b';
    a.errorCode = TEpsNetAnswerData::ERR_FCS;
    a.commandId = 3;
    TEpsNetAnswerData b;
    b.setObjectName(QStringLiteral("keep"));
    b = a;
    QCOMPARE(b.objectName(), QStringLiteral("keep"));
    QCOMPARE(b.data, a.data);
    QCOMPARE(b.errorCode, a.errorCode);
    // Appending detaches b's list from the one it shares with a, so a keeps its two elements.
    b.data << 'c';
    QCOMPARE(a.data.size(), 2);

    // Names.
    QCOMPARE(TEpsNetAnswerData::errorName(TEpsNetAnswerData::ERR_READFILE), QStringLiteral("ERR_READFILE"));
    // Numbers that are no known code or type give an empty name.
    QVERIFY(TEpsNetAnswerData::errorName(42).isEmpty());
    QCOMPARE(TEpsNetCommandData::typeName(TEpsNetCommandData::READBD), QStringLiteral("READBD"));
    QVERIFY(TEpsNetCommandData::typeName(3).isEmpty());

    // Registered under their exact names, and they travel through QVariant.
    for (const char* name : {"TEpsNetCommandData", "TEpsNetAnswerData", "TEpsNetAnswerData::ErrorCodes"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    // Compares the data after a round trip through QVariant, the form in which signal spies hold
    // their arguments.
    const QVariant v = QVariant::fromValue(a);
    QCOMPARE(v.value<TEpsNetAnswerData>().data, a.data);
}

QTEST_GUILESS_MAIN(TestEpsNetWire)
#include "tst_epsnetwire.moc"
