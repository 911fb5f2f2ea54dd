#pragma once

#include "Enums.h"
#include "PLCItem.h"
#include "PLCUnitItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <log4qt/classlogger.h>

#include <atomic>

class PLCEnumItem;
class PLCStructureItem;
class PLCUpdateScheduler;
class QTimer;

// One record of controller memory: location, address and size, its fields
// (PLCStructureItem) with their decoded values, at most one level of nested
// records, and an enumeration table. Shared by the GUI thread, the updater
// thread and the store's workers: the last update, the priority and the values
// each have a lock of their own; the update periods and the timer belong to
// the GUI thread.
class PLCStructure : public PLCItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(Enums::SymbTypes type READ type)
    Q_PROPERTY(Enums::ClassTypes classType READ classType)
    Q_PROPERTY(Enums::ContentTypes contentType READ contentType)
    Q_PROPERTY(Enums::Visibility dfVisibility READ dfVisibility)
    Q_PROPERTY(Enums::Authorizations dfAuthorization READ dfAuthorization)
    Q_PROPERTY(QString location READ location)
    Q_PROPERTY(int address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int size READ size)
    Q_PROPERTY(const PLCUnitItem* unit READ unit)
    Q_PROPERTY(QString unitTitle READ unitTitle)
    Q_PROPERTY(ushort precision READ precision)
    Q_PROPERTY(QByteArray initialData READ initialData)
    Q_PROPERTY(QDateTime lastUpdate READ lastUpdate WRITE setLastUpdate NOTIFY lastUpdateChanged)
    Q_PROPERTY(PLCStructure::Priorities updatePriority READ updatePriority WRITE setUpdatePriority NOTIFY updatePriorityChanged)
    Q_PROPERTY(uint updatePeriod READ updatePeriod NOTIFY updatePeriodChanged)
    Q_PROPERTY(bool visibleToUser READ visibleToUser NOTIFY visibleToUserChanged)
    Q_PROPERTY(bool isPassword READ isPassword)
    Q_PROPERTY(bool isSelForBackup READ isSelForBackup WRITE setIsSelForBackup NOTIFY isSelForBackupChanged)
    Q_PROPERTY(bool forceUpdate READ forceUpdate WRITE setForceUpdate)

public:
    enum Priorities {
        Idle = 0,
        Lowest = 1,
        Low = 2,
        Normal = 3,
        High = 4
    };
    Q_ENUM(Priorities)

    // The structure of the class that the kind calls for, without parent.
    static PLCStructure* create(Enums::SymbTypes type, PLC* plc);

    PLCStructure(PLC* plc, Enums::SymbTypes type);
    ~PLCStructure() override;

    // Deep copy onto a structure that create() has just built for the type and
    // controller of `other`: texts, description, values, periods, fields (as
    // owned copies), nested structures (as copies) and enumeration items.
    PLCStructure& operator=(const PLCStructure& other);

    QString title() const override;

    virtual QString name() const;
    virtual Enums::SymbTypes type() const;
    virtual Enums::ContentTypes contentType() const;
    virtual Enums::Visibility dfVisibility() const;
    virtual Enums::Authorizations dfAuthorization() const;
    virtual QString location() const;
    virtual int address() const;
    virtual int size() const;
    virtual const PLCUnitItem* unit() const;
    virtual ushort precision() const;
    virtual QByteArray initialData() const;
    virtual QDateTime lastUpdate() const;
    virtual void setLastUpdate(const QDateTime& time);
    virtual Priorities updatePriority() const;
    virtual void setUpdatePriority(PLCStructure::Priorities priority);
    virtual bool isSelForBackup() const;
    virtual void setIsSelForBackup(bool selected);
    virtual bool forceUpdate() const;
    virtual void setForceUpdate(bool force);
    virtual bool visibleToUser() const;
    virtual uint updatePeriod() const;
    virtual bool addItem(PLCStructureItem* item);
    virtual bool addStructure(PLCStructure* structure);
    // Stores one field's value. `toPLC`: a program or user write that is to
    // reach the controller; `changed` receives whether the stored value
    // changed; `fromPLC`: the value was just read from the controller.
    virtual void setItemValue(const QString& itemName, QVariant value, bool toPLC = true, bool* changed = nullptr,
                              bool fromPLC = false);
    virtual QVariant itemValue(const QString& itemName);

    Enums::ClassTypes classType() const;
    QString unitTitle() const;
    bool isPassword() const;

    // Moves the structure and its nested structures; always announces.
    void setAddress(int address);

    // Keeps the bytes and decodes every field from them. Fields that do not
    // lie wholly inside the record and the bytes given are skipped.
    virtual void setData(const QByteArray& bytes, bool fromPLC);
    // The record image of size() bytes. It starts from the bytes last read from
    // the controller (or, before any, the bytes last set), so that bytes no
    // field covers and the foreign bits of shared BOOL bytes are written back
    // as the controller holds them.
    void toByteArray(QByteArray& bytes);

    // One field at `data`, which must hold the item's span()
    // (PLCStructureItem::span(): the larger of size and arrSize) bytes.
    static void decodeItem(PLCStructure* structure, PLCStructureItem* item, const char* data, bool fromPLC);
    static void encodeItem(PLCStructure* structure, PLCStructureItem* item, char* data);
    // The record walks. `image` is the root's image of `imageSize` usable
    // bytes; `base` is where `structure` starts inside it.
    static void fromBytes(PLCStructure* root, PLCStructure* structure, const char* image, qint64 imageSize, qint64 base,
                          bool fromPLC);
    static void toBytes(PLCStructure* root, PLCStructure* structure, char* image, qint64 imageSize, qint64 base);

    QString enumText(uint value) const;
    // Enumeration items in ascending order of their values.
    QList<PLCEnumItem*> enumItems() const;
    PLCEnumItem* enumItem(uint value) const;
    // Enters an enumeration item (not owned); a later item of the same value wins.
    void addEnumItem(PLCEnumItem* item);

    // The fields by upper-case name, and the nested structures by name. Filled
    // while the definition file is read; read-only afterwards.
    const QHash<QString, PLCStructureItem*>& items() const { return m_items; }
    PLCStructureItem* item(const QString& name) const { return m_items.value(name); }
    const QHash<QString, PLCStructure*>& structures() const { return m_structures; }
    PLCStructure* structure(const QString& name) const { return m_structures.value(name); }
    // Nested structures in the order they were added (the file's order).
    QList<PLCStructure*> nestedStructures() const;

    // The memory-area code of the location and address; 255 when there is none.
    int memoryArea() const;

    Enums::TimeInput timeInput() const;
    QString timeInputMask(int value, int minimum, int maximum) const;
    QString timeToText(int ms) const;
    QString timeToEditText(int value, int minimum, int maximum) const;
    int timeFromText(const QString& text) const;

    uint registerUpdatePeriod(uint period);
    void unregisterUpdatePeriod(uint handle);

    // Waits until the structure holds values or `ms` milliseconds passed,
    // serving the thread's events meanwhile (user input excluded); false at
    // once when the controller is or goes off-line, and when the structure
    // or its controller is deleted during the wait (then nothing of it is
    // touched any more).
    bool waitForInitialLoading(int ms);

    // Set by a changed program write; cleared by the updater once the
    // controller has taken the write.
    bool writePending() const { return m_writePending.load(); }
    void setWritePending(bool pending) { m_writePending.store(pending); }

    // Held by the updater while it reads or writes this structure.
    QMutex* requestLock() { return &m_requestLock; }
    // When the structure last entered a read list; guarded by the
    // controller's read-queue mutex.
    QDateTime queuedAt() const { return m_queuedAt; }
    void setQueuedAt(const QDateTime& time) { m_queuedAt = time; }

    // Description, written by the definition-file reader right after create().
    QString m_name;
    Enums::ContentTypes m_contentType = Enums::ContentNone;
    Enums::Visibility m_dfVisibility = Enums::vis_None;
    Enums::Authorizations m_dfAuthorization = Enums::aut_None;
    QString m_location;
    int m_address = 0;
    int m_size = 0;
    const PLCUnitItem* m_unit = nullptr;
    ushort m_precision = 2;

