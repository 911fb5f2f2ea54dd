/*
 * Runs the SQL layer on a real SQLite file and checks the statements it builds, the values it
 * reads back and the rows left after changes and cascade deletes. One connection, bound to
 * m_model, serves all tests; init() drops and recreates the tables before each of them, so no rows
 * are carried over. The statement cases are lambdas in a table that run an operation and return
 * its text, which must match exactly. Rows are prepared and counted with plain QSqlQuery calls, so
 * that these steps do not depend on the layer under test. Errors of the layer arrive as
 * DBMSqlError exceptions, which most tests turn into failures through DB_TRY.
 */
#include "DBJoin.h"
#include "DBJoinCondCol.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBMSys.h"
#include "DBQCCol.h"
#include "DBQCSym.h"
#include "DBQCText.h"
#include "DBSortCond.h"
#include "DBSubquery.h"
#include "DBValSym.h"
#include "DBValText.h"
#include "DbTestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

using namespace DbTest;

// The lists hold bare pointers, so each condition or value must live until the call that takes the
// list returns. The tests use named locals or temporaries within the same statement for that.
typedef QList<const DBQueryCond*> QCondL;
typedef QList<const DBValue*> ValueL;

// Runs a block and turns a DBMSqlError into a test failure with its text.
#define DB_TRY(...)                                                                                \
    try {                                                                                          \
        __VA_ARGS__                                                                                \
    } catch (const DBMSqlError& e) {                                                               \
        QFAIL(qPrintable(e.text()));                                                               \
    }

