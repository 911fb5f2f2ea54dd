// The monitoring page on a stored controller record: the list model under
// the model tester with the active monitoring first in both orders, the
// enabling of the page's commands, where chart and grid tabs go, and the
// list's keys.

#include "../monitoring/MonitoringRig.h"
#include "AppSettings.h"
#include "HeaderStateFit.h"
#include "PLCMonitoringDb.h"
#include "PLCWMonitoring.h"
#include "PLCWMonitoringDataChart.h"
#include "PLCWMonitoringDataGrid.h"
#include "PLCWMonitoringList.h"
#include "PLCWMonitoringListDM.h"
#include "PLCWMonitoringListProxy.h"
#include "PLCWMonitoringTable.h"
#include "QTabWidgetEx.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFont>
#include <QHeaderView>

using namespace MonitoringTest;

// Drives the monitoring page through its own widgets and actions against a freshly filled
// database. initTestCase() prepares the rig once; init() then refills the database and loads
// controller 1 before each test function or data row, and cleanup() frees the controller. The
// tests build a page on that controller and reach rows by monitoring ID through proxyRowOf() and
// selectIds(), because sorting moves row numbers. Commands and column fits finish later on the
// event loop, so their results are polled with the QTRY macros.
class TestMonitoringList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void model();
    void activeRowFirst();
    void enabling();
    void tabPlacement();
    void keys_data();
    void keys();
    void columnsFitOnceThenKept();
    void fittedColumnsFollowNewRows();

private:
    int proxyRowOf(PLCWMonitoring& page, int id);
    void selectIds(PLCWMonitoring& page, const QList<int>& ids);

    Rig mRig;
    // Owned by the class: created in init() and deleted in cleanup(). The pages built on it are
    // locals of the test functions, so they are gone before it is.
    PLCDb* mPlc = nullptr;
};

void TestMonitoringList::initTestCase()
{
    QVERIFY(mRig.setUp());
}

// The order matters: the rows have to be in the database before loadFromDb() reads controller 1.
// Together with the script this gives two stored runs, IDs 1 and 2.
void TestMonitoringList::init()
{
    QVERIFY(mRig.freshDatabase());
    QVERIFY(SqlTest::execFile(QFINDTESTDATA("data/chart_run.sql")));
    // A second, later run of one value.
    QVERIFY(exec("INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (2, 1, '02.05.07')"));
    QVERIFY(exec("INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) VALUES (2, 'beta', 'd', 2)"));
    QVERIFY(exec("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES "
                 "(2, 'T_OUT', '2025-03-16 08:00:00.000', x'0000ac41')"));
    mPlc = new PLCDb;
    QVERIFY(mPlc->loadFromDb(1));
    // A header state left by an earlier test would stop the columns from being fitted, so each
    // test starts without one.
    appSettings.remove(QString::fromLatin1(PLCWMonitoringList::SettingsKey));
}

void TestMonitoringList::cleanup()
{
    delete mPlc;
    // Cleared so that a later delete does nothing if init() stops before it creates the next
    // controller.
    mPlc = nullptr;
}

// Finds the proxy row of a monitoring ID, or -1. Column 4 holds the ID and column 1 the last time,
// whose edit value is invalid for a monitoring that is not finished. ID 0 therefore matches a row
// without a last time, and another ID a row that has one.
int TestMonitoringList::proxyRowOf(PLCWMonitoring& page, int id)
{
    QAbstractItemModel* m = page.list()->proxy();
    for (int row = 0; row < m->rowCount(); ++row) {
        if (m->data(m->index(row, 4), Qt::EditRole).toInt() == id
            && m->data(m->index(row, 1), Qt::EditRole).isValid() == (id != 0))
            return row;
    }
    return -1;
}

