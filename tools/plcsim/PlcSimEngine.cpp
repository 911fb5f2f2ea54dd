/*
 * Plays the controller's side of the protocol: a request datagram goes in, a reply with delay and
 * copy count comes out. handle() splits the datagram into telegrams, collects the faults that
 * apply, lets answerTelegram() carry out each telegram on the memory, clock and files, and packs
 * the answers into one datagram. Faults act at three places: on the data, on a finished telegram,
 * or on the whole reply. This state is shared under mMutex; the entry points take the lock, while
 * area(), answerTelegram(), fileService(), resolveSdPath() and the helpers ending in "Locked" rely
 * on the caller holding it.
 */
#include "PlcSimEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// The delimiters are those of PROFIBUS FDL: SD1 opens a telegram of fixed length, SD2 one with
// data, SD4 a token of three bytes, SC is a telegram of one byte, and ED closes SD1 and SD2.
constexpr quint8 SD1 = 0x10;
constexpr quint8 SD2 = 0x68;
constexpr quint8 SD4 = 0xDC;
constexpr quint8 SC = 0xE5;
constexpr quint8 ED = 0x16;
constexpr quint8 AnswerFc = 0x08;   // function code of the controller's data answers
constexpr quint8 RefusalFc = 0x02;  // function code of an SD1 refusal
// Datagram header: two bytes id, two bytes that parseRequest() does not check, two bytes length of
// the body, with id and length high byte first.
constexpr int HeaderSize = 6;

// File service status codes the simulated controller reports.
constexpr quint32 StatusOk = 0;
constexpr quint32 StatusNotFound = 2;
constexpr quint32 StatusBadHandle = 9;

// The checksum is the sum of DA, SA and FC modulo 256, so addresses 1 and 2 with function code
// 0x08 give 0x0B.
QByteArray sd1(quint8 da, quint8 sa, quint8 fc)
{
    QByteArray t;
    t.append(char(SD1)).append(char(da)).append(char(sa)).append(char(fc));
    t.append(char(quint8(da + sa + fc))).append(char(ED));
    return t;
}

// Longest data part of one SD2 telegram (LE counts the data and DA, SA, FC).
constexpr int MaxTelegramData = 255 - 3;

// The length byte counts DA, SA, FC and the data, so longer data is cut to 252 bytes to keep it
// within 255. The checksum covers the same bytes. The nine bytes around the data are four of
// header, three counted ones, the checksum and ED.
QByteArray sd2(quint8 da, quint8 sa, quint8 fc, QByteArray data)
{
    data.truncate(MaxTelegramData);
    const quint8 le = quint8(data.size() + 3);
    QByteArray t;
    t.reserve(data.size() + 9);
    t.append(char(SD2)).append(char(le)).append(char(le)).append(char(SD2));
    t.append(char(da)).append(char(sa)).append(char(fc));
    quint8 sum = quint8(da + sa + fc);
    for (char c : data)
        sum = quint8(sum + quint8(c));
    t.append(data).append(char(sum)).append(char(ED));
    return t;
}

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
void appendLe32(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF)).append(char(v >> 24));
}

// The first match wins. handle() lists persistent faults first, then scheduled and matched ones,
// so the argument of a persistent fault takes precedence over a later one of the same kind.
bool hasFault(const QList<PlcSimFault>& faults, PlcSimFault::Kind kind, int telegram, PlcSimFault* found = nullptr)
{
    for (const PlcSimFault& f : faults) {
        if (f.kind == kind && f.appliesTo(telegram)) {
            if (found)
                *found = f;
            return true;
        }
    }
    return false;
}

// Ignores the telegram a fault is meant for, as these kinds act on the whole datagram.
bool hasDatagramFault(const QList<PlcSimFault>& faults, PlcSimFault::Kind kind, PlcSimFault* found = nullptr)
{
    for (const PlcSimFault& f : faults) {
        if (f.kind == kind) {
            if (found)
                *found = f;
            return true;
        }
    }
    return false;
}

} // namespace

PlcSimEngine::PlcSimEngine() = default;

// ---- request handling ------------------------------------------------------------

