#pragma once

#include <QSortFilterProxyModel>

// Sorts the history table by the raw values (the edit role) and, while
// alarms-only is set, shows the alarms alone.
class PLCHistoryListProxyDM : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit PLCHistoryListProxyDM(QObject* parent = nullptr);

    bool alarmsOnly() const { return m_alarmsOnly; }
    // Takes effect at once.
    void setAlarmsOnly(bool alarmsOnly);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_alarmsOnly = false;
};
