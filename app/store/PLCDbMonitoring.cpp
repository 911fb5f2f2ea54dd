// The controller record's monitorings: the active monitoring, deleting
// stored value sets, and reading a stored run back.

#include "PLCDb.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "PLCEnumItem.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringGapMarker.h"
#include "PLCMonitoringRow.h"
#include "PLCMonitoringSample.h"
#include "PLCMonitoringUpdater.h"
#include "PLCStrState.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>

using namespace StoreTables;

namespace {

using QueryConds = QList<const DBQueryCond*>;

// Runs a statement prepared on `query`; throws DBMSqlError when it fails.
void execOrThrow(QSqlQuery& query, const QString& sql)
{
    if (!query.exec())
        throw DBMSqlError(query.lastError(), sql);
}

// Two or more decimal digits of `text` from `pos` as a number; -1 when one
// of them is not a digit.
int digits(const QChar* text, int pos, int count)
{
    int value = 0;
    // The caller must make sure that pos + count stays inside the text; splitStoredDateTime does
    // so by fixing the length first.
    for (int i = pos; i < pos + count; ++i) {
        const ushort c = text[i].unicode();
        // Compared with the ASCII range because QChar::isDigit also accepts digits of other
        // scripts, for which c - '0' gives no digit value. A sign or space ends here too, so a
        // negative result can only mean failure.
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// ---- the active monitoring -------------------------------------------------------

PLCMonitoringDb* PLCDb::createMonitoring(const QString& name, const QString& description)
{
    // The old monitoring has to go before the new one is set as active; afterwards this call would
    // find the new one.
    deleteActiveMonitoringNow();
    auto* monitoring = new PLCMonitoringDb(this, name, description);
    setActiveMonitoring(monitoring);
    return monitoring;
}

void PLCDb::deleteActiveMonitoring()
{
    deleteActiveMonitoringNow();
}

// ---- deleting stored sets --------------------------------------------------------

bool PLCDb::deleteMonitorings(const QList<int>& ids)
{
    // Runs within the call, and the result tells whether the deletion was committed.
    return deleteValueSets(tPLCMonitoring, monitoringGroup, ids);
}

void PLCDb::deleteMonitoringsLater(const QList<int>& ids)
{
    // Hands the ids to the updater and returns no result, so a caller that must know the outcome
    // uses deleteMonitorings instead.
    PLCMonitoringUpdater::deleteRuns(this, ids, PLCMonitoringBacklog::Delete);
}

// Goes from the owner rows to their group ids and deletes the groups. It opens no transaction and
// lets DBMSqlError pass, so the caller must provide both the transaction and the handler, as
// deleteValueSets does.
void PLCDb::removeValueSets(uint ownerTable, uint groupColumn, const QList<int>& ids)
{
    QVariantList owners;
    for (int id : ids)
        owners << id;
    DBMSqlQuery owner(ownerTable);
    // The ids are matched against column 0, so the owner table must have its key there.
    owner.loadQuery(QueryConds() << DBQCSym(0, DBEnum::In, owners));
    QVariantList groups;
    while (owner.next())
        groups << owner.getInt(uint(owner.at()), groupColumn);
    // Ids without an owner row yield no group; if none is found, nothing is deleted and the call
    // still counts as a success.
    if (!groups.isEmpty()) {
        // The owner rows and the values go with their sets through the
        // model's relations.
        DBMSqlQuery sets(tPLCStructGroup);
        sets.deleteRecCascade(groupID, QueryConds() << DBQCSym(groupID, DBEnum::In, groups));
    }
}

bool PLCDb::deleteValueSets(uint ownerTable, uint groupColumn, const QList<int>& ids)
{
    if (ids.isEmpty())
        return true;
    // Declared outside the try block so that the handler can still reach it for the rollback.
    StoreTransaction transaction;
    try {
        transaction.begin();
        removeValueSets(ownerTable, groupColumn, ids);
        transaction.commit();
    } catch (const DBMSqlError& e) {
        // Undoes the whole list: one failing id leaves the sets of the other ids in place as well.
        transaction.rollback();
        logger()->error(e.text());
        setLastError(7);
        return false;
    }
    return true;
}

// ---- reading a stored run --------------------------------------------------------

bool PLCDb::splitStoredDateTime(const QString& text, StoredTime* out)
{
    // "yyyy-MM-dd hh:mm:ss.zzz", also without ".zzz".
    const int length = text.size();
    // The date takes 10 characters, the space 1 and the time 8, which makes 19; the point and
    // three digits make 23. This check also keeps each fixed index below within the text.
    if (length != 19 && length != 23)
        return false;
    const QChar* c = text.constData();
    if (c[4] != QLatin1Char('-') || c[7] != QLatin1Char('-') || c[10] != QLatin1Char(' ')
        || c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':') || (length == 23 && c[19] != QLatin1Char('.')))
        return false;
    StoredTime t;
    t.year = digits(c, 0, 4);
    t.month = digits(c, 5, 2);
    t.day = digits(c, 8, 2);
    t.hour = digits(c, 11, 2);
    t.minute = digits(c, 14, 2);
    t.second = digits(c, 17, 2);
    t.msec = length == 23 ? digits(c, 20, 3) : 0;
    if (t.year < 0 || t.month < 0 || t.day < 0 || t.hour < 0 || t.minute < 0 || t.second < 0 || t.msec < 0)
        return false;
    // Digits alone would let month 13, 30 February or hour 24 through. QDate has no year 0, so a
    // text starting with "0000" is refused as well.
    if (!QDate::isValid(t.year, t.month, t.day) || !QTime::isValid(t.hour, t.minute, t.second, t.msec))
        return false;
    // Written only on success, so a failed call leaves the caller's value as it was. A null
    // pointer just checks the text.
    if (out)
        *out = t;
    return true;
}

QDateTime PLCDb::parseStoredDateTime(const QString& text)
{
    StoredTime t;
    if (!splitStoredDateTime(text, &t))
        return QDateTime();
    // Without a time zone argument Qt takes the fields as local time.
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.msec));
}

