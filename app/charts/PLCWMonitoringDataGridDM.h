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
    PLCWMonitoringDataGridDM(PLCDb* plc, int monitoringId);
    ~PLCWMonitoringDataGridDM() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the samples; false after the message.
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

    QPointer<PLCDb> m_plc;
    int m_monitoringId;
    std::unique_ptr<PLC> m_decoder;
    std::vector<Row> m_rows; // moved, not copied, as it grows
    QVector<Structure> m_structures;
};