// Replaces the selection with the rows of the given IDs; an empty list leaves nothing selected.
// The current index is not moved, so a test that sends a key has to set it separately.
void TestMonitoringList::selectIds(PLCWMonitoring& page, const QList<int>& ids)
{
    QItemSelectionModel* sel = page.list()->table()->selectionModel();
    sel->clearSelection();
    for (int id : ids) {
        const int row = proxyRowOf(page, id);
        QVERIFY(row >= 0);
        // The Rows flag widens the one index to its whole row, and Select without Clear adds it to
        // the rows chosen in earlier turns of the loop.
        sel->select(page.list()->proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestMonitoringList::model()
{
    PLCWMonitoringListDM model(mPlc);
    // Attached before the monitoring is created and deleted below, so the tester also checks the
    // signals the model sends while its rows change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Čas prvního měření"));
    // Column 4, the ID, has no title; the page hides it together with column 5, the active flag.
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    // The order of the stored rows in the bare model is not assumed: run 1 is looked up by its ID
    // in row 0, otherwise it is row 1.
    int runRow = model.data(model.index(0, 4), Qt::EditRole).toInt() == 1 ? 0 : 1;
    QCOMPARE(model.data(model.index(runRow, 0), Qt::EditRole).toDateTime(),
             QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
    QCOMPARE(model.data(model.index(runRow, 1), Qt::EditRole).toDateTime(),
             QDateTime(QDate(2025, 3, 15), QTime(10, 0, 3)));
    QCOMPARE(model.data(model.index(runRow, 2)).toString(), QStringLiteral("Run"));
    QCOMPARE(model.data(model.index(runRow, 5), Qt::EditRole).toBool(), false);

    // A new active monitoring is inserted as row 0, never started: ID 0.
    mPlc->createMonitoring(QStringLiteral("New one"), QStringLiteral("x"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Monitorování nebylo zahájeno"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Monitorování nebylo ukončeno"));
    // The display role gives a sentence while the edit role stays invalid. proxyRowOf() relies on
    // this to recognise the unfinished row.
    QVERIFY(!model.data(model.index(0, 1), Qt::EditRole).isValid());
    QCOMPARE(model.data(model.index(0, 4), Qt::EditRole).toInt(), 0);
    QCOMPARE(model.data(model.index(0, 5), Qt::EditRole).toBool(), true);
    QVERIFY(model.data(model.index(0, 2), Qt::FontRole).value<QFont>().bold());
    // Row 1 is a stored run and returns no font of its own, so the view's default applies; bold
    // marks the active row.
    QVERIFY(!model.data(model.index(1, 2), Qt::FontRole).isValid());
    // Gone again: the list is read anew.
    mPlc->deleteActiveMonitoring();
    QCOMPARE(model.rowCount(), 2);
}

// By name alone the ascending order would be beta, New one, Run, which puts the active monitoring
// in the middle in both directions. Finding it in row 0 each time shows that the proxy places it
// apart from the sort.
void TestMonitoringList::activeRowFirst()
{
    mPlc->createMonitoring(QStringLiteral("New one"), QString());
    PLCWMonitoring page(mPlc, nullptr);
    QTableView* table = page.list()->table();
    QAbstractItemModel* m = page.list()->proxy();
    for (int column : {0, 2}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            table->sortByColumn(column, order);
            QCOMPARE(m->data(m->index(0, 2)).toString(), QStringLiteral("New one"));
        }
    }
    // The stored runs follow in the chosen order, names without case.
    table->sortByColumn(2, Qt::AscendingOrder);
    // A comparison by character code would put "Run" before "beta", since capitals come first;
    // this order holds only when case is ignored.
    QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("beta"));
    QCOMPARE(m->data(m->index(2, 2)).toString(), QStringLiteral("Run"));
}

void TestMonitoringList::enabling()
{
    mPlc->createMonitoring(QStringLiteral("New one"), QString());
    PLCWMonitoring page(mPlc, nullptr);
    // The IDs to select and the expected state of each command. Export has no field of its own and
    // is checked against del; ID 0 stands for the active monitoring that was never started.
    struct Case { const char* name; QList<int> ids; bool chart, table, del, print; };
    const Case cases[] = {
        {"nothing", {}, false, false, false, false},
        {"one stored", {1}, true, true, true, false},
        {"two stored", {1, 2}, false, false, true, false},
        {"never started alone", {0}, false, false, false, false},
        {"stored with the active one", {1, 0}, false, false, false, false},
    };
    for (const Case& c : cases) {
        selectIds(page, c.ids);
        QVERIFY2(page.chartAction()->isEnabled() == c.chart, c.name);
        QVERIFY2(page.tableAction()->isEnabled() == c.table, c.name);
        QVERIFY2(page.deleteAction()->isEnabled() == c.del, c.name);
        QVERIFY2(page.exportAction()->isEnabled() == c.del, c.name);
        QVERIFY2(page.printAction()->isEnabled() == c.print, c.name);
    }
    // On a chart tab: print and table; on a grid tab: chart only.
    selectIds(page, {1});
    page.chartAction()->trigger();
    // Two tabs are the list and the new chart. The wait is needed because the tab may appear after
    // trigger() has returned.
    QTRY_COMPARE_WITH_TIMEOUT(page.tabWidget()->count(), 2, 10000);
    QVERIFY(qobject_cast<PLCWMonitoringDataChart*>(page.tabWidget()->currentWidget()));
    QVERIFY(page.printAction()->isEnabled());
    QVERIFY(page.tableAction()->isEnabled());
    QVERIFY(!page.chartAction()->isEnabled());
    QVERIFY(!page.deleteAction()->isEnabled());
    page.tableAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PLCWMonitoringDataGrid*>(page.tabWidget()->currentWidget()), 10000);
    QVERIFY(page.chartAction()->isEnabled());
    QVERIFY(!page.tableAction()->isEnabled());
    QVERIFY(!page.printAction()->isEnabled());
    // Enter on a never started row opens nothing.
    page.tabWidget()->setCurrentIndex(0);
    selectIds(page, {0});
    // The key acts on the current row, which selectIds() leaves alone, so it is set here to the
    // never started one.
    page.list()->table()->setCurrentIndex(page.list()->proxy()->index(proxyRowOf(page, 0), 0));
    QTest::keyClick(page.list()->table(), Qt::Key_Return);
    // Still the list, the chart and the grid of run 1.
    QCOMPARE(page.tabWidget()->count(), 3);
}

// With g for grid and c for chart, the tabs after the list go from g2 to g2 g1, then g2 c1 g1,
// then c2 g2 c1 g1. Closing g1 leaves c2 g2 c1, and reopening it from c1 puts it back at the end.
void TestMonitoringList::tabPlacement()
{
    PLCWMonitoring page(mPlc, nullptr);
    QTabWidget* tabs = page.tabWidget();
    // Looks the position up anew on each call, because an inserted or closed tab shifts those
    // after it. findMonitoringTabs() fills both integers, with -1 where there is no such tab.
    auto tabOf = [&](const char* cls, int id) {
        int chart, grid;
        page.findMonitoringTabs(id, chart, grid);
        return qstrcmp(cls, "chart") == 0 ? chart : grid;
    };
    // Grid of 2, then grid of 1, then the chart of 1 goes before its grid.
    selectIds(page, {2});
    page.tableAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 2, 10000);
    // Back to the list, so that the next command takes its run from the selected row and not from
    // the open tab.
    tabs->setCurrentIndex(0);
    selectIds(page, {1});
    page.tableAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 3, 10000);
    tabs->setCurrentIndex(0);
    selectIds(page, {1});
    page.chartAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 4, 10000);
    QCOMPARE(tabOf("chart", 1), 2);
    QCOMPARE(tabOf("grid", 1), 3);
    QCOMPARE(tabs->currentIndex(), 2);
    // A grid after its chart: the chart of 2 at the end, then its grid after it
    // when the grid was closed.
    tabs->setCurrentIndex(tabOf("grid", 2));
    page.chartAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 5, 10000);
    QCOMPARE(tabOf("chart", 2), 1);
    QCOMPARE(tabOf("grid", 2), 2);
    // Opening an open chart only switches to it.
    tabs->setCurrentIndex(0);
    selectIds(page, {1});
    page.chartAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), tabOf("chart", 1), 10000);
    QCOMPARE(tabs->count(), 5);
    // Closing a tab deletes it; tab 0 has no close button.
    QVERIFY(!tabs->tabBar()->tabButton(0, QTabBar::RightSide) || tabs->tabBar()->tabButton(0, QTabBar::RightSide)->isHidden());
    // Sends the signal a click on the tab's close button would send, so no button has to be
    // located.
    emit tabs->tabCloseRequested(tabOf("grid", 1));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 4, 10000);
    // The grid of 1 reopened from its chart goes right after it.
    tabs->setCurrentIndex(tabOf("chart", 1));
    page.tableAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 5, 10000);
    QCOMPARE(tabOf("grid", 1), tabOf("chart", 1) + 1);
}

