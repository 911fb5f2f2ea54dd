/*
 * Builds SQL text from the table and column numbers of the model, runs it and reads the rows back
 * by the same numbers. The builders write the statement into m_sql and collect WHERE and GROUP BY
 * in m_sqlTail, which is joined on before execCommand() or loadData() runs the text and turns a
 * failure into a DBMSqlError. While a SELECT lists the model's columns, m_colPos notes their
 * positions for getValue() and the typed getters. Values enter the text as literals, so quoting
 * and number checks rest on getSQLString(). The SQLite flag chooses between LIMIT and TOP and
 * between savepoints and driver transactions.
 */
#include "DBMSqlQuery.h"

#include "DBCond.h"
#include "DBJoin.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "DBQCSym.h"
#include "DBQueryCond.h"
#include "DBSortCond.h"
#include "DBSubquery.h"
#include "DBValue.h"

#include <log4qt/logger.h>

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QStringBuilder>

#include <atomic>
#include <climits>

namespace {

// Serves both for reading date texts and for writing dates into SQL, as in 2024-03-05
// 14:07:09.250.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kNull = QStringLiteral("NULL");
// As a table number it means the query's own table; as the column of a subquery it means that the
// column text is used instead.
const uint kAllOnes = uint(-1);
// Deeper relation chains than this are taken for a cycle in the model.
const int kMaxCascadeDepth = 32;

// Packs both numbers into one map key: table 3, column 5 gives 3 * 65536 + 5 = 196613. A column
// number must stay below 65536, or it runs into the table part.
uint colKey(uint table, uint column)
{
    return (table << 16) + column;
}

// A decimal number as SQL writes it: sign, digits with at most one point,
// optional exponent.
bool isNumberLiteral(const QString& text)
{
    // One index walks the text, which passes if the index reaches the end. "-1.5e3" passes; "1e"
    // lacks exponent digits; "1 OR 1" stops at the space with i = 1 and n = 6 and fails.
    int i = 0;
    const int n = text.size();
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    // isDigit() also accepts the digits of other scripts, which SQL does not read as numbers; the
    // limit of 128 keeps to ASCII.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // Digits before and after the point are counted together, so "5." and ".5" pass while "."
    // alone fails.
    if (digits == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        int expDigits = 0;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

// Restores the query's table-prefix flag when a statement builder leaves.
class PrefixGuard
{
public:
    // The old value is saved before the body overwrites the flag. The destructor also runs when a
    // builder throws, for example on a value that is not a number, so the query does not keep the
    // changed flag.
    PrefixGuard(bool& flag, bool value)
        : m_flag(flag)
        , m_saved(flag)
    {
        m_flag = value;
    }
    ~PrefixGuard() { m_flag = m_saved; }
    PrefixGuard(const PrefixGuard&) = delete;
    PrefixGuard& operator=(const PrefixGuard&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

// One unit of work that nests inside whatever transaction the connection
// already has: a savepoint on SQLite, a driver transaction elsewhere. Every
// step is checked; a failed release rolls the unit back and throws.
class WorkUnit
{
public:
    WorkUnit(const QSqlDatabase& db, bool sqlite)
        : m_db(db)
        , m_sqlite(sqlite)
    {
        // Shared by all threads, hence atomic. The number gives units their own savepoint names,
        // so an inner unit does not release or roll back an outer one.
        static std::atomic<uint> counter{0};
        m_name = QStringLiteral("dbm_unit_%1").arg(++counter);
    }

    // Covers the way out by exception: a unit that was begun but neither committed nor rolled back
    // is undone here.
    ~WorkUnit()
    {
        if (m_active)
            rollback();
    }

    WorkUnit(const WorkUnit&) = delete;
    WorkUnit& operator=(const WorkUnit&) = delete;

    void begin()
    {
        if (m_sqlite) {
            const QString sql = QStringLiteral("SAVEPOINT ") + m_name;
            QSqlQuery q(m_db);
            if (!q.exec(sql))
                throw DBMSqlError(q.lastError(), sql);
        } else if (!m_db.transaction()) {
            throw DBMSqlError(m_db.lastError(), QStringLiteral("BEGIN TRANSACTION"));
        }
        // Set last, so a begin that throws leaves nothing for the destructor to roll back.
        m_active = true;
    }

    void commit()
    {
        if (m_sqlite) {
            const QString sql = QStringLiteral("RELEASE SAVEPOINT ") + m_name;
            QSqlQuery q(m_db);
            if (!q.exec(sql)) {
                // Releasing the outermost savepoint commits and can fail, for instance on a busy
                // database. The savepoint is then still there, so it is rolled back before the
                // error goes out.
                const DBMSqlError error(q.lastError(), sql);
                rollback();
                throw error;
            }
        } else if (!m_db.commit()) {
            // Copied before rollback(), which may replace the connection's last error.
            const DBMSqlError error(m_db.lastError(), QStringLiteral("COMMIT"));
            rollback();
            throw error;
        }
        m_active = false;
    }

    // Undoes the unit; a failure here is logged, the caller throws the
    // error that made it roll back.
    void rollback()
    {
        // Cleared first, so the destructor does not try again if this rollback fails.
        m_active = false;
        QString failed;
        QSqlError error;
        if (m_sqlite) {
            QSqlQuery q(m_db);
            const QString back = QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name;
            // ROLLBACK TO undoes the changes but leaves the savepoint in place; the release takes
            // it away, so an enclosing transaction can go on.
            const QString release = QStringLiteral("RELEASE SAVEPOINT ") + m_name;
            if (!q.exec(back)) {
                failed = back;
                error = q.lastError();
            } else if (!q.exec(release)) {
                failed = release;
                error = q.lastError();
            }
        } else if (!m_db.rollback()) {
            failed = QStringLiteral("ROLLBACK");
            error = m_db.lastError();
        }
        // Logged rather than thrown, because this also runs from the destructor, where an
        // exception would end the program.
        if (!failed.isEmpty()) {
            Log4Qt::Logger::logger("DBMSqlQuery")->error(DBMSqlError(error, failed).text());
        }
    }

private:
    QSqlDatabase m_db;
    bool m_sqlite;
    bool m_active = false;
    QString m_name;
};

} // namespace

// ---- construction -----------------------------------------------------------

DBMSqlQuery::DBMSqlQuery()
    : DBMSqlQuery(DBMSqlDatabase::database())
{
}

// The empty text makes the base class attach to the connection without running anything. The model
// is the one registered under the default name, even when db is another connection.
DBMSqlQuery::DBMSqlQuery(const QSqlDatabase& db)
    : QSqlQuery(QString(), db)
    , m_model(dbm())
    , m_sqlite(DBMSqlDatabase::isSQLite(db))
{
}

DBMSqlQuery::DBMSqlQuery(uint table)
    : DBMSqlQuery()
{
    init(table, false, QString(), true);
}

DBMSqlQuery::DBMSqlQuery(uint table, bool useAliases)
    : DBMSqlQuery()
{
    init(table, useAliases, QString(), true);
}

DBMSqlQuery::DBMSqlQuery(uint table, bool useAliases, bool addTablePref)
    : DBMSqlQuery()
{
    init(table, useAliases, QString(), addTablePref);
}

DBMSqlQuery::DBMSqlQuery(uint table, const QString& alias)
    : DBMSqlQuery()
{
    // Giving a table alias also switches on the column aliases of the select list.
    init(table, true, alias, true);
}

// Copies of a QSqlQuery share one result, so moving a copy to another row moves the original too.
DBMSqlQuery::DBMSqlQuery(const DBMSqlQuery& other) = default;
DBMSqlQuery& DBMSqlQuery::operator=(const DBMSqlQuery& other) = default;
DBMSqlQuery::~DBMSqlQuery() = default;

void DBMSqlQuery::init(uint table, bool useAliases, const QString& alias, bool addTablePref)
{
    m_tableNr = table;
    // Null without a model; the table name then comes out empty instead of causing a crash.
    m_table = m_model ? m_model->getTabItem(table) : nullptr;
    m_useAliases = useAliases;
    m_alias = alias;
    m_addTablePref = addTablePref;
}

// ---- model and names --------------------------------------------------------

const DBMSys* DBMSqlQuery::dbm()
{
    return DBMSqlDatabase::getDBM(DBMSqlDatabase::defaultName());
}

const ColItem* DBMSqlQuery::getDBMColItem(uint column) const
{
    return m_model ? m_model->getColItem(m_table, column) : nullptr;
}

const ColItem* DBMSqlQuery::getDBMColItem(uint table, uint column) const
{
    if (table == kAllOnes)
        return getDBMColItem(column);
    return m_model ? m_model->getColItem(table, column) : nullptr;
}

DBMEnum::DataType DBMSqlQuery::getDBMColType(uint column) const
{
    const ColItem* c = getDBMColItem(column);
    // getSQLString() also treats an unknown column as dtNone and writes its value as quoted text.
    return c ? c->Type : DBMEnum::dtNone;
}

DBMEnum::DataType DBMSqlQuery::getDBMColType(uint table, uint column) const
{
    const ColItem* c = getDBMColItem(table, column);
    return c ? c->Type : DBMEnum::dtNone;
}

QString DBMSqlQuery::getDBMTableCode() const
{
    return m_table ? m_table->Code : QString();
}

QString DBMSqlQuery::getDBMTableCode(uint table) const
{
    if (table == kAllOnes)
        return getDBMTableCode();
    const TabItem* t = m_model ? m_model->getTabItem(table) : nullptr;
    return t ? t->Code : QString();
}

// For a table Orders with a column ID the four forms are ID, [ID], Orders.ID and [Orders].[ID]. If
// the model finds no column, the name part is empty and no error is raised.
QString DBMSqlQuery::getDBMColCode(uint table, uint column, bool tablePref, bool brackets) const
{
    const ColItem* c = getDBMColItem(table, column);
    const QString col = c ? c->Code : QString();
    if (!tablePref)
        return brackets ? QString(QLatin1Char('[') % col % QLatin1Char(']')) : col;
    const QString tab = getDBMTableCode(table);
    if (brackets)
        return QLatin1Char('[') % tab % QLatin1String("].[") % col % QLatin1Char(']');
    return tab % QLatin1Char('.') % col;
}

QString DBMSqlQuery::getDBMColCode(uint column, bool tablePref, bool brackets) const
{
    return getDBMColCode(kAllOnes, column, tablePref, brackets);
}

// Joins the two codes with an underscore, as in Orders_ID, so that columns of the same name from
// joined tables stay apart in the result.
QString DBMSqlQuery::getDBMColCodeAlias(const DBMSys* dbm, uint table, uint column)
{
    const TabItem* t = dbm ? dbm->getTabItem(table) : nullptr;
    const ColItem* c = dbm ? dbm->getColItem(t, column) : nullptr;
    return QStringLiteral("%1_%2").arg(t ? t->Code : QString(), c ? c->Code : QString());
}

QString DBMSqlQuery::getDBMColCodeAlias(uint table, uint column) const
{
    return getDBMColCodeAlias(m_model, table == kAllOnes ? m_tableNr : table, column);
}

// ---- literals ---------------------------------------------------------------

QString DBMSqlQuery::prepareStringForSQL(const QString& text) const
{
    // Doubles each apostrophe, as an SQL literal requires: O'Neil becomes O''Neil. The caller adds
    // the outer quotes.
    if (!text.contains(QLatin1Char('\'')))
        return text;
    QString copy = text;
    return copy.replace(QLatin1Char('\''), QLatin1String("''"));
}

void DBMSqlQuery::throwError(const QString& message) const
{
    // The message goes in as the database text, which DBMSqlError::reasonOf() prefers. The
    // statement is m_sql as far as it has been built, so it may be incomplete.
    throw DBMSqlError(QSqlError(QString(), message, QSqlError::StatementError), m_sql);
}

QString DBMSqlQuery::getSQLString(uint column, const QVariant& value) const
{
    return getSQLString(kAllOnes, column, value);
}

// The column's type in the model, not the type of the value, chooses the form of the literal.
// Callers put the result into the statement as it is, so text has to leave here quoted and numbers
// checked.
QString DBMSqlQuery::getSQLString(uint table, uint column, const QVariant& value) const
{
    if (isValueDBNull(value))
        return kNull;
    const ColItem* col = getDBMColItem(table, column);
    const DBMEnum::DataType type = col ? col->Type : DBMEnum::dtNone;
    const QLatin1Char apostrophe('\'');

    switch (type) {
    case DBMEnum::dtLogical:
        // For text, toBool() takes "", "0" and "false" as false and other text as true.
        return value.toBool() ? QStringLiteral("'1'") : QStringLiteral("'0'");

    case DBMEnum::dtDateTime: {
        QDateTime dt;
        switch (value.userType()) {
        case QMetaType::QString:
            dt = QDateTime::fromString(value.toString(), kDateTimeFormat);
            break;
        case QMetaType::QDate:
            // A date without a time is written at midnight: 5 March 2024 becomes '2024-03-05
            // 00:00:00.000'.
            dt = QDateTime(value.toDate(), QTime(0, 0));
            break;
        case QMetaType::QTime:
            dt = QDateTime(QDate(), value.toTime());
            break;
        case QMetaType::QDateTime:
            dt = value.toDateTime();
            break;
        default:
            break;
        }
        return apostrophe % dt.toString(kDateTimeFormat) % apostrophe;
    }

    case DBMEnum::dtFloat:
    case DBMEnum::dtNumber: {
        // Handled first because QVariant turns a bool into the text "true" or "false", which the
        // number check below would reject.
        if (value.userType() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        QString text = value.toString();
        // Accepts a decimal comma: "3,75" becomes 3.75. The comma is not a group separator here:
        // "1,234" is read as 1.234, and "1,234.5" becomes "1.234.5" and is refused.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        text = text.trimmed();
        // A numeric column never gets text spliced into the statement.
        if (text.isEmpty())
            return kNull;
        if (!isNumberLiteral(text)) {
            throwError(QStringLiteral("Value \"%1\" is not a number for column %2")
                           .arg(value.toString(), getDBMColCode(table, column, true, true)));
        }
        return text;
    }

    case DBMEnum::dtGeneral:
    case DBMEnum::dtMemo:
        if (value.userType() == QMetaType::QString)
            return apostrophe % prepareStringForSQL(value.toString()) % apostrophe;
        if (value.userType() == QMetaType::QByteArray) {
            const QByteArray hex = value.toByteArray().toHex();
            // A view into hex without a copy, so hex has to live until the return statement has
            // built its string.
            const QLatin1String digits(hex.constData(), hex.size());
            // The bytes 0A FF become x'0aff' on SQLite and 0x0aff elsewhere. The QString casts
            // give both branches one type, since % yields a builder object.
            return m_sqlite ? QString(QLatin1String("x'") % digits % apostrophe)
                            : QString(QLatin1String("0x") % digits);
        }
        return QString();

    case DBMEnum::dtChar:
        // Columns with enumeration entries hold a single character; a dtChar column without them
        // is quoted as ordinary text at the end.
        if (col && col->EnumCount > 0 && value.canConvert<QString>()) {
            const QString text = value.toString();
            if (text.isEmpty())
                return kNull;
            // One character: a character value as it is, a number as the
            // character code, a one-letter text as its letter.
            uint code = 0;
            if (value.userType() == QMetaType::QChar) {
                code = value.toChar().unicode();
            } else {
                bool ok = false;
                // Numeric text counts as a code: 65 and "65" both give 'A', and "7" means code 7,
                // not the digit. To store the digit, pass a QChar.
                const qlonglong number = value.toLongLong(&ok);
                if (ok)
                    code = number > 0 && number <= 0xFFFF ? uint(number) : 0;
                else if (text.size() == 1)
                    code = text.at(0).unicode();
                else // longer text: kept whole rather than cut to a character
                    return apostrophe % prepareStringForSQL(text) % apostrophe;
            }
            // Numbers outside 1 to 65535 were turned into 0 above, and half of a surrogate pair is
            // no character by itself, so both are refused.
            if (code == 0 || QChar::isSurrogate(code)) {
                throwError(QStringLiteral("Value \"%1\" is not a character code for column %2")
                               .arg(text, getDBMColCode(table, column, true, true)));
            }
            const QChar ch = QChar(ushort(code));
            // An apostrophe is doubled inside its quotes, hence four in a row.
            return ch == QLatin1Char('\'') ? QStringLiteral("''''") : QString(apostrophe % ch % apostrophe);
        }
        break;

    default:
        break;
    }
    // Types without a case of their own end up here, so a dtIdentity value 42 is written as '42'.
    return apostrophe % prepareStringForSQL(value.toString()) % apostrophe;
}

// ---- statement builders -----------------------------------------------------

QString DBMSqlQuery::getSubquery(const DBSubquery& subquery) const
{
    // A separate query object builds the inner SELECT, because createSelectQuery() overwrites
    // m_sql and m_colPos while this query may be halfway through its own statement. The inner
    // query is not run; its text alone is used.
    DBMSqlQuery sub(subquery.m_table, m_useAliases, m_addTablePref);
    const QString columnText = subquery.m_column == kAllOnes
                                   ? subquery.m_colText
                                   : sub.getDBMColCode(subquery.m_column, m_addTablePref, true);
    sub.createSelectQuery(subquery.m_alias, subquery.m_conditions, columnText, 0, subquery.m_groupBy,
                          QList<const DBSortCond*>(), QList<const DBJoin*>());
    return QLatin1Char('(') + sub.m_sql + QLatin1Char(')');
}

// Writes the select list and notes where the columns will stand in the result. An empty list
// stands for the table's columns from 0 to count - 1.
QString DBMSqlQuery::prepareSelect(uint table, const QList<uint>& columns)
{
    QList<uint> list = columns;
    if (list.isEmpty()) {
        const TabItem* t = m_model ? m_model->getTabItem(table == kAllOnes ? m_tableNr : table) : nullptr;
        const uint count = m_model ? m_model->columnCount(t) : 0;
        list.reserve(int(count));
        for (uint c = 0; c < count; ++c)
            list.append(c);
    }
    QString text;
    bool first = true;
    for (uint c : qAsConst(list)) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += getDBMColCode(table, c, m_addTablePref, true);
        if (m_useAliases)
            text += QStringLiteral(" as ") + getDBMColCodeAlias(table, c);
        // The counter runs on across the calls for joined tables: if the first table has 4
        // columns, column 0 of the next one gets position 4.
        m_colPos.insert(colKey(table, c), m_colCount++);
    }
    return text;
}

void DBMSqlQuery::addWhereCond(const DBQueryCond& cond, DBEnum::DBOp op)
{
    // An empty tail means that no condition has been written yet, so the first one brings the
    // WHERE and its op is ignored.
    if (m_sqlTail.isEmpty())
        m_sqlTail += QStringLiteral(" WHERE ");
    else
        m_sqlTail += op == DBEnum::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    // Repeats the bracket as often as the condition says, which may be zero times. The caller's
    // conditions must balance the brackets over the whole list.
    m_sqlTail += QString(cond.startBracket(), QLatin1Char('('));
    m_sqlTail += cond.getSQLCond(*this);
    m_sqlTail += QString(cond.endBracket(), QLatin1Char(')'));
}

// A condition's operator links it to the one after it: A with Or, followed by B, gives A OR B, and
// the operator of the last condition goes unused. Null entries are skipped and leave the pending
// operator as it is.
void DBMSqlQuery::addConditions(const QList<const DBQueryCond*>& conditions)
{
    DBEnum::DBOp op = DBEnum::And;
    for (const DBQueryCond* c : conditions) {
        if (!c)
            continue;
        addWhereCond(*c, op);
        op = c->operat();
    }
}

// Writes the statement up to GROUP BY. ORDER BY is not added here, so with sort conditions
// createOrder() has to follow before the statement is run.
void DBMSqlQuery::createSelectQuery(const QString& alias, const QList<const DBQueryCond*>& conditions,
                                    const QString& columnText, uint top, const QList<uint>& groupBy,
                                    const QList<const DBSortCond*>& sortConditions,
                                    const QList<const DBJoin*>& joins)
{
    // Positions from an earlier statement must not survive. With a column text from the caller the
    // map stays empty, and reading by column number then falls back to position 0.
    m_colPos.clear();
    m_colCount = 0;
    QString columns = columnText;
    if (columns.isEmpty()) {
        columns = prepareSelect(m_tableNr, QList<uint>());
        for (const DBJoin* j : joins) {
            if (j)
                columns += QStringLiteral(", ") + prepareSelect(j->joinTable(), QList<uint>());
        }
    }
    const QString from = QStringLiteral(" FROM [") + getDBMTableCode() + QLatin1Char(']');
    // TOP stands directly behind SELECT, whereas LIMIT has to end the statement and is therefore
    // added last.
    if (top > 0 && !m_sqlite)
        m_sql = QStringLiteral("SELECT TOP ") + QString::number(top) + QLatin1Char(' ') + columns + from;
    else
        m_sql = QStringLiteral("SELECT ") + columns + from;
    if (!alias.isEmpty())
        m_sql += QLatin1Char(' ') + alias;
    createJoin(joins);
    // addWhereCond() reads an empty tail as the sign to write WHERE, so the tail of an earlier
    // statement has to go first.
    m_sqlTail.clear();
    addConditions(conditions);
    if (!groupBy.isEmpty()) {
        m_sqlTail += QStringLiteral(" GROUP BY ");
        for (int i = 0; i < groupBy.size(); ++i) {
            if (i > 0)
                m_sqlTail += QStringLiteral(", ");
            m_sqlTail += getDBMColCode(groupBy.at(i), m_addTablePref, true);
        }
    }
    m_sql += m_sqlTail;
    // With sort conditions the LIMIT is left to createOrder(), since it must come after ORDER BY.
    if (top > 0 && m_sqlite && sortConditions.isEmpty())
        m_sql += QStringLiteral(" LIMIT ") + QString::number(top);
}

void DBMSqlQuery::createJoin(const QList<const DBJoin*>& joins)
{
    for (const DBJoin* j : joins) {
        if (j)
            m_sql += j->getJoin(*this);
    }
}

// Appends to the finished text in m_sql, so it runs after createSelectQuery() and must get the
// same sort list and top.
void DBMSqlQuery::createOrder(const QList<const DBSortCond*>& sortConditions, uint top)
{
    bool first = true;
    for (const DBSortCond* s : sortConditions) {
        if (!s)
            continue;
        m_sql += first ? QStringLiteral(" ORDER BY ") : QStringLiteral(", ");
        first = false;
        m_sql += s->getSortCond(*this);
    }
    // The counterpart of the test in createSelectQuery(): depending on whether the list is empty,
    // one of the two writes the LIMIT, not both.
    if (m_sqlite && top > 0 && !sortConditions.isEmpty())
        m_sql += QStringLiteral(" LIMIT ") + QString::number(top);
}

// Splits the mixed list by class and keeps the given order within both results. The pointers still
// belong to the caller.
void DBMSqlQuery::sortCond(const QList<const DBCond*>& mixed, QList<const DBQueryCond*>& conditions,
                           QList<const DBSortCond*>& sortConditions) const
{
    for (const DBCond* c : mixed) {
        if (!c)
            continue;
        if (const DBQueryCond* q = qobject_cast<const DBQueryCond*>(c))
            conditions.append(q);
        else if (const DBSortCond* s = qobject_cast<const DBSortCond*>(c))
            sortConditions.append(s);
        // Other kinds (a DBSubquery, a join condition) have no place here.
    }
}

// Goes through the values twice, first for the names and then for the literals; the same order in
// both loops pairs them up. Unlike the condition lists, this one may not hold null pointers.
void DBMSqlQuery::createInsertQuery(const QList<const DBValue*>& values)
{
    m_sqlTail.clear();
    m_sql.clear();
    m_sql.reserve(256);
    m_sql += QLatin1String("INSERT INTO [") % getDBMTableCode() % QLatin1String("] (");
    {
        // SQLite does not accept a table prefix in the column list of an INSERT, so the prefix is
        // off while the names are written.
        PrefixGuard guard(m_addTablePref, m_sqlite ? false : m_addTablePref);
        bool first = true;
        for (const DBValue* v : values) {
            // Ties the value to this query before its name is asked for; the second loop does not
            // repeat the call.
            v->setQuery(this);
            if (!first)
                m_sql += QStringLiteral(", ");
            first = false;
            m_sql += v->columnName();
        }
    }
    m_sql += QStringLiteral(") VALUES (");
    bool first = true;
    for (const DBValue* v : values) {
        if (!first)
            m_sql += QStringLiteral(", ");
        first = false;
        m_sql += v->value();
    }
    m_sql += QLatin1Char(')');
}

void DBMSqlQuery::createUpdateQuery(const QList<const DBValue*>& values)
{
    m_sqlTail.clear();
    m_sql = QStringLiteral("UPDATE [") + getDBMTableCode() + QStringLiteral("] SET ");
    // SQLite takes no table prefix left of the equals sign in SET. The guard ends with this
    // method, so the conditions that updateQuery() adds afterwards are written with the caller's
    // prefix setting.
    PrefixGuard guard(m_addTablePref, m_sqlite ? false : m_addTablePref);
    bool first = true;
    for (const DBValue* v : values) {
        v->setQuery(this);
        if (!first)
            m_sql += QStringLiteral(", ");
        first = false;
        m_sql += v->columnName() + QStringLiteral(" = ") + v->value();
    }
}

void DBMSqlQuery::createDeleteQuery()
{
    m_sql = QStringLiteral("DELETE FROM [") + getDBMTableCode() + QLatin1Char(']');
    m_sqlTail.clear();
}

// With an empty list no WHERE is written and the statement deletes all rows of the table.
void DBMSqlQuery::createDeleteQuery(const QList<const DBQueryCond*>& conditions)
{
    createDeleteQuery();
    addConditions(conditions);
    m_sql += m_sqlTail;
}

void DBMSqlQuery::createWhereByPrim(const DBMSqlQuery& other)
{
    const int primary = m_model ? m_model->getPrimaryInxNr(m_tableNr) : -1;
    if (primary < 0 || !m_table)
        throwError(QStringLiteral("Table %1 has no primary index").arg(getDBMTableCode()));
    // The model numbers indexes across its tables, while createWhereByIndex() counts within this
    // one: primary 12 with InxFirst 10 is index 2.
    createWhereByIndex(uint(primary - m_table->InxFirst), other);
}

void DBMSqlQuery::createWhereByIndex(uint index, const DBMSqlQuery& other)
{
    const InxItem* inx = m_model ? m_model->getInxItem(m_table, index) : nullptr;
    if (!inx)
        throwError(QStringLiteral("Table %1 has no index %2").arg(getDBMTableCode()).arg(index));
    // The key values come from the row on which the other query stands and are looked up by plain
    // column code, so that query must be on a row and must have been loaded without column
    // aliases.
    const QSqlRecord record = other.record();
    // throwError() does not return, so inx is set from here on. The keys of an index are a run in
    // the model's key list: KeyFirst 20 with KeyCount 2 covers 20 and 21.
    for (uint k = 0; k < inx->KeyCount; ++k) {
        const KeyItem* key = m_model->getKeyItem(inx->KeyFirst + k);
        const ColItem* col = key ? getDBMColItem(key->ColNr) : nullptr;
        if (!col)
            throwError(QStringLiteral("Index %1 has a key outside the model").arg(inx->Code));
        // The condition can be a local because addWhereCond() writes its text into the tail at
        // once. Joined by AND, the columns of a compound key must all match.
        const DBQCSym cond(key->ColNr, DBEnum::Equal, record.value(col->Code));
        addWhereCond(cond, DBEnum::And);
    }
}

// ---- executing --------------------------------------------------------------

int DBMSqlQuery::execCommand()
{
    if (!exec(m_sql))
        throw DBMSqlError(lastError(), m_sql);
    // Qt gives -1 when the driver cannot tell the number of rows.
    return numRowsAffected();
}

// Leaves the query before the first row; first(), next() or the seek in getValue() moves onto one.
void DBMSqlQuery::loadData()
{
    if (!exec(m_sql))
        throw DBMSqlError(lastError(), m_sql);
}

void DBMSqlQuery::loadQuery()
{
    loadQuery(QString(), QList<const DBQueryCond*>());
}

void DBMSqlQuery::loadQuery(const QList<const DBQueryCond*>& conditions)
{
    loadQuery(QString(), conditions);
}

void DBMSqlQuery::loadQuery(const QString& columnText, const QString& clause)
{
    createSelectQuery(m_alias, QList<const DBQueryCond*>(), columnText, 0, QList<uint>(),
                      QList<const DBSortCond*>(), QList<const DBJoin*>());
    // The clause goes in as raw SQL behind FROM, for instance "WHERE ID = 5 ORDER BY ID". Nothing
    // in it is quoted or checked here, so the caller has to prepare the values it contains.
    m_sql += QLatin1Char(' ') + clause;
    loadData();
}

void DBMSqlQuery::loadQuery(const QString& columnText, const QList<const DBQueryCond*>& conditions)
{
    createSelectQuery(m_alias, conditions, columnText, 0, QList<uint>(), QList<const DBSortCond*>(),
                      QList<const DBJoin*>());
    loadData();
}

void DBMSqlQuery::loadSortedQuery(const QList<const DBCond*>& conditions)
{
    loadSortedQuery(QString(), 0, DBJoin(), conditions);
}

void DBMSqlQuery::loadSortedQuery(const DBJoin& join, const QList<const DBCond*>& conditions)
{
    loadSortedQuery(QString(), 0, join, conditions);
}

void DBMSqlQuery::loadSortedQuery(uint top, const DBJoin& join, const QList<const DBCond*>& conditions)
{
    loadSortedQuery(QString(), top, join, conditions);
}

void DBMSqlQuery::loadSortedQuery(const QString& columnText, uint top, const DBJoin& join,
                                  const QList<const DBCond*>& conditions)
{
    QList<const DBJoin*> joins;
    // A join of type NoJoin is left out. The list holds the address of the caller's object, which
    // outlives the call below.
    if (join.type() != DBJoin::NoJoin)
        joins.append(&join);
    loadSortedQueryMJ(columnText, top, joins, QList<uint>(), conditions);
}

// The other sorted loads and find() end up here. The order is fixed: split the conditions, write
// the SELECT up to GROUP BY, add ORDER BY with SQLite's LIMIT, then run it.
void DBMSqlQuery::loadSortedQueryMJ(const QString& columnText, uint top,
                                    const QList<const DBJoin*>& joins, const QList<uint>& groupBy,
                                    const QList<const DBCond*>& conditions)
{
    QList<const DBQueryCond*> where;
    QList<const DBSortCond*> order;
    sortCond(conditions, where, order);
    createSelectQuery(m_alias, where, columnText, top, groupBy, order, joins);
    createOrder(order, top);
    loadData();
}

// ---- finding and counting ---------------------------------------------------

bool DBMSqlQuery::find(const QList<const DBCond*>& conditions)
{
    return find(QString(), DBJoin(), conditions);
}

bool DBMSqlQuery::find(const DBJoin& join, const QList<const DBCond*>& conditions)
{
    return find(QString(), join, conditions);
}

bool DBMSqlQuery::find(const QString& columnText, const DBJoin& join,
                       const QList<const DBCond*>& conditions)
{
    // Top 1 fetches a single row at most. On success the query stands on it, so the getters
    // without a row number can read it directly.
    loadSortedQuery(columnText, 1, join, conditions);
    return first();
}

bool DBMSqlQuery::exists(const QList<const DBCond*>& conditions)
{
    return find(conditions);
}

int DBMSqlQuery::rowCount()
{
    int count = 0;
    // Counts from the current position onwards: on row 2 of rows 0 to 4 the result is 2, so call
    // this right after loading. Afterwards the query stands on the first row.
    while (next())
        ++count;
    first();
    return count;
}

int DBMSqlQuery::getCount(const QList<const DBQueryCond*>& conditions)
{
    loadQuery(QStringLiteral("count(*)"), conditions);
    // A column text leaves m_colPos empty, so the result is read by its position.
    return first() ? value(0).toInt() : 0;
}

qint32 DBMSqlQuery::getSum(uint column, const QList<const DBQueryCond*>& conditions)
{
    loadQuery(QStringLiteral("SUM(%1)").arg(getDBMColCode(column, m_addTablePref, true)), conditions);
    if (!first())
        return 0;
    const QVariant sum = value(0);
    // SUM over no rows yields one row holding NULL, which is returned as 0. The sum has to fit
    // into a qint32.
    return isValueDBNull(sum) ? 0 : qint32(sum.toLongLong());
}

// Looks for a row whose primary key equals that of the other query's current row; the key is free
// in this table if there is none.
bool DBMSqlQuery::isUniqueKey(const DBMSqlQuery& other)
{
    createSelectQuery(m_alias, QList<const DBQueryCond*>(), QString(), 0, QList<uint>(),
                      QList<const DBSortCond*>(), QList<const DBJoin*>());
    createWhereByPrim(other);
    // createWhereByPrim() fills the tail but leaves m_sql alone, so the WHERE part is joined on
    // here.
    m_sql += m_sqlTail;
    loadData();
    return !first();
}

// ---- changing records -------------------------------------------------------

void DBMSqlQuery::newRec(const QList<const DBValue*>& values)
{
    createInsertQuery(values);
    execCommand();
}

int DBMSqlQuery::newRecWithIdentity(const QList<const DBValue*>& values)
{
    createInsertQuery(values);
    execCommand();
    // Gives 0 when the driver reports no id for the insert.
    return lastInsertId().toInt();
}

int DBMSqlQuery::updateQuery(const QList<const DBValue*>& values,
                             const QList<const DBQueryCond*>& conditions)
{
    createUpdateQuery(values);
    // createUpdateQuery() has cleared the tail, so the first condition opens with WHERE. With an
    // empty list the update covers the whole table.
    addConditions(conditions);
    m_sql += m_sqlTail;
    return execCommand();
}

int DBMSqlQuery::updateQuery(const DBValue& value, const QList<const DBQueryCond*>& conditions)
{
    return updateQuery(QList<const DBValue*>() << &value, conditions);
}

int DBMSqlQuery::deleteRec(const QList<const DBQueryCond*>& conditions)
{
    createDeleteQuery(conditions);
    return execCommand();
}

// Deletes the chosen rows together with the rows that refer to them, as one unit: an exception at
// some level reaches the destructor of WorkUnit, which undoes the levels already done. The result
// counts the rows of all tables involved.
int DBMSqlQuery::deleteRecCascade(uint column, const QList<const DBQueryCond*>& conditions)
{
    const ColItem* col = getDBMColItem(column);
    // A negative RelFirst means that the column has no relations. The call then ends with 0 and
    // leaves this table's own rows in place too.
    if (!col || col->RelFirst < 0)
        return 0;
    // The dependent queries also take the thread's default connection; this query must be on it as
    // well, or its own delete falls outside the unit.
    WorkUnit unit(DBMSqlDatabase::database(), m_sqlite);
    unit.begin();
    const int total = deleteCascadeLevel(column, conditions, 0);
    unit.commit();
    return total;
}

// Deletes from the far end of the chain back to this table. For Orders with Lines, the Lines whose
// order is among the chosen Orders go first, then the Orders; the other way round, the subquery
// would no longer find the keys.
int DBMSqlQuery::deleteCascadeLevel(uint column, const QList<const DBQueryCond*>& conditions, int depth)
{
    // The first level has depth 0, so depths 0 to 32 run and 33 throws. Without the limit, a table
    // that refers to itself would recurse without end.
    if (depth > kMaxCascadeDepth)
        throwError(QStringLiteral("Relations of table %1 nest too deeply (a cycle in the model?)")
                       .arg(getDBMTableCode()));
    const ColItem* col = getDBMColItem(column);
    int total = 0;
    // The relations of a column are a run in the model's list: RelFirst 7 with RelCount 3 covers
    // 7, 8 and 9.
    for (uint i = 0; col && col->RelFirst >= 0 && i < col->RelCount; ++i) {
        const RelItem* rel = m_model->getRelItem(uint(col->RelFirst) + i);
        if (!rel)
            throwError(QStringLiteral("Relation %1 of column %2 is not in the model")
                           .arg(col->RelFirst + int(i))
                           .arg(getDBMColCode(column, true, true)));
        // Rows reached through a relation not marked Physical are left alone.
        if (!rel->Physical)
            continue;
        DBMSqlQuery dependent(rel->TabNr, m_useAliases, m_addTablePref);
        // The conditions travel down inside this subquery, so the nesting grows by one at each
        // level. refers points to keys and the list points to refers; as locals of this turn of
        // the loop they outlive the calls below.
        DBSubquery keys(m_tableNr, column, conditions);
        const DBQCSym refers(rel->ColNr, DBEnum::In, QVariant::fromValue(&keys));
        const QList<const DBQueryCond*> dependentConditions{&refers};
        const ColItem* id = m_model->getColID(rel->TabNr);
        // A dependent table without identity column, or whose identity has no
        // relations of its own, ends the chain.
        if (!id || id->RelFirst < 0)
            total += dependent.deleteRec(dependentConditions);
        else
            total += dependent.deleteCascadeLevel(id->Number, dependentConditions, depth + 1);
    }
    total += deleteRec(conditions);
    return total;
}

// ---- reading results --------------------------------------------------------

bool DBMSqlQuery::isValueDBNull(const QVariant& value)
{
    // A variant holding a null QString counts as null as well: for a text column QString() is
    // written as NULL, an empty but non-null string as ''.
    return !value.isValid() || value.isNull();
}

QVariant DBMSqlQuery::getValue(uint table, uint row, uint column)
{
    // A row above INT_MAX would turn negative in the casts below, and without an active SELECT
    // there are no rows. Both give an invalid value, not an error.
    if (row > uint(INT_MAX) || !isActive() || !isSelect())
        return QVariant();
    // Rows count from 0. The seek is skipped when the query already stands on the row, so reading
    // several columns of a row moves it once at most.
    if (at() != int(row) && !seek(int(row)))
        return QVariant();
    // A column that prepareSelect() did not list is read at position 0, which lets a query with a
    // single column text be read by column number.
    return value(m_colPos.value(colKey(table, column), 0));
}

QVariant DBMSqlQuery::getValue(uint row, uint column)
{
    return getValue(m_tableNr, row, column);
}

QVariant DBMSqlQuery::getValue(uint column)
{
    // Without a row number row 0 is meant. A loop over next() has to pass at() as the row, or this
    // call jumps back to the first one.
    return getValue(m_tableNr, 0, column);
}

QVariant DBMSqlQuery::getValue(uint row, const QString& columnName)
{
    if (row > uint(INT_MAX) || !isActive() || !isSelect())
        return QVariant();
    if (at() != int(row) && !seek(int(row)))
        return QVariant();
    // Searches the names of the result itself, so it also works for a column text from the caller.
    // With column aliases on, the name to pass is the alias.
    const int index = record().indexOf(columnName);
    return index < 0 ? QVariant() : value(index);
}

bool DBMSqlQuery::isFieldNull(uint table, uint row, uint column)
{
    return isNullIn(table, column, getValue(table, row, column));
}

// Applies the model's idea of null on top of the database's: with a NullValue of -1 a stored -1
// counts as null, and so does an empty text in a dtChar column.
bool DBMSqlQuery::isNullIn(uint table, uint column, const QVariant& v) const
{
    if (isValueDBNull(v))
        return true;
    const ColItem* col = getDBMColItem(table, column);
    if (!col)
        return false;
    switch (col->Type) {
    case DBMEnum::dtFloat:
    case DBMEnum::dtNumber:
    case DBMEnum::dtIdentity:
        // Compared as doubles, so an integer 0 equals a NullValue of 0.0. If the model gives no
        // NullValue, a stored number does not count as null.
        return col->NullValue.isValid() && col->NullValue.toDouble() == v.toDouble();
    case DBMEnum::dtChar:
        return v.canConvert<QString>() && v.toString().isEmpty();
    default:
        return false;
    }
}

bool DBMSqlQuery::isFieldNull(uint row, uint column)
{
    return isFieldNull(m_tableNr, row, column);
}

bool DBMSqlQuery::isFieldNull(uint column)
{
    return isFieldNull(m_tableNr, 0, column);
}

// The typed getters, each in its three forms.
#define DBM_GETTER(Type, Name, Conversion)                                                         \
    Type DBMSqlQuery::Name(uint table, uint row, uint column)                                      \
    {                                                                                              \
        const QVariant v = getValue(table, row, column);                                           \
        return Conversion;                                                                         \
    }                                                                                              \
    Type DBMSqlQuery::Name(uint row, uint column) { return Name(m_tableNr, row, column); }          \
    Type DBMSqlQuery::Name(uint column) { return Name(m_tableNr, 0, column); }

// A null or missing value comes out as the type's zero value, so ask isFieldNull() where the
// difference matters. A number equal to the column's NullValue is returned as stored. Casts to
// narrower types drop the upper bits: 300 read with getByte() gives 44.
DBM_GETTER(int, getInt, v.toInt())
DBM_GETTER(uint, getUInt, v.toUInt())
DBM_GETTER(qint32, getLong, qint32(v.toLongLong()))
DBM_GETTER(quint32, getULong, quint32(v.toULongLong()))
DBM_GETTER(double, getDouble, v.toDouble())
DBM_GETTER(QChar, getChar, v.toString().isEmpty() ? QChar() : v.toString().at(0))
DBM_GETTER(uchar, getByte, uchar(v.toUInt()))
DBM_GETTER(short, getShort, short(v.toInt()))
DBM_GETTER(bool, getBool, v.toBool())
DBM_GETTER(QDateTime, getDateTime, v.toDateTime())
DBM_GETTER(QByteArray, getByteArray, v.toByteArray())

#undef DBM_GETTER

QString DBMSqlQuery::getString(uint table, uint row, uint column)
{
    const QVariant v = getValue(table, row, column);
    // Tests the value already fetched instead of reading it again through isFieldNull(). A null,
    // or a number equal to the column's NullValue, gives a string that is empty but not null.
    return isNullIn(table, column, v) ? QString(QLatin1String("")) : v.toString();
}

QString DBMSqlQuery::getString(uint row, uint column)
{
    return getString(m_tableNr, row, column);
}

QString DBMSqlQuery::getString(uint column)
{
    return getString(m_tableNr, 0, column);
}

bool DBMSqlQuery::getBool(uint row, const QString& columnName)
{
    // A missing row or an unknown column name reads as false.
    return getValue(row, columnName).toBool();
}
