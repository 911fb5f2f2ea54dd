#include "PLCHistoryListDb.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBSubquery.h"
#include "DBValSym.h"
#include "EventLoopPacer.h"
#include "EventLoopWait.h"
#include "PLCDb.h"
#include "PLCHistoryDbReader.h"
#include "PLCHistoryLoadNotifier.h"
#include "PLCStrHistory.h"
#include "StoreBusyTimeout.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>

#include <log4qt/logger.h>

#include <memory>

using namespace StoreTables;

namespace {

using QueryConds = QList<const DBQueryCond*>;
using Values = QList<const DBValue*>;

// Whether a statement failed, with the database's reason and the statement.
struct StoreFailure
{
    bool failed = false;
    QString reason;
    QString statement;
};

struct StoredGroup
{
    int id = 0;
    QString version;
};

// Long enough to keep the window painting, short enough that the turns cost
// little beside the reading.
constexpr int PaceMs = 20;

// Announces a reading that has run long (PLCHistoryLoadNotifier), and its end.
class LoadProgress
{
public:
    LoadProgress(QObject* list, const QString& name, int total)
        : m_list(list)
        , m_name(name)
        , m_total(total)
    {
        m_clock.start();
    }
    ~LoadProgress()
    {
        if (m_started)
            emit PLCHistoryLoadNotifier::instance()->loadFinished(m_list);
    }
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    void report(int done)
    {
        PLCHistoryLoadNotifier* notifier = PLCHistoryLoadNotifier::instance();
        if (!m_started) {
            if (m_clock.elapsed() < PLCHistoryLoadNotifier::showAfterMs())
                return;
            m_started = true;
            emit notifier->loadStarted(m_list, m_name, m_total);
        }
        emit notifier->loadProgressed(m_list, done);
    }

private:
    QObject* m_list;
    QString m_name;
    int m_total;
    bool m_started = false;
    QElapsedTimer m_clock;
};

// Runs a prepared statement; a failure throws as DBMSqlQuery does.
void run(QSqlQuery& query)
{
    if (!query.exec())
        throw DBMSqlError(query.lastError(), query.lastQuery());
}

} // namespace

struct PLCHistoryListDb::AtOnceStore
{
    explicit AtOnceStore(const QSqlDatabase& connection)
        : db(connection)
        , noWait(connection, 0)
        , update(connection)
        , insert(connection)
        , rowsOf(connection)
    {
    }

    QSqlDatabase db;
    // The connection gives up at once on another connection's lock while
    // the reading runs (that record then goes to a thread of its own), and
    // waits for locks again as before once the reading has ended.
    StoreBusyTimeout noWait;
    // The row of the same name in the group replaced; a new row only into
    // a group that exists.
    QSqlQuery update;
    QSqlQuery insert;
    QSqlQuery rowsOf;
    // The rows of `group` by record name, while `rowsKnown`.
    int group = 0;
    bool rowsKnown = false;
    QHash<QString, int> rows;
};

PLCHistoryListDb::PLCHistoryListDb(PLCDb* plc)
    : PLCHistoryList(plc)
    , m_owner(plc)
{
    liveLists().insert(this);
    connect(this, &PLCHistoryList::isLoadingChanged, this, [this](bool loading) {
        if (!loading)
            endAtOnceStore(true);
    });
}

PLCHistoryListDb::~PLCHistoryListDb()
{
    liveLists().remove(this);
    // A deletion still waiting for the database ends without the list.
    if (m_deleting)
        mutex()->unlock();
}

// ---- storing ----------------------------------------------------------------------

bool PLCHistoryListDb::createHistoryGroup()
{
    const uint plcId = m_owner->dbID();
    const QString version = m_owner->softwareVersion();
    int group = 0;
    StoreFailure failure;
    const QPointer<PLCHistoryListDb> self(this);
    EventLoopWait::runElsewhere([&] {
        StoreTransaction transaction;
        try {
            transaction.beginUnlessShutdown();
            group = insertHistoryGroup(plcId, version);
            transaction.commit();
        } catch (const DBMSqlError& e) {
            transaction.rollback();
            failure = {true, e.reason(), e.statement()};
        }
    });
    if (!self)
        return false;
    if (failure.failed) {
        logger()->error(QStringLiteral("The history group could not be created: %1 (%2)"), failure.reason,
                        failure.statement);
        m_groupId = 0;
        m_owner->setLastError(7);
        return false;
    }
    m_groupId = group;
    return true;
}

