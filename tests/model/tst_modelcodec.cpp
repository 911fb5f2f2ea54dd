// The value codec: bytes of one item to a value and back, for every data type,
// the malformed geometries of bad definition files, the memory-area codes and
// the TIME texts.

#include "Enums.h"
#include "LocalClock.h"
#include "PLCStructure.h"
#include "PLCStructureItem.h"
#include "PLCValueCodec.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

// addColumn and QFETCH need a metatype for the enum, and the declaration has to stand at global
// scope before their first use.
Q_DECLARE_METATYPE(Enums::DataTypes)

namespace {

// The tables fill this by position, so the order of the fields matters: {1, 2, 0, 2, 5} is size 1,
// arrSize 2, bit 0, 2 rows and 5 cols. Fields left out keep the defaults, which describe a single
// value without a bit number.
struct Geometry {
    int size = 0;
    // In bytes, not elements: size 2 with arrSize 6 is three INTs. 0 means a single value.
    int arrSize = 0;
    int bit = -1;
    int rows = 0;
    int cols = 0;
};

std::unique_ptr<PLCStructureItem> makeItem(Enums::DataTypes type, const Geometry& g)
{
    auto item = std::make_unique<PLCStructureItem>();
    item->m_name = QStringLiteral("VAL");
    item->m_type = type;
    item->m_size = g.size;
    item->m_arrSize = g.arrSize;
    item->m_bit = g.bit;
    item->m_arrRows = g.rows;
    item->m_arrCols = g.cols;
    return item;
}

// The item's bytes in a heap block of exactly its span, so that the address
// sanitizer reports any access past them.
std::vector<char> exactBytes(const QByteArray& bytes)
{
    // A QByteArray keeps a zero after its data, so a read one byte too far would go unnoticed
    // there. The vector has no such byte, and it gives the codec a buffer it may write to.
    return std::vector<char>(bytes.cbegin(), bytes.cend());
}

QByteArray toArray(const std::vector<char>& bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<double>(value, bytes.data());
    return bytes;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

QVariantList bools(std::initializer_list<int> bits)
{
    QVariantList list;
    for (int b : bits)
        list.append(bool(b));
    return list;
}

} // namespace

// QtTest runs initTestCase first, so the time zone is set before a date is converted. A slot
// ending in _data fills the table for the slot named without that ending, which then runs once a
// row. The codec functions are called directly, without a PLC.
class TestModelCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void windows1250Text();
    void dateAgainstDateTime();
    void realPrecision();
    void malformedGeometry_data();
    void malformedGeometry();
    void nonFiniteDates_data();
    void nonFiniteDates();
    void typesWithoutCodec();
    void memoryArea_data();
    void memoryArea();
    void timeTexts();
    void bytesToIntLittleEndian();
    void localClock();
};

void TestModelCodec::initTestCase()
{
    // Central European time with summer time; a POSIX rule needs no tz data.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC; CEST adds an hour from the
    // last Sunday in March to the last Sunday in October. The C library takes up the new TZ here,
    // and later tests count on it, for example on 14:00 local for 12:00 UTC in June.
    tzset();
}