QDateTime PLCMonitoringRow::time() const
{
    // Parsed anew on each call. loadMonitoringRows fills in only the text, so a callback that
    // never asks for the time saves the parsing, and one that needs it repeatedly should keep the
    // result.
    return PLCDb::parseStoredDateTime(timeText);
}

// The counterpart of splitStoredDateTime, always with milliseconds. Fixed widths with the largest
// unit first make the texts sort in time order, which the queries below need when they order and
// compare this column as text.
QString PLCDb::formatStoredDateTime(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDate date = time.date();
    const QTime clock = time.time();
    // Four places cannot hold such a year: 12024 would come out as 2024, and a negative one would
    // produce characters that are not digits.
    if (date.year() < 0 || date.year() > 9999)
        return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // The characters start out undefined, so each of the 23 has to be written below: 17 digits and
    // 6 separators.
    QString text(23, Qt::Uninitialized);
    QChar* c = text.data();
    const auto put = [c](int pos, int value, int width) {
        // Fills from the right, which gives the leading zeros: month 3 with width 2 writes '3' at
        // position 6, then '0' at position 5.
        for (int i = pos + width - 1; i >= pos; --i, value /= 10)
            c[i] = QLatin1Char(char('0' + value % 10));
    };
    put(0, date.year(), 4);
    c[4] = QLatin1Char('-');
    put(5, date.month(), 2);
    c[7] = QLatin1Char('-');
    put(8, date.day(), 2);
    c[10] = QLatin1Char(' ');
    put(11, clock.hour(), 2);
    c[13] = QLatin1Char(':');
    put(14, clock.minute(), 2);
    c[16] = QLatin1Char(':');
    put(17, clock.second(), 2);
    c[19] = QLatin1Char('.');
    put(20, clock.msec(), 3);
    return text;
}

