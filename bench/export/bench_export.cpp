// Export and import of one monitoring of 20 structures × `samples` values
// with gaps, as the window runs them. The export is measured against a bare
// prepared SELECT of the same rows with their Base64 texts plus compress2 at
// level 9 of the same document (goal: 1.5 at most); the import against
// inflating the file plus bare prepared INSERTs of the rows in one
// transaction (goal: 2 at most; the SQL layer writes every row as a
// statement of its own). For both, the longest time the calling (GUI)
// thread's event loop did not turn is set against the whole call (goal: 0.25
// at most). The import's growth of the peak resident set is printed too.
//
//   bench_export [samples]      (default 12800: 256k rows)

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "PLCDb.h"
#include "StoreFileJob.h"
#include "../common/StallMeter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>

namespace {

// Builds a synthetic database and times export and import on it, setting each against a
// hand-written minimum of the same work. The stages in main() feed one another: fill() writes the
// rows, the timed exports leave the file that the imports read, and the export floor leaves the
// rows that the import floor inserts. All database access goes through the default connection,
// which openCopy() points at another file for each stage that must start fresh. A time is the best
// of its rounds, while stall ratio and memory growth are the worst.
constexpr int Structures = 20;
constexpr int Rounds = 3;

// Returns 1, so main() can report a failed step and leave with that exit code in one statement.
int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_export: %s: %s\n", what, qPrintable(detail));
    return 1;
}

// Needs the default connection to be registered already: it fetches that connection without
// opening it, closes it and reopens it on the new file. A false result means that either the copy
// or the opening failed.
bool openCopy(const QString& file)
{
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    db.close();
    // QFile::copy() refuses to overwrite, so an older file of that name has to go first.
    QFile::remove(file);
    if (!QFile::copy(AppLocations::shippedDatabaseFile(), file))
        return false;
    // The copy takes over the permissions of the shipped file, which may be read-only, and the
    // benchmark has to write to it.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    db.setDatabaseName(file);
    return db.open();
}

// Peak resident set in kB (VmHWM); the peak is reset by resetPeak().
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmHWM:   51200 kB": dropping the 6 characters of the label,
        // trimming and taking the first word leaves 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Writing 5 makes Linux lower the recorded peak to the present resident size. Without it, a higher
// peak from earlier work would hide what the import adds.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One controller with one monitoring: every structure a value per second,
// a gap row after every 100th sample.
int fill(int samples)
{
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    // One transaction spans all the inserts, since committing each of the many rows separately
    // would make the setup very slow.
    db.transaction();
    q.exec(QStringLiteral("INSERT INTO [PLC] (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, "
                          "LastUpdate) VALUES ('1F40', 'SN-1', 'Bench', '02.05.07', '10.0.0.1', 61682, 1, "
                          "'2026-01-01 00:00:00.000')"));
    const int plc = q.lastInsertId().toInt();
    q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (%1, '02.05.07')").arg(plc));
    const int group = q.lastInsertId().toInt();
    q.exec(QStringLiteral("INSERT INTO [PLCMonitoring] (Name, Description, [group]) VALUES ('Run', 'Bench', %1)")
               .arg(group));
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], Name, DateTime, Value) VALUES (?, ?, ?, ?)"));
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    const QByteArray gap(16, char(0xFF));
    for (int i = 0; i < samples; ++i) {
        const QDateTime time = start.addSecs(i);
        for (int s = 0; s < Structures; ++s) {
            // The gap takes the place of the sample's value, so the row count stays samples × 20.
            // Sample 99 is the first: its rows carry sixteen 0xFF bytes and the time 00:01:39.100,
            // 100 ms past the full second.
            const bool isGap = i % 100 == 99;
            QByteArray value(4, 0);
            // Byte 0 is the structure and bytes 2 and 3 the low 16 bits of the sample number, high
            // byte first. Structure 5 at sample 300 gives 05 00 01 2C; the number part repeats
            // after 65536 samples.
            value[0] = char(s);
            value[2] = char(i >> 8);
            value[3] = char(i);
            q.addBindValue(group);
            q.addBindValue(QStringLiteral("ST_%1").arg(s));
            q.addBindValue(time.addMSecs(isGap ? 100 : 0).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
            q.addBindValue(isGap ? gap : value);
            q.exec();
        }
    }
    db.commit();
    return plc;
}

// As the window runs them, with a progress told to nobody.
bool runExport(const QString& file, int plc)
{
    return StoreFileJob::exportToFile(file, plc, nullptr, nullptr, nullptr, [](int) {});
}

bool runImport(const QString& file)
{
    return StoreFileJob::importFromFile(file, [](int) {});
}

// A row as the export floor read it, held in memory so that the import floor spends no time on
// fetching its input.
struct Row
{
    QString name;
    QString time;
    QByteArray value;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is not a number converts to 0 and is raised to 1, so at least one sample is
    // written.
    const int samples = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 12800;