// Bytes -> value, and where `roundTrip` is set the value encoded over zeros
// gives the same bytes back.
void TestModelCodec::decode_data()
{
    QTest::addColumn<Enums::DataTypes>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("arrSize");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("roundTrip");

    // The hex bytes are in memory order. roundTrip is switched off where decoding drops
    // information or gives no value, since the same bytes cannot then come back.
    auto row = [](const char* name, Enums::DataTypes type, Geometry g, const char* hex, QVariant value,
                  bool roundTrip = true) {
        QTest::newRow(name) << type << g.size << g.arrSize << g.bit << g.rows << g.cols
                            << QByteArray::fromHex(hex) << value << roundTrip;
    };

    row("SINT ff", Enums::SINT, {1}, "ff", QVariant(int(-1)));
    row("USINT ff", Enums::USINT, {1}, "ff", QVariant(uint(255)));
    row("INT 2 fbff", Enums::INT, {2}, "fbff", QVariant(int(-5)));
    row("UINT 2 fbff", Enums::UINT, {2}, "fbff", QVariant(uint(65531)));
    // The width follows m_size and only the signedness follows the type: an INT of 4 bytes reads
    // all four, and a SINT of 2 bytes reads 0x8000 as -32768.
    row("INT of size 4", Enums::INT, {4}, "feffffff", QVariant(int(-2)));
    row("SINT of size 2 sign-extends", Enums::SINT, {2}, "0080", QVariant(int(-32768)));
    row("DINT", Enums::DINT, {4}, "78563412", QVariant(int(0x12345678)));
    row("UDINT max", Enums::UDINT, {4}, "ffffffff", QVariant(uint(0xFFFFFFFFu)));
    row("BYTE", Enums::BYTE, {1}, "80", QVariant(uint(128)));
    row("WORD", Enums::WORD, {2}, "3412", QVariant(uint(0x1234)));
    row("DWORD", Enums::DWORD, {4}, "01000080", QVariant(uint(0x80000001u)));
    // A size that fits no integer form still counts as decoded, with an invalid QVariant as the
    // result.
    row("INT of size 3 has no value", Enums::INT, {3}, "010203", QVariant(), false);
    row("REAL 4", Enums::REAL, {4}, "0000c03f", QVariant(float(1.5f)));
    row("LREAL 8", Enums::LREAL, {8}, "000000000000f83f", QVariant(double(1.5)));
    row("REAL of size 8 is a double", Enums::REAL, {8}, "000000000000e0bf", QVariant(double(-0.5)));
    row("REAL of size 2 has no value", Enums::REAL, {2}, "0000", QVariant(), false);
    row("TIME -1 ms", Enums::TIME, {4}, "ffffffff", QVariant(int(-1)));
    row("TIME 1:02:03", Enums::TIME, {4}, "f8ce3800",
        QVariant(int(3723000)));
    row("TIME of size 2 has no value", Enums::TIME, {2}, "0100", QVariant(), false);
    row("DT 0.0", Enums::DT, {8}, "0000000000000000", QVariant(utc(1970, 1, 1, 0, 0, 0)));
    row("DATE_AND_TIME like DT", Enums::DATE_AND_TIME, {8}, "00000050c396d941", QVariant(utc(2024, 6, 1, 12, 0, 0)));
    // 59.5 s becomes second 59, and encoding that gives 59.0, hence no round trip.
    row("DT drops fractions", Enums::DT, {8}, doubleBytes(59.5).toHex().constData(),
        QVariant(utc(1970, 1, 1, 0, 0, 59)), false);
    row("DATE keeps fractions", Enums::DATE, {8}, doubleBytes(59.5).toHex().constData(),
        QVariant(utc(1970, 1, 1, 0, 0, 59, 500).toLocalTime()));
    row("DATE of size 4 has no value", Enums::DATE, {4}, "00000000", QVariant(), false);
    // The X after the zero is not part of the text, and encoding pads with zeros, so that byte
    // would be lost.
    row("STRING stops at zero", Enums::STRING, {4}, "41420058", QVariant(QStringLiteral("AB")), false);
    row("STRING fills its field", Enums::STRING, {4}, "41424344", QVariant(QStringLiteral("ABCD")));
    row("STRING shorter than field", Enums::STRING, {4}, "41000000", QVariant(QStringLiteral("A")));
    row("BOOL bit 3 set", Enums::BOOL, {1, 0, 3}, "08", QVariant(true));
    row("BOOL bit 3 clear", Enums::BOOL, {1, 0, 3}, "f7", QVariant(false), false);
    row("BOOL bit 7", Enums::BOOL, {1, 0, 7}, "80", QVariant(true));
    // Elements are packed from the lowest bit up, with no gap between rows: a5 gives 1 0 1 0 0 1 0
    // 1, then the low two bits of 02 give 0 1.
    row("BOOL array 2x5", Enums::BOOL, {1, 2, 0, 2, 5}, "a502",
        QVariant(bools({1, 0, 1, 0, 0, 1, 0, 1, 0, 1})));
    row("BOOL array ignores bit", Enums::BOOL, {1, 1, 6, 1, 3}, "05", QVariant(bools({1, 0, 1})));
    row("INT array", Enums::INT, {2, 6}, "0100ffff0300", QVariant(QVariantList{1, -1, 3}));
    row("UDINT array", Enums::UDINT, {4, 8}, "0100000002000000", QVariant(QVariantList{1u, 2u}));
    row("REAL array", Enums::REAL, {4, 8}, "0000803f000000c0", QVariant(QVariantList{1.0f, -2.0f}));
    row("TIME array", Enums::TIME, {4, 8}, "e8030000ffffffff", QVariant(QVariantList{1000, -1}));
    // Each element has its own 3 bytes: AB ends at a zero, while CDE fills its part and needs
    // none.
    row("STRING array", Enums::STRING, {3, 6}, "414200434445", QVariant(QVariantList{QStringLiteral("AB"), QStringLiteral("CDE")}));
    row("INT array with arrSize 0 is single", Enums::INT, {2, 0}, "0500", QVariant(int(5)));
}

