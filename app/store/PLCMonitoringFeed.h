#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

// The hand-over between the threads that decode the watched states' values
// and the recorder's worker, which writes them.
//
// Each run of a monitoring has a feed of its own, shared by the run's
// worker and the connections of the watched structures; a stopped run's
// worker that still stores its rows keeps its feed alone.
//
// offer() is called where a value is decoded, on any thread: it takes the
// value's bytes and time there and then, so that the row holds the value as
// it was read and when it was read, however late the low-priority worker
// gets to it. Running and pause are decided under the same lock, so that a
// value offered before a pause is kept with a time before the pause, and a
// value offered after it is dropped.
class PLCMonitoringFeed
{
public:
    struct Row
    {
        QString name;
        qint64 msecs; // the time, milliseconds since the epoch (UTC)
        QByteArray value;
        // The monitoring command the row belongs to (a
        // PLCMonitoringBacklog::Command); 0 for a recorded value.
        int command = 0;
        // A command's row: when the structure's value was read (milliseconds
        // since the epoch, UTC; 0 when never). A series the controller has
        // fallen silent for takes no command row of a value read before.
        qint64 readMs = 0;

        // The time in the stored form, local time.
        QString timeText() const;
    };

    // Keeps a row when recording and not paused; tells the worker, once per
    // batch, that rows are waiting (queued call of its slot
    // onStateValueChanged()).
    void offer(const QString& name, const QByteArray& value);
    // Rows of a command of the monitoring (first rows, a pause's value and
    // gap rows, ...): kept whether or not recording or paused, after every
    // row offered before, and told to the worker as offers are.
    void push(const QVector<Row>& rows);
    // The rows offered since the last call, in the order of their offers.
    QVector<Row> take();

    // Read on the worker and on the decoding threads.
    bool running() const { return m_running.load(); }
    bool pause() const { return m_pause.load(); }
    void setRunning(bool running);
    // Returns the moment from which offers are dropped (pause) or kept
    // (resume).
    QDateTime setPause(bool pause);

    // The object told about new rows; null stops telling. The worker clears
    // it before it is deleted.
    void setWorker(QObject* worker);

private:
    // Under the lock: a queued call of the worker's slot, once per batch.
    void tellWorker();

    mutable QMutex m_mutex;
    QVector<Row> m_rows;
    QObject* m_worker = nullptr;
    bool m_told = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_pause{false};
};
