#pragma once

#include "PLCHistoryItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <log4qt/classlogger.h>

class PLC;
class PLCStrHistory;
class PLCStructure;

// The event and alarm history of one controller: the items decoded from the
// controller's 300-byte history records, in order of addition, and the value
// columns they carry, in the order of the record definition.
//
// Reading runs as a chain of one-record steps: each record is queued in the
// controller's ordinary read queue and, once read and added (and stored, by
// the stored list), the next one is queued. The chain ends at an empty record
// (signature 0), after the last possible record, when the controller goes
// offline (after the record being added, if any), when a record cannot be
// added or when the next read cannot be queued; every end is announced by
// loadFromPLCFinished().
//
// Records stored under other software versions are decoded by one offline
// controller per version (versionPLCs), which the list owns.
//
// The controller creates the list through PLC::createHistoryList() and deletes
// it when it is cleared. Every change of the items or columns is announced
// before (…AboutTo… signals) and after it, so that item models can bracket it.
class PLCHistoryList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int loadFromPLCPos READ loadFromPLCPos NOTIFY loadFromPLCPosChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Byte positions of the controller's history memory end below this.
    static constexpr int kHistoryAreaSize = 450000;
    // One history record.
    static constexpr int kRecordSize = 300;
    // Records the controller holds at most.
    static constexpr int kRecordCount = kHistoryAreaSize / kRecordSize;

    explicit PLCHistoryList(PLC* plc);
    ~PLCHistoryList() override;

    // The number of the record being read (1 to 1499); 0 while no reading
    // runs and while record 0 is read.
    virtual int loadFromPLCPos() const;
    virtual void setLoadFromPLCPos(int position);
    // Re-localises the event texts for `locale` (column titles are read live).
    virtual void retranslate(const QLocale& locale);
    // Adds the record as an item, or replaces the fields of the item of the
    // same signature; registers its new value columns. `rowId` is the database
    // row the record was read from (0: not stored).
    virtual bool addItem(PLCStrHistory* record, int rowId);

    // Starts reading the history from the record at byte `position`. False
    // while a reading runs, offline, for a position outside the history memory
    // or without a history record structure.
    bool loadFromPLC(int position);
    // Whether a reading from the controller runs (record 0 included).
    bool isLoading() const { return m_isLoading; }

    // The history record structure of a software version: the owner's own for
    // its version, else that of the decoding controller registered for it.
    PLCStrHistory* historyStructure(const QString& softwareVersion) const;
    // Where a column of that structure name belongs in columns(): before the
    // first column that comes later in the owner's record definition.
    int columnPosition(const QString& name) const;
    // Registers (and takes over) the decoding controller of a software
    // version; false when one is registered already (the caller keeps `plc`).
    bool addVersionPLC(const QString& softwareVersion, PLC* plc);
    PLC* versionPLC(const QString& softwareVersion) const { return m_versionPLCs.value(softwareVersion); }

    QStringList columns() const { return m_columns; }
    // The title of the structure registered for a column.
    QString columnTitle(const QString& name) const;
    PLCStructure* columnStructure(const QString& name) const { return m_columnStructures.value(name); }

    // The items in order of addition. Read on the GUI thread without a lock.
    const QList<PLCHistoryItem*>& items() const { return m_items; }
    PLCHistoryItem* itemBySignature(uint signature) const { return m_itemsBySignature.value(signature); }
    int itemCount() const { return m_items.size(); }

    PLC* plc() const { return m_plc; }

signals:
    void loadFromPLCPosChanged(int loadFromPLCPos);
    void isLoadingChanged(bool isLoading);
    // A reading from the controller has ended, for whatever reason.
    void loadFromPLCFinished();
    // The record of that number could not be added (the stored list: not
    // stored, the owner's lastError() tells why); the reading ends with it.
    // Comes before loadFromPLCFinished().
    void loadFromPLCFailed(int record);
    void itemAboutToBeAdded(int index);
    void itemAdded(int index);
    // The fields of the item at `index` were replaced by a new reading.
    void itemChanged(int index);
    void itemAboutToBeRemoved(int index);
    void itemRemoved(int index);
    // Brackets a run of removals: the items at `indices` (ascending, as they
    // stand before the first goes) are then removed one by one, each
    // announced on its own as above; itemsRemoved() follows the last.
    void itemsAboutToBeRemoved(const QList<int>& indices);
    void itemsRemoved();
    // `position` is where the name goes in columns().
    void columnAboutToBeAdded(int position, const QString& name);
    void columnAdded(const QString& name);

protected slots:
    void onHistoryItemLoadedFromPLC();
    void onPLCIsOnlineChanged(bool isOnline);
    // The record that arrived while records were held, now taken.
    void takeHeldRecord();

protected:
    // While held, a record read from the controller waits (the reading with
    // it) instead of being added; releasing takes it from the event loop.
    // The stored list holds them while it deletes, holding mutex().
    void holdRecords();
    void releaseRecords();
    bool recordsHeld() const { return m_holdRecords; }
    // Lists the record just read and queues the next one.
    void takeRecord(PLCStrHistory* record);
    // Decodes the record into a new item (not entered anywhere).
    PLCHistoryItem* buildItem(PLCStrHistory* record, int rowId) const;
    // The unlocked body of addItem(); the caller holds mutex().
    bool addItemLocked(PLCStrHistory* record, int rowId);
    // Removes and deletes the item at `index`, announced before and after.
    void removeItemAt(int index);
    // Removes and deletes the items at `indices` (ascending) as one run.
    void removeItems(const QList<int>& indices);
    // Queues the read of the record at `position`; no state is changed on failure.
    bool queueRecord(int position);
    // Ends a reading: position 0, not loading, the connection to the record
    // structure released, loadFromPLCFinished().
    void finishLoading();
    void setIsLoading(bool loading);
    // A copy of the record structure, owned by the list, that decodes the
    // record just read while the structure itself reads the next one.
    PLCStrHistory* decodeCopy(PLCStrHistory* record);

    QMutex* mutex() { return &m_mutex; }

    PLC* m_plc;
    int m_loadFromPLCPos = 0;
    bool m_isLoading = false;
    // A record read is being listed and stored; the next is not asked for yet.
    bool m_taking = false;
    // The controller went off-line meanwhile: the reading ends with it.
    bool m_endAfterTake = false;
    // When the awaited record was queued; an older value is not its value.
    QDateTime m_queuedAt;
    // The structure whose read the chain waits for.
    PLCStrHistory* m_loadingStructure = nullptr;
    PLCStrHistory* m_decodeCopy = nullptr;
    const PLCStrHistory* m_decodeCopySource = nullptr;
    QList<PLCStrHistory*> m_decodeCopies;
    QHash<QString, PLC*> m_versionPLCs;
    QMutex m_mutex; // held by addItem() and the stored list's deleteItems()
    bool m_holdRecords = false;
    bool m_recordHeld = false;
    QHash<uint, PLCHistoryItem*> m_itemsBySignature;
    QList<PLCHistoryItem*> m_items;
    QHash<QString, PLCStructure*> m_columnStructures;
    QStringList m_columns;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
