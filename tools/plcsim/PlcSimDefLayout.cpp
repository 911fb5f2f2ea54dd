/*
 * Reads a controller's XML definition file into a list of structures and items, and uses it to
 * translate between named values in text form and bytes in the simulator engine. load() has to
 * succeed first; after that a value access finds the item by name, turns its location and address
 * into a register and offset, and encodes or decodes the bytes there. The layout keeps no values
 * itself: they live in the engine passed to each call. Failures return false with a message in
 * `error`, which is written without a null check, so callers must pass a string.
 */
#include "PlcSimDefLayout.h"

#include "Helpers.h"
#include "PlcSimEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Largest definition file the simulator reads.
constexpr qint64 MaxDefFileSize = 64 * 1024 * 1024;

QString at(const QXmlStreamReader& r, const QString& message)
{
    return QStringLiteral("%1 (line %2)").arg(message).arg(r.lineNumber());
}

bool isSignedInt(const QString& t)
{
    return t == QLatin1String("SINT") || t == QLatin1String("INT") || t == QLatin1String("DINT");
}

bool isUnsignedInt(const QString& t)
{
    return t == QLatin1String("USINT") || t == QLatin1String("UINT") || t == QLatin1String("UDINT")
        || t == QLatin1String("BYTE") || t == QLatin1String("WORD") || t == QLatin1String("DWORD");
}

bool isReal(const QString& t)
{
    return t == QLatin1String("REAL") || t == QLatin1String("LREAL");
}

bool isDateTime(const QString& t)
{
    return t == QLatin1String("DT") || t == QLatin1String("DATE_AND_TIME");
}

// Stores the low `size` bytes, lowest first, whatever the host's byte order: 0x1234 in two bytes
// becomes 34 12. A negative number cast to quint64 keeps its two's complement low bytes, so -2
// becomes FE FF. The caller makes sure that `out` reaches pos + size.
void putLe(QByteArray& out, int pos, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out[pos + i] = char((value >> (8 * i)) & 0xFF);
}

quint64 getLe(const QByteArray& in, int pos, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v |= quint64(quint8(in.at(pos + i))) << (8 * i);
    return v;
}

bool parseInteger(const QString& text, qint64* value)
{
    bool ok = false;
    const QString t = text.trimmed();
    // Text with a minus sign needs the signed conversion, because the unsigned one refuses it.
    // Base 0 lets the prefix choose the base, so "0x1F" is taken as 31.
    if (t.startsWith(QLatin1Char('-')))
        *value = t.toLongLong(&ok, 0);
    else
        *value = qint64(t.toULongLong(&ok, 0));
    return ok;
}

bool parseTime(const QString& text, qint64* ms)
{
    const QString t = text.trimmed();
    // Without a colon the text is a plain count of milliseconds; with one it is hours and minutes,
    // optionally followed by seconds.
    if (!t.contains(QLatin1Char(':')))
        return parseInteger(t, ms);
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    qint64 total = 0;
    for (int i = 0; i < 3; ++i) {
        qint64 v = 0;
        if (i < parts.size() && !parseInteger(parts.at(i), &v))
            return false;
        // The loop runs three times even for two parts, so that missing seconds count as zero and
        // the scale stays right: "1:30" gives 1, then 90, then 5400 seconds, which is 5400000 ms.
        total = total * 60 + (i < parts.size() ? v : 0);
    }
    *ms = total * 1000;
    return true;
}

