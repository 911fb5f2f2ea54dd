/*
 * Holds one named block of controller memory as a table of item values plus nested blocks, and
 * converts between that table and raw bytes. setData() walks an image through fromBytes() and
 * decodeItem() into setItemValue(), and toByteArray() takes the way back through toBytes() and
 * encodeItem(). A program write enters setItemValue() with toPLC, which marks the block as pending
 * and queues it at the controller. Reads are requested by raising the priority, either directly or
 * when a registered period runs out. Values, update time and priority each have their own lock,
 * while the item and structure maps are walked without one.
 */
#include "PLCStructure.h"

#include "EventLoopWait.h"
#include "LocalClock.h"
#include "PLC.h"
#include "PLCEnumItem.h"
#include "PLCStrHistory.h"
#include "PLCStrHistoryHead.h"
#include "PLCStrParam.h"
#include "PLCStrParamTP_PHONENUM.h"
#include "PLCStrParamTP_T_PROG.h"
#include "PLCStrState.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCStructureItem.h"
#include "PLCUpdateScheduler.h"
#include "PLCValueCodec.h"

#include <QDebug>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// The byte walks receive their structure as an argument and share this logger. It is looked up
// once, on first use, and the language makes that initialization thread-safe.
Log4Qt::Logger* walkLogger()
{
    static Log4Qt::Logger* const logger = Log4Qt::Logger::logger("PLCStructure");
    return logger;
}

} // namespace

// The class of the type decides first, then the exact type for the few kinds with a class of their
// own; everything else falls back to the general class of its group or to plain PLCStructure. The
// caller owns the result until addStructure() accepts it.
PLCStructure* PLCStructure::create(Enums::SymbTypes type, PLC* plc)
{
    switch (Enums::classTypeOf(type)) {
    case Enums::ClassParams:
        if (type == Enums::TP_PHONENUM)
            return new PLCStrParamTP_PHONENUM(plc, type);
        if (type == Enums::TP_T_PROG)
            return new PLCStrParamTP_T_PROG(plc, type);
        return new PLCStrParam(plc, type);
    case Enums::ClassState:
        return new PLCStrState(plc, type);
    case Enums::ClassRegul:
        return new PLCStrTG_GRAPH2D(plc, type);
    case Enums::ClassHistory:
        if (type == Enums::T_HISTORY)
            return new PLCStrHistory(plc, type);
        if (type == Enums::T_HISTORY_HEAD)
            return new PLCStrHistoryHead(plc, type);
        return new PLCStructure(plc, type);
    default:
        return new PLCStructure(plc, type);
    }
}

PLCStructure::PLCStructure(PLC* plc, Enums::SymbTypes type)
    : PLCItem(plc, nullptr)
    , m_type(type)
{
    if (plc)
        connect(plc, &PLC::authorizationChanged, this, &PLCStructure::onPLCAuthorizationChanged);
    // This link turns a changed period into an immediate read request, see
    // onUpdatePeriodChanged().
    connect(this, &PLCStructure::updatePeriodChanged, this, &PLCStructure::onUpdatePeriodChanged);
    // The structure named directly: asking sender() walks every connection
    // into the controller, one per structure, on each of thousands of deletions.
    if (plc)
        connect(this, &PLCStructure::beforeDestroy, plc, [plc, this] { plc->forgetStructure(this); },
                Qt::DirectConnection);
}

PLCStructure::~PLCStructure()
{
    // The connection to the controller is direct, so forgetStructure() has returned before any
    // nested structure or item is freed.
    emit beforeDestroy();
    // A read or write that the updater is carrying out finishes first.
    QMutexLocker requestLocker(&m_requestLock);
    stopUpdatePeriod();
    qDeleteAll(m_structures);
    m_structures.clear();
    // m_items is not freed itself: addItem() only records the pointer, while operator=() enters
    // the items it creates in m_ownedItems.
    qDeleteAll(m_ownedItems);
    m_ownedItems.clear();
}

