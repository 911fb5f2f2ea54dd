// The history table model, its sort and filter proxy and its delegate over
// the history of a controller record read from the simulator.

#include "HistoryDbSupport.h"
#include "HistoryTestSupport.h"
#include "PLCDb.h"
#include "PLCHistoryListDM.h"
#include "PLCHistoryListDb.h"
#include "PLCHistoryListDelegate.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCHistorySelectionModel.h"
#include "PLCWEventAndAlarmHistory.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace HistoryTest;

namespace {

constexpr int ReadWatchdogMs = 120000;

PlcSimHistory::Record record(quint32 signature, quint16 id, const QDateTime& time,
                             const QList<QPair<QString, QString>>& values = {})
{
    PlcSimHistory::Record r;
    r.signature = signature;
    r.id = id;
    r.time = time;
    r.active = signature % 2 == 1;
    r.alarm = id < 20;
    r.values = values;
    return r;
}

QDateTime wallClock(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void modelFollowsReadingAndDeletion();
    void scatteredDeletionKeepsSelection_data();
    void scatteredDeletionKeepsSelection();
    void roles();
    void alarmsOnly();
    void sorting_data();
    void sorting();
    void columnBetweenTwoOthers();
    void delegatePaints();
    void timeColumnFitsItsRecords_data();
    void timeColumnFitsItsRecords();
    void widestTimeText_data();
    void widestTimeText();

private:
    void readAll(PLCDb& plc);
    bool connect(PLCDb& plc, Enums::Authorizations level = Enums::aut_User);
    void write(const QList<PlcSimHistory::Record>& records);
    QList<uint> signatures(const QAbstractItemModel& model);
    // As the page sets it up: sorted by the raw values, newest first, kept
    // sorted and filtered.
    static void sortNewestFirst(PLCHistoryListProxyDM& proxy, PLCHistoryListDM& model);

    Rig mRig;
    QTemporaryDir mDir;
    DBMSys mModel;
};

void TestHistoryView::initTestCase()
{
    mRig.start();
    QVERIFY(mDir.isValid());
    registerDatabaseModel(&mModel);
}

void TestHistoryView::init()
{
    openEmptyDatabase(mDir.path());
    mRig.useVersion(mRig.demo);
    mRig.history.clear();
}

bool TestHistoryView::connect(PLCDb& plc, Enums::Authorizations level)
{
    const QString password = level == Enums::aut_Service ? kServicePassword : kUserPassword;
    return plc.connectEpsNet(level, password, QStringLiteral("127.0.0.1"), mRig.sim.port(), TimeoutMs, false, true);
}

void TestHistoryView::readAll(PLCDb& plc)
{
    QSignalSpy finished(plc.historyList(), &PLCHistoryList::loadFromPLCFinished);
    QVERIFY(plc.historyList()->loadFromPLC(0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
}

void TestHistoryView::write(const QList<PlcSimHistory::Record>& records)
{
    for (const PlcSimHistory::Record& r : records) {
        QString error;
        QVERIFY2(mRig.history.append(r, &error), qPrintable(error));
    }
}

QList<uint> TestHistoryView::signatures(const QAbstractItemModel& model)
{
    QList<uint> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.index(row, 0).data(Qt::EditRole).toUInt());
    return result;
}

void TestHistoryView::sortNewestFirst(PLCHistoryListProxyDM& proxy, PLCHistoryListDM& model)
{
    proxy.setSourceModel(&model);
    proxy.setSortRole(Qt::EditRole);
    proxy.setDynamicSortFilter(true);
    proxy.sort(0, Qt::DescendingOrder);
}

void TestHistoryView::modelFollowsReadingAndDeletion()
{
    mRig.appendRecords(30);
    PLCDb plc;
    QVERIFY(connect(plc, Enums::aut_Service));
    PLCHistoryListDM model(&plc);
    PLCHistoryListProxyDM proxy;
    sortNewestFirst(proxy, model);
    QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy columns(&model, &PLCHistoryListDM::columnAdded);

    readAll(plc);
    QCOMPARE(model.rowCount(), 30);
    QCOMPARE(model.columnCount(), 3 + 5);
    QCOMPARE(columns.count(), 5);
    QStringList headers;
    for (int c = 3; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"H_T_OUT", "H_T_FLOW", "H_T_DHW", "H_HP", "H_COMP_HOURS"}));
    // Newest signature first.
    QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("30"));

    // Reading again changes rows in place.
    readAll(plc);
    QCOMPARE(model.rowCount(), 30);

    auto* list = qobject_cast<PLCHistoryListDb*>(plc.historyList());
    QVERIFY(list->deleteItems(mRig.history.generatedRecord(10, kStart).time));
    QCOMPARE(model.rowCount(), 20);
    QCOMPARE(proxy.rowCount(), 20);
    QCOMPARE(proxy.index(19, 0).data().toString(), QStringLiteral("11"));
    QVERIFY(list->deleteItems(QDateTime()));
    QCOMPARE(proxy.rowCount(), 0);

    // The list goes with a cleared controller; the model is empty then.
    readAll(plc);
    QCOMPARE(proxy.rowCount(), 30);
    plc.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(proxy.rowCount(), 0);
}