// Encodes one element of a non-BOOL type at `pos` of `bytes`.
bool encodeElement(const QString& type, int size, const QString& text, QByteArray& bytes, int pos, QString* error)
{
    if (isSignedInt(type) || isUnsignedInt(type)) {
        qint64 v = 0;
        if (!parseInteger(text, &v) || size < 1 || size > 4) {
            *error = QStringLiteral("\"%1\" is no %2 of %3 bytes").arg(text, type).arg(size);
            return false;
        }
        // The limits follow from the item's size in the file, not from the type's name: one signed
        // byte takes -128..127, two unsigned bytes 0..65535. Computing in 64 bits keeps the
        // four-byte limits from overflowing, and the size check above keeps the shifts in range.
        const qint64 lo = isSignedInt(type) ? -(qint64(1) << (8 * size - 1)) : 0;
        const qint64 hi = isSignedInt(type) ? (qint64(1) << (8 * size - 1)) - 1 : (qint64(1) << (8 * size)) - 1;
        if (v < lo || v > hi) {
            *error = QStringLiteral("%1 is out of the range of %2 (%3..%4)").arg(v).arg(type).arg(lo).arg(hi);
            return false;
        }
        putLe(bytes, pos, quint64(v), size);
        return true;
    }
    if (isReal(type)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || (size != 4 && size != 8)) {
            *error = QStringLiteral("\"%1\" is no %2 of %3 bytes").arg(text, type).arg(size);
            return false;
        }
        // The number is stored as its IEEE bit pattern, copied into an integer of the same width
        // so that putLe() fixes the byte order. A four-byte item is narrowed to float first and
        // loses the precision beyond that.
        if (size == 4) {
            const float f = float(v);
            quint32 raw = 0;
            std::memcpy(&raw, &f, 4);
            putLe(bytes, pos, raw, 4);
        } else {
            quint64 raw = 0;
            std::memcpy(&raw, &v, 8);
            putLe(bytes, pos, raw, 8);
        }
        return true;
    }
    if (type == QLatin1String("TIME")) {
        qint64 ms = 0;
        // A TIME is a signed 32-bit count of milliseconds, so anything beyond about 24.8 days
        // either way is refused instead of wrapping.
        if (!parseTime(text, &ms) || size != 4 || ms < std::numeric_limits<qint32>::min()
            || ms > std::numeric_limits<qint32>::max()) {
            *error = QStringLiteral("\"%1\" is no TIME (milliseconds or hh:mm[:ss])").arg(text);
            return false;
        }
        putLe(bytes, pos, quint64(quint32(qint32(ms))), 4);
        return true;
    }
    if (type == QLatin1String("DATE") || isDateTime(type)) {
        QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!dt.isValid() || size != 8) {
            *error = QStringLiteral("\"%1\" is no ISO date-time for %2").arg(text, type);
            return false;
        }
        double seconds = 0;
        // Both kinds are stored as a double counting seconds since 1970. A DATE keeps the instant
        // the text denotes, so text without an offset is taken in the local time zone. The other
        // types drop the zone and keep the reading: 12:00 is stored as 12:00 UTC on any host.
        if (type == QLatin1String("DATE")) {
            seconds = double(dt.toMSecsSinceEpoch()) / 1000.0;
        } else {
            // The controller counts its wall-clock reading as if it were UTC.
            dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
            seconds = double(dt.toSecsSinceEpoch());
        }
        quint64 raw = 0;
        std::memcpy(&raw, &seconds, 8);
        putLe(bytes, pos, raw, 8);
        return true;
    }
    if (type == QLatin1String("STRING")) {
        QTextCodec* codec = QTextCodec::codecForName("windows-1250");
        const QByteArray encoded = codec ? codec->fromUnicode(text) : text.toLatin1();
        // The whole field is written, so a shorter text also clears what remained of a longer one:
        // "AB" in five bytes is 41 42 00 00 00. Text beyond the field is cut, and text that fills
        // it has no terminating zero, which decodeElement() allows for.
        for (int i = 0; i < size; ++i)
            bytes[pos + i] = i < encoded.size() ? encoded.at(i) : '\0';
        return true;
    }
    *error = QStringLiteral("the type %1 cannot be written").arg(type);
    return false;
}

