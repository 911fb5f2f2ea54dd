#pragma once

#include <QItemSelectionModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>

#include <vector>

class PLCHistoryListProxyDM;
class QTableView;

// The selection of the history table, kept as a flag per row of the source
// model behind the table's proxy: which rows are selected survives sorting
// and filtering without any work per selected row, and thousands of
// scattered selected rows (the alarms among the events, after "alarms only"
// is switched off again) cost the table no more than a few.
//
// A view asks its selection model, for every visible cell and header
// section it paints, whether that is selected, and the base class answers
// by walking all of its ranges, one per run of selected rows. So the base
// class holds as ranges only the selected rows around the visible ones (and
// one other selected row while none of those is, so that hasSelection() and
// clearSelection() stay right), renewed as the table scrolls, resizes or its
// rows change; with every row selected, one range over all of them, so that
// the column headers show their columns selected.
//
// It acts as the base class acts on a table of its own, on whole rows (the
// history table selects rows): the rows the commands before the last one
// selected, and the last one (Clear, Select, Deselect, Toggle) pending over
// them until a command without Current, or rows coming into or leaving the
// proxy, commit it; a layout change (sorting, a scattered deletion) keeps
// both as they are; rows leaving the proxy leave the selection. The "alarms
// only" switch reaches the proxy as one change of the layout; here it acts as
// the rows it hides or shows again coming and going one by one would: the
// pending command is committed, and a hidden current row gives way to the
// nearest shown row above it (below it when there is none above). One
// shortcut of the base class is not followed: with every row selected by the
// pending command, it keeps through a layout change that also removes rows
// the one range it held, whose first or last row may be gone, and then
// nothing is selected; here the rows left stay selected.
//
// The base class cannot keep the pending command itself: renewing its ranges
// takes a command that commits the pending one or replaces it.
//
// The base class's selectedRows(), selection() and selectedIndexes() answer
// for the rows around the visible ones only; the selected rows as a whole
// are selectedSourceRows().
class PLCHistorySelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    // For the table showing `proxy`, which the table then takes as its
    // selection model; a child of the table.
    PLCHistorySelectionModel(PLCHistoryListProxyDM* proxy, QTableView* table);

    // The selected rows as rows of the source model, in the order shown.
    QList<int> selectedSourceRows() const;
    bool hasSelectedRows() const { return m_count > 0; }
    bool isSourceRowSelected(int sourceRow) const;

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void clear() override;
    void reset() override;

signals:
    // Which rows are selected changed, wherever they are shown.
    void selectedRowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool selectedAt(size_t sourceRow) const;
    int sourceRowOf(int proxyRow) const;
    // Applies the pending command to the committed rows, as the base class
    // does when a command without Current comes and before rows come or go.
    void commit();
    void countSelected();
    // Unselects the rows the proxy no longer shows.
    void dropHiddenRows();
    void showAroundVisibleRows();
    void afterChange();

    void onSourceRowsAboutToChange();
    void onSourceRowsInserted(int first, int last);
    void onSourceRowsRemoved(int first, int last);
    void onSourceLayoutAboutToBeChanged();
    void onSourceLayoutChanged();
    void onSourceReset();
    void onProxyRowsAboutToBeRemoved(int first, int last);
    void onProxyRowsChanged();
    void onAlarmsOnlyAboutToChange();
    void onAlarmsOnlyChanged();

    PLCHistoryListProxyDM* m_proxy = nullptr;
    QPointer<QTableView> m_table;
    // Per source row: selected by the commands before the pending one, and
    // named by the pending one (m_pending), which applies m_pendingCommand.
    std::vector<char> m_committed;
    std::vector<char> m_named;
    bool m_pending = false;
    QItemSelectionModel::SelectionFlags m_pendingCommand = NoUpdate;
    size_t m_count = 0; // rows selected
    // The source model is changing its rows: the proxy's signals meanwhile
    // come before the flags follow.
    bool m_sourceChanging = false;
    QList<QPersistentModelIndex> m_savedCommitted;
    QList<QPersistentModelIndex> m_savedNamed;
    // Across the "alarms only" switch: the rows shown before it, and the
    // source row the current row goes to when the switch hides it (-1: none
    // is left).
    bool m_switching = false;
    int m_rowsBeforeSwitch = 0;
    bool m_currentHidden = false;
    int m_currentTarget = -1;
    int m_currentColumn = 0;
};