// Replaces the whole content with a deep copy of items, values and nested structures; the unit and
// the enum items stay shared. No change signals are emitted here for the replaced fields.
PLCStructure& PLCStructure::operator=(const PLCStructure& other)
{
    if (this == &other)
        return *this;
    PLCItem::operator=(other);

    qDeleteAll(m_structures);
    m_structures.clear();
    m_structureOrder.clear();
    qDeleteAll(m_ownedItems);
    m_ownedItems.clear();
    m_items.clear();

    m_name = other.m_name;
    m_type = other.m_type;
    m_contentType = other.m_contentType;
    m_dfVisibility = other.m_dfVisibility;
    m_dfAuthorization = other.m_dfAuthorization;
    m_location = other.m_location;
    m_address = other.m_address;
    m_size = other.m_size;
    m_unit = other.m_unit;
    m_precision = other.m_precision;
    m_lastUpdate = other.lastUpdate();
    m_updatePriority = other.updatePriority();
    // Copied together with the periods, so that a handle given out later cannot equal one already
    // in the copied table.
    m_nextPeriodHandle = other.m_nextPeriodHandle;
    m_periods = other.m_periods;
    m_hasPeriod.store(!m_periods.isEmpty());
    m_isSelForBackup = other.m_isSelForBackup;
    m_forceUpdate.store(other.m_forceUpdate.load());

    for (auto it = other.m_items.cbegin(); it != other.m_items.cend(); ++it) {
        auto* copy = new PLCStructureItem;
        copy->copy(*it.value());
        m_ownedItems.append(copy);
        m_items.insert(it.key(), copy);
    }

    {
        // The source is copied to locals and unlocked before the own lock is taken. The two locks
        // are never held together here, so two structures assigned to each other at once cannot
        // block one another.
        QMutexLocker otherLocker(&other.m_valueLock);
        const QHash<QString, QVariant> values = other.m_values;
        const QByteArray initialData = other.m_initialData;
        const QByteArray plcData = other.m_plcData;
        otherLocker.unlock();
        QMutexLocker locker(&m_valueLock);
        m_values = values;
        m_initialData = initialData;
        m_plcData = plcData;
    }

    for (const QString& name : other.m_structureOrder) {
        const PLCStructure* source = other.m_structures.value(name);
        // create() gives the copy the class that fits its type, and the assignment then repeats
        // all this for the next level down.
        PLCStructure* copy = create(source->type(), source->m_plc);
        *copy = *source;
        m_structures.insert(name, copy);
        m_structureOrder.append(name);
    }

    // Both structures now point to the same enum items; the destructor deletes none of them.
    m_enumItems = other.m_enumItems;
    return *this;
}

QString PLCStructure::title() const
{
    const QString text = PLCItem::title();
    return text.isEmpty() ? name() : text;
}

QString PLCStructure::name() const
{
    return m_name;
}

Enums::SymbTypes PLCStructure::type() const
{
    return m_type;
}

Enums::ContentTypes PLCStructure::contentType() const
{
    return m_contentType;
}

Enums::Visibility PLCStructure::dfVisibility() const
{
    return m_dfVisibility;
}

Enums::Authorizations PLCStructure::dfAuthorization() const
{
    return m_dfAuthorization;
}

QString PLCStructure::location() const
{
    return m_location;
}

int PLCStructure::address() const
{
    return m_address;
}

int PLCStructure::size() const
{
    return m_size;
}

const PLCUnitItem* PLCStructure::unit() const
{
    return m_unit;
}

ushort PLCStructure::precision() const
{
    return m_precision;
}

QByteArray PLCStructure::initialData() const
{
    QMutexLocker locker(&m_valueLock);
    return m_initialData;
}

QDateTime PLCStructure::lastUpdate() const
{
    QMutexLocker locker(&m_lastUpdateLock);
    return m_lastUpdate;
}

