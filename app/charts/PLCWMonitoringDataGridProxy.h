#pragma once

#include <QAbstractProxyModel>

#include <memory>
#include <vector>

class PLCWMonitoringDataGridDM;

// The value grid's sort proxy: the rows of the model in the order of one
// column's edit role, as a plain sort proxy would show them (rows with equal
// keys in their stored order, both ways). The order is worked out on a
// thread of the pool while the window goes on painting, and shown in one
// step when it is ready; until then the rows keep the order shown before. A
// sort asked for while another is under way replaces it. Without a sort
// column (-1) the rows are in their stored order.
//
// The rows come to the view in slices, one per turn of the event loop, so
// that the view's bookkeeping of a million rows never holds the window in
// one piece: a new load shows its first slice at once and the rest follows.
class PLCWMonitoringDataGridProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit PLCWMonitoringDataGridProxy(PLCWMonitoringDataGridDM* model);
    ~PLCWMonitoringDataGridProxy() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Asks for the rows in the order of `column`; the order follows once it
    // has been worked out (at once for -1).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The order shown.
    int sortColumn() const { return m_column; }
    Qt::SortOrder sortOrder() const { return m_order; }
    // Whether an order asked for, or some of the rows, are not shown yet.
    bool sorting() const;

    // How many rows a slice brings to the view (tests make it small); 0:
    // the default.
    static void setSliceRows(int rows);

signals:
    // The rows are on their way to the view or being sorted (true), or all
    // shown in the order asked for (false).
    void sortingChanged(bool sorting);

private:
    struct Job;

    void startSort();
    void cancelSort();
    void finishSort(const Job* job, std::vector<int>& toSource, std::vector<int>& fromSource);
    void showOrder(std::vector<int>&& toSource, std::vector<int>&& fromSource, int column, Qt::SortOrder order);
    void setSorting(bool sorting);
    void sourceAboutToChange();
    void sourceChanged();
    void showFirstSlice();
    void showNextSlice();
    int sourceRow(int row) const { return m_toSource.empty() ? row : m_toSource[size_t(row)]; }
    int proxyRow(int row) const { return m_fromSource.empty() ? row : m_fromSource[size_t(row)]; }
    bool ordering() const;

    PLCWMonitoringDataGridDM* m_model;
    // Proxy row to source row and back; both empty for the stored order.
    std::vector<int> m_toSource;
    std::vector<int> m_fromSource;
    int m_shownRows = 0; // the first rows of the order, in the view
    bool m_sliceQueued = false;
    int m_column = -1; // shown
    Qt::SortOrder m_order = Qt::AscendingOrder;
    int m_wantedColumn = -1; // asked for
    Qt::SortOrder m_wantedOrder = Qt::AscendingOrder;
    bool m_sortingSignalled = false;
    bool m_startQueued = false;
    bool m_resetting = false;
    std::shared_ptr<Job> m_job; // the sort under way
};
