#include "PLCHistoryList.h"

#include "EventLoopWait.h"
#include "PLC.h"
#include "PLCStrHistory.h"
#include "PLCStrHistoryHead.h"
#include "PLCStrState.h"

#include <QMutexLocker>
#include <QPointer>

#include <memory>

namespace {

bool isHead(const PLCStructure* structure)
{
    return qobject_cast<const PLCStrHistoryHead*>(structure) != nullptr;
}

} // namespace

PLCHistoryList::PLCHistoryList(PLC* plc)
    : QObject(nullptr)
    , m_plc(plc)
{
    if (m_plc)
        connect(m_plc, &PLC::isOnlineChanged, this, &PLCHistoryList::onPLCIsOnlineChanged);
}

PLCHistoryList::~PLCHistoryList()
{
    qDeleteAll(m_items);
    m_items.clear();
    m_itemsBySignature.clear();
    m_columnStructures.clear();
    for (PLC* plc : qAsConst(m_versionPLCs)) {
        if (plc != m_plc)
            delete plc;
    }
    m_versionPLCs.clear();
    qDeleteAll(m_decodeCopies);
}

// ---- properties -------------------------------------------------------------------

int PLCHistoryList::loadFromPLCPos() const
{
    return m_loadFromPLCPos;
}

void PLCHistoryList::setLoadFromPLCPos(int position)
{
    if (position == m_loadFromPLCPos)
        return;
    m_loadFromPLCPos = position;
    emit loadFromPLCPosChanged(position);
}

void PLCHistoryList::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

// ---- reading from the controller -------------------------------------------------------

bool PLCHistoryList::loadFromPLC(int position)
{
    if (m_isLoading) {
        logger()->debug(QStringLiteral("The history is being read already."));
        return false;
    }
    if (!queueRecord(position))
        return false;
    setIsLoading(true);
    return true;
}

bool PLCHistoryList::queueRecord(int position)
{
    if (position < 0 || position >= kHistoryAreaSize || !m_plc || !m_plc->isOnline())
        return false;
    PLCStrHistory* record = historyStructure(m_plc->softwareVersion());
    if (!record)
        return false;

    record->setAddress(position);
    // The next value read counts as new. This change must not reach the slot,
    // so it comes before the connection.
    m_queuedAt = QDateTime::currentDateTime();
    record->setLastUpdate(m_queuedAt.addDays(-1));
    disconnect(record, &PLCStructure::lastUpdateChanged, this, &PLCHistoryList::onHistoryItemLoadedFromPLC);
    if (!connect(record, &PLCStructure::lastUpdateChanged, this, &PLCHistoryList::onHistoryItemLoadedFromPLC))
        return false;
    m_loadingStructure = record;
    // The record is decoded once, by takeRecord().
    record->setKeepReadBytes(true);
    // A read left queued by a broken connection keeps its priority; only a
    // change of priority queues the read.
    if (record->updatePriority() != PLCStructure::Idle)
        record->setUpdatePriority(PLCStructure::Idle);
    record->setUpdatePriority(PLCStructure::Normal);
    return true;
}

void PLCHistoryList::onHistoryItemLoadedFromPLC()
{
    PLCStrHistory* record = m_loadingStructure;
    // A call still queued from a reading that has ended, or from before the
    // record was queued, is not this record's value.
    if (!m_isLoading || m_taking || !record || sender() != record || record->lastUpdate() < m_queuedAt)
        return;
    if (m_holdRecords) {
        m_recordHeld = true;
        return;
    }
    takeRecord(record);
}

void PLCHistoryList::takeHeldRecord()
{
    PLCStrHistory* record = m_loadingStructure;
    if (!m_isLoading || m_taking || !record || record->lastUpdate() < m_queuedAt)
        return;
    if (m_holdRecords) {
        m_recordHeld = true;
        return;
    }
    takeRecord(record);
}

void PLCHistoryList::holdRecords()
{
    m_holdRecords = true;
}

void PLCHistoryList::releaseRecords()
{
    m_holdRecords = false;
    if (!m_recordHeld)
        return;
    m_recordHeld = false;
    QMetaObject::invokeMethod(this, &PLCHistoryList::takeHeldRecord, Qt::QueuedConnection);
}