void PLCStructure::setLastUpdate(const QDateTime& time)
{
    {
        QMutexLocker locker(&m_lastUpdateLock);
        // An unchanged time neither restarts the period nor emits a signal.
        if (m_lastUpdate == time)
            return;
        m_lastUpdate = time;
    }
    // A new value starts the update period over, on the structure's thread.
    // Without a period nothing is asked of that thread: the updater reads
    // many structures that have none.
    if (m_hasPeriod.load()) {
        if (QThread::currentThread() == thread())
            startUpdatePeriodTimer();
        else
            QMetaObject::invokeMethod(this, &PLCStructure::startUpdatePeriodTimer, Qt::QueuedConnection);
    }
    // Runs on the calling thread and after the lock is released, so a receiver may call
    // lastUpdate() without blocking on it.
    emit lastUpdateChanged(time);
}

PLCStructure::Priorities PLCStructure::updatePriority() const
{
    QMutexLocker locker(&m_priorityLock);
    return m_updatePriority;
}

void PLCStructure::setUpdatePriority(PLCStructure::Priorities priority)
{
    {
        QMutexLocker locker(&m_priorityLock);
        // Asking for the priority that is already set queues nothing. A second period timeout
        // therefore has an effect only if the priority has left Normal in the meantime.
        if (m_updatePriority == priority)
            return;
        m_updatePriority = priority;
    }
    emit updatePriorityChanged(priority);
    // The priority is read again because a receiver of the signal above may have changed it.
    if (m_plc)
        m_plc->addRequestLocked(updatePriority(), this);
}

bool PLCStructure::isSelForBackup() const
{
    return m_isSelForBackup;
}

void PLCStructure::setIsSelForBackup(bool selected)
{
    if (m_isSelForBackup == selected)
        return;
    m_isSelForBackup = selected;
    emit isSelForBackupChanged(selected);
}

bool PLCStructure::forceUpdate() const
{
    return m_forceUpdate.load();
}

void PLCStructure::setForceUpdate(bool force)
{
    m_forceUpdate.store(force);
}

bool PLCStructure::visibleToUser() const
{
    // The definition file's "not visible" beats every authorization level.
    if (m_dfVisibility == Enums::vis_No)
        return false;
    if (m_dfAuthorization == Enums::aut_None)
        return true;
    // Without a controller the user counts as aut_None, so a structure that demands a higher level
    // is hidden.
    const Enums::Authorizations level = m_plc ? m_plc->authorization() : Enums::aut_None;
    return level >= m_dfAuthorization;
}

// The shortest registered period wins: with 5000 and 1000 registered the result is 1000. 0 means
// that nobody asked for periodic updates.
uint PLCStructure::updatePeriod() const
{
    if (m_periods.isEmpty())
        return 0;
    return *std::min_element(m_periods.cbegin(), m_periods.cend());
}

bool PLCStructure::addItem(PLCStructureItem* item)
{
    // The first definition is kept. On false the structure has not recorded the item, and the
    // caller still has to deal with it.
    if (m_items.contains(item->name())) {
        logger()->debug(QStringLiteral("The strukture item \"%1\" is defined more than once."), item->name());
        return false;
    }
    m_items.insert(item->name(), item);
    QMutexLocker locker(&m_valueLock);
    // This empty entry makes the item writable: setItemValue() ignores names that the value table
    // does not hold.
    m_values.insert(item->name(), QVariant());
    return true;
}

bool PLCStructure::addStructure(PLCStructure* structure)
{
    if (m_structures.contains(structure->name())) {
        logger()->debug(QStringLiteral("The structure \"%1\" is defined more than once."), structure->name());
        return false;
    }
    // From here on the destructor deletes the nested structure; after a refusal above it remains
    // the caller's.
    m_structures.insert(structure->name(), structure);
    // Keeps the order of definition, which the byte walks, the copy and nestedStructures() follow.
    m_structureOrder.append(structure->name());
    return true;
}

