// The stateless part of TEpsNetComm: request builders and answer readers.

#include "TEpsNetComm.h"

#include <QTextCodec>

namespace {

constexpr quint8 SD1 = 0x10;
constexpr quint8 SD2 = 0x68;
constexpr quint8 SD4 = 0xDC;
constexpr quint8 SC = 0xE5;
constexpr quint8 ED = 0x16;
// The bytes makeDatagram() writes before the telegrams: two of id, one of kind, a zero and two of
// count. The answer readers skip the same six.
constexpr int HeaderSize = 6;

// The cast matters wherever char is signed: 0xDC would otherwise read as a negative number and
// match none of the delimiters.
inline quint8 byteAt(const QList<char>& bytes, int i)
{
    return static_cast<quint8>(bytes.at(i));
}

inline void appendLe16(QList<char>& out, quint16 v)
{
    out << char(v & 0xFF) << char(v >> 8);
}

inline void appendLe32(QList<char>& out, quint32 v)
{
    out << char(v & 0xFF) << char((v >> 8) & 0xFF) << char((v >> 16) & 0xFF) << char((v >> 24) & 0xFF);
}

// The five-byte start shared by the read, write and 0x10 messages. The offset goes out low byte
// first, so 0x1234 becomes 34 12.
QList<char> readMessage(quint8 service, quint8 reg, quint16 offset, quint8 length)
{
    QList<char> pdu;
    pdu.reserve(5);
    pdu << char(service) << char(reg);
    appendLe16(pdu, offset);
    pdu << char(length);
    return pdu;
}

enum class Frame { Ok, BadFcs, Malformed };

struct TelegramFrame
{
    // Starting as malformed with zero length lets the framing function leave early at any failed
    // check without setting a thing.
    Frame result = Frame::Malformed;
    int length = 0;   // bytes the telegram occupies
    int dataPos = 0;  // position of its data, relative to the telegram
    int dataSize = 0;
};

// Frames the answer telegram that starts at p, with avail bytes left in the
// datagram: a lone short acknowledgement or an SD2 telegram whose two length
// copies agree and whose delimiters lie within the received bytes. Anything
// else (SD1, SD4, unknown start bytes) is malformed as an answer to a data
// request. Never looks beyond avail.
TelegramFrame frameAnswerTelegram(const uchar* p, int avail)
{
    TelegramFrame f;
    if (avail < 1)
        return f;
    if (p[0] == SC) {
        f.result = Frame::Ok;
        f.length = 1;
        return f;
    }
    if (p[0] != SD2 || avail < 4)
        return f;
    const int le = p[1];
    // The length byte counts two addresses, the function code and the data, so a value below 3
    // would make the data size negative.
    if (p[2] != le || p[3] != SD2 || le < 3)
        return f;
    // Six bytes lie outside the count: the four of the start, the checksum and the end byte. With
    // le = 5 the telegram has 11 bytes: data at 7 and 8, checksum at 9, ED at 10.
    const int length = le + 6;
    if (length > avail || p[length - 1] != ED)
        return f;
    quint8 sum = 0;
    for (int i = 4; i < length - 2; ++i)
        sum = quint8(sum + p[i]);
    // Length and data position are filled in for a bad checksum too, because readSingleAnswer()
    // judges what follows the telegram before it looks at the checksum result.
    f.length = length;
    f.dataPos = 7;
    f.dataSize = le - 3;
    f.result = (sum == p[length - 2]) ? Frame::Ok : Frame::BadFcs;
    return f;
}

void appendBytes(QList<char>& out, const uchar* p, int n)
{
    out.reserve(out.size() + n);
    for (int i = 0; i < n; ++i)
        out.append(char(p[i]));
}

} // namespace

// ---- datagrams and telegrams ---------------------------------------------------

