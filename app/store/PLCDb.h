#pragma once

#include "PLC.h"
#include "PLCMonitoringDb.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <log4qt/classlogger.h>

#include <functional>

class DBMSqlQuery;
class PLCStructure;
class QXmlStreamWriter;
struct PLCMonitoringRow;
struct PLCMonitoringSample;

// The controller object that tabs and dialogs hold: a controller that also
// lives in the local database. It knows its row in the connection register,
// owns its active monitoring, keeps its history in the database, and ties
// connecting, loading and deleting to the stored data.
//
// Database failures are logged to the logger "PLCDb"; operations that load,
// connect or change stored data then set lastError() to 7.
class PLCDb : public PLC
{
    Q_OBJECT
    Q_PROPERTY(uint dbID READ dbID NOTIFY dbIDChanged)
    Q_PROPERTY(PLCMonitoringDb* activeMonitoring READ activeMonitoring NOTIFY activeMonitoringChanged)

public:
    explicit PLCDb(QObject* parent = nullptr);
    // A record of a stored controller, to delete it by its register id.
    explicit PLCDb(uint dbId);
    // Identity, connection settings and register id of the other record; no
    // definition file, state or monitoring.
    PLCDb(const PLCDb& other);
    ~PLCDb() override;

    // Takes the locale and keeps it as the controller's display language in
    // its register row, when it has one.
    void applyLocale(const QLocale& locale) override;
    bool hasDb() const override;
    // Deletes the active monitoring, then clears the controller.
    void clear() override;
    // A PLCHistoryListDb owned by this record.
    PLCHistoryList* createHistoryList() override;

    // ID of the controller's register row; 0 when it is not registered.
    virtual uint dbID() const;
    virtual void setDbID(uint dbID);
    // The monitoring run of this controller, owned; null when there is none.
    virtual PLCMonitoringDb* activeMonitoring() const;
    // Does not delete the previous monitoring.
    virtual void setActiveMonitoring(PLCMonitoringDb* monitoring);

    // Connects directly and enters the controller into the register, then
    // lists its stored history (PLCHistoryListDb::loadFromDb: the thread
    // serves its events meanwhile, and the record may go then; false when
    // the history was not listed whole, after a shutdown too).
    bool connectEpsNet(Enums::Authorizations authorization, const QString& password, const QString& ip, ushort port,
                       int timeoutMs, bool rememberPassword, bool offerForConnect);
    // Connects through the TecoRoute relay and enters the controller into the
    // register. The relay device name is not stored.
    bool connectTecoRoute(const QString& url, const QString& user, const QString& userPassword,
                          const QString& plcName, Enums::Authorizations authorization, const QString& password,
                          bool rememberPasswords, bool offerForConnect);
    // Loads a registered controller and its definition file without a
    // connection, then lists its stored history as a connect does. dbID() is
    // set even when a later step fails.
    bool loadFromDb(int id);
    // Deletes the register row of dbID() and every value set of it (backups,
    // monitorings, history), in one transaction.
    bool deletePLC();

    // Runs `query` over the register, newest connection first; with
    // `offeredOnly` only the controllers offered for connecting.
    static bool loadPLCList(DBMSqlQuery& query, bool offeredOnly);
    static bool setOfferForConnect(int id, bool offer);

    // Stores the structure's byte image as a PLCStruct row of the value set
    // `groupId` and returns the row's ID. With `replace` a row of the same
    // name in the set is overwritten; with `withTime` the row carries `time`
    // (the current time when it is invalid), else no time. Opens no
    // transaction and lets DBMSqlError pass to the caller.
    static int saveStructValue(PLCStructure* structure, int groupId, bool replace, bool withTime,
                               const QDateTime& time);
    // The same for a byte image taken before (any thread): `stamp` is the
    // row's time, or null for none.
    static int saveStructBytes(const QString& name, const QByteArray& bytes, int groupId, bool replace,
                               const QVariant& stamp);
    // A new value set (PLCStructGroup row) of controller `plcId` stored under
    // software version `version` (null: none); its ID. Opens no transaction
    // and lets DBMSqlError pass to the caller.
    static int newValueSet(qint64 plcId, const QVariant& version);

    // The form in which LastLanguage keeps a locale: language and region
    // ("cs-CZ").
    static QString languageTag(const QLocale& locale);

