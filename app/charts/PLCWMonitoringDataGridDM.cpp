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
#include <optional>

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

// Thrown out of a sort whose result is no longer wanted.
struct SortCancelled
{
};

// Whether `left` sorts before `right` as a plain sort proxy compares two edit
// roles (case-sensitive, not locale-aware). Only reads the variants.
bool variantLessThan(const QVariant& left, const QVariant& right)
{
    if (left.userType() == QMetaType::UnknownType)
        return false;
    if (right.userType() == QMetaType::UnknownType)
        return true;
    switch (left.userType()) {
    case QMetaType::Int:
        return left.toInt() < right.toInt();
    case QMetaType::UInt:
        return left.toUInt() < right.toUInt();
    case QMetaType::LongLong:
        return left.toLongLong() < right.toLongLong();
    case QMetaType::ULongLong:
        return left.toULongLong() < right.toULongLong();
    case QMetaType::Float:
        return left.toFloat() < right.toFloat();
    case QMetaType::Double:
        return left.toDouble() < right.toDouble();
    case QMetaType::QChar:
        return left.toChar() < right.toChar();
    case QMetaType::QDate:
        return left.toDate() < right.toDate();
    case QMetaType::QTime:
        return left.toTime() < right.toTime();
    case QMetaType::QDateTime:
        return left.toDateTime() < right.toDateTime();
    default:
        return left.toString().compare(right.toString(), Qt::CaseSensitive) < 0;
    }
}

// A row's sort key with the row: sorting these, not the row numbers, keeps
// the keys compared side by side in memory. The order a stable sort gives
// depends only on what the comparisons answer, so it is the order the row
// numbers would get with the same comparison.
template <typename K>
struct Keyed
{
    K key;
    int row;
};

// Stably sorts `keys` by `less` (ascending) or by `less` with its arguments
// swapped (descending), as a sort proxy does, and writes the rows in their
// new order to `order`. False when `cancelled` was set meanwhile.
template <typename K, typename Less>
bool stableOrder(std::vector<Keyed<K>>& keys, Less less, bool descending, const std::atomic<bool>& cancelled,
                 std::vector<int>* order)
{
    // Looked at every few thousand comparisons: a cancelled sort ends soon.
    unsigned count = 0;
    const auto check = [&] {
        if ((++count & 0xfff) == 0 && cancelled.load(std::memory_order_relaxed))
            throw SortCancelled();
    };
    try {
        if (descending) {
            std::stable_sort(keys.begin(), keys.end(), [&](const Keyed<K>& a, const Keyed<K>& b) {
                check();
                return less(b, a);
            });
        } else {
            std::stable_sort(keys.begin(), keys.end(), [&](const Keyed<K>& a, const Keyed<K>& b) {
                check();
                return less(a, b);
            });
        }
    } catch (const SortCancelled&) {
        return false;
    }
    if (cancelled.load())
        return false;
    order->resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        (*order)[i] = keys[i].row;
    return true;
}

// What a value sorts as: a number, another value (compared as its variant)
// or none (a gap, after everything).
enum class ValueKind : int { Number, Other, None };

struct ValueKey
{
    double number;
    ValueKind kind;
};

} // namespace

void PLCWMonitoringDataGridDM::Rows::push_back(Row&& row)
{
    if ((m_size & BlockMask) == 0)
        m_blocks.emplace_back(new Row[BlockMask + 1]);
    m_blocks.back()[m_size & BlockMask] = std::move(row);
    ++m_size;
}

