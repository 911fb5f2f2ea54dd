#include "HeaderStateFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTimer>

namespace {

// Kept on the table: where its header state comes from, and the fit after its
// first show, when the layout has given it its size and the rows it shows are
// known.
class HeaderKeeper : public QObject
{
public:
    HeaderKeeper(QTableView* table, bool restored)
        : QObject(table)
        , m_table(table)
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
        });
        connect(header, &QHeaderView::sectionMoved, this, [this] { userChange(); });
        connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { userChange(); });
        if (m_pending)
            table->installEventFilter(this);
    }

    static HeaderKeeper* of(const QTableView* table)
    {
        return table ? table->findChild<HeaderKeeper*>(QStringLiteral("HeaderStateFitKeeper"),
                                                       Qt::FindDirectChildrenOnly)
                     : nullptr;
    }

    bool pending() const { return m_pending; }
    bool keep() const { return m_keep; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_table && event->type() == QEvent::Show) {
            m_table->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { fit(); });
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
    }

    QPointer<QTableView> m_table;
    bool m_keep = false;
    bool m_pending = false;
    bool m_fitting = false;
};

} // namespace

void HeaderStateFit::restoreOrFit(QTableView* table, const QByteArray& state)
{
    if (!table)
        return;
    const bool restored = !state.isEmpty() && table->horizontalHeader()->restoreState(state);
    new HeaderKeeper(table, restored);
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
