#include "PLCHistoryListDb.h"

#include "DBJoin.h"
#include "DBJoinCondCol.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "PLCDb.h"
#include "StoreTables.h"

using namespace StoreTables;

PLCHistoryListDb::PLCHistoryListDb(PLCDb* plc)
    : PLCHistoryList(plc)
    , m_owner(plc)
{
}

PLCHistoryListDb::~PLCHistoryListDb() = default;

bool PLCHistoryListDb::loadFromDb()
{
    try {
        // The owner's history value sets; the one of its current software
        // version receives new records.
        DBMSqlQuery query(tPLCHistory);
        // The join keeps its condition by pointer.
        const DBJoinCondCol onGroup(historyGroup, DBEnum::Equal, groupID);
        const DBJoin join(DBJoin::InnerJoin, tPLCStructGroup, DBCondL() << onGroup);
        const DBQCSym owner(tPLCStructGroup, groupPLC, DBEnum::Equal, m_owner->dbID(), DBEnum::And, 0, 0);
        query.loadSortedQueryMJ(QString(), 0, QList<const DBJoin*>() << join, QList<uint>(), DBCondL() << owner);
        const QString version = m_owner->softwareVersion();
        while (query.next()) {
            const uint row = uint(query.at());
            if (query.getString(tPLCStructGroup, row, groupVersionSW) == version)
                m_groupId = query.getInt(tPLCStructGroup, row, groupID);
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        m_owner->setLastError(7);
        return false;
    }
    return true;
}
