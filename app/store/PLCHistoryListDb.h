#pragma once

#include "PLCHistoryList.h"

#include <QDateTime>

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
    // row of the same record), then lists it. `rowId` is not used.
    bool addItem(PLCStrHistory* record, int rowId) override;

    // Lists the owner's stored history, groups in the order of their ids;
    // the last group of the owner's version receives new records.
    bool loadFromDb();
    // Deletes the items older than `before` (every item when it is invalid)
    // with every row they were read from, then the history groups left
    // empty. The list changes only once the database has committed.
    bool deleteItems(const QDateTime& before);
    // A new group of the owner's software version for the records to come.
    bool createHistoryGroup();

    // The group that receives newly read records; 0 until one exists.
    int groupId() const { return m_groupId; }

private:
    bool groupExists(int groupId);

    PLCDb* m_owner;
    int m_groupId = 0;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