PlcSimRequest PlcSimEngine::parseRequest(const QByteArray& datagram)
{
    // wellFormed is set only at the very end. An early return still hands back the telegrams read
    // so far, which go into the request log.
    PlcSimRequest r;
    r.raw = datagram;
    if (datagram.size() < HeaderSize)
        return r;
    const auto* p = reinterpret_cast<const uchar*>(datagram.constData());
    r.datagramId = quint16((p[0] << 8) | p[1]);
    const int count = (p[4] << 8) | p[5];
    const int end = HeaderSize + count;
    // One byte may follow the counted body, the padding to an even length: a count of 9 fits a
    // datagram of 15 or 16 bytes.
    if (end > datagram.size() || datagram.size() - end > 1)
        return r;
    int pos = HeaderSize;
    while (pos < end) {
        PlcSimTelegram t;
        t.startDelimiter = p[pos];
        const int avail = end - pos;
        int length = 0;
        switch (t.startDelimiter) {
        case SD1:
            length = 6;
            if (avail < length || p[pos + 5] != ED)
                return r;
            t.destAddr = p[pos + 1];
            t.sourceAddr = p[pos + 2];
            t.fc = p[pos + 3];
            t.fcsOk = quint8(t.destAddr + t.sourceAddr + t.fc) == p[pos + 4];
            break;
        case SD2: {
            // Both length bytes must agree and count at least DA, SA and FC. The smallest telegram
            // is thus 3 + 6 = 9 bytes long.
            if (avail < 9 || p[pos + 1] != p[pos + 2] || p[pos + 3] != SD2 || p[pos + 1] < 3)
                return r;
            length = p[pos + 1] + 6;
            if (avail < length || p[pos + length - 1] != ED)
                return r;
            t.destAddr = p[pos + 4];
            t.sourceAddr = p[pos + 5];
            t.fc = p[pos + 6];
            // Drops seven bytes in front and two at the end: a length byte of 10 makes a telegram
            // of 16 bytes with 7 bytes of PDU.
            t.pdu = datagram.mid(pos + 7, length - 9);
            quint8 sum = 0;
            for (int i = pos + 4; i < pos + length - 2; ++i)
                sum = quint8(sum + p[i]);
            // A wrong checksum does not stop the parsing; it is noted here, and handle() then
            // gives no answer.
            t.fcsOk = sum == p[pos + length - 2];
            break;
        }
        case SD4:
            length = 3;
            if (avail < length)
                return r;
            t.destAddr = p[pos + 1];
            t.sourceAddr = p[pos + 2];
            t.fcsOk = true;
            break;
        case SC:
            length = 1;
            t.fcsOk = true;
            break;
        default:
            return r;
        }
        r.telegrams.append(t);
        pos += length;
    }
    // A datagram with an empty body does not count as well-formed.
    r.wellFormed = !r.telegrams.isEmpty();
    return r;
}

QByteArray PlcSimEngine::process(const QByteArray& requestDatagram)
{
    return handle(requestDatagram).datagram;
}