// Items older than the limit lie between younger ones in the list: they go
// as one change of the model, and the selection of what remains stays.
void TestHistoryView::scatteredDeletionKeepsSelection_data()
{
    QTest::addColumn<bool>("historyTable");
    QTest::newRow("plain selection model") << false;
    QTest::newRow("the history table's") << true;
}

// Records deleted around the selected ones (not lying together, then at the
// start) and others arriving: the same record stays selected.
void TestHistoryView::scatteredDeletionKeepsSelection()
{
    QFETCH(bool, historyTable);
    write({record(1, 1, wallClock(2024, 12, 5, 8, 0)), record(2, 20, wallClock(2024, 12, 1, 8, 0)),
           record(3, 2, wallClock(2024, 12, 6, 8, 0)), record(4, 21, wallClock(2024, 12, 2, 8, 0)),
           record(5, 3, wallClock(2024, 12, 7, 8, 0)), record(6, 22, wallClock(2024, 12, 3, 8, 0))});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDM model(&plc);
    PLCHistoryListProxyDM proxy;
    sortNewestFirst(proxy, model);
    QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTableView table;
    table.setModel(&proxy);
    PLCHistorySelectionModel* rows = nullptr;
    std::unique_ptr<QItemSelectionModel> plain;
    if (historyTable) {
        rows = new PLCHistorySelectionModel(&proxy, &table);
        table.setSelectionModel(rows);
    } else {
        plain = std::make_unique<QItemSelectionModel>(&proxy);
    }
    QItemSelectionModel& selection = historyTable ? *rows : *plain;
    auto selected = [&] {
        QList<uint> result;
        if (historyTable) {
            for (const int row : rows->selectedSourceRows())
                result << model.index(row, 0).data(Qt::EditRole).toUInt();
        } else {
            for (const QModelIndex& index : selection.selectedRows())
                result << index.data(Qt::EditRole).toUInt();
        }
        return result;
    };
    QCOMPARE(signatures(proxy), QList<uint>({6, 5, 4, 3, 2, 1}));
    selection.select(proxy.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(proxy.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QPersistentModelIndex youngest = model.index(4, 2);
    QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy removedItems(plc.historyList(), &PLCHistoryList::itemRemoved);

    auto* list = qobject_cast<PLCHistoryListDb*>(plc.historyList());
    QVERIFY(list->deleteItems(wallClock(2024, 12, 4, 0, 0)));
    QCOMPARE(removedItems.count(), 3);
    QCOMPARE(removedRows.count(), 0);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(signatures(proxy), QList<uint>({5, 3, 1}));
    QCOMPARE(selected(), QList<uint>({5}));
    QCOMPARE(youngest.row(), 2);
    QCOMPARE(youngest.data(Qt::EditRole).toString(), model.index(2, 2).data(Qt::EditRole).toString());
    QCOMPARE(count(QStringLiteral("PLCStruct")), 3);

    // The oldest one deleted (a removal at the start), then read again: the
    // controller's records come back, with one more.
    QVERIFY(list->deleteItems(wallClock(2024, 12, 6, 0, 0)));
    QCOMPARE(removedRows.count(), 1);
    QCOMPARE(signatures(proxy), QList<uint>({5, 3}));
    QCOMPARE(selected(), QList<uint>({5}));
    write({record(7, 4, wallClock(2024, 12, 8, 8, 0))});
    readAll(plc);
    QTRY_COMPARE_WITH_TIMEOUT(signatures(proxy), QList<uint>({7, 6, 5, 4, 3, 2, 1}), ReadWatchdogMs);
    QCOMPARE(selected(), QList<uint>({5}));
}

void TestHistoryView::roles()
{
    write({record(1, 20, wallClock(2025, 3, 30, 2, 30), {{"H_COMP_HOURS", "7"}})});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDM model(&plc);
    QCOMPARE(model.columnCount(), 3 + 4); // no service-level column for a user
    const QModelIndex signature = model.index(0, 0);
    QCOMPARE(signature.data().toString(), QStringLiteral("1"));
    QCOMPARE(signature.data(Qt::EditRole).userType(), int(QMetaType::UInt));
    QVERIFY(signature.data(Qt::UserRole).toInt() > 0);
    QCOMPARE(signature.data(Qt::UserRole).toInt(), model.index(0, 5).data(Qt::UserRole).toInt());
    QVERIFY(!signature.data(Qt::TextAlignmentRole).isValid());

    // The controller's clock, shown as it reads (that hour does not exist in
    // Prague on that day).
    const QDateTime time = wallClock(2025, 3, 30, 2, 30);
    QCOMPARE(model.index(0, 1).data(Qt::EditRole).toDateTime(), time);
    QCOMPARE(model.index(0, 1).data().toString(), QLocale::system().toString(time, QLocale::ShortFormat));
    QVERIFY(model.index(0, 1).data().toString().contains(QStringLiteral("2:30")));

    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Odmrazování"));
    QVERIFY(model.index(0, 2).data(Qt::DecorationRole).canConvert<QIcon>());
    const QModelIndex hours = model.index(0, 6);
    QCOMPARE(hours.data(Qt::EditRole).toUInt(), 7u);
    QCOMPARE(hours.data(Qt::TextAlignmentRole).toInt(), 132);
    QVERIFY(!hours.data(Qt::DecorationRole).isValid());
    QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Teplota výstupní vody"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Datum a čas"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.index(1, 0).isValid());
    QVERIFY(!model.index(0, 7).isValid());
}

void TestHistoryView::alarmsOnly()
{
    write({record(1, 1, wallClock(2024, 12, 1, 8, 0)), record(2, 20, wallClock(2024, 12, 1, 9, 0)),
           record(3, 2, wallClock(2024, 12, 1, 10, 0)), record(4, 21, wallClock(2024, 12, 1, 11, 0))});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDM model(&plc);
    PLCHistoryListProxyDM proxy;
    sortNewestFirst(proxy, model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(signatures(proxy), QList<uint>({4, 3, 2, 1}));
    proxy.setAlarmsOnly(true);
    QCOMPARE(signatures(proxy), QList<uint>({3, 1}));
    proxy.setAlarmsOnly(false);
    QCOMPARE(signatures(proxy), QList<uint>({4, 3, 2, 1}));
}

void TestHistoryView::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<uint>>("ascending");
    QTest::newRow("time across a year end") << 1 << QList<uint>({3, 1, 2});
    QTest::newRow("raw value, 9 before 10") << 6 << QList<uint>({2, 1, 3});
    QTest::newRow("signature") << 0 << QList<uint>({1, 2, 3});
}

void TestHistoryView::sorting()
{
    QFETCH(int, column);
    QFETCH(QList<uint>, ascending);
    write({record(1, 1, wallClock(2024, 12, 31, 23, 50), {{"H_COMP_HOURS", "10"}}),
           record(2, 2, wallClock(2025, 1, 1, 0, 10), {{"H_COMP_HOURS", "9"}}),
           record(3, 3, wallClock(2024, 12, 31, 8, 0), {{"H_COMP_HOURS", "100"}})});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDM model(&plc);
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("H_COMP_HOURS"));
    PLCHistoryListProxyDM proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(Qt::EditRole);
    proxy.sort(column, Qt::AscendingOrder);
    QCOMPARE(signatures(proxy), ascending);
}

