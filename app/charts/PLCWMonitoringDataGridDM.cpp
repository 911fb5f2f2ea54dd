#include "PLCWMonitoringDataGridDM.h"

#include "MainWindowApi.h"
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

namespace {

constexpr int ColumnCount = 4;
constexpr qint64 MSecsPerDay = 86400000;
constexpr qint64 UnixEpochJulianDay = 2440588;

// Stored times are the local clock's readings. Their instants, converting
// each minute of the clock through the time zone once: rows come in time
// order, so a long run asks the zone about once a minute, not once a row.
class LocalClock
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

PLCWMonitoringDataGridDM::PLCWMonitoringDataGridDM(PLCDb* plc, int monitoringId)
    : QAbstractTableModel(nullptr)
    , m_plc(plc)
    , m_monitoringId(monitoringId)
    , m_decoder(new PLC(nullptr))
{
    loadData();
}

PLCWMonitoringDataGridDM::~PLCWMonitoringDataGridDM() = default;

bool PLCWMonitoringDataGridDM::loadData()
{
    if (!m_plc)
        return false;
    setMainWindowCursor(Qt::WaitCursor);
    std::vector<Row> rows;
    QVector<Structure> structures;
    QHash<QString, int> index;
    LocalClock clock;
    const bool ok = m_plc->loadMonitoringRows(m_monitoringId, true, m_decoder.get(), [&](const PLCMonitoringRow& row) {
        int structure = index.value(row.name, -1);
        if (structure < 0) {
            structure = structures.size();
            index.insert(row.name, structure);
            structures.append({row.name, row.state ? row.state->unitTitle() : QString(), row.state});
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
        rows.push_back(std::move(r));
        return true;
    });
    setMainWindowCursor(Qt::ArrowCursor);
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
