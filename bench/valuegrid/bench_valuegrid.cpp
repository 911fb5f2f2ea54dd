// Opening the value grid of a monitoring run: 12 states with n and 4n samples
// each (a sample per state and second, each state at a time of its own),
// written with bare inserts. Opening is building the grid (loading and
// decoding every row, sorting by the time column as the header's default
// indicator asks) and showing it until it is drawn in its order. Floor: a
// bare select of the same rows in the loader's order, every column read but
// no value decoded. Goals: open / floor 3 or less at 4n; growth 2.3 or less
// per doubling of the rows; the longest time the event loop did not turn
// during the open (a 5 ms timer, StallMeter.h) / the open, 0.05 or less.
// At 4n also: the open with a "Hodnota" indicator restored from the
// settings (the same goal), and a click on "Hodnota" in an open grid until
// the grid is drawn in the new order: its longest stall / the open, 0.1 or
// less.
//
//   bench_valuegrid [samples] [rounds]   (default 25000 and 3: 1.2M rows at 4n)

#include "../common/MonitoringBenchDb.h"
#include "../common/StallMeter.h"
#include "AppLocations.h"
#include "AppSettings.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "Helpers.h"
#include "PLCDb.h"
#include "PLCWMonitoringDataGrid.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kStates = 12;

int fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "bench_valuegrid: %s: %s\n", what, qPrintable(detail));
    return 1;
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool writeRun(QSqlDatabase& db, int run, int samples, const QStringList& names)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (%1, 1, '02.05.07')")
                    .arg(run))
        || !q.exec(QStringLiteral("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) "
                                  "VALUES (%1, 'Bench', '', %1)")
                       .arg(run)))
        return false;
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, ?, ?)"));
    const QDateTime start(QDate(2025, 3, 29), QTime(12, 0)); // across a change to summer time
    for (int i = 0; i < samples; ++i) {
        for (int s = 0; s < kStates; ++s) {
            const float v = float(std::sin(i * 0.01 + s) * 10 + 20);
            QByteArray value(16, '\0');
            std::memcpy(value.data(), &v, sizeof v);
            q.addBindValue(run);
            q.addBindValue(names.at(s));
            q.addBindValue(PLCDb::formatStoredDateTime(start.addMSecs(qint64(i) * 1000 + s * 50)));
            q.addBindValue(value);
            if (!q.exec())
                return false;
        }
    }
    return db.commit();
}

// The rows of a run as the loader selects them, read and not decoded.
double bareSelect(QSqlDatabase& db, int run, int* rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT [ID], [Name], [DateTime], [Value] FROM [PLCStruct] WHERE [group] = ? "
                             "ORDER BY [DateTime] ASC, [ID] ASC"));
    q.addBindValue(run);
    q.exec();
    qint64 sum = 0;
    *rows = 0;
    while (q.next()) {
        sum += q.value(0).toInt() + q.value(1).toString().size() + q.value(2).toString().size()
               + q.value(3).toByteArray().size();
        ++*rows;
    }
    if (sum < 0)
        std::printf("?\n");
    return t.nsecsElapsed() / 1e6;
}

