/*
 * Runs the history queries on a worker thread and hands the results over through a bounded queue.
 * The constructor starts the thread, which publishes the group list and total first and the slices
 * after them. A caller uses waitForGroups(), then next() until it returns false, then failed() to
 * tell an error from the end. The state both threads touch lies in one struct under one mutex, and
 * a single condition variable signals both ways: new data to the caller, free room or a stop to
 * the thread.
 */
#include "PLCHistoryDbReader.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "EventLoopWait.h"
#include "StoreTables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

using namespace StoreTables;

namespace {

// The hook is shared by all readers, so it has a lock of its own instead of a reader's mutex.
std::mutex gHookMutex;
std::function<void()> gSelectHook;

// A bound far beyond any reading: the reading thread always ends, at the
// latest when a statement gives up waiting for a lock.
constexpr int LongMs = 60 * 60 * 1000;

// Turns a failed statement into an exception, so that read() records the reason and statement in
// one place.
void execOrThrow(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        throw DBMSqlError(query.lastError(), sql);
}

} // namespace

// What the reading thread and the reader share; guarded by `mutex`.
struct PLCHistoryDbReader::Shared
{
    uint plcId = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;      // the reader wants no more
    bool grouped = false;   // groups and total are known
    bool finished = false;  // the reading thread has ended its work
    bool failed = false;
    QString reason;
    QString statement;
    QList<Group> groups;
    int total = 0;
    std::deque<Slice> slices;
    QThread* thread = nullptr;

    // Takes the mutex itself, so it must not be called with the mutex held: std::mutex is not
    // recursive.
    bool stopped()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stop;
    }
    void read();
};

void PLCHistoryDbReader::Shared::read()
{
    try {
        // Fetched inside the thread, because a Qt SQL connection may be used only by the thread
        // that created it.
        QSqlDatabase db = DBMSqlDatabase::database();
        DBMSqlQuery names;
        const auto table = [&names](uint t) { return names.getDBMTableCode(t); };
        const auto col = [&names](uint t, uint c) { return names.getDBMColCode(t, c, true, true); };

        // The controller's history groups: one for each PLCHistory row.
        QList<Group> found;
        {
            const QString sql =
                QStringLiteral("SELECT %1, %2 FROM %3 INNER JOIN %4 ON %5 = %1 WHERE %6 = %7 ORDER BY %1 ASC")
                    .arg(col(tPLCStructGroup, groupID), col(tPLCStructGroup, groupVersionSW), table(tPLCHistory),
                         table(tPLCStructGroup), col(tPLCHistory, historyGroup), col(tPLCStructGroup, groupPLC))
                    .arg(plcId);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            execOrThrow(query, sql);
            while (query.next())
                found.append({query.value(0).toInt(), query.value(1).toString()});
        }

        // Each group's row ids, in their order: the group's index alone
        // answers, and only the ids are sorted.
        QVector<QVector<int>> ids;
        int count = 0;
        for (const Group& group : qAsConst(found)) {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(gHookMutex);
                // Copied under the lock but called outside it, so a hook may itself call
                // setSelectHook() without a deadlock.
                hook = gSelectHook;
            }
            if (hook)
                hook();
            // Leaving here keeps `grouped` false; the thread's function still sets `finished`,
            // which ends the waits.
            if (stopped())
                return;
            const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 ORDER BY %1 ASC")
                                    .arg(col(tPLCStruct, structID), table(tPLCStruct), col(tPLCStruct, structGroup))
                                    .arg(group.id);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            execOrThrow(query, sql);
            QVector<int> rows;
            while (query.next())
                rows.append(query.value(0).toInt());
            count += rows.size();
            // A group without rows is appended too, so that an index into `ids` is also the index
            // into `groups`.
            ids.append(rows);
        }
        {
            // Groups and total are published in one step, so whoever sees `grouped` finds both
            // complete.
            std::lock_guard<std::mutex> lock(mutex);
            groups = found;
            total = count;
            grouped = true;
        }
        changed.notify_all();

        // The values by their ids, a slice at a time, a few slices ahead.
        const QString head = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (")
                                 .arg(col(tPLCStruct, structID), col(tPLCStruct, structValue), table(tPLCStruct));
        const QString tail = QStringLiteral(") ORDER BY %1 ASC").arg(col(tPLCStruct, structID));
        for (int g = 0; g < ids.size(); ++g) {
            const QVector<int>& rows = ids.at(g);
            // A group of 600 ids gives three slices: 256, 256 and 88 rows. A slice never spans two
            // groups.
            for (int from = 0; from < rows.size(); from += SliceRows) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // With 16 slices queued the thread sleeps here until next() removes one or the
                    // destructor sets `stop`. Only this thread adds slices, so the room found is
                    // still there after the query, which runs without the lock.
                    changed.wait(lock, [this] { return stop || slices.size() < size_t(SlicesAhead); });
                    if (stop)
                        return;
                }
                const int to = qMin(from + SliceRows, rows.size());
                QStringList list;
                list.reserve(to - from);
                for (int i = from; i < to; ++i)
                    list.append(QString::number(rows.at(i)));
                const QString sql = head + list.join(QLatin1Char(',')) + tail;
                QSqlQuery query(db);
                query.setForwardOnly(true);
                execOrThrow(query, sql);
                Slice slice;
                slice.group = g;
                slice.rows.reserve(to - from);
                while (query.next())
                    slice.rows.append({query.value(0).toInt(), query.value(1).toByteArray()});
                // QSqlQuery::next() returns false at the end and on an error alike; without this
                // check a broken fetch would pass as a short slice.
                if (query.lastError().isValid())
                    throw DBMSqlError(query.lastError(), sql);
                if (slice.rows.isEmpty())
                    continue; // deleted meanwhile
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    slices.push_back(std::move(slice));
                }
                changed.notify_all();
            }
        }
    } catch (const DBMSqlError& e) {
        // Slices queued before the failure stay, and next() still delivers them before it returns
        // false.
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
        reason = e.reason();
        statement = e.statement();
    }
}

