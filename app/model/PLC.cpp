/*
 * Holds the model of one controller: its connection settings, the lists, menu and history built
 * from a definition file, and the request queues that feed its updater. Reads wait in one of four
 * priority lists and can climb with age; writes wait in a list of their own. A structure taken
 * from a queue comes back with its request lock held. Two mutexes guard the queues, the write
 * mutex first where both are needed. Teardown goes offline first, which closes the queues, and
 * ends the updater before deleting the manager and the structures it works with.
 */
#include "PLC.h"

#include "LocalClock.h"
#include "PLCEnumItem.h"
#include "PLCItem.h"
#include "PLCMenuItem.h"
#include "PLCParamStateList.h"
#include "PLCStrHistory.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PLCStructureItem.h"
#include "PLCUnitItem.h"
#include "PLCUpdateScheduler.h"
#include "PLCUpdater.h"
#include "SEHThread.h"
#include "TEpsNetManager.h"
#include "TecoRouteComm.h"

#include "EventLoopWait.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <QQueue>
#include <QTimer>

#include <algorithm>

namespace {

const char* const kDefaultLocale = "cs-CZ";

// Takes a plain QObject because forgetStructure() may get its pointer from sender(), and compares
// nothing but addresses, so the structure itself isn't looked into.
void removeAll(QList<PLCStructure*>& list, const QObject* structure)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [structure](PLCStructure* s) { return static_cast<QObject*>(s) == structure; }),
               list.end());
}