// The rows assume a list of three, the active monitoring and two stored runs, so the last row is
// 2. Tab and F2 are expected to leave row 1 selected.
void TestMonitoringList::keys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("down wraps") << 2 << int(Qt::Key_Down) << 0;
    QTest::newRow("up wraps") << 0 << int(Qt::Key_Up) << 2;
    QTest::newRow("home") << 2 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 0 << int(Qt::Key_End) << 2;
    QTest::newRow("tab") << 1 << int(Qt::Key_Tab) << 1;
    QTest::newRow("f2") << 1 << int(Qt::Key_F2) << 1;
}

void TestMonitoringList::keys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    mPlc->createMonitoring(QStringLiteral("New one"), QString());
    PLCWMonitoring page(mPlc, nullptr);
    page.show();
    PLCWMonitoringTable* table = page.list()->table();
    // The wrap and End cases in keys_data() hold only for three rows.
    QCOMPARE(table->model()->rowCount(), 3);
    table->selectRow(from);
    QTest::keyClick(table, Qt::Key(key));
    QCOMPARE(table->currentIndex().row(), to);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), to);
    // None of these keys may open a chart or a grid, so the list stays the single tab.
    QCOMPARE(page.tabWidget()->count(), 1);
}

// Without a saved header the columns fit their titles and dates when the list
// is first shown; widths the user gives are saved and come back as they were.
void TestMonitoringList::columnsFitOnceThenKept()
{
    QByteArray saved;
    {
        PLCWMonitoring page(mPlc, nullptr);
        page.resize(900, 400);
        page.show();
        QTableView* table = page.list()->table();
        // The fit happens some time after show(), so widths read before this wait could still be
        // the unfitted ones.
        QTRY_VERIFY(!HeaderStateFit::fitPending(table));
        QHeaderView* header = table->horizontalHeader();
        // Fitted: fitting once more changes nothing.
        QList<int> before;
        for (int column = 0; column < 4; ++column)
            before << header->sectionSize(column);
        table->resizeColumnsToContents();
        for (int column = 0; column < 4; ++column)
            QCOMPARE(header->sectionSize(column), before.at(column));
        QVERIFY(header->sectionSize(0) > header->defaultSectionSize());
        QVERIFY(table->isColumnHidden(4) && table->isColumnHidden(5));
    }
    // A fit alone is not kept; a width the user gives is.
    QVERIFY(!appSettings.contains(QString::fromLatin1(PLCWMonitoringList::SettingsKey)));
    {
        PLCWMonitoring page(mPlc, nullptr);
        page.show();
        QTableView* table = page.list()->table();
        QHeaderView* header = table->horizontalHeader();
        QTRY_VERIFY(!HeaderStateFit::fitPending(table));
        // A change of one section stands in for the user dragging it. The inner scope then
        // destroys the page, so the setting is compared when that page is finished with it.
        header->resizeSection(2, 311);
        saved = header->saveState();
    }
    QCOMPARE(appSettings.value(QString::fromLatin1(PLCWMonitoringList::SettingsKey)).toByteArray(), saved);
    PLCWMonitoring page(mPlc, nullptr);
    page.show();
    QTableView* table = page.list()->table();
    // Checked at once, without waiting: with a saved header no fit may even be scheduled, or it
    // would overwrite the restored width.
    QVERIFY(!HeaderStateFit::fitPending(table));
    QCOMPARE(table->horizontalHeader()->sectionSize(2), 311);
}

