#include "HeaderStateFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTimer>

namespace {

const char* const kFitPending = "headerFitPending";

// Fits the table's columns after its first show, when the layout has given it
// its size and the rows it shows are known.
class FirstShowFit : public QObject
{
public:
    explicit FirstShowFit(QTableView* table)
        : QObject(table)
        , m_table(table)
    {
        table->setProperty(kFitPending, true);
        table->installEventFilter(this);
    }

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
    void fit()
    {
        if (m_table) {
            m_table->resizeColumnsToContents();
            m_table->setProperty(kFitPending, QVariant());
        }
        deleteLater();
    }

    QPointer<QTableView> m_table;
};

} // namespace

void HeaderStateFit::restoreOrFit(QTableView* table, const QByteArray& state)
{
    if (!table)
        return;
    if (!state.isEmpty() && table->horizontalHeader()->restoreState(state))
        return;
    new FirstShowFit(table);
}

bool HeaderStateFit::fitPending(const QTableView* table)
{
    return table && table->property(kFitPending).toBool();
}

void HeaderStateFit::save(const QTableView* table, QSettings& settings, const QString& key)
{
    if (!table || fitPending(table))
        return;
    settings.setValue(key, table->horizontalHeader()->saveState());
}