// Passes the run's rows to onRow in time order, decoded by the state objects of `decoder`. One row
// object is reused for the whole loop, so a callback that wants to keep a row must copy it.
bool PLCDb::loadMonitoringRows(int monitoringId, bool all, PLC* decoder,
                               const std::function<bool(const PLCMonitoringRow&)>& onRow, MonitoringRowRange* range)
{
    if (!decoder)
        return false;
    try {
        QSqlDatabase db = DBMSqlDatabase::database();
        DBMSqlQuery names;
        const auto table = [&names](uint t) { return names.getDBMTableCode(t); };
        const auto col = [&names](uint t, uint c) { return names.getDBMColCode(t, c, false, true); };

        // The run's value set and the version that decodes it.
        const QString groupSql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (SELECT %4 FROM %5 WHERE %6 = ?)")
                                     .arg(col(tPLCStructGroup, groupID), col(tPLCStructGroup, groupVersionSW),
                                          table(tPLCStructGroup), col(tPLCMonitoring, monitoringGroup),
                                          table(tPLCMonitoring), col(tPLCMonitoring, monitoringID));
        QSqlQuery group(db);
        if (!group.prepare(groupSql))
            throw DBMSqlError(group.lastError(), groupSql);
        group.addBindValue(monitoringId);
        execOrThrow(group, groupSql);
        if (!group.next()) {
            setLastError(1);
            return false;
        }
        const int groupId = group.value(0).toInt();
        const QString version = group.value(1).toString();
        // Both values are copied out before this, as finish() gives up the result; no open cursor
        // then remains while the event loop turns below.
        group.finish();

        // A decoder already open for this type and version is used as it is, so loading several
        // runs of one version with the same decoder opens the definition once.
        if (decoder->deviceType() != deviceType() || decoder->softwareVersion() != version) {
            // Finding the definition file turns the event loop, which may
            // remove this record.
            QPointer<PLCDb> self(this);
            const bool opened = decoder->openOffline(deviceType(), version);
            // With the record gone not even setLastError() or logger() may be called, so this exit
            // reports nothing.
            if (!self)
                return false;
            if (!opened) {
                logger()->error(QStringLiteral("The definitional file is inaccessible. (PLC version: %1)"), version);
                setLastError(1);
                return false;
            }
        }

        const QString id = col(tPLCStruct, structID);
        const QString name = col(tPLCStruct, structName);
        const QString time = col(tPLCStruct, structDateTime);
        const QString groupCol = col(tPLCStruct, structGroup);
        const int afterId = range ? range->afterId : 0;
        QString rowsSql;
        // The unary plus before the group column keeps SQLite from using an index for that term,
        // which leaves the condition on the id to drive the search.
        if (afterId > 0) {
            // The rows stored since: found by the primary key (the group's
            // index would walk the whole run), the few of them sorted.
            rowsSql = QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %1 > ? AND +%6 = ?")
                          .arg(id, name, time, col(tPLCStruct, structValue), table(tPLCStruct), groupCol);
        } else {
            rowsSql = QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = ?")
                          .arg(id, name, time, col(tPLCStruct, structValue), table(tPLCStruct), groupCol);
        }
        // The count covers the whole run even when only later rows are read: a name with five
        // older rows and one new one stays in.
        if (!all) {
            // Names with a single row in the run make no series.
            rowsSql += QStringLiteral(" AND %1 NOT IN (SELECT %1 FROM %2 WHERE %3 = ? GROUP BY %1 HAVING count(*) = 1)")
                           .arg(name, table(tPLCStruct), groupCol);
        }
        // The id settles the order of rows that share one time.
        rowsSql += QStringLiteral(" ORDER BY %1 ASC, %2 ASC").arg(time, id);
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.prepare(rowsSql))
            throw DBMSqlError(rows.lastError(), rowsSql);
        // Values are bound by position, so this order must follow the placeholders: the id first
        // if present, then the group, then the group of the subquery.
        if (afterId > 0)
            rows.addBindValue(afterId);
        rows.addBindValue(groupId);
        if (!all)
            rows.addBindValue(groupId);
        execOrThrow(rows, rowsSql);

        QHash<QString, PLCStrState*> states;
        PLCMonitoringRow row;
        // Starting from afterId keeps the mark when nothing new was stored: after 500 an empty
        // read reports lastId 500 and 0 rows.
        int lastId = afterId;
        qint64 count = 0;
        while (rows.next()) {
            row.id = rows.value(0).toInt();
            // Rows come by time, not by id, so the last one need not hold the highest id.
            lastId = std::max(lastId, row.id);
            ++count;
            row.name = rows.value(1).toString();
            auto known = states.constFind(row.name);
            // Unknown names are remembered too, as null, so the decoder is asked once per name.
            if (known == states.constEnd())
                known = states.insert(row.name, decoder->stateByName(row.name));
            row.state = known.value();
            // A row whose name the decoder does not know is not delivered, though it has already
            // counted towards lastId and rows.
            if (!row.state)
                continue;
            row.timeText = rows.value(2).toString();
            row.value = rows.value(3).toByteArray();
            row.gap = PLCMonitoringGapMarker::isGap(row.value);
            // Stopping early is a success, but `range` stays unfilled because the rest was not
            // read.
            if (!onRow(row))
                return true;
        }
        // next() returns false at the end and on an error alike; only lastError() tells them
        // apart.
        if (rows.lastError().isValid())
            throw DBMSqlError(rows.lastError(), rowsSql);
        if (range) {
            range->lastId = lastId;
            range->rows = count;
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
        return false;
    }
    return true;
}