QByteArray TEpsNetComm::makeDatagram(const QList<char>& telegrams, quint16 datagramId, quint8 kind)
{
    const int n = telegrams.size();
    QByteArray d;
    d.reserve(HeaderSize + n + 1);
    // Id and count go high byte first, unlike the numbers inside the messages. answerDatagramId()
    // reads the id back in the same order.
    d.append(char(datagramId >> 8)).append(char(datagramId & 0xFF));
    d.append(char(kind)).append('\0');
    // The count covers the telegrams without the padding byte. It has 16 bits, so the telegrams
    // may take at most 65535 bytes together.
    const quint16 count = quint16(n);
    d.append(char(count >> 8)).append(char(count & 0xFF));
    for (char c : telegrams)
        d.append(c);
    // Nine telegram bytes give a count of 9 and a datagram of 16 bytes: 6 + 9 + 1.
    if (n % 2)
        d.append('\0');
    return d;
}

// A telegram without data. Its checksum is the low byte of the sum of both addresses and the
// function code: 2 + 1 + 0x49 gives 0x4C.
QList<char> TEpsNetComm::makeFixedTelegram(quint8 fc, quint8 sourceAddr, quint8 destAddr)
{
    QList<char> t;
    t.reserve(6);
    t << char(SD1) << char(destAddr) << char(sourceAddr) << char(fc)
      << char(quint8(destAddr + sourceAddr + fc)) << char(ED);
    return t;
}

// The length byte is the data size plus 3 and must fit eight bits, so the caller may pass at most
// 252 data bytes; with 253 it would wrap to 0. The layout is the one frameAnswerTelegram() takes
// apart.
QList<char> TEpsNetComm::makeVarTelegram(quint8 fc, const QList<char>& data, quint8 sourceAddr, quint8 destAddr)
{
    const quint8 le = quint8(data.size() + 3);
    QList<char> t;
    t.reserve(data.size() + 9);
    t << char(SD2) << char(le) << char(le) << char(SD2) << char(destAddr) << char(sourceAddr) << char(fc);
    quint8 sum = quint8(destAddr + sourceAddr + fc);
    for (char c : data) {
        t.append(c);
        sum = quint8(sum + quint8(c));
    }
    t << char(sum) << char(ED);
    return t;
}

QList<char> TEpsNetComm::makeTokenTelegram(quint8 sourceAddr, quint8 destAddr)
{
    QList<char> t;
    t << char(SD4) << char(destAddr) << char(sourceAddr);
    return t;
}

// ---- service messages ---------------------------------------------------------

QList<char> TEpsNetComm::pduSetTime(const QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QList<char> pdu;
    pdu.reserve(8);
    // Every field is a plain binary number, not BCD: 2024 is sent as 24, and the weekday runs from
    // 1 for Monday to 7 for Sunday. The time is taken as dateTime holds it, without a zone
    // conversion.
    pdu << char(0x08) << char(date.year() % 100) << char(date.month()) << char(date.day())
        << char(time.hour()) << char(time.minute()) << char(time.second()) << char(date.dayOfWeek());
    return pdu;
}

QList<char> TEpsNetComm::pduReadN(quint8 reg, quint16 offset, quint8 length)
{
    return readMessage(0x0B, reg, offset, length);
}

QList<char> TEpsNetComm::pduReadB(quint8 reg, quint16 offset, quint8 length)
{
    return readMessage(0x0F, reg, offset, length);
}

QList<char> TEpsNetComm::pduReadBD(quint8 reg, quint16 offset, quint8 length)
{
    return readMessage(0x90, reg, offset, length);
}

// The count is sent as given and not compared with the data, so the caller has to keep the two in
// step.
QList<char> TEpsNetComm::pduWriteN(quint8 reg, quint16 offset, quint8 count, const QList<char>& data)
{
    QList<char> pdu = readMessage(0x0C, reg, offset, count);
    pdu.append(data);
    return pdu;
}

QList<char> TEpsNetComm::pduOpenFile(const QString& path, quint8 openMode, quint32 value)
{
    QTextCodec* codec = QTextCodec::codecForName("windows-1250");
    const QByteArray path8 = codec ? codec->fromUnicode(path) : path.toLatin1();
    // The limit applies to the encoded bytes that go on the wire, without the closing NUL. An
    // empty message is the sign of a path that is too long, so callers must test for it before
    // building a telegram.
    if (path8.size() > MaxFilePathLength)
        return {};
    QList<char> pdu;
    pdu.reserve(path8.size() + 8);
    pdu << char(0x28) << char(0x02) << char(openMode);
    appendLe32(pdu, value);
    for (char c : path8)
        pdu.append(c);
    pdu.append('\0');
    return pdu;
}

