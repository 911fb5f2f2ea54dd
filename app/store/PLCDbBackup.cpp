// The controller record's backups: creating one from a connected controller,
// rebuilding a controller offline from one, restoring one into a connected
// controller, deleting backups and history sets, and the lists of backups and
// of stored monitoring runs.

#include "PLCDb.h"

#include "DBJoin.h"
#include "DBMSqlDatabase.h"
#include "DBJoinCondCol.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBValSym.h"
#include "EventLoopWait.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PLCStructure.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPointer>
#include <QVector>

#include <algorithm>

using namespace StoreTables;

namespace {

using QueryConds = QList<const DBQueryCond*>;
using Values = QList<const DBValue*>;

// The serial number of a controller that has none set.
const QString kNoSerialNumber = QStringLiteral("00000000");

// A text as the body of an SQL string literal.
QString sqlLiteralText(QString text)
{
    return text.replace(QLatin1Char('\''), QLatin1String("''"));
}

// PLCBackup joined with its value set and with the set's controller.
struct BackupJoins
{
    DBJoinCondCol onGroup{backupGroup, DBEnum::Equal, groupID};
    DBJoin groupJoin{DBJoin::InnerJoin, tPLCStructGroup, DBCondL() << onGroup};
    DBJoinCondCol onPLC{tPLCStructGroup, groupPLC, DBEnum::Equal, plcID};
    DBJoin plcJoin{DBJoin::InnerJoin, tPLC, DBCondL() << onPLC};

    QList<const DBJoin*> joins() const { return QList<const DBJoin*>() << &groupJoin << &plcJoin; }
};

} // namespace

// ---- creating a backup -----------------------------------------------------------

void PLCDb::setFirstValueWait(FirstValueWait wait)
{
    m_firstValueWait = std::move(wait);
}

bool PLCDb::createBackup(int dataType, bool complete, const QString& name, const QString& description)
{
    QList<PLCStructure*> chosen;
    for (PLCStructure* structure : structures()) {
        if (!complete && !structure->isSelForBackup())
            continue;
        if (int(structure->classType()) != dataType)
            continue;
        chosen.append(structure);
    }

    // Every value is awaited before the write transaction begins: the
    // database stays free for the monitoring recorder and everyone else
    // meanwhile. Asking for all missing values first lets them come in a
    // few batched reads.
    if (isOnline()) {
        for (PLCStructure* structure : qAsConst(chosen)) {
            if (!structure->lastUpdate().isValid())
                structure->setUpdatePriority(PLCStructure::High);
        }
    }
    // The waits serve the thread's events: this controller or its
    // structures may be gone after each.
    const QPointer<PLCDb> self(this);
    QVector<QPointer<PLCStructure>> guarded;
    guarded.reserve(chosen.size());
    for (PLCStructure* structure : qAsConst(chosen))
        guarded.append(structure);
    for (const QPointer<PLCStructure>& structure : qAsConst(guarded)) {
        const bool loaded = structure
            && (m_firstValueWait ? m_firstValueWait(structure, FirstValueTimeoutMs)
                                 : structure->waitForInitialLoading(FirstValueTimeoutMs));
        if (!self)
            return false;
        if (!loaded) {
            if (EventLoopWait::shutdownRequested()) {
                // The program is closing: nothing was written, and nobody is
                // to be asked anything about it.
                logger()->info(QStringLiteral("The backup \"%1\" was ended by the shutdown while it waited for "
                                              "the value of \"%2\"."),
                               name, structure ? structure->name() : QString());
            }
            setLastError(2);
            return false;
        }
    }
    if (std::any_of(guarded.cbegin(), guarded.cend(), [](const QPointer<PLCStructure>& s) { return s.isNull(); })) {
        setLastError(2);
        return false;
    }

    // The values as they are now; the write runs on a thread of its own, so
    // that a lock held by another program does not hold the window, which
    // serves its events meanwhile (user input excluded).
    struct Value
    {
        QString name;
        QByteArray bytes;
    };
    QVector<Value> values;
    values.reserve(chosen.size());
    for (PLCStructure* structure : qAsConst(chosen)) {
        Value value{structure->name(), QByteArray()};
        structure->toByteArray(value.bytes);
        values.append(value);
    }
    const uint owner = m_dbID;
    const QString version = softwareVersion();
    bool failed = false;
    QString failure;
    EventLoopWait::runElsewhere([&] {
        StoreTransaction transaction;
        try {
            transaction.beginUnlessShutdown();
            const int groupId = newValueSet(owner, version);

            DBMSqlQuery backup(tPLCBackup);
            const DBValSym backupNameValue(backupName, name);
            const DBValSym backupDescriptionValue(backupDescription, description);
            const DBValSym backupTime(backupDateTime, QDateTime::currentDateTime());
            const DBValSym backupClass(backupDataType, dataType);
            const DBValSym backupKind(backupType, complete ? QStringLiteral("F") : QStringLiteral("P"));
            const DBValSym backupSet(backupGroup, groupId);
            backup.newRecWithIdentity(Values() << &backupNameValue << &backupDescriptionValue << &backupTime
                                               << &backupClass << &backupKind << &backupSet);

            // As saveStructValue stores them: new rows without time.
            const DBValSym noTime(structDateTime, QVariant());
            const DBValSym rowGroup(structGroup, groupId);
            for (const Value& value : qAsConst(values)) {
                DBMSqlQuery row(tPLCStruct);
                const DBValSym rowName(structName, value.name);
                const DBValSym rowValue(structValue, value.bytes);
                row.newRecWithIdentity(Values() << &rowGroup << &rowName << &rowValue << &noTime);
            }
            transaction.commit();
        } catch (const DBMSqlError& e) {
            transaction.rollback();
            logger()->error(e.text());
            failed = true;
            failure = e.reason();
        }
    });
    if (failed) {
        if (EventLoopWait::shutdownRequested())
            logger()->info(QStringLiteral("The backup \"%1\" was ended by the shutdown: %2"), name, failure);
        else
            logger()->warn(QStringLiteral("The backup \"%1\" was not stored: %2"), name, failure);
        if (self)
            setLastError(7);
        return false;
    }
    return true;
}

