#include "PlcSimHistory.h"

#include "PlcSimEngine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QMutexLocker>

namespace {

constexpr qint64 MaxHistoryFileSize = 4 * 1024 * 1024;
constexpr int PageSize = 65536;
const QString HeadName = QStringLiteral("Head");

// The demo's alarms (below 20) and events.
const int GeneratedIds[] = {1, 20, 2, 21, 3, 22, 4, 30, 5};

bool parseFlag(const QString& text, bool* value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes")) {
        *value = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no")) {
        *value = false;
        return true;
    }
    return false;
}

} // namespace

bool PlcSimHistory::attach(PlcSimEngine* engine, const PlcSimDefLayout& layout, QString* error, int existing)
{
    const PlcSimDefLayout::Structure* record = layout.firstOfType(QStringLiteral("T_HISTORY"));
    if (!record) {
        *error = QStringLiteral("the definition file declares no T_HISTORY record");
        return false;
    }
    quint8 reg = 0;
    quint16 offset = 0;
    if (record->size <= 0 || record->size > RecordSize
        || !PlcSimDefLayout::memoryArea(record->location, record->address, 1, &reg, &offset)) {
        *error = QStringLiteral("the history record \"%1\" has no place in memory").arg(record->name);
        return false;
    }
    QMutexLocker lock(&mMutex);
    mEngine = engine;
    mLayout = layout;
    mRecord = *record;
    mCount = qBound(0, existing, Capacity);
    return true;
}

int PlcSimHistory::count() const
{
    QMutexLocker lock(&mMutex);
    return mCount;
}

QStringList PlcSimHistory::valueNames() const
{
    QMutexLocker lock(&mMutex);
    QStringList names;
    for (const PlcSimDefLayout::Item& item : mRecord.items) {
        if (!item.structure.isEmpty() && item.structure != HeadName && !names.contains(item.structure))
            names.append(item.structure);
    }
    return names;
}

bool PlcSimHistory::recordAddress(int index, quint8* reg, quint16* offset) const
{
    QMutexLocker lock(&mMutex);
    if (!mEngine || index < 0 || index >= Capacity)
        return false;
    return PlcSimDefLayout::memoryArea(mRecord.location, mRecord.address + index * RecordSize, 1, reg, offset);
}