void TestModelCodec::decode()
{
    QFETCH(Enums::DataTypes, type);
    QFETCH(int, size);
    QFETCH(int, arrSize);
    QFETCH(int, bit);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, value);
    QFETCH(bool, roundTrip);

    const auto item = makeItem(type, {size, arrSize, bit, rows, cols});
    // The buffer is sized from the row's bytes while the codec works within the span, so the two
    // must agree before anything is read.
    QCOMPARE(item->span(), bytes.size());
    std::vector<char> data = exactBytes(bytes);
    QVariant decoded;
    QVERIFY(decodeItemValue(item.get(), data.data(), &decoded));
    QCOMPARE(decoded.isValid(), value.isValid());
    if (value.isValid()) {
        // QVariant comparison may convert between number types, so uint 255 would equal int 255;
        // the type is checked on its own first.
        QCOMPARE(decoded.userType(), value.userType());
        QCOMPARE(decoded, value);
        // QDateTime equality compares instants, so a UTC and a local value can be equal; only the
        // time spec tells them apart.
        if (decoded.userType() == QMetaType::QDateTime)
            QCOMPARE(decoded.toDateTime().timeSpec(), value.toDateTime().timeSpec());
    }
    if (roundTrip) {
        std::vector<char> out(bytes.size(), '\0');
        QVERIFY(encodeItemValue(decoded, item.get(), out.data()));
        QCOMPARE(toArray(out).toHex(), bytes.toHex());
    }
}