// Fitted widths follow what the list shows later: the new active monitoring's
// bold row is not cut. Widths the user gives stay as they are.
void TestMonitoringList::fittedColumnsFollowNewRows()
{
    // The first pass keeps the fitted widths and expects them to grow; the second sets one by hand
    // and expects no change.
    for (const bool userSized : {false, true}) {
        appSettings.remove(QString::fromLatin1(PLCWMonitoringList::SettingsKey));
        // Each pass needs its own controller, since the active monitoring created in the first
        // would still exist in the second. It is declared before the page, so it is destroyed
        // after it.
        PLCDb plc;
        QVERIFY(plc.loadFromDb(1));
        PLCWMonitoring page(&plc, nullptr);
        page.resize(1400, 400);
        page.show();
        QTableView* table = page.list()->table();
        QHeaderView* header = table->horizontalHeader();
        QTRY_VERIFY(!HeaderStateFit::fitPending(table));
        // Names the first visible cell that needs more width than its column has, or returns an
        // empty string when none does. Comparing the text instead of a flag makes a failure show
        // the row, the column and the content.
        const auto cut = [&]() -> QString {
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                for (int column = 0; column < 4; ++column) {
                    const QModelIndex index = table->model()->index(row, column);
                    if (header->sectionSize(column) < table->sizeHintForIndex(index).width())
                        return QStringLiteral("row %1, column %2: %3").arg(row).arg(column).arg(index.data().toString());
                }
            }
            return QString();
        };
        QCOMPARE(cut(), QString());
        if (userSized)
            header->resizeSection(0, 40);
        QList<int> widths;
        for (int column = 0; column < 4; ++column)
            widths << header->sectionSize(column);

        plc.createMonitoring(QStringLiteral("Nový"), QString());
        QCOMPARE(table->model()->data(table->model()->index(0, 0)).toString(),
                 QStringLiteral("Monitorování nebylo zahájeno"));
        if (!userSized) {
            QTRY_COMPARE(cut(), QString());
            // Column 0 has to grow because its new text, the bold sentence saying that monitoring
            // has not started, is wider than the dates it was fitted to.
            QVERIFY(header->sectionSize(0) > widths.at(0));
            continue;
        }
        // Gives a refit the chance to run before the widths are compared; the second call handles
        // events posted during the first. There is no change to wait for here, so polling would
        // not help.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (int column = 0; column < 4; ++column)
            QCOMPARE(header->sectionSize(column), widths.at(column));
    }
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMonitoringList)

#include "tst_monitoringlist.moc"