QList<char> TEpsNetComm::pduReadFileBlock(quint32 handle, quint32 fileOffset, quint32 count)
{
    QList<char> pdu;
    pdu.reserve(14);
    pdu << char(0x28) << char(0x04);
    appendLe32(pdu, handle);
    appendLe32(pdu, fileOffset);
    appendLe32(pdu, count);
    return pdu;
}

QList<char> TEpsNetComm::pduCloseFile(quint32 handle)
{
    QList<char> pdu;
    pdu.reserve(23);
    pdu << char(0x28) << char(0x03) << char(0x00);
    appendLe32(pdu, handle);
    // Sixteen zero bytes fill the message to its fixed 23: 3 + 4 + 16.
    for (int i = 0; i < 16; ++i)
        pdu.append('\0');
    return pdu;
}

QList<char> TEpsNetComm::pdu0E()
{
    return QList<char>() << char(0x0E);
}

QList<char> TEpsNetComm::pdu10(quint8 reg, quint16 offset, quint8 length, bool flag)
{
    // The flag travels as the top bit of the length byte: length 5 with the flag is sent as 0x85.
    // The length has to stay below 0x80, or the sum would wrap and lose the flag.
    return readMessage(0x10, reg, offset, flag ? quint8(length + 0x80) : length);
}

QList<char> TEpsNetComm::pdu01(quint8 arg)
{
    return QList<char>() << char(0x01) << char(arg);
}

// ---- telegram helpers ---------------------------------------------------------

QList<char> TEpsNetComm::telegramData(const QList<char>& telegram)
{
    // Delimiters and checksum are not examined here. The smaller of the declared and the present
    // size wins, so a cut telegram cannot cause a read past its end, and a one-byte
    // acknowledgement yields no data.
    if (telegram.size() < 2)
        return {};
    const int le = byteAt(telegram, 1);
    const int wanted = le - 3;
    const int available = telegram.size() - 7;
    const int n = qMin(wanted, available);
    if (n <= 0)
        return {};
    return telegram.mid(7, n);
}

// Takes the next-to-last byte as the checksum, so the list must end exactly at the telegram's end
// byte, with no padding behind it.
bool TEpsNetComm::checkFcs(const QList<char>& telegram)
{
    const int size = telegram.size();
    if (size < 2)
        return false;
    quint8 sum = 0;
    switch (byteAt(telegram, 0)) {
    case SD1:
        if (size < 6)
            return false;
        sum = quint8(byteAt(telegram, 1) + byteAt(telegram, 2) + byteAt(telegram, 3));
        break;
    case SD2: {
        if (size < 9)
            return false;
        const int le = byteAt(telegram, 2);
        // With le = 5 the sum runs over bytes 4 to 8. The test below keeps that range clear of the
        // checksum and the end byte.
        const int dataEnd = 7 + qMax(le - 3, 0);
        if (dataEnd > size - 2)
            return false;
        for (int i = 4; i < dataEnd; ++i)
            sum = quint8(sum + byteAt(telegram, i));
        break;
    }
    default:
        break;
    }
    return sum == byteAt(telegram, size - 2);
}

int TEpsNetComm::telegramLength(const QByteArray& datagram, int pos)
{
    const int lePos = pos + 1;
    const int le = (lePos >= 0 && lePos < datagram.size()) ? quint8(datagram.at(lePos)) : 0;
    // Nine is the size of an SD2 telegram without data, and it also serves when the length byte
    // lies outside the datagram. The result is thus never zero, but it may exceed the bytes that
    // are left.
    return le > 3 ? le + 6 : 9;
}