void TestHistoryView::columnBetweenTwoOthers()
{
    // History of the old version in the database, then the controller runs
    // the new one, whose records carry one more value.
    write({record(1, 20, wallClock(2024, 12, 1, 8, 0))});
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        readAll(plc);
        plc.stopCommunication();
    }
    mRig.useVersion(mRig.other);
    mRig.history.clear();
    write({record(2, 20, wallClock(2024, 12, 2, 8, 0), {{"H_T_RET", "31.5"}})});
    PLCDb plc;
    QVERIFY(connect(plc));
    PLCHistoryListDM model(&plc);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 3 + 4);
    QSignalSpy added(&model, &PLCHistoryListDM::columnAdded);
    readAll(plc);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), 5);
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("H_T_RET"));
    QCOMPARE(model.index(1, 5).data(Qt::EditRole).toDouble(), 31.5);
    QVERIFY(!model.index(0, 5).data(Qt::EditRole).isValid()); // the old record has no such value
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Odmrazování"));
    QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("Odtávání"));
    plc.applyLocale(QLocale(QStringLiteral("en")));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("Defrosting"));
    QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("De-icing"));
    QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Return temperature"));
}

void TestHistoryView::delegatePaints()
{
    write({record(1, 1, wallClock(2024, 12, 1, 8, 0)), record(2, 20, wallClock(2024, 12, 1, 9, 0))});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDM model(&plc);
    QTableView table;
    table.setItemDelegate(new PLCHistoryListDelegate(&table));
    table.setModel(&model);
    table.resize(800, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const QImage image = table.grab().toImage();
    QVERIFY(!image.isNull());
    table.setModel(nullptr);
}

void TestHistoryView::timeColumnFitsItsRecords_data()
{
    // Records listed when the page is built, and read after it; the widest
    // time (two-digit day, month and hour) among them.
    QTest::addColumn<int>("atBuild");
    QTest::addColumn<int>("later");
    QTest::addColumn<bool>("userSized");
    QTest::newRow("widest time in view") << 3 << 0 << false;
    QTest::newRow("widest time out of view") << 150 << 0 << false;
    QTest::newRow("widest time in a row added later") << 0 << 3 << false;
    QTest::newRow("column sized by the user") << 3 << 3 << true;
}

// The time column fits every time of the history, shown in the system
// locale's short format (German for these tests), in a large font (a desktop
// set up for reading), so that the times need more than the column is built
// with: no time is cut short, and the column is at most two digits wider than
// the widest time needs. Once the user has sized it, it stays as the user
// left it.
void TestHistoryView::timeColumnFitsItsRecords()
{
    QFETCH(int, atBuild);
    QFETCH(int, later);
    QFETCH(bool, userSized);
    QCOMPARE(QLocale::system().language(), QLocale::German);
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QFont large = before;
    large.setPixelSize(24);
    QApplication::setFont(large);

    // The widest time first, then times with one-digit fields: shown newest
    // first, it is out of view in a long history.
    auto records = [](uint from, int count) {
        QList<PlcSimHistory::Record> list;
        for (int i = 0; i < count; ++i) {
            const bool widest = i == 0;
            list.append(record(from + uint(i), quint16(1 + i % 30),
                               widest ? wallClock(2024, 12, 28, 23, 58) : wallClock(2025, 1, 1 + i % 9, i % 10, 1)));
        }
        return list;
    };
    write(records(1, atBuild));
    PLCDb plc;
    QVERIFY(connect(plc));
    if (atBuild > 0)
        readAll(plc);
    PLCWEventAndAlarmHistory page(&plc);
    page.resize(1300, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTableView* table = page.table();
    QCOMPARE(table->font().pixelSize(), 24);
    QCOMPARE(table->model()->rowCount(), atBuild);
    const int digit = table->fontMetrics().horizontalAdvance(QLatin1Char('0'));

    // What the table measures for a cell of each row's time.
    auto needed = [table] {
        int widest = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            widest = qMax(widest, table->sizeHintForIndex(table->model()->index(row, 1)).width() + 1);
        return widest;
    };
    auto check = [&] {
        const int width = table->columnWidth(1);
        QVERIFY2(width >= needed() && width <= needed() + 2 * digit,
                 qPrintable(QStringLiteral("width %1, needed %2").arg(width).arg(needed())));
    };
    if (atBuild > 0) {
        if (atBuild > 10)
            QVERIFY(table->rowAt(table->viewport()->height()) >= 0); // rows out of view
        check();
    }
    int userWidth = -1;
    if (userSized) {
        table->horizontalHeader()->resizeSection(1, table->horizontalHeader()->minimumSectionSize() + 10);
        userWidth = table->columnWidth(1);
        QVERIFY(userWidth < needed());
    }
    if (later > 0) {
        write(records(uint(atBuild + 1), later));
        readAll(plc);
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), atBuild + later, ReadWatchdogMs);
    }
    if (userSized)
        QCOMPARE(table->columnWidth(1), userWidth);
    else
        check();
    for (int c = 3; c < table->model()->columnCount(); ++c)
        QCOMPARE(table->columnWidth(c), 60);
}