QString PLCStructure::dataTypeKey(const QString& itemName) const
{
    const PLCStructureItem* item = m_items.value(itemName);
    return item ? Enums::valueToKey("DataTypes", item->type()) : QString();
}

void PLCStructure::setItemValue(const QString& itemName, QVariant value, bool toPLC, bool* changed, bool fromPLC)
{
    bool isChanged = false;
    {
        QMutexLocker locker(&m_valueLock);
        // Cleared before the early returns below, so a dropped value or an unknown item reports no
        // change.
        if (changed)
            *changed = false;
        // A value from the controller or the store never overwrites a program
        // write that the controller has not received yet.
        if (m_writePending.load() && !toPLC)
            return;
        auto it = m_values.find(itemName);
        if (it == m_values.end())
            return;
        if (it.value() != value) {
            it.value() = value;
            isChanged = true;
        }
        // Set under the same lock as the value, so a decode waiting for the lock sees the flag and
        // leaves the new value alone. The flag covers the whole structure: a pending write of one
        // item holds back decoded values of its other items too.
        if (toPLC && isChanged)
            m_writePending.store(true);
    }
    if (changed)
        *changed = isChanged;

    // The queue and the time are updated after the value lock is released, so
    // that no receiver of their signals runs inside it.
    if (toPLC && isChanged) {
        // The request is queued only after value and flag are stored, so whoever serves it finds
        // the new value in the table.
        if (m_plc)
            m_plc->addWriteRequest(this);
        // A program write counts as an update as well: it starts the period over and makes
        // lastUpdate() valid.
        setLastUpdate(LocalClock::now());
    }

    // The trace level is tested before the text is built, which spares the formatting for each
    // decoded item when tracing is off.
    if (m_plc && m_plc->isOnline() && logger()->isTraceEnabled()) {
        const QString text = QStringLiteral("%1 %2 %3 %4").arg(m_name, itemName, dataTypeKey(itemName), value.toString());
        if (toPLC && isChanged)
            logger()->trace(QStringLiteral("to PLC: ") + text);
        else if (!toPLC && fromPLC)
            logger()->trace(QStringLiteral("from PLC: ") + text);
    }
}

QVariant PLCStructure::itemValue(const QString& itemName)
{
    QMutexLocker locker(&m_valueLock);
    return m_values.value(itemName);
}

Enums::ClassTypes PLCStructure::classType() const
{
    return Enums::classTypeOf(m_type);
}

QString PLCStructure::unitTitle() const
{
    return m_unit ? m_unit->title() : QString();
}

bool PLCStructure::isPassword() const
{
    if (!m_plc)
        return false;
    // The decision rests on the controller's list of names by content, not on the own
    // m_contentType. A structure without a controller is never a password.
    const PLC::ContentTypesHash names = m_plc->structureNamesByContent();
    for (Enums::ContentTypes content : {Enums::ContentPasswordUser, Enums::ContentPasswordService,
                                        Enums::ContentPasswordMasterService, Enums::ContentPasswordFactory}) {
        auto it = names.constFind(content);
        if (it != names.cend() && it.value() == name())
            return true;
    }
    return false;
}

void PLCStructure::setAddress(int address)
{
    // Nested addresses are absolute and move by the same distance: when this structure goes from
    // 100 to 140, one nested at 112 goes to 152. The difference is taken in 64 bits so that the
    // subtraction cannot overflow.
    const qint64 delta = qint64(address) - m_address;
    m_address = address;
    for (PLCStructure* nested : qAsConst(m_structures))
        nested->setAddress(int(nested->address() + delta));
    emit addressChanged(address);
}