PlcSimEngine::Reply PlcSimEngine::handle(const QByteArray& requestDatagram, const QString& peer)
{
    PlcSimRequest request = parseRequest(requestDatagram);
    request.peer = peer;
    // Held until the reply is complete, so requests are carried out one after another and no
    // setter can change memory or faults in between.
    QMutexLocker lock(&mMutex);
    // Malformed datagrams count too, which matters for faults scheduled by request number.
    request.index = mRequestsSeen++;
    QList<PlcSimFault> faults = mPersistentFaults;
    // take() removes the entry, so a scheduled fault is used up by its request even if that gets
    // no answer.
    faults += mScheduledFaults.take(request.index);
    // A matched fault is spent once per matching request, however many of its telegrams match.
    // erase() already returns the next element, hence the continue past the increment.
    for (auto it = mMatchedFaults.begin(); it != mMatchedFaults.end();) {
        if (it->match.matches(request)) {
            faults.append(it->fault);
            if (--it->remaining <= 0) {
                it = mMatchedFaults.erase(it);
                continue;
            }
        }
        ++it;
    }
    request.faults = faults;

    Reply reply;
    reply.requestIndex = request.index;
    // One bad checksum silences the whole datagram before a single telegram is carried out, so no
    // part of it changes the memory.
    bool answerable = request.wellFormed;
    for (const PlcSimTelegram& t : qAsConst(request.telegrams))
        answerable = answerable && t.fcsOk;

    QList<QByteArray> telegrams;
    if (answerable) {
        // Telegrams run in their order, so a read sees what a write earlier in the same datagram
        // stored.
        for (int i = 0; i < request.telegrams.size(); ++i)
            telegrams.append(answerTelegram(request.telegrams.at(i), i, faults));
    }
    mRequests.append(request);
    // With a limit of 0 the request just added is dropped again. Its index stays valid, as the
    // counter is separate from the log.
    while (mRequests.size() > mRequestLogLimit)
        mRequests.removeFirst();
    // NoAnswer is tested only now: the request has taken effect and just its reply is lost. The
    // empty datagram tells the caller to send nothing.
    if (!answerable || hasDatagramFault(faults, PlcSimFault::NoAnswer))
        return reply;

    PlcSimFault f;
    if (hasDatagramFault(faults, PlcSimFault::FewerTelegrams, &f)) {
        const int drop = int(qBound<qint64>(0, f.argOr(1), telegrams.size()));
        telegrams.erase(telegrams.end() - drop, telegrams.end());
    }
    quint16 id = request.datagramId;
    if (hasDatagramFault(faults, PlcSimFault::ForeignId, &f))
    {
        // The sum wraps at 16 bits: 0xF800 + 0x1000 gives 0x0800. A shift that comes to 0 in 16
        // bits would leave the id unchanged, so it is replaced by 0x1000.
        const quint16 delta = quint16(f.argOr(0x1000));
        id = quint16(id + (delta ? delta : 0x1000));
    }

    QByteArray body;
    for (const QByteArray& t : qAsConst(telegrams))
        body += t;
    QByteArray& d = reply.datagram;
    d.reserve(HeaderSize + body.size() + 1);
    d.append(char(id >> 8)).append(char(id & 0xFF)).append(char(0x02)).append('\0');
    d.append(char((body.size() >> 8) & 0xFF)).append(char(body.size() & 0xFF));
    d += body;
    // Cuts from the end without adding the padding byte, while the length in the header still
    // states the full body.
    if (hasDatagramFault(faults, PlcSimFault::Truncate, &f)) {
        const int cut = int(qBound<qint64>(0, f.argOr(1), d.size()));
        d.chop(cut);
    } else if (body.size() % 2) {
        // The padding byte is not counted in the header: a lone acknowledgement has length 1 but
        // makes a datagram of 8 bytes.
        d.append('\0');
    }
    if (hasDatagramFault(faults, PlcSimFault::Late, &f))
        reply.delayMs = int(qBound<qint64>(0, f.argOr(1000), 600000));
    if (hasDatagramFault(faults, PlcSimFault::Duplicate))
        reply.copies = 2;
    // The latency counts once for each direction and comes on top of a Late fault: 50 ms of
    // latency and 1000 ms of delay make 1100 ms.
    reply.delayMs += 2 * mLatencyMs;
    return reply;
}

void PlcSimEngine::setLatencyMs(int ms)
{
    QMutexLocker lock(&mMutex);
    mLatencyMs = qBound(0, ms, 60000);
}

int PlcSimEngine::latencyMs() const
{
    QMutexLocker lock(&mMutex);
    return mLatencyMs;
}

