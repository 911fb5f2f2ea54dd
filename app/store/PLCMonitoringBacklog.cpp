/*
 * Keeps account of the work that workers still owe the database and of what was lost. A worker is
 * entered by add() and reports under the number it returns; report() queues to this object's
 * thread, where apply() folds the report into the entry, so the entries are kept without a lock.
 * adopt() takes over a thread that is still finishing, and threadEnded() deletes it and drops the
 * entry unless it has losses. status() sums the entries, and beginShutdown() comes before
 * finishShutdown(), which returns the losses counted in between.
 */
#include "PLCMonitoringBacklog.h"

#include "EventLoopWait.h"
#include "PLC.h"

#include <QCoreApplication>
#include <QThread>

#include <limits>

PLCMonitoringBacklog::PLCMonitoringBacklog(QObject* parent)
    : QObject(parent)
{
}

PLCMonitoringBacklog* PLCMonitoringBacklog::instance()
{
    // Never deleted: workers may report until the very end.
    static PLCMonitoringBacklog* backlog = new PLCMonitoringBacklog;
    return backlog;
}

QString PLCMonitoringBacklog::commandText(int command)
{
    switch (command) {
    case Start:
        return tr("Spuštění monitoringu");
    case Pause:
        return tr("Pozastavení monitoringu");
    case Resume:
        return tr("Obnovení monitoringu");
    case Add:
        return tr("Přidání parametru do monitoringu");
    case Remove:
        return tr("Odebrání parametru z monitoringu");
    case Stop:
        return tr("Ukončení monitoringu");
    case Cancel:
        return tr("Zrušení monitoringu");
    case Delete:
        return tr("Odstranění monitoringů");
    default:
        return QString();
    }
}

// The macro only marks the text for translation; the untranslated text is what gets stored, and
// reasonText() looks it up under the same context when it is shown.
const char* const PLCMonitoringBacklog::EndedBeforeStored =
    QT_TRANSLATE_NOOP("PLCMonitoringBacklog", "program skončil dříve, než je databáze přijala");
const char* const PLCMonitoringBacklog::EndedBeforeDeleted =
    QT_TRANSLATE_NOOP("PLCMonitoringBacklog", "program skončil dříve, než je databáze odstranila");
const char* const PLCMonitoringBacklog::StayedLocked =
    QT_TRANSLATE_NOOP("PLCMonitoringBacklog", "databáze zůstala zamčena");
const char* const PLCMonitoringBacklog::NotOpen =
    QT_TRANSLATE_NOOP("PLCMonitoringBacklog", "databázi se nepodařilo otevřít");
const char* const PLCMonitoringBacklog::NoRowId =
    QT_TRANSLATE_NOOP("PLCMonitoringBacklog", "databáze nevrátila číslo nového záznamu");

QString PLCMonitoringBacklog::reasonText(const QString& reason)
{
    // A database's words have no entry and come back as they are.
    return QCoreApplication::translate("PLCMonitoringBacklog", reason.toUtf8().constData());
}

void PLCMonitoringBacklog::beginRun(const PLC* plc)
{
    // Entries made from now on carry the new number, so losses of earlier runs drop out of
    // status(plc) but stay in total().
    ++m_runs[plc];
    m_failures.remove(plc);
    emit changed();
}

void PLCMonitoringBacklog::clearFailure(const PLC* plc)
{
    if (m_failures.remove(plc) > 0)
        emit changed();
}

int PLCMonitoringBacklog::add(PLC* plc)
{
    const int entry = m_nextEntry++;
    Entry& e = m_entries[entry];
    e.plc = plc;
    e.key = plc;
    e.run = m_runs.value(plc);
    return entry;
}

void PLCMonitoringBacklog::report(int entry, const Report& report)
{
    // Queued even when called on this object's own thread, so the reports of one worker are
    // applied in the order they were sent. The lambda holds its own copy of the report.
    QMetaObject::invokeMethod(
        this, [this, entry, report] { apply(entry, report); }, Qt::QueuedConnection);
}

void PLCMonitoringBacklog::apply(int entry, const Report& report)
{
    auto it = m_entries.find(entry);
    if (it == m_entries.end())
        return;
    // Losses add up, so a report must carry only those since the one before: reports of 2 and 3
    // make 5. The other values replace the last ones.
    it->lost += report.lost;
    m_lost += report.lost;
    it->last = report;
    // Compared only: the controller may be gone.
    PLC* key = const_cast<PLC*>(it->key);
    if ((report.lost > 0 || !report.failed.isEmpty()) && it->plc)
        it->plc->setLastError(7);
    if (report.groupId > 0)
        emit runCreated(entry, report.groupId, report.runId);
    for (int command : report.failed) {
        // With several failed commands status() shows the last one, while commandFailed() is
        // emitted for each.
        m_failures.insert(key, {command, report.failure});
        emit commandFailed(entry, key, command, reasonText(report.failure));
    }
    if (report.deleted)
        emit runsDeleted(key);
    // A worker that has ended leaves its losses behind, nothing else.
    if (report.done) {
        it->last.waiting = 0;
        it->last.silent = false;
        it->last.store = Storing;
        // An entry with an adopted thread stays until threadEnded(), which still has to delete
        // that thread.
        if (!it->thread && it->lost == 0)
            m_entries.erase(it);
    }
    emit changed();
}

