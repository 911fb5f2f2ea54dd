// The value grid of a stored run: the model and its sort proxy under the
// model tester, gaps, sorting by the stored value and by the true time (in
// the order a plain sort proxy gives a fresh sort), sorts worked out while
// the window paints (a second click during a sort, a grid closed during one,
// a grid opened with a restored indicator), the header state shared between
// grids, and a long load that turns the event loop.

#include "../monitoring/MonitoringRig.h"
#include "AppSettings.h"
#include "EventLoopWait.h"
#include "HeaderStateFit.h"
#include "PLCWMonitoringDataGrid.h"
#include "PLCWMonitoringDataGridDM.h"
#include "PLCWMonitoringDataGridProxy.h"
#include "MonitoringLoadProgress.h"
#include "StallWatchdog.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>

#include <ctime>

using namespace MonitoringTest;

namespace {

constexpr int WatchdogMs = 30000;

// Source rows in the order `view` shows them.
QList<int> shownRows(const QAbstractProxyModel* proxy)
{
    QList<int> rows;
    for (int row = 0; row < proxy->rowCount(); ++row)
        rows << proxy->mapToSource(proxy->index(row, 0)).row();
    return rows;
}

// Source rows in the order a plain sort proxy gives a first sort of `model`.
QList<int> plainOrder(QAbstractItemModel* model, int column, Qt::SortOrder order)
{
    QSortFilterProxyModel plain;
    plain.setSourceModel(model);
    plain.setSortRole(Qt::EditRole);
    plain.sort(column, order);
    return shownRows(&plain);
}

// The point of a header section, for a click on it.
QPoint sectionCentre(const QHeaderView* header, int section)
{
    return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
}

// A header state whose indicator is `column` in `order`.
QByteArray headerSortedBy(int column, Qt::SortOrder order)
{
    QStandardItemModel model(0, 4);
    QTableView table;
    table.setModel(&model);
    table.setSortingEnabled(true);
    table.horizontalHeader()->setSortIndicator(column, order);
    return table.horizontalHeader()->saveState();
}

} // namespace

class TestMonitoringGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void model();
    void sortByValue();
    void sortAcrossDaylightSaving_data();
    void sortAcrossDaylightSaving();
    void headerShared();
    void sortLikePlainProxy_data();
    void sortLikePlainProxy();
    void secondClickDuringSort();
    void closedDuringSort();
    void restoredValueIndicator();
    void longLoad();

private:
    // 20,000 more rows of run 1, alternately T_OUT and T_FLOW, many values
    // repeated: a sort that takes a while.
    bool addManyRows();

    Rig mRig;
    PLCDb* mPlc = nullptr;
};

void TestMonitoringGrid::initTestCase()
{
    QVERIFY(mRig.setUp());
}

void TestMonitoringGrid::init()
{
    QVERIFY(mRig.freshDatabase());
    QVERIFY(SqlTest::execFile(QFINDTESTDATA("data/chart_run.sql")));
    mPlc = new PLCDb;
    QVERIFY(mPlc->loadFromDb(1));
    appSettings.remove(QString::fromLatin1(PLCWMonitoringDataGrid::SettingsKey));
}

bool TestMonitoringGrid::addManyRows()
{
    return exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                "INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) "
                "SELECT 1, CASE i % 2 WHEN 0 THEN 'T_OUT' ELSE 'T_FLOW' END, "
                "strftime('%Y-%m-%d %H:%M:%f', '2025-03-15 10:00:04', '+' || i || ' seconds'), "
                "CASE i % 3 WHEN 0 THEN x'0000a041' WHEN 1 THEN x'000020c1' ELSE x'00000000' END FROM n");
}

void TestMonitoringGrid::cleanup()
{
    delete mPlc;
    mPlc = nullptr;
}