// Value -> bytes over given starting bytes: only the item's own bits change.
void TestModelCodec::encode_data()
{
    QTest::addColumn<Enums::DataTypes>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("arrSize");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("after");

    auto row = [](const char* name, Enums::DataTypes type, Geometry g, const char* before, QVariant value,
                  const char* after) {
        QTest::newRow(name) << type << g.size << g.arrSize << g.bit << g.rows << g.cols
                            << QByteArray::fromHex(before) << value << QByteArray::fromHex(after);
    };

    row("BOOL false into ff", Enums::BOOL, {1, 0, 3}, "ff", false, "f7");
    row("BOOL true into 00", Enums::BOOL, {1, 0, 3}, "00", true, "08");
    // Ten elements take all of byte 0 and the low two bits of byte 1. Nine ones give ff and 01,
    // the tenth is 0, and the upper six bits keep fc, so byte 1 becomes fd.
    row("BOOL array keeps bits past the array", Enums::BOOL, {1, 2, 0, 1, 10}, "00fc",
        QVariant(bools({1, 1, 1, 1, 1, 1, 1, 1, 1, 0})), "fffd");
    row("BOOL array pads missing with false", Enums::BOOL, {1, 1, 0, 1, 4}, "ff", QVariant(bools({1})), "f1");
    row("INT -5 into 2 bytes", Enums::INT, {2}, "0000", int(-5), "fbff");
    row("INT of size 3 gets three low bytes", Enums::INT, {3}, "000000", int(0x123456), "563412");
    // Text that is not a valid unsigned number is written as 0, not skipped: the old ff ff is
    // overwritten.
    row("UINT text that does not convert", Enums::UINT, {2}, "ffff", QStringLiteral("-5"), "0000");
    row("UINT from text", Enums::UINT, {2}, "0000", QStringLiteral("258"), "0201");
    row("STRING longer text is cut", Enums::STRING, {4}, "00000000", QStringLiteral("ABCDEF"), "41424344");
    row("STRING shorter text is padded", Enums::STRING, {4}, "ffffffff", QStringLiteral("A"), "41000000");
    row("TIME of size 2 writes nothing", Enums::TIME, {2}, "abcd", int(1), "abcd");
    row("TIME negative", Enums::TIME, {4}, "00000000", int(-2), "feffffff");
    row("REAL float", Enums::REAL, {4}, "00000000", double(1.5), "0000c03f");
    row("DT invalid is all ones", Enums::DT, {8}, "0000000000000000", QDateTime(), "0000e0ffffffef41");
    // One value for three elements: the first is written and the others keep their bytes. A BOOL
    // array differs, as its missing elements are cleared.
    row("INT array keeps bytes of missing elements", Enums::INT, {2, 6}, "aaaabbbbcccc", QVariantList{1},
        "0100bbbbcccc");
}

void TestModelCodec::encode()
{
    QFETCH(Enums::DataTypes, type);
    QFETCH(int, size);
    QFETCH(int, arrSize);
    QFETCH(int, bit);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QByteArray, before);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, after);

    const auto item = makeItem(type, {size, arrSize, bit, rows, cols});
    std::vector<char> data = exactBytes(before);
    // True means that the type has a codec, not that bytes changed: the row with TIME of size 2
    // writes nothing and passes here too.
    QVERIFY(encodeItemValue(value, item.get(), data.data()));
    QCOMPARE(toArray(data).toHex(), after.toHex());
}

void TestModelCodec::windows1250Text()
{
    // windows-1250 takes one byte a character, c8 for Č and 9e for ž, so the ten characters fill
    // the ten bytes exactly. fromHex skips the space.
    const QByteArray field = QByteArray::fromHex("c86572706164 6c6f209e");
    const QString text = QStringLiteral("Čerpadlo ž");
    QCOMPARE(toWindows1250(text).toHex(), field.toHex());

    const auto item = makeItem(Enums::STRING, {10});
    std::vector<char> data = exactBytes(field);
    QCOMPARE(decodeStringItem(item.get(), data.data()).toString(), text);

    std::vector<char> out(10, 'x');
    encodeStringItem(text, item.get(), out.data());
    QCOMPARE(toArray(out).toHex(), field.toHex());

    // A character the code page lacks does not break the field.
    std::vector<char> other(4, '\0');
    // The temporary item lives until the end of the statement, long enough for the raw pointer.
    // The arrow has to take exactly one byte, so that the letter a still lands at index 2; which
    // byte replaces it is left open.
    encodeStringItem(QStringLiteral("€→ab"), makeItem(Enums::STRING, {4}).get(), other.data());
    QCOMPARE(other[0], char(0x80)); // the euro sign is in windows-1250
    QCOMPARE(other[2], 'a');
}

