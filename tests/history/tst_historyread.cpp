// Reading the event and alarm history from the simulated controller: the
// record chain, its progress and its end, and the list built from it.

#include "HistoryTestSupport.h"
#include "LogCapture.h"
#include "PLCHistoryList.h"
#include "PLCStrHistory.h"
#include "PLCStrHistoryHead.h"

#include <QtTest>

using namespace HistoryTest;

namespace {

// Checks the reading of a controller's event history against a simulator that the tests fill with
// known records. A test puts records or faults into the rig, connects a PLC, starts the reading on
// its history list, and compares the list and its signals with what the simulator held. The
// reading is asynchronous: loadFromPLC only starts it, and it moves on while the event loop runs,
// so the tests wait with the QTRY macros. The simulator is shared by the tests, and its state has
// to be reset before each of them.
constexpr int ReadWatchdogMs = 120000;

} // namespace

// Qt Test calls initTestCase once, then init before each test and each data row. The row "full"
// therefore starts with an empty history again, not with the 219 records of the row before it.
class TestHistoryRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsUntilTheEnd_data();
    void readsUntilTheEnd();
    void secondStartRefused();
    void disconnectEndsTheReading();
    void lostAnswerLosesNoRecord();
    void rereadReplacesItems();
    void columnsFollowTheLevelAndTheDefinition();
    void retranslate();
    void simulatorHistoryFile();

private:
    // Reads the whole history; the positions reported are collected.
    void readAll(PLC& plc, QList<int>* positions = nullptr);

    Rig mRig;
};

void TestHistoryRead::initTestCase()
{
    mRig.start();
}

void TestHistoryRead::init()
{
    // Undoes what the previous test or row may have left: a fault not yet met, the other software
    // version, its records. Without the clearing, signatures and counts would no longer start from
    // 1 and 0.
    mRig.sim.engine().clearFaults();
    mRig.useVersion(mRig.demo);
    mRig.history.clear();
}

// Returns void because QVERIFY and QCOMPARE leave the function with a bare return. It checks the
// state at both ends of a reading, so callers need only look at the result.
void TestHistoryRead::readAll(PLC& plc, QList<int>* positions)
{
    PLCHistoryList* list = plc.historyList();
    // Both spies exist before the start, so no signal of the reading can be missed.
    QSignalSpy finished(list, &PLCHistoryList::loadFromPLCFinished);
    QSignalSpy moved(list, &PLCHistoryList::loadFromPLCPosChanged);
    QVERIFY(list->loadFromPLC(0));
    QVERIFY(list->isLoading());
    // Position 0 means both "reading record 0" and "not reading"; only isLoading tells the two
    // apart.
    QCOMPARE(list->loadFromPLCPos(), 0);
    // Runs the event loop until the end is reported; the long limit only stops a reading that
    // never ends.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
    QVERIFY(!list->isLoading());
    QCOMPARE(list->loadFromPLCPos(), 0);
    if (positions) {
        for (const QList<QVariant>& args : qAsConst(moved))
            positions->append(args.at(0).toInt());
    }
}

void TestHistoryRead::readsUntilTheEnd_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("past the page boundary") << 219;
    QTest::newRow("full") << 1500;
}