signals:
    void addressChanged(int address);
    void visibleToUserChanged(bool visible);
    void lastUpdateChanged(QDateTime time);
    void updatePriorityChanged(PLCStructure::Priorities priority);
    void updatePeriodChanged(uint period);
    void isSelForBackupChanged(bool selected);
    void beforeDestroy();

protected slots:
    void onUpdatePeriodTimerTimeout();
    void onUpdatePeriodChanged();
    void startUpdatePeriodTimer();
    void onPLCAuthorizationChanged();
    void debugReceivedValue(QString itemName, QVariant value);

protected:
    QString dataTypeKey(const QString& itemName) const;
    // Where the update period runs: the controller's scheduler when the
    // structure lives on its thread, else a timer of the structure's own.
    PLCUpdateScheduler* updateScheduler();
    void stopUpdatePeriod();

    Enums::SymbTypes m_type;

    QByteArray m_initialData;
    QByteArray m_plcData; // the bytes last read from the controller
    QDateTime m_lastUpdate;
    mutable QMutex m_lastUpdateLock;
    Priorities m_updatePriority = Idle;
    mutable QMutex m_priorityLock;
    bool m_isSelForBackup = false;
    std::atomic<bool> m_forceUpdate{false};

    mutable QMutex m_valueLock; // guards the value table and the two byte images
    QHash<QString, PLCStructureItem*> m_items;
    QHash<QString, QVariant> m_values;
    QHash<QString, PLCStructure*> m_structures;
    QStringList m_structureOrder;
    QMap<uint, PLCEnumItem*> m_enumItems;
    QList<PLCStructureItem*> m_ownedItems; // field copies made by assignment

    std::atomic<bool> m_writePending{false};
    QTimer* m_updatePeriodTimer = nullptr;             // made when first needed
    QPointer<PLCUpdateScheduler> m_updateScheduler; // set when first used
    uint m_nextPeriodHandle = 1;
    QHash<uint, uint> m_periods;
    // Whether any period is registered; read by the updater's thread.
    std::atomic<bool> m_hasPeriod{false};
    QMutex m_requestLock;
    QDateTime m_queuedAt;

    friend class PLCUpdateScheduler;
    LOG4QT_DECLARE_QCLASS_LOGGER
};