void TestModelCodec::dateAgainstDateTime()
{
    // Summer time in the test zone: 12:00 UTC is 14:00 local.
    const double seconds = 1717243200.0; // 2024-06-01 12:00:00 UTC
    // The same eight bytes go through both decoders. DATE gives the instant in local time and DT
    // gives the UTC clock reading, so in summer a mix-up shows as two hours.
    const QByteArray bytes = doubleBytes(seconds);
    const auto date = makeItem(Enums::DATE, {8});
    const auto dt = makeItem(Enums::DT, {8});

    const QDateTime asDate = decodeDateItem(date.get(), bytes.constData()).toDateTime();
    QCOMPARE(asDate.timeSpec(), Qt::LocalTime);
    QCOMPARE(asDate.time(), QTime(14, 0));
    QCOMPARE(asDate.toMSecsSinceEpoch(), qint64(seconds) * 1000);

    const QDateTime asDt = decodeDateTimeItem(dt.get(), bytes.constData()).toDateTime();
    QCOMPARE(asDt.timeSpec(), Qt::UTC);
    QCOMPARE(asDt.time(), QTime(12, 0));

    // A DT value that reads 12:00 local writes the seconds of 12:00 UTC.
    QByteArray out(8, '\0');
    // DT takes the clock digits as they stand and ignores the time spec: 12:00 local is stored
    // like 12:00 UTC, while converting it would store 10:00.
    encodeDateTimeItem(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::LocalTime), dt.get(), out.data());
    QCOMPARE(qFromLittleEndian<double>(out.constData()), seconds);

    // A DATE value is an instant: 14:00 local is 12:00 UTC.
    encodeDateItem(QDateTime(QDate(2024, 6, 1), QTime(14, 0, 0, 250), Qt::LocalTime), date.get(), out.data());
    // QCOMPARE on doubles allows a relative difference of about 1e-12, here some 2 ms, so a lost
    // quarter of a second would still show.
    QCOMPARE(qFromLittleEndian<double>(out.constData()), seconds + 0.25);

    // A DATE of 0.0 is the epoch shown in local time (01:00 in winter).
    const QDateTime epoch = dateFromSeconds(0.0);
    QCOMPARE(epoch.time(), QTime(1, 0));
    QCOMPARE(epoch.toMSecsSinceEpoch(), qint64(0));
}

void TestModelCodec::realPrecision()
{
    const auto real = makeItem(Enums::REAL, {4});
    const auto lreal = makeItem(Enums::LREAL, {8});
    std::vector<char> four(4), eight(8);
    encodeRealItem(0.1, real.get(), four.data());
    encodeRealItem(0.1, lreal.get(), eight.data());
    const QVariant f = decodeRealItem(real.get(), four.data());
    QCOMPARE(f.userType(), int(QMetaType::Float));
    // 0.1 has no exact binary form. The nearest float widened to double is about 0.1000000015, so
    // a REAL does not give back the double put in, while the LREAL does.
    QVERIFY(f.toDouble() != 0.1);
    QCOMPARE(f.toFloat(), 0.1f);
    QCOMPARE(decodeRealItem(lreal.get(), eight.data()).toDouble(), 0.1);
}

// Geometries of a bad definition file: nothing is read or written outside the
// item (the sanitizers watch the exact heap blocks), and nothing loops.
void TestModelCodec::malformedGeometry_data()
{
    QTest::addColumn<Enums::DataTypes>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("arrSize");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QVariant>("value");

    auto row = [](const char* name, Enums::DataTypes type, Geometry g, QVariant value) {
        QTest::newRow(name) << type << g.size << g.arrSize << g.bit << g.rows << g.cols << value;
    };
    // A size of 0 gives no element count, and dividing by it would crash; the item has no value
    // instead.
    row("array of element size 0", Enums::INT, {0, 4}, QVariant());
    row("array of negative element size", Enums::DINT, {-4, 8}, QVariant());
    row("arrSize not a multiple of size", Enums::INT, {2, 5}, QVariant(QVariantList{0x0201, 0x0403}));
    // The one value uses four bytes although arrSize is 2, so span() has to cover a whole element
    // and not just arrSize; the test buffer is sized from it.
    row("element wider than the array", Enums::DINT, {4, 2}, QVariant(QVariantList{0x04030201}));
    row("REAL array of unsupported size", Enums::REAL, {3, 6}, QVariant(QVariantList{QVariant(), QVariant()}));
    row("BOOL array longer than its bytes", Enums::BOOL, {1, 1, 0, 4, 4}, QVariant(bools({1, 0, 0, 0, 0, 0, 0, 0})));
    // 100000 x 100000 overflows an int. The count is held to the bits present, so 2 bytes give 16
    // elements.
    row("BOOL array of huge geometry", Enums::BOOL, {1, 2, 0, 100000, 100000},
        QVariant(bools({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0})));
    row("BOOL array of negative geometry", Enums::BOOL, {1, 1, 0, -2, 3}, QVariant(QVariantList()));
    row("BOOL without bit number", Enums::BOOL, {1, 0, -1}, QVariant(false));
    row("BOOL bit 255", Enums::BOOL, {1, 0, 255}, QVariant(false));
    row("BOOL bit 8", Enums::BOOL, {1, 0, 8}, QVariant(false));
    // The value true means that bit 0 was read from a byte, so span() is at least 1 even for size
    // 0.
    row("BOOL of size 0", Enums::BOOL, {0, 0, 0}, QVariant(true));
    row("STRING of size 0", Enums::STRING, {0}, QVariant(QString(QLatin1String(""))));
    row("STRING array of element size 0", Enums::STRING, {0, 4}, QVariant());
    row("INT of size 8", Enums::INT, {8}, QVariant());
}

