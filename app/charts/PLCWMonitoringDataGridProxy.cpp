/*
 * Puts the rows of the source model in a chosen order while the event loop keeps running. A
 * request in sort() is noted and started from the event loop, the row maps are worked out on the
 * thread pool, and the finished result is posted back and shown as one layout change. Apart from
 * that, the rows are let into the view slice by slice, so that a long table does not arrive in one
 * go. A source reset cancels the running sort, returns to the stored order and the first slice,
 * and queues the wanted order again.
 */
#include "PLCWMonitoringDataGridProxy.h"

#include "PLCWMonitoringDataGridDM.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <atomic>
#include <utility>

// One sort on the pool. The proxy's end and a newer sort cancel it; the
// mutex orders the hand-over of its result against that, so that the result
// is posted only to a proxy that still lives.
struct PLCWMonitoringDataGridProxy::Job
{
    // Atomic because the sorter polls it on the pool without taking the mutex.
    std::atomic<bool> cancelled{false};
    QMutex mutex;
    PLCWMonitoringDataGridProxy* proxy = nullptr; // null once cancelled
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
};

namespace {

constexpr int DefaultSliceRows = 65536;
// The first slice is small: a new load's first rows are on the screen at
// once, before anything else is done for the view.
constexpr int FirstSliceRows = 4096;
// Shared by all proxies; a changed value counts from the next slice on.
int gSliceRows = DefaultSliceRows;

struct SortResult
{
    // Source row by proxy row, and below it the inverse. Both are built on the pool, so the thread
    // of the views only has to swap them in.
    std::vector<int> toSource;
    std::vector<int> fromSource;
};

} // namespace

PLCWMonitoringDataGridProxy::PLCWMonitoringDataGridProxy(PLCWMonitoringDataGridDM* model)
    : QAbstractProxyModel(nullptr)
    , m_model(model)
{
    setSourceModel(model);
    // The model changes its rows only by a new load: whatever else it might
    // do to its rows or columns is shown as a reset too.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::modelReset, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::rowsInserted, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::rowsMoved, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this,
            &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::columnsInserted, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::columnsMoved, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &PLCWMonitoringDataGridProxy::sourceAboutToChange);
    connect(model, &QAbstractItemModel::layoutChanged, this, &PLCWMonitoringDataGridProxy::sourceChanged);
    // Neighbouring source rows may lie far apart in the sorted order, so a change over several
    // rows is reported for the whole span shown; only a change within one row is mapped exactly.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles) {
                if (!topLeft.isValid() || !bottomRight.isValid())
                    return;
                if (topLeft.row() == bottomRight.row())
                    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
                else
                    emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
            });
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation, int first, int last) {
        if (orientation == Qt::Horizontal)
            emit headerDataChanged(orientation, first, last);
        else if (rowCount() > 0)
            emit headerDataChanged(orientation, 0, rowCount() - 1);
    });
    // No view can be attached during construction, so the row count is set here without a reset or
    // insert signal.
    showFirstSlice();
    // Inside the reset the model pointer goes to null, so views that ask again at its end find no
    // rows and no columns, and nothing is called on the dying model.
    connect(model, &QObject::destroyed, this, [this] {
        cancelSort();
        beginResetModel();
        m_model = nullptr;
        m_shownRows = 0;
        m_toSource.clear();
        m_fromSource.clear();
        m_column = -1;
        endResetModel();
        setSorting(false);
    });
}

PLCWMonitoringDataGridProxy::~PLCWMonitoringDataGridProxy()
{
    cancelSort();
}

QModelIndex PLCWMonitoringDataGridProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex PLCWMonitoringDataGridProxy::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int PLCWMonitoringDataGridProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_model ? 0 : m_shownRows;
}

int PLCWMonitoringDataGridProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_model ? 0 : m_model->columnCount();
}

bool PLCWMonitoringDataGridProxy::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex PLCWMonitoringDataGridProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!m_model || !proxyIndex.isValid() || proxyIndex.model() != this)
        return QModelIndex();
    return m_model->index(sourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex PLCWMonitoringDataGridProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    // A row not among those shown so far has no index here.
    if (!m_model || !sourceIndex.isValid() || sourceIndex.model() != m_model
        || sourceIndex.row() >= m_model->rowCount())
        return QModelIndex();
    return index(proxyRow(sourceIndex.row()), sourceIndex.column());
}

QVariant PLCWMonitoringDataGridProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_model)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_model->headerData(section, orientation, role);
    if (section < 0 || section >= rowCount())
        return QVariant();
    return m_model->headerData(sourceRow(section), orientation, role);
}

bool PLCWMonitoringDataGridProxy::ordering() const
{
    // The direction counts only while a column is sorted: with -1 both wanted and shown, a
    // different direction is no new order. Column 2 shown ascending and wanted descending is one.
    return m_wantedColumn != m_column || (m_column >= 0 && m_wantedOrder != m_order);
}

bool PLCWMonitoringDataGridProxy::sorting() const
{
    // Rows still waiting for their slice count as unfinished too, even when the order is already
    // right.
    return ordering() || (m_model && m_shownRows < m_model->rowCount());
}

void PLCWMonitoringDataGridProxy::setSliceRows(int rows)
{
    gSliceRows = rows > 0 ? rows : DefaultSliceRows;
}

void PLCWMonitoringDataGridProxy::sort(int column, Qt::SortOrder order)
{
    // Any column out of range asks for the stored order.
    if (column < 0 || column >= columnCount())
        column = -1;
    m_wantedColumn = column;
    m_wantedOrder = order;
    // Cancelled before the comparison below: a request that returns to the order already shown
    // must still stop the sort under way, and then needs no new one.
    cancelSort();
    // Asked for during a new load: the order follows once the rows are in.
    if (!ordering() || m_resetting) {
        setSorting(sorting());
        return;
    }
    // The stored order needs no sorting, so it is shown at once with empty maps.
    if (column < 0) {
        showOrder({}, {}, -1, order);
        return;
    }
    setSorting(sorting());
    // Several asked for in one turn of the event loop (a header state
    // restored after the default) make one sort.
    if (!m_startQueued) {
        m_startQueued = true;
        QMetaObject::invokeMethod(this, &PLCWMonitoringDataGridProxy::startSort, Qt::QueuedConnection);
    }
}

void PLCWMonitoringDataGridProxy::startSort()
{
    // The wanted column and order are read here and not when the call was queued, so the last
    // request of several wins. During a reset nothing starts; sourceChanged() queues the call
    // again.
    m_startQueued = false;
    if (!m_model || m_job || m_resetting || !ordering())
        return;
    PLCWMonitoringDataGridDM::Sorter sorter = m_model->sorter(m_wantedColumn, m_wantedOrder);
    if (!sorter) {
        showOrder({}, {}, -1, m_wantedOrder);
        return;
    }
    auto job = std::make_shared<Job>();
    job->proxy = this;
    job->column = m_wantedColumn;
    job->order = m_wantedOrder;
    m_job = job;
    // The task owns the job and the sorter and does not reach into the proxy while sorting, so the
    // proxy can be deleted without waiting for the sort to end.
    QThreadPool::globalInstance()->start([job, sorter] {
        auto result = std::make_shared<SortResult>();
        if (!sorter(&result->toSource, job->cancelled))
            return;
        // Inverts the map: toSource {2, 0, 1} shows source row 2 first and gives fromSource {1, 2,
        // 0}, so source row 0 is found at proxy row 1.
        result->fromSource.resize(result->toSource.size());
        for (size_t i = 0; i < result->toSource.size(); ++i)
            result->fromSource[size_t(result->toSource[i])] = int(i);
        // Held until the call is posted. cancelSort() needs the same mutex, so the proxy cannot be
        // destroyed between the check and the post.
        QMutexLocker lock(&job->mutex);
        PLCWMonitoringDataGridProxy* proxy = job->proxy;
        if (!proxy || job->cancelled.load())
            return;
        // Dropped with the proxy should it go before it runs.
        QMetaObject::invokeMethod(
            proxy, [proxy, job, result] { proxy->finishSort(job.get(), result->toSource, result->fromSource); },
            Qt::QueuedConnection);
    });
}

// Does not wait for the sorter, at most for a post in progress. A result posted before the cancel
// still arrives, but no longer matches m_job and is dropped in finishSort().
void PLCWMonitoringDataGridProxy::cancelSort()
{
    if (!m_job)
        return;
    {
        QMutexLocker lock(&m_job->mutex);
        m_job->cancelled.store(true);
        m_job->proxy = nullptr;
    }
    m_job.reset();
}