PLCHistoryDbReader::PLCHistoryDbReader(uint plcId)
    : m_shared(std::make_shared<Shared>())
{
    Shared* shared = m_shared.get();
    shared->plcId = plcId;
    // The raw pointer stays valid because the destructor joins the thread before m_shared lets go
    // of the state.
    shared->thread = QThread::create([shared] {
        shared->read();
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Set after read() returns by whichever path: end, stop or database failure. Each wait
            // on this state also tests it, so none outlasts the thread's work.
            shared->finished = true;
        }
        shared->changed.notify_all();
    });
    shared->thread->setObjectName(QStringLiteral("PLCHistoryDbReader"));
    shared->thread->start();
}

PLCHistoryDbReader::~PLCHistoryDbReader()
{
    Shared& s = *m_shared;
    {
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stop = true;
    }
    s.changed.notify_all();
    // The statement under way ends first; waiting for it serves events when
    // it takes more than a moment (another program's lock, say).
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        finished = s.changed.wait_for(lock, std::chrono::milliseconds(EventLoopWait::QuickMs),
                                      [&s] { return s.finished; });
    }
    if (!finished) {
        // This condition locks for itself, as it is called without the mutex; the one given to
        // wait_for() runs with the mutex already held.
        EventLoopWait::untilDone([&s] {
            std::lock_guard<std::mutex> lock(s.mutex);
            return s.finished;
        });
    }
    // `finished` is set before the thread's last notify, so the join is still needed before the
    // shared state may go.
    s.thread->wait();
    delete s.thread;
    s.thread = nullptr;
}

void PLCHistoryDbReader::waitAMoment(const std::function<bool()>& readyLocked)
{
    // What the reading thread has nearly done is waited for here, as quick
    // work is; the event loop's wait looks only every few milliseconds.
    Shared& s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    // The result is ignored: the callers test the same condition again in EventLoopWait::until().
    s.changed.wait_for(lock, std::chrono::milliseconds(EventLoopWait::QuickMs), readyLocked);
}

bool PLCHistoryDbReader::waitForGroups()
{
    Shared& s = *m_shared;
    const auto ready = [&s] {
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.grouped || s.finished;
    };
    waitAMoment([&s] { return s.grouped || s.finished; });
    EventLoopWait::until(ready, LongMs);
    if (EventLoopWait::shutdownRequested())
        return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    // False also when the groups were known but fetching the values has already failed by now.
    return s.grouped && !s.failed;
}

QList<PLCHistoryDbReader::Group> PLCHistoryDbReader::groups() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->groups;
}

int PLCHistoryDbReader::total() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->total;
}

bool PLCHistoryDbReader::next(Slice* slice)
{
    Shared& s = *m_shared;
    const auto ready = [&s] {
        // Slices left in the queue count as ready even after the thread has ended, so the queue is
        // drained before the end is reported.
        std::lock_guard<std::mutex> lock(s.mutex);
        return !s.slices.empty() || s.finished;
    };
    waitAMoment([&s] { return !s.slices.empty() || s.finished; });
    EventLoopWait::until(ready, LongMs);
    // Tested before the queue, so a shutdown also withholds slices already read; `*slice` is then
    // left unchanged.
    if (EventLoopWait::shutdownRequested())
        return false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.slices.empty())
            return false;
        *slice = std::move(s.slices.front());
        s.slices.pop_front();
    }
    // Wakes the thread if it was waiting for room in the queue.
    s.changed.notify_all();
    return true;
}

// Conclusive only once waitForGroups() or next() has returned false; until then the thread may
// still fail.
bool PLCHistoryDbReader::failed() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->failed;
}

QString PLCHistoryDbReader::reason() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->reason;
}

QString PLCHistoryDbReader::statement() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->statement;
}

void PLCHistoryDbReader::setSelectHook(const std::function<void()>& hook)
{
    // Takes effect from the next group selected by any reader; a hook already copied by a reading
    // thread may still run after it was replaced.
    std::lock_guard<std::mutex> lock(gHookMutex);
    gSelectHook = hook;
}