void PLCStructure::setData(const QByteArray& bytes, bool fromPLC)
{
    {
        QMutexLocker locker(&m_valueLock);
        // The raw image is kept beside the decoded values because toByteArray() starts from it.
        // Only an image from the controller also replaces m_plcData, which takes precedence there.
        m_initialData = bytes;
        if (fromPLC)
            m_plcData = bytes;
    }
    // A short image limits the walk: with 10 bytes for a size of 20, items that end beyond byte 10
    // are skipped and keep their values. A negative size counts as 0.
    const qint64 usable = std::min<qint64>(bytes.size(), std::max(size(), 0));
    fromBytes(this, this, bytes.constData(), usable, 0, fromPLC);
}

void PLCStructure::toByteArray(QByteArray& bytes)
{
    const int length = std::max(size(), 0);
    QByteArray base;
    {
        QMutexLocker locker(&m_valueLock);
        // The last controller image is the base, or the initial data if there is none, so bytes
        // that belong to no item go out as they came in instead of as zeros.
        base = m_plcData.isEmpty() ? m_initialData : m_plcData;
    }
    // Zeros fill whatever a base shorter than the structure does not cover.
    bytes = QByteArray(length, '\0');
    std::copy_n(base.constData(), std::min(base.size(), length), bytes.data());
    toBytes(this, this, bytes.data(), length, 0);
}

void PLCStructure::decodeItem(PLCStructure* structure, PLCStructureItem* item, const char* data, bool fromPLC)
{
    QVariant value;
    // When the bytes cannot be decoded the item keeps its former value.
    if (!decodeItemValue(item, data, &value))
        return;
    bool changed = false;
    // toPLC is false, so a value that was just read does not queue a write back to the controller.
    structure->setItemValue(item->name(), value, false, &changed, fromPLC);
}

void PLCStructure::encodeItem(PLCStructure* structure, PLCStructureItem* item, char* data)
{
    encodeItemValue(structure->itemValue(item->name()), item, data);
}

void PLCStructure::fromBytes(PLCStructure* root, PLCStructure* structure, const char* image, qint64 imageSize,
                             qint64 base, bool fromPLC)
{
    for (PLCStructureItem* item : qAsConst(structure->m_items)) {
        const qint64 offset = item->offset();
        const qint64 length = item->span();
        const qint64 position = base + offset;
        // An item must fit both its own structure and the image. With a size of 8, an item at
        // offset 6 that spans 4 bytes would end at 10 and is skipped; the remaining items are
        // still decoded.
        if (offset < 0 || offset + length > structure->size() || position < 0 || position + length > imageSize) {
            walkLogger()->debug(QStringLiteral("Wrong address of the structure \"%1\" item"), structure->name());
            continue;
        }
        decodeItem(structure, item, image + position, fromPLC);
    }
    for (const QString& name : qAsConst(structure->m_structureOrder)) {
        PLCStructure* nested = structure->m_structures.value(name);
        // Addresses are absolute while the base counts from the start of the image. With the root
        // at 100, a structure at 112 gets base 12, and one nested in that at 116 gets 12 + 4 = 16.
        fromBytes(root, nested, image, imageSize, base + (qint64(nested->address()) - structure->address()), fromPLC);
    }
    // Stamped after the nested structures, so a receiver of the parent's lastUpdateChanged finds
    // the whole subtree decoded. Skipped items do not prevent the stamp.
    structure->setLastUpdate(LocalClock::now());
}

void PLCStructure::toBytes(PLCStructure* root, PLCStructure* structure, char* image, qint64 imageSize, qint64 base)
{
    for (PLCStructureItem* item : qAsConst(structure->m_items)) {
        const qint64 offset = item->offset();
        const qint64 length = item->span();
        const qint64 position = base + offset;
        // A skipped item leaves the base bytes that toByteArray() has already put in its place.
        if (offset < 0 || position < 0 || position + length > imageSize) {
            walkLogger()->debug(QStringLiteral("Wrong address of the structure \"%1\" item"), root->name());
            continue;
        }
        encodeItem(structure, item, image + position);
    }
    for (const QString& name : qAsConst(structure->m_structureOrder)) {
        PLCStructure* nested = structure->m_structures.value(name);
        toBytes(root, nested, image, imageSize, base + (qint64(nested->address()) - structure->address()));
    }
}

