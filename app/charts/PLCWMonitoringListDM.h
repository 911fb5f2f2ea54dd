#pragma once

#include "DBMSqlQuery.h"

#include <QAbstractTableModel>
#include <QPointer>

class PLCDb;
class PLCMonitoringDb;

// The monitorings of one controller record: the active monitoring as row 0
// while there is one, then the stored runs with their first and last sample
// times, name, description and ID.
class PLCWMonitoringListDM : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit PLCWMonitoringListDM(PLCDb* plc);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool loadData();
    void reload();

protected slots:
    void onActiveMonitoringChanged(PLCMonitoringDb* monitoring);
    void onActiveMonitoringDataChanged();

private:
    bool hasActive() const;
    void watch(PLCMonitoringDb* monitoring);

    QPointer<PLCDb> m_plc;
    mutable DBMSqlQuery m_query;
    int m_storedCount = 0;
    bool m_activeRow = false; // row 0 is the active monitoring
};
