#include "HeaderStateFit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

// Kept on the table: where its header state comes from, and the fit after its
// first show, when the layout has given it its size and the rows it shows are
// known. While the widths are the fit's, a column is widened whenever a shown
// cell needs more room than it has: rows added or changed, the model reset,
// rows scrolled into view, a header text changed, a column shown again. Only
// shown rows are measured, so the cost follows what is on the screen, not the
// size of the model; a column never narrows, except that a change of the
// language of the shown texts (the program's, or one the table is told of)
// fits the columns anew, as the first show did.
class HeaderKeeper : public QObject
{
public:
    HeaderKeeper(QTableView* table, bool restored)
        : QObject(table)
        , m_table(table)
        , m_watchedTable(table)
        , m_keep(restored)
        , m_pending(!restored)
    {
        setObjectName(QStringLiteral("HeaderStateFitKeeper"));
        QHeaderView* header = table->horizontalHeader();
        // What the user does to the shown table: a width given to a visible
        // column, a move, a sort. A column hidden or shown by the program,
        // and whatever the program sets up before the table is shown, is not.
        connect(header, &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
            if (oldSize > 0 && newSize > 0)
                userChange();
            else if (oldSize == 0 && newSize > 0)
                shownRowsChanged(); // a column the program shows again
        });
        // The program's language: the columns are fitted anew, as on a first
        // show, once every text has followed.
        table->installEventFilter(this);
        connect(header, &QHeaderView::sectionMoved, this, [this] { userChange(); });
        connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { userChange(); });
    }

    static HeaderKeeper* of(const QTableView* table)
    {
        return table ? table->findChild<HeaderKeeper*>(QStringLiteral("HeaderStateFitKeeper"),
                                                       Qt::FindDirectChildrenOnly)
                     : nullptr;
    }

    bool pending() const { return m_pending; }
    bool keep() const { return m_keep; }

    // The shown texts change language: the columns are fitted anew, as on a
    // first show, on a later turn of the event loop, when whatever is still
    // queued for the change (a model telling its views, an open editor taking
    // its new items) has run. Widths the user gave, and a table not yet
    // fitted, are left as they are.
    void refitLater()
    {
        if (m_refitQueued || !m_table || m_keep || m_pending)
            return;
        m_refitQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refitQueued = false;
            if (m_table && !m_keep && !m_pending)
                fitAgain();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only compared, never used: the table may be part way through its
        // destruction when its viewport goes.
        if (event->type() == QEvent::Show && watched == m_watchedTable && m_pending && !m_showSeen) {
            m_showSeen = true;
            QTimer::singleShot(0, this, [this] { fit(); });
        } else if (event->type() == QEvent::LanguageChange && watched == m_watchedTable) {
            refitLater();
        } else if (event->type() == QEvent::Resize && watched == m_watchedViewport) {
            shownRowsChanged();
        }
        return false;
    }

private:
    void userChange()
    {
        if (!m_fitting && m_table && m_table->isVisible())
            m_keep = true;
    }

    void fit()
    {
        if (!m_table)
            return;
        m_fitting = true;
        m_table->resizeColumnsToContents();
        m_fitting = false;
        m_pending = false;
        follow();
    }

    // The columns as a first show fits them, to the texts of the moment.
    void fitAgain()
    {
        m_fitting = true;
        m_table->resizeColumnsToContents();
        m_fitting = false;
    }

    // From the fit on, what the table shows is followed until the user gives
    // the columns widths of their own.
    void follow()
    {
        QAbstractItemModel* model = m_table->model();
        if (!model)
            return;
        m_model = model;
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { shownRowsChanged(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { shownRowsChanged(); });
        // Another header text (a column of another meaning).
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { shownRowsChanged(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { shownRowsChanged(); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    rowsChanged(topLeft.row(), bottomRight.row());
                });
        connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { shownRowsChanged(); });
        m_table->viewport()->installEventFilter(this);
        m_watchedViewport = m_table->viewport();
    }

    bool following() const { return m_table && !m_keep && m_model && m_table->model() == m_model; }

    void shownRowsChanged()
    {
        if (!following())
            return;
        m_allShown = true;
        schedule();
    }

    // Values change often (a controller's states several times a second):
    // only the changed rows that are on the screen are measured.
    void rowsChanged(int first, int last)
    {
        if (!following() || m_allShown)
            return;
        const auto [top, bottom] = shownRows();
        for (int row = std::max(first, top); row <= std::min(last, bottom); ++row)
            m_changedRows.insert(row);
        if (!m_changedRows.isEmpty())
            schedule();
    }

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { widen(); });
    }

    // The first and last row on the screen (-1, -2 when none).
    std::pair<int, int> shownRows() const
    {
        const int count = m_model->rowCount(m_table->rootIndex());
        if (count == 0)
            return {-1, -2};
        int top = m_table->rowAt(0);
        int bottom = m_table->rowAt(m_table->viewport()->height() - 1);
        if (top < 0)
            top = 0;
        if (bottom < 0)
            bottom = count - 1;
        return {top, bottom};
    }

    void widen()
    {
        m_scheduled = false;
        QList<int> rows;
        if (following()) {
            if (m_allShown) {
                const auto [top, bottom] = shownRows();
                for (int row = top; row <= bottom; ++row)
                    rows << row;
            } else {
                rows = m_changedRows.values();
            }
        }
        m_allShown = false;
        m_changedRows.clear();
        if (!following())
            return;
        QHeaderView* header = m_table->horizontalHeader();
        const int rowCount = m_model->rowCount(m_table->rootIndex());
        const int grid = m_table->showGrid() ? 1 : 0;
        m_fitting = true;
        for (int column = 0; column < header->count(); ++column) {
            if (m_table->isColumnHidden(column))
                continue;
            // The header's text is whole too, as the first fit has it.
            int need = header->isHidden() ? 0 : header->sectionSizeHint(column);
            for (int row : qAsConst(rows)) {
                if (row >= rowCount || m_table->isRowHidden(row))
                    continue;
                const QModelIndex index = m_model->index(row, column, m_table->rootIndex());
                need = std::max(need, m_table->sizeHintForIndex(index).width() + grid);
            }
            if (need > header->sectionSize(column))
                header->resizeSection(column, need);
        }
        m_fitting = false;
    }

    QPointer<QTableView> m_table;
    const QObject* const m_watchedTable;
    const QObject* m_watchedViewport = nullptr;
    QPointer<QAbstractItemModel> m_model;
    QSet<int> m_changedRows;
    bool m_keep = false;
    bool m_pending = false;
    bool m_fitting = false;
    bool m_scheduled = false;
    bool m_allShown = false;
    bool m_showSeen = false;
    bool m_refitQueued = false;
};

} // namespace

void HeaderStateFit::restoreOrFit(QTableView* table, const QByteArray& state)
{
    if (!table)
        return;
    const bool restored = !state.isEmpty() && table->horizontalHeader()->restoreState(state);
    new HeaderKeeper(table, restored);
}

void HeaderStateFit::refit(QTableView* table)
{
    if (HeaderKeeper* keeper = HeaderKeeper::of(table))
        keeper->refitLater();
}

bool HeaderStateFit::fitPending(const QTableView* table)
{
    const HeaderKeeper* keeper = HeaderKeeper::of(table);
    return keeper && keeper->pending();
}

void HeaderStateFit::save(const QTableView* table, QSettings& settings, const QString& key)
{
    const HeaderKeeper* keeper = HeaderKeeper::of(table);
    if (!table || (keeper && !keeper->keep()))
        return;
    settings.setValue(key, table->horizontalHeader()->saveState());
}