// Serves events until the grid shows its rows in the order its header asks
// for (a grid that sorts in one piece is there at once).
void untilSorted(const PLCWMonitoringDataGrid& grid)
{
    while (grid.property("sorting").toBool())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

// Whether the first rows shown follow the header's indicator.
bool inOrder(const PLCWMonitoringDataGrid& grid)
{
    const QAbstractItemModel* m = grid.table()->model();
    const QHeaderView* header = grid.table()->horizontalHeader();
    const int column = header->sortIndicatorSection();
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    for (int row = 1; row < std::min(m->rowCount(), 200); ++row) {
        const QVariant a = m->data(m->index(row - 1, column), Qt::EditRole);
        const QVariant b = m->data(m->index(row, column), Qt::EditRole);
        if (!a.isValid() || !b.isValid())
            continue;
        const double x = column == 0 ? double(a.toDateTime().toMSecsSinceEpoch()) : a.toDouble();
        const double y = column == 0 ? double(b.toDateTime().toMSecsSinceEpoch()) : b.toDouble();
        if (column != 0 && column != 2)
            return true;
        if (ascending ? y < x : x < y)
            return false;
    }
    return true;
}

// Builds and shows the grid of a run with the header state `header` (none:
// the view's default); the milliseconds until it is drawn in its order, and
// the longest stall of the event loop meanwhile. With `sortMs`, then a
// click on "Hodnota": the milliseconds until drawn in that order and the
// longest stall meanwhile.
double openGrid(PLCDb* plc, int run, int expected, const QByteArray& header, double* stallMs,
                double* sortMs = nullptr, double* sortStallMs = nullptr, double* stallEndMs = nullptr)
{
    const QString key = QString::fromLatin1(PLCWMonitoringDataGrid::SettingsKey);
    if (header.isEmpty())
        appSettings.remove(key);
    else
        appSettings.setValue(key, header);
    bench::StallMeter stalls;
    stalls.start();
    QElapsedTimer t;
    t.start();
    PLCWMonitoringDataGrid grid(plc, run, QStringLiteral("Bench"));
    grid.resize(1000, 700);
    grid.show();
    untilSorted(grid);
    const QImage image = grid.grab().toImage();
    const double ms = t.nsecsElapsed() / 1e6;
    *stallMs = stalls.stop();
    if (stallEndMs)
        *stallEndMs = stalls.longestEndMs();
    if (grid.table()->model()->rowCount() != expected || image.isNull() || !inOrder(grid))
        return -1;
    if (sortMs) {
        stalls.start();
        t.start();
        QHeaderView* h = grid.table()->horizontalHeader();
        const Qt::SortOrder order = h->sortIndicatorSection() == 2 && h->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        h->setSortIndicator(2, order);
        untilSorted(grid);
        const QImage sorted = grid.grab().toImage();
        *sortMs = t.nsecsElapsed() / 1e6;
        *sortStallMs = stalls.stop();
        if (sorted.isNull() || !inOrder(grid))
            return -1;
    }
    appSettings.remove(key);
    return ms;
}

// A header state whose indicator is "Hodnota", ascending.
QByteArray valueSortedHeader()
{
    QStandardItemModel model(0, 4);
    QTableView table;
    table.setModel(&model);
    table.setSortingEnabled(true);
    table.horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
    return table.horizontalHeader()->saveState();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("KELMARIS_DATA_DIR", dir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cacheLocalTimeZone();
    const QStringList args = app.arguments();
    const int samples = qMax(16, args.size() > 1 ? args.at(1).toInt() : 25000);
    const int rounds = qMax(1, args.size() > 2 ? args.at(2).toInt() : 3);
    const QStringList names = bench::monitoringBenchSeries();

    DBMSys model;
    QSqlDatabase db;
    const char* what = nullptr;
    QString detail;
    if (!bench::openMonitoringBenchDb(dir, &model, &db, &what, &detail))
        return fail(what, detail);
    // The grids open with the header's default (by time); the user's own
    // header state comes back at the end.
    const QString key = QString::fromLatin1(PLCWMonitoringDataGrid::SettingsKey);
    const QVariant userHeader = appSettings.value(key);
    const int sizes[2] = {samples, samples * 4};
    for (int k = 0; k < 2; ++k) {
        if (!writeRun(db, k + 1, sizes[k], names))
            return fail("cannot write the run", db.lastError().text());
    }
    PLCDb plc;
    if (!plc.loadFromDb(1))
        return fail("cannot load the controller record", QString());

    double open[2] = {};
    double bare[2] = {};
    double stallRatio[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int rows = kStates * sizes[k];
        std::vector<double> opens, bares, stalls;
        for (int round = 1; round <= rounds; ++round) {
            int selected = 0;
            bares.push_back(bareSelect(db, k + 1, &selected));
            double stallMs = 0;
            double stallEndMs = 0;
            const double ms = openGrid(&plc, k + 1, rows, QByteArray(), &stallMs, nullptr, nullptr, &stallEndMs);
            if (selected != rows || ms < 0)
                return fail("wrong number or order of rows", QString::number(selected));
            opens.push_back(ms);
            stalls.push_back(stallMs / ms);
            std::printf("%d x %d rows, round %d: open %.0f ms, bare select %.0f ms, longest stall %.0f ms "
                        "(ending %.0f ms into the open)\n",
                        kStates, sizes[k], round, ms, bares.back(), stallMs, stallEndMs);
            std::fflush(stdout);
        }
        stallRatio[k] = median(stalls);
        open[k] = best(opens);
        bare[k] = best(bares);
        std::printf("%d x %d rows: open %.0f ms (median %.0f), bare select %.0f ms (median %.0f): ratio %.2f "
                    "(floor 1, goal <= 3)\n",
                    kStates, sizes[k], open[k], median(opens), bare[k], median(bares), open[k] / bare[k]);
    }
    // At 4n: opened with "Hodnota" restored, then a click on "Hodnota".
    const QByteArray byValue = valueSortedHeader();
    const int rows = kStates * sizes[1];
    std::vector<double> restoredStalls, sortStalls;
    for (int round = 1; round <= rounds; ++round) {
        double stallMs = 0;
        double stallEndMs = 0;
        double sortMs = 0;
        double sortStallMs = 0;
        const double ms = openGrid(&plc, 2, rows, byValue, &stallMs, nullptr, nullptr, &stallEndMs);
        double plainStallMs = 0;
        const double plainMs = openGrid(&plc, 2, rows, QByteArray(), &plainStallMs, &sortMs, &sortStallMs);
        if (ms < 0 || plainMs < 0)
            return fail("wrong number or order of rows", QString());
        restoredStalls.push_back(stallMs / ms);
        sortStalls.push_back(sortStallMs / plainMs);
        std::printf("%d x %d rows, round %d: open by \"Hodnota\" %.0f ms, longest stall %.0f ms (ending %.0f ms "
                    "into the open); click on \"Hodnota\": drawn after %.0f ms, longest stall %.0f ms (open %.0f ms)\n",
                    kStates, sizes[1], round, ms, stallMs, stallEndMs, sortMs, sortStallMs, plainMs);
        std::fflush(stdout);
    }
    std::printf("open, %d to %d samples per state: growth %.2f per doubling (floor %.2f as the bare select, "
                "goal <= 2.3)\n",
                sizes[0], sizes[1], std::sqrt(open[1] / open[0]), std::sqrt(bare[1] / bare[0]));
    // The load turns the event loop every 40 ms (MonitoringLoadProgress):
    // that turn is the floor of the stall, which weighs more in a short open.
    for (int k = 0; k < 2; ++k)
        std::printf("%d x %d rows: longest GUI stall / open %.3f (median of %d; %s)\n", kStates, sizes[k],
                    stallRatio[k], rounds, k == 1 ? "goal <= 0.05" : "goal at 4n; the load's 40 ms turn is its floor");
    std::printf("%d x %d rows, \"Hodnota\" restored: longest GUI stall / open %.3f (median of %d; goal <= 0.05)\n",
                kStates, sizes[1], median(restoredStalls), rounds);
    std::printf("%d x %d rows, click on \"Hodnota\": longest GUI stall / open %.3f (median of %d; goal <= 0.1)\n",
                kStates, sizes[1], median(sortStalls), rounds);
    if (userHeader.isValid())
        appSettings.setValue(key, userHeader);
    else
        appSettings.remove(key);
    return 0;
}