QByteArray PlcSimEngine::answerTelegram(const PlcSimTelegram& t, int index, const QList<PlcSimFault>& faults)
{
    // The answer goes back to the sender: its addresses are swapped.
    const quint8 da = t.sourceAddr;
    const quint8 sa = t.destAddr;
    // These two faults answer before the service runs, so a refused write leaves the memory as it
    // was.
    if (hasFault(faults, PlcSimFault::LoneE5, index))
        return QByteArray(1, char(SC));
    if (hasFault(faults, PlcSimFault::Sd1Refusal, index))
        return sd1(da, sa, RefusalFc);

    bool ack = false;   // a short acknowledgement answers
    QByteArray data;
    if (t.startDelimiter == SD1) {
        // CONNECT and any other fixed-length request: a fixed-length answer.
        QByteArray a = sd1(da, sa, 0x00);
        // Byte 4 of an SD1 telegram is its checksum; adding 1 makes it wrong while the framing
        // stays intact.
        if (hasFault(faults, PlcSimFault::BadFcs, index))
            a[4] = char(quint8(a.at(4)) + 1);
        return a;
    }
    if (t.startDelimiter != SD2)
        return QByteArray(1, char(SC));

    switch (t.service()) {
    case 0x0B: // READN
    case 0x0F: // READB
        // The agents run before the bytes are fetched, so what they put into the area is already
        // part of this answer.
        for (PlcSimMemoryAgent* agent : qAsConst(mAgents))
            agent->beforeRead(area(t.reg()), t.reg(), t.offset(), t.length());
        data = readMemoryLocked(t.reg(), t.offset(), t.length());
        break;
    case 0x90: { // READBD: test and take one bit (the graph lock)
        QByteArray& a = area(t.reg());
        // For this service the length field carries the bit number, and the mask keeps it within 0
        // to 7.
        const int bit = t.length() & 7;
        bool taken = false;
        bool handled = false;
        for (PlcSimMemoryAgent* agent : qAsConst(mAgents)) {
            // The first agent that handles the bit decides, and the memory is then not touched
            // here.
            if ((handled = agent->readBit(a, t.reg(), t.offset(), bit, &taken)))
                break;
        }
        if (!handled) {
            const quint8 byte = quint8(a.at(t.offset()));
            // Testing and clearing under the same lock lets only one reader win: with the byte
            // 0x05 and bit 2 the first request gets 1 and leaves 0x01, the next one gets 0.
            taken = byte & (1u << bit);
            if (taken)
                a[t.offset()] = char(byte & ~(1u << bit));
        }
        data = QByteArray(1, taken ? char(1) : char(0));
        break;
    }
    case 0x0C: { // WRITEN
        const QByteArray bytes = t.writeData();
        QByteArray& a = area(t.reg());
        // Writes past the end of the area wrap to its start, as reads do in readMemoryLocked().
        for (int i = 0; i < bytes.size(); ++i)
            a[(t.offset() + i) % MemorySize] = bytes.at(i);
        // Called after the copy, so the agents find the new bytes in the area.
        for (PlcSimMemoryAgent* agent : qAsConst(mAgents))
            agent->afterWrite(a, t.reg(), t.offset(), bytes.size());
        ack = true;
        break;
    }
    case 0x08: { // SETID
        const QByteArray& p = t.pdu;
        // PDU bytes 1 to 6 are year since 2000, month, day, hour, minute and second: 26, 3, 1, 12,
        // 30, 0 is 12:30:00 on 1 March 2026. The substitutes for missing bytes (month 0, day 0,
        // hour 99) make the date-time invalid.
        const QDateTime dt(QDate(2000 + (p.size() > 1 ? quint8(p.at(1)) : 0), p.size() > 2 ? quint8(p.at(2)) : 0,
                                 p.size() > 3 ? quint8(p.at(3)) : 0),
                           QTime(p.size() > 4 ? quint8(p.at(4)) : 99, p.size() > 5 ? quint8(p.at(5)) : 0,
                                 p.size() > 6 ? quint8(p.at(6)) : 0));
        if (p.size() >= 8 && dt.isValid()) {
            mClockFrozen = false;
            // Only the difference from the host clock is kept, so the simulated clock goes on
            // running from the time set.
            mClockOffsetMs = QDateTime::currentDateTime().msecsTo(dt);
            data = QByteArray(1, char(SC));
        } else {
            data = QByteArray(1, char(0x01));
        }
        break;
    }
    case 0x28:
        data = fileService(t, index, faults);
        break;
    default:
        // Other services are acknowledged without having an effect.
        ack = true;
        break;
    }
    if (ack)
        return QByteArray(1, char(SC));

    PlcSimFault f;
    // ShortData and LongData change the data before the telegram is built, so its length bytes and
    // checksum stay consistent. The faults after sd2() damage the finished bytes instead.
    if (hasFault(faults, PlcSimFault::ShortData, index, &f))
        data.chop(int(qBound<qint64>(0, f.argOr(1), data.size())));
    if (hasFault(faults, PlcSimFault::LongData, index, &f))
        data.append(QByteArray(int(qBound<qint64>(0, f.argOr(1), 240)), char(0xAA)));
    QByteArray a = sd2(da, sa, AnswerFc, data);
    if (hasFault(faults, PlcSimFault::BadFcs, index))
        a[a.size() - 2] = char(quint8(a.at(a.size() - 2)) + 1);
    // Byte 2 is the second copy of the length, which then differs from the first one.
    if (hasFault(faults, PlcSimFault::LeMismatch, index))
        a[2] = char(quint8(a.at(2)) + 1);
    return a;
}