QString PLCStructure::enumText(uint value) const
{
    const PLCEnumItem* item = m_enumItems.value(value);
    // An unknown value yields an empty text and a debug entry, not an error.
    if (!item) {
        logger()->debug(QStringLiteral("The structure \"%1\" contains an unknown enum value \"%2\"."), name(),
                        QString::number(value));
        return QString();
    }
    return item->title();
}

QList<PLCEnumItem*> PLCStructure::enumItems() const
{
    return m_enumItems.values();
}

PLCEnumItem* PLCStructure::enumItem(uint value) const
{
    return m_enumItems.value(value);
}

void PLCStructure::addEnumItem(PLCEnumItem* item)
{
    m_enumItems.insert(item->value(), item);
}

QList<PLCStructure*> PLCStructure::nestedStructures() const
{
    QList<PLCStructure*> list;
    list.reserve(m_structureOrder.size());
    for (const QString& name : m_structureOrder)
        list.append(m_structures.value(name));
    return list;
}

int PLCStructure::memoryArea() const
{
    // One letter, compared as a character: the updater asks for every read.
    int code = 255;
    // An empty or longer location becomes 0, matches no case and keeps the code 255.
    switch (m_location.size() == 1 ? m_location.at(0).unicode() : 0) {
    case 'L':
        code = 0;
        break;
    case 'Q':
        code = 1;
        break;
    case 'S':
        code = 2;
        break;
    case 'M':
        // Each full 65536 in the address moves the code on by one: address 70000 gives 1 + 3 = 4.
        code = m_address / 65536 + 3;
        break;
    case 'D':
        // Address 70000 gives 1 + 128 = 129. From 8323072 on the sum reaches 255, which the check
        // below reports as no memory area.
        code = m_address / 65536 + 128;
        break;
    default:
        break;
    }
    // The code is one byte of the request; an address that would need a
    // negative or wider code has no memory area.
    if (m_address < 0 || code > 254)
        return 255;
    return code;
}

Enums::TimeInput PLCStructure::timeInput() const
{
    // A unit title with exactly one colon, such as "hh:mm", selects hours and minutes. Any other
    // title, or no unit at all, selects the form with seconds.
    return unitTitle().split(QLatin1Char(':')).size() == 2 ? Enums::time_HH_MM : Enums::time_HH_MM_SS;
}

QString PLCStructure::timeInputMask(int value, int minimum, int maximum) const
{
    // The leading :: reaches the free function; without it the name would find this method. The
    // same holds for the three calls below.
    return ::timeInputMask(value, minimum, maximum, timeInput());
}

QString PLCStructure::timeToText(int ms) const
{
    return ::timeToText(ms, timeInput());
}

QString PLCStructure::timeToEditText(int value, int minimum, int maximum) const
{
    return ::timeToEditText(value, minimum, maximum, timeInput());
}

int PLCStructure::timeFromText(const QString& text) const
{
    return ::timeFromText(text, timeInput());
}

uint PLCStructure::registerUpdatePeriod(uint period)
{
    const uint current = updatePeriod();
    // Only a period shorter than the current one matters: with 1000 registered, 500 is announced
    // and 2000 is not.
    const bool announce = current == 0 || current > period;
    // Each registration has its own handle, even for equal periods, and the caller needs it to
    // unregister.
    const uint handle = m_nextPeriodHandle++;
    m_periods.insert(handle, period);
    // Mirrors whether m_periods has entries, so setLastUpdate() can test it from the updater's
    // thread without touching the table.
    m_hasPeriod.store(true);
    if (announce)
        emit updatePeriodChanged(period);
    return handle;
}

void PLCStructure::unregisterUpdatePeriod(uint handle)
{
    const uint old = updatePeriod();
    m_periods.remove(handle);
    m_hasPeriod.store(!m_periods.isEmpty());
    // With 500 and 1000 registered, removing the 500 announces 1000, while removing the 1000
    // announces nothing. An unknown handle changes nothing.
    const uint now = updatePeriod();
    if (now != old)
        emit updatePeriodChanged(now);
}

