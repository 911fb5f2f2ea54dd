// Inserts N stored values and reads them back, once through DBMSqlQuery (one
// query object per operation, as the store builds them) and once through a
// bare prepared QSqlQuery, each in one transaction on a real SQLite file.
// Prints both rates and how many times slower the layer is. For inserts it
// also prints the floor of literal SQL (the same statements, built
// beforehand, executed through QSqlQuery): the layer writes values as
// literals, so SQLite parses every statement.
//
//   bench_db [rows]        (default 20000)

#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBMSys.h"
#include "DBValSym.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Times the same rows through the database layer, through a bare prepared query and as ready-made
// INSERT texts, all on one temporary SQLite file. main writes this model to disk, loads it, opens
// the default connection with it and creates two tables of equal shape. makeSamples builds the
// rows once; each round then empties the tables and runs runBare, runLayer and runLiteralInserts
// in turn. The three share only the default connection, which each fetches for itself, so main
// must open it first. A round's times count only if both read-backs give the same checksum.
const char kModel[] = R"(<Model>
 <Tables><Table><Number>0</Number><Code>PLCStruct</Code><ColFirst>0</ColFirst><ColCount>5</ColCount></Table></Tables>
 <Columns>
  <Column><Number>0</Number><Code>ID</Code><Type>A</Type></Column>
  <Column><Number>1</Number><Code>group</Code><Type>N</Type></Column>
  <Column><Number>2</Number><Code>Name</Code><Type>C</Type></Column>
  <Column><Number>3</Number><Code>DateTime</Code><Type>D</Type></Column>
  <Column><Number>4</Number><Code>Value</Code><Type>M</Type></Column>
 </Columns>
</Model>
)";

// The values are the column numbers of kModel, so the two must change together: ID is 0 and Value
// is 4, the last of the five columns.
enum Col : uint { cID = 0, cGroup, cName, cDateTime, cValue };

// The bare side stores times as text of 23 characters, as in 2024-01-01 00:00:00.000. The checksum
// adds the length of that text, so a change here that alters the length makes the two sides
// differ.
const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

struct Sample
{
    int group;
    QString name;
    QDateTime time;
    QByteArray value;
};

// Everything derives from the row index, so repeated runs work on the same rows. Row 51, for
// example, gets group 2, the name STRUCT_1 and a time 12.75 s after the start.
QVector<Sample> makeSamples(int rows)
{
    QVector<Sample> samples;
    samples.reserve(rows);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        QByteArray value(12, '\0');
        // The blobs hold zero bytes and bytes above 0x7F as well: row 0 starts with 00 07 0E, row
        // 1 with 1F 26 2D.
        for (int b = 0; b < value.size(); ++b)
            value[b] = char((i * 31 + b * 7) & 0xFF);
        // The index is widened first because 250 ms steps would overflow an int beyond row
        // 8,589,934.
        samples.append({i % 7, QStringLiteral("STRUCT_%1").arg(i % 50), start.addMSecs(qint64(i) * 250), value});
    }
    return samples;
}

// Ends the whole program with exit code 1 on failure, so callers go on without testing anything.
// Steps outside SQL pass no error, and the message then names only the step.
void check(bool ok, const char* what, const QSqlError& error = QSqlError())
{
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error.text()));
        std::exit(1);
    }
}

struct Rates
{
    double insertMs = 0;
    double readMs = 0;
    // Sum over the rows of ID, group and the lengths of name, time and value. The first row gives
    // 1 + 0 + 8 + 23 + 12 = 44. Being a sum, it does not depend on the order in which rows come
    // back.
    qint64 checksum = 0;
};