// One element of `type` and `size` bytes at `pos` as setValue() would take it.
bool decodeElement(const QString& type, int size, const QByteArray& bytes, int pos, QString* text, QString* error)
{
    // Checked once here so that the branches below can index the bytes freely.
    if (pos < 0 || size < 1 || pos + size > bytes.size()) {
        *error = QStringLiteral("element outside the item");
        return false;
    }
    if ((isSignedInt(type) || isUnsignedInt(type)) && size <= 4) {
        const quint64 raw = getLe(bytes, pos, size);
        if (isSignedInt(type)) {
            // Moves the value's sign bit to the top of 64 bits and shifts back arithmetically,
            // which fills the upper bits with the sign. For two bytes the shift is 48, and FE FF,
            // read as 65534, becomes -2.
            const int shift = 64 - 8 * size;
            *text = QString::number(qint64(raw << shift) >> shift);
        } else {
            *text = QString::number(raw);
        }
        return true;
    }
    if (isReal(type) && size == 4) {
        const quint32 raw = quint32(getLe(bytes, pos, 4));
        float f = 0;
        std::memcpy(&f, &raw, 4);
        *text = QString::number(double(f), 'g', 7);
        return true;
    }
    if (isReal(type) && size == 8) {
        const quint64 raw = getLe(bytes, pos, 8);
        double d = 0;
        std::memcpy(&d, &raw, 8);
        *text = QString::number(d, 'g', 15);
        return true;
    }
    if (type == QLatin1String("TIME") && size == 4) {
        *text = QString::number(qint32(quint32(getLe(bytes, pos, 4))));
        return true;
    }
    if ((type == QLatin1String("DATE") || isDateTime(type)) && size == 8) {
        const quint64 raw = getLe(bytes, pos, 8);
        double seconds = 0;
        std::memcpy(&seconds, &raw, 8);
        // NaN, infinity and huge counts can be in memory as any bit pattern can. They are refused
        // before the conversion below, where milliseconds must fit a qint64; at the limit of 1e12
        // seconds they reach 1e15 and still fit.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) {
            *error = QStringLiteral("%1 seconds are no date").arg(seconds);
            return false;
        }
        // Decoding in UTC mirrors encodeElement(). A DATE is printed with its UTC mark, so reading
        // the text back gives the same instant; the other types are printed without a zone, as
        // their encoding ignores one.
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
        *text = type == QLatin1String("DATE") ? dt.toString(Qt::ISODate)
                                              : dt.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        return true;
    }
    if (type == QLatin1String("STRING")) {
        QByteArray raw = bytes.mid(pos, size);
        // The text ends at the first zero byte, or at the end of the field if there is none.
        const int end = raw.indexOf('\0');
        if (end >= 0)
            raw.truncate(end);
        QTextCodec* codec = QTextCodec::codecForName("windows-1250");
        *text = codec ? codec->toUnicode(raw) : QString::fromLatin1(raw);
        return true;
    }
    *error = QStringLiteral("the type %1 of %2 bytes cannot be read").arg(type).arg(size);
    return false;
}

bool parseBool(const QString& text, bool* value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("on")) {
        *value = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("off")) {
        *value = false;
        return true;
    }
    return false;
}

} // namespace

// ---- loading ----------------------------------------------------------------------

bool PlcSimDefLayout::loadFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Checked before readAll(), which takes the whole file into memory.
    if (file.size() > MaxDefFileSize) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(MaxDefFileSize);
        return false;
    }
    return load(file.readAll(), error);
}

