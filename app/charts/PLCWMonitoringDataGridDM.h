#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

#include <limits>
#include <memory>
#include <vector>

class PLC;
class PLCDb;
class PLCStrState;

// Every stored value of one monitoring as a table of time, name, value and
// unit. Rows stay compact for long runs (time, structure, value); the texts
// are made when asked for. Loaded once, by the constructor.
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

    // Whether source row `a` sorts before row `b` by `column` as a plain
    // sort proxy compares their edit roles, without building the variants;
    // `decided` false where only the variants can tell.
    bool rowLessThan(int a, int b, int column, bool* decided) const;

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
        int nameRank = 0; // place among the structures by name
        int unitRank = 0; // by unit; equal units share it
        QPointer<PLCStrState> state;
    };

    QPointer<PLCDb> m_plc;
    int m_monitoringId;
    QString m_name;
    // Shared with a load under way: it outlives a model deleted meanwhile.
    std::shared_ptr<PLC> m_decoder;
    std::vector<Row> m_rows; // moved, not copied, as it grows
    QVector<Structure> m_structures;
};