void PLCMonitoringBacklog::adopt(int entry, QThread* thread, std::shared_ptr<std::atomic<bool>> abort)
{
    Entry& e = m_entries[entry];
    e.thread = thread;
    e.abort = std::move(abort);
    // Queued behind the reports the worker has already sent, so its losses are counted before
    // threadEnded() decides whether to drop the entry.
    connect(thread, &QThread::finished, this, [this, entry] { threadEnded(entry); }, Qt::QueuedConnection);
    emit changed();
}

void PLCMonitoringBacklog::threadEnded(int entry)
{
    auto it = m_entries.find(entry);
    if (it == m_entries.end() || !it->thread)
        return;
    QThread* thread = it->thread;
    it->thread = nullptr;
    it->abort.reset();
    // finished() is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while it runs.
    thread->wait();
    delete thread;
    it->last.waiting = 0;
    // Compared only: the controller may be gone.
    PLC* key = const_cast<PLC*>(it->key);
    if (it->lost == 0)
        m_entries.erase(it);
    emit changed();
    emit recorderEnded(key);
    bool finishing = false;
    for (const Entry& e : qAsConst(m_entries))
        finishing = finishing || e.thread;
    if (!finishing)
        emit finishingDone();
}

PLCMonitoringBacklog::Status PLCMonitoringBacklog::status(const PLC* plc) const
{
    Status s;
    const int run = m_runs.value(plc);
    for (const Entry& e : m_entries) {
        // A controller's own: not those of a controller that is gone and
        // whose object the new one may reuse.
        if (plc && (e.key != plc || (!e.plc && !e.thread)))
            continue;
        s.waiting += e.last.waiting;
        // The losses of the current run; an earlier run's are in the log.
        if (!plc || e.run == run)
            s.lost += e.lost;
        s.silent = s.silent || e.last.silent;
        s.finishing = s.finishing || e.thread;
        // The highest store state wins and brings its own reason; among equal states the first one
        // met stays.
        if (e.last.store > s.store) {
            s.store = e.last.store;
            s.reason = e.last.reason;
        }
    }
    if (plc) {
        const Failure failure = m_failures.value(plc);
        s.failedCommand = failure.command;
        s.failure = failure.reason;
    }
    return s;
}

PLCMonitoringBacklog::Status PLCMonitoringBacklog::total() const
{
    return status(nullptr);
}

bool PLCMonitoringBacklog::waitForFinishing(int boundMs)
{
    auto finishing = [this] {
        for (const Entry& e : qAsConst(m_entries)) {
            if (e.thread)
                return true;
        }
        return false;
    };
    // The shutdown's own wait: a termination signal does not end it.
    return EventLoopWait::until([&] { return !finishing(); }, boundMs, EventLoopWait::OnShutdown::Continue);
}

bool PLCMonitoringBacklog::waitForHandOver(int boundMs)
{
    auto handing = [this] {
        for (const Entry& e : qAsConst(m_entries)) {
            // A final report counts as a hand-over too, so a worker that is done does not hold up
            // the wait.
            if (e.thread && !e.last.handedOver && !e.last.done)
                return true;
        }
        return false;
    };
    return EventLoopWait::until([&] { return !handing(); }, boundMs, EventLoopWait::OnShutdown::Continue);
}

void PLCMonitoringBacklog::holdFinalWait()
{
    // No time is later than this, so finalWaitOver() answers false until restartFinalWait() sets a
    // real start.
    m_finalWaitFrom = std::numeric_limits<qint64>::max();
}

void PLCMonitoringBacklog::restartFinalWait()
{
    QElapsedTimer now;
    now.start();
    m_finalWaitFrom = now.msecsSinceReference();
}

bool PLCMonitoringBacklog::finalWaitOver(const QElapsedTimer& since, int boundMs) const
{
    // The later start counts. With `since` at 1000, a restart at 4000 and a bound of 5000, the
    // wait is over at 9000, not at 6000.
    const qint64 from = qMax(since.msecsSinceReference(), m_finalWaitFrom.load());
    if (from == std::numeric_limits<qint64>::max())
        return false;
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference() - from >= boundMs;
}

void PLCMonitoringBacklog::beginShutdown()
{
    m_lostAtShutdown = m_lost;
}

qint64 PLCMonitoringBacklog::finishShutdown(int boundMs)
{
    if (!waitForFinishing(boundMs)) {
        for (const Entry& e : qAsConst(m_entries)) {
            // The flag is shared with the worker, which ends by itself; its thread is still
            // deleted in threadEnded(), during the second wait.
            if (e.abort)
                e.abort->store(true);
        }
        // Each gives up within one attempt of its connection.
        waitForFinishing(10000);
    }
    // The last reports of the workers are queued behind their ends.
    EventLoopWait::serveWaiting();
    // With 5 lost when the shutdown began and 8 now, the result is 3.
    return m_lost - m_lostAtShutdown;
}