PLCWMonitoringDataGridDM::PLCWMonitoringDataGridDM(PLCDb* plc, int monitoringId, const QString& name)
    : QAbstractTableModel(nullptr)
    , m_plc(plc)
    , m_monitoringId(monitoringId)
    , m_name(name)
    , m_decoder(new PLC(nullptr))
    , m_table(std::make_shared<Table>())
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
    std::optional<MonitoringLoadProgress> progress;
    progress.emplace(m_name);
    bool gone = false;
    auto table = std::make_shared<Table>();
    Rows& rows = table->rows;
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
        progress->step(span > 0 && r.time != InvalidTime ? double(r.time - first) / double(span) : 0);
        rows.push_back(std::move(r));
        // The served events may have removed the grid or the record.
        if (!self || !m_plc) {
            gone = true;
            return false;
        }
        return true;
    });
    // The bar goes before any message.
    progress.reset();
    setMainWindowCursor(Qt::ArrowCursor);
    if (!self)
        return false;
    if (gone)
        return false;
    // The orders of names and units, for sorting by them: equal texts share
    // their rank.
    const auto rank = [&](std::vector<int>* ranks, const std::function<const QString&(const Structure&)>& text) {
        std::vector<int> order(size_t(structures.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return text(structures.at(a)).compare(text(structures.at(b))) < 0; });
        ranks->assign(order.size(), 0);
        int r = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && text(structures.at(order[i - 1])).compare(text(structures.at(order[i]))) != 0)
                ++r;
            (*ranks)[size_t(order[i])] = r;
        }
    };
    rank(&table->nameRank, [](const Structure& s) -> const QString& { return s.name; });
    rank(&table->unitRank, [](const Structure& s) -> const QString& { return s.unit; });
    // A sort proxy compares an invalid date and time by the instant its
    // reading would have on the local clock.
    table->invalidTimeKey = QDateTime().toMSecsSinceEpoch();
    beginResetModel();
    m_table = std::move(table);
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
    // The base's answer without its virtual calls.
    if (parent.isValid() || row < 0 || column < 0 || size_t(row) >= m_table->rows.size() || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

PLCWMonitoringDataGridDM::Sorter PLCWMonitoringDataGridDM::sorter(int column, Qt::SortOrder order) const
{
    const std::shared_ptr<const Table> table = m_table;
    const bool descending = order == Qt::DescendingOrder;
    switch (column) {
    case 0:
        return [table, descending](std::vector<int>* out, const std::atomic<bool>& cancelled) {
            std::vector<Keyed<qint64>> keys(table->rows.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                const qint64 time = table->rows[i].time;
                keys[i] = {time == InvalidTime ? table->invalidTimeKey : time, int(i)};
            }
            return stableOrder(
                keys, [](const Keyed<qint64>& a, const Keyed<qint64>& b) { return a.key < b.key; }, descending,
                cancelled, out);
        };
    case 1:
    case 3:
        return [table, descending, column](std::vector<int>* out, const std::atomic<bool>& cancelled) {
            const std::vector<int>& ranks = column == 1 ? table->nameRank : table->unitRank;
            std::vector<Keyed<int>> keys(table->rows.size());
            for (size_t i = 0; i < keys.size(); ++i)
                keys[i] = {ranks[size_t(table->rows[i].structure)], int(i)};
            return stableOrder(
                keys, [](const Keyed<int>& a, const Keyed<int>& b) { return a.key < b.key; }, descending, cancelled,
                out);
        };
    case 2:
        return [table, descending](std::vector<int>* out, const std::atomic<bool>& cancelled) {
            std::vector<Keyed<ValueKey>> keys(table->rows.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                const QVariant& value = table->rows[i].value;
                if (!value.isValid())
                    keys[i] = {{0, ValueKind::None}, int(i)};
                else if (value.userType() == QMetaType::Double)
                    keys[i] = {{*static_cast<const double*>(value.constData()), ValueKind::Number}, int(i)};
                else
                    keys[i] = {{0, ValueKind::Other}, int(i)};
            }
            const Table& t = *table;
            return stableOrder(
                keys,
                [&t](const Keyed<ValueKey>& a, const Keyed<ValueKey>& b) {
                    // A gap sorts after every value, as an invalid variant.
                    if (a.key.kind == ValueKind::None)
                        return false;
                    if (b.key.kind == ValueKind::None)
                        return true;
                    if (a.key.kind == ValueKind::Number && b.key.kind == ValueKind::Number)
                        return a.key.number < b.key.number;
                    return variantLessThan(t.rows[size_t(a.row)].value, t.rows[size_t(b.row)].value);
                },
                descending, cancelled, out);
        };
    default:
        return Sorter();
    }
}

int PLCWMonitoringDataGridDM::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table->rows.size());
}

int PLCWMonitoringDataGridDM::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PLCWMonitoringDataGridDM::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_table->rows.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Row& row = this->row(index.row());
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