// The insert time runs from the start of the transaction to the end of the commit and includes
// building the query object and the four values for every row. The layer reports errors by
// exception, hence the try blocks beside check.
Rates runLayer(const QVector<Sample>& samples)
{
    Rates r;
    QSqlDatabase db = QSqlDatabase::database();
    QElapsedTimer timer;
    timer.start();
    check(db.transaction(), "begin", db.lastError());
    try {
        for (const Sample& s : samples) {
            DBMSqlQuery q(0);
            const DBValSym group(cGroup, s.group);
            const DBValSym name(cName, s.name);
            const DBValSym time(cDateTime, s.time);
            const DBValSym value(cValue, s.value);
            // The list holds pointers to the four locals above, which live until the end of the
            // iteration and so outlast the call. ID is left out because the table assigns it.
            q.newRecWithIdentity(QList<const DBValue*>() << group << name << time << value);
        }
    } catch (const DBMSqlError& e) {
        std::fprintf(stderr, "layer insert failed: %s\n", qPrintable(e.text()));
        std::exit(1);
    }
    check(db.commit(), "commit", db.lastError());
    r.insertMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    try {
        DBMSqlQuery q(0);
        // The loop below asks for the row count first and then addresses cells by row number, so
        // the query is not limited to moving forward.
        q.setForwardOnly(false);
        q.loadQuery();
        const int rows = q.rowCount();
        for (int row = 0; row < rows; ++row) {
            r.checksum += q.getInt(uint(row), cID) + q.getInt(uint(row), cGroup)
                          + q.getString(uint(row), cName).size() + q.getString(uint(row), cDateTime).size()
                          + q.getByteArray(uint(row), cValue).size();
        }
    } catch (const DBMSqlError& e) {
        std::fprintf(stderr, "layer read failed: %s\n", qPrintable(e.text()));
        std::exit(1);
    }
    r.readMs = double(timer.nsecsElapsed()) / 1e6;
    return r;
}

// Prepares the INSERT once and only binds and executes per row, the cheapest use of QSqlQuery
// here. The same steps are timed as in runLayer, commit and SELECT included.
Rates runBare(const QVector<Sample>& samples)
{
    Rates r;
    QSqlDatabase db = QSqlDatabase::database();
    QElapsedTimer timer;
    timer.start();
    check(db.transaction(), "begin", db.lastError());
    {
        // The inner scope destroys the query, and with it the prepared statement, before the
        // commit.
        QSqlQuery q(db);
        check(q.prepare(QStringLiteral("INSERT INTO [BareStruct] ([group], [Name], [DateTime], [Value]) "
                                       "VALUES (?, ?, ?, ?)")),
              "prepare", q.lastError());
        for (const Sample& s : samples) {
            q.bindValue(0, s.group);
            q.bindValue(1, s.name);
            // The conversion to text happens inside the timed loop, so it counts as part of the
            // bare insert.
            q.bindValue(2, s.time.toString(kFormat));
            q.bindValue(3, s.value);
            check(q.exec(), "bare insert", q.lastError());
        }
    }
    check(db.commit(), "commit", db.lastError());
    r.insertMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    QSqlQuery q(db);
    // The order of the columns here fixes the indexes 0 to 4 used in the loop.
    check(q.exec(QStringLiteral("SELECT [ID], [group], [Name], [DateTime], [Value] FROM [BareStruct]")),
          "bare select", q.lastError());
    while (q.next()) {
        r.checksum += q.value(0).toInt() + q.value(1).toInt() + q.value(2).toString().size()
                      + q.value(3).toString().size() + q.value(4).toByteArray().size();
    }
    r.readMs = double(timer.nsecsElapsed()) / 1e6;
    return r;
}