// Returns the status record of one file operation. Opening copies the whole content into
// mOpenFiles, so the blocks read later come from that snapshot even if the file on disk changes
// meanwhile.
QByteArray PlcSimEngine::fileService(const PlcSimTelegram& t, int index, const QList<PlcSimFault>& faults)
{
    QByteArray record;
    PlcSimFault f;
    switch (t.fileOp()) {
    case 2: { // open
        quint32 status = StatusOk;
        quint32 handle = 0;
        qint64 size = 0;
        const QString path = QString::fromLatin1(t.path());
        OpenFile file;
        // With this fault no file is opened and the handle in the answer stays 0.
        if (hasFault(faults, PlcSimFault::OpenStatus, index, &f)) {
            status = quint32(f.argOr(1));
        } else if (!sdContentLocked(path, &file.content)) {
            status = StatusNotFound;
        } else {
            handle = mNextHandle++;
            // Skips 0 when the counter wraps, because a failed open reports that value.
            if (mNextHandle == 0)
                mNextHandle = 1;
            size = file.content.size();
            mOpenFiles.insert(handle, file);
        }
        // Changes only the size reported; the stored content and the later reads are not affected.
        if (hasFault(faults, PlcSimFault::FileSizeLie, index, &f))
            size = f.argOr(0);
        appendLe32(record, status);
        appendLe32(record, handle);
        appendLe32(record, quint32(size));
        record.append(QByteArray(16, '\0'));
        break;
    }
    case 4: { // read block
        quint32 status = StatusOk;
        QByteArray bytes;
        const auto it = mOpenFiles.constFind(t.handle());
        if (hasFault(faults, PlcSimFault::ReadStatus, index, &f)) {
            status = quint32(f.argOr(1));
        } else if (it == mOpenFiles.constEnd()) {
            status = StatusBadHandle;
        } else {
            const QByteArray& content = it->content;
            const quint32 offset = t.fileOffset();
            // An offset at or past the end gives no bytes but still StatusOk. Testing it first
            // also keeps the subtraction below from wrapping: 500 bytes of content and offset 480
            // leave at most 20.
            if (offset < quint32(content.size())) {
                const quint32 n = qMin<quint32>(qMin<quint32>(t.count(), MaxFileBlock), quint32(content.size()) - offset);
                bytes = content.mid(int(offset), int(n));
            }
        }
        quint32 count = quint32(bytes.size());
        // Alters the count field alone; the bytes that follow the 16-byte record head are
        // unchanged.
        if (hasFault(faults, PlcSimFault::BlockCountLie, index, &f))
            count = quint32(f.argOr(0));
        appendLe32(record, status);
        appendLe32(record, 0);
        appendLe32(record, 0);
        appendLe32(record, count);
        record += bytes;
        break;
    }
    case 3: // close
        // remove() reports whether the handle existed, so a second close of the same handle
        // answers StatusBadHandle.
        appendLe32(record, mOpenFiles.remove(t.handle()) ? StatusOk : StatusBadHandle);
        break;
    default:
        appendLe32(record, 1);
        break;
    }
    return record;
}

// ---- memory ------------------------------------------------------------------------

QByteArray& PlcSimEngine::area(quint8 reg)
{
    // An area comes into being on first use, filled with zeros.
    auto it = mAreas.find(reg);
    if (it == mAreas.end())
        it = mAreas.insert(reg, QByteArray(MemorySize, '\0'));
    return *it;
}