int PLCHistoryListDb::insertHistoryGroup(uint plcId, const QString& version)
{
    const int id = PLCDb::newValueSet(plcId, version);

    DBMSqlQuery history(tPLCHistory);
    const DBValSym group(historyGroup, id);
    history.newRec(Values() << &group);
    return id;
}

bool PLCHistoryListDb::groupExists(int groupId)
{
    DBMSqlQuery groups(tPLCStructGroup);
    const DBQCSym id(groupID, DBEnum::Equal, groupId);
    return groups.getCount(QueryConds() << &id) > 0;
}

int PLCHistoryListDb::storeRecord(int* groupId, uint plcId, const QString& version, const QString& name,
                                   const QByteArray& bytes)
{
    // A deletion may have removed the group as empty meanwhile: a record
    // never goes into a group that does not exist. A new group comes and goes
    // with the record's row.
    if (*groupId == 0 || !groupExists(*groupId))
        *groupId = insertHistoryGroup(plcId, version);
    // As a structure's value is stored: the row of the same name in the
    // group is replaced, no time.
    return PLCDb::saveStructBytes(name, bytes, *groupId, true, QVariant());
}

PLCHistoryListDb::AtOnceStore* PLCHistoryListDb::atOnceStore()
{
    QSqlDatabase db = DBMSqlDatabase::database();
    if (!DBMSqlDatabase::isSQLite(db) || !db.isOpen()) {
        m_atOnce.reset();
        return nullptr;
    }
    if (m_atOnce && m_atOnce->db.connectionName() == db.connectionName() && m_atOnce->db.isOpen())
        return m_atOnce.get();
    m_atOnce.reset();
    auto store = std::make_unique<AtOnceStore>(db);
    if (!store->noWait.isSet())
        return nullptr;
    if (!store->update.prepare(
            QStringLiteral("UPDATE [PLCStruct] SET [Value] = ?, [DateTime] = NULL WHERE [ID] = ? AND [group] = ?"))
        || !store->insert.prepare(QStringLiteral(
            "INSERT INTO [PLCStruct] ([group], [Name], [Value], [DateTime]) SELECT ?, ?, ?, NULL "
            "WHERE EXISTS (SELECT 1 FROM [PLCStructGroup] WHERE [ID] = ?)"))
        || !store->rowsOf.prepare(QStringLiteral("SELECT [ID], [Name] FROM [PLCStruct] WHERE [group] = ? ORDER BY [ID]"))) {
        logger()->warn(QStringLiteral("The history records are stored without prepared statements: %1"),
                       db.lastError().text());
        return nullptr;
    }
    m_atOnce = std::move(store);
    return m_atOnce.get();
}

void PLCHistoryListDb::endAtOnceStore(bool evenWhileReading)
{
    if (evenWhileReading || !isLoading())
        m_atOnce.reset();
}

void PLCHistoryListDb::forgetStoredRows()
{
    if (m_atOnce)
        m_atOnce->rowsKnown = false;
}