QString TEpsNetComm::hexText(const QList<char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString s;
    s.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Made unsigned before the shift, since a negative char would index outside the digits.
        // The bytes 0A FF become "0aff".
        const quint8 b = quint8(c);
        s.append(QLatin1Char(digits[b >> 4])).append(QLatin1Char(digits[b & 0x0F]));
    }
    return s;
}

// ---- reading answers ----------------------------------------------------------

int TEpsNetComm::answerDatagramId(const QByteArray& datagram)
{
    // -1 cannot be mistaken for an id, as those run from 0 to 65535.
    if (datagram.size() < 2)
        return -1;
    return (quint8(datagram.at(0)) << 8) | quint8(datagram.at(1));
}

// Returns true when the datagram settles the request, be it with data or with an error. False
// means that it carries another request's id, and then the answer is left untouched.
bool TEpsNetComm::readSingleAnswer(const QByteArray& datagram, const TEpsNetCommandData& request,
                                   TEpsNetAnswerData& answer)
{
    const int id = answerDatagramId(datagram);
    if (id < 0) {
        answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        return true;
    }
    if (id != request.datagramId)
        return false;
    if (datagram.size() <= HeaderSize) {
        answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        return true;
    }
    // For a connect any content behind the header will do; it is not framed as a telegram.
    if (request.type == TEpsNetCommandData::CONNECT) {
        answer.errorCode = TEpsNetAnswerData::CONNECT_OK;
        return true;
    }

    const auto* p = reinterpret_cast<const uchar*>(datagram.constData()) + HeaderSize;
    const int avail = datagram.size() - HeaderSize;
    const TelegramFrame f = frameAnswerTelegram(p, avail);
    const int rest = avail - f.length;
    // One zero byte may follow, the padding of an odd count. The index is in range because rest ==
    // 1 means that exactly one byte lies behind the telegram.
    const bool paddedOnly = rest == 0 || (rest == 1 && p[f.length] == 0);
    if (f.result == Frame::Malformed || !paddedOnly) {
        answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        return true;
    }
    if (f.result == Frame::BadFcs) {
        answer.errorCode = TEpsNetAnswerData::ERR_FCS;
        return true;
    }
    answer.errorCode = TEpsNetAnswerData::DATA_OK;
    // Data is added to what the record already holds. A short acknowledgement has a data size of
    // 0, so it ends as DATA_OK with nothing added.
    appendBytes(answer.data, p + f.dataPos, f.dataSize);
    return true;
}

// Follows the id rules of readSingleAnswer(), then joins the data of consecutive telegrams. When a
// later telegram fails, the data and sizes of the earlier ones stay in place, so errorCode has to
// be checked before they are used.
bool TEpsNetComm::readMultiAnswer(const QByteArray& datagram, const TEpsNetCommandData& request,
                                  TEpsNetAnswerData& answer, QVector<int>* telegramDataSizes)
{
    const int id = answerDatagramId(datagram);
    if (id < 0) {
        answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        return true;
    }
    if (id != request.datagramId)
        return false;
    if (datagram.size() <= HeaderSize) {
        answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
        return true;
    }

    const auto* base = reinterpret_cast<const uchar*>(datagram.constData());
    const int size = datagram.size();
    answer.errorCode = TEpsNetAnswerData::DATA_OK;
    int pos = HeaderSize;
    while (pos < size) {
        const int avail = size - pos;
        // Has to come before the framing, which would call a lone zero byte malformed.
        if (avail == 1 && base[pos] == 0)
            break; // padding to an even length
        const TelegramFrame f = frameAnswerTelegram(base + pos, avail);
        if (f.result == Frame::Malformed) {
            answer.errorCode = TEpsNetAnswerData::ERR_DATAFORMAT;
            break;
        }
        if (f.result == Frame::BadFcs) {
            answer.errorCode = TEpsNetAnswerData::ERR_FCS;
            break;
        }
        appendBytes(answer.data, base + pos + f.dataPos, f.dataSize);
        // An acknowledgement adds a 0 here, so entry i belongs to telegram i.
        if (telegramDataSizes)
            telegramDataSizes->append(f.dataSize);
        // A good frame is at least one byte long, so the loop always moves on.
        pos += f.length;
    }
    return true;
}