QByteArray PlcSimHistory::encode(const Record& record, QString* error) const
{
    QString why;
    QString* err = error ? error : &why;
    // The layout writes values where the definition file places record 0: do
    // that in a scratch controller and take the record's bytes from there.
    PlcSimEngine scratch;
    quint8 reg = 0;
    quint16 offset = 0;
    if (!PlcSimDefLayout::memoryArea(mRecord.location, mRecord.address, mRecord.size, &reg, &offset)) {
        *err = QStringLiteral("the history record crosses a page");
        return QByteArray();
    }
    const QString name = mRecord.name;
    const QList<QPair<QString, QString>> head = {
        {QStringLiteral("SIGNATURE"), QString::number(record.signature)},
        {QStringLiteral("ID"), QString::number(record.id)},
        // A wall-clock reading: given as UTC so that no local zone shifts it.
        {QStringLiteral("DATETIME"), record.time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z')},
        {QStringLiteral("ISACTIVE"), record.active ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ISALARM"), record.alarm ? QStringLiteral("1") : QStringLiteral("0")},
    };
    for (const auto& field : head) {
        if (!mLayout.setValue(scratch, name + QLatin1Char('.') + field.first, field.second, err))
            return QByteArray();
    }
    for (const auto& value : record.values) {
        if (value.first.compare(HeadName, Qt::CaseInsensitive) == 0
            || !mLayout.setValue(scratch, name + QLatin1Char('.') + value.first, value.second, err)) {
            if (err->isEmpty())
                *err = QStringLiteral("\"%1\" is no value of the history record").arg(value.first);
            return QByteArray();
        }
    }
    QByteArray bytes = scratch.memory(reg, offset, mRecord.size);
    bytes.append(QByteArray(RecordSize - bytes.size(), '\0'));
    return bytes;
}

bool PlcSimHistory::writeLocked(int index, const QByteArray& bytes, QString* error)
{
    if (!mEngine || index < 0 || index >= Capacity) {
        if (error)
            *error = QStringLiteral("record %1 lies outside the history area").arg(index);
        return false;
    }
    // The area runs on across 64 KiB pages: write each page's part.
    qint64 address = qint64(mRecord.address) + qint64(index) * RecordSize;
    int done = 0;
    while (done < bytes.size()) {
        const int chunk = int(qMin<qint64>(bytes.size() - done, PageSize - address % PageSize));
        quint8 reg = 0;
        quint16 offset = 0;
        if (!PlcSimDefLayout::memoryArea(mRecord.location, int(address), chunk, &reg, &offset)) {
            if (error)
                *error = QStringLiteral("record %1 lies outside the controller's memory").arg(index);
            return false;
        }
        mEngine->setMemory(reg, offset, bytes.mid(done, chunk));
        done += chunk;
        address += chunk;
    }
    return true;
}

bool PlcSimHistory::setRecord(int index, const Record& record, QString* error)
{
    const QByteArray bytes = encode(record, error);
    if (bytes.isEmpty())
        return false;
    QMutexLocker lock(&mMutex);
    if (!writeLocked(index, bytes, error))
        return false;
    mCount = qMax(mCount, index + 1);
    return true;
}

bool PlcSimHistory::append(const Record& record, QString* error)
{
    const QByteArray bytes = encode(record, error);
    if (bytes.isEmpty())
        return false;
    QMutexLocker lock(&mMutex);
    if (mCount >= Capacity) {
        if (error)
            *error = QStringLiteral("the history area is full");
        return false;
    }
    if (!writeLocked(mCount, bytes, error))
        return false;
    ++mCount;
    return true;
}

void PlcSimHistory::clear()
{
    QMutexLocker lock(&mMutex);
    const QByteArray zero(RecordSize, '\0');
    for (int i = 0; i < mCount; ++i)
        writeLocked(i, zero, nullptr);
    mCount = 0;
}

bool PlcSimHistory::parseLine(const QString& line, Record* record, QString* error)
{
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 5) {
        *error = QStringLiteral("a history line needs SIGNATURE, ID, TIME, ACTIVE, ALARM: %1").arg(line);
        return false;
    }
    bool ok = false;
    Record r;
    r.signature = fields.at(0).trimmed().toUInt(&ok, 0);
    if (!ok || r.signature == 0) {
        *error = QStringLiteral("bad signature (1 or more): %1").arg(fields.at(0).trimmed());
        return false;
    }
    const uint id = fields.at(1).trimmed().toUInt(&ok, 0);
    if (!ok || id > 0xFFFF) {
        *error = QStringLiteral("bad event id: %1").arg(fields.at(1).trimmed());
        return false;
    }
    r.id = quint16(id);
    // The controller's wall clock: date and time as written, in no zone.
    const QStringList when = fields.at(2).trimmed().split(QLatin1Char('T'));
    const QDate date = QDate::fromString(when.value(0), Qt::ISODate);
    const QTime time = QTime::fromString(when.value(1), Qt::ISODate);
    r.time = QDateTime(date, time, Qt::UTC);
    if (when.size() != 2 || !date.isValid() || !time.isValid()) {
        *error = QStringLiteral("bad ISO time: %1").arg(fields.at(2).trimmed());
        return false;
    }
    if (!parseFlag(fields.at(3), &r.active) || !parseFlag(fields.at(4), &r.alarm)) {
        *error = QStringLiteral("ACTIVE and ALARM are 0 or 1: %1").arg(line);
        return false;
    }
    for (int i = 5; i < fields.size(); ++i) {
        const QString field = fields.at(i).trimmed();
        const int eq = field.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("a value is NAME=VALUE: %1").arg(field);
            return false;
        }
        r.values.append({field.left(eq).trimmed(), field.mid(eq + 1).trimmed()});
    }
    *record = r;
    return true;
}

