#include "PLCWMonitoringDataGridDM.h"

#include "MainWindowApi.h"
#include "MonitoringLoadProgress.h"
#include "PLC.h"
#include "PLCDb.h"
#include "PLCMonitoringRow.h"
#include "PLCStrState.h"
#include "PLCStructureItem.h"
#include "PLCValueCodec.h"
#include "Prompts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>

namespace {

constexpr int ColumnCount = 4;
constexpr qint64 MSecsPerDay = 86400000;
constexpr qint64 UnixEpochJulianDay = 2440588;

// Stored times are the local clock's readings; this turns them into their
// instants (the opposite way to the model's LocalClock), converting each
// minute of the clock through the time zone once: rows come in time order,
// so a long run asks the zone about once a minute, not once a row.
class StoredTimeInstants
{
public:
    // The instant in milliseconds since the epoch; false for a malformed text.
    bool toMSecs(const QString& text, qint64* msecs)
    {
        if (text == m_lastText) {
            *msecs = m_lastMSecs;
            return true;
        }
        PLCDb::StoredTime t;
        if (!PLCDb::splitStoredDateTime(text, &t))
            return false;
        const QDate date(t.year, t.month, t.day);
        // The reading as if it were UTC, and its minute.
        const qint64 wall = (date.toJulianDay() - UnixEpochJulianDay) * MSecsPerDay
                            + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.msec;
        const qint64 minute = wall - t.second * 1000 - t.msec;
        if (minute != m_minute || !m_valid) {
            m_minute = minute;
            m_offset = QDateTime(date, QTime(t.hour, t.minute)).toMSecsSinceEpoch() - minute;
            m_valid = true;
        }
        m_lastText = text;
        m_lastMSecs = wall + m_offset;
        *msecs = m_lastMSecs;
        return true;
    }

private:
    bool m_valid = false;
    qint64 m_minute = 0;
    qint64 m_offset = 0;
    QString m_lastText;
    qint64 m_lastMSecs = 0;
};

} // namespace

PLCWMonitoringDataGridDM::PLCWMonitoringDataGridDM(PLCDb* plc, int monitoringId, const QString& name)
    : QAbstractTableModel(nullptr)
    , m_plc(plc)
    , m_monitoringId(monitoringId)
    , m_name(name)
    , m_decoder(new PLC(nullptr))
{
    loadData();
}

PLCWMonitoringDataGridDM::~PLCWMonitoringDataGridDM() = default;

bool PLCWMonitoringDataGridDM::loadData()
{
    if (!m_plc)
        return false;
    QPointer<PLCWMonitoringDataGridDM> self(this);
    const std::shared_ptr<PLC> decoder = m_decoder;
    setMainWindowCursor(Qt::WaitCursor);
    // The rows come in time order: the progress is the time reached.
    qint64 first = 0;
    qint64 span = 0;
    {
        QDateTime from;
        QDateTime to;
        if (m_plc->monitoringTimeSpan(m_monitoringId, &from, &to)) {
            first = from.toMSecsSinceEpoch();
            span = to.toMSecsSinceEpoch() - first;
        }
    }
    MonitoringLoadProgress progress(m_name);
    bool gone = false;
    std::vector<Row> rows;
    QVector<Structure> structures;
    QHash<QString, int> index;
    StoredTimeInstants clock;
    const bool ok = m_plc->loadMonitoringRows(m_monitoringId, true, decoder.get(), [&](const PLCMonitoringRow& row) {
        int structure = index.value(row.name, -1);
        if (structure < 0) {
            structure = structures.size();
            index.insert(row.name, structure);
            Structure added;
            added.name = row.name;
            added.unit = row.state ? row.state->unitTitle() : QString();
            added.state = row.state;
            structures.append(added);
        }
        Row r;
        if (!clock.toMSecs(row.timeText, &r.time))
            r.time = InvalidTime;
        r.structure = structure;
        const PLCStructureItem* item = row.state ? row.state->items().value(QStringLiteral("VAL")) : nullptr;
        if (!row.gap && item && item->offset() >= 0 && item->offset() + item->span() <= row.value.size())
            decodeItemValue(item, row.value.constData() + item->offset(), &r.value);
        // Numbers of every width sort as numbers against each other.
        switch (r.value.userType()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
        case QMetaType::Float:
            r.value = r.value.toDouble();
            break;
        default:
            break;
        }
        progress.step(span > 0 && r.time != InvalidTime ? double(r.time - first) / double(span) : 0);
        rows.push_back(std::move(r));
        // The served events may have removed the grid or the record.
        if (!self || !m_plc) {
            gone = true;
            return false;
        }
        return true;
    });
    if (!self)
        return false;
    setMainWindowCursor(Qt::ArrowCursor);
    if (gone)
        return false;
    // The orders of names and units, for sorting by them.
    {
        std::vector<int> order(size_t(structures.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return structures.at(a).name.compare(structures.at(b).name) < 0; });
        for (size_t i = 0; i < order.size(); ++i)
            structures[order[i]].nameRank = int(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return structures.at(a).unit.compare(structures.at(b).unit) < 0; });
        int rank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && structures.at(order[i - 1]).unit.compare(structures.at(order[i]).unit) != 0)
                ++rank;
            structures[order[i]].unitRank = rank;
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_structures = std::move(structures);
    endResetModel();
    if (!ok) {
        Prompts::critical(nullptr, QString(),
                          tr("Chyba načtení dat z databáze!\n\nPopis chyby: ")
                              + MainWindowApi::plcErrorText(m_plc ? m_plc->lastError() : 0));
    }
    return ok;
}

