#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <map>

class PLCStructure;
class QTimer;

// The update-period timers of a controller's structures, kept on one timer.
// A structure's period runs from the end of one read to the request of the
// next; with thousands of structures shown at once, a timer of their own
// each would be stopped and started on every read, and the event loop looks
// through all its timers for each such change. Here a read moves one entry
// of an ordered queue, and one timer waits for the earliest. Periods that end
// within a twentieth of their length after the earliest end with it, as Qt's
// own coarse timers do, so that thousands of them wake the thread a few
// hundred times a second, not once each. Lives on the thread of the
// structures it serves (the controller's); used there alone.
class PLCUpdateScheduler : public QObject
{
    Q_OBJECT

public:
    explicit PLCUpdateScheduler(QObject* parent = nullptr);
    ~PLCUpdateScheduler() override;

    // The structure's period ends `periodMs` from now; an earlier one of the
    // same structure is dropped. When it ends, the structure's
    // onUpdatePeriodTimerTimeout() runs.
    void schedule(PLCStructure* structure, uint periodMs);
    // Drops the structure's period, if it has one running.
    void cancel(PLCStructure* structure);
    bool isScheduled(const PLCStructure* structure) const;
    int scheduledCount() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        PLCStructure* structure;
        qint64 slack; // how much earlier it may end along with others
    };
    using Queue = std::multimap<qint64, Entry>;

    void onTimeout();
    void arm();

    QElapsedTimer m_clock;
    QTimer* m_timer;
    Queue m_queue;                                        // due time (ms of m_clock) -> structure
    QHash<const PLCStructure*, Queue::iterator> m_entries; // each structure's place in the queue
    qint64 m_armedFor = -1;                               // the due time the timer waits for, -1 none
};