void TestMonitoringGrid::model()
{
    PLCWMonitoringDataGridDM model(mPlc, 1);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 17);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Hodnota"));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

    // First row: T_OUT 21.5 °C at 10:00.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toDateTime(), QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("T_OUT"));
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toDouble(), 21.5);
    QVERIFY(model.data(model.index(0, 2)).toString().contains(QStringLiteral("21")));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("°C"));
    // The enumerated state shows its text, the large value stays a value.
    QCOMPARE(model.data(model.index(4, 1)).toString(), QStringLiteral("PUMP"));
    QVERIFY(!model.data(model.index(4, 2)).toString().isEmpty());
    QCOMPARE(model.data(model.index(2, 2), Qt::EditRole).toDouble(), 2147483647.0);
    // Gap rows: empty value, invalid sort key.
    for (int row = 9; row < 16; ++row) {
        QVERIFY(model.data(model.index(row, 2)).toString().isEmpty());
        QVERIFY(!model.data(model.index(row, 2), Qt::EditRole).isValid());
    }
    QVERIFY(!model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
}

void TestMonitoringGrid::sortByValue()
{
    PLCWMonitoringDataGrid grid(mPlc, 1, QStringLiteral("Run"));
    QCOMPARE(grid.table()->selectionMode(), QAbstractItemView::NoSelection);
    grid.table()->sortByColumn(2, Qt::DescendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QAbstractItemModel* m = grid.table()->model();
    // By value, not by text: 2147483647 before 23 before 22 before 21.5.
    QList<double> values;
    for (int row = 0; row < m->rowCount(); ++row) {
        const QVariant v = m->data(m->index(row, 2), Qt::EditRole);
        if (v.isValid())
            values << v.toDouble();
    }
    QCOMPARE(values.size(), 10);
    QCOMPARE(values.mid(0, 4), QList<double>({2147483647.0, 23.0, 22.0, 21.5}));
    for (int i = 1; i < values.size(); ++i)
        QVERIFY(values.at(i - 1) >= values.at(i));

    // Loaded anew, the rows take the order asked for again.
    QAbstractItemModelTester tester(grid.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(exec("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                 "(1, 'T_OUT', '2025-03-15 10:00:04.000', x'0000c8c2')"));
    QVERIFY(grid.model()->loadData());
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QCOMPARE(m->rowCount(), 18);
    QCOMPARE(shownRows(grid.proxy()), plainOrder(grid.model(), 2, Qt::DescendingOrder));
    // Descending, the gaps come first (as a plain sort proxy puts them), and
    // -100, the smallest value, last.
    QVERIFY(!m->data(m->index(6, 2), Qt::EditRole).isValid());
    QCOMPARE(m->data(m->index(7, 2), Qt::EditRole).toDouble(), 2147483647.0);
    QCOMPARE(m->data(m->index(17, 2), Qt::EditRole).toDouble(), -100.0);
}

void TestMonitoringGrid::sortAcrossDaylightSaving_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QList<double>>("values");
    // In true time the values run 2, 3, 1, 4, 5, -1.
    QTest::newRow("time, ascending") << 0 << Qt::AscendingOrder << QList<double>({2, 3, 1, 4, 5, -1});
    QTest::newRow("time, descending") << 0 << Qt::DescendingOrder << QList<double>({-1, 5, 4, 1, 3, 2});
    QTest::newRow("value, ascending") << 2 << Qt::AscendingOrder << QList<double>({-1, 1, 2, 3, 4, 5});
    QTest::newRow("value, descending") << 2 << Qt::DescendingOrder << QList<double>({5, 4, 3, 2, 1, -1});
}

// Stored times are local wall-clock times; in Prague the clock jumps from
// 2:00 to 3:00 on 30 March 2025 and from 3:00 back to 2:00 on 26 October.
void TestMonitoringGrid::sortAcrossDaylightSaving()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QList<double>, values);
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Prague");
    tzset();
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
    });

    // T_OUT values as little-endian REALs, stored out of time order.
    QVERIFY(exec("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (2, 1, '02.05.07')"));
    QVERIFY(exec("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) VALUES (2, 'Spring', '', 2)"));
    QVERIFY(exec("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                 "(2, 'T_OUT', '2025-03-30 03:00:10.000', x'00008040'), "
                 "(2, 'T_OUT', '2025-10-26 03:01:00.000', x'000080bf'), "
                 "(2, 'T_OUT', '2025-03-30 01:59:30.000', x'0000803f'), "
                 "(2, 'T_OUT', '2025-03-29 23:00:00.000', x'00000040'), "
                 "(2, 'T_OUT', '2025-10-26 01:59:00.000', x'0000a040'), "
                 "(2, 'T_OUT', '2025-03-30 01:30:00.000', x'00004040')"));
    const QHash<double, QDateTime> times = {
        {2, QDateTime(QDate(2025, 3, 29), QTime(23, 0))},     {3, QDateTime(QDate(2025, 3, 30), QTime(1, 30))},
        {1, QDateTime(QDate(2025, 3, 30), QTime(1, 59, 30))}, {4, QDateTime(QDate(2025, 3, 30), QTime(3, 0, 10))},
        {5, QDateTime(QDate(2025, 10, 26), QTime(1, 59))},    {-1, QDateTime(QDate(2025, 10, 26), QTime(3, 1))}};

    PLCWMonitoringDataGrid grid(mPlc, 2, QStringLiteral("Spring"));
    grid.table()->sortByColumn(column, order);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QAbstractItemModel* m = grid.table()->model();
    QList<double> shown;
    for (int row = 0; row < m->rowCount(); ++row) {
        const double value = m->data(m->index(row, 2), Qt::EditRole).toDouble();
        shown << value;
        // The time as the sample's instant, shown as the local clock read.
        const QDateTime time = m->data(m->index(row, 0), Qt::EditRole).toDateTime();
        QCOMPARE(time, times.value(value));
        QCOMPARE(m->data(m->index(row, 0)).toString(),
                 QLocale::system().toString(times.value(value), QLocale::ShortFormat));
    }
    QCOMPARE(shown, values);
}