void PLCHistoryList::takeRecord(PLCStrHistory* record)
{
    disconnect(record, &PLCStructure::lastUpdateChanged, this, &PLCHistoryList::onHistoryItemLoadedFromPLC);

    // The record is decoded from the bytes read into a copy of the record
    // structure, which stays as it is whatever the structure does next.
    PLCStrHistory* copy = decodeCopy(record);
    copy->setData(record->readBytes(), true);
    const PLCStrHistoryHead* head = copy->head();
    if (!head || head->signature() == 0) {
        finishLoading();
        return;
    }
    const int number = record->address() / kRecordSize;
    const int next = record->address() + kRecordSize;

    // Storing the record (the stored list) serves events while it waits for
    // the database: the controller may go off-line meanwhile, which ends the
    // reading once the record is in (m_endAfterTake), and the list may go
    // with its controller.
    const QPointer<PLCHistoryList> self(this);
    m_taking = true;
    const bool added = addItem(copy, 0);
    if (!self)
        return;
    m_taking = false;
    if (!added) {
        // The record is in neither the list nor the store: the reading ends
        // here, so that no later record is listed without it.
        if (EventLoopWait::shutdownRequested())
            logger()->info(QStringLiteral("The history record %1 was not stored: the program is closing."), number);
        else
            logger()->error(QStringLiteral("The history record %1 was not stored; the reading stops."), number);
        emit loadFromPLCFailed(number);
        finishLoading();
        return;
    }
    // The next record is asked for only once this one is in.
    if (m_endAfterTake || next >= kHistoryAreaSize || !queueRecord(next)) {
        finishLoading();
        return;
    }
    setLoadFromPLCPos(next / kRecordSize);
}

PLCStrHistory* PLCHistoryList::decodeCopy(PLCStrHistory* record)
{
    if (!m_decodeCopy || m_decodeCopySource != record) {
        auto* copy = qobject_cast<PLCStrHistory*>(PLCStructure::create(Enums::T_HISTORY, record->plc()));
        *copy = *record;
        // Replaced copies stay: columns registered from them refer to their
        // nested structures.
        m_decodeCopies.append(copy);
        m_decodeCopy = copy;
        m_decodeCopySource = record;
    }
    return m_decodeCopy;
}

void PLCHistoryList::onPLCIsOnlineChanged(bool isOnline)
{
    if (isOnline)
        return;
    if (m_taking)
        m_endAfterTake = true; // the record being stored ends the reading
    else if (m_isLoading)
        finishLoading();
    else
        setLoadFromPLCPos(0);
}

void PLCHistoryList::finishLoading()
{
    if (m_loadingStructure) {
        disconnect(m_loadingStructure, &PLCStructure::lastUpdateChanged, this,
                   &PLCHistoryList::onHistoryItemLoadedFromPLC);
        m_loadingStructure->setKeepReadBytes(false);
    }
    m_loadingStructure = nullptr;
    m_endAfterTake = false;
    setLoadFromPLCPos(0);
    setIsLoading(false);
    emit loadFromPLCFinished();
}

// ---- items ---------------------------------------------------------------------------

bool PLCHistoryList::addItem(PLCStrHistory* record, int rowId)
{
    // The lock is held on this thread then: waiting for it would never end.
    if (m_holdRecords) {
        logger()->error(QStringLiteral("A history record came while the history is being deleted; it is not listed."));
        return false;
    }
    QMutexLocker locker(&m_mutex);
    return addItemLocked(record, rowId);
}

bool PLCHistoryList::addItemLocked(PLCStrHistory* record, int rowId)
{
    const PLCStrHistoryHead* head = record ? record->head() : nullptr;
    if (!head)
        return false;

    const uint signature = head->signature();
    if (PLCHistoryItem* existing = m_itemsBySignature.value(signature)) {
        QList<int> rows = existing->dbIds;
        *existing = *std::unique_ptr<PLCHistoryItem>(buildItem(record, rowId));
        if (rowId != 0 && !rows.contains(rowId))
            rows.append(rowId);
        existing->dbIds = rows;
        emit itemChanged(m_items.indexOf(existing));
        return true;
    }

    // The row, then its new columns, each change bracketed on its own (the
    // columns come second so that a table has a row when they arrive).
    PLCHistoryItem* item = buildItem(record, rowId);
    const int index = m_items.size();
    emit itemAboutToBeAdded(index);
    m_items.append(item);
    m_itemsBySignature.insert(signature, item);
    emit itemAdded(index);

    const QList<PLCStructure*> nested = record->nestedStructures();
    for (PLCStructure* structure : nested) {
        const QString name = structure->name();
        if (isHead(structure) || !structure->visibleToUser() || m_columnStructures.contains(name))
            continue;
        const int position = columnPosition(name);
        emit columnAboutToBeAdded(position, name);
        m_columnStructures.insert(name, structure);
        m_columns.insert(position, name);
        emit columnAdded(name);
    }
    return true;
}