bool PlcSimDefLayout::load(const QByteArray& bytes, QString* error)
{
    // Everything from an earlier load is dropped first, so Structure and Item pointers obtained
    // before this call are no longer valid. A failure further down can leave the members partly
    // filled; the layout is meant to be used only after a true result.
    mDeviceType.clear();
    mFileName.clear();
    mStructures.clear();
    mByName.clear();

    QByteArray xml;
    // Plain XML is recognised by its first character after any white space, or after a UTF-8 byte
    // order mark. Either way mStored ends up with the scrambled form, the one installOnSdCard()
    // writes, while parsing works on the plain one.
    const QByteArray start = bytes.left(64).trimmed();
    if (start.startsWith('<') || start.startsWith("\xEF\xBB\xBF<")) {
        xml = bytes;
        mStored = encrypt(bytes);
    } else {
        xml = decrypt(bytes);
        mStored = bytes;
        if (xml.isEmpty()) {
            *error = QStringLiteral("the file is neither XML nor a scrambled definition file");
            return false;
        }
    }

    QXmlStreamReader r(xml);
    int depth = 0; // open STRUCTURE elements
    QString nested; // name of the open nested STRUCTURE
    bool root = false;
    while (!r.atEnd()) {
        r.readNext();
        // Closing tags matter only for STRUCTURE, to keep `depth` right: 0 is outside, 1 in a
        // top-level structure, 2 in a nested one. The nested name needs no clearing, since it is
        // read only at depth 2 and set on each entry there.
        if (r.isEndElement() && r.name() == QLatin1String("STRUCTURE")) {
            --depth;
            continue;
        }
        if (!r.isStartElement())
            continue;
        const QXmlStreamAttributes a = r.attributes();
        const auto name = r.name();
        if (name == QLatin1String("KELMARIS")) {
            root = true;
            mDeviceType = a.value(QLatin1String("device")).toString();
            mFileName = a.value(QLatin1String("fileName")).toString();
            // The form is enforced because other methods build on it: applyIdentification() reads
            // the four digits as a 16-bit number, and installOnSdCard() uses them as a directory
            // name.
            if (!QRegularExpression(QStringLiteral("^[0-9A-F]{4}$")).match(mDeviceType).hasMatch()) {
                *error = at(r, QStringLiteral("\"device\" is not four upper-case hexadecimal digits"));
                return false;
            }
            // softwareVersion() cuts its three pairs of digits out of this name, and it also names
            // the file on the card.
            if (!QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(mFileName).hasMatch()) {
                *error = at(r, QStringLiteral("\"fileName\" is not eight digits"));
                return false;
            }
        } else if (name == QLatin1String("MENU")) {
            // Jumps past the closing MENU tag. Otherwise the menu's ITEM elements would reach the
            // branch below and fail the load as items outside a structure.
            r.skipCurrentElement(); // menu ITEMs are no memory
        } else if (name == QLatin1String("STRUCTURE")) {
            for (const char* required : {"name", "type", "location", "address", "size"}) {
                if (!a.hasAttribute(QLatin1String(required))) {
                    *error = at(r, QStringLiteral("STRUCTURE without \"%1\"").arg(QLatin1String(required)));
                    return false;
                }
            }
            ++depth;
            if (depth > 2) {
                *error = at(r, QStringLiteral("STRUCTURE nested more than one level"));
                return false;
            }
            if (depth == 1) {
                Structure s;
                s.name = a.value(QLatin1String("name")).toString();
                s.type = a.value(QLatin1String("type")).toString();
                s.location = a.value(QLatin1String("location")).toString();
                s.address = a.value(QLatin1String("address")).toInt();
                s.size = a.value(QLatin1String("size")).toInt();
                s.content = a.value(QLatin1String("content")).toString();
                // With duplicate names the first structure wins the lookup; later ones are still
                // appended and can be found by type or content. The map holds list positions,
                // which stay right while the list grows.
                if (!mByName.contains(s.name))
                    mByName.insert(s.name, mStructures.size());
                mStructures.append(s);
            } else {
                // A nested structure gets no entry of its own. Its items go into the enclosing
                // structure's flat list, tagged with this name, and are later addressed in the
                // enclosing structure's location.
                nested = a.value(QLatin1String("name")).toString();
            }
        } else if (name == QLatin1String("ITEM")) {
            if (depth == 0) {
                *error = at(r, QStringLiteral("ITEM outside a STRUCTURE"));
                return false;
            }
            for (const char* required : {"name", "type", "address", "size"}) {
                if (!a.hasAttribute(QLatin1String(required))) {
                    *error = at(r, QStringLiteral("ITEM without \"%1\"").arg(QLatin1String(required)));
                    return false;
                }
            }
            Item item;
            // Item names are kept in upper case because findItem() converts the requested name the
            // same way. Structure names keep their case and must match exactly.
            item.name = a.value(QLatin1String("name")).toString().toUpper();
            item.type = a.value(QLatin1String("type")).toString();
            item.address = a.value(QLatin1String("address")).toInt();
            item.size = a.value(QLatin1String("size")).toInt();
            // -1 marks an item without a bit number; value access then uses bit 0. A missing
            // arrSize gives 0, which means a single value.
            item.bit = a.hasAttribute(QLatin1String("bit")) ? a.value(QLatin1String("bit")).toInt() : -1;
            item.arrSize = a.value(QLatin1String("arrSize")).toInt();
            if (depth == 2)
                item.structure = nested;
            // 65536 bytes is one whole register, the most that memoryArea() can accept for an
            // item. A bit above 7 would lie outside the byte it is applied to.
            if (item.size < 0 || item.size > 65536 || item.arrSize < 0 || item.arrSize > 65536 || item.bit > 7) {
                *error = at(r, QStringLiteral("ITEM \"%1\" has an impossible size or bit").arg(item.name));
                return false;
            }
            mStructures.last().items.append(item);
        }
    }
    // The loop also ends on malformed or truncated XML, so the reader's error has to be checked
    // before the result counts as complete.
    if (r.hasError()) {
        *error = QStringLiteral("%1 (line %2, column %3)").arg(r.errorString()).arg(r.lineNumber()).arg(r.columnNumber());
        return false;
    }
    if (!root) {
        *error = QStringLiteral("no KELMARIS element");
        return false;
    }
    return true;
}