// ---- loading a backup ------------------------------------------------------------

bool PLCDb::loadFromBackup(int backupId, Enums::Authorizations authorization, const QString* password)
{
    clear();
    int groupId = 0;
    uint plcId = 0;
    try {
        DBMSqlQuery query(tPLCBackup);
        const BackupJoins joins;
        const DBQCSym id(backupID, DBEnum::Equal, backupId);
        query.loadSortedQueryMJ(QString(), 1, joins.joins(), QList<uint>(), DBCondL() << id);
        // Without a row the device type stays empty and no definition file
        // is found below.
        if (query.next()) {
            const uint row = uint(query.at());
            setDeviceType(query.getString(tPLC, row, plcDeviceType));
            setSerialNumber(query.getString(tPLC, row, plcSerialNumber));
            setSoftwareVersion(query.getString(tPLCStructGroup, row, groupVersionSW));
            groupId = query.getInt(tPLCStructGroup, row, groupID);
            plcId = query.getUInt(tPLCStructGroup, row, groupPLC);
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        clear();
        setLastError(7);
        return false;
    }

    createLists();
    if (!loadDefFile()) {
        logger()->error(QStringLiteral("The definitional file is inaccessible. (PLC version: %1)"), softwareVersion());
        setLastError(1);
        return false;
    }

    try {
        DBMSqlQuery values(tPLCStruct);
        values.loadQuery(QueryConds() << DBQCSym(structGroup, DBEnum::Equal, groupId));
        while (values.next()) {
            const uint row = uint(values.at());
            // Names this definition file does not know are left out.
            if (PLCStructure* structure = structureByName(values.getString(row, structName)))
                structure->setData(values.getByteArray(row, structValue), false);
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        clear();
        setLastError(7);
        return false;
    }

    if (password) {
        if (!checkPassword(authorization, *password)) {
            clear();
            setLastError(3);
            return false;
        }
        setPassword(*password);
    }
    setAuthorization(authorization);
    setDbID(plcId);
    emit isInitChanged(isInit());
    return true;
}

// ---- restoring a backup ----------------------------------------------------------

bool PLCDb::restoreBackup(int backupId, QList<PLCStructure*>& restored, int* skipped)
{
    restored.clear();
    int left = 0;
    if (skipped)
        *skipped = 0;
    if (!isInit())
        return false;

    bool complete = false;
    int dataType = 0;
    try {
        DBMSqlQuery backup(tPLCBackup);
        if (!backup.find(DBCondL() << DBQCSym(backupID, DBEnum::Equal, backupId)))
            return false;
        complete = backup.getString(backupType) == QLatin1String("F");
        dataType = backup.getInt(backupDataType);
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
        return false;
    }

    PLCDb source;
    if (!source.loadFromBackup(backupId, Enums::aut_None, nullptr)) {
        // The caller shows why: the definition file of the backup's version
        // or the database.
        if (source.lastError() != 0)
            setLastError(source.lastError());
        return false;
    }

    // The controller the backup was taken from: its backed-up serial-number
    // parameter, or its register entry when the backup holds none.
    QString backupSerial = source.serialNumber();
    if (source.structureNamesByContent().contains(Enums::ContentSerialNumber)) {
        PLCStrParam* serial = source.paramByContent(Enums::ContentSerialNumber);
        if (serial && serial->lastUpdate().isValid())
            backupSerial = serial->value().toString();
    }
    if (complete && serialNumber() != kNoSerialNumber && serialNumber() != backupSerial) {
        logger()->error(QStringLiteral("Serial numbers do not match. (%1, %2)"), serialNumber(), backupSerial);
        setLastError(8);
        return false;
    }

    for (PLCStructure* stored : source.structures()) {
        if (int(stored->classType()) != dataType || !stored->lastUpdate().isValid())
            continue;
        PLCStrState* target = stateByName(stored->name());
        ++left;
        if (!target || target->type() != stored->type())
            continue;
        if (target->size() != stored->size()) {
            // Another definition-file version lays the bytes out otherwise.
            logger()->warn(QStringLiteral("The structure \"%1\" has %2 bytes in the backup and %3 in the controller; "
                                          "it is not restored."),
                           stored->name(), stored->size(), target->size());
            continue;
        }
        // A partial backup restores what this user may see and so edit: the
        // level the definition file gives the structure, or where it gives
        // none, the structure's own "AUTH" item (Factory without one).
        if (!complete) {
            const Enums::Authorizations required = target->dfAuthorization() != Enums::aut_None
                                                       ? target->dfAuthorization()
                                                       : target->authorisation();
            if (authorization() < required) {
                logger()->info(QStringLiteral("The structure \"%1\" needs level %2 and is not restored.")
                                   .arg(stored->name())
                                   .arg(int(required)));
                continue;
            }
        }

        // Held against the updater: a read landing between the new value
        // and the write mark would put the controller's value back and
        // have it written. A user's edit waiting to be written gives way
        // to the backup.
        {
            QMutexLocker lock(target->requestLock());
            target->setWritePending(false);
            target->setData(stored->initialData(), false);
            target->setWritePending(true);
        }
        restored.append(target);
        --left;
    }
    if (skipped)
        *skipped = left;
    return true;
}

void PLCDb::releaseRestored(PLCStructure* structure)
{
    if (!structure)
        return;
    {
        QMutexLocker lock(structure->requestLock());
        structure->setWritePending(false);
    }
    PLC* owner = structure->plc();
    if (owner && owner->isOnline())
        structure->setUpdatePriority(PLCStructure::High);
}

// ---- deleting --------------------------------------------------------------------

bool PLCDb::deleteBackups(const QList<int>& ids)
{
    return deleteValueSetsElsewhere(tPLCBackup, backupGroup, ids);
}

bool PLCDb::deleteHistories(const QList<int>& ids)
{
    return deleteValueSetsElsewhere(tPLCHistory, historyGroup, ids);
}

bool PLCDb::deleteValueSetsElsewhere(uint ownerTable, uint groupColumn, const QList<int>& ids)
{
    if (ids.isEmpty())
        return true;
    // A lock held by another program holds the deleting thread, not the
    // window: it serves its events meanwhile (user input excluded), which
    // may delete this record.
    const QPointer<PLCDb> self(this);
    bool failed = false;
    QString failure;
    EventLoopWait::runElsewhere([&] {
        StoreTransaction transaction;
        try {
            transaction.beginUnlessShutdown();
            removeValueSets(ownerTable, groupColumn, ids);
            transaction.commit();
        } catch (const DBMSqlError& e) {
            transaction.rollback();
            logger()->error(e.text());
            failed = true;
            failure = e.reason();
        }
    });
    if (!failed)
        return true;
    if (EventLoopWait::shutdownRequested())
        logger()->info(QStringLiteral("Deleting %1 stored sets was ended by the shutdown: %2"), ids.size(), failure);
    else
        logger()->warn(QStringLiteral("Deleting %1 stored sets failed: %2"), ids.size(), failure);
    if (self)
        setLastError(7);
    return false;
}

// ---- lists -----------------------------------------------------------------------

bool PLCDb::loadBackupList(const QString& deviceType, const QString& serialNumber, int dataType, DBMSqlQuery& query)
{
    try {
        query.init(tPLCBackup, false, QString(), true);
        const auto col = [&query](uint table, uint column) { return query.getDBMColCode(table, column, true, true); };
        // The kind label is made in the query, in the language of the moment.
        const QString columns = col(tPLC, plcName) + QStringLiteral(", ") + col(tPLC, plcSerialNumber)
                              + QStringLiteral(", ") + col(tPLCBackup, backupName) + QStringLiteral(", CASE WHEN ")
                              + col(tPLCBackup, backupType) + QStringLiteral(" = 'F' THEN '")
                              + sqlLiteralText(tr("Kompletní")) + QStringLiteral("' ELSE '")
                              + sqlLiteralText(tr("Částečná")) + QStringLiteral("' END, ")
                              + col(tPLCBackup, backupDateTime) + QStringLiteral(", ")
                              + col(tPLCBackup, backupDescription) + QStringLiteral(", ")
                              + col(tPLCBackup, backupID);
        const BackupJoins joins;
        const DBQCSym ofClass(backupDataType, DBEnum::Equal, dataType);
        const DBQCSym ofType(tPLC, plcDeviceType, DBEnum::Equal, deviceType, DBEnum::And, 0, 0);
        const DBQCSym ofController(tPLC, plcSerialNumber, DBEnum::Equal, serialNumber, DBEnum::And, 0, 0);
        DBCondL conditions = DBCondL() << ofClass << ofType;
        // A controller without serial number sees the backups of every
        // controller of its type.
        if (serialNumber != kNoSerialNumber)
            conditions.append(&ofController);
        query.loadSortedQueryMJ(columns, 0, joins.joins(), QList<uint>(), conditions);
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        return false;
    }
    return true;
}

bool PLCDb::loadMonitoringList(DBMSqlQuery& query)
{
    try {
        query.init(tPLCMonitoring, false, QString(), true);
        const auto col = [&query](uint table, uint column) { return query.getDBMColCode(table, column, true, true); };
        // The first and the last value time of the run, NULL without values.
        const QString valueTime = QStringLiteral("(SELECT ") + query.prepareSelect(tPLCStruct, {structDateTime})
                                + QStringLiteral(" FROM [") + query.getDBMTableCode(tPLCStruct)
                                + QStringLiteral("] WHERE ") + col(tPLCStruct, structGroup) + QStringLiteral(" = ")
                                + col(tPLCStructGroup, groupID) + QStringLiteral(" ORDER BY ")
                                + col(tPLCStruct, structDateTime);
        const QString columns = valueTime + QStringLiteral(" ASC LIMIT 1), ") + valueTime
                              + QStringLiteral(" DESC LIMIT 1), ") + col(tPLCMonitoring, monitoringName)
                              + QStringLiteral(", ") + col(tPLCMonitoring, monitoringDescription)
                              + QStringLiteral(", ") + col(tPLCMonitoring, monitoringID);

        const DBJoinCondCol onGroup(monitoringGroup, DBEnum::Equal, groupID);
        const DBJoin groupJoin(DBJoin::InnerJoin, tPLCStructGroup, DBCondL() << onGroup);
        const DBQCSym ofController(tPLCStructGroup, groupPLC, DBEnum::Equal, m_dbID, DBEnum::And, 0, 0);
        // The run being recorded is not a stored one yet for the list.
        const int recording = m_activeMonitoring ? m_activeMonitoring->dbId() : 0;
        const DBQCSym notRecording(monitoringID, DBEnum::NotEqual, recording);
        DBCondL conditions = DBCondL() << ofController;
        if (recording > 0)
            conditions.append(&notRecording);
        query.loadSortedQueryMJ(columns, 0, QList<const DBJoin*>() << &groupJoin, QList<uint>(), conditions);
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        return false;
    }
    return true;
}