QByteArray PlcSimEngine::readMemoryLocked(quint8 reg, quint16 offset, int length) const
{
    // A negative length gives an empty result. A register that was never written reads as zeros
    // without an area being created.
    QByteArray out(qMax(length, 0), '\0');
    const auto it = mAreas.constFind(reg);
    if (it != mAreas.constEnd()) {
        for (int i = 0; i < out.size(); ++i)
            out[i] = it->at((offset + i) % MemorySize);
    }
    // The running clock is laid over the stored bytes. A read that covers only part of the record
    // gets just that part from the clock and the rest from memory.
    if (reg == ClockRegister) {
        const QByteArray rec = clockRecord(clockLocked());
        for (int i = 0; i < out.size(); ++i) {
            const int addr = (offset + i) % MemorySize;
            if (addr >= ClockOffset && addr < ClockOffset + ClockSize)
                out[i] = rec.at(addr - ClockOffset);
        }
    }
    return out;
}

void PlcSimEngine::setMemory(quint8 reg, quint16 offset, const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    QByteArray& a = area(reg);
    for (int i = 0; i < bytes.size(); ++i)
        a[(offset + i) % MemorySize] = bytes.at(i);
}

QByteArray PlcSimEngine::memory(quint8 reg, quint16 offset, int length) const
{
    QMutexLocker lock(&mMutex);
    return readMemoryLocked(reg, offset, length);
}

void PlcSimEngine::setRegisterImage(quint8 reg, const QByteArray& image)
{
    QMutexLocker lock(&mMutex);
    // The image is cut or filled up with zeros to exactly MemorySize, which the wrapping index
    // arithmetic elsewhere depends on.
    QByteArray a = image.left(MemorySize);
    a.append(QByteArray(MemorySize - a.size(), '\0'));
    mAreas.insert(reg, a);
}

QByteArray PlcSimEngine::registerImage(quint8 reg) const
{
    QMutexLocker lock(&mMutex);
    return mAreas.value(reg, QByteArray(MemorySize, '\0'));
}

QByteArray PlcSimEngine::identificationRecord(quint16 deviceType, const QString& version)
{
    // Thirteen bytes: a zero, the device type low byte first, then up to ten version characters.
    // "02.05.07" fills bytes 3 to 10 and leaves the last two zero.
    QByteArray rec(13, '\0');
    rec[1] = char(deviceType & 0xFF);
    rec[2] = char(deviceType >> 8);
    const QByteArray v = version.toLatin1().left(10);
    for (int i = 0; i < v.size(); ++i)
        rec[3 + i] = v.at(i);
    return rec;
}

void PlcSimEngine::setIdentification(quint16 deviceType, const QString& version)
{
    // No lock here, because setMemory() takes it.
    setMemory(IdentRegister, IdentOffset, identificationRecord(deviceType, version));
}

// ---- clock -------------------------------------------------------------------------

QByteArray PlcSimEngine::clockRecord(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    QByteArray rec(ClockSize, '\0');
    // Hundredths of a second, so that the value fits a byte: 987 ms gives 98. The fields are plain
    // binary numbers, and the day of the week runs from 1 for Monday to 7 for Sunday.
    rec[0] = char(t.msec() / 10);
    rec[1] = char(t.second());
    rec[2] = char(t.minute());
    rec[3] = char(t.hour());
    rec[4] = char(d.dayOfWeek());
    rec[5] = char(d.day());
    rec[6] = char(d.month());
    rec[7] = char(d.year() - 2000);
    return rec;
}

QDateTime PlcSimEngine::clockLocked() const
{
    if (mClockFrozen)
        return mFrozenClock;
    return QDateTime::currentDateTime().addMSecs(mClockOffsetMs);
}

void PlcSimEngine::setClock(const QDateTime& dateTime)
{
    QMutexLocker lock(&mMutex);
    // Also ends an earlier freezeClock(); the clock then runs on from the given time.
    mClockFrozen = false;
    mClockOffsetMs = QDateTime::currentDateTime().msecsTo(dateTime);
}

void PlcSimEngine::freezeClock(const QDateTime& dateTime)
{
    QMutexLocker lock(&mMutex);
    mClockFrozen = true;
    mFrozenClock = dateTime;
}

QDateTime PlcSimEngine::clock() const
{
    QMutexLocker lock(&mMutex);
    return clockLocked();
}

// ---- SD card -------------------------------------------------------------------

void PlcSimEngine::setSdCardDir(const QString& dir)
{
    QMutexLocker lock(&mMutex);
    mSdDir = dir;
}

