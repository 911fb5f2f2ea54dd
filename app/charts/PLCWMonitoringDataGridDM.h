#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class PLC;
class PLCDb;
class PLCStrState;

// Every stored value of one monitoring as a table of time, name, value and
// unit. Rows stay compact for long runs (time, structure, value) and are kept
// in blocks, so that a growing table never copies what it holds; the texts
// are made when asked for. Loaded once, by the constructor. What the rows
// are sorted by is shared, read-only, with the sorts under way on other
// threads.
class PLCWMonitoringDataGridDM : public QAbstractTableModel
{
    Q_OBJECT

public:
    // `name`: the monitoring's name, for the progress of a long load.
    PLCWMonitoringDataGridDM(PLCDb* plc, int monitoringId, const QString& name = QString());
    ~PLCWMonitoringDataGridDM() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;

    // Orders the rows by `column` into `order` (the row shown first comes
    // first): a stable sort of the stored order by the column's edit role,
    // compared as a plain sort proxy compares it (case-sensitive, not
    // locale-aware), so that rows with equal keys keep their stored order
    // both ways. False when `cancelled` was set meanwhile.
    using Sorter = std::function<bool(std::vector<int>* order, const std::atomic<bool>& cancelled)>;
    // A sorter that may run on any thread and outlives the model: it holds
    // the rows as they are now. Empty for a column that is not the model's.
    Sorter sorter(int column, Qt::SortOrder order) const;

    // Reads the samples; false after the message. A load that takes long
    // keeps the window painting and shows its progress; should the model be
    // deleted meanwhile, it returns false at once.
    bool loadData();

private:
    // The time of a row whose stored time text is malformed.
    static constexpr qint64 InvalidTime = std::numeric_limits<qint64>::min();

    struct Row
    {
        qint64 time = 0; // milliseconds since the epoch (UTC)
        int structure = 0;
        QVariant value;  // invalid for a gap
    };
    struct Structure
    {
        QString name;
        QString unit;
        QPointer<PLCStrState> state;
    };

    // The rows in blocks of a fixed size.
    class Rows
    {
    public:
        size_t size() const { return m_size; }
        const Row& operator[](size_t i) const { return m_blocks[i >> BlockBits][i & BlockMask]; }
        void push_back(Row&& row);

    private:
        static constexpr size_t BlockBits = 12;
        static constexpr size_t BlockMask = (size_t(1) << BlockBits) - 1;
        std::vector<std::unique_ptr<Row[]>> m_blocks;
        size_t m_size = 0;
    };
    // What sorting needs, never changed once loaded: read by the sorts on
    // other threads.
    struct Table
    {
        Rows rows;
        std::vector<int> nameRank; // per structure
        std::vector<int> unitRank;
        // The instant an invalid date and time compares as (the local
        // clock's epoch).
        qint64 invalidTimeKey = 0;
    };

    const Row& row(int i) const { return m_table->rows[size_t(i)]; }

    QPointer<PLCDb> m_plc;
    int m_monitoringId;
    QString m_name;
    // Shared with a load under way: it outlives a model deleted meanwhile.
    std::shared_ptr<PLC> m_decoder;
    std::shared_ptr<const Table> m_table;
    QVector<Structure> m_structures;
};