void TestMonitoringGrid::headerShared()
{
    {
        // Without a saved state the columns fit header and content once shown.
        PLCWMonitoringDataGrid grid(mPlc, 1, QStringLiteral("Run"));
        grid.resize(800, 400);
        grid.show();
        QTRY_VERIFY(!HeaderStateFit::fitPending(grid.table()));
        QHeaderView* header = grid.table()->horizontalHeader();
        // Fitted: fitting once more changes nothing.
        QList<int> before;
        for (int column = 0; column < 4; ++column)
            before << header->sectionSize(column);
        grid.table()->resizeColumnsToContents();
        for (int column = 0; column < 4; ++column)
            QCOMPARE(header->sectionSize(column), before.at(column));
        QVERIFY(header->sectionSize(0) > header->defaultSectionSize());
        header->moveSection(header->visualIndex(3), 0);
        header->resizeSection(1, 217);
    }
    QVERIFY(exec("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (2, 1, '02.05.07')"));
    QVERIFY(exec("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) VALUES (2, 'Empty', '', 2)"));
    PLCWMonitoringDataGrid other(mPlc, 2, QStringLiteral("Empty"));
    QCOMPARE(other.model()->rowCount(), 0);
    QHeaderView* header = other.table()->horizontalHeader();
    QCOMPARE(header->logicalIndex(0), 3);
    QCOMPARE(header->sectionSize(1), 217);
}

void TestMonitoringGrid::sortLikePlainProxy_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    for (int column = 0; column < 4; ++column) {
        QTest::addRow("column %d, ascending", column) << column << Qt::AscendingOrder;
        QTest::addRow("column %d, descending", column) << column << Qt::DescendingOrder;
    }
}

