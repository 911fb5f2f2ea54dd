// kelmaris-dbtemplate: makes the empty database shipped with the program.
//
//   kelmaris-dbtemplate <schema.sql> <model.xml> <output.db3> <version>
//
// Runs the SQL script on a new SQLite file and checks the result against the
// database model: every model table exists with the model's columns, in the
// model's order, under the model's names and with a compatible type; every
// model index exists on the model's key columns; the relations name columns
// of the model; the version table holds one row equal to <version>
// ("1.1.0.1"). Any difference is printed and the output is not written.

#include "DBMSys.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace {

// The connection is registered and removed under this name, and a named connection leaves Qt's
// default one untouched.
const QString kConnection = QStringLiteral("dbtemplate");

// Splits an SQL script into statements at semicolons outside quotes,
// brackets and comments.
QStringList splitStatements(const QString& script)
{
    // Each character goes through one pass with `quote` as the only state. For "INSERT INTO t
    // VALUES ('a;b'); -- x;y" the result is one statement: the first semicolon is inside quotes
    // and the last inside a comment. A doubled quote, as in 'it''s', closes and reopens at once,
    // so it needs no case of its own.
    QStringList statements;
    QString current;
    QChar quote; // the closing character while inside '...', "..." or [...]
    for (int i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // This test comes first so that "--" and semicolons inside a quoted text are copied and
        // not interpreted.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < script.size() && script.at(i + 1) == QLatin1Char('-')) {
            while (i < script.size() && script.at(i) != QLatin1Char('\n'))
                ++i;
            // The comment leaves a newline behind, so the words before and after it stay separate.
            // The loop's own ++i then steps over the real newline.
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char(';')) {
            // Blank pieces are dropped, so ";;" or a semicolon after a comment doesn't produce an
            // empty statement to execute.
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        current += c;
    }
    // The last statement may end without a semicolon.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules for the affinity of a declared column type.
Affinity affinityOf(const QString& declared)
{
    // The order of the tests is part of the rule, since the first match wins. VARCHAR(20) gives
    // Text, DECIMAL(10,2) and DATETIME match nothing and fall through to Numeric, and a column
    // declared without a type gives Blob.
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// Whether a column declared as `declared` can hold what the SQL layer writes
// for a model column of type `type`; an empty text when it can, else why not.
QString typeMismatch(DBMEnum::DataType type, const QString& declared, bool primaryKey)
{
    const Affinity a = affinityOf(declared);
    switch (type) {
    case DBMEnum::dtIdentity:
        // Affinity isn't enough here: SQLite makes a column an alias of the row id only when its
        // type is exactly INTEGER, so "INT PRIMARY KEY" is refused although its affinity is
        // Integer.
        if (declared.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 && primaryKey)
            return QString();
        return QStringLiteral("an identity column must be INTEGER PRIMARY KEY");
    case DBMEnum::dtNumber:
        return a == Affinity::Integer || a == Affinity::Numeric ? QString() : QStringLiteral("a number needs INTEGER");
    case DBMEnum::dtFloat:
        return a == Affinity::Real || a == Affinity::Numeric ? QString() : QStringLiteral("a float needs REAL");
    case DBMEnum::dtChar:
    case DBMEnum::dtDateTime:
        // Numeric isn't accepted, so a date column declared DATETIME is reported and must be
        // declared with a text type.
        return a == Affinity::Text ? QString() : QStringLiteral("text and date-time need TEXT");
    case DBMEnum::dtLogical:
        // This case names the refused affinities instead of the accepted ones: BOOLEAN, which has
        // Numeric affinity, passes along with INTEGER and TEXT.
        return a == Affinity::Real || a == Affinity::Blob ? QStringLiteral("a logical needs INTEGER or TEXT")
                                                           : QString();
    case DBMEnum::dtMemo:
    case DBMEnum::dtGeneral:
        return a == Affinity::Blob || a == Affinity::Text ? QString() : QStringLiteral("bytes need BLOB or TEXT");
    case DBMEnum::dtNone:
        break;
    }
    return QStringLiteral("the model gives the column no type");
}

struct SqlColumn
{
    QString name;
    QString type;
    bool notNull = false;
    int primaryKey = 0; // position in the primary key, 0 when not part of it
};

// Lists the columns in the order of the table. SQLite returns no rows for an unknown table instead
// of failing, so an empty list is how checkColumns() recognises a missing table.
QList<SqlColumn> sqlColumns(QSqlDatabase& db, const QString& table)
{
    QList<SqlColumn> columns;
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA table_info([%1])").arg(table));
    while (q.next())
        columns.append({q.value(1).toString(), q.value(2).toString(), q.value(3).toBool(), q.value(5).toInt()});
    return columns;
}

// Compares the model with the open database. The checks add their findings to `errors` and carry
// on where they can, so one run reports many differences; an empty list at the end means that none
// was found. Model and database are held by reference and must outlive the checker.
class Checker
{
public:
    Checker(const DBMSys& model, QSqlDatabase& db) : m_model(model), m_db(db) {}

    QStringList errors;

    // Works in both directions: first each model table is looked up in the database, then each
    // database table in the model. Names are lowered for the second pass because SQLite ignores
    // case in table names.
    void checkTables()
    {
        QStringList modelTables;
        for (int t = 0; t < m_model.tableCount(); ++t) {
            const TabItem* tab = m_model.getTabItem(uint(t));
            modelTables << tab->Code.toLower();
            // ColCount bounds the column loops of the later checks, so a table whose count
            // disagrees with the model's is reported and not examined further. Its name is already
            // in modelTables, so the second pass doesn't report it again.
            if (tab->ColCount != m_model.columnCount(tab)) {
                errors << QStringLiteral("model table %1 (%2) lists %3 columns, the model holds %4")
                              .arg(t).arg(tab->Code).arg(tab->ColCount).arg(m_model.columnCount(tab));
                continue;
            }
            checkColumns(uint(t), tab);
            checkIndexes(uint(t), tab);
        }
        QSqlQuery q(m_db);
        // Tables with the sqlite_ prefix, such as sqlite_sequence, are created by SQLite itself
        // and have no place in the model.
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (q.next()) {
            if (!modelTables.contains(q.value(0).toString().toLower()))
                errors << QStringLiteral("table %1 is not in the model").arg(q.value(0).toString());
        }
    }

    // Reads the model alone, not the database. The relations of a column are a consecutive run:
    // RelFirst 5 with RelCount 2 means relations 5 and 6, and a negative RelFirst means none.
    void checkRelations()
    {
        for (int t = 0; t < m_model.tableCount(); ++t) {
            const TabItem* tab = m_model.getTabItem(uint(t));
            for (uint c = 0; c < tab->ColCount; ++c) {
                const ColItem* col = m_model.getColItem(tab, c);
                if (!col || col->RelFirst < 0)
                    continue;
                for (uint r = 0; r < col->RelCount; ++r) {
                    const RelItem* rel = m_model.getRelItem(uint(col->RelFirst) + r);
                    if (!rel || !m_model.getColItem(rel->TabNr, rel->ColNr))
                        errors << QStringLiteral("relation %1 of %2.%3 names no column of the model")
                                      .arg(col->RelFirst + int(r)).arg(tab->Code, col->Code);
                }
            }
        }
    }

    // The first four columns of model table 0 are read under their model names and compared part
    // by part as text, so "01" doesn't equal "1".
    void checkVersion(const QStringList& version)
    {
        const TabItem* tab = m_model.getTabItem(0);
        if (!tab || tab->ColCount < 4) {
            errors << QStringLiteral("model table 0 must be the version table with four columns");
            return;
        }
        QStringList cols;
        for (uint c = 0; c < 4; ++c)
            cols << QLatin1Char('[') + m_model.getColItem(tab, c)->Code + QLatin1Char(']');
        QSqlQuery q(m_db);
        // A missing table or a renamed column makes the query itself fail, and SQLite's message is
        // then passed on as the finding.
        if (!q.exec(QStringLiteral("SELECT %1 FROM [%2]").arg(cols.join(QLatin1String(", ")), tab->Code))) {
            errors << QStringLiteral("version table: %1").arg(q.lastError().text());
            return;
        }
        int rows = 0;
        while (q.next()) {
            ++rows;
            QStringList parts;
            for (int c = 0; c < 4; ++c)
                parts << q.value(c).toString();
            if (parts != version)
                errors << QStringLiteral("version row %1 is not %2")
                              .arg(parts.join(QLatin1Char('.')), version.join(QLatin1Char('.')));
        }
        // An empty table never enters the loop above, so only this count reports it.
        if (rows != 1)
            errors << QStringLiteral("version table holds %1 rows instead of one").arg(rows);
    }

private:
    // Columns are compared by position, not looked up by name. With five columns in the model and
    // three in the database, columns 3 and 4 are reported missing; a column left out in the middle
    // also shows up as a wrong name at the places after it.
    void checkColumns(uint t, const TabItem* tab)
    {
        const QList<SqlColumn> sql = sqlColumns(m_db, tab->Code);
        if (sql.isEmpty()) {
            errors << QStringLiteral("table %1 (%2) is missing").arg(t).arg(tab->Code);
            return;
        }
        for (uint c = 0; c < tab->ColCount; ++c) {
            const ColItem* col = m_model.getColItem(tab, c);
            const QString where = QStringLiteral("%1.%2 (table %3, column %4)").arg(tab->Code, col->Code).arg(t).arg(c);
            // The number stored in the model must equal the column's position there.
            if (col->Number != c)
                errors << QStringLiteral("%1: the model numbers it %2").arg(where).arg(col->Number);
            if (int(c) >= sql.size()) {
                errors << QStringLiteral("%1 is missing").arg(where);
                continue;
            }
            const SqlColumn& s = sql.at(int(c));
            // Unlike table names, column names must match in case too. After a wrong name the type
            // isn't compared, since it would belong to another column.
            if (s.name != col->Code) {
                errors << QStringLiteral("%1: the database has %2 there").arg(where, s.name);
                continue;
            }
            const QString mismatch = typeMismatch(col->Type, s.type, s.primaryKey > 0);
            if (!mismatch.isEmpty())
                errors << QStringLiteral("%1: declared %2, but %3").arg(where, s.type, mismatch);
        }
        // Whatever the database has beyond the model's last column is surplus.
        for (int c = int(tab->ColCount); c < sql.size(); ++c)
            errors << QStringLiteral("%1.%2 is not in the model").arg(tab->Code, sql.at(c).name);
    }

    // Builds the key column names from the model, reads the same list from the database and
    // compares the two. The order counts, so (a, b) and (b, a) are different indexes.
    void checkIndexes(uint t, const TabItem* tab)
    {
        const QList<SqlColumn> sql = sqlColumns(m_db, tab->Code);
        for (uint i = 0; i < tab->InxCount; ++i) {
            const InxItem* inx = m_model.getInxItem(tab, i);
            if (!inx) {
                errors << QStringLiteral("index %1 of table %2 is not in the model").arg(i).arg(tab->Code);
                continue;
            }
            QStringList keys;
            for (uint k = 0; k < inx->KeyCount; ++k) {
                const KeyItem* key = m_model.getKeyItem(tab, i, k);
                const ColItem* col = key ? m_model.getColItem(tab, key->ColNr) : nullptr;
                if (!col) {
                    errors << QStringLiteral("index %1: key %2 names no column of %3").arg(inx->Code).arg(k).arg(tab->Code);
                    return;
                }
                keys << col->Code;
            }
            QStringList actual;
            // The primary key is taken from the table's columns and not searched by index name,
            // because an INTEGER PRIMARY KEY has no entry in index_list. The map sorts by position
            // in the key: for PRIMARY KEY (b, a) on columns a, b it yields b, a.
            if (inx->Primary) {
                QMap<int, QString> primary;
                for (const SqlColumn& s : sql) {
                    if (s.primaryKey > 0)
                        primary.insert(s.primaryKey, s.name);
                }
                actual = primary.values();
            } else {
                QSqlQuery list(m_db);
                list.exec(QStringLiteral("PRAGMA index_list([%1])").arg(tab->Code));
                bool found = false;
                while (list.next()) {
                    if (list.value(1).toString().compare(inx->Code, Qt::CaseInsensitive) != 0)
                        continue;
                    found = true;
                    // A difference in uniqueness doesn't end the check; the keys are still
                    // compared below.
                    if (list.value(2).toBool() != inx->Unique)
                        errors << QStringLiteral("index %1: unique in one of model and database only").arg(inx->Code);
                }
                if (!found) {
                    errors << QStringLiteral("index %1 of table %2 is missing").arg(inx->Code, tab->Code);
                    continue;
                }
                QSqlQuery info(m_db);
                info.exec(QStringLiteral("PRAGMA index_info([%1])").arg(inx->Code));
                while (info.next())
                    actual << info.value(2).toString();
            }
            if (actual != keys)
                errors << QStringLiteral("index %1 of table %2 (table %3): keys (%4) in the model, (%5) in the database")
                              .arg(inx->Code, tab->Code).arg(t)
                              .arg(keys.join(QLatin1String(", ")), actual.join(QLatin1String(", ")));
        }
    }

    const DBMSys& m_model;
    QSqlDatabase& m_db;
};

// Returns the exit status: 0 when the output is written, 1 when a step or the comparison fails, 2
// for a malformed version. `args` must hold the program name and four arguments, which main()
// ensures.
int run(const QStringList& args, QTextStream& err)
{
    const QString schemaPath = args.at(1);
    const QString modelPath = args.at(2);
    const QString outputPath = args.at(3);
    const QStringList version = args.at(4).split(QLatin1Char('.'));
    if (version.size() != 4) {
        err << "version must have four parts: " << args.at(4) << '\n';
        return 2;
    }

    DBMSys model;
    if (!model.load(modelPath)) {
        err << modelPath << ": " << model.errorString() << '\n';
        return 1;
    }
    QFile schemaFile(schemaPath);
    if (!schemaFile.open(QIODevice::ReadOnly)) {
        err << schemaPath << ": " << schemaFile.errorString() << '\n';
        return 1;
    }
    const QString script = QString::fromUtf8(schemaFile.readAll());

    // Built beside the output and renamed at the end, so that a failed run
    // leaves no file that the build would take as up to date.
    const QString tempPath = outputPath + QStringLiteral(".tmp");
    // A file left from an interrupted run would be opened with its tables in it, and the script's
    // CREATE statements would then fail.
    QFile::remove(tempPath);
    QStringList errors;
    {
        // The block ends the life of the connection object, the queries and the checker before
        // removeDatabase(), which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(tempPath);
        if (!db.open()) {
            err << tempPath << ": " << db.lastError().text() << '\n';
            return 1;
        }
        // The script is split because Qt's SQLite driver executes one statement per call.
        for (const QString& statement : splitStatements(script)) {
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                err << schemaPath << ": " << q.lastError().text() << "\nin: " << statement << '\n';
                db.close();
                QFile::remove(tempPath);
                return 1;
            }
        }
        Checker checker(model, db);
        checker.checkTables();
        checker.checkRelations();
        checker.checkVersion(version);
        // The findings are copied out because the checker ends with this block, while they are
        // printed after it.
        errors = checker.errors;
        // Closing releases the file, which must be free before it is renamed or removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);

    if (!errors.isEmpty()) {
        err << "The database made from " << schemaPath << " does not match the model " << modelPath << ":\n";
        for (const QString& e : qAsConst(errors))
            err << "  " << e << '\n';
        QFile::remove(tempPath);
        return 1;
    }
    // QFile::rename() doesn't overwrite, so an earlier output has to go first. This point is
    // reached only after all checks have passed, so a mismatch leaves the earlier output in place.
    QFile::remove(outputPath);
    if (!QFile::rename(tempPath, outputPath)) {
        err << "cannot write " << outputPath << '\n';
        return 1;
    }
    return 0;
}

} // namespace

// The application object must exist before run() opens the database, because Qt loads its SQL
// drivers as plugins.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        err << "usage: kelmaris-dbtemplate <schema.sql> <model.xml> <output.db3> <version>\n";
        return 2;
    }
    return run(args, err);
}