// The property types that are spelt as typedefs are known to the meta-type
// system under those names.
void registerPropertyTypes()
{
    // The static initializer runs the registration once per process, at the first construction,
    // even if two threads construct controllers at the same time.
    static const bool registered = [] {
        qRegisterMetaType<PLC::ContentTypesHash>("ContentTypesHash");
        qRegisterMetaType<QStringMap>("QStringMap");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

PLC::PLC(QObject* parent)
    : QObject(parent)
    , m_locale(QLatin1String(kDefaultLocale))
    , m_languageKey(PLCItem::languageKey(m_locale))
{
    registerPropertyTypes();
    // The timer has to exist before clear(), which stops it without a null check.
    m_realTimeTimer = new QTimer(this);
    m_updateScheduler = new PLCUpdateScheduler(this);
    PLC::clear();
}

// Copies the identity and connection settings only: menu, structures, languages, units and locale
// don't come along. The copy has no parent, so whoever makes it must delete it or hand it over,
// for example to setCompareToPLC().
PLC::PLC(const PLC& other)
    : QObject(nullptr)
    , m_locale(QLatin1String(kDefaultLocale))
    , m_languageKey(PLCItem::languageKey(m_locale))
{
    registerPropertyTypes();
    m_realTimeTimer = new QTimer(this);
    m_updateScheduler = new PLCUpdateScheduler(this);
    PLC::clear();
    // These assignments must follow clear(), which resets most of the same fields. They go
    // straight to the members, as nobody can be connected to the new object yet.
    m_deviceType = other.m_deviceType;
    m_ip = other.m_ip;
    m_port = other.m_port;
    m_authorization = other.m_authorization;
    m_name = other.m_name;
    m_serialNumber = other.m_serialNumber;
    m_password = other.m_password;
    m_connType = other.m_connType;
    m_url = other.m_url;
    m_user = other.m_user;
    m_userPassword = other.m_userPassword;
}

PLC::~PLC()
{
    // Receivers are told while the menu and structures still exist. The flag also tells
    // stopCommunication() not to serve events if it is called from now on.
    if (!m_beforeDestroyEmitted) {
        m_beforeDestroyEmitted = true;
        emit beforeDestroy(this);
    }
    PLC::clear();
    // Unit items and the clock timer go with the object as its children.
}

// ---- properties ---------------------------------------------------------------

void PLC::applyLocale(const QLocale& locale)
{
    // The compared controllers get the same locale, and pass it on to any they compare with
    // themselves. The epoch steps even if the locale was already set.
    setLocale(locale);
    // Values are compared as shown, which the locale decides.
    ++m_compareEpoch;
    if (m_compareToPLCParams)
        m_compareToPLCParams->applyLocale(locale);
    if (m_compareToPLCState)
        m_compareToPLCState->applyLocale(locale);
    if (m_historyList)
        m_historyList->retranslate(locale);
}

bool PLC::isOnline() const
{
    return m_isOnline.load();
}

void PLC::setIsOnline(bool online)
{
    if (m_isOnline.load() == online)
        return;
    // The new value is stored before the signal, so a slot that asks isOnline() gets the state it
    // is told of. The queue functions read this flag without taking a mutex, which is why it is
    // accessed through load() and store().
    m_isOnline.store(online);
    emit isOnlineChanged(online);
}

QString PLC::deviceType() const
{
    return m_deviceType;
}

void PLC::setDeviceType(const QString& deviceType)
{
    // The setters here share this pattern: an equal value returns early, so two objects that
    // follow each other's signals come to rest, and the member is set before the signal goes out.
    if (m_deviceType == deviceType)
        return;
    m_deviceType = deviceType;
    emit deviceTypeChanged(deviceType);
}

QString PLC::ip() const
{
    return m_ip;
}

void PLC::setIp(const QString& ip)
{
    if (m_ip == ip)
        return;
    m_ip = ip;
    emit ipChanged(ip);
}

ushort PLC::port() const
{
    return m_port;
}

void PLC::setPort(ushort port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit portChanged(port);
}

Enums::Authorizations PLC::authorization() const
{
    return m_authorization;
}

void PLC::setAuthorization(Enums::Authorizations authorization)
{
    if (m_authorization == authorization)
        return;
    m_authorization = authorization;
    // The epoch steps when something that comparisons depend on changes: the locale, the
    // authorization or a compared controller. A result kept under an older number is out of date.
    ++m_compareEpoch;
    emit authorizationChanged(authorization);
}

QString PLC::name() const
{
    return m_name;
}

void PLC::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged(name);
}

QString PLC::serialNumber() const
{
    return m_serialNumber;
}

void PLC::setSerialNumber(const QString& serialNumber)
{
    if (m_serialNumber == serialNumber)
        return;
    m_serialNumber = serialNumber;
    emit serialNumberChanged(serialNumber);
}

QString PLC::password() const
{
    return m_password;
}

void PLC::setPassword(const QString& password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged(password);
}

QString PLC::softwareVersion() const
{
    return m_softwareVersion;
}

void PLC::setSoftwareVersion(const QString& softwareVersion)
{
    if (m_softwareVersion == softwareVersion)
        return;
    m_softwareVersion = softwareVersion;
    emit softwareVersionChanged(softwareVersion);
}

int PLC::lastError() const
{
    return m_lastError;
}

void PLC::setLastError(int error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged(error);
}

PLC* PLC::compareToPLCParams() const
{
    return m_compareToPLCParams;
}

void PLC::setCompareToPLCParams(PLC* plc)
{
    if (m_compareToPLCParams == plc)
        return;
    // Swaps the pointer alone; deleting the former controller is done by setCompareToPLC() and
    // clear(), not here. The controller set here is deleted by clear() if it is still held then.
    m_compareToPLCParams = plc;
    ++m_compareEpoch;
    emit compareToPLCParamsChanged(plc);
}

PLC* PLC::compareToPLCState() const
{
    return m_compareToPLCState;
}

void PLC::setCompareToPLCState(PLC* plc)
{
    if (m_compareToPLCState == plc)
        return;
    m_compareToPLCState = plc;
    ++m_compareEpoch;
    emit compareToPLCStateChanged(plc);
}

PLC::ContentTypesHash PLC::structureNamesByContent() const
{
    return m_structureNamesByContent;
}

QDateTime PLC::realTime() const
{
    return m_realTime;
}

void PLC::setRealTime(const QDateTime& realTime)
{
    if (m_realTime == realTime)
        return;
    m_realTime = realTime;
    emit realTimeChanged(realTime);
}

QStringMap PLC::languages() const
{
    return m_languages;
}

QLocale PLC::locale() const
{
    QMutexLocker locker(&m_localeLock);
    return m_locale;
}

void PLC::setLocale(const QLocale& locale)
{
    {
        QMutexLocker locker(&m_localeLock);
        if (m_locale == locale)
            return;
        m_locale = locale;
        // The key is derived from the locale, so both change under one lock and can't be seen half
        // updated.
        m_languageKey = PLCItem::languageKey(locale);
    }
    // Sent after the inner block has released the mutex, because a directly connected slot may
    // well call locale() or languageKey(), which lock it themselves.
    emit localeChanged(locale);
}

QString PLC::languageKey() const
{
    QMutexLocker locker(&m_localeLock);
    return m_languageKey;
}

Enums::ConnectionTypes PLC::connType() const
{
    return m_connType;
}

void PLC::setConnType(Enums::ConnectionTypes connType)
{
    if (m_connType == connType)
        return;
    m_connType = connType;
    emit connTypeChanged(connType);
}

QString PLC::url() const
{
    return m_url;
}

void PLC::setUrl(const QString& url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged(url);
}

QString PLC::user() const
{
    return m_user;
}

void PLC::setUser(const QString& user)
{
    if (m_user == user)
        return;
    m_user = user;
    emit userChanged(user);
}

QString PLC::userPassword() const
{
    return m_userPassword;
}

void PLC::setUserPassword(const QString& userPassword)
{
    if (m_userPassword == userPassword)
        return;
    m_userPassword = userPassword;
    emit userPasswordChanged(userPassword);
}

bool PLC::hasDb() const
{
    return false;
}

bool PLC::isInit() const
{
    // A list that exists but holds no structure yet doesn't count as initialized.
    return m_paramStateList && !m_paramStateList->isEmpty();
}

bool PLC::isLoaded() const
{
    return m_isLoaded;
}

void PLC::setIsLoaded(bool loaded)
{
    // Unlike the property setters, this one sends no signal; callers that need to react must be
    // told another way.
    m_isLoaded = loaded;
}

bool PLC::lastCommStatus() const
{
    // Offline the answer is false even if the last exchange went well. The manager is checked too,
    // since it exists only between setManager() and endCommunication().
    if (!isOnline() || !m_manager)
        return false;
    const TEpsNetAnswerData::ErrorCodes status = m_manager->lastCommStatus();
    return status == TEpsNetAnswerData::DATA_OK || status == TEpsNetAnswerData::CONNECT_OK;
}

const PLCMenu* PLC::menu() const
{
    return m_menu;
}

PLCMenu* PLC::menu()
{
    return m_menu;
}

QList<PLCStructure*> PLC::structures() const
{
    return m_paramStateList ? m_paramStateList->structures() : QList<PLCStructure*>();
}

const PLCHistoryList* PLC::historyList() const
{
    return m_historyList;
}

PLCHistoryList* PLC::historyList()
{
    return m_historyList;
}

// ---- selections ---------------------------------------------------------------

template <typename T>
QList<T*> PLC::selection(Enums::ClassTypes classType, bool forPrint) const
{
    // The result is ordered level by level: if the first of two top items has two children, both
    // top items come before the children. A structure that two selected items refer to appears
    // twice.
    QList<T*> result;
    if (!m_menu)
        return result;
    // Breadth-first: the children of a node are walked whether or not the
    // node itself contributed.
    QQueue<PLCMenuItem*> work;
    for (PLCMenuItem* item : m_menu->children())
        work.enqueue(item);
    while (!work.isEmpty()) {
        PLCMenuItem* item = work.dequeue();
        PLCStructure* structure = item->structure();
        if (structure && item->visibleToUser() && (forPrint ? item->isSelForPrint() : item->isSelForBackup())
            && Enums::classTypeOf(structure->type()) == classType) {
            // The class test goes by the structure's kind, the cast by its C++ type; a structure
            // that passes the first but isn't a T is left out instead of giving a null entry.
            if (T* typed = qobject_cast<T*>(structure))
                result.append(typed);
        }
        const QList<PLCMenuItem*> children = item->children();
        for (PLCMenuItem* child : children)
            work.enqueue(child);
    }
    return result;
}

QList<PLCStrState*> PLC::statesSelForPrint() const
{
    return selection<PLCStrState>(Enums::ClassState, true);
}

QList<PLCStrState*> PLC::statesSelForBackup() const
{
    return selection<PLCStrState>(Enums::ClassState, false);
}

QList<PLCStrParam*> PLC::paramsSelForPrint() const
{
    return selection<PLCStrParam>(Enums::ClassParams, true);
}

QList<PLCStrParam*> PLC::paramsSelForBackup() const
{
    return selection<PLCStrParam>(Enums::ClassParams, false);
}

// ---- lifecycle ----------------------------------------------------------------

void PLC::clear()
{
    // Must come first: the updater works on the structures deleted below. No events are served, as
    // the constructors and the destructor also come through here.
    endCommunication(false);

    if (m_compareToPLCParams) {
        // The compared controllers belong to this one. The signal follows the deletion and carries
        // null, so receivers must drop their old pointer without using it.
        delete m_compareToPLCParams;
        m_compareToPLCParams = nullptr;
        ++m_compareEpoch;
        emit compareToPLCParamsChanged(nullptr);
    }
    if (m_compareToPLCState) {
        delete m_compareToPLCState;
        m_compareToPLCState = nullptr;
        ++m_compareEpoch;
        emit compareToPLCStateChanged(nullptr);
    }

    m_structureNamesByContent.clear();
    m_realTimeTimer->stop();
    setRealTime(QDateTime());

    // The menu refers to structures and the structures to fields and
    // enumeration items: delete in that order.
    delete m_menu;
    m_menu = nullptr;
    delete m_paramStateList;
    m_paramStateList = nullptr;
    delete m_historyList;
    m_historyList = nullptr;
    delete m_historyTemplate;
    m_historyTemplate = nullptr;
    // The lists hold plain pointers, so they are cleared straight after their items are deleted.
    qDeleteAll(m_structureItems);
    m_structureItems.clear();
    qDeleteAll(m_enumItems);
    m_enumItems.clear();

    // The setters are used so that views hear of each value that really changes. The name, serial
    // number, languages and units are not reset here.
    setIsOnline(false);
    setIsLoaded(false);
    setIp(QString());
    setPort(0);
    setAuthorization(Enums::aut_None);
    setPassword(QString());
    setSoftwareVersion(QString());
    setDeviceType(QString());
    setLastError(0);
    setLocale(QLocale(QLatin1String(kDefaultLocale)));
    setConnType(Enums::ConnectionUDP);
    setUrl(QString());
    setUser(QString());
    setUserPassword(QString());

    // Sent on each clear(), whether or not the controller was initialized; with the structure list
    // deleted above, the value is false.
    emit isInitChanged(isInit());
}

PLCHistoryList* PLC::createHistoryList()
{
    return new PLCHistoryList(this);
}

void PLC::stopCommunication()
{
    // Once beforeDestroy has been sent, events are no longer served while waiting, so no handler
    // meets a controller in the middle of its destruction.
    endCommunication(!m_beforeDestroyEmitted);
}

void PLC::endCommunication(bool serveEvents)
{
    // Offline comes first because addRequestLocked() and addWriteRequest() refuse work from then
    // on. The loop after it must unlock each structure, since takeReadRequest() returns it locked;
    // a structure still in use elsewhere makes the loop wait for its holder.
    setIsOnline(false);
    // From now on nothing is queued; drop what waits. Writes not begun stay
    // pending.
    while (PLCStructure* structure = takeReadRequest(false))
        structure->requestLock()->unlock();
    bool writing = false;
    {
        // takeWriteRequest() removes a structure and sets the flag under this same mutex. A write
        // is therefore either still in the list and dropped here, or already marked as under way
        // and waited for below; it can't slip between the two.
        QMutexLocker locker(&m_writeQueueMutex);
        m_writeRequests.clear();
        m_writeRequestCount.store(0);
        writing = m_writeUnderWay.load();
    }
    // A write that the updater is carrying out gets its answer time; one
    // that a silent controller never answers is cut short after it and, as
    // any write that fails offline, stays pending (the updater logs it).
    // Reads, the updater's and anyone else's, end at once: their values
    // would be thrown away.
    if (writing && m_manager && m_updaterThread && m_updaterThread->isRunning()) {
        auto written = [this] { return !m_writeUnderWay.load(); };
        if (serveEvents) {
            // An event handler may delete this controller during the wait. The condition therefore
            // tests the guarded pointer before it touches a member, and the function returns at
            // once if the object is gone.
            QPointer<PLC> self(this);
            EventLoopWait::until([&] { return !self || written(); }, m_manager->answerWaitMs());
            if (!self)
                return;
        } else {
            // Without an event loop the flag is polled each millisecond, for at most WriteGraceMs.
            QDeadlineTimer grace(WriteGraceMs);
            while (!written() && !grace.hasExpired())
                QThread::msleep(1);
        }
    }
    if (m_manager) {
        // Aborting makes running exchanges end early; the wait after it lets those of other
        // threads leave the manager before it is deleted.
        m_manager->abort();
        waitForServedExchanges();
    }
    stopUpdater();
    // The updater thread, which used the manager, has ended by now.
    delete m_manager;
    // Cleared so that lastCommStatus() and a repeated call here find no manager instead of a
    // dangling pointer.
    m_manager = nullptr;
    delete m_route;
    m_route = nullptr;
}

void PLC::setManager(TEpsNetManager* manager)
{
    // The controller owns its manager. Setting the same one again must return here, or the manager
    // to be kept would be deleted below.
    if (manager == m_manager)
        return;
    // Exchanges still being served use the old manager, so they are cut short and waited for
    // before it goes.
    if (m_manager && m_servedExchanges.load() > 0) {
        m_manager->abort();
        waitForServedExchanges();
    }
    delete m_manager;
    m_manager = manager;
    if (manager)
        connect(manager, &TEpsNetManager::lastCommStatusChanged, this, &PLC::onManagerLastCommStatusChanged);
}

void PLC::setRoute(TecoRouteComm* route)
{
    if (route == m_route)
        return;
    // The route is owned as well: the former one is deleted here, the last one by
    // endCommunication().
    delete m_route;
    m_route = route;
}

// ---- lookups ------------------------------------------------------------------

PLCStructure* PLC::structureByName(const QString& name) const
{
    return m_paramStateList ? m_paramStateList->structure(name) : nullptr;
}

PLCStrParam* PLC::paramByName(const QString& name) const
{
    // Null means either that no structure has this name or that it is of another kind.
    return qobject_cast<PLCStrParam*>(structureByName(name));
}

PLCStrState* PLC::stateByName(const QString& name) const
{
    return qobject_cast<PLCStrState*>(structureByName(name));
}

PLCStrParam* PLC::paramByContent(Enums::ContentTypes content) const
{
    if (!m_paramStateList)
        return nullptr;
    // Before a structure list exists the answer is a silent null; an error is logged only when the
    // definition names no structure for this content. A name that leads to no parameter also gives
    // null, without a log entry.
    auto it = m_structureNamesByContent.constFind(content);
    if (it == m_structureNamesByContent.cend()) {
        logger()->error(QStringLiteral("The definition file doesn't contain structure of the content type \"%1\"."),
                        Enums::valueToKey("ContentTypes", content));
        return nullptr;
    }
    return paramByName(it.value());
}

void PLC::setCompareToPLC(PLC* plc, Enums::ClassTypes classType)
{
    // Takes ownership of the new controller and deletes the one it replaces. For a class other
    // than parameters or state nothing is taken over, so the caller still owns its controller.
    PLC** current = nullptr;
    if (classType == Enums::ClassParams)
        current = &m_compareToPLCParams;
    else if (classType == Enums::ClassState)
        current = &m_compareToPLCState;
    // Another class changes nothing; the controller we hold already stays
    // (deleting it would leave the new pointer dangling).
    if (!current || *current == plc)
        return;
    delete *current;
    *current = plc;
    ++m_compareEpoch;
    if (classType == Enums::ClassParams)
        emit compareToPLCParamsChanged(plc);
    else
        emit compareToPLCStateChanged(plc);
}

bool PLC::loadHistoryFromPLC()
{
    // A missing history list and a failed load both set error 1. Success leaves an earlier error
    // in place.
    if (!m_historyList || !m_historyList->loadFromPLC(0)) {
        setLastError(1);
        return false;
    }
    return true;
}

QString PLC::deviceTypeName(const QString& deviceType)
{
    if (deviceType == QLatin1String("AAAA"))
        return tr("TQ");
    return deviceType;
}

// ---- definition-file data -------------------------------------------------------

void PLC::setParamStateList(PLCParamStateList* list)
{
    if (list == m_paramStateList)
        return;
    // The list is owned and its predecessor deleted. No signal is sent, although isInit() depends
    // on this list.
    delete m_paramStateList;
    m_paramStateList = list;
}

void PLC::createLists()
{
    // Only what is missing gets created, so a repeated call keeps the lists and their contents.
    if (!m_paramStateList)
        m_paramStateList = new PLCParamStateList(this);
    if (!m_historyList)
        m_historyList = createHistoryList();
}

void PLC::setMenu(PLCMenu* menu)
{
    if (menu == m_menu)
        return;
    delete m_menu;
    m_menu = menu;
}

void PLC::setHistoryTemplate(PLCStrHistory* history)
{
    if (history == m_historyTemplate)
        return;
    delete m_historyTemplate;
    m_historyTemplate = history;
}

void PLC::setStructureNameByContent(Enums::ContentTypes content, const QString& structureName)
{
    // One structure per content type: a later entry for the same type replaces the earlier one.
    m_structureNamesByContent.insert(content, structureName);
}

void PLC::addLanguage(const QString& code, const QString& languageName)
{
    m_languages.insert(code, languageName);
}

void PLC::addUnit(PLCUnitItem* unit)
{
    // A unit replaced by one of the same id stays a child of the controller:
    // structures read before the replacement still point at it.
    m_units.insert(unit->id(), unit);
}

void PLC::addEnumItem(PLCEnumItem* item)
{
    // The list owns the item from here on and clear() deletes it, so an item must be added only
    // once.
    m_enumItems.append(item);
}

void PLC::addStructureItem(PLCStructureItem* item)
{
    m_structureItems.append(item);
}

// ---- request queues ---------------------------------------------------------------

QList<PLCStructure*>& PLC::readList(PLCStructure::Priorities priority)
{
    // The default branch takes High and also any value out of range, so callers check the range
    // before they ask for a list.
    switch (priority) {
    case PLCStructure::Lowest:
        return m_lowestRequests;
    case PLCStructure::Low:
        return m_lowRequests;
    case PLCStructure::Normal:
        return m_normalRequests;
    default:
        return m_highRequests;
    }
}

QSet<const QObject*>& PLC::queuedSet(PLCStructure::Priorities priority)
{
    // Subtracting one gives Lowest the first set if its value is 1. The clamp only keeps the index
    // in bounds; for a priority below Lowest it would pick a different level than readList() does.
    return m_queued[qBound(int(PLCStructure::Lowest), int(priority), int(PLCStructure::High)) - 1];
}

PLCStructure* PLC::takeFirstRequest(PLCStructure::Priorities priority)
{
    QList<PLCStructure*>& list = readList(priority);
    if (list.isEmpty())
        return nullptr;
    PLCStructure* structure = list.takeFirst();
    // List and set must change together: an entry left in the set would make addRequest() turn
    // this structure away at this priority from then on.
    queuedSet(priority).remove(structure);
    return structure;
}

// The caller must hold m_readQueueMutex.
void PLC::addRequest(PLCStructure::Priorities priority, PLCStructure* structure)
{
    if (priority < PLCStructure::Lowest || priority > PLCStructure::High || !structure)
        return;
    QSet<const QObject*>& queued = queuedSet(priority);
    // A second request at the same priority is dropped, and the first keeps its place and its
    // time. The same structure may still wait at another priority, as each level has its own set.
    if (queued.contains(structure))
        return;
    queued.insert(structure);
    readList(priority).append(structure);
    // A structure has one queuing time for all lists it stands in, so queuing it at another
    // priority restarts its ageing everywhere.
    structure->setQueuedAt(requestTime());
    // Sent while the queue mutex is held, so a directly connected slot runs under it.
    emit readOrWriteRequestReady();
}

void PLC::addRequestLocked(PLCStructure::Priorities priority, PLCStructure* structure)
{
    // Idle queues nothing, so it never needs the mutex: the updater sets
    // structures Idle while it holds their request locks.
    if (!isOnline() || priority < PLCStructure::Lowest || priority > PLCStructure::High)
        return;
    QMutexLocker locker(&m_readQueueMutex);
    addRequest(priority, structure);
}

bool PLC::addWriteRequest(PLCStructure* structure)
{
    if (!isOnline() || !structure)
        return false;
    QMutexLocker locker(&m_writeQueueMutex);
    // Unlike reads, writes aren't checked for duplicates: a structure added twice stands in the
    // list twice.
    m_writeRequests.append(structure);
    // Mirrors the list's length so that it can be read without the mutex; whoever changes the list
    // must update it under the same lock.
    m_writeRequestCount.store(m_writeRequests.size());
    emit readOrWriteRequestReady();
    return true;
}

void PLC::clearWriteRequests()
{
    if (!isOnline())
        return;
    QMutexLocker locker(&m_writeQueueMutex);
    m_writeRequests.clear();
    m_writeRequestCount.store(0);
}

QDateTime PLC::requestTime() const
{
    return m_requestClock ? m_requestClock() : LocalClock::now();
}

void PLC::setRequestClock(std::function<QDateTime()> clock)
{
    // Requests are stamped and aged under this mutex, so the clock can't be swapped while one of
    // them reads it.
    QMutexLocker locker(&m_readQueueMutex);
    m_requestClock = std::move(clock);
}

void PLC::promoteRequests(PLCStructure::Priorities priority)
{
    // Normal is the highest level that can move up; High has no list above it.
    if (priority < PLCStructure::Lowest || priority > PLCStructure::Normal)
        return;
    QList<PLCStructure*>& list = readList(priority);
    if (list.isEmpty())
        return;
    PLCStructure* head = list.first();
    // Looks at the head alone, so one call moves at most one request. A head queued at time t
    // stays while the clock shows up to t + RequestAgingMs and moves one list up after that.
    if (head->queuedAt().addMSecs(RequestAgingMs) >= requestTime())
        return;
    takeFirstRequest(priority);
    // Already waiting one list up: it has only left this one.
    addRequest(PLCStructure::Priorities(priority + 1), head);
}

PLCStructure* PLC::takeReadRequest(bool toBatch)
{
    m_readQueueMutex.lock();
    PLCStructure* structure = nullptr;
    // The highest list that isn't empty is served first. Each take also gives the heads of the
    // lists below it a chance to climb, which keeps a steady flow of urgent reads from holding
    // them back for good.
    if (!m_highRequests.isEmpty()) {
        structure = takeFirstRequest(PLCStructure::High);
        // A promoted request gets a fresh time, so it has to age again before its next step, even
        // if it becomes the head of the list that is examined next.
        promoteRequests(PLCStructure::Lowest);
        promoteRequests(PLCStructure::Low);
        promoteRequests(PLCStructure::Normal);
    } else if (!m_normalRequests.isEmpty()) {
        structure = takeFirstRequest(PLCStructure::Normal);
        promoteRequests(PLCStructure::Lowest);
        promoteRequests(PLCStructure::Low);
    } else if (!m_lowRequests.isEmpty()) {
        structure = takeFirstRequest(PLCStructure::Low);
        promoteRequests(PLCStructure::Lowest);
    } else if (!m_lowestRequests.isEmpty()) {
        structure = takeFirstRequest(PLCStructure::Lowest);
    }
    if (!structure) {
        m_readQueueMutex.unlock();
        return nullptr;
    }
    // The batch is changed under the read queue mutex here, in takeBatchedRequest() and in
    // forgetStructure(), so that mutex guards it too.
    if (toBatch && m_updater)
        m_updater->appendToBatch(structure);
    // Locked while the queue mutex is still held, so forgetStructure() can't run between the
    // removal and the lock. In return, code that holds a request lock must not wait for this
    // mutex, or both threads would block. The caller has to unlock the structure.
    structure->requestLock()->lock();
    m_readQueueMutex.unlock();
    return structure;
}

PLCStructure* PLC::takeBatchedRequest(int* offset, int* size)
{
    QMutexLocker locker(&m_readQueueMutex);
    PLCUpdater::BatchEntry entry;
    if (!m_updater || !m_updater->takeFromBatch(&entry))
        return nullptr;
    // Like the other take functions, this hands over a locked structure that the caller must
    // unlock. Offset and size are optional outputs and stay untouched when null is returned.
    entry.structure->requestLock()->lock();
    if (offset)
        *offset = entry.offset;
    if (size)
        *size = entry.size;
    return entry.structure;
}

PLCStructure* PLC::takeWriteRequest()
{
    QMutexLocker locker(&m_writeQueueMutex);
    if (m_writeRequests.isEmpty())
        return nullptr;
    PLCStructure* structure = m_writeRequests.takeFirst();
    m_writeRequestCount.store(m_writeRequests.size());
    // Set in the same locked section as the removal, which endCommunication() relies on. The taker
    // must call writeRequestDone() afterwards, or a shutdown waits out its whole grace time.
    m_writeUnderWay.store(true);
    structure->requestLock()->lock();
    return structure;
}

void PLC::writeRequestDone()
{
    m_writeUnderWay.store(false);
}

QList<PLCStructure*> PLC::readRequests(PLCStructure::Priorities priority) const
{
    if (priority < PLCStructure::Lowest || priority > PLCStructure::High)
        return QList<PLCStructure*>();
    QMutexLocker locker(&m_readQueueMutex);
    // Returns a copy made under the lock, so the caller can walk it while the queue moves on. The
    // cast is there because readList() isn't const; nothing is changed.
    return const_cast<PLC*>(this)->readList(priority);
}

QList<PLCStructure*> PLC::writeRequests() const
{
    QMutexLocker locker(&m_writeQueueMutex);
    return m_writeRequests;
}

// ---- slots ------------------------------------------------------------------------

void PLC::onManagerLastCommStatusChanged()
{
    // Passes on this controller's own status, which also depends on being online, rather than the
    // manager's code.
    emit lastCommStatusChanged(lastCommStatus());
}

void PLC::onStructureBeforeDestroy()
{
    forgetStructure(sender());
}

void PLC::forgetStructure(const QObject* structure)
{
    if (!structure)
        return;
    // Both mutexes are held until the end, the write mutex taken first. Any other code that needs
    // both must keep this order to avoid a deadlock.
    QMutexLocker writeLocker(&m_writeQueueMutex);
    removeAll(m_writeRequests, structure);
    m_writeRequestCount.store(m_writeRequests.size());
    QMutexLocker readLocker(&m_readQueueMutex);
    // A structure stands at most once in a list; most stand in none.
    for (int priority = PLCStructure::Lowest; priority <= PLCStructure::High; ++priority) {
        const auto p = PLCStructure::Priorities(priority);
        // The set answers quickly whether the structure waits at this level, so a list is searched
        // only when it holds it.
        if (queuedSet(p).remove(structure))
            removeAll(readList(p), structure);
    }
    // Still under the read queue mutex, which guards the batch; otherwise a later take could
    // return a pointer to a structure that is gone.
    if (m_updater)
        m_updater->removeFromBatch(structure);
}

void PLC::onParamSerialNumberValueChanged(QVariant value)
{
    // An invalid value turns into an empty string, which then clears the serial number; the name
    // slot below works the same way.
    setSerialNumber(value.toString());
}

void PLC::onParamNameValueChanged(QVariant value)
{
    setName(value.toString());
}

// The meta-object code needs the complete structure kinds of the selection lists.
#include "moc_PLC.cpp"