QString PlcSimDefLayout::softwareVersion() const
{
    if (mFileName.size() < 6)
        return QString();
    // The first six digits are split into pairs and the last two are left out: "01020304" gives
    // "01.02.03".
    return mFileName.left(2) + QLatin1Char('.') + mFileName.mid(2, 2) + QLatin1Char('.') + mFileName.mid(4, 2);
}

// ---- lookups ----------------------------------------------------------------------

const PlcSimDefLayout::Structure* PlcSimDefLayout::structure(const QString& name) const
{
    const auto it = mByName.constFind(name);
    return it == mByName.constEnd() ? nullptr : &mStructures.at(it.value());
}

const PlcSimDefLayout::Structure* PlcSimDefLayout::firstOfType(const QString& type) const
{
    for (const Structure& s : mStructures) {
        if (s.type == type)
            return &s;
    }
    return nullptr;
}

const PlcSimDefLayout::Structure* PlcSimDefLayout::structureByContent(const QString& content) const
{
    for (const Structure& s : mStructures) {
        if (s.content == content)
            return &s;
    }
    return nullptr;
}

bool PlcSimDefLayout::findItem(const QString& target, const Structure** structure, const Item** item,
                               QString* error) const
{
    // Splits at the first dot: "Temp.max" means item MAX of structure Temp, and plain "Temp" means
    // its item VAL. `structure` and `item` are set only on success and point into this layout, so
    // they hold until the next load().
    const int dot = target.indexOf(QLatin1Char('.'));
    const QString sName = dot < 0 ? target : target.left(dot);
    const Structure* s = this->structure(sName);
    if (!s) {
        *error = QStringLiteral("no structure \"%1\"").arg(sName);
        return false;
    }
    const QString iName = dot < 0 ? QStringLiteral("VAL") : target.mid(dot + 1).toUpper();
    for (const Item& i : s->items) {
        if (i.name == iName) {
            *structure = s;
            *item = &i;
            return true;
        }
    }
    // A bare structure name also works without a VAL item, provided there is just one item and so
    // no doubt which is meant.
    if (dot < 0 && s->items.size() == 1) {
        *structure = s;
        *item = &s->items.first();
        return true;
    }
    // A nested structure: its VAL item, or its only item.
    const Item* only = nullptr;
    int inNested = 0;
    for (const Item& i : s->items) {
        if (dot < 0 || i.structure.compare(target.mid(dot + 1), Qt::CaseInsensitive) != 0)
            continue;
        ++inNested;
        if (i.name == QLatin1String("VAL")) {
            only = &i;
            // VAL settles the choice even if the nested structure has more items, so the count is
            // set to 1 to pass the test below. Without a VAL, two or more items leave the name
            // ambiguous and the lookup fails.
            inNested = 1;
            break;
        }
        only = &i;
    }
    if (only && inNested == 1) {
        *structure = s;
        *item = only;
        return true;
    }
    *error = QStringLiteral("no item \"%1\" in \"%2\"").arg(iName, sName);
    return false;
}