// Comparing addresses is enough: the queued call keeps its job alive, so a newer job cannot have
// the same address. After a cancel without a successor m_job is null and does not match either.
void PLCWMonitoringDataGridProxy::finishSort(const Job* job, std::vector<int>& toSource, std::vector<int>& fromSource)
{
    // A result overtaken by a newer sort, or by a new load, is dropped.
    if (job != m_job.get())
        return;
    const int column = job->column;
    const Qt::SortOrder order = job->order;
    m_job.reset();
    if (!m_model || toSource.size() != size_t(m_model->rowCount()))
        return;
    showOrder(std::move(toSource), std::move(fromSource), column, order);
}

void PLCWMonitoringDataGridProxy::showOrder(std::vector<int>&& toSource, std::vector<int>&& fromSource, int column,
                                            Qt::SortOrder order)
{
    // Views and selection models may create persistent indexes in answer to this signal, so the
    // list is taken only after it.
    emit layoutAboutToBeChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    // The indexes kept by the views follow their source cells (to nothing
    // where the cell is not among the rows shown so far).
    const QModelIndexList before = persistentIndexList();
    // The source rows must be noted while the old maps are in place; after the swap the same proxy
    // row means another source row.
    std::vector<std::pair<int, int>> cells;
    cells.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        cells.emplace_back(sourceRow(index.row()), index.column());
    m_toSource.swap(toSource);
    m_fromSource.swap(fromSource);
    m_column = column;
    m_order = order;
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& cell : cells) {
        // With 4096 rows shown, a cell whose source row now lands at proxy row 5000 loses its
        // index, although a later slice will show that row.
        const int row = proxyRow(cell.first);
        after << (row < m_shownRows ? index(row, cell.second) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    setSorting(sorting());
}

// Signals only a real change, so callers may report the state after every step.
void PLCWMonitoringDataGridProxy::setSorting(bool sorting)
{
    if (sorting == m_sortingSignalled)
        return;
    m_sortingSignalled = sorting;
    emit sortingChanged(sorting);
}

void PLCWMonitoringDataGridProxy::sourceAboutToChange()
{
    // The job's maps belong to the old rows. The flag then holds back sorts and slices until
    // sourceChanged() has finished.
    cancelSort();
    m_resetting = true;
    beginResetModel();
}

void PLCWMonitoringDataGridProxy::sourceChanged()
{
    // Cleared before endResetModel(), as the views then ask for rows and the old maps no longer
    // fit the source. With m_column at -1, ordering() holds again if a column is wanted, which
    // queues the new sort below.
    m_toSource.clear();
    m_fromSource.clear();
    m_column = -1;
    showFirstSlice();
    endResetModel();
    m_resetting = false;
    setSorting(sorting());
    // The order asked for is worked out anew for the new rows.
    if (ordering()) {
        if (!m_startQueued) {
            m_startQueued = true;
            QMetaObject::invokeMethod(this, &PLCWMonitoringDataGridProxy::startSort, Qt::QueuedConnection);
        }
    }
}

void PLCWMonitoringDataGridProxy::showFirstSlice()
{
    // Announces nothing itself, so after construction it may run only inside a reset. 200000 rows
    // with the default slice size start with 4096, followed by slices of 65536, 65536 and 64832.
    const int total = m_model ? m_model->rowCount() : 0;
    m_shownRows = std::min(total, std::min(gSliceRows, FirstSliceRows));
    // A timer left from before a reset serves the new rows as well; a second one would double the
    // pace.
    if (m_shownRows < total && !m_sliceQueued) {
        m_sliceQueued = true;
        QTimer::singleShot(0, this, &PLCWMonitoringDataGridProxy::showNextSlice);
    }
}

void PLCWMonitoringDataGridProxy::showNextSlice()
{
    m_sliceQueued = false;
    const int total = m_model ? m_model->rowCount() : 0;
    // Giving up during a reset loses nothing: the flag is already cleared, so showFirstSlice() can
    // queue the next slice.
    if (m_resetting || m_shownRows >= total)
        return;
    const int count = std::min(total - m_shownRows, gSliceRows);
    // The last row is inclusive: 4096 shown and 65536 to add gives rows 4096 to 69631. They
    // continue the order now shown, whether stored or sorted, and the count must grow between the
    // begin and end calls.
    beginInsertRows(QModelIndex(), m_shownRows, m_shownRows + count - 1);
    m_shownRows += count;
    endInsertRows();
    if (m_shownRows < total) {
        m_sliceQueued = true;
        // Goes back to the event loop between slices, so painting and input get their turn.
        QTimer::singleShot(0, this, &PLCWMonitoringDataGridProxy::showNextSlice);
    }
    setSorting(sorting());
}