// The floor of any layer that writes literal SQL: the same INSERT texts,
// built beforehand, executed one by one through QSqlQuery.
double runLiteralInserts(const QVector<Sample>& samples)
{
    QStringList statements;
    statements.reserve(samples.size());
    for (const Sample& s : samples) {
        // The three-argument arg fills %2 to %4 in one pass, so a percent sign in a value could
        // not be taken for a placeholder. Names are not escaped, which works because makeSamples
        // puts no quote in them. Row 0 ends in x'00070e15...', two hex digits per byte.
        statements.append(QStringLiteral("INSERT INTO [BareStruct] ([group], [Name], [DateTime], [Value]) "
                                         "VALUES (%1, '%2', '%3', x'%4')")
                              .arg(s.group)
                              .arg(s.name, s.time.toString(kFormat), QString::fromLatin1(s.value.toHex())));
    }
    QSqlDatabase db = QSqlDatabase::database();
    QElapsedTimer timer;
    timer.start();
    check(db.transaction(), "begin", db.lastError());
    {
        QSqlQuery q(db);
        for (const QString& sql : qAsConst(statements)) {
            check(q.exec(sql), "literal insert", q.lastError());
            // The ID is fetched and dropped so that the floor includes asking for it after each
            // row; runBare does not ask.
            q.lastInsertId();
        }
    }
    check(db.commit(), "commit", db.lastError());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1 row, not to the default.
    const int rows = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20000;

    QTemporaryDir dir;
    const QString modelPath = dir.filePath(QStringLiteral("model.xml"));
    {
        // The scope closes the file, and so flushes it, before the model is loaded from it.
        QFile f(modelPath);
        check(f.open(QIODevice::WriteOnly) && f.write(kModel) > 0, "writing the model");
    }
    DBMSys model;
    check(model.load(modelPath), "loading the model");
    {
        // The handle and the query of this scope are gone before main removes the connection, as
        // Qt requires.
        QSqlDatabase db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &model);
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        check(db.open(), "open", db.lastError());
        QSqlQuery q(db);
        for (const char* table : {"PLCStruct", "BareStruct"}) {
            check(q.exec(QStringLiteral("CREATE TABLE [%1] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                                        "[group] INTEGER, [Name] TEXT, [DateTime] TEXT, [Value] BLOB)")
                             .arg(QLatin1String(table))),
                  "create", q.lastError());
        }
    }

    const QVector<Sample> samples = makeSamples(rows);
    // Three rounds on emptied tables, alternating the two sides; the best
    // time of each phase counts, so that warming up favours neither.
    Rates bare;
    Rates layer;
    double literalMs = 0;
    for (int round = 0; round < 3; ++round) {
        QSqlQuery clear(QSqlDatabase::database());
        check(clear.exec(QStringLiteral("DELETE FROM [PLCStruct]")), "clear", clear.lastError());
        check(clear.exec(QStringLiteral("DELETE FROM [BareStruct]")), "clear", clear.lastError());
        // Restarts the AUTOINCREMENT numbering at 1. The literal inserts push BareStruct further
        // than PLCStruct: with 20000 rows they take IDs 20001 to 40000. Without this reset the
        // next round's IDs, and so the checksums, would differ.
        check(clear.exec(QStringLiteral("DELETE FROM sqlite_sequence")), "clear", clear.lastError());
        const Rates b = runBare(samples);
        const Rates l = runLayer(samples);
        if (b.checksum != l.checksum) {
            std::fprintf(stderr, "read-back differs: bare %lld, layer %lld\n", b.checksum, l.checksum);
            return 1;
        }
        // Round 0 sets the value outright, since the minimum with the initial 0 would stay 0.
        bare.insertMs = round == 0 ? b.insertMs : qMin(bare.insertMs, b.insertMs);
        bare.readMs = round == 0 ? b.readMs : qMin(bare.readMs, b.readMs);
        layer.insertMs = round == 0 ? l.insertMs : qMin(layer.insertMs, l.insertMs);
        layer.readMs = round == 0 ? l.readMs : qMin(layer.readMs, l.readMs);
        // The literal inserts start from an empty table, as the bare ones did.
        check(clear.exec(QStringLiteral("DELETE FROM [BareStruct]")), "clear", clear.lastError());
        const double literal = runLiteralInserts(samples);
        literalMs = round == 0 ? literal : qMin(literalMs, literal);
    }

    auto rate = [rows](double ms) { return ms > 0 ? rows * 1000.0 / ms : 0.0; };
    // The best insert and the best read may come from different rounds.
    const double bareTotal = bare.insertMs + bare.readMs;
    const double layerTotal = layer.insertMs + layer.readMs;
    std::printf("rows: %d (best of 3 rounds)\n", rows);
    std::printf("insert: layer %.0f rows/s, bare %.0f rows/s, layer/bare time %.2f\n",
                rate(layer.insertMs), rate(bare.insertMs), layer.insertMs / bare.insertMs);
    std::printf("        literal SQL floor %.0f rows/s: the layer takes %.2f times the floor\n",
                rate(literalMs), layer.insertMs / literalMs);
    std::printf("read:   layer %.0f rows/s, bare %.0f rows/s, layer/bare time %.2f\n",
                rate(layer.readMs), rate(bare.readMs), layer.readMs / bare.readMs);
    std::printf("total:  layer %.0f rows/s, bare %.0f rows/s, ratio %.2f (goal <= 2.00)\n",
                rate(layerTotal), rate(bareTotal), layerTotal / bareTotal);

    // Closed and removed before the temporary directory, declared first in main, is destroyed
    // along with the database file.
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(DBMSqlDatabase::defaultName());
    return 0;
}