// Translates a location letter and byte address into a register number and a 16-bit offset. L, Q
// and S are one register each, while M and D continue over consecutive registers of 65536 bytes
// from 3 and 128: M at address 70000 is register 4, offset 4464. `reg` and `offset` are set only
// on success.
bool PlcSimDefLayout::memoryArea(const QString& location, int address, int size, quint8* reg, quint16* offset)
{
    if (address < 0 || size < 0)
        return false;
    int code = -1;
    if (location == QLatin1String("L") || location == QLatin1String("Q") || location == QLatin1String("S")) {
        if (address >= 65536)
            return false;
        code = location == QLatin1String("L") ? 0 : location == QLatin1String("Q") ? 1 : 2;
    } else if (location == QLatin1String("M")) {
        code = address / 65536 + 3;
    } else if (location == QLatin1String("D")) {
        code = address / 65536 + 128;
    }
    // A range must end inside the register it starts in: offset 65534 takes two bytes but not
    // four, as the access does not run on into the next register.
    if (code < 0 || code > 254 || address % 65536 + size > 65536)
        return false;
    *reg = quint8(code);
    *offset = quint16(address % 65536);
    return true;
}

// ---- values -------------------------------------------------------------------------

bool PlcSimDefLayout::applyIdentification(PlcSimEngine& engine, QString* error) const
{
    bool ok = false;
    // Before a file is loaded the device type is empty and fails to convert, so the engine keeps
    // its identification.
    const uint type = mDeviceType.toUInt(&ok, 16);
    if (!ok || softwareVersion().isEmpty()) {
        *error = QStringLiteral("no definition file loaded");
        return false;
    }
    engine.setIdentification(quint16(type), softwareVersion());
    return true;
}