PLCHistoryListDb::AtOnce PLCHistoryListDb::storeWithoutWaiting(int* groupId, uint plcId, const QString& version,
                                                               const QString& name, const QByteArray& bytes, int* row,
                                                               QString* reason, QString* statement)
{
    AtOnceStore* store = atOnceStore();
    if (!store)
        return AtOnce::Elsewhere;

    int group = *groupId;
    int id = 0;
    bool replaced = false;
    bool rowGone = false;
    StoreTransaction transaction(store->db);
    try {
        transaction.begin();
        // The group's rows are looked up once (again after a deletion); a
        // row or a group deleted meanwhile by another program shows in the
        // statements themselves, which then change nothing.
        if (group != 0 && (!store->rowsKnown || store->group != group)) {
            store->rowsKnown = false;
            store->rows.clear();
            store->rowsOf.bindValue(0, group);
            run(store->rowsOf);
            while (store->rowsOf.next()) {
                const QString rowName = store->rowsOf.value(1).toString();
                if (!store->rows.contains(rowName))
                    store->rows.insert(rowName, store->rowsOf.value(0).toInt());
            }
            store->rowsOf.finish();
            store->group = group;
            store->rowsKnown = true;
        }
        if (group != 0) {
            const int known = store->rows.value(name);
            if (known != 0) {
                store->update.bindValue(0, bytes);
                store->update.bindValue(1, known);
                store->update.bindValue(2, group);
                run(store->update);
                replaced = store->update.numRowsAffected() == 1;
                rowGone = !replaced;
                if (replaced)
                    id = known;
            }
        }
        const auto insertInto = [&](int into) {
            store->insert.bindValue(0, into);
            store->insert.bindValue(1, name);
            store->insert.bindValue(2, bytes);
            store->insert.bindValue(3, into);
            run(store->insert);
            if (store->insert.numRowsAffected() != 1)
                return false;
            id = store->insert.lastInsertId().toInt();
            return true;
        };
        // A deletion may have removed the group as empty meanwhile: a record
        // never goes into a group that does not exist. A new group comes and
        // goes with the record's row.
        if (!replaced && (group == 0 || !insertInto(group))) {
            group = insertHistoryGroup(plcId, version);
            if (!insertInto(group))
                throw DBMSqlError(store->insert.lastError(), store->insert.lastQuery());
        }
        transaction.commit();
    } catch (const DBMSqlError& e) {
        transaction.rollback();
        if (StoreTransaction::isBusy(e.error()))
            return AtOnce::Elsewhere; // nothing was written
        *reason = e.reason();
        *statement = e.statement();
        return AtOnce::Failed;
    }
    if (store->group != group) {
        store->group = group;
        store->rows.clear();
        store->rowsKnown = true;
    }
    store->rows.insert(name, id);
    // A row deleted by another program: the others may have gone too.
    if (rowGone)
        store->rowsKnown = false;
    *groupId = group;
    *row = id;
    return AtOnce::Stored;
}

bool PLCHistoryListDb::addItem(PLCStrHistory* record, int rowId)
{
    Q_UNUSED(rowId)
    if (!record)
        return false;
    if (recordsHeld()) {
        logger()->error(QStringLiteral("A history record came while the history is being deleted; it is not stored."));
        return false;
    }

    QByteArray bytes;
    record->toByteArray(bytes);
    const QString name = record->name();
    const uint plcId = m_owner->dbID();
    const QString version = m_owner->softwareVersion();
    int group = m_groupId;
    int row = 0;
    QString reason;
    QString statement;
    bool failed = false;
    // While the database is free the record is stored at once, here: the
    // write lock is taken at the start or not at all, and once held nothing
    // else waits (WAL). When another connection holds the lock, the
    // statements run on a thread of their own that waits for it up to the
    // busy timeout (a shutdown ends that wait), while this thread serves its
    // events (user input excluded) and the window keeps painting. They touch
    // nothing of this object, which may go meanwhile.
    const AtOnce atOnce = storeWithoutWaiting(&group, plcId, version, name, bytes, &row, &reason, &statement);
    endAtOnceStore(false);
    failed = atOnce == AtOnce::Failed;
    if (atOnce == AtOnce::Elsewhere) {
        forgetStoredRows();
        const QPointer<PLCHistoryListDb> self(this);
        EventLoopWait::runElsewhere([&] {
            StoreTransaction transaction;
            try {
                transaction.beginUnlessShutdown();
                row = storeRecord(&group, plcId, version, name, bytes);
                transaction.commit();
            } catch (const DBMSqlError& e) {
                transaction.rollback();
                failed = true;
                reason = e.reason();
                statement = e.statement();
            }
        });
        if (!self) {
            Log4Qt::Logger::logger("PLCHistoryListDb")
                ->warn(QStringLiteral("The history list went while the record %1 was stored."), name);
            return false;
        }
    }
    if (failed) {
        if (EventLoopWait::shutdownRequested())
            logger()->info(QStringLiteral("Storing the history record %1 was ended by the shutdown: %2"), name, reason);
        else
            logger()->error(QStringLiteral("The history record could not be stored: %1 (%2)"), reason, statement);
        m_owner->setLastError(7);
        return false;
    }
    m_groupId = group;
    return PLCHistoryList::addItem(record, row);
}