PLCHistoryItem* PLCHistoryList::buildItem(PLCStrHistory* record, int rowId) const
{
    auto* item = new PLCHistoryItem;
    const PLC* owner = record->plc();
    item->softwareVersion = owner ? owner->softwareVersion() : QString();
    if (const PLCStrHistoryHead* head = record->head()) {
        item->signature = head->signature();
        item->time = head->dateTime();
        item->id = head->id();
        item->eventText = head->idText();
        item->isActive = head->isActive();
        item->isAlarm = head->isAlarm();
    }
    item->dbId = rowId;
    if (rowId != 0)
        item->dbIds.append(rowId);
    const QList<PLCStructure*> nested = record->nestedStructures();
    for (PLCStructure* structure : nested) {
        if (isHead(structure) || !structure->visibleToUser())
            continue;
        const auto* state = qobject_cast<const PLCStrState*>(structure);
        if (!state)
            continue;
        const QString name = structure->name();
        const QVariant value = state->value();
        QString withUnit;
        QString withoutUnit;
        state->formatedTexts(value, &withUnit, &withoutUnit);
        item->formatedValues.insert(name, withUnit);
        item->formatedValuesNoUnit.insert(name, withoutUnit);
        item->values.insert(name, value);
    }
    return item;
}

void PLCHistoryList::removeItemAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    emit itemAboutToBeRemoved(index);
    PLCHistoryItem* item = m_items.takeAt(index);
    m_itemsBySignature.remove(item->signature);
    delete item;
    emit itemRemoved(index);
}

void PLCHistoryList::removeItems(const QList<int>& indices)
{
    if (indices.isEmpty())
        return;
    emit itemsAboutToBeRemoved(indices);
    // Each index moves down by the number of items removed before it.
    for (int k = 0; k < indices.size(); ++k)
        removeItemAt(indices.at(k) - k);
    emit itemsRemoved();
}

// ---- versions and columns -----------------------------------------------------------------

PLCStrHistory* PLCHistoryList::historyStructure(const QString& softwareVersion) const
{
    if (m_plc && softwareVersion == m_plc->softwareVersion())
        return m_plc->historyTemplate();
    const PLC* decoder = m_versionPLCs.value(softwareVersion);
    return decoder ? decoder->historyTemplate() : nullptr;
}

int PLCHistoryList::columnPosition(const QString& name) const
{
    QStringList order;
    if (const PLCStrHistory* record = m_plc ? m_plc->historyTemplate() : nullptr) {
        const QList<PLCStructure*> nested = record->nestedStructures();
        for (const PLCStructure* structure : nested) {
            if (!isHead(structure))
                order.append(structure->name());
        }
    }
    const int n = order.indexOf(name);
    for (int i = 0; i < m_columns.size(); ++i) {
        if (order.indexOf(m_columns.at(i)) > n)
            return i;
    }
    return m_columns.size();
}

bool PLCHistoryList::addVersionPLC(const QString& softwareVersion, PLC* plc)
{
    if (!plc || m_versionPLCs.contains(softwareVersion))
        return false;
    m_versionPLCs.insert(softwareVersion, plc);
    return true;
}

QString PLCHistoryList::columnTitle(const QString& name) const
{
    const PLCStructure* structure = m_columnStructures.value(name);
    return structure ? structure->title() : name;
}

void PLCHistoryList::retranslate(const QLocale& locale)
{
    for (PLC* decoder : qAsConst(m_versionPLCs)) {
        if (decoder != m_plc)
            decoder->applyLocale(locale);
    }
    for (int i = 0; i < m_items.size(); ++i) {
        PLCHistoryItem* item = m_items.at(i);
        const PLC* decoder = m_versionPLCs.value(item->softwareVersion, m_plc);
        const PLCStrHistory* record = decoder ? decoder->historyTemplate() : nullptr;
        const PLCStrHistoryHead* head = record ? record->head() : nullptr;
        if (!head)
            continue;
        const QString text = head->enumText(item->id);
        if (text != item->eventText) {
            item->eventText = text;
            emit itemChanged(i);
        }
    }
}