bool PlcSimDefLayout::setValue(PlcSimEngine& engine, const QString& target, const QString& value, QString* error) const
{
    const Structure* s = nullptr;
    const Item* item = nullptr;
    if (!findItem(target, &s, &item, error))
        return false;
    const bool array = item->arrSize > 0;
    // arrSize is the length of the whole array in bytes, not its number of elements: size 2 with
    // arrSize 8 is four elements. The minimum of 1 covers items such as a BOOL whose size is given
    // as 0.
    const int span = qMax(qMax(item->size, item->arrSize), 1);
    quint8 reg = 0;
    quint16 offset = 0;
    if (!memoryArea(s->location, item->address, span, &reg, &offset)) {
        *error = QStringLiteral("%1 lies outside the controller's memory").arg(target);
        return false;
    }
    // The current bytes are read first and changed in the copy, so the other bits of a shared
    // byte, and array elements beyond the end of a shorter list, keep their values. The engine is
    // written once at the end, so a bad element leaves its memory as it was.
    QByteArray bytes = engine.memory(reg, offset, span);
    QString why;

    if (item->type == QLatin1String("BOOL")) {
        if (!array) {
            bool b = false;
            if (!parseBool(value, &b)) {
                *error = QStringLiteral("%1: \"%2\" is no BOOL").arg(target, value);
                return false;
            }
            const int bit = qMax(item->bit, 0);
            // Only the item's own bit changes: setting bit 3 turns 0x01 into 0x09, and clearing it
            // gives 0x01 again.
            bytes[0] = char(b ? (quint8(bytes.at(0)) | (1u << bit)) : (quint8(bytes.at(0)) & ~(1u << bit)));
        } else {
            const QStringList parts = value.split(QLatin1Char(','));
            if (parts.size() > item->arrSize * 8) {
                *error = QStringLiteral("%1: more than %2 bits").arg(target).arg(item->arrSize * 8);
                return false;
            }
            for (int i = 0; i < parts.size(); ++i) {
                bool b = false;
                if (!parseBool(parts.at(i), &b)) {
                    *error = QStringLiteral("%1: \"%2\" is no BOOL").arg(target, parts.at(i));
                    return false;
                }
                // Bits are numbered from the lowest bit of the first byte, so list entry 10 is bit
                // 2 of byte 1.
                const quint8 byte = quint8(bytes.at(i / 8));
                bytes[i / 8] = char(b ? (byte | (1u << (i % 8))) : (byte & ~(1u << (i % 8))));
            }
        }
    } else if (!array) {
        if (!encodeElement(item->type, item->size, value, bytes, 0, &why)) {
            *error = QStringLiteral("%1: %2").arg(target, why);
            return false;
        }
    } else {
        const bool integer = isSignedInt(item->type) || isUnsignedInt(item->type);
        const QStringList parts = value.split(integer ? QRegularExpression(QStringLiteral("[,.]"))
                                                      : QRegularExpression(QStringLiteral(",")));
        // The size test comes first because it guards the division. Fewer elements than the array
        // holds are accepted.
        if (item->size <= 0 || parts.size() > item->arrSize / item->size) {
            *error = QStringLiteral("%1: more elements than the array holds").arg(target);
            return false;
        }
        for (int k = 0; k < parts.size(); ++k) {
            if (!encodeElement(item->type, item->size, parts.at(k), bytes, k * item->size, &why)) {
                *error = QStringLiteral("%1[%2]: %3").arg(target).arg(k).arg(why);
                return false;
            }
        }
    }
    engine.setMemory(reg, offset, bytes);
    return true;
}

bool PlcSimDefLayout::setContentValue(PlcSimEngine& engine, const QString& content, const QString& value,
                                      QString* error) const
{
    const Structure* s = structureByContent(content);
    if (!s) {
        *error = QStringLiteral("the definition file has no structure of content %1").arg(content);
        return false;
    }
    return setValue(engine, s->name, value, error);
}

// Reads a single value as a double, which is how PlcSimAnimator gets its starting values. A BOOL
// gives 0 or 1 and a TIME its signed milliseconds; arrays, texts and dates are refused.
bool PlcSimDefLayout::numberValue(const PlcSimEngine& engine, const QString& target, double* value, QString* error) const
{
    const Structure* s = nullptr;
    const Item* item = nullptr;
    if (!findItem(target, &s, &item, error))
        return false;
    quint8 reg = 0;
    quint16 offset = 0;
    const int size = qMax(item->size, 1);
    if (item->arrSize > 0 || !memoryArea(s->location, item->address, size, &reg, &offset)) {
        *error = QStringLiteral("%1 is no single value in memory").arg(target);
        return false;
    }
    const QByteArray bytes = engine.memory(reg, offset, size);
    const QString& t = item->type;
    if (t == QLatin1String("BOOL")) {
        *value = (quint8(bytes.at(0)) >> qMax(item->bit, 0)) & 1;
    } else if ((isSignedInt(t) || isUnsignedInt(t) || t == QLatin1String("TIME")) && size <= 4) {
        const quint64 raw = getLe(bytes, 0, size);
        if (isSignedInt(t) || t == QLatin1String("TIME")) {
            // Extends the sign from the item's width to 64 bits, as decodeElement() does; one byte
            // 0xFF becomes -1.
            const int shift = 64 - 8 * size;
            *value = double(qint64(raw << shift) >> shift);
        } else {
            *value = double(raw);
        }
    } else if (isReal(t) && size == 4) {
        const quint32 raw = quint32(getLe(bytes, 0, 4));
        float f = 0;
        std::memcpy(&f, &raw, 4);
        *value = f;
    } else if (isReal(t) && size == 8) {
        const quint64 raw = getLe(bytes, 0, 8);
        std::memcpy(value, &raw, 8);
    } else {
        *error = QStringLiteral("%1 is not numeric").arg(target);
        return false;
    }
    return true;
}

