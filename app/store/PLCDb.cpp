/*
 * Ties a controller object to its row in the local database. A connect reaches the controller
 * through PLC, then finds or creates the row and lists the stored history; an offline load goes
 * from the row to the definition file and then to the history. The register id links the object to
 * its row and to the value sets that are deleted with it. Operations on the register catch
 * database errors themselves, while the static helpers that save values let them pass, so that the
 * caller's own transaction can be rolled back.
 */
#include "PLCDb.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBSortCond.h"
#include "DBValSym.h"
#include "PLCHistoryListDb.h"
#include "PLCStructure.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QSqlDatabase>
#include <QSqlError>

using namespace StoreTables;

namespace {

using QueryConds = QList<const DBQueryCond*>;
using Values = QList<const DBValue*>;

// A text column value, or NULL for an invalid variant.
QVariant orNull(bool keep, const QString& text)
{
    // With `keep` false the column is written as NULL, so connecting without remembering also
    // removes a password kept by an earlier connect.
    return keep ? QVariant(text) : QVariant();
}

// The locale of a stored LastLanguage. Qt reads any text it does not know
// as the "C" locale, whose BCP 47 name is "en": such a text names no
// language at all.
bool storedLocale(const QString& text, QLocale* locale)
{
    *locale = QLocale(text);
    // `*locale` is overwritten even when the result is false, so callers use it only after true.
    return locale->language() != QLocale::C;
}

} // namespace

PLCDb::PLCDb(QObject* parent)
    : PLC(parent)
{
}

PLCDb::PLCDb(uint dbId)
    : PLC(nullptr)
    , m_dbID(dbId)
{
}

// The active monitoring is not copied: it has one owner, which deletes it, and a second pointer to
// it would lead to a double delete.
PLCDb::PLCDb(const PLCDb& other)
    : PLC(other)
    , m_dbID(other.m_dbID)
{
}

PLCDb::~PLCDb()
{
    // Announced while the object is still a PLCDb; PLC's destructor then
    // stays silent.
    if (!m_beforeDestroyEmitted) {
        m_beforeDestroyEmitted = true;
        emit beforeDestroy(this);
    }
    // Deleted directly, not through deleteActiveMonitoringNow(), so no activeMonitoringChanged()
    // goes out from an object being destroyed. The qualified PLC::clear() below keeps the override
    // from running for the same reason.
    delete m_activeMonitoring;
    m_activeMonitoring = nullptr;
    PLC::clear();
}

// ---- overrides -----------------------------------------------------------------

void PLCDb::applyLocale(const QLocale& locale)
{
    // The locale is taken before the database is touched, so a failed update leaves the new
    // language in use and only the stored one behind.
    PLC::applyLocale(locale);
    try {
        // Only a registered controller keeps its language.
        DBMSqlQuery query(tPLC);
        const DBQCSym serial(plcSerialNumber, DBEnum::Equal, serialNumber());
        const DBQCSym type(plcDeviceType, DBEnum::Equal, deviceType());
        query.updateQuery(DBValSym(plcLastLanguage, languageTag(locale)), QueryConds() << serial << type);
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
    }
}

bool PLCDb::hasDb() const
{
    return true;
}

void PLCDb::clear()
{
    // The monitoring goes while the controller's data still exist; PLC::clear() removes them
    // afterwards. The register id is not reset here.
    deleteActiveMonitoringNow();
    PLC::clear();
}

PLCHistoryList* PLCDb::createHistoryList()
{
    return new PLCHistoryListDb(this);
}

// ---- properties ----------------------------------------------------------------

uint PLCDb::dbID() const
{
    return m_dbID;
}

void PLCDb::setDbID(uint dbID)
{
    if (m_dbID == dbID)
        return;
    // Stored before the signal, so listeners that call dbID() get the new id. Setting the same id
    // again stays silent.
    m_dbID = dbID;
    emit dbIDChanged(dbID);
}

PLCMonitoringDb* PLCDb::activeMonitoring() const
{
    return m_activeMonitoring;
}