void PlcSimEngine::setSdEntry(const QString& path, const QByteArray& content)
{
    QMutexLocker lock(&mMutex);
    // Keys are stored in lower case, and sdContentLocked() lowers the path it looks up, so case
    // does not matter.
    mSdEntries.insert(path.toLower(), content);
}

void PlcSimEngine::clearSdEntries()
{
    QMutexLocker lock(&mMutex);
    mSdEntries.clear();
}

QString PlcSimEngine::sdCardDir() const
{
    QMutexLocker lock(&mMutex);
    return mSdDir;
}

int PlcSimEngine::openFileCount() const
{
    QMutexLocker lock(&mMutex);
    return mOpenFiles.size();
}

// Walks down from mSdDir one path part at a time, ignoring case, and builds the canonical path
// from the names as they stand on disk. The outputs are set only on success.
bool PlcSimEngine::resolveSdPath(const QString& path, QString* absolute, bool* isDir, QString* canonical) const
{
    if (mSdDir.isEmpty())
        return false;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty parts vanish, so leading or doubled slashes do not matter, and a path without parts
    // names the root directory.
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QDir dir(mSdDir);
    if (!dir.exists())
        return false;
    QString canon = QStringLiteral("//");
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // Parts that stand for the same or the parent directory are refused, so no part can step
        // up out of the card's root.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QString match;
        for (const QString& e : entries) {
            // An exact name wins over one that differs in case. With "README" and "readme" on
            // disk, "readme" finds the second, while "ReadMe" takes the first in the listing.
            if (e == part) {
                match = e;
                break;
            }
            if (match.isEmpty() && e.compare(part, Qt::CaseInsensitive) == 0)
                match = e;
        }
        if (match.isEmpty())
            return false;
        const QFileInfo info(dir.filePath(match));
        const bool last = i == parts.size() - 1;
        if (info.isDir()) {
            dir.setPath(info.filePath());
            canon += match + QLatin1Char('/');
        } else if (last && info.isFile()) {
            *absolute = info.filePath();
            *isDir = false;
            *canonical = canon + match;
            return true;
        } else {
            // Reached when a file stands where the path goes on, or when the entry is neither a
            // file nor a directory.
            return false;
        }
    }
    *absolute = dir.path();
    *isDir = true;
    *canonical = canon;
    return true;
}

bool PlcSimEngine::sdContentLocked(const QString& path, QByteArray* content) const
{
    // Entries set in memory come before the disk and work without an SD directory. The whole path
    // is the key and slashes are not unified here, so it has to be written as in setSdEntry().
    const auto entry = mSdEntries.constFind(path.toLower());
    if (entry != mSdEntries.constEnd()) {
        *content = *entry;
        return true;
    }
    QString absolute, canonical;
    bool isDir = false;
    if (!resolveSdPath(path, &absolute, &isDir, &canonical))
        return false;
    if (isDir) {
        // A directory reads as its listing: one file path a line.
        content->clear();
        // Lists the files only, not the subdirectories. The canonical path of a directory ends in
        // "/", so the names can be appended directly.
        const QStringList names = QDir(absolute).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names)
            *content += (canonical + name).toLatin1() + '\n';
        return true;
    }
    QFile in(absolute);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    *content = in.readAll();
    return true;
}

bool PlcSimEngine::readSdPath(const QString& path, QByteArray* content) const
{
    QMutexLocker lock(&mMutex);
    return sdContentLocked(path, content);
}

// ---- faults and log --------------------------------------------------------------

void PlcSimEngine::addFault(const PlcSimFault& fault, int nth)
{
    QMutexLocker lock(&mMutex);
    // nth counts from the next request: 0 hits the next one, 1 the one after it. Negative values
    // are taken as 0.
    mScheduledFaults[mRequestsSeen + qMax(nth, 0)].append(fault);
}

void PlcSimEngine::addPersistentFault(const PlcSimFault& fault)
{
    QMutexLocker lock(&mMutex);
    mPersistentFaults.append(fault);
}

void PlcSimEngine::addAgent(PlcSimMemoryAgent* agent)
{
    QMutexLocker lock(&mMutex);
    // Only the pointer is kept, so an agent has to stay alive until removeAgent() has been called.
    // Null and repeated registrations are ignored.
    if (agent && !mAgents.contains(agent))
        mAgents.append(agent);
}