void TestHistoryRead::readsUntilTheEnd()
{
    QFETCH(int, records);
    mRig.appendRecords(records);
    PLC plc;
    QVERIFY(mRig.connect(plc));
    QList<int> positions;
    readAll(plc, &positions);

    // The number of the record being read, from 1 on, then 0 at the end; an
    // empty history moves nothing but still ends.
    QList<int> expected;
    // Positions count from 0, and position 0 itself is not reported at the start. With 219 records
    // the list is 1 to 219, then 0: position 219 is one past the last record, where the end is
    // found. With 1500 it stops at 1499, the last record, as nothing is read beyond it.
    for (int k = 1; k <= qMin(records, 1499); ++k)
        expected.append(k);
    if (records > 0)
        expected.append(0);
    QCOMPARE(positions, expected);

    const PLCHistoryList* list = plc.historyList();
    QCOMPARE(list->itemCount(), records);
    // The last index follows the row: 219 records check 0, 217, 218 and 218 again; one record
    // checks 0 twice; an empty history gives 0 and -1, both skipped.
    for (int n : {0, 217, 218, records - 1}) {
        if (n < 0 || n >= records)
            continue;
        const PLCHistoryItem* item = list->items().at(n);
        const PlcSimHistory::Record r = mRig.history.generatedRecord(n, kStart);
        QCOMPARE(item->signature, r.signature);
        QCOMPARE(item->id, r.id);
        QCOMPARE(item->isAlarm, r.alarm);
        QCOMPARE(item->isActive, r.active);
        // The controller's wall clock, whatever the local zone.
        QCOMPARE(item->time, r.time);
        // QDateTime compares instants, so a local time for the same instant would pass the
        // comparison above; the time spec needs its own check.
        QCOMPARE(item->time.timeSpec(), Qt::UTC);
        QCOMPARE(item->softwareVersion, kVersion);
        QCOMPARE(item->dbId, 0);
        for (const auto& value : r.values) {
            if (value.first == QLatin1String("H_HP"))
                continue; // service level only
            QCOMPARE(item->values.value(value.first).toDouble(), value.second.toDouble());
        }
    }
    plc.stopCommunication();
}