void TestHistoryView::widestTimeText_data()
{
    QTest::addColumn<QString>("locale");
    // Fixed fields, one- or two-digit fields, names of months, AM/PM texts,
    // other digits and literal texts.
    for (const char* name : {"de_DE", "cs_CZ", "sk_SK", "en_US", "C", "ko_KR", "ar_EG", "bg_BG", "fi_FI"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The widest time text the column is sized to is as wide as every time of a
// year (each day, at hours of one and two digits, both halves of the day), and
// no more than two digits wider than the widest of them.
void TestHistoryView::widestTimeText()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    QFont font = QApplication::font();
    font.setPixelSize(24);
    const QFontMetrics metrics(font);
    const int widest = metrics.horizontalAdvance(PLCWEventAndAlarmHistory::widestTimeText(l, metrics));
    int digit = 0;
    for (int d = 0; d <= 9; ++d)
        digit = qMax(digit, metrics.horizontalAdvance(QChar(l.zeroDigit().unicode() + d)));
    int longest = 0;
    QString longestText;
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
        for (int hour : {0, 1, 9, 10, 11, 12, 13, 21, 22, 23}) {
            const QString text = l.toString(QDateTime(day, QTime(hour, day.day() % 60), Qt::UTC), QLocale::ShortFormat);
            const int width = metrics.horizontalAdvance(text);
            if (width > longest) {
                longest = width;
                longestText = text;
            }
        }
    }
    QVERIFY2(widest >= longest && widest <= longest + 2 * digit,
             qPrintable(QStringLiteral("%1: %2, the widest time %3: %4").arg(PLCWEventAndAlarmHistory::widestTimeText(l, metrics)).arg(widest).arg(longestText).arg(longest)));
}

QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