    // ---- backups ---------------------------------------------------------------
    // Backs up the values of every structure of class `dataType`
    // (Enums::ClassParams or ClassState): all of them when `complete`, else
    // those marked for backup. Every value is awaited first, in structure
    // order (lastError 2 on the first that does not come; a shutdown ends
    // the wait at once, logged), and then the backup is written in one short
    // transaction on a thread of its own, so that a lock held by another
    // program waits there (lastError 7 on failure, the log names the
    // database's reason). The waits serve the thread's events; a structure
    // deleted meanwhile fails the backup (lastError 2), and a controller
    // deleted meanwhile returns false without touching anything of itself.
    bool createBackup(int dataType, bool complete, const QString& name, const QString& description);
    // Rebuilds this record offline from a backup: the definition file of the
    // backup's version, the stored values, and the register id of the
    // controller it was taken from. With `password` the authorization is
    // checked against the backed-up password parameter (lastError 3).
    bool loadFromBackup(int backupId, Enums::Authorizations authorization, const QString* password);
    // Puts the values of a parameter or state backup into this connected
    // controller and lists in `restored` the structures that now wait to be
    // written (each marked write-pending, so that reads keep off it until the
    // controller has taken it). A complete backup goes only to the controller
    // it was taken from or to one without serial number (lastError 8). A
    // partial backup restores the structures this user may see at his level.
    // `skipped` counts the backed-up values of the backup's class that were
    // left out (unknown here, of another kind or size, above the level).
    bool restoreBackup(int backupId, QList<PLCStructure*>& restored, int* skipped = nullptr);
    // Gives a restored structure that was not written back to the reads: its
    // write-pending mark is cleared and, while online, a read is queued.
    static void releaseRestored(PLCStructure* structure);
    // Deletes stored backups, or stored history sets, by their IDs with their
    // values, in one transaction on a thread of its own while the calling
    // thread serves its events (user input excluded).
    bool deleteBackups(const QList<int>& ids);
    bool deleteHistories(const QList<int>& ids);
    // Runs `query` over the backups of class `dataType` of the controller
    // (deviceType, serialNumber); the serial number "00000000" lists those of
    // every controller of the device type. Columns: controller name, serial
    // number, backup name, kind label, date and time, description, ID.
    static bool loadBackupList(const QString& deviceType, const QString& serialNumber, int dataType,
                               DBMSqlQuery& query);
    // Runs `query` over this controller's stored monitoring runs, without the
    // run being recorded once it is stored. Columns: first and last value
    // time (NULL without values), name, description, ID.
    bool loadMonitoringList(DBMSqlQuery& query);
    // How a backup waits for a structure's first value; by default
    // PLCStructure::waitForInitialLoading. An empty function restores it.
    using FirstValueWait = std::function<bool(PLCStructure* structure, int timeoutMs)>;
    void setFirstValueWait(FirstValueWait wait);
    static constexpr int FirstValueTimeoutMs = 30000;

    // ---- monitorings -----------------------------------------------------------
    // Makes a new monitoring of this controller the active one; an active
    // monitoring there was is deleted first (stopped, its rows kept).
    PLCMonitoringDb* createMonitoring(const QString& name, const QString& description);
    // Deletes the active monitoring, if any (a running one is stopped and
    // writes its last rows), and announces that there is none.
    void deleteActiveMonitoring();
    // Deletes stored monitoring runs by their PLCMonitoring IDs, with their
    // values, in one transaction.
    bool deleteMonitorings(const QList<int>& ids);
    // The same off the calling thread: a worker deletes them, waiting for a
    // lock of another connection up to the recorder's final wait; a failure
    // is reported by the monitoring backlog (command Delete), a success by
    // its runsDeleted().
    void deleteMonitoringsLater(const QList<int>& ids);
    // Inside a transaction of the calling thread's connection: deletes the
    // owner rows `ids` of `ownerTable` with their value sets; throws
    // DBMSqlError.
    static void removeValueSets(uint ownerTable, uint groupColumn, const QList<int>& ids);
    // Reads a stored monitoring run row by row, ordered by time, decoding
    // with `decoder`, which is opened offline for the run's definition file
    // when it holds another. Without `all` the structures with a single row
    // in the run are left out. Rows of names the decoder does not know are
    // skipped. `onRow` returns false to stop reading. False with lastError 1
    // when the run or its definition file is missing, 7 on a database error.
    //
    // With `range`, only the rows whose ID is above range->afterId are read
    // (with `all`): the rows stored since an earlier read, whatever their
    // times, as IDs only grow. The read notes the largest ID and the number
    // of rows the select gave, the skipped ones included. A reader that
    // stops early must not need them. Once `onRow` has returned false the
    // read touches neither this record nor the decoder again: the callback
    // may return false because either is gone.
    struct MonitoringRowRange
    {
        int afterId = 0;
        int lastId = 0;  // out: the largest ID read, afterId when none was
        qint64 rows = 0; // out: rows read, skipped ones included
    };
    bool loadMonitoringRows(int monitoringId, bool all, PLC* decoder,
                            const std::function<bool(const PLCMonitoringRow&)>& onRow,
                            MonitoringRowRange* range = nullptr);
    // How many of a run's rows up to the ID `lastId` are stored with a time
    // text after `timeText` (in the order of loadMonitoringRows), per
    // structure name: where a row stored late stands among the rows read
    // before. It walks the run's time index from `timeText` on, so a time
    // near the run's end costs little. False after a database error (logged,
    // lastError 7).
    bool countMonitoringRowsAfter(int monitoringId, const QString& timeText, int lastId,
                                  QHash<QString, qint64>* perName);
    // The stored times of a run's first and last rows; false when it has
    // no rows or after a database error (logged, lastError 7).
    bool monitoringTimeSpan(int monitoringId, QDateTime* first, QDateTime* last);
    // The same rows as samples with their values and texts.
    bool loadMonitoringSamples(int monitoringId, bool all, QList<PLCMonitoringSample>& out, PLC* decoder);

