#include "PLCHistoryListDb.h"

#include "DBJoin.h"
#include "DBJoinCondCol.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBSortCond.h"
#include "DBSubquery.h"
#include "DBValSym.h"
#include "PLCDb.h"
#include "PLCStrHistory.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>

#include <memory>

using namespace StoreTables;

namespace {

using QueryConds = QList<const DBQueryCond*>;
using Values = QList<const DBValue*>;

struct StoredGroup
{
    int id = 0;
    QString version;
};

} // namespace

PLCHistoryListDb::PLCHistoryListDb(PLCDb* plc)
    : PLCHistoryList(plc)
    , m_owner(plc)
{
}

PLCHistoryListDb::~PLCHistoryListDb() = default;

// ---- storing ----------------------------------------------------------------------

bool PLCHistoryListDb::createHistoryGroup()
{
    // Immediate: the write lock is taken at the start, so the transaction
    // waits there for another connection instead of failing half-way.
    StoreTransaction transaction;
    try {
        transaction.begin();
        DBMSqlQuery groups(tPLCStructGroup);
        const DBValSym plc(groupPLC, m_owner->dbID());
        const DBValSym version(groupVersionSW, m_owner->softwareVersion());
        m_groupId = groups.newRecWithIdentity(Values() << plc << version);

        DBMSqlQuery history(tPLCHistory);
        const DBValSym group(historyGroup, m_groupId);
        history.newRec(Values() << group);
        transaction.commit();
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        transaction.rollback();
        m_groupId = 0;
        m_owner->setLastError(7);
        return false;
    }
    return true;
}

bool PLCHistoryListDb::groupExists(int groupId)
{
    DBMSqlQuery groups(tPLCStructGroup);
    const DBQCSym id(groupID, DBEnum::Equal, groupId);
    return groups.getCount(QueryConds() << id) > 0;
}

bool PLCHistoryListDb::addItem(PLCStrHistory* record, int rowId)
{
    Q_UNUSED(rowId)
    if (!record)
        return false;
    int row = 0;
    try {
        // A deletion may have removed the group as empty meanwhile: a record
        // never goes into a group that does not exist.
        if ((m_groupId == 0 || !groupExists(m_groupId)) && !createHistoryGroup())
            return false;
        row = PLCDb::saveStructValue(record, m_groupId, true, false, QDateTime());
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        m_owner->setLastError(7);
        return false;
    }
    return PLCHistoryList::addItem(record, row);
}

// ---- loading -----------------------------------------------------------------------

bool PLCHistoryListDb::loadFromDb()
{
    const QString ownVersion = m_owner->softwareVersion();
    try {
        // The owner's history groups, in the order of their ids.
        QList<StoredGroup> groups;
        {
            DBMSqlQuery query(tPLCHistory);
            const DBJoinCondCol onGroup(historyGroup, DBEnum::Equal, groupID);
            const DBJoin join(DBJoin::InnerJoin, tPLCStructGroup, DBCondL() << onGroup);
            const DBQCSym owner(tPLCStructGroup, groupPLC, DBEnum::Equal, m_owner->dbID(), DBEnum::And, 0, 0);
            const DBSortCond byId(tPLCStructGroup, groupID, DBSortCond::Ascending);
            query.loadSortedQueryMJ(QString(), 0, QList<const DBJoin*>() << &join, QList<uint>(),
                                    DBCondL() << &owner << &byId);
            while (query.next()) {
                const uint row = uint(query.at());
                groups.append({query.getInt(tPLCStructGroup, row, groupID),
                               query.getString(tPLCStructGroup, row, groupVersionSW)});
            }
        }

        for (const StoredGroup& group : qAsConst(groups)) {
            if (group.version == ownVersion)
                m_groupId = group.id;

            // Each version's records are decoded with that version's file,
            // the owner's own version included.
            PLC* decoder = versionPLC(group.version);
            if (!decoder) {
                auto fresh = std::make_unique<PLC>();
                fresh->setSerialNumber(m_owner->serialNumber());
                fresh->setAuthorization(m_owner->authorization());
                fresh->setLocale(m_owner->locale());
                if (!fresh->openOffline(m_owner->deviceType(), group.version)) {
                    logger()->error(QStringLiteral("No definition file decodes the history stored under version %1."),
                                    group.version);
                    m_owner->setLastError(6);
                    return false;
                }
                decoder = fresh.get();
                if (!addVersionPLC(group.version, fresh.release()))
                    return false;
            }
            PLCStrHistory* record = decoder->historyTemplate();
            if (!record) {
                logger()->error(QStringLiteral("The definition file of version %1 has no history record."),
                                group.version);
                m_owner->setLastError(6);
                return false;
            }

            DBMSqlQuery rows(tPLCStruct);
            const DBQCSym inGroup(structGroup, DBEnum::Equal, group.id);
            const DBSortCond byId(structID, DBSortCond::Ascending);
            rows.loadSortedQuery(DBCondL() << &inGroup << &byId);
            while (rows.next()) {
                const uint row = uint(rows.at());
                record->setData(rows.getByteArray(row, structValue), false);
                if (!PLCHistoryList::addItem(record, rows.getInt(row, structID)))
                    return false;
            }
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        m_owner->setLastError(7);
        return false;
    }
    return true;
}

// ---- deleting ---------------------------------------------------------------------------

bool PLCHistoryListDb::deleteItems(const QDateTime& before)
{
    QMutexLocker locker(mutex());

    QList<int> doomed; // indices, ascending
    QVariantList rows;
    for (int i = 0; i < m_items.size(); ++i) {
        const PLCHistoryItem* item = m_items.at(i);
        if (before.isValid() && !(item->time < before))
            continue;
        doomed.append(i);
        for (int id : item->dbIds)
            rows.append(id);
    }

    StoreTransaction transaction;
    try {
        transaction.begin();
        if (!rows.isEmpty()) {
            DBMSqlQuery values(tPLCStruct);
            const DBQCSym ids(structID, DBEnum::In, rows);
            values.deleteRec(QueryConds() << &ids);
        }

        // History groups left without records, of every controller, and the
        // history rows of groups that are gone.
        DBMSqlQuery groups(tPLCStructGroup);
        DBSubquery used(tPLCStruct, structGroup, QueryConds());
        DBSubquery history(tPLCHistory, historyGroup, QueryConds());
        const DBQCSym unused(groupID, DBEnum::NotIn, QVariant::fromValue(&used), DBEnum::And);
        const DBQCSym ofHistory(groupID, DBEnum::In, QVariant::fromValue(&history), DBEnum::And);
        groups.deleteRec(QueryConds() << &unused << &ofHistory);

        DBMSqlQuery orphans(tPLCHistory);
        DBSubquery existing(tPLCStructGroup, groupID, QueryConds());
        const DBQCSym gone(historyGroup, DBEnum::NotIn, QVariant::fromValue(&existing), DBEnum::And);
        orphans.deleteRec(QueryConds() << &gone);

        transaction.commit();
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        transaction.rollback();
        m_owner->setLastError(7);
        return false;
    }

    // Committed: now the list follows, as one run for the views.
    removeItems(doomed);
    if (m_items.isEmpty())
        m_groupId = 0;
    return true;
}