// Counts, per name, the rows later than timeText among those with an id up to lastId, so rows
// stored after that id do not alter the result. Names without such rows are missing from the hash,
// and an unknown monitoring gives an empty hash and true.
bool PLCDb::countMonitoringRowsAfter(int monitoringId, const QString& timeText, int lastId,
                                     QHash<QString, qint64>* perName)
{
    if (perName)
        perName->clear();
    try {
        DBMSqlQuery names;
        const auto table = [&names](uint t) { return names.getDBMTableCode(t); };
        const auto col = [&names](uint t, uint c) { return names.getDBMColCode(t, c, false, true); };
        const QString name = col(tPLCStruct, structName);
        const QString sql = QStringLiteral("SELECT %1, count(*) FROM %2 WHERE %3 = (SELECT %4 FROM %5 WHERE %6 = ?) "
                                           "AND %7 > ? AND %8 <= ? GROUP BY %1")
                                .arg(name, table(tPLCStruct), col(tPLCStruct, structGroup),
                                     col(tPLCMonitoring, monitoringGroup), table(tPLCMonitoring),
                                     col(tPLCMonitoring, monitoringID), col(tPLCStruct, structDateTime),
                                     col(tPLCStruct, structID));
        QSqlQuery query(DBMSqlDatabase::database());
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DBMSqlError(query.lastError(), sql);
        query.addBindValue(monitoringId);
        // The comparison is strict. As text, "10:00:00" sorts before "10:00:00.000", so the time
        // should be passed in the form in which it is stored.
        query.addBindValue(timeText);
        query.addBindValue(lastId);
        execOrThrow(query, sql);
        while (query.next()) {
            if (perName)
                perName->insert(query.value(0).toString(), query.value(1).toLongLong());
        }
        if (query.lastError().isValid())
            throw DBMSqlError(query.lastError(), sql);
        return true;
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
        return false;
    }
}

bool PLCDb::monitoringTimeSpan(int monitoringId, QDateTime* first, QDateTime* last)
{
    try {
        DBMSqlQuery names;
        const auto table = [&names](uint t) { return names.getDBMTableCode(t); };
        const auto col = [&names](uint t, uint c) { return names.getDBMColCode(t, c, false, true); };
        // Each of min and max alone is an end of the group's time index.
        QDateTime* const out[2] = {first, last};
        const char* const fn[2] = {"min", "max"};
        for (int k = 0; k < 2; ++k) {
            const QString text = QStringLiteral("SELECT %1(%2) FROM %3 WHERE %4 = (SELECT %5 FROM %6 WHERE %7 = ?)")
                                     .arg(QLatin1String(fn[k]), col(tPLCStruct, structDateTime), table(tPLCStruct),
                                          col(tPLCStruct, structGroup), col(tPLCMonitoring, monitoringGroup),
                                          table(tPLCMonitoring), col(tPLCMonitoring, monitoringID));
            QSqlQuery query(DBMSqlDatabase::database());
            if (!query.prepare(text))
                throw DBMSqlError(query.lastError(), text);
            query.addBindValue(monitoringId);
            execOrThrow(query, text);
            // For a run without rows min and max still return one row, holding null; its empty
            // text parses to an invalid time, and the method returns false without setting an
            // error.
            const QDateTime t = query.next() ? parseStoredDateTime(query.value(0).toString()) : QDateTime();
            if (!t.isValid())
                return false;
            if (out[k])
                *out[k] = t;
        }
        return true;
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        setLastError(7);
        return false;
    }
}

// Decodes through the shared states of `decoder`, which keep the data of the last row afterwards.
// If reading fails midway, `out` holds the samples collected until then.
bool PLCDb::loadMonitoringSamples(int monitoringId, bool all, QList<PLCMonitoringSample>& out, PLC* decoder)
{
    out.clear();
    return loadMonitoringRows(monitoringId, all, decoder, [&out](const PLCMonitoringRow& row) {
        PLCStrState* state = row.state;
        if (!row.gap)
            state->setData(row.value, false);
        // Needed for ordinary rows too: the state is reused for each row of its name, and without
        // the reset a gap would leave the following values null.
        state->setNullValue(row.gap);
        PLCMonitoringSample sample;
        sample.time = row.time();
        sample.name = row.name;
        if (!row.gap) {
            sample.value = state->value();
            sample.text = state->formatedValue(false);
        }
        sample.unit = state->unitTitle();
        sample.hasEnum = !state->enumItems().isEmpty();
        sample.id = row.id;
        out.append(sample);
        return true;
    });
}
