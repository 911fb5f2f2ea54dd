#pragma once

#include "PLCHistoryList.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QVariantList>

#include <memory>

#include <log4qt/classlogger.h>

class PLCDb;

// The history list of a controller record: every record read from the
// controller is also stored in the local database, and the history is rebuilt
// from there when the record is loaded or connected.
//
// Stored form: one PLCStructGroup row (the controller, a software version)
// per version under which records were stored, each named by one PLCHistory
// row; one PLCStruct row per record and group, named like the record
// structure ("HIST_<signature>"), holding its raw bytes and no time. Stored
// records are decoded with the definition file of their own version.
//
// Database failures are logged and set the owner's lastError() to 7; a
// version whose definition file cannot be loaded sets it to 6.
class PLCHistoryListDb : public PLCHistoryList
{
    Q_OBJECT

public:
    explicit PLCHistoryListDb(PLCDb* plc);
    ~PLCHistoryListDb() override;

    // Stores the record in the group of the owner's version (replacing the
    // row of the same record), then lists it. `rowId` is not used. The
    // calling thread never waits for the database: while another program
    // holds it, the statements run on a thread of their own that waits up to
    // the busy timeout (a shutdown ends that wait), and this one serves its
    // events (EventLoopWait::runElsewhere). The list may be gone when it
    // returns false.
    bool addItem(PLCStrHistory* record, int rowId) override;

    // Lists the owner's stored history, groups in the order of their ids,
    // each group's records in the order of their rows; the last group of the
    // owner's version receives new records. The rows are read on a thread of
    // its own (PLCHistoryDbReader) while this one decodes them and serves its
    // events (user input excluded), showing the progress of a long reading
    // (PLCHistoryLoadNotifier). False when the list goes meanwhile (with its
    // controller), when a shutdown ends the reading, and on a failure
    // (lastError 7, or 6 for a version without definition file); the items
    // listed until then stay.
    bool loadFromDb();
    // Deletes the items older than `before` (every item when it is invalid)
    // with every row they were read from, then the history groups left
    // empty. The list changes only once the database has committed. The
    // statements run on a thread of their own while this one serves events
    // (EventLoopWait::runElsewhere), so a lock held by another program does
    // not freeze the window; records read meanwhile wait until it returns.
    // The lists of the same controller in other tabs drop the deleted items.
    bool deleteItems(const QDateTime& before);
    // Creates an empty group of the owner's software version in a
    // transaction of its own, on a thread of its own while this one serves
    // its events, and makes it the group that receives new records; false
    // (lastError 7, no group) when the database refuses it. Nothing in the
    // program calls it: addItem() creates a missing group in the same
    // transaction as the record's row, so that a refused row leaves no empty
    // group behind. It is kept as the list's way to make that group before
    // the first record comes.
    bool createHistoryGroup();

    // The group that receives newly read records; 0 until one exists.
    int groupId() const { return m_groupId; }

private:
    // The statements of storing, on the calling thread's connection.
    static int insertHistoryGroup(uint plcId, const QString& version);
    static bool groupExists(int groupId);
    // The record's row in `*groupId`, or in a new group when that is gone.
    static int storeRecord(int* groupId, uint plcId, const QString& version, const QString& name,
                           const QByteArray& bytes);
    // The same in one transaction on the calling thread's connection, giving
    // up at once when another connection holds the database (Elsewhere:
    // nothing was written, the store is left to a thread of its own, as on
    // a connection other than SQLite); Failed with the database's `*reason`.
    enum class AtOnce { Stored, Failed, Elsewhere };
    AtOnce storeWithoutWaiting(int* groupId, uint plcId, const QString& version, const QString& name,
                               const QByteArray& bytes, int* row, QString* reason, QString* statement);
    // What storing at once keeps for a whole reading: the connection's lock
    // wait switched off, the statements prepared, the receiving group's rows
    // by name. Made by the first record, dropped at the reading's end.
    struct AtOnceStore;
    // The store of the calling thread's connection, made when missing; null
    // where records cannot be stored at once (not SQLite, not open).
    AtOnceStore* atOnceStore();
    // Drops it (the connection waits for locks again), unless a reading runs.
    void endAtOnceStore(bool evenWhileReading);
    // The group's rows may have changed elsewhere: looked up again before the
    // next record is stored at once.
    void forgetStoredRows();
    // The statements of a deletion, on the calling thread's connection.
    static void deleteRowsAndEmptyGroups(const QVariantList& rows);
    // Rows deleted through another list of the same controller: the items
    // read from them go (once this list's own deletion has returned).
    void forgetRows(const QSet<int>& rows);
    void applyForeignDeletions();
    static QSet<PLCHistoryListDb*>& liveLists();

    PLCDb* m_owner;
    int m_groupId = 0;
    std::unique_ptr<AtOnceStore> m_atOnce;
    bool m_deleting = false;
    QSet<int> m_foreignDeletions;
    // While the stored history is read: rows deleted through another list
    // meanwhile, which the reading then leaves out.
    bool m_loading = false;
    QSet<int> m_goneWhileLoading;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
