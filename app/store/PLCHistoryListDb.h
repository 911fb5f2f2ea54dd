#pragma once

#include "PLCHistoryList.h"

#include <log4qt/classlogger.h>

class PLCDb;

// The history list of a controller record: the event and alarm history as
// the local database keeps it, one value set per software version.
class PLCHistoryListDb : public PLCHistoryList
{
    Q_OBJECT

public:
    explicit PLCHistoryListDb(PLCDb* plc);
    ~PLCHistoryListDb() override;

    // The value set that receives newly read records; 0 until one exists.
    int groupId() const { return m_groupId; }

    // Finds the stored history of the owner. False, with the owner's
    // lastError 7, when the database fails.
    bool loadFromDb();

private:
    PLCDb* m_owner;
    int m_groupId = 0;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