bool PlcSimHistory::appendFile(const QByteArray& text, QString* error)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Record record;
        QString why;
        if (!parseLine(line, &record, &why) || !append(record, &why)) {
            *error = QStringLiteral("history line %1: %2").arg(i + 1).arg(why);
            return false;
        }
    }
    return true;
}

PlcSimHistory::Record PlcSimHistory::generatedRecord(int number, const QDateTime& start) const
{
    Record r;
    r.signature = quint32(number + 1);
    r.id = quint16(GeneratedIds[number % int(sizeof(GeneratedIds) / sizeof(GeneratedIds[0]))]);
    r.alarm = r.id < 20;
    r.active = (number / 2) % 2 == 0;
    r.time = start.addSecs(qint64(number) * 37 * 60);
    const QStringList names = valueNames();
    for (int k = 0; k < names.size(); ++k) {
        QString type;
        {
            QMutexLocker lock(&mMutex);
            for (const PlcSimDefLayout::Item& item : mRecord.items) {
                if (item.structure == names.at(k))
                    type = item.type;
            }
        }
        QString value;
        if (type == QLatin1String("BOOL"))
            value = QString::number(number % 2);
        else if (type == QLatin1String("REAL") || type == QLatin1String("LREAL"))
            value = QString::number(-10.0 + (number * 7 + k * 3) % 60 * 0.5, 'f', 1);
        else
            value = QString::number((number * 13 + k) % 100);
        r.values.append({names.at(k), value});
    }
    return r;
}

bool PlcSimHistory::appendGenerated(int n, const QDateTime& start, QString* error)
{
    for (int i = 0; i < n; ++i) {
        QString why;
        if (!append(generatedRecord(count(), start), &why)) {
            *error = QStringLiteral("generated record %1: %2").arg(i).arg(why);
            return false;
        }
    }
    return true;
}

void PlcSimHistory::addOptions(QCommandLineParser& p)
{
    p.addOptions({
        {QStringLiteral("history"),
         QStringLiteral("Event and alarm history, one record per line: SIGNATURE, ID, ISO TIME, ACTIVE, ALARM, "
                        "NAME=VALUE, ..."),
         QStringLiteral("file")},
        {QStringLiteral("history-count"), QStringLiteral("That many generated history records (after --history)."),
         QStringLiteral("n")},
    });
}

bool PlcSimHistory::configure(const QCommandLineParser& p, PlcSimEngine& engine, const PlcSimDefLayout& layout,
                              QString* error)
{
    const bool fromFile = p.isSet(QStringLiteral("history"));
    const bool generated = p.isSet(QStringLiteral("history-count"));
    if (!fromFile && !generated)
        return true;
    if (!attach(&engine, layout, error)) {
        *error = QStringLiteral("--history needs --deffile with a history record: %1").arg(*error);
        return false;
    }
    if (fromFile) {
        QFile file(p.value(QStringLiteral("history")));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        if (file.size() > MaxHistoryFileSize) {
            *error = QStringLiteral("%1 is larger than %2 bytes").arg(file.fileName()).arg(MaxHistoryFileSize);
            return false;
        }
        if (!appendFile(file.readAll(), error))
            return false;
    }
    if (generated) {
        bool ok = false;
        const int n = p.value(QStringLiteral("history-count")).toInt(&ok);
        if (!ok || n < 0 || n > Capacity - count()) {
            *error = QStringLiteral("bad --history-count (0 to %1): %2")
                         .arg(Capacity - count())
                         .arg(p.value(QStringLiteral("history-count")));
            return false;
        }
        const QDateTime start = engine.clock().addSecs(-qint64(n) * 37 * 60);
        if (!appendGenerated(n, QDateTime(start.date(), QTime(start.time().hour(), start.time().minute())), error))
            return false;
    }
    return true;
}