bool PLCStructure::waitForInitialLoading(int ms)
{
    if (lastUpdate().isValid())
        return true;
    setUpdatePriority(High);
    // The updater thread brings the value while the window keeps painting.
    // An off-line controller brings none; the events served meanwhile may
    // delete this structure or its controller.
    const QPointer<PLCStructure> self(this);
    // Noted before the wait, because a null QPointer alone cannot tell a controller deleted
    // meanwhile from one that never existed.
    const bool hasController = m_plc != nullptr;
    const QPointer<PLC> controller(m_plc);
    EventLoopWait::until(
        [&] {
            return !self || (hasController && (!controller || !controller->isOnline()))
                || self->lastUpdate().isValid();
        },
        ms);
    // No member may be touched before this test, since the wait can end because the structure is
    // gone.
    if (!self)
        return false;
    // Checked again because the wait also ends on timeout or when the controller goes off-line.
    if (lastUpdate().isValid())
        return true;
    logger()->debug(QStringLiteral("Waiting for the initial loading of the Structure \"%1\" failed."), name());
    return false;
}

void PLCStructure::onUpdatePeriodTimerTimeout()
{
    setUpdatePriority(Normal);
}

void PLCStructure::onUpdatePeriodChanged()
{
    // Drops the old deadline. The read requested next brings a new update time, and
    // setLastUpdate() then starts the new period.
    stopUpdatePeriod();
    setUpdatePriority(High);
}

void PLCStructure::startUpdatePeriodTimer()
{
    const uint period = updatePeriod();
    // A queued call can arrive after the last period was unregistered.
    if (period == 0) {
        stopUpdatePeriod();
        return;
    }
    // The controller's shared scheduler is preferred; a timer of the structure's own is created
    // only when there is none to use.
    if (PLCUpdateScheduler* scheduler = updateScheduler()) {
        scheduler->schedule(this, period);
        return;
    }
    if (!m_updatePeriodTimer) {
        m_updatePeriodTimer = new QTimer(this);
        // Single shot, because the next period starts with the next value and not with the
        // timeout.
        m_updatePeriodTimer->setSingleShot(true);
        connect(m_updatePeriodTimer, &QTimer::timeout, this, &PLCStructure::onUpdatePeriodTimerTimeout);
    }
    // QTimer takes an int, so a period of 3000000000 is cut to 2147483647.
    m_updatePeriodTimer->start(int(std::min<uint>(period, uint(std::numeric_limits<int>::max()))));
}

PLCUpdateScheduler* PLCStructure::updateScheduler()
{
    if (!m_updateScheduler && m_plc) {
        PLCUpdateScheduler* scheduler = m_plc->updateScheduler();
        // Only a scheduler living in the same thread is used and remembered. Otherwise the result
        // is null and startUpdatePeriodTimer() falls back to its own timer.
        if (scheduler->thread() == thread())
            m_updateScheduler = scheduler;
    }
    return m_updateScheduler.data();
}

void PLCStructure::stopUpdatePeriod()
{
    // Uses the remembered scheduler instead of updateScheduler(), so stopping, also from the
    // destructor, never asks the controller for one.
    if (m_updateScheduler)
        m_updateScheduler->cancel(this);
    if (m_updatePeriodTimer)
        m_updatePeriodTimer->stop();
}

void PLCStructure::onPLCAuthorizationChanged()
{
    // Sent on each change of the user's level without comparing, so receivers may get the same
    // answer twice. The call is virtual and follows the rule of the derived class.
    emit visibleToUserChanged(visibleToUser());
}

void PLCStructure::debugReceivedValue(QString itemName, QVariant value)
{
    qDebug() << m_name << itemName << dataTypeKey(itemName) << value;
}