namespace {

// The columns follow the order of the PlcDeviceCol numbers, as the layer lists them in a SELECT
// without a column text of its own.
const QString kDeviceColumns = QStringLiteral(
    "[PlcDevice].[ID], [PlcDevice].[Name], [PlcDevice].[Port], [PlcDevice].[LastUpdate], "
    "[PlcDevice].[Active], [PlcDevice].[Kind], [PlcDevice].[Level], [PlcDevice].[Ratio]");
const QString kGroupColumns =
    QStringLiteral("[StructGroup].[ID], [StructGroup].[PlcId], [StructGroup].[VersionSW]");
const QString kStructColumns = QStringLiteral(
    "[Struct].[ID], [Struct].[group], [Struct].[Name], [Struct].[DateTime], [Struct].[Value]");

struct SqlCase
{
    const char* name;
    std::function<QString()> run; // runs the operation on SQLite, returns its statement
    // Compared character by character, so blanks count too: the IN lists of values below end with
    // a space after the bracket.
    QString expected;
};

const std::vector<SqlCase>& sqlCases()
{
    // Built on the first call, when the column constants above are already initialised. The data
    // function and the test function then see the same cases under the same index.
    static const std::vector<SqlCase> cases = {
        {"select all columns",
         [] {
             DBMSqlQuery q(tPlcDevice);
             q.loadQuery();
             return q.sqlText();
         },
         "SELECT " + kDeviceColumns + " FROM [PlcDevice]"},
        {"select with column aliases",
         [] {
             // The second argument turns on the aliases, made of table and column name joined by
             // an underscore.
             DBMSqlQuery q(tStructGroup, true);
             q.loadQuery();
             return q.sqlText();
         },
         "SELECT [StructGroup].[ID] as StructGroup_ID, [StructGroup].[PlcId] as StructGroup_PlcId, "
         "[StructGroup].[VersionSW] as StructGroup_VersionSW FROM [StructGroup]"},
        {"select without table prefix",
         [] {
             DBMSqlQuery q(tStructGroup, false, false);
             // The identity column gets its value as quoted text, '1'. The number column PlcId in
             // later cases gets it bare, for example 2.
             const DBQCSym c(gID, DBEnum::Equal, 1);
             q.loadQuery(QCondL() << c);
             return q.sqlText();
         },
         "SELECT [ID], [PlcId], [VersionSW] FROM [StructGroup] WHERE [ID] = '1'"},
        {"table alias and column condition",
         [] {
             DBMSqlQuery q(tStructGroup, QStringLiteral("g"));
             // The last two arguments ask for one opening and one closing bracket. A comparison of
             // two columns brings a pair of its own, which is why the expected text has two pairs.
             const DBQCCol c(QStringLiteral("g"), tStructGroup, gID, DBEnum::Equal, QStringLiteral("g"),
                             tStructGroup, gPlcId, DBEnum::And, 1, 1);
             q.loadQuery(QStringLiteral("g.[ID]"), QCondL() << c);
             return q.sqlText();
         },
         "SELECT g.[ID] FROM [StructGroup] g WHERE ((g.[ID] = g.[PlcId]))"},
        {"operator joins the following condition",
         [] {
             DBMSqlQuery q(tStructGroup);
             // An operator belongs between its condition and the next one: the Or of a stands
             // before b and the And of b before c. The Or of c has nothing after it and is
             // dropped.
             const DBQCSym a(gID, DBEnum::Equal, 1, DBEnum::Or);
             const DBQCSym b(gPlcId, DBEnum::Equal, 2, DBEnum::And);
             const DBQCSym c(gVersionSW, DBEnum::Equal, QStringLiteral("x"), DBEnum::Or);
             q.loadQuery(QCondL() << a << b << c);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns + " FROM [StructGroup] WHERE [StructGroup].[ID] = '1' OR "
         "[StructGroup].[PlcId] = 2 AND [StructGroup].[VersionSW] = 'x'"},
        {"bracket counts",
         [] {
             DBMSqlQuery q(tStructGroup);
             // The bracket counts need to balance over the whole list, not within one condition:
             // two are opened before a and two closed after b.
             const DBQCSym a(gID, DBEnum::Equal, 1, DBEnum::And, 2, 0);
             const DBQCSym b(gPlcId, DBEnum::NotEqual, 2, DBEnum::And, 0, 2);
             q.loadQuery(QCondL() << a << b);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns
             + " FROM [StructGroup] WHERE (([StructGroup].[ID] = '1' AND [StructGroup].[PlcId] <> 2))"},
        {"text condition",
         [] {
             DBMSqlQuery q(tStructGroup);
             // The text goes into the statement as it stands, without quoting, but its operator
             // still links it to the following condition.
             const DBQCText a(QStringLiteral("[StructGroup].[PlcId] > 10"), DBEnum::Or);
             const DBQCSym b(gVersionSW, DBEnum::Like, QStringLiteral("1%"));
             q.loadQuery(QCondL() << a << b);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns
             + " FROM [StructGroup] WHERE [StructGroup].[PlcId] > 10 OR [StructGroup].[VersionSW] LIKE '1%'"},
        {"find limits to one row",
         [] {
             DBMSqlQuery q(tStructGroup);
             const DBQCSym c(gPlcId, DBEnum::GreaterThan, 0);
             q.find(DBCondL() << c);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns + " FROM [StructGroup] WHERE [StructGroup].[PlcId] > 0 LIMIT 1"},
        {"find sorted puts the limit last",
         [] {
             DBMSqlQuery q(tStructGroup);
             const DBQCSym c(gPlcId, DBEnum::GreaterThanOrEqual, 0);
             // Sort and filter conditions may be mixed in one list. The filter goes into WHERE,
             // the sorts keep their order relative to each other in ORDER BY, and LIMIT has to
             // follow both.
             const DBSortCond s1(gVersionSW, DBSortCond::Descending);
             const DBSortCond s2(gID, DBSortCond::Ascending);
             q.find(DBCondL() << s1 << c << s2);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns
             + " FROM [StructGroup] WHERE [StructGroup].[PlcId] >= 0 ORDER BY "
               "[StructGroup].[VersionSW] DESC, [StructGroup].[ID] ASC LIMIT 1"},
        {"sort by item and by column text",
         [] {
             DBMSqlQuery q(tStructGroup);
             // A sort text without a direction is used as it is and can carry its own DESC; given
             // a direction, as in s2, the word is appended.
             const DBSortCond s1(QStringLiteral("[StructGroup].[PlcId] DESC"));
             const DBSortCond s2(QStringLiteral("1"), DBSortCond::Ascending);
             q.loadSortedQuery(DBCondL() << s1 << s2);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns + " FROM [StructGroup] ORDER BY [StructGroup].[PlcId] DESC, 1 ASC"},
        {"sort limited with top",
         [] {
             DBMSqlQuery q(tStructGroup);
             // The direction 7 is cast from a plain number and is expected to sort DESC. The row
             // count 3 becomes a LIMIT at the end, where the stub driver of the dialect test gets
             // TOP.
             const DBSortCond s(tStructGroup, gID, DBSortCond::SortDir(7));
             q.loadSortedQuery(3, DBJoin(), DBCondL() << s);
             return q.sqlText();
         },
         "SELECT " + kGroupColumns + " FROM [StructGroup] ORDER BY [StructGroup].[ID] DESC LIMIT 3"},
        {"inner join selects both tables",
         [] {
             DBMSqlQuery q(tStruct);
             // Without a table number the left column belongs to the table of the query and the
             // right one to the joined table, so sGroup is looked up in Struct and gID in
             // StructGroup.
             const DBJoinCondCol jc(sGroup, DBEnum::Equal, gID);
             const DBJoin j(DBJoin::InnerJoin, tStructGroup, DBCondL() << jc);
             q.loadSortedQuery(j, DBCondL());
             return q.sqlText();
         },
         "SELECT " + kStructColumns + ", " + kGroupColumns
             + " FROM [Struct] INNER JOIN [StructGroup] ON [Struct].[group] = [StructGroup].[ID]"},
        {"join conditions with operators and a condition on the joined table",
         [] {
             DBMSqlQuery q(tStruct);
             const DBJoinCondCol a(sGroup, DBEnum::Equal, gID, DBEnum::Or, 1, 0);
             // Naming the left table explicitly gives the same kind of text as leaving it out in
             // a. The bracket opened by a closes here, so the Or between them is evaluated before
             // the And that follows.
             const DBJoinCondCol b(tStruct, sID, DBEnum::Equal, gPlcId, DBEnum::And, 0, 1);
             // An ordinary condition inside a join takes its column number from the joined table:
             // gPlcId becomes a column of StructGroup although the query runs on Struct.
             const DBQCSym c(gPlcId, DBEnum::NotEqualNull);
             const DBJoin j(DBJoin::LeftOuterJoin, tStructGroup, DBCondL() << a << b << c);
             q.loadSortedQuery(QStringLiteral("count(*)"), 0, j, DBCondL());
             return q.sqlText();
         },
         "SELECT count(*) FROM [Struct] LEFT OUTER JOIN [StructGroup] ON ([Struct].[group] = "
         "[StructGroup].[ID] OR [Struct].[ID] = [StructGroup].[PlcId]) AND [StructGroup].[PlcId] IS NOT NULL"},
        {"group by",
         [] {
             DBMSqlQuery q(tStruct);
             // The 0 means no row limit. The grouped column has to be named twice, once in the
             // column text and once in the list of column numbers that becomes GROUP BY.
             q.loadSortedQueryMJ(QStringLiteral("%1, count(*)").arg(q.getDBMColCode(tStruct, sGroup, true, true)),
                                 0, QList<const DBJoin*>(), QList<uint>() << sGroup, DBCondL());
             return q.sqlText();
         },
         "SELECT [Struct].[group], count(*) FROM [Struct] GROUP BY [Struct].[group]"},
        {"count",
         [] {
             DBMSqlQuery q(tStructGroup);
             const DBQCSym c(gVersionSW, DBEnum::NotEqualNull);
             q.getCount(QCondL() << c);
             return q.sqlText();
         },
         "SELECT count(*) FROM [StructGroup] WHERE [StructGroup].[VersionSW] IS NOT NULL"},
        {"sum",
         [] {
             DBMSqlQuery q(tStructGroup);
             q.getSum(gPlcId, QCondL());
             return q.sqlText();
         },
         "SELECT SUM([StructGroup].[PlcId]) FROM [StructGroup]"},
        {"column text and clause",
         [] {
             DBMSqlQuery q(tStructGroup);
             // The second text is placed after the table name unchanged, so it must bring its own
             // keyword.
             q.loadQuery(QStringLiteral("[StructGroup].[ID]"), QStringLiteral("ORDER BY 1"));
             return q.sqlText();
         },
         "SELECT [StructGroup].[ID] FROM [StructGroup] ORDER BY 1"},
        {"in list",
         [] {
             DBMSqlQuery q(tStructGroup);
             const DBQCSym c(gPlcId, DBEnum::In, QVariantList{1, 2, 3});
             q.loadQuery(QStringLiteral("count(*)"), QCondL() << c);
             return q.sqlText();
         },
         "SELECT count(*) FROM [StructGroup] WHERE [StructGroup].[PlcId] IN (1, 2, 3) "},
        {"not in text list",
         [] {
             DBMSqlQuery q(tStructGroup);
             // Each element is written like a single value of the column, including the doubled
             // apostrophe: b'c becomes 'b''c'.
             const DBQCSym c(gVersionSW, DBEnum::NotIn, QStringList{QStringLiteral("a"), QStringLiteral("b'c")});
             q.loadQuery(QStringLiteral("count(*)"), QCondL() << c);
             return q.sqlText();
         },
         "SELECT count(*) FROM [StructGroup] WHERE [StructGroup].[VersionSW] NOT IN ('a', 'b''c') "},
        {"empty in list",
         [] {
             DBMSqlQuery q(tStructGroup);
             // An empty list would leave IN with nothing to compare, so the condition is replaced
             // by one that no row fulfils: a column is not different from itself, and a NULL
             // compared with itself is not true either.
             const DBQCSym c(gID, DBEnum::In, QVariantList());
             q.loadQuery(QStringLiteral("count(*)"), QCondL() << c);
             return q.sqlText();
         },
         "SELECT count(*) FROM [StructGroup] WHERE [StructGroup].[ID] <> [StructGroup].[ID]"},
        {"empty not in list",
         [] {
             DBMSqlQuery q(tStructGroup);
             // An invalid QVariant counts as an empty list as well. The opposite comparison then
             // holds for every row whose column is not NULL.
             const DBQCSym c(gID, DBEnum::NotIn, QVariant());
             q.loadQuery(QStringLiteral("count(*)"), QCondL() << c);
             return q.sqlText();
         },
         "SELECT count(*) FROM [StructGroup] WHERE [StructGroup].[ID] = [StructGroup].[ID]"},
        {"in sub-select",
         [] {
             DBMSqlQuery q(tStruct);
             const DBQCSym inner(gPlcId, DBEnum::Equal, 1);
             // The condition carries a pointer to this object, so it has to be declared before the
             // query runs and stay alive until then.
             DBSubquery sub(tStructGroup, gID, QCondL() << inner);
             const DBQCSym c(sGroup, DBEnum::In, QVariant::fromValue(&sub));
             q.loadQuery(QStringLiteral("count(*)"), QCondL() << c);
             return q.sqlText();
         },
         "SELECT count(*) FROM [Struct] WHERE [Struct].[group] IN (SELECT [StructGroup].[ID] FROM "
         "[StructGroup] WHERE [StructGroup].[PlcId] = 1)"},
        {"sub-select of a column text with grouping",
         [] {
             DBMSqlQuery q(tStruct);
             // Picks the highest ID of each group and deletes the rest. With the seeded rows 1 to
             // 3 in group 1 and row 4 in group 2, rows 3 and 4 stay.
             DBSubquery sub(tStruct, QStringLiteral("max([Struct].[ID])"), QList<uint>() << sGroup, QCondL());
             const DBQCSym c(sID, DBEnum::NotIn, QVariant::fromValue(&sub));
             q.deleteRec(QCondL() << c);
             return q.sqlText();
         },
         "DELETE FROM [Struct] WHERE [Struct].[ID] NOT IN (SELECT max([Struct].[ID]) FROM [Struct] "
         "GROUP BY [Struct].[group])"},
        {"insert names columns without prefix",
         [] {
             DBMSqlQuery q(tPlcDevice);
             const DBValSym name(pName, QStringLiteral("O'Brien"));
             // In a number column a comma is read as the decimal point, so "3,5" is written as
             // 3.5. The column Level is left out and does not appear in the statement.
             const DBValSym port(pPort, QStringLiteral("3,5"));
             const DBValSym update(pLastUpdate, QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8, 9)));
             const DBValSym active(pActive, true);
             const DBValSym kind(pKind, QChar(QLatin1Char('P')));
             // A text value is put in as SQL, so this is the keyword NULL and not the quoted word.
             const DBValText ratio(pRatio, QStringLiteral("NULL"));
             q.newRec(ValueL() << name << port << update << active << kind << ratio);
             return q.sqlText();
         },
         "INSERT INTO [PlcDevice] ([Name], [Port], [LastUpdate], [Active], [Kind], [Ratio]) VALUES "
         "('O''Brien', 3.5, '2024-03-05 06:07:08.009', '1', 'P', NULL)"},
        {"insert by column text",
         [] {
             DBMSqlQuery q(tStructGroup);
             // The column may be given as text too; then the caller is responsible for its
             // brackets and for the quotes around the value.
             const DBValText v(QStringLiteral("[VersionSW]"), QStringLiteral("'01.02.03'"));
             q.newRecWithIdentity(ValueL() << v);
             return q.sqlText();
         },
         "INSERT INTO [StructGroup] ([VersionSW]) VALUES ('01.02.03')"},
        {"update qualifies only its where part",
         [] {
             DBMSqlQuery q(tPlcDevice);
             const DBValSym name(pName, QStringLiteral("x"));
             const DBValSym port(pPort, 5);
             // SQLite accepts no table prefix on the names in SET, but does in WHERE, so the two
             // halves of one statement are written differently.
             const DBQCSym c(pID, DBEnum::Equal, 1);
             q.updateQuery(ValueL() << name << port, QCondL() << c);
             return q.sqlText();
         },
         "UPDATE [PlcDevice] SET [Name] = 'x', [Port] = 5 WHERE [PlcDevice].[ID] = '1'"},
        {"update of every row with an expression",
         [] {
             DBMSqlQuery q(tPlcDevice);
             // The value is an expression that the database evaluates for each row; as a symbolic
             // value it would have been checked as a number. An empty condition list leaves out
             // WHERE and so changes all rows.
             q.updateQuery(DBValText(pPort, QStringLiteral("[Port] + 1")), QCondL());
             return q.sqlText();
         },
         "UPDATE [PlcDevice] SET [Port] = [Port] + 1"},
        {"delete with condition",
         [] {
             DBMSqlQuery q(tPlcDevice);
             q.deleteRec(QCondL() << DBQCSym(pPort, DBEnum::EqualNull));
             return q.sqlText();
         },
         "DELETE FROM [PlcDevice] WHERE [PlcDevice].[Port] IS NULL"},
        {"delete all rows",
         [] {
             DBMSqlQuery q(tLog);
             q.deleteRec(QCondL());
             return q.sqlText();
         },
         "DELETE FROM [Log]"},
        {"unique key check by the primary index",
         [] {
             // The key values come from the row that the other query holds. The primary index of
             // the device table is on Name, not on ID, so the search is for 'Alpha', the name
             // found under ID 1.
             DBMSqlQuery other(tPlcDevice);
             other.find(DBCondL() << DBQCSym(pID, DBEnum::Equal, 1));
             DBMSqlQuery q(tPlcDevice);
             q.isUniqueKey(other);
             return q.sqlText();
         },
         "SELECT " + kDeviceColumns + " FROM [PlcDevice] WHERE [PlcDevice].[Name] = 'Alpha'"},
    };
    return cases;
}

} // namespace

class TestDbSql : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DBMSys m_model;

    // Stops the program on an error: a QVERIFY in a helper would return from the helper alone, and
    // the test would go on with missing rows.
    static void exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database());
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }

    // Answers -1 when the table cannot be read, which no expected count matches and which differs
    // from an empty table.
    static int count(const QString& table)
    {
        QSqlQuery q(QSqlDatabase::database());
        if (!q.exec(QStringLiteral("SELECT count(*) FROM [%1]").arg(table)) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // Two value sets: group 1 with three values, one backup and two notes two
    // levels down, group 2 with one of each; a log row refers to group 1
    // through a relation that is not physical.
    static void seedValueSets()
    {
        exec(QStringLiteral("INSERT INTO [StructGroup] VALUES (1, 1, '01.00.00'), (2, 1, '01.00.01')"));
        exec(QStringLiteral("INSERT INTO [Struct] ([ID], [group], [Name]) VALUES (1, 1, 'a'), (2, 1, 'b'), "
                            "(3, 1, 'c'), (4, 2, 'a')"));
        exec(QStringLiteral("INSERT INTO [Backup] ([ID], [Name], [group], [Type]) VALUES (1, 'B1', 1, 'F'), "
                            "(2, 'B2', 2, 'P')"));
        exec(QStringLiteral("INSERT INTO [StructNote] ([ID], [Struct]) VALUES (1, 1), (2, 3), (3, 4)"));
        exec(QStringLiteral("INSERT INTO [Log] ([ID], [group]) VALUES (1, 1)"));
    }

    // The order is groups, values, backups, notes, log rows. Straight after seeding the list is 2,
    // 4, 2, 3, 1, the numbers that the tests expect again after a rollback.
    static QList<int> valueSetCounts()
    {
        return {count(QStringLiteral("StructGroup")), count(QStringLiteral("Struct")),
                count(QStringLiteral("Backup")), count(QStringLiteral("StructNote")),
                count(QStringLiteral("Log"))};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_model.load(modelPath()), qPrintable(m_model.errorString()));
        // The model is handed over by address, so it has to outlive the connection; as a member it
        // does, because cleanupTestCase() removes the connection first.
        QSqlDatabase db =
            DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &m_model, DBMSqlDatabase::defaultName());
        db.setDatabaseName(m_dir.filePath(QStringLiteral("kelmaris.db")));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QCOMPARE(DBMSqlDatabase::getDBM(DBMSqlDatabase::defaultName()), &m_model);
    }

    void init()
    {
        // Dropping a table in SQLite also removes its triggers and its AUTOINCREMENT counter. The
        // trigger of one test therefore does not reach the next, and new rows get predictable
        // numbers. Pin exists after one test only, hence IF EXISTS.
        for (const char* table : {"PlcDevice", "StructGroup", "Struct", "Backup", "StructNote", "Log", "Pin"})
            exec(QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table)));
        for (const QString& sql : schema())
            exec(sql);
        // The three ports cover the cases the getters must tell apart: a real number, a database
        // NULL, and -1, which the model defines as the null value of this column.
        exec(QStringLiteral("INSERT INTO [PlcDevice] ([ID], [Name], [Port], [Kind], [Level]) VALUES "
                            "(1, 'Alpha', 502, 'F', 1), (2, 'Beta', NULL, 'P', 2), (3, 'Gamma', -1, NULL, 0)"));
    }

    void cleanupTestCase()
    {
        // The temporary handle is gone after this statement, so no copy is in use when the
        // connection is removed.
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(DBMSqlDatabase::defaultName());
    }

    // ---- statement text ---------------------------------------------------

    void statementText_data()
    {
        QTest::addColumn<int>("index");
        // The row carries just the index, so the lambdas need not be known to the meta-type
        // system.
        for (size_t i = 0; i < sqlCases().size(); ++i)
            QTest::newRow(sqlCases()[i].name) << int(i);
    }

    void statementText()
    {
        QFETCH(int, index);
        const SqlCase& c = sqlCases()[size_t(index)];
        // The operations really run, so an accepted text is also valid SQL for this schema. The
        // delete and update cases change rows, which init() restores for the next case.
        seedValueSets();
        // DB_TRY takes any number of arguments because the commas in its block would otherwise
        // split it. QCOMPARE and QFAIL return from the function they stand in, so the macro
        // belongs directly into a test function.
        DB_TRY(QCOMPARE(c.run(), c.expected);)
    }

    void literals_data()
    {
        QTest::addColumn<uint>("table");
        QTest::addColumn<uint>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        const QDateTime dt(QDate(2024, 3, 5), QTime(6, 7, 8, 9));
        auto row = [](const char* name, uint t, uint c, const QVariant& v, const QString& l) {
            QTest::newRow(name) << t << c << v << l;
        };
        row("invalid", tPlcDevice, pName, QVariant(), "NULL");
        row("null text", tPlcDevice, pName, QVariant(QString()), "NULL");
        row("text with apostrophe", tPlcDevice, pName, QStringLiteral("it's"), "'it''s'");
        row("number", tPlcDevice, pPort, 42, "42");
        row("number with comma", tPlcDevice, pPort, QStringLiteral("3,5"), "3.5");
        row("negative double", tPlcDevice, pRatio, -7.25, "-7.25");
        row("large double", tPlcDevice, pRatio, 1e20, "1e+20");
        row("boolean into number", tPlcDevice, pPort, true, "1");
        // Blank text counts as no value and becomes NULL, while text that is not a number is
        // refused, as refusedLiterals() checks.
        row("empty text into number", tPlcDevice, pPort, QStringLiteral(" "), "NULL");
        row("logical true", tPlcDevice, pActive, true, "'1'");
        row("logical false text", tPlcDevice, pActive, QStringLiteral("0"), "'0'");
        row("date-time", tPlcDevice, pLastUpdate, dt, "'2024-03-05 06:07:08.009'");
        row("date-time text", tPlcDevice, pLastUpdate, QStringLiteral("2024-03-05 06:07:08.009"),
            "'2024-03-05 06:07:08.009'");
        // Date-time text must have the milliseconds. Without them, as with a time or a number in
        // the rows below, the result is an empty text literal and not NULL.
        row("date-time text without milliseconds", tPlcDevice, pLastUpdate,
            QStringLiteral("2024-03-05 06:07:08"), "''");
        // A date alone is completed with midnight.
        row("date", tPlcDevice, pLastUpdate, QDate(2024, 3, 5), "'2024-03-05 00:00:00.000'");
        row("time", tPlcDevice, pLastUpdate, QTime(6, 7), "''");
        row("number into date-time", tPlcDevice, pLastUpdate, 5, "''");
        // Bytes use the x'..' form that SQLite understands; the dialect test expects 0x.. for the
        // same two bytes.
        row("bytes", tStruct, sValue, QByteArray("\x0a\xff", 2), "x'0aff'");
        row("text into memo", tStruct, sValue, QStringLiteral("a'b"), "'a''b'");
        row("number into memo", tStruct, sValue, 5, "");
        row("enum character", tPlcDevice, pKind, QChar(QLatin1Char('A')), "'A'");
        row("enum empty", tPlcDevice, pKind, QStringLiteral(""), "NULL");
        // A number is taken as a character code: 80 is P. Numeric text is treated in the same way
        // below, so "65" gives 'A', whereas the letter text "F" stands for itself.
        row("enum code", tPlcDevice, pKind, 80, "'P'");
        row("enum code beyond Latin-1", tPlcDevice, pKind, 0x10C, QStringLiteral("'\u010C'"));
        row("enum character beyond Latin-1", tPlcDevice, pKind, QChar(0x161), QStringLiteral("'\u0161'"));
        row("enum numeric text", tPlcDevice, pKind, QStringLiteral("65"), "'A'");
        row("enum letter text", tPlcDevice, pKind, QStringLiteral("F"), "'F'");
        // A lone apostrophe must be doubled inside its quotes, which makes four in a row.
        row("enum apostrophe", tPlcDevice, pKind, QChar(QLatin1Char('\'')), "''''");
        row("enum apostrophe text", tPlcDevice, pKind, QStringLiteral("'"), "''''");
        row("enum longer text kept whole", tPlcDevice, pKind, QStringLiteral("P'X"), "'P''X'");
        row("identity", tPlcDevice, pID, 5, "'5'");
    }

    void literals()
    {
        QFETCH(uint, table);
        QFETCH(uint, column);
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        // The table is passed with each call, so the same query can write literals for columns of
        // Struct too.
        const DBMSqlQuery q(tPlcDevice);
        DB_TRY(QCOMPARE(q.getSQLString(table, column, value), literal);)
    }

    void refusedLiterals_data()
    {
        QTest::addColumn<uint>("column");
        QTest::addColumn<QVariant>("value");
        // Numbers are written without quotes, so this text would end the VALUES list and begin a
        // second statement if it were copied into the insert.
        QTest::newRow("statement in a number") << uint(pPort) << QVariant(QStringLiteral("1); DROP TABLE [Log]; --"));
        QTest::newRow("word in a number") << uint(pPort) << QVariant(QStringLiteral("abc"));
        QTest::newRow("two points") << uint(pRatio) << QVariant(QStringLiteral("1.2.3"));
        // SQL has no number literal for this value.
        QTest::newRow("not a number") << uint(pRatio) << QVariant(std::nan(""));
        // A character code has to lie within the 16 bits of a QChar and must not be 0; 70000 is
        // above 65535.
        QTest::newRow("character code 0") << uint(pKind) << QVariant(0);
        QTest::newRow("character code too large") << uint(pKind) << QVariant(70000);
    }

    // Text that is not a number never reaches the statement; the insert fails
    // as a whole with a clear error and nothing is changed.
    void refusedLiterals()
    {
        QFETCH(uint, column);
        QFETCH(QVariant, value);
        DBMSqlQuery q(tPlcDevice);
        const DBValSym name(pName, QStringLiteral("Delta"));
        const DBValSym v(column, value);
        bool thrown = false;
        try {
            q.newRec(ValueL() << name << v);
        } catch (const DBMSqlError& e) {
            thrown = true;
            // The message must name the column, so that the caller can tell which of the two
            // values was refused.
            QVERIFY2(e.text().contains(QStringLiteral("[PlcDevice].[")), qPrintable(e.text()));
        }
        QVERIFY(thrown);
        // Still the three rows of init(): the acceptable name was not stored without the other
        // value. A count of 0 for Log shows that the table still exists, since a missing one would
        // give -1.
        QCOMPARE(count(QStringLiteral("PlcDevice")), 3);
        QCOMPARE(count(QStringLiteral("Log")), 0);
    }

    // Every literal form stored through the layer reads back as written.
    void literalsRoundTrip()
    {
        // The new device gets number 4 because init() inserted 1 to 3. The byte array has an
        // explicit length as it starts with a zero byte, and it contains an apostrophe to test the
        // blob form. Group 9 does not exist, but the schema declares no foreign key that would
        // object.
        DB_TRY({
            DBMSqlQuery q(tPlcDevice);
            const QDateTime dt(QDate(2024, 3, 5), QTime(6, 7, 8, 9));
            const DBValSym name(pName, QStringLiteral("O'Brien \"x\""));
            const DBValSym port(pPort, QStringLiteral("7"));
            const DBValSym update(pLastUpdate, dt);
            const DBValSym active(pActive, false);
            const DBValSym kind(pKind, QStringLiteral("'"));
            const DBValSym ratio(pRatio, QStringLiteral("2,5"));
            const int id = q.newRecWithIdentity(ValueL() << name << port << update << active << kind << ratio);
            QCOMPARE(id, 4);
            QVERIFY(q.find(DBCondL() << DBQCSym(pID, DBEnum::Equal, id)));
            QCOMPARE(q.getString(pName), QStringLiteral("O'Brien \"x\""));
            QCOMPARE(q.getInt(pPort), 7);
            QCOMPARE(q.getString(pLastUpdate), QStringLiteral("2024-03-05 06:07:08.009"));
            QCOMPARE(q.getBool(pActive), false);
            QCOMPARE(q.getChar(pKind), QChar(QLatin1Char('\'')));
            QCOMPARE(q.getDouble(pRatio), 2.5);

            DBMSqlQuery s(tStruct);
            const QByteArray bytes("\x00\x0a\xff'", 4);
            const DBValSym group(sGroup, 9);
            const DBValSym value(sValue, bytes);
            const int sid = s.newRecWithIdentity(ValueL() << group << value);
            QVERIFY(s.find(DBCondL() << DBQCSym(sID, DBEnum::Equal, sid)));
            QCOMPARE(s.getByteArray(sValue), bytes);
            QCOMPARE(s.getInt(0, sGroup), 9);
        })
    }

    // The vocabulary objects as the meta-object system and queued signals see them.
    void objectsThroughMetaObject()
    {
        // The sub-select cases put a DBSubquery pointer into a QVariant, which depends on this
        // registration.
        QVERIFY(QMetaType::type("DBSubquery*") != QMetaType::UnknownType);
        const QMetaEnum rel = QMetaEnum::fromType<DBEnum::DBRel>();
        QCOMPARE(QByteArray(rel.valueToKey(DBEnum::NotEqualNull)), QByteArray("NotEqualNull"));
        // The enum value serves as the index into this list, so a new operator has to be added at
        // the same position in both.
        QCOMPARE(DBCond::m_dbRelSQL.size(), 12);
        QCOMPARE(DBCond::m_dbRelSQL.at(DBEnum::EqualNull), QStringLiteral(" IS NULL"));

        // The last three arguments are the operator, the opening brackets and the closing
        // brackets, here Or, 1 and 2.
        const DBQCSym a(pID, DBEnum::Equal, 1, DBEnum::Or, 1, 2);
        QCOMPARE(a.property("operat").toInt(), int(DBEnum::Or));
        QCOMPARE(a.property("endBracket").toInt(), 2);
        const DBJoinCondCol jc(sGroup, DBEnum::Equal, gID);
        const DBJoin join(DBJoin::InnerJoin, tStructGroup, DBCondL() << jc << a);
        QCOMPARE(join.property("cond").value<DBCondL>().size(), 2);
        QCOMPARE(join.property("joinTable").toUInt(), uint(tStructGroup));

        // A value knows no query until it is used; the insert then sets the pointer to q. The
        // column name is worked out when asked for, so it depends on that query and its current
        // prefix setting. As v is declared after q, it is destroyed first.
        DB_TRY({
            DBMSqlQuery q(tStructGroup);
            const DBValSym v(gPlcId, 3);
            QCOMPARE(v.property("query").value<const DBMSqlQuery*>(), static_cast<const DBMSqlQuery*>(nullptr));
            q.newRec(ValueL() << v);
            QCOMPARE(v.property("query").value<const DBMSqlQuery*>(), &q);
            // Asked after the insert, the query's own prefix is back on.
            QCOMPARE(v.property("columnName").toString(), QStringLiteral("[StructGroup].[PlcId]"));
            QCOMPARE(v.property("value").toString(), QStringLiteral("3"));
        })
    }

    // ---- results --------------------------------------------------------------

    void gettersByRowAndTable()
    {
        // The getters take a column, a row and column, or a table, row and column; without a row
        // they read row 0. Port 502 does not fit into a byte, so getByte keeps 502 - 256 = 246. In
        // the join, sorted by falling ID, row 0 is value 4 of group 2 and row 3 is value 1 of
        // group 1, which explains the order of the two versions.
        DB_TRY({
            DBMSqlQuery q(tPlcDevice);
            q.loadSortedQuery(DBCondL() << DBSortCond(pID, DBSortCond::Ascending));
            QVERIFY(q.next());
            QVERIFY(q.next());
            QCOMPARE(q.getInt(pID), 1); // row 0, wherever the query stands
            QCOMPARE(q.getString(2, pName), QStringLiteral("Gamma"));
            QCOMPARE(q.getString(tPlcDevice, 1, pName), QStringLiteral("Beta"));
            QCOMPARE(q.getChar(0, pKind), QChar(QLatin1Char('F')));
            QCOMPARE(q.getUInt(0, pPort), 502u);
            QCOMPARE(q.getShort(pPort), short(502));
            QCOMPARE(q.getByte(pPort), uchar(502 & 0xFF));
            QCOMPARE(q.getLong(pPort), 502);
            QCOMPARE(q.getValue(1u, QStringLiteral("Name")).toString(), QStringLiteral("Beta"));
            // Past the end: empty values, no crash.
            QCOMPARE(q.getInt(3, pID), 0);
            QCOMPARE(q.getString(3, pName), QString());
            QVERIFY(q.getByteArray(3, pName).isEmpty());
            QVERIFY(q.isFieldNull(3, pName));
            QVERIFY(!q.getDateTime(7, pLastUpdate).isValid());
            QCOMPARE(q.getChar(3, pKind), QChar());

            // Joined tables are read under their own table number.
            seedValueSets();
            DBMSqlQuery j(tStruct);
            const DBJoinCondCol jc(sGroup, DBEnum::Equal, gID);
            const DBJoin join(DBJoin::InnerJoin, tStructGroup, DBCondL() << jc);
            const DBSortCond byId(sID, DBSortCond::Descending);
            j.loadSortedQuery(join, DBCondL() << byId);
            QCOMPARE(j.rowCount(), 4);
            QCOMPARE(j.getInt(0, sID), 4);
            QCOMPARE(j.getString(tStructGroup, 0, gVersionSW), QStringLiteral("01.00.01"));
            QCOMPARE(j.getString(tStructGroup, 3, gVersionSW), QStringLiteral("01.00.00"));
        })
    }

    // Sorted by ID, the added device 0 is row 0 and the three seeded ones follow as rows 1 to 3.
    // Several things count as null: a database NULL, an empty text, and a column holding the null
    // value of its model entry, such as ID 0 or Port -1. The text getter shows such a port as
    // empty, but getInt still returns the stored -1.
    void nullsAndEmptyResults()
    {
        DB_TRY({
            exec(QStringLiteral("INSERT INTO [PlcDevice] ([ID], [Name]) VALUES (0, '')"));
            DBMSqlQuery q(tPlcDevice);
            q.loadSortedQuery(DBCondL() << DBSortCond(pID, DBSortCond::Ascending));
            QVERIFY(q.isFieldNull(0, pID)); // identity holding its null value 0
            QCOMPARE(q.getString(0, pName), QString(QLatin1String("")));
            QVERIFY(q.isFieldNull(0, pName));
            QCOMPARE(q.getString(2, pPort), QString(QLatin1String(""))); // NULL
            QCOMPARE(q.getString(3, pPort), QString(QLatin1String(""))); // the column's null value -1
            QCOMPARE(q.getInt(3, pPort), -1);
            QCOMPARE(q.getString(1, pPort), QStringLiteral("502"));
            QVERIFY(!q.isFieldNull(1, pPort));

            // A query that never ran, and one whose result is empty.
            DBMSqlQuery idle(tPlcDevice);
            QCOMPARE(idle.getInt(pID), 0);
            QCOMPARE(idle.getString(pName), QString());
            QVERIFY(idle.isFieldNull(pName));
            QCOMPARE(idle.rowCount(), 0);
            DBMSqlQuery none(tPlcDevice);
            QVERIFY(!none.find(DBCondL() << DBQCSym(pName, DBEnum::Equal, QStringLiteral("nobody"))));
            QCOMPARE(none.getInt(pID), 0);
            QCOMPARE(none.getValue(pID), QVariant());
        })
    }

    // rowCount() counts from the current position and leaves the query on row 0, so the first call
    // gives 3 and the next one 2. The sum is worked out by the database, which skips NULL but not
    // the model's null value: 502 + (-1) = 501. A sum over nothing is NULL in SQL and is returned
    // as 0. isUniqueKey() makes no exception for the row that the key came from, so Alpha is
    // unique only after its stored name has changed.
    void findAndCount()
    {
        DB_TRY({
            DBMSqlQuery q(tPlcDevice);
            const DBQCSym named(pName, DBEnum::NotEqualNull);
            const DBSortCond byName(pName, DBSortCond::Descending);
            QVERIFY(q.find(DBCondL() << named << byName));
            QCOMPARE(q.getString(pName), QStringLiteral("Gamma"));
            QVERIFY(q.exists(DBCondL() << named));
            QVERIFY(!q.exists(DBCondL() << DBQCSym(pID, DBEnum::GreaterThan, 10)));

            q.loadQuery();
            QCOMPARE(q.rowCount(), 3);
            QCOMPARE(q.at(), 0);
            QCOMPARE(q.rowCount(), 2); // the rows after the first

            QCOMPARE(q.getCount(QCondL()), 3);
            QCOMPARE(q.getCount(QCondL() << DBQCSym(pPort, DBEnum::EqualNull)), 1);
            QCOMPARE(q.getSum(pPort, QCondL()), 501);
            QCOMPARE(q.getSum(pRatio, QCondL()), 0); // every value NULL
            QCOMPARE(q.getSum(pPort, QCondL() << DBQCSym(pID, DBEnum::In, QVariantList())), 0);

            DBMSqlQuery alpha(tPlcDevice);
            QVERIFY(alpha.find(DBCondL() << DBQCSym(pID, DBEnum::Equal, 1)));
            DBMSqlQuery check(tPlcDevice);
            QVERIFY(!check.isUniqueKey(alpha));
            exec(QStringLiteral("UPDATE [PlcDevice] SET [Name] = 'Other' WHERE [ID] = 1"));
            QVERIFY(check.isUniqueKey(alpha)); // alpha still holds the old name
        })
    }

    // The update without a condition sets all three rows to 8, the next one sets row 2 to 9, and
    // so the sum is 8 + 9 + 8 = 25. Row 2 is the one inserted without a version, so the delete on
    // NULL removes that row and the last delete finds two.
    void changes()
    {
        DB_TRY({
            DBMSqlQuery q(tStructGroup);
            const DBValSym plc(gPlcId, 7);
            const DBValSym version(gVersionSW, QStringLiteral("02.00.00"));
            QCOMPARE(q.newRecWithIdentity(ValueL() << plc << version), 1);
            QCOMPARE(q.newRecWithIdentity(ValueL() << plc), 2);
            q.newRec(ValueL() << version);
            QCOMPARE(q.updateQuery(DBValSym(gPlcId, 8), QCondL()), 3); // no condition: every row
            QCOMPARE(q.updateQuery(DBValSym(gPlcId, 9), QCondL() << DBQCSym(gID, DBEnum::Equal, 2)), 1);
            QCOMPARE(q.getSum(gPlcId, QCondL()), 25);
            QCOMPARE(q.deleteRec(QCondL() << DBQCSym(gVersionSW, DBEnum::EqualNull)), 1);
            QCOMPARE(q.deleteRec(QCondL()), 2);
        })
    }

    void failingStatement()
    {
        DBMSqlQuery q(tPlcDevice);
        bool thrown = false;
        try {
            // The open bracket makes the statement invalid, so the error comes from the database
            // and not from a check in the layer.
            q.loadQuery(QStringLiteral("nonsense("), QCondL());
        } catch (const DBMSqlError& e) {
            thrown = true;
            const DBMSqlError copy = e; // a value that survives the query
            QVERIFY(copy.error().isValid());
            QCOMPARE(copy.statement(), QStringLiteral("SELECT nonsense( FROM [PlcDevice]"));
            // The text is the database error, a line break and then the statement, so the end and
            // the start are compared separately.
            QVERIFY(copy.text().endsWith(QStringLiteral("\r\nSQL Query: SELECT nonsense( FROM [PlcDevice]")));
            QVERIFY(copy.text().startsWith(copy.error().text()));
        }
        QVERIFY(thrown);
    }

    // ---- cascade delete ---------------------------------------------------

    void cascadeOverTwoRelationsAndTwoLevels()
    {
        seedValueSets();
        DB_TRY({
            DBMSqlQuery q(tStructGroup);
            // notes of group 1 (2), its values (3), its backup (1), the group (1)
            QCOMPARE(q.deleteRecCascade(gID, QCondL() << DBQCSym(gID, DBEnum::Equal, 1)), 7);
        })
        QCOMPARE(valueSetCounts(), (QList<int>{1, 1, 1, 1, 1}));
        // A second look at the rows themselves: value 4 belongs to group 2, so the counts above
        // did not come out right by deleting the wrong set.
        QSqlQuery left(QSqlDatabase::database());
        QVERIFY(left.exec(QStringLiteral("SELECT [ID] FROM [Struct]")) && left.next());
        QCOMPARE(left.value(0).toInt(), 4);
        // The log row's relation is not physical, so it stays.
        QVERIFY(left.exec(QStringLiteral("SELECT [group] FROM [Log]")) && left.next());
        QCOMPARE(left.value(0).toInt(), 1);
        // SQLite refuses a ROLLBACK when no transaction is open, so false is the wanted answer.
        QVERIFY(!QSqlDatabase::database().rollback()); // no transaction left open
    }

    // The ID of Backup has no relations, and a cascade on such a column does nothing at all: it
    // returns 0 and keeps the backup rows too, although the empty condition list would match both
    // of them.
    void cascadeOnColumnWithoutRelations()
    {
        seedValueSets();
        DB_TRY({
            DBMSqlQuery q(tBackup);
            QCOMPARE(q.deleteRecCascade(bID, QCondL()), 0);
        })
        QCOMPARE(valueSetCounts(), (QList<int>{2, 4, 2, 3, 1}));
    }

    void cascadeInsideCallersTransaction_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("caller rolls back") << false;
        QTest::newRow("caller commits") << true;
    }

    // The cascade runs while the caller's transaction is open and must neither commit nor end it.
    // For both groups it deletes 3 notes, 4 values, 2 backups and 2 groups, together 11. The log
    // has two rows, the seeded one and the one the caller added, and both stay.
    void cascadeInsideCallersTransaction()
    {
        QFETCH(bool, commit);
        seedValueSets();
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        // Whatever fails below, the caller's transaction does not outlive the test.
        struct EndTransaction
        {
            QSqlDatabase db;
            // After a commit or rollback in the test there is nothing left to undo and this call
            // just fails; its result is not needed.
            ~EndTransaction() { db.rollback(); }
        } guard{db};
        exec(QStringLiteral("INSERT INTO [Log] ([group]) VALUES (2)"));
        DB_TRY({
            DBMSqlQuery q(tStructGroup);
            QCOMPARE(q.deleteRecCascade(gID, QCondL() << DBQCSym(gID, DBEnum::In, QVariantList{1, 2})), 11);
        })
        QCOMPARE(valueSetCounts(), (QList<int>{0, 0, 0, 0, 2}));
        if (commit) {
            QVERIFY(db.commit());
            QCOMPARE(valueSetCounts(), (QList<int>{0, 0, 0, 0, 2}));
        } else {
            // The cascade did not commit the caller's work: all of it goes back.
            QVERIFY(db.rollback());
            // The added log row is gone as well, which shows that the cascade left the caller's
            // earlier insert uncommitted.
            QCOMPARE(valueSetCounts(), (QList<int>{2, 4, 2, 3, 1}));
        }
    }

    void cascadeFailingPartWayKeepsEveryRow_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("on its own") << false;
        QTest::newRow("inside a caller's transaction") << true;
    }

    // The group is deleted last, so notes, values and backup are already gone when the trigger
    // aborts, and the cascade has to bring them back. Inside a caller's transaction it may undo
    // its own part only: the log row inserted before it must remain, which gives 2 instead of 1.
    void cascadeFailingPartWayKeepsEveryRow()
    {
        QFETCH(bool, inTransaction);
        seedValueSets();
        // The last delete, that of the group itself, aborts.
        exec(QStringLiteral("CREATE TRIGGER [KeepGroups] BEFORE DELETE ON [StructGroup] "
                            "BEGIN SELECT RAISE(ABORT, 'groups are kept'); END"));
        QSqlDatabase db = QSqlDatabase::database();
        if (inTransaction) {
            QVERIFY(db.transaction());
            exec(QStringLiteral("INSERT INTO [Log] ([group]) VALUES (2)"));
        }
        bool thrown = false;
        try {
            DBMSqlQuery q(tStructGroup);
            q.deleteRecCascade(gID, QCondL() << DBQCSym(gID, DBEnum::Equal, 1));
        } catch (const DBMSqlError& e) {
            thrown = true;
            QVERIFY2(e.text().contains(QStringLiteral("groups are kept")), qPrintable(e.text()));
            // The exception has to name the statement that failed, not the one used to undo the
            // work.
            QVERIFY(e.statement().startsWith(QStringLiteral("DELETE FROM [StructGroup]")));
        }
        QVERIFY(thrown);
        QCOMPARE(valueSetCounts(), (QList<int>{2, 4, 2, 3, inTransaction ? 2 : 1}));
        if (inTransaction) {
            // The caller's transaction is intact and still its own to end.
            QVERIFY(db.commit());
            QCOMPARE(count(QStringLiteral("Log")), 2);
        } else {
            // No transaction of the cascade may be left open, so there is nothing to roll back.
            QVERIFY(!db.rollback());
        }
    }

    // A commit that the database refuses (here a deferred foreign key of a
    // table the model does not know) is an error: the unit is rolled back.
    void cascadeRefusedCommitKeepsEveryRow()
    {
        seedValueSets();
        // SQLite ignores this setting inside a transaction, so it is switched before the cascade
        // opens its own and switched back after that has ended.
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("CREATE TABLE [Pin] ([group] INTEGER REFERENCES [StructGroup]([ID]) "
                            "DEFERRABLE INITIALLY DEFERRED)"));
        // This row keeps pointing to group 1 after the delete. As the key is deferred, all DELETE
        // statements succeed and the violation shows up only at the end of the unit.
        exec(QStringLiteral("INSERT INTO [Pin] VALUES (1)"));
        bool thrown = false;
        try {
            DBMSqlQuery q(tStructGroup);
            q.deleteRecCascade(gID, QCondL() << DBQCSym(gID, DBEnum::Equal, 1));
        } catch (const DBMSqlError& e) {
            thrown = true;
            // Releasing the outermost savepoint is a commit in SQLite, so the refusal is reported
            // for that statement.
            QVERIFY2(e.statement().startsWith(QStringLiteral("RELEASE SAVEPOINT")), qPrintable(e.text()));
        }
        // Comes before the checks below, because a failing one returns at once and would leave the
        // setting on for the following tests, which share the connection.
        exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        QVERIFY(thrown);
        QCOMPARE(valueSetCounts(), (QList<int>{2, 4, 2, 3, 1}));
        QVERIFY(!QSqlDatabase::database().rollback()); // nothing left open
    }
};

QTEST_GUILESS_MAIN(TestDbSql)
#include "tst_dbsql.moc"