    // Parses the stored form of a date and time, "yyyy-MM-dd hh:mm:ss.zzz"
    // in local time (the milliseconds may be missing); invalid otherwise.
    static QDateTime parseStoredDateTime(const QString& text);
    // The fields of the stored form, checked as parseStoredDateTime checks
    // them, without building a date and time (no time zone lookup): for
    // readers of millions of rows.
    struct StoredTime
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    };
    static bool splitStoredDateTime(const QString& text, StoredTime* out);
    // The stored form of a date and time, as the SQL layer writes it.
    static QString formatStoredDateTime(const QDateTime& time);

    // ---- export files ----------------------------------------------------------
    // How far an export or import has come, `done` of `total` (value rows of
    // an export, bytes of an import file), told now and then from the thread
    // that does the work; returning false abandons it: nothing is written or
    // kept, as after any other failure.
    using FileProgress = std::function<bool(qint64 done, qint64 total)>;
    // Writes the controller `plcId` with its stored data to an export file
    // ("tqe"): the compressed XML document. A null list selects all items of
    // its kind, a list exactly the listed IDs of this controller (backups,
    // monitorings, PLCStruct rows of its history). The file is replaced only
    // when the whole export succeeded; the data are read in one read
    // transaction, so a recording monitoring cannot tear them. With IDs
    // listed of which none is stored any more (deleted after they were
    // chosen) nothing is written, `noneStored` is set and the result is
    // false; of the listed ones still stored the file holds those. Runs on
    // the calling thread and its connection (StoreFileJob runs it for the
    // window).
    static bool exportToFile(const QString& fileName, int plcId, const QVariantList* backupIds,
                             const QVariantList* monitoringIds, const QVariantList* historyRowIds,
                             const FileProgress& progress = FileProgress(), bool* noneStored = nullptr);
    // Writes one PLCStructGroup element per group in `groupSelection` (a list
    // of group IDs or a DBSubquery* of them) with its PLCStruct elements; only
    // the rows in `rowIds` when given. Throws DBMSqlError.
    static void writeStructGroupXml(QXmlStreamWriter& writer, const QVariant& groupSelection,
                                    const QVariantList* rowIds);
    // Adds the content of an export file to the database in one transaction;
    // a controller already registered takes the file's name and connection
    // settings. Nothing is kept of a file that fails anywhere.
    static bool importFromFile(const QString& fileName, const FileProgress& progress = FileProgress());

protected:
    // Deletes the value sets of the rows of `ownerTable` whose ID is in `ids`,
    // with the owner rows and the values, in one transaction; `groupColumn`
    // is the owner's column that names its value set. lastError 7 on failure.
    bool deleteValueSets(uint ownerTable, uint groupColumn, const QList<int>& ids);
    // The same on a thread of its own while the calling thread serves its
    // events (EventLoopWait::runElsewhere); the log names the database's
    // reason of a failure.
    bool deleteValueSetsElsewhere(uint ownerTable, uint groupColumn, const QList<int>& ids);

signals:
    void dbIDChanged(uint dbID);
    void activeMonitoringChanged(PLCMonitoringDb* activeMonitoring);

private:
    struct ConnectionValues
    {
        Enums::ConnectionTypes connType;
        QVariant server;
        QVariant routeUser;
        QVariant routePassword;
        QString ip;
        ushort port;
        Enums::Authorizations authorization;
        QVariant password;
        bool offerForConnect;
    };

    // Enters the just connected controller into the register and reloads
    // its stored history.
    bool registerPLC(const ConnectionValues& values);
    bool reloadHistory();
    void deleteActiveMonitoringNow();

    uint m_dbID = 0;
    PLCMonitoringDb* m_activeMonitoring = nullptr;
    FirstValueWait m_firstValueWait;

    LOG4QT_DECLARE_STATIC_LOGGER(logger, PLCDb)
};
