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
    // Takes effect at once, as one change of the layout, announced around it
    // by alarmsOnlyAboutToChange() and alarmsOnlyChanged().
    void setAlarmsOnly(bool alarmsOnly);
    // Whether the filter as it is set now shows the source row.
    bool acceptsSourceRow(int sourceRow) const { return filterAcceptsRow(sourceRow, QModelIndex()); }

signals:
    // Between these two the rows are still mapped as before the switch,
    // while acceptsSourceRow() answers for the new setting already.
    void alarmsOnlyAboutToChange();
    void alarmsOnlyChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_alarmsOnly = false;
};
