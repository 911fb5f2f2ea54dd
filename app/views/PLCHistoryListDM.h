#pragma once

#include "PLC.h"
#include "PLCHistoryList.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class PLCDb;
class PLCHistoryItem;

// The event and alarm history of a controller as a table: one row per item of
// its history list, in the list's order; columns signature, time, event and
// one per value column of the list. The edit role gives the sort key (the raw
// value), the user role the item's database row.
//
// It follows the list's announcements, which bracket every change, and resets
// when the list goes away (the controller was cleared). Items added or changed
// before the event loop next runs are announced together, as one insertion
// and one change, so that a sorting view places them in one pass; while they
// keep coming (a reading, one record per pass), at most every
// AnnounceIntervalMs, so that the view is not sorted and drawn anew for every
// record and still grows visibly. A removal, a new column and the end of a
// reading announce what waits at once.
//
// A run of removals (a deletion) reaches the views as one change: one removal
// when the items lie together, else one change of the layout, so that a
// sorting view takes it in one pass instead of one per item.
class PLCHistoryListDM : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columns { ColSignature = 0, ColTime = 1, ColEvent = 2, FirstValueColumn = 3 };
    static constexpr int AnnounceIntervalMs = 100;

    explicit PLCHistoryListDM(PLCDb* plc);
    ~PLCHistoryListDM() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The item of a row; null for a row that does not exist.
    PLCHistoryItem* item(int row) const;
    PLCHistoryList* historyList() const { return m_list; }

signals:
    // The model column just inserted for a new value column of the list.
    void columnAdded(int column);

protected slots:
    void onItemAboutToBeAdded(int index);
    void onItemAdded(int index);
    void onItemChanged(int index);
    void onItemAboutToBeRemoved(int index);
    void onItemRemoved(int index);
    void onItemsAboutToBeRemoved(const QList<int>& indices);
    void onItemsRemoved();
    void onColumnAboutToBeAdded(int position, const QString& name);
    void onColumnAdded(const QString& name);
    void onListDestroyed();
    // Announces the rows added and changed since the last time.
    void announcePending();

private:
    QPointer<PLCHistoryList> m_list;
    QPointer<PLC> m_plc;
    int m_pendingColumn = -1;
    // Rows announced to the views: the list's items below this count.
    int m_rowCount = 0;
    // Announced rows changed since, as a range (first > last: none).
    int m_changedFirst = 0;
    int m_changedLast = -1;
    // A run of removals under way, and how the views hear of it.
    enum class Run { None, Range, Layout };
    Run m_run = Run::None;
    QList<int> m_runIndices;
    QModelIndexList m_runPersistent;
    QTimer m_announceTimer;
    QElapsedTimer m_lastAnnounce;

    void postAnnouncement();
};