void TestModelCodec::malformedGeometry()
{
    QFETCH(Enums::DataTypes, type);
    QFETCH(int, size);
    QFETCH(int, arrSize);
    QFETCH(int, bit);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QVariant, value);

    const auto item = makeItem(type, {size, arrSize, bit, rows, cols});
    const int span = item->span();
    std::vector<char> data(static_cast<size_t>(span), char(0));
    // Bytes count up 1, 2, 3, so a value shows which bytes it was read from: 0x0403 comes from the
    // third and fourth.
    for (int i = 0; i < span; ++i)
        data[size_t(i)] = char(i + 1);
    // BOOL items get 01 in each byte except 02 in the second, so elements 0 and 9 are the set ones
    // in an array of 16.
    if (type == Enums::BOOL) {
        std::fill(data.begin(), data.end(), char(0x01));
        if (span > 1)
            data[1] = char(0x02);
    }

    QVariant decoded;
    QVERIFY(decodeItemValue(item.get(), data.data(), &decoded));
    QCOMPARE(decoded.isValid(), value.isValid());
    if (value.isValid())
        QCOMPARE(decoded, value);

    // Encoding writes inside the span only; a BOOL bit outside 0-7 writes nothing.
    const std::vector<char> before = data;
    // The two calls also pass values of the wrong shape, a list to single items here and a single
    // value to arrays below. Success is expected all the same, and an overrun is left to the
    // sanitizer.
    QVERIFY(encodeItemValue(QVariant(QVariantList{true, true, true, true, true}), item.get(), data.data()));
    if (type == Enums::BOOL && arrSize <= 0 && (bit < 0 || bit > 7))
        QVERIFY(data == before);
    QVERIFY(encodeItemValue(QVariant(true), item.get(), data.data()));
}

void TestModelCodec::nonFiniteDates_data()
{
    QTest::addColumn<double>("seconds");
    // NaN fails each ordered comparison, so a range check that asks only for too small or too
    // large would let it pass.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("-1e300") << -1e300;
    // 2^63 is one more than the largest qint64, and converting it to that type is undefined in
    // C++, so the range has to be tested on the double.
    QTest::newRow("2^63") << 9223372036854775808.0;
    QTest::newRow("max double") << std::numeric_limits<double>::max();
}

void TestModelCodec::nonFiniteDates()
{
    QFETCH(double, seconds);
    const QByteArray bytes = doubleBytes(seconds);
    const auto date = makeItem(Enums::DATE, {8});
    const auto dt = makeItem(Enums::DT, {8});
    QVERIFY(!decodeDateItem(date.get(), bytes.constData()).toDateTime().isValid());
    QVERIFY(!decodeDateTimeItem(dt.get(), bytes.constData()).toDateTime().isValid());
    QVERIFY(!dateFromSeconds(seconds).isValid());
    QVERIFY(!dateTimeFromSeconds(seconds).isValid());
}

