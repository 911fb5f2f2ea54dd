#pragma once

#include "Enums.h"
#include "PLCHistoryList.h"
#include "PLCMenu.h"
#include "PLCStructure.h"
#include "TEpsNetAnswerData.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <log4qt/classlogger.h>

#include <atomic>
#include <functional>

class PLCEnumItem;
class PLCParamStateList;
class PLCStrHistory;
class PLCStrParam;
class PLCStrState;
class PLCStructureItem;
class PLCUnitItem;
class PLCUpdateScheduler;
class PLCUpdater;
class QTimer;
class SEHThread;
class TEpsNetManager;
class TecoRouteComm;

using QStringMap = QMap<QString, QString>;

// The model of one controller: connection settings, identity, authorization,
// online and communication state, last error, clock, languages and locale, and
// everything built from its definition file (structures, menu, history list,
// fields, enumeration items and units). Lives on the GUI thread; only the
// request queues are shared with the updater thread.
class PLC : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasDb READ hasDb)
    Q_PROPERTY(bool isInit READ isInit NOTIFY isInitChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded WRITE setIsLoaded)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool lastCommStatus READ lastCommStatus NOTIFY lastCommStatusChanged)
    Q_PROPERTY(int lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(Enums::ConnectionTypes connType READ connType NOTIFY connTypeChanged)
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
    Q_PROPERTY(QString user READ user NOTIFY userChanged)
    Q_PROPERTY(QString userPassword READ userPassword NOTIFY userPasswordChanged)
    Q_PROPERTY(QString deviceType READ deviceType)
    Q_PROPERTY(QString ip READ ip NOTIFY ipChanged)
    Q_PROPERTY(ushort port READ port NOTIFY portChanged)
    Q_PROPERTY(Enums::Authorizations authorization READ authorization NOTIFY authorizationChanged)
    Q_PROPERTY(QString password READ password NOTIFY passwordChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString serialNumber READ serialNumber NOTIFY serialNumberChanged)
    Q_PROPERTY(QString softwareVersion READ softwareVersion NOTIFY softwareVersionChanged)
    Q_PROPERTY(PLCMenu* menu READ menu)
    Q_PROPERTY(QList<PLCStructure*> structures READ structures)
    Q_PROPERTY(PLCHistoryList* historyList READ historyList)
    Q_PROPERTY(QList<PLCStrState*> statesSelForPrint READ statesSelForPrint)
    Q_PROPERTY(QList<PLCStrState*> statesSelForBackup READ statesSelForBackup)
    Q_PROPERTY(QList<PLCStrParam*> paramsSelForPrint READ paramsSelForPrint)
    Q_PROPERTY(QList<PLCStrParam*> paramsSelForBackup READ paramsSelForBackup)
    Q_PROPERTY(ContentTypesHash structureNamesByContent READ structureNamesByContent)
    Q_PROPERTY(QStringMap languages READ languages)
    Q_PROPERTY(QDateTime realTime READ realTime NOTIFY realTimeChanged)
    Q_PROPERTY(QLocale locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(PLC* compareToPLCParams READ compareToPLCParams NOTIFY compareToPLCParamsChanged)
    Q_PROPERTY(PLC* compareToPLCState READ compareToPLCState NOTIFY compareToPLCStateChanged)

public:
    using ContentTypesHash = QHash<Enums::ContentTypes, QString>;

    explicit PLC(QObject* parent = nullptr);
    // A new controller without parent with the other's device type and
    // connection settings; nothing of its definition file or state.
    PLC(const PLC& other);
    ~PLC() override;

    virtual void applyLocale(const QLocale& locale);
    virtual bool isOnline() const;
    virtual void setIsOnline(bool online);
    virtual QString deviceType() const;
    virtual void setDeviceType(const QString& deviceType);
    virtual QString ip() const;
    virtual void setIp(const QString& ip);
    virtual ushort port() const;
    virtual void setPort(ushort port);
    virtual Enums::Authorizations authorization() const;
    virtual void setAuthorization(Enums::Authorizations authorization);
    virtual QString name() const;
    virtual void setName(const QString& name);
    virtual QString serialNumber() const;
    virtual void setSerialNumber(const QString& serialNumber);
    virtual QString password() const;
    virtual void setPassword(const QString& password);
    virtual QString softwareVersion() const;
    virtual void setSoftwareVersion(const QString& softwareVersion);
    virtual int lastError() const;
    virtual void setLastError(int error);
    virtual PLC* compareToPLCParams() const;
    virtual void setCompareToPLCParams(PLC* plc);
    virtual PLC* compareToPLCState() const;
    // Grows whenever a compared controller or the user's level changes:
    // summaries of comparison results made at another value are out of date.
    quint64 compareEpoch() const { return m_compareEpoch; }
    virtual void setCompareToPLCState(PLC* plc);
    virtual ContentTypesHash structureNamesByContent() const;
    virtual QDateTime realTime() const;
    virtual void setRealTime(const QDateTime& realTime);
    virtual QStringMap languages() const;
    // A copy taken under a lock: the updater and store threads format values
    // in this locale while the GUI thread may change it.
    virtual QLocale locale() const;
    virtual void setLocale(const QLocale& locale);
    // The key of the locale's texts in the definition file's text tables
    // (PLCItem::languageKey), kept with the locale and taken under its lock.
    QString languageKey() const;
    virtual Enums::ConnectionTypes connType() const;
    virtual void setConnType(Enums::ConnectionTypes connType);
    virtual QString url() const;
    virtual void setUrl(const QString& url);
    virtual QString user() const;
    virtual void setUser(const QString& user);
    virtual QString userPassword() const;
    virtual void setUserPassword(const QString& userPassword);
    virtual bool hasDb() const;
    virtual bool isInit() const;
    virtual bool isLoaded() const;
    virtual void setIsLoaded(bool loaded);
    virtual bool lastCommStatus() const;
    virtual const PLCMenu* menu() const;
    virtual PLCMenu* menu();
    virtual QList<PLCStructure*> structures() const;
    virtual const PLCHistoryList* historyList() const;
    virtual PLCHistoryList* historyList();
    virtual QList<PLCStrState*> statesSelForPrint() const;
    virtual QList<PLCStrState*> statesSelForBackup() const;
    virtual QList<PLCStrParam*> paramsSelForPrint() const;
    virtual QList<PLCStrParam*> paramsSelForBackup() const;
    virtual void clear();
    virtual PLCHistoryList* createHistoryList();

    // Lookups; null without a parameter and state list.
    PLCStrParam* paramByName(const QString& name) const;
    PLCStructure* structureByName(const QString& name) const;
    PLCStrState* stateByName(const QString& name) const;
    PLCStrParam* paramByContent(Enums::ContentTypes content) const;

    // Takes over `plc` as the controller compared with for `classType`
    // (ClassParams or ClassState), deleting the previous one.
    void setCompareToPLC(PLC* plc, Enums::ClassTypes classType);

    bool loadHistoryFromPLC();
    static QString deviceTypeName(const QString& deviceType);

    // ---- definition files (PLCDefFile.cpp) ----------------------------------
    // The local cache, "<data>/DefFiles/", one sub-directory per device type.
    static QString defFilesDir();
    // The directory of definition files on the controller's SD card.
    static QString defFilesSdDir();
    // The web store's definition-file directory ending with "/"; empty (no
    // web store asked) unless configured or set by $KELMARIS_DEFFILES_URL.
    static QString defFilesWebUrl();
    static void setDefFilesWebUrl(const QString& url);
    // The software version without its dots followed by "??.def".
    QString defFileNamePattern() const;
    // Writes a fetched file into the cache under the file name that ends
    // `fileName` (temporary file, then rename).
    bool saveDefFile(const QByteArray& data, QString fileName);
    // Finds the newest definition file without connection and parses it.
    bool loadDefFile();

    // ---- definition-file data -------------------------------------------
    PLCParamStateList* paramStateList() const { return m_paramStateList; }
    // Takes over the list, deleting a previous one.
    void setParamStateList(PLCParamStateList* list);
    // Creates the parameter and state list and the history list where missing.
    void createLists();
    void setMenu(PLCMenu* menu);
    PLCStrHistory* historyTemplate() const { return m_historyTemplate; }
    void setHistoryTemplate(PLCStrHistory* history);
    void setStructureNameByContent(Enums::ContentTypes content, const QString& structureName);
    void addLanguage(const QString& code, const QString& languageName);
    // The unit becomes a child of the controller; one of the same id is replaced.
    void addUnit(PLCUnitItem* unit);
    PLCUnitItem* unit(uint id) const { return m_units.value(id); }
    const QHash<uint, PLCUnitItem*>& units() const { return m_units; }
    void addEnumItem(PLCEnumItem* item);
    const QList<PLCEnumItem*>& enumItems() const { return m_enumItems; }
    void addStructureItem(PLCStructureItem* item);
    const QList<PLCStructureItem*>& structureItems() const { return m_structureItems; }

    // The communication manager of the connection; null while offline.
    TEpsNetManager* manager() const { return m_manager; }
    // Takes over the manager of a new connection (deleting a previous one)
    // and follows its communication status.
    void setManager(TEpsNetManager* manager);
    // The relay client of a TecoRoute connection; owned.
    TecoRouteComm* route() const { return m_route; }
    void setRoute(TecoRouteComm* route);

    // ---- request queues ---------------------------------------------------
    // Caller holds readQueueMutex(). Appends the structure to the read list of
    // `priority` (Lowest..High) unless it stands there already.
    void addRequest(PLCStructure::Priorities priority, PLCStructure* structure);
    // Online only: addRequest() under the read-queue mutex.
    void addRequestLocked(PLCStructure::Priorities priority, PLCStructure* structure);
    // Online only: appends the structure to the write list. Returns whether
    // it was queued (that is, whether the controller is online).
    bool addWriteRequest(PLCStructure* structure);
    void clearWriteRequests();
    // Progress figure of a restore, read without the mutex.
    int writeRequestCount() const { return m_writeRequestCount.load(); }
    QList<PLCStructure*> readRequests(PLCStructure::Priorities priority) const;
    QList<PLCStructure*> writeRequests() const;
    QMutex* readQueueMutex() { return &m_readQueueMutex; }
    QMutex* writeQueueMutex() { return &m_writeQueueMutex; }
    // Takes the first structure of the highest non-empty read list and ages
    // the lower lists; with `toBatch` the structure also joins the updater's
    // batch. The structure comes back with its requestLock() held; null when
    // every list is empty.
    PLCStructure* takeReadRequest(bool toBatch);
    // The first structure of the updater's batch, with its requestLock() held,
    // and where its bytes lie in the batch's answer; null when none is left.
    PLCStructure* takeBatchedRequest(int* offset = nullptr, int* size = nullptr);
    // The oldest write request, with its requestLock() held; null when none.
    // From then on the write counts as under way until writeRequestDone().
    PLCStructure* takeWriteRequest();
    void writeRequestDone();
    // Caller holds readQueueMutex(). Moves the head of the list of `priority`
    // (Lowest..Normal) one list up when it has waited more than
    // RequestAgingMs.
    void promoteRequests(PLCStructure::Priorities priority);
    static constexpr qint64 RequestAgingMs = 5000;
    // The time with which read requests are stamped and aged; tests replace
    // it (an empty function restores the local clock).
    void setRequestClock(std::function<QDateTime()> clock);
    PLCUpdater* updater() const { return m_updater; }
    // Called by the updater as it goes: from then on it has no batch.
    void forgetUpdater(PLCUpdater* updater);

    // ---- connecting -----------------------------------------------------------
    // Connects over UDP, or through the relay client prepared by
    // connectPLCByTecoRoute(), identifies the controller, loads its definition
    // file, checks the password and starts the clock. False with lastError():
    // 1 identification or definition file, 2 communication or first values,
    // 3 wrong password, 4 empty serial number, 5 empty name.
    bool connectPLC(Enums::Authorizations authorization, QString password, const QString& ip, ushort port,
                    int timeoutMs);
    // Logs in to the relay and connects through it.
    bool connectPLCByTecoRoute(const QString& url, const QString& user, const QString& userPassword,
                               const QString& plcName, Enums::Authorizations authorization, const QString& password);
    // Loads the definition file of a controller that is not connected.
    bool openOffline(const QString& deviceType, const QString& softwareVersion);
    // Whether `password` is the controller's password of `authorization`.
    // While online a password parameter that never loads fails with lastError 2.
    bool checkPassword(Enums::Authorizations authorization, const QString& password);
    // Changes the level of a loaded controller.
    bool login(Enums::Authorizations authorization, const QString& password);
    // Parses a definition file in its stored form into this controller.
    bool parseDefFile(const QByteArray& data, const QString& fileName);
    // The program-wide source-address counter: 1..255, never 0.
    static quint8 nextSourceAddress();
    // Reads the controller clock and follows it every second.
    void startRealTime();

    // Ends a connection: offline from now on, the request queues emptied,
    // the manager and the relay client released. A read under way is cut
    // short; a write under way may finish within its answer time while the
    // event loop turns (user input aside), then it is cut short too and
    // stays pending. The controller may be deleted meanwhile.
    void stopCommunication();

signals:
    void beforeDestroy(PLC* plc);
    void isInitChanged(bool isInit);
    void isOnlineChanged(bool isOnline);
    void lastCommStatusChanged(bool lastCommStatus);
    void deviceTypeChanged(QString deviceType);
    void ipChanged(QString ip);
    void portChanged(ushort port);
    void nameChanged(QString name);
    void serialNumberChanged(QString serialNumber);
    void authorizationChanged(Enums::Authorizations authorization);
    void passwordChanged(QString password);
    void softwareVersionChanged(QString softwareVersion);
    void readOrWriteRequestReady();
    void lastErrorChanged(int lastError);
    void compareToPLCParamsChanged(PLC* plc);
    void compareToPLCStateChanged(PLC* plc);
    void realTimeChanged(QDateTime realTime);
    void localeChanged(QLocale locale);
    void connTypeChanged(Enums::ConnectionTypes connType);
    void urlChanged(QString url);
    void userChanged(QString user);
    void userPasswordChanged(QString userPassword);

public:
    // Takes a structure that is about to go out of the write list, the read
    // lists and the updater's current batch.
    void forgetStructure(const QObject* structure);
    // The one timer of the update periods of this controller's structures.
    PLCUpdateScheduler* updateScheduler() const { return m_updateScheduler; }

public slots:
    void onManagerLastCommStatusChanged();
    void onStructureBeforeDestroy();
    void readRealTimeFromPLC();
    void onRealTimeFromPLCRead(TEpsNetAnswerData answer);
    void onRealTimeTimerTimeout();
    void onParamSerialNumberValueChanged(QVariant value);
    void onParamNameValueChanged(QVariant value);

protected:
    QList<PLCStructure*>& readList(PLCStructure::Priorities priority);
    // The members of a read list, kept in step with it, for the "already
    // queued" test.
    QSet<const QObject*>& queuedSet(PLCStructure::Priorities priority);
    // Removes and returns the first structure of a read list (none: null).
    PLCStructure* takeFirstRequest(PLCStructure::Priorities priority);
    QDateTime requestTime() const;
    bool checkPassword(Enums::Authorizations authorization, const QString& password, bool* loadFailed);
    void startUpdater();
    void stopUpdater();
    // stopCommunication() that waits for a write under way serving events,
    // or (in a destructor and in clear()) at most WriteGraceMs without them.
    void endCommunication(bool serveEvents);
    static constexpr int WriteGraceMs = 200;
    // The steps of connectPLC().
    bool connectSteps(Enums::Authorizations authorization, const QString& password, const QString& ip, ushort port,
                      int timeoutMs);
    bool identify();
    bool loadDefFileOnThread(QByteArray* data, QString* fileName);
    // Runs `command`, a blocking call of the manager with `answer` as its
    // answer record, on a thread of its own
    // while this thread serves its events, user input excluded (the shared
    // wait): the window keeps painting however long the controller takes. A
    // shutdown aborts the manager, which ends the command at once with
    // ERR_ABORT; without a manager (a disconnect served meanwhile) the answer
    // is ERR_ABORT at once. False when this object was deleted meanwhile:
    // nothing of it may be touched then.
    bool exchangeServingEvents(const std::function<void(TEpsNetManager*, TEpsNetAnswerData*)>& command,
                               TEpsNetAnswerData* answer);
    // Waits until the commands run by exchangeServingEvents() have left the
    // manager (after an abort, a moment), before the manager goes.
    void waitForServedExchanges();
    // The parse of the connect, which lets the event loop turn as it goes.
    bool parseDefFilePaced(const QByteArray& data, const QString& fileName);
    template <typename T>
    QList<T*> selection(Enums::ClassTypes classType, bool forPrint) const;

    std::atomic<bool> m_isOnline{false};
    QString m_deviceType;
    QString m_ip;
    ushort m_port = 0;
    Enums::Authorizations m_authorization = Enums::aut_None;
    QString m_name;
    QString m_serialNumber;
    QString m_password;
    QString m_softwareVersion;
    int m_lastError = 0;
    PLC* m_compareToPLCParams = nullptr;
    PLC* m_compareToPLCState = nullptr;
    quint64 m_compareEpoch = 0;
    ContentTypesHash m_structureNamesByContent;
    QDateTime m_realTime;
    QStringMap m_languages;
    QLocale m_locale;
    QString m_languageKey;
    mutable QMutex m_localeLock; // guards the locale and its key
    Enums::ConnectionTypes m_connType = Enums::ConnectionUDP;
    QString m_url;
    QString m_user;
    QString m_userPassword;
    TecoRouteComm* m_route = nullptr;
    TEpsNetManager* m_manager = nullptr;
    PLCParamStateList* m_paramStateList = nullptr;
    PLCMenu* m_menu = nullptr;
    PLCHistoryList* m_historyList = nullptr;
    QHash<uint, PLCUnitItem*> m_units;
    bool m_beforeDestroyEmitted = false;
    bool m_isLoaded = false;

    mutable QMutex m_readQueueMutex;
    mutable QMutex m_writeQueueMutex;
    QList<PLCStructure*> m_writeRequests;
    std::atomic<int> m_writeRequestCount{0};
    std::atomic<bool> m_writeUnderWay{false}; // set under m_writeQueueMutex
    QList<PLCStructure*> m_lowestRequests;
    QList<PLCStructure*> m_lowRequests;
    QList<PLCStructure*> m_normalRequests;
    QList<PLCStructure*> m_highRequests;
    QSet<const QObject*> m_queued[4]; // by priority - 1

    QList<PLCEnumItem*> m_enumItems;
    QList<PLCStructureItem*> m_structureItems;
    PLCStrHistory* m_historyTemplate = nullptr;
    QTimer* m_realTimeTimer = nullptr;
    PLCUpdateScheduler* m_updateScheduler = nullptr;
    QDateTime m_lastClockUpdate;
    QDateTime m_lastClockAttempt;
    PLCUpdater* m_updater = nullptr; // guarded by m_readQueueMutex for other threads
    SEHThread* m_updaterThread = nullptr;
    std::function<QDateTime()> m_requestClock;
    std::atomic<int> m_servedExchanges{0}; // commands of exchangeServingEvents() inside the manager

    LOG4QT_DECLARE_QCLASS_LOGGER
};
