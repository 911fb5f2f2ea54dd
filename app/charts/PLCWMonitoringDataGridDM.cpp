#include "PLCWMonitoringDataGridDM.h"

#include "MainWindowApi.h"
#include "PLC.h"
#include "PLCDb.h"
#include "PLCMonitoringRow.h"
#include "PLCStrState.h"
#include "PLCStructureItem.h"
#include "PLCValueCodec.h"
#include "Prompts.h"

#include <QHash>
#include <QLocale>

namespace {

constexpr int ColumnCount = 4;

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
    QVector<Row> rows;
    QVector<Structure> structures;
    QHash<QString, int> index;
    const bool ok = m_plc->loadMonitoringRows(m_monitoringId, true, m_decoder.get(), [&](const PLCMonitoringRow& row) {
        int structure = index.value(row.name, -1);
        if (structure < 0) {
            structure = structures.size();
            index.insert(row.name, structure);
            structures.append({row.name, row.state ? row.state->unitTitle() : QString(), row.state});
        }
        Row r;
        r.time = row.time().toMSecsSinceEpoch();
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
        rows.append(r);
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
    return parent.isValid() ? 0 : m_rows.size();
}

int PLCWMonitoringDataGridDM::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PLCWMonitoringDataGridDM::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Row& row = m_rows.at(index.row());
    const Structure& s = m_structures.at(row.structure);
    const bool display = role == Qt::DisplayRole;
    switch (index.column()) {
    case 0: {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(row.time);
        if (display)
            return QLocale::system().toString(time, QLocale::ShortFormat);
        return time;
    }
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