// ---- loading -----------------------------------------------------------------------

bool PLCHistoryListDb::loadFromDb()
{
    // A large history takes a while: the window keeps painting throughout
    // (user input waits, a close is deferred). The rows are read on a thread
    // of their own, the query included; this thread decodes them and, after
    // a moment, shows how far the reading is. What the served events do may
    // take the list away with its controller, or end the program.
    EventLoopPacer pacer(PaceMs);
    const QPointer<PLCHistoryListDb> self(this);
    const QString ownVersion = m_owner->softwareVersion();
    const QString plcName = m_owner->name();
    PLCHistoryDbReader reader(m_owner->dbID());
    const auto ended = [&self, &plcName] {
        if (!self) {
            Log4Qt::Logger::logger("PLCHistoryListDb")
                ->warn(QStringLiteral("The history list went while it was read from the database."));
            return true;
        }
        if (EventLoopWait::shutdownRequested()) {
            self->logger()->info(QStringLiteral("Reading the stored history of %1 was ended by the shutdown."),
                                 plcName);
            self->m_owner->setLastError(6);
            return true;
        }
        return false;
    };

    const bool grouped = reader.waitForGroups();
    if (ended())
        return false;
    if (!grouped) {
        logger()->error(QStringLiteral("The stored history could not be read: %1 (%2)"), reader.reason(),
                        reader.statement());
        m_owner->setLastError(7);
        return false;
    }
    const QList<PLCHistoryDbReader::Group> groups = reader.groups();
    LoadProgress progress(this, plcName, reader.total());

    // Each version's records are decoded with that version's file, the
    // owner's own version included; the groups are taken up in order, those
    // without rows too.
    int prepared = 0;
    PLCStrHistory* record = nullptr;
    const auto prepareUpTo = [&](int last) {
        for (; prepared <= last; ++prepared) {
            const PLCHistoryDbReader::Group& group = groups.at(prepared);
            if (group.version == ownVersion)
                m_groupId = group.id;
            PLC* decoder = versionPLC(group.version);
            // The owner's own version is decoded with the owner's file, which
            // it has loaded already.
            if (!decoder && group.version == ownVersion && m_owner->historyTemplate()
                && addVersionPLC(group.version, m_owner))
                decoder = m_owner;
            if (!decoder) {
                auto fresh = std::make_unique<PLC>();
                fresh->setSerialNumber(m_owner->serialNumber());
                fresh->setAuthorization(m_owner->authorization());
                fresh->setLocale(m_owner->locale());
                const bool opened = fresh->openOffline(m_owner->deviceType(), group.version);
                if (ended())
                    return false;
                if (!opened) {
                    logger()->error(QStringLiteral("No definition file decodes the history stored under version %1."),
                                    group.version);
                    m_owner->setLastError(6);
                    return false;
                }
                decoder = fresh.get();
                if (!addVersionPLC(group.version, fresh.release()))
                    return false;
            }
            record = decoder->historyTemplate();
            if (!record) {
                logger()->error(QStringLiteral("The definition file of version %1 has no history record."),
                                group.version);
                m_owner->setLastError(6);
                return false;
            }
        }
        return true;
    };

    m_loading = true;
    m_goneWhileLoading.clear();
    const auto loading = qScopeGuard([&self] {
        if (self) {
            self->m_loading = false;
            self->m_goneWhileLoading.clear();
        }
    });
    int done = 0;
    PLCHistoryDbReader::Slice slice;
    while (reader.next(&slice)) {
        if (ended())
            return false;
        if (!prepareUpTo(slice.group))
            return false;
        for (const PLCHistoryDbReader::Row& row : qAsConst(slice.rows)) {
            // Deleted through another list of the controller after it was
            // read: not listed.
            if (m_goneWhileLoading.contains(row.id))
                continue;
            record->setData(row.value, false);
            if (!PLCHistoryList::addItem(record, row.id))
                return false;
            ++done;
            const int turns = pacer.turns();
            pacer.step();
            if (ended())
                return false;
            if (pacer.turns() != turns)
                progress.report(done);
        }
    }
    if (ended())
        return false;
    if (reader.failed()) {
        logger()->error(QStringLiteral("The stored history could not be read: %1 (%2)"), reader.reason(),
                        reader.statement());
        m_owner->setLastError(7);
        return false;
    }
    return prepareUpTo(groups.size() - 1);
}