void TestModelCodec::typesWithoutCodec()
{
    for (int type : {int(Enums::TIME_OF_DAY), int(Enums::TOD), 19, -1}) {
        auto item = makeItem(Enums::DataTypes(type), {4});
        std::vector<char> data(4, 'x');
        // A false return leaves both the output variant and the bytes as they were, so a caller
        // keeps its old value.
        QVariant value = QStringLiteral("untouched");
        QVERIFY(!decodeItemValue(item.get(), data.data(), &value));
        QCOMPARE(value.toString(), QStringLiteral("untouched"));
        QVERIFY(!encodeItemValue(QVariant(5), item.get(), data.data()));
        QCOMPARE(toArray(data), QByteArray("xxxx"));
    }
}

void TestModelCodec::memoryArea_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("code");
    QTest::newRow("L") << "L" << 100 << 0;
    QTest::newRow("Q") << "Q" << 0 << 1;
    QTest::newRow("S") << "S" << 65535 << 2;
    QTest::newRow("M low") << "M" << 10 << 3;
    // Each 65536 bytes of address raise the code by one: 131072 / 65536 = 2, and 3 + 2 = 5. For D
    // the count starts at 128, so 70000 gives 129.
    QTest::newRow("M 131072") << "M" << 131072 << 5;
    QTest::newRow("D 70000") << "D" << 70000 << 129;
    QTest::newRow("lower case") << "m" << 0 << 255;
    QTest::newRow("unknown letter") << "X" << 0 << 255;
    QTest::newRow("empty") << "" << 0 << 255;
    QTest::newRow("two letters") << "MD" << 0 << 255;
    // 128 + 127 would be 255, the code that also stands for no area, so D ends at block 126 with
    // code 254.
    QTest::newRow("D beyond one byte") << "D" << 127 * 65536 << 255;
    QTest::newRow("D last code") << "D" << 126 * 65536 << 254;
    QTest::newRow("negative address") << "M" << -1 << 255;
}

void TestModelCodec::memoryArea()
{
    QFETCH(QString, location);
    QFETCH(int, address);
    QFETCH(int, code);
    PLCStructure structure(nullptr, Enums::TStatistic);
    structure.m_location = location;
    structure.m_address = address;
    QCOMPARE(structure.memoryArea(), code);
}