void PlcSimEngine::removeAgent(PlcSimMemoryAgent* agent)
{
    // handle() calls the agents under this same lock, so another thread's request can no longer be
    // inside the agent once this returns.
    QMutexLocker lock(&mMutex);
    mAgents.removeAll(agent);
}

void PlcSimEngine::clearFaults()
{
    QMutexLocker lock(&mMutex);
    mScheduledFaults.clear();
    mPersistentFaults.clear();
    mMatchedFaults.clear();
}

void PlcSimEngine::addReadFault(const PlcSimFault& fault, quint8 reg, quint16 offset)
{
    RequestMatch read;
    // Hits the next READN request that covers the given byte, once. The lock is taken by
    // addMatchedFault().
    read.service = 0x0B;
    read.reg = reg;
    read.offset = offset;
    addMatchedFault(fault, read, 1);
}

QList<PlcSimRequest> PlcSimEngine::requests() const
{
    QMutexLocker lock(&mMutex);
    return mRequests;
}

void PlcSimEngine::setRequestLogLimit(int limit)
{
    QMutexLocker lock(&mMutex);
    mRequestLogLimit = qMax(limit, 0);
    while (mRequests.size() > mRequestLogLimit)
        mRequests.removeFirst();
}

int PlcSimEngine::requestCount() const
{
    QMutexLocker lock(&mMutex);
    // Counts what handle() has received, including requests that have left the log.
    return mRequestsSeen;
}

void PlcSimEngine::clearRequests()
{
    QMutexLocker lock(&mMutex);
    // The request counter goes on, so faults already scheduled keep their place.
    mRequests.clear();
}

// ---- faults on matching requests ---------------------------------------------------

bool PlcSimEngine::RequestMatch::matches(const PlcSimRequest& request) const
{
    for (const PlcSimTelegram& t : request.telegrams) {
        // Only SD2 telegrams carry a service. A negative service accepts them all, and a negative
        // reg further down ignores the address.
        if (t.startDelimiter != 0x68 || (service >= 0 && t.service() != service))
            continue;
        if (reg < 0)
            return true;
        // A length of 0 still covers its own offset. Offset 100 with length 4 covers 100 to 103,
        // so a match for 103 hits and one for 104 does not.
        const int length = qMax(1, int(t.length()));
        if (t.reg() == reg && t.offset() <= offset && offset < int(t.offset()) + length)
            return true;
    }
    return false;
}

bool PlcSimEngine::RequestMatch::parse(const QString& text, RequestMatch* match)
{
    static const struct
    {
        const char* name;
        int service;
    } services[] = {{"readn", 0x0B}, {"readb", 0x0F}, {"writen", 0x0C}, {"readbd", 0x90}, {"file", 0x28}};
    // Filled locally, so *match stays unchanged when the text is refused.
    RequestMatch m;
    QStringList parts = text.trimmed().toLower().split(QLatin1Char(':'));
    // One part is a service ("readn"), two are register and offset ("3:0x10"), three are all of
    // them ("readn:3:0x10"). Empty text gives one empty part and fails as an unknown service.
    if (parts.size() == 1 || parts.size() == 3) {
        bool known = false;
        for (const auto& s : services) {
            if (parts.first() == QLatin1String(s.name)) {
                m.service = s.service;
                known = true;
            }
        }
        if (!known)
            return false;
        parts.removeFirst();
    }
    if (parts.size() == 2) {
        bool regOk = false;
        bool offsetOk = false;
        // Base 0 follows the C prefixes: "0x10" is 16, and "010" is read as octal, 8.
        const uint reg = parts.at(0).toUInt(&regOk, 0);
        const uint offset = parts.at(1).toUInt(&offsetOk, 0);
        if (!regOk || !offsetOk || reg > 255 || offset > 0xFFFF)
            return false;
        m.reg = int(reg);
        m.offset = int(offset);
    } else if (!parts.isEmpty()) {
        return false;
    }
    *match = m;
    return true;
}

void PlcSimEngine::addMatchedFault(const PlcSimFault& fault, const RequestMatch& match, int count)
{
    // handle() applies a fault before it counts down, so an entry with a count of 0 would still
    // fire once.
    if (count <= 0)
        return;
    QMutexLocker lock(&mMutex);
    mMatchedFaults.append({fault, match, count});
}