// ---- deleting ---------------------------------------------------------------------------

bool PLCHistoryListDb::deleteItems(const QDateTime& before)
{
    // Held until the list follows the database; records read meanwhile wait
    // (holdRecords) instead of waiting for the lock on this thread.
    mutex()->lock();
    holdRecords();
    m_deleting = true;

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

    // The statements may wait for another program's lock: they run on a
    // thread of their own while this one keeps the window painting. They
    // touch nothing of this object, which may go meanwhile.
    QString failure;
    QString reason;
    const QPointer<PLCHistoryListDb> self(this);
    EventLoopWait::runElsewhere([&rows, &failure, &reason] {
        StoreTransaction transaction;
        try {
            transaction.begin();
            deleteRowsAndEmptyGroups(rows);
            transaction.commit();
        } catch (const DBMSqlError& e) {
            failure = e.text();
            reason = e.reason();
            transaction.rollback();
        }
    });
    if (!self)
        return false; // the list went with its controller; its lock with it

    m_deleting = false;
    forgetStoredRows();
    if (!failure.isEmpty()) {
        logger()->error(QStringLiteral("The history of controller %1 could not be deleted: %2"), m_owner->dbID(),
                        reason);
        logger()->debug(failure);
        m_owner->setLastError(7);
        mutex()->unlock();
        releaseRecords();
        applyForeignDeletions();
        return false;
    }

    // Committed: now the list follows, as one run for the views.
    removeItems(doomed);
    if (m_items.isEmpty())
        m_groupId = 0;
    mutex()->unlock();
    releaseRecords();
    applyForeignDeletions();

    // Other lists of the same controller (another tab) follow the database.
    QSet<int> gone;
    for (const QVariant& id : qAsConst(rows))
        gone.insert(id.toInt());
    if (!gone.isEmpty() && m_owner->dbID() != 0) {
        // What the views of one list do on its removals may end another.
        const QSet<PLCHistoryListDb*> lists = liveLists();
        for (PLCHistoryListDb* other : lists) {
            if (other != this && liveLists().contains(other) && other->m_owner
                && other->m_owner->dbID() == m_owner->dbID())
                other->forgetRows(gone);
        }
    }
    return true;
}

void PLCHistoryListDb::deleteRowsAndEmptyGroups(const QVariantList& rows)
{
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
}

// ---- other lists of the same controller -------------------------------------------------

QSet<PLCHistoryListDb*>& PLCHistoryListDb::liveLists()
{
    // GUI thread only, as the lists.
    static QSet<PLCHistoryListDb*> lists;
    return lists;
}

void PLCHistoryListDb::forgetRows(const QSet<int>& rows)
{
    forgetStoredRows();
    if (m_loading)
        m_goneWhileLoading.unite(rows);
    m_foreignDeletions.unite(rows);
    if (!m_deleting)
        applyForeignDeletions();
}

void PLCHistoryListDb::applyForeignDeletions()
{
    if (m_foreignDeletions.isEmpty())
        return;
    const QSet<int> gone = std::move(m_foreignDeletions);
    m_foreignDeletions.clear();

    // An item goes when every row it was read from went; one that keeps a
    // row stays with it.
    QList<int> doomed;
    for (int i = 0; i < m_items.size(); ++i) {
        PLCHistoryItem* item = m_items.at(i);
        QList<int> kept;
        for (int id : qAsConst(item->dbIds)) {
            if (!gone.contains(id))
                kept.append(id);
        }
        if (kept.size() == item->dbIds.size())
            continue;
        if (kept.isEmpty()) {
            doomed.append(i);
            continue;
        }
        item->dbIds = kept;
        if (!kept.contains(item->dbId))
            item->dbId = kept.last();
    }
    if (doomed.isEmpty())
        return;
    QMutexLocker locker(mutex());
    removeItems(doomed);
    if (m_items.isEmpty())
        m_groupId = 0;
}