void TestHistoryRead::secondStartRefused()
{
    mRig.appendRecords(40);
    PLC plc;
    QVERIFY(mRig.connect(plc));
    PLCHistoryList* list = plc.historyList();
    QSignalSpy finished(list, &PLCHistoryList::loadFromPLCFinished);
    QSignalSpy added(list, &PLCHistoryList::itemAdded);
    QVERIFY(list->loadFromPLC(0));
    // Also while record 0 is read, when the position is still 0.
    QVERIFY(!list->loadFromPLC(0));
    // Tries the second start again in the middle of the chain, when the position is no longer 0.
    QTRY_VERIFY_WITH_TIMEOUT(list->loadFromPLCPos() >= 3, ReadWatchdogMs);
    QVERIFY(!list->loadFromPLC(0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
    // One chain: every record once, in order.
    QCOMPARE(added.count(), 40);
    for (int i = 0; i < 40; ++i)
        QCOMPARE(list->items().at(i)->signature, uint(i + 1));
    plc.stopCommunication();
}

void TestHistoryRead::disconnectEndsTheReading()
{
    mRig.appendRecords(300);
    PLC plc;
    QVERIFY(mRig.connect(plc));
    PLCHistoryList* list = plc.historyList();
    QSignalSpy finished(list, &PLCHistoryList::loadFromPLCFinished);
    QVERIFY(list->loadFromPLC(0));
    QTRY_VERIFY_WITH_TIMEOUT(list->loadFromPLCPos() >= 20, ReadWatchdogMs);
    plc.stopCommunication();
    // No event loop runs between the two lines, so the end must be reported inside
    // stopCommunication itself.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!list->isLoading());
    QCOMPARE(list->loadFromPLCPos(), 0);
    const int read = list->itemCount();
    QVERIFY(read < 300);
    // Gives a late answer the chance to arrive; it must not add an item to the ended reading.
    QTest::qWait(100);
    QCOMPARE(list->itemCount(), read);
    QVERIFY(!list->loadFromPLC(0)); // offline
}

void TestHistoryRead::lostAnswerLosesNoRecord()
{
    mRig.appendRecords(12);
    quint8 reg = 0;
    quint16 offset = 0;
    QVERIFY(mRig.history.recordAddress(5, &reg, &offset));
    PLC plc;
    QVERIFY(mRig.connect(plc));
    // The address lies inside record 5, so the fault meets the reading midway, with records before
    // and after it.
    mRig.sim.engine().addReadFault(PlcSimFault::NoAnswer, reg, quint16(offset + 10));
    readAll(plc);
    const PLCHistoryList* list = plc.historyList();
    QCOMPARE(list->itemCount(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(list->items().at(i)->signature, uint(i + 1));
    // The fault did hit a request.
    int faulted = 0;
    for (const PlcSimRequest& r : mRig.sim.engine().requests())
        faulted += r.faults.isEmpty() ? 0 : 1;
    // Exactly one faulted request also shows that the repeated one was answered normally.
    QCOMPARE(faulted, 1);
    plc.stopCommunication();
}

void TestHistoryRead::rereadReplacesItems()
{
    mRig.appendRecords(3);
    PLC plc;
    QVERIFY(mRig.connect(plc));
    readAll(plc);
    PLCHistoryList* list = plc.historyList();
    QCOMPARE(list->itemCount(), 3);

    // Record 1 changes its value in place; two records are appended.
    PlcSimHistory::Record changed = mRig.history.generatedRecord(1, kStart);
    changed.values = {{QStringLiteral("H_T_OUT"), QStringLiteral("21.5")}};
    QVERIFY(mRig.history.setRecord(1, changed));
    mRig.appendRecords(2);

    QSignalSpy aboutToAdd(list, &PLCHistoryList::itemAboutToBeAdded);
    QSignalSpy added(list, &PLCHistoryList::itemAdded);
    QSignalSpy changedSpy(list, &PLCHistoryList::itemChanged);
    QSignalSpy columns(list, &PLCHistoryList::columnAdded);
    readAll(plc);
    QCOMPARE(list->itemCount(), 5);
    QCOMPARE(aboutToAdd.count(), 2);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(0).at(0).toInt(), 3);
    QCOMPARE(aboutToAdd.at(1).at(0).toInt(), 4);
    // All three known records count as changed, although only one has a new value.
    QCOMPARE(changedSpy.count(), 3);
    QCOMPARE(columns.count(), 0);
    QCOMPARE(list->itemBySignature(2)->values.value(QStringLiteral("H_T_OUT")).toDouble(), 21.5);
    // Compares pointers: the replaced record is still at index 1 and is the item found by its
    // signature.
    QCOMPARE(list->items().at(1), list->itemBySignature(2));
    plc.stopCommunication();
}

void TestHistoryRead::columnsFollowTheLevelAndTheDefinition()
{
    mRig.appendRecords(2);
    {
        PLC plc;
        QVERIFY(mRig.connect(plc, Enums::aut_User));
        readAll(plc);
        const PLCHistoryList* list = plc.historyList();
        QCOMPARE(list->columns(), QStringList({"H_T_OUT", "H_T_FLOW", "H_T_DHW", "H_COMP_HOURS"}));
        QVERIFY(!list->items().at(0)->values.contains(QStringLiteral("H_HP")));
        QCOMPARE(list->columnTitle(QStringLiteral("H_T_FLOW")), QStringLiteral("Teplota výstupní vody"));
        QVERIFY(list->items().at(0)->formatedValues.value(QStringLiteral("H_T_OUT")).endsWith(QStringLiteral("°C")));
        QVERIFY(!list->items().at(0)->formatedValuesNoUnit.value(QStringLiteral("H_T_OUT")).contains(QLatin1Char('C')));
        plc.stopCommunication();
    }

    PLC plc;
    QVERIFY(mRig.connect(plc, Enums::aut_Service));
    PLCHistoryList* list = plc.historyList();
    // Columns discovered in hash order land in definition order, each
    // announced with its place before it is entered.
    QList<QPair<int, QString>> announced;
    QObject::connect(list, &PLCHistoryList::columnAboutToBeAdded, list,
                     [&](int position, const QString& name) {
                         // The column must not be in the list yet: at the third announcement the
                         // list holds two.
                         QCOMPARE(list->columns().size(), announced.size());
                         announced.append({position, name});
                     });
    readAll(plc);
    const QStringList all = {"H_T_OUT", "H_T_FLOW", "H_T_DHW", "H_HP", "H_COMP_HOURS"};
    QCOMPARE(list->columns(), all);
    QCOMPARE(announced.size(), 5);
    // Inserting the names at their announced places, in turn, must rebuild the final order. If
    // H_T_DHW came first at 0 and then H_T_OUT at 0, the replay would hold H_T_OUT before H_T_DHW.
    QStringList replay;
    for (const auto& a : qAsConst(announced))
        replay.insert(a.first, a.second);
    QCOMPARE(replay, all);
    QVERIFY(list->items().at(0)->values.contains(QStringLiteral("H_HP")));
    QCOMPARE(list->columnPosition(QStringLiteral("UNKNOWN")), 0);
    plc.stopCommunication();
}

void TestHistoryRead::retranslate()
{
    mRig.appendRecords(2); // events 1 and 20
    PLC plc;
    QVERIFY(mRig.connect(plc));
    readAll(plc);
    PLCHistoryList* list = plc.historyList();
    QCOMPARE(list->items().at(1)->eventText, QStringLiteral("Odmrazování"));
    QSignalSpy changed(list, &PLCHistoryList::itemChanged);
    // The texts change in the existing items without another reading, and each of the two items
    // reports it once.
    plc.applyLocale(QLocale(QStringLiteral("en")));
    QCOMPARE(list->items().at(0)->eventText, QStringLiteral("Outdoor sensor fault"));
    QCOMPARE(list->items().at(1)->eventText, QStringLiteral("Defrosting"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(list->columnTitle(QStringLiteral("H_T_FLOW")), QStringLiteral("Flow temperature"));
    plc.stopCommunication();
}

void TestHistoryRead::simulatorHistoryFile()
{
    QString error;
    // Fields are signature, event id, time, active, alarm, then any number of values. The comment
    // and the blank line add no record, so two remain.
    QVERIFY(mRig.history.appendFile("# comment\n\n"
                                    "7, 20, 2025-03-30T02:30:00, 1, 0, H_T_OUT=-3.5, H_T_FLOW=35\n"
                                    "8, 2, 2025-03-30T03:10:00, false, true, H_COMP_HOURS=1234\n",
                                    &error));
    QCOMPARE(mRig.history.count(), 2);
    // Each line breaks one rule and is paired with a part of the message expected for it; 70000,
    // for example, does not fit the 16-bit event id.
    const QList<QPair<QByteArray, QString>> bad = {
        {"1, 2, 2025-01-01T00:00:00, 1", "a history line needs"},
        {"0, 2, 2025-01-01T00:00:00, 1, 0", "bad signature"},
        {"1, 70000, 2025-01-01T00:00:00, 1, 0", "bad event id"},
        {"1, 2, yesterday, 1, 0", "bad ISO time"},
        {"1, 2, 2025-01-01T00:00:00, 2, 0", "ACTIVE and ALARM"},
        {"1, 2, 2025-01-01T00:00:00, 1, 0, H_T_OUT", "NAME=VALUE"},
        {"1, 2, 2025-01-01T00:00:00, 1, 0, NOPE=1", "NOPE"},
        {"1, 2, 2025-01-01T00:00:00, 1, 0, Head=1", "no value of the history record"},
    };
    for (const auto& b : bad) {
        QVERIFY2(!mRig.history.appendFile(b.first, &error), b.first.constData());
        QVERIFY2(error.contains(b.second), qPrintable(error));
    }
    // A refused line must leave the history as it was.
    QCOMPARE(mRig.history.count(), 2);

    PLC plc;
    QVERIFY(mRig.connect(plc));
    readAll(plc);
    const PLCHistoryList* list = plc.historyList();
    QCOMPARE(list->itemCount(), 2);
    // 02:30 does not exist in Prague on that day; the controller's clock has it.
    QCOMPARE(list->items().at(0)->time, QDateTime(QDate(2025, 3, 30), QTime(2, 30), Qt::UTC));
    QCOMPARE(list->items().at(0)->eventText, QStringLiteral("Odmrazování"));
    QCOMPARE(list->items().at(1)->values.value(QStringLiteral("H_COMP_HOURS")).toUInt(), 1234u);
    // The second line gives "false, true": not active, but an alarm. Swapped fields would show
    // here.
    QVERIFY(list->items().at(1)->isAlarm);
    QVERIFY(!list->items().at(1)->isActive);
    plc.stopCommunication();
}

// Supplies main and runs the private slots. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestHistoryRead)
#include "tst_historyread.moc"