// Whatever was sorted before, rows with equal keys keep their stored order
// both ways, as a plain sort proxy's stable sort of the stored order gives
// them.
void TestMonitoringGrid::sortLikePlainProxy()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    // Besides the run's gaps, equal names, units, values and times: a row of
    // a malformed time, one stored twice, negative values (-10 twice, -0.5).
    QVERIFY(exec("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                 "(1, 'T_FLOW', '2025-03-15 10:00', x'0000c841'), (1, 'T_OUT', '2025-03-15 10:00:03.000', x'0000b841'), "
                 "(1, 'T_FLOW', '2025-03-15 10:00:04.000', x'000020c1'), "
                 "(1, 'T_OUT', '2025-03-15 10:00:04.000', x'000020c1'), "
                 "(1, 'T_FLOW', '2025-03-15 10:00:05.000', x'000000bf')"));
    // The model tester follows every step: the rows coming in slices of 5
    // while the open's own order is worked out, each sort shown.
    PLCWMonitoringDataGridProxy::setSliceRows(5);
    auto restore = qScopeGuard([] { PLCWMonitoringDataGridProxy::setSliceRows(0); });
    PLCWMonitoringDataGrid grid(mPlc, 1, QStringLiteral("Run"));
    QAbstractItemModelTester tester(grid.proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy layouts(grid.proxy(), &QAbstractItemModel::layoutChanged);
    QCOMPARE(grid.proxy()->rowCount(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QCOMPARE(grid.proxy()->rowCount(), 22);
    // The open's own order: the header's default indicator.
    const QHeaderView* header = grid.table()->horizontalHeader();
    QCOMPARE(grid.proxy()->sortColumn(), header->sortIndicatorSection());
    QCOMPARE(grid.proxy()->sortOrder(), header->sortIndicatorOrder());
    QCOMPARE(shownRows(grid.proxy()), plainOrder(grid.model(), header->sortIndicatorSection(),
                                                 header->sortIndicatorOrder()));

    // Another order first, then the one under test.
    const int other = (column + 2) % 4;
    grid.table()->sortByColumn(other, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    layouts.clear();
    grid.table()->sortByColumn(column, order);
    QVERIFY(grid.sorting());
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), order);
    QCOMPARE(grid.proxy()->sortColumn(), column);
    QCOMPARE(grid.proxy()->sortOrder(), order);
    const QList<int> expected = plainOrder(grid.model(), column, order);
    QCOMPARE(shownRows(grid.proxy()), expected);
    // The cells follow their rows.
    for (int row = 0; row < grid.proxy()->rowCount(); ++row) {
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(grid.proxy()->index(row, c).data(),
                     grid.model()->index(expected.at(row), c).data());
        }
    }
}

// A second click on the header while a sort is worked out replaces it: only
// the second order is ever shown, and it agrees with the indicator. (The
// model tester, which walks every cell on each change, stays with the small
// runs.)
void TestMonitoringGrid::secondClickDuringSort()
{
    QVERIFY(addManyRows());
    PLCWMonitoringDataGrid grid(mPlc, 1, QStringLiteral("Run"));
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QHeaderView* header = grid.table()->horizontalHeader();
    // A row made current follows its cell through the sorts.
    const QModelIndex current = grid.proxy()->index(5, 1);
    const int currentSource = grid.proxy()->mapToSource(current).row();
    grid.table()->setCurrentIndex(current);

    QSignalSpy layouts(grid.proxy(), &QAbstractItemModel::layoutChanged);
    StallWatchdog watchdog;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(header, 2));
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(grid.sorting());
    // The first sort starts on its own thread; the second click comes while
    // it runs.
    QCoreApplication::processEvents();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(header, 1));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, sectionCentre(header, 1));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(WatchdogMs));
    QCoreApplication::processEvents();
    QVERIFY2(watchdog.longestMs() < 5000, qPrintable(QString::number(watchdog.longestMs())));
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(grid.proxy()->sortColumn(), 1);
    QCOMPARE(grid.proxy()->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(shownRows(grid.proxy()), plainOrder(grid.model(), 1, Qt::DescendingOrder));
    QCOMPARE(grid.proxy()->mapToSource(grid.table()->currentIndex()).row(), currentSource);
}

// A grid closed while its sort is worked out: the sort is dropped, nothing
// reaches the closed grid.
void TestMonitoringGrid::closedDuringSort()
{
    QVERIFY(addManyRows());
    {
        // A sort that is told to stop gives up.
        PLCWMonitoringDataGridDM model(mPlc, 1);
        std::atomic<bool> cancelled{true};
        std::vector<int> order;
        QVERIFY(!model.sorter(2, Qt::AscendingOrder)(&order, cancelled));
        QVERIFY(order.empty());
        cancelled = false;
        QVERIFY(model.sorter(2, Qt::AscendingOrder)(&order, cancelled));
        QCOMPARE(int(order.size()), model.rowCount());
    }
    for (int closeAfter = 0; closeAfter < 3; ++closeAfter) {
        // Each grid opens with the default indicator.
        appSettings.remove(QString::fromLatin1(PLCWMonitoringDataGrid::SettingsKey));
        auto* grid = new PLCWMonitoringDataGrid(mPlc, 1, QStringLiteral("Run"));
        QPointer<PLCWMonitoringDataGridDM> model = grid->model();
        grid->show();
        QTRY_VERIFY_WITH_TIMEOUT(!grid->sorting(), WatchdogMs);
        grid->table()->sortByColumn(2, Qt::AscendingOrder);
        QVERIFY(grid->sorting());
        // Closed before the sort starts, while it runs, or with its result
        // on the way.
        for (int i = 0; i < closeAfter; ++i)
            QCoreApplication::processEvents();
        if (closeAfter == 2)
            QVERIFY(QThreadPool::globalInstance()->waitForDone(WatchdogMs));
        delete grid;
        QVERIFY(model.isNull());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WatchdogMs));
        QCoreApplication::processEvents();
    }
}