QModelIndex PLCWMonitoringDataGridDM::index(int row, int column, const QModelIndex& parent) const
{
    // The base's answer without its virtual calls: sorting asks for millions.
    if (parent.isValid() || row < 0 || column < 0 || size_t(row) >= m_rows.size() || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

bool PLCWMonitoringDataGridDM::rowLessThan(int a, int b, int column, bool* decided) const
{
    *decided = false;
    if (a < 0 || b < 0 || size_t(a) >= m_rows.size() || size_t(b) >= m_rows.size())
        return false;
    const Row& l = m_rows[size_t(a)];
    const Row& r = m_rows[size_t(b)];
    switch (column) {
    case 0:
        // An invalid date and time compares as its variant does.
        if (l.time == InvalidTime || r.time == InvalidTime)
            return false;
        *decided = true;
        return l.time < r.time;
    case 1:
        *decided = true;
        return m_structures.at(l.structure).nameRank < m_structures.at(r.structure).nameRank;
    case 2:
        // An invalid value sorts after every other, as with the variants.
        if (!l.value.isValid()) {
            *decided = true;
            return false;
        }
        if (!r.value.isValid()) {
            *decided = true;
            return true;
        }
        if (l.value.userType() == QMetaType::Double && r.value.userType() == QMetaType::Double) {
            *decided = true;
            return *static_cast<const double*>(l.value.constData()) < *static_cast<const double*>(r.value.constData());
        }
        return false;
    case 3:
        *decided = true;
        return m_structures.at(l.structure).unitRank < m_structures.at(r.structure).unitRank;
    default:
        return false;
    }
}

int PLCWMonitoringDataGridDM::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PLCWMonitoringDataGridDM::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PLCWMonitoringDataGridDM::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Row& row = m_rows[size_t(index.row())];
    const Structure& s = m_structures.at(row.structure);
    const bool display = role == Qt::DisplayRole;
    switch (index.column()) {
    case 0:
        // The sort key is the instant in UTC: comparing two costs no time
        // zone lookup. The text shows the local clock's reading.
        if (row.time == InvalidTime)
            return display ? QVariant(QString()) : QVariant(QDateTime());
        if (display)
            return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(row.time), QLocale::ShortFormat);
        return QDateTime::fromMSecsSinceEpoch(row.time, Qt::UTC);
    case 1:
        return s.name;
    case 2:
        if (!display)
            return row.value;
        if (!row.value.isValid() || !s.state)
            return QString();
        return s.state->valueText(row.value);
    case 3:
        return s.unit;
    default:
        return QVariant();
    }
}

QVariant PLCWMonitoringDataGridDM::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Datum a čas měření");
    case 1:
        return tr("Název");
    case 2:
        return tr("Hodnota");
    case 3:
        return tr("Jednotka");
    default:
        return QVariant();
    }
}