void PLCDb::setActiveMonitoring(PLCMonitoringDb* monitoring)
{
    if (m_activeMonitoring == monitoring)
        return;
    // Ownership passes to this object here. The pointer it replaces is simply dropped, so a caller
    // must delete the old monitoring itself or use deleteActiveMonitoringNow().
    m_activeMonitoring = monitoring;
    emit activeMonitoringChanged(monitoring);
}

void PLCDb::deleteActiveMonitoringNow()
{
    // Announced as gone before it is deleted, so that nobody follows the
    // pointer while the monitoring is being torn down.
    PLCMonitoringDb* monitoring = m_activeMonitoring;
    if (!monitoring)
        return;
    setActiveMonitoring(nullptr);
    delete monitoring;
}

QString PLCDb::languageTag(const QLocale& locale)
{
    // QLocale::name() gives "cs_CZ", stored as "cs-CZ". The C locale gives "C", which
    // storedLocale() later rejects as naming no language.
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// ---- connecting and the register -----------------------------------------------

bool PLCDb::connectEpsNet(Enums::Authorizations authorization, const QString& password, const QString& ip,
                          ushort port, int timeoutMs, bool rememberPassword, bool offerForConnect)
{
    // connectPLC() goes through a relay client when the controller holds
    // one; a client left by an earlier relay connection must not carry a
    // direct one.
    if (route())
        clear();
    // registerPLC() finds the row by serialNumber() and deviceType(), so it may run only once the
    // connect has succeeded.
    if (!connectPLC(authorization, password, ip, port, timeoutMs))
        return false;
    // The three relay values stay invalid and are written as NULL, so a direct connect clears the
    // relay columns left by an earlier relay connect.
    ConnectionValues values;
    values.connType = Enums::ConnectionUDP;
    values.ip = ip;
    values.port = port;
    values.authorization = authorization;
    values.password = orNull(rememberPassword, password);
    values.offerForConnect = offerForConnect;
    return registerPLC(values);
}

bool PLCDb::connectTecoRoute(const QString& url, const QString& user, const QString& userPassword,
                             const QString& plcName, Enums::Authorizations authorization, const QString& password,
                             bool rememberPasswords, bool offerForConnect)
{
    if (!connectPLCByTecoRoute(url, user, userPassword, plcName, authorization, password))
        return false;
    ConnectionValues values;
    values.connType = Enums::ConnectionTecoRoute;
    values.server = url;
    values.routeUser = user;
    values.routePassword = orNull(rememberPasswords, userPassword);
    // A relay connection has no address of its own to store, so this fixed text and port 0 fill
    // the two columns; the connection type tells the two kinds of row apart.
    values.ip = QStringLiteral("TecoRoute");
    values.port = 0;
    values.authorization = authorization;
    values.password = orNull(rememberPasswords, password);
    values.offerForConnect = offerForConnect;
    return registerPLC(values);
}

bool PLCDb::registerPLC(const ConnectionValues& v)
{
    try {
        DBMSqlQuery query(tPLC);
        const DBQCSym serial(plcSerialNumber, DBEnum::Equal, serialNumber());
        const DBQCSym type(plcDeviceType, DBEnum::Equal, deviceType());
        // Serial number and device type together identify the controller, so a new address or name
        // updates its existing row instead of adding another.
        const bool found = query.find(DBCondL() << serial << type);

        // The stored language counts only when the definition file offers
        // it. The file keys its languages by the short BCP 47 name ("cs"),
        // the register keeps language and region ("cs-CZ").
        QLocale stored;
        if (found && storedLocale(query.getString(plcLastLanguage), &stored)
            && languages().contains(stored.bcp47Name()))
            setLocale(stored);

        const DBValSym connType(plcConnectionType, int(v.connType));
        const DBValSym server(plcTecoRouteServer, v.server);
        const DBValSym routeUser(plcLastTecoRouteUser, v.routeUser);
        const DBValSym routePassword(plcLastTecoRoutePsw, v.routePassword);
        const DBValSym name(plcName, this->name());
        const DBValSym version(plcVersionSW, softwareVersion());
        const DBValSym serialValue(plcSerialNumber, serialNumber());
        const DBValSym typeValue(plcDeviceType, deviceType());
        const DBValSym ip(plcIP, v.ip);
        const DBValSym port(plcPort, int(v.port));
        const DBValSym user(plcLastUser, int(v.authorization));
        const DBValSym password(plcLastPassword, v.password);
        // loadPLCList() sorts by this column, so each successful registration moves the controller
        // to the top of the list.
        const DBValSym update(plcLastUpdate, QDateTime::currentDateTime());
        // Must come after the setLocale() above: locale() is then the stored language if it was
        // accepted, otherwise the one in use, which replaces the stored text.
        const DBValSym language(plcLastLanguage, languageTag(locale()));
        const DBValSym offer(plcOfferForConnect, v.offerForConnect ? 1 : 0);
        const Values values = Values() << connType << server << routeUser << routePassword << name << version
                                       << serialValue << typeValue << ip << port << user << password << update
                                       << language << offer;
        if (found) {
            // The id is read while the query still stands on the row that find() reached, before
            // the same query object is used for the update.
            setDbID(query.getUInt(plcID));
            query.updateQuery(values, QueryConds() << serial << type);
        } else {
            setDbID(uint(query.newRecWithIdentity(values)));
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
        return false;
    }
    // Must stay the last step: listing the history serves events, and this object may be deleted
    // meanwhile, so no member may be touched afterwards.
    return reloadHistory();
}

bool PLCDb::reloadHistory()
{
    auto* list = qobject_cast<PLCHistoryListDb*>(historyList());
    // A list that is not a PLCHistoryListDb, or no list at all, has nothing to load and counts as
    // success.
    return !list || list->loadFromDb();
}

bool PLCDb::loadFromDb(int id)
{
    // Runs before the lookup, so an unknown id still leaves the object emptied and without its
    // monitoring.
    clear();
    try {
        DBMSqlQuery query(tPLC);
        if (!query.find(DBCondL() << DBQCSym(plcID, DBEnum::Equal, id))) {
            setLastError(1);
            return false;
        }
        setDbID(uint(id));
        const auto connType = Enums::ConnectionTypes(query.getInt(plcConnectionType));
        setConnType(connType);
        // The relay values are read only for this connection type; for a direct connection the
        // three setters are not called.
        if (connType == Enums::ConnectionTecoRoute) {
            setUrl(query.getString(plcTecoRouteServer));
            setUser(query.getString(plcLastTecoRouteUser));
            setUserPassword(query.getString(plcLastTecoRoutePsw));
        }
        setSoftwareVersion(query.getString(plcVersionSW));
        setName(query.getString(plcName));
        setIp(query.getString(plcIP));
        setPort(ushort(query.getUInt(plcPort)));
        setSerialNumber(query.getString(plcSerialNumber));
        setDeviceType(query.getString(plcDeviceType));
        setPassword(query.getString(plcLastPassword));
        setAuthorization(Enums::Authorizations(query.getInt(plcLastUser)));
        // Unlike in registerPLC(), the language is not compared with languages(), because the
        // definition file is loaded only further down.
        QLocale stored;
        if (storedLocale(query.getString(plcLastLanguage), &stored))
            setLocale(stored);
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
        return false;
    }

    createLists();
    // Error 1 also stands for a missing register row; the log entry with the version is written
    // only in this case.
    if (!loadDefFile()) {
        logger()->error(QStringLiteral("The definitional file is inaccessible. (PLC version: %1)"), softwareVersion());
        setLastError(1);
        return false;
    }
    // Returns at once without setting an error or reading a member, since the record may have been
    // deleted while the history was being listed.
    if (!reloadHistory())
        return false;
    emit isInitChanged(isInit());
    return true;
}

bool PLCDb::loadPLCList(DBMSqlQuery& query, bool offeredOnly)
{
    try {
        query.init(tPLC, false, QString(), true);
        // The condition list keeps the addresses of these two objects, so both are declared at
        // this level and live until loadSortedQuery() has run.
        const DBQCSym offered(plcOfferForConnect, DBEnum::Equal, 1);
        const DBSortCond newestFirst(plcLastUpdate, DBSortCond::Descending);
        DBCondL conditions;
        if (offeredOnly)
            conditions.append(&offered);
        // The sort condition is appended in both cases. With `offeredOnly` the list holds two
        // entries, the filter and the order; without it, only the order.
        conditions.append(&newestFirst);
        query.loadSortedQuery(conditions);
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        return false;
    }
    return true;
}

bool PLCDb::setOfferForConnect(int id, bool offer)
{
    try {
        DBMSqlQuery query(tPLC);
        query.updateQuery(DBValSym(plcOfferForConnect, offer ? 1 : 0),
                          QueryConds() << DBQCSym(plcID, DBEnum::Equal, id));
    } catch (const DBMSqlError& e) {
        // There is no object here to carry lastError(), so a failure shows only in the log and the
        // result.
        logger()->error(e.text());
        return false;
    }
    return true;
}

bool PLCDb::deletePLC()
{
    StoreTransaction transaction;
    try {
        // Inside the try block, so that a failure to begin is logged and reported like one of the
        // deletes.
        transaction.begin();
        DBMSqlQuery plc(tPLC);
        plc.deleteRec(QueryConds() << DBQCSym(plcID, DBEnum::Equal, m_dbID));

        DBMSqlQuery groups(tPLCStructGroup);
        // The ids of the value sets are collected into a list first, and a separate query object
        // then deletes them, so the loop never walks a result that is being changed.
        groups.loadQuery(QueryConds() << DBQCSym(groupPLC, DBEnum::Equal, m_dbID));
        QVariantList ids;
        while (groups.next())
            ids << groups.getInt(uint(groups.at()), groupID);

        // Backups, monitorings, history and their values go with their
        // value sets through the model's relations.
        DBMSqlQuery sets(tPLCStructGroup);
        sets.deleteRecCascade(groupID, QueryConds() << DBQCSym(groupID, DBEnum::In, ids));

        // Up to this point nothing is final: if deleting the value sets fails, the rollback brings
        // the register row back too.
        transaction.commit();
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        transaction.rollback();
        setLastError(7);
        return false;
    }
    return true;
}

int PLCDb::saveStructValue(PLCStructure* structure, int groupId, bool replace, bool withTime,
                           const QDateTime& time)
{
    // Stays null without `withTime`, and `time` is then ignored. With it, an invalid `time` is
    // replaced by the current one, so the row does get a time.
    QVariant stamp;
    if (withTime)
        stamp = time.isValid() ? time : QDateTime::currentDateTime();
    QByteArray bytes;
    structure->toByteArray(bytes);
    return saveStructBytes(structure->name(), bytes, groupId, replace, stamp);
}

int PLCDb::newValueSet(qint64 plcId, const QVariant& version)
{
    DBMSqlQuery group(tPLCStructGroup);
    const DBValSym owner(groupPLC, plcId);
    const DBValSym versionValue(groupVersionSW, version);
    // The returned id is what saveStructValue() and saveStructBytes() expect as `groupId`, so the
    // set has to be created before its values.
    return group.newRecWithIdentity(Values() << owner << versionValue);
}

int PLCDb::saveStructBytes(const QString& name, const QByteArray& bytes, int groupId, bool replace,
                           const QVariant& stamp)
{
    DBMSqlQuery query(tPLCStruct);
    const DBQCSym byName(structName, DBEnum::Equal, name);
    const DBQCSym group(structGroup, DBEnum::Equal, groupId);
    const DBValSym value(structValue, bytes);
    const DBValSym dateTime(structDateTime, stamp);
    // Without `replace` no lookup is made and a row is always added, so one set can hold several
    // rows of the same name, for instance with different times.
    if (replace && query.find(DBCondL() << byName << group)) {
        // An overwritten row keeps its id, so the caller gets the id of the existing row and not a
        // new one.
        const int id = query.getInt(structID);
        query.updateQuery(Values() << value << dateTime, QueryConds() << byName << group);
        return id;
    }
    const DBValSym groupValue(structGroup, groupId);
    const DBValSym nameValue(structName, name);
    return query.newRecWithIdentity(Values() << groupValue << nameValue << value << dateTime);
}