void TestModelCodec::timeTexts()
{
    const int hms = 3723000; // 1:02:03
    const int hundredHours = 100 * 3600000;
    QCOMPARE(timeToText(hms, Enums::time_HH_MM_SS), QStringLiteral("01:02:03"));
    QCOMPARE(timeToText(hms, Enums::time_HH_MM), QStringLiteral("01:02"));
    QCOMPARE(timeToText(hundredHours, Enums::time_HH_MM_SS), QStringLiteral("100:00:00"));
    QCOMPARE(timeToText(0, Enums::time_HH_MM_SS), QStringLiteral("00:00:00"));

    // The mask needs a third hour digit once a limit reaches 100 hours; one millisecond less keeps
    // two.
    QCOMPARE(timeInputMask(0, 0, hundredHours, Enums::time_HH_MM_SS), QStringLiteral("000:00:00"));
    QCOMPARE(timeInputMask(0, 0, hundredHours - 1, Enums::time_HH_MM_SS), QStringLiteral("00:00:00"));
    // A negative first argument does not widen the mask, while a negative second one does so by
    // its magnitude.
    QCOMPARE(timeInputMask(-hundredHours, 0, 0, Enums::time_HH_MM_SS), QStringLiteral("00:00:00"));
    QCOMPARE(timeInputMask(0, -hundredHours, 0, Enums::time_HH_MM), QStringLiteral("000:00"));
    QCOMPARE(timeInputMask(hundredHours, 0, 0, Enums::time_HH_MM), QStringLiteral("000:00"));
    // The smallest int has no positive counterpart in int, so its magnitude needs a wider type. It
    // is about 596 hours, hence three digits.
    QCOMPARE(timeInputMask(0, std::numeric_limits<int>::min(), 0, Enums::time_HH_MM), QStringLiteral("000:00"));
    // The hours are padded to the width the limits call for, not the value: up to 100 hours gives
    // 001, up to one hour gives 01.
    QCOMPARE(timeToEditText(hms, 0, hundredHours, Enums::time_HH_MM_SS), QStringLiteral("001:02:03"));
    QCOMPARE(timeToEditText(hms, 0, 3600000, Enums::time_HH_MM_SS), QStringLiteral("01:02:03"));

    QCOMPARE(timeFromText(QStringLiteral("01:02:03"), Enums::time_HH_MM_SS), hms);
    QCOMPARE(timeFromText(QStringLiteral("01:02"), Enums::time_HH_MM), 3720000);
    QCOMPARE(timeFromText(QStringLiteral("100:00:00"), Enums::time_HH_MM_SS), hundredHours);
    QCOMPARE(timeFromText(QStringLiteral("01"), Enums::time_HH_MM_SS), 3600000);
    // Too many hours for an int are held at its maximum rather than wrapping round to a negative
    // time.
    QCOMPARE(timeFromText(QStringLiteral("99999999:00:00"), Enums::time_HH_MM_SS), std::numeric_limits<int>::max());

    // The form follows the unit text of the structure.
    PLCStructure structure(nullptr, Enums::TP_TIME);
    // No unit text is set here, which gives the form with seconds, and the structure's own
    // timeToText uses that form.
    QCOMPARE(structure.timeInput(), Enums::time_HH_MM_SS);
    QCOMPARE(structure.timeToText(hms), QStringLiteral("01:02:03"));
}

void TestModelCodec::bytesToIntLittleEndian()
{
    const QByteArray bytes = QByteArray::fromHex("3412ff");
    QCOMPARE(bytesToInt(bytes.constData(), 0, 2), 4660u);
    // Offset 1 and two bytes: 12 is the low byte and ff the high one. The result is unsigned, and
    // a count of 0 gives 0.
    QCOMPARE(bytesToInt(bytes.constData(), 1, 2), 0xff12u);
    QCOMPARE(bytesToInt(bytes.constData(), 2, 1), 0xffu);
    QCOMPARE(bytesToInt(bytes.constData(), 0, 0), 0u);
}

// The cached clock gives the system's own local time, and the cached offset
// follows a summer-time switch to the millisecond, forwards and back.
void TestModelCodec::localClock()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = LocalClock::now();
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(now.timeSpec(), Qt::LocalTime);
    // The cached time has to lie between two readings of the system clock, so a stale cache fails.
    QVERIFY(before <= now && now <= after);
    QCOMPARE(now, QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch(), Qt::LocalTime));
    QCOMPARE(now.offsetFromUtc(), QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch()).offsetFromUtc());

    // 29 March 2026, 01:00 UTC: 02:00 CET becomes 03:00 CEST.
    const qint64 change = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    // The calls step over the change, past it and back, so an offset kept from one call must not
    // be given for a time on the other side. One millisecond before the change is still 1 hour,
    // the change itself already 2.
    QCOMPARE(LocalClock::offsetMs(change - 1), hour);
    QCOMPARE(LocalClock::offsetMs(change), 2 * hour);
    QCOMPARE(LocalClock::offsetMs(change + 59999), 2 * hour);
    QCOMPARE(LocalClock::offsetMs(change - 60000), hour);
    QCOMPARE(LocalClock::offsetMs(change + 60000), 2 * hour);
    // Before the epoch (a negative remainder) and far in the summer.
    QCOMPARE(LocalClock::offsetMs(-1), hour);
    QCOMPARE(LocalClock::offsetMs(QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()), 2 * hour);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to follow the
// class, as Q_OBJECT stands in a .cpp file here.
QTEST_GUILESS_MAIN(TestModelCodec)
#include "tst_modelcodec.moc"
