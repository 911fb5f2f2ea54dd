#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// Reads the stored history of one controller from the local database on a
// thread of its own (with that thread's own connection), so that the thread
// that lists it only decodes: the history groups of the controller in the
// order of their ids, then each group's rows (ID, Value) in the order of
// their ids, in slices of a few hundred.
//
// No statement grows with the history but the selection of a group's row
// ids, which reads the group's index alone; the values are then fetched by
// those ids, a slice at a time, a few slices ahead of the reader. Rows
// deleted meanwhile are left out.
//
// The waits serve the calling thread's events as EventLoopWait::until()
// does (user input excluded, a close of the main window deferred) and end at
// once on a shutdown. The destructor stops the reading after the statement
// under way and waits for its thread.
class PLCHistoryDbReader
{
public:
    struct Group
    {
        int id = 0;
        QString version;
    };
    struct Row
    {
        int id = 0;
        QByteArray value;
    };
    struct Slice
    {
        int group = -1; // index into groups()
        QVector<Row> rows;
    };

    // Starts reading the history of the controller whose register row is
    // `plcId`.
    explicit PLCHistoryDbReader(uint plcId);
    ~PLCHistoryDbReader();
    PLCHistoryDbReader(const PLCHistoryDbReader&) = delete;
    PLCHistoryDbReader& operator=(const PLCHistoryDbReader&) = delete;

    // Waits until the groups and the number of their rows are known; false
    // when the reading failed or a shutdown ended the wait.
    bool waitForGroups();
    // The groups, in the order of their ids (one per PLCHistory row naming
    // the group), and how many rows they had when their ids were selected.
    QList<Group> groups() const;
    int total() const;

    // Waits for the next slice; false at the end, after a failure and when a
    // shutdown ended the wait.
    bool next(Slice* slice);

    // Why the reading failed, if it did.
    bool failed() const;
    QString reason() const;
    QString statement() const;

    // Rows of one slice.
    static constexpr int SliceRows = 256;
    // Slices read ahead of the reader at most.
    static constexpr int SlicesAhead = 16;

    // For tests: `hook` runs on the reading thread before each group's rows
    // are selected, so that a test can act while the query is under way.
    // Empty: none.
    static void setSelectHook(const std::function<void()>& hook);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    // Waits on this thread, at most QuickMs and without serving events, for
    // `readyLocked` (called with the shared state locked).
    void waitAMoment(const std::function<bool()>& readyLocked);
};