// A grid opened with "Hodnota" restored as the indicator shows the rows in
// that order once worked out, and the window paints meanwhile.
void TestMonitoringGrid::restoredValueIndicator()
{
    QVERIFY(addManyRows());
    appSettings.setValue(QString::fromLatin1(PLCWMonitoringDataGrid::SettingsKey),
                         headerSortedBy(2, Qt::DescendingOrder));
    // The rows reach the view in slices, the sorted order among them.
    PLCWMonitoringDataGridProxy::setSliceRows(997);
    auto restore = qScopeGuard([] { PLCWMonitoringDataGridProxy::setSliceRows(0); });
    StallWatchdog watchdog;
    PLCWMonitoringDataGrid grid(mPlc, 1, QStringLiteral("Run"));
    QCOMPARE(grid.proxy()->rowCount(), 997);
    QSignalSpy slices(grid.proxy(), &QAbstractItemModel::rowsInserted);
    // The load itself is paced; what follows it must not hold the window.
    watchdog.skipGap();
    grid.resize(800, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QHeaderView* header = grid.table()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!grid.sorting(), WatchdogMs);
    QVERIFY2(watchdog.longestMs() < 5000, qPrintable(QString::number(watchdog.longestMs())));
    QCOMPARE(slices.count(), 20);
    QCOMPARE(grid.proxy()->rowCount(), 20017);
    QCOMPARE(grid.proxy()->sortColumn(), 2);
    QCOMPARE(grid.proxy()->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(shownRows(grid.proxy()), plainOrder(grid.model(), 2, Qt::DescendingOrder));
}

void TestMonitoringGrid::longLoad()
{
    // 20,000 more rows, read with a turn of the event loop every millisecond.
    QVERIFY(addManyRows());
    PLCWMonitoringDataGridDM plain(mPlc, 1);
    MonitoringLoadProgress::setTurnMs(1);
    auto restore = qScopeGuard([] { MonitoringLoadProgress::setTurnMs(0); });

    // A close asked for while the load turns the loop waits until the grid
    // is built.
    bool built = false;
    int served = 0;
    int deferredRan = 0;
    bool ranAfterBuilt = false;
    QObject context;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&] {
        if (built || served++ > 0)
            return;
        QVERIFY(EventLoopWait::active());
        EventLoopWait::afterWaits(&context, [&] {
            ++deferredRan;
            ranAfterBuilt = built;
        });
    });
    timer.start();
    PLCWMonitoringDataGrid grid(mPlc, 1, QStringLiteral("Run"));
    built = true;
    timer.stop();
    QVERIFY(served > 0);
    QCOMPARE(deferredRan, 0);
    QTRY_COMPARE(deferredRan, 1);
    QVERIFY(ranAfterBuilt);

    // The same rows as a load that never turned.
    const PLCWMonitoringDataGridDM* model = grid.model();
    QCOMPARE(model->rowCount(), 17 + 20000);
    QCOMPARE(plain.rowCount(), model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < 4; ++column) {
            const QModelIndex a = model->index(row, column);
            const QModelIndex b = plain.index(row, column);
            QCOMPARE(model->data(a, Qt::EditRole), plain.data(b, Qt::EditRole));
            QCOMPARE(model->data(a), plain.data(b));
        }
    }
}

QTEST_MAIN(TestMonitoringGrid)

#include "tst_monitoringgrid.moc"