    QTemporaryDir dir;
    DBMSys model;
    if (!model.load(AppLocations::databaseModelFile()))
        return fail("no database model", AppLocations::databaseModelFile());
    DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &model);
    const QString source = dir.filePath(QStringLiteral("source.db3"));
    if (!openCopy(source))
        return fail("no shipped database", AppLocations::shippedDatabaseFile());
    const int plc = fill(samples);
    const QString file = dir.filePath(QStringLiteral("bench.tqe"));

    // ---- export --------------------------------------------------------------------------
    qint64 exportNs = -1;
    double exportStallRatio = 0;
    for (int round = 0; round < Rounds; ++round) {
        bench::StallMeter meter;
        QElapsedTimer timer;
        timer.start();
        meter.start();
        if (!runExport(file, plc))
            return fail("export failed", file);
        const double stallMs = meter.stop();
        const qint64 ns = timer.nsecsElapsed();
        // Milliseconds are brought to nanoseconds before dividing: a 50 ms stall in a 400 ms
        // export gives 0.125.
        exportStallRatio = qMax(exportStallRatio, stallMs * 1e6 / double(ns));
        exportNs = exportNs < 0 ? ns : qMin(exportNs, ns);
    }
    QFile exported(file);
    exported.open(QIODevice::ReadOnly);
    const QByteArray fileBytes = exported.readAll();
    // qUncompress() expects a 4-byte big-endian length ahead of the zlib stream. The inflated
    // document is the input that the export floor compresses again.
    const QByteArray xml = qUncompress(fileBytes);

    qint64 exportFloorNs = -1;
    QList<Row> rows;
    for (int round = 0; round < Rounds; ++round) {
        // Each round collects the rows anew; those of the last round remain for the import floor.
        rows.clear();
        QElapsedTimer timer;
        timer.start();
        QSqlQuery q(QSqlDatabase::database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT Name, DateTime, Value FROM [PLCStruct] ORDER BY ID"));
        q.exec();
        qint64 textBytes = 0;
        while (q.next()) {
            const QByteArray value = q.value(2).toByteArray();
            textBytes += value.toBase64().size();
            rows.append({q.value(0).toString(), q.value(1).toString(), value});
        }
        // compressBound() gives the largest size the output can reach, so compress2() cannot run
        // out of room.
        QByteArray out(int(compressBound(uLong(xml.size()))), Qt::Uninitialized);
        uLongf outSize = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &outSize, reinterpret_cast<const Bytef*>(xml.constData()),
                  uLong(xml.size()), 9);
        // The sum is never negative, so this adds 0; it makes the time depend on the Base64 sizes,
        // so that work counts as used.
        const qint64 ns = timer.nsecsElapsed() + (textBytes < 0 ? 1 : 0);
        exportFloorNs = exportFloorNs < 0 ? ns : qMin(exportFloorNs, ns);
    }

    // ---- import --------------------------------------------------------------------------
    qint64 importNs = -1;
    double importStallRatio = 0;
    long peakGrowthKb = 0;
    for (int round = 0; round < Rounds; ++round) {
        // A fresh copy per round keeps the rows of one import from affecting the next, and it is
        // made before the timer starts.
        if (!openCopy(dir.filePath(QStringLiteral("import%1.db3").arg(round))))
            return fail("no copy", dir.path());
        resetPeak();
        // Read after the reset, so the growth counts from the resident size just before the
        // import.
        const long before = peakKb();
        bench::StallMeter meter;
        QElapsedTimer timer;
        timer.start();
        meter.start();
        if (!runImport(file))
            return fail("import failed", file);
        const double stallMs = meter.stop();
        const qint64 ns = timer.nsecsElapsed();
        importStallRatio = qMax(importStallRatio, stallMs * 1e6 / double(ns));
        peakGrowthKb = qMax(peakGrowthKb, peakKb() - before);
        importNs = importNs < 0 ? ns : qMin(importNs, ns);
    }

    qint64 importFloorNs = -1;
    for (int round = 0; round < Rounds; ++round) {
        if (!openCopy(dir.filePath(QStringLiteral("floor%1.db3").arg(round))))
            return fail("no copy", dir.path());
        QElapsedTimer timer;
        timer.start();
        // The document is inflated for its cost alone; the inserted values come from the rows kept
        // in memory.
        const QByteArray inflated = qUncompress(fileBytes);
        QSqlDatabase db = QSqlDatabase::database();
        db.transaction();
        QSqlQuery q(db);
        q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (1, '02.05.07')"));
        const int group = q.lastInsertId().toInt();
        q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], Name, DateTime, Value) VALUES (?, ?, ?, ?)"));
        for (const Row& row : qAsConst(rows)) {
            q.addBindValue(group);
            q.addBindValue(row.name);
            q.addBindValue(row.time);
            q.addBindValue(row.value);
            q.exec();
        }
        db.commit();
        const qint64 ns = timer.nsecsElapsed() + (inflated.isEmpty() ? 1 : 0);
        importFloorNs = importFloorNs < 0 ? ns : qMin(importFloorNs, ns);
    }

    const double ms = 1e-6;
    std::printf("bench_export: %d structures x %d samples = %d rows, file %d bytes, document %d bytes\n", Structures,
                samples, int(rows.size()), int(fileBytes.size()), int(xml.size()));
    std::printf("export: %.1f ms; floor (SELECT + Base64 + compress2 9): %.1f ms; ratio %.2f (goal <= 1.5)\n",
                exportNs * ms, exportFloorNs * ms, double(exportNs) / double(exportFloorNs));
    std::printf("import: %.1f ms; floor (inflate + prepared INSERTs): %.1f ms; ratio %.2f (goal <= 2)\n",
                importNs * ms, importFloorNs * ms, double(importNs) / double(importFloorNs));
    std::printf("export: longest GUI stall / export %.3f (goal <= 0.25)\n", exportStallRatio);
    std::printf("import: longest GUI stall / import %.3f (goal <= 0.25)\n", importStallRatio);
    std::printf("import: peak resident set grew by %ld kB\n", peakGrowthKb);
    // A missed goal shows only in the printed ratios and leaves the exit code at 0.
    return 0;
}