bool PlcSimDefLayout::textValue(const PlcSimEngine& engine, const QString& target, QString* text,
                                QString* error) const
{
    const Structure* s = nullptr;
    const Item* item = nullptr;
    if (!findItem(target, &s, &item, error))
        return false;
    const bool array = item->arrSize > 0;
    const int span = qMax(qMax(item->size, item->arrSize), 1);
    quint8 reg = 0;
    quint16 offset = 0;
    if (!memoryArea(s->location, item->address, span, &reg, &offset)) {
        *error = QStringLiteral("%1 lies outside the controller's memory").arg(target);
        return false;
    }
    const QByteArray bytes = engine.memory(reg, offset, span);
    // Everything below indexes up to `span`, so a shorter answer from the engine has to be caught
    // here.
    if (bytes.size() < span) {
        *error = QStringLiteral("%1: the memory holds only %2 bytes").arg(target).arg(bytes.size());
        return false;
    }
    if (item->type == QLatin1String("BOOL")) {
        if (!array) {
            *text = QString::number((quint8(bytes.at(0)) >> qMax(item->bit, 0)) & 1);
            return true;
        }
        QStringList bits;
        for (int i = 0; i < item->arrSize * 8; ++i)
            bits << QString::number((quint8(bytes.at(i / 8)) >> (i % 8)) & 1);
        *text = bits.join(QLatin1Char(','));
        return true;
    }
    QString why;
    if (!array) {
        if (!decodeElement(item->type, qMax(item->size, 1), bytes, 0, text, &why)) {
            *error = QStringLiteral("%1: %2").arg(target, why);
            return false;
        }
        return true;
    }
    if (item->size <= 0) {
        *error = QStringLiteral("%1: an array of elements without size").arg(target);
        return false;
    }
    QStringList parts;
    // The division gives the number of whole elements; leftover bytes at the end of the array are
    // not shown. One element that cannot be decoded fails the whole call, and `text` then stays
    // unset.
    for (int k = 0; k < item->arrSize / item->size; ++k) {
        QString element;
        if (!decodeElement(item->type, item->size, bytes, k * item->size, &element, &why)) {
            *error = QStringLiteral("%1[%2]: %3").arg(target).arg(k).arg(why);
            return false;
        }
        parts << element;
    }
    *text = parts.join(QLatin1Char(','));
    return true;
}

bool PlcSimDefLayout::parseValues(const QByteArray& text, QList<QPair<QString, QString>>* values, QString* error)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also removes the carriage return of files with Windows line ends.
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("line %1: expected NAME=VALUE").arg(n + 1);
            return false;
        }
        // Only the first equals sign separates, so "A=b=c" gives the value "b=c". Blanks after
        // that sign are kept because they may belong to a text. Pairs are appended, and those read
        // before a faulty line stay in the list.
        values->append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    return true;
}

bool PlcSimDefLayout::applyValues(PlcSimEngine& engine, const QList<QPair<QString, QString>>& values,
                                  QString* error) const
{
    // Values are applied in order, so a repeated name ends with its last value. The first failure
    // stops the loop, and what was written before it stays in the engine.
    for (const auto& v : values) {
        if (!setValue(engine, v.first, v.second, error))
            return false;
    }
    return true;
}

bool PlcSimDefLayout::installOnSdCard(const QString& sdDir, QString* error) const
{
    if (mFileName.isEmpty()) {
        *error = QStringLiteral("no definition file loaded");
        return false;
    }
    const QString dir = sdDir + QStringLiteral("/DefFiles/") + mDeviceType;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or short write leaves a definition file already on the card unchanged.
    QSaveFile file(dir + QLatin1Char('/') + mFileName + QStringLiteral(".def"));
    if (!file.open(QIODevice::WriteOnly) || file.write(mStored) != mStored.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}
