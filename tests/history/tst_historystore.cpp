// The stored history of a controller record on a copy of the shipped empty
// database: what a reading stores, reloading under several software versions,
// and deleting.

#include "HistoryDbSupport.h"
#include "HistoryTestSupport.h"
#include "DBMSqlDatabase.h"
#include "DatabaseLocker.h"
#include "DuringWait.h"
#include "EventLoopWait.h"
#include "HistoryLoadGate.h"
#include "LogCapture.h"
#include "PLCDb.h"
#include "PLCHistoryListDb.h"
#include "PLCStrHistory.h"
#include "StallWatchdog.h"
#include "StoreTransaction.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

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
    r.active = true;
    r.alarm = id < 20;
    r.values = values;
    return r;
}

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 12, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readingStoresEveryRecord();
    void twoVersions();
    void missingDefinitionFile();
    void deleteItems_data();
    void deleteItems();
    void deleteRecordOfTwoGroups();
    void deleteFailureKeepsTheList();
    void deletedGroupIsMadeAnew();
    void deleteDuringReading_data();
    void deleteDuringReading();
    void failedStoreEndsTheReading_data();
    void failedStoreEndsTheReading();
    void deleteUnderLock_data();
    void deleteUnderLock();
    void readUnderLock_data();
    void readUnderLock();
    void waitsForALockAfterStoringAtOnce();
    void loadKeepsTheStoredOrder();
    void loadEndedMidway_data();
    void loadEndedMidway();
    void loadWhileAnotherListDeletes();

private:
    void readAll(PLCDb& plc);
    bool connect(PLCDb& plc, Enums::Authorizations level = Enums::aut_User);
    PLCHistoryListDb* list(PLCDb& plc) { return qobject_cast<PLCHistoryListDb*>(plc.historyList()); }
    PLCHistoryListDb* list(PLCDb* plc) { return list(*plc); }
    void write(const QList<PlcSimHistory::Record>& records);
    void storeGenerated(int records, uint* plcId);

    Rig mRig;
    QTemporaryDir mDir;
    DBMSys mModel;
};

void TestHistoryStore::initTestCase()
{
    mRig.start();
    QVERIFY(mDir.isValid());
    registerDatabaseModel(&mModel);
}

void TestHistoryStore::init()
{
    openEmptyDatabase(mDir.path());
    mRig.sim.engine().clearFaults();
    mRig.useVersion(mRig.demo);
    mRig.history.clear();
}

void TestHistoryStore::cleanup()
{
    QVERIFY(!QSqlDatabase::database().rollback());
}

bool TestHistoryStore::connect(PLCDb& plc, Enums::Authorizations level)
{
    const QString password = level == Enums::aut_Service ? kServicePassword : kUserPassword;
    return plc.connectEpsNet(level, password, QStringLiteral("127.0.0.1"), mRig.sim.port(), TimeoutMs, false, true);
}

void TestHistoryStore::readAll(PLCDb& plc)
{
    PLCHistoryList* history = plc.historyList();
    QSignalSpy finished(history, &PLCHistoryList::loadFromPLCFinished);
    QVERIFY(history->loadFromPLC(0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
}

// Connects once, so that the controller is registered, and stores `records`
// generated records for it; `plcId` is its ID, 0 on a failure.
void TestHistoryStore::storeGenerated(int records, uint* plcId)
{
    *plcId = 0;
    PLCDb owner;
    QVERIFY(connect(owner));
    QVERIFY(owner.historyTemplate());
    QString error;
    QVERIFY2(StoredHistory::storeGenerated(mRig.history, owner.dbID(), owner.softwareVersion(),
                                           owner.historyTemplate()->name(), records, kStart, &error),
             qPrintable(error));
    owner.stopCommunication();
    *plcId = owner.dbID();
}

void TestHistoryStore::write(const QList<PlcSimHistory::Record>& records)
{
    for (const PlcSimHistory::Record& r : records) {
        QString error;
        QVERIFY2(mRig.history.append(r, &error), qPrintable(error));
    }
}

void TestHistoryStore::readingStoresEveryRecord()
{
    mRig.appendRecords(5);
    PLCDb plc;
    QVERIFY(connect(plc));
    QCOMPARE(list(plc)->groupId(), 0);
    readAll(plc);

    QCOMPARE(count("PLCStructGroup"), 1);
    QCOMPARE(count("PLCHistory"), 1);
    const int group = list(plc)->groupId();
    QVERIFY(group > 0);
    QCOMPARE(cell("SELECT [group] FROM [PLCHistory]").toInt(), group);
    QCOMPARE(cell("SELECT [PLC] FROM [PLCStructGroup]").toUInt(), plc.dbID());
    QCOMPARE(cell("SELECT [VersionSW] FROM [PLCStructGroup]").toString(), kVersion);
    QCOMPARE(count("PLCStruct", QStringLiteral("[group] = %1").arg(group)), 5);
    QCOMPARE(count("PLCStruct", "[DateTime] IS NULL AND length([Value]) = 300"), 5);
    QCOMPARE(cell("SELECT [Name] FROM [PLCStruct] ORDER BY [ID] LIMIT 1").toString(), QStringLiteral("HIST_1"));
    const QList<int> rows = column("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]");
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list(plc)->items().at(i)->dbId, rows.at(i));
        QCOMPARE(list(plc)->items().at(i)->dbIds, QList<int>({rows.at(i)}));
    }

    // Read again after two more records: the five rows are updated in place.
    mRig.appendRecords(2);
    readAll(plc);
    QCOMPARE(count("PLCStructGroup"), 1);
    QCOMPARE(count("PLCHistory"), 1);
    const QList<int> after = column("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]");
    QCOMPARE(after.size(), 7);
    QCOMPARE(after.mid(0, 5), rows);
    QCOMPARE(list(plc)->itemCount(), 7);
    QCOMPARE(list(plc)->items().at(0)->dbIds, QList<int>({rows.at(0)}));

    // Reconnecting lists the stored history before anything is read.
    plc.stopCommunication();
    PLCDb again;
    QVERIFY(connect(again));
    QCOMPARE(list(again)->itemCount(), 7);
    QCOMPARE(list(again)->groupId(), group);
    QCOMPARE(list(again)->items().at(6)->signature, 7u);
    QCOMPARE(list(again)->items().at(6)->dbId, after.at(6));
    again.stopCommunication();
}

void TestHistoryStore::twoVersions()
{
    write({record(1, 20, at(1, 10)), record(2, 1, at(1, 11), {{"H_T_FLOW", "30.5"}})});
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        readAll(plc);
        QCOMPARE(list(plc)->items().at(0)->eventText, QStringLiteral("Odmrazování"));
        plc.stopCommunication();
    }

    // The controller gets new software; its old records are gone, new ones
    // carry one more value.
    mRig.useVersion(mRig.other);
    mRig.history.clear();
    write({record(3, 20, at(2, 10), {{"H_T_RET", "27.5"}}), record(4, 2, at(2, 11))});
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        QCOMPARE(list(plc)->itemCount(), 2); // the stored ones, decoded with their file
        readAll(plc);
        QCOMPARE(count("PLCStructGroup"), 2);
        QCOMPARE(count("PLCHistory"), 2);
        plc.stopCommunication();
    }

    PLCDb plc;
    QVERIFY(connect(plc));
    PLCHistoryListDb* history = list(plc);
    QCOMPARE(history->itemCount(), 4);
    const QStringList columns = {"H_T_OUT", "H_T_FLOW", "H_T_RET", "H_T_DHW", "H_COMP_HOURS"};
    QCOMPARE(history->columns(), columns);
    const PLCHistoryItem* old = history->itemBySignature(1);
    const PLCHistoryItem* fresh = history->itemBySignature(3);
    QCOMPARE(old->softwareVersion, kVersion);
    QCOMPARE(old->eventText, QStringLiteral("Odmrazování"));
    QVERIFY(!old->values.contains(QStringLiteral("H_T_RET")));
    QCOMPARE(history->itemBySignature(2)->values.value(QStringLiteral("H_T_FLOW")).toDouble(), 30.5);
    QCOMPARE(fresh->softwareVersion, kOtherVersion);
    QCOMPARE(fresh->eventText, QStringLiteral("Odtávání"));
    QCOMPARE(fresh->values.value(QStringLiteral("H_T_RET")).toDouble(), 27.5);
    QCOMPARE(history->groupId(),
             cell(QStringLiteral("SELECT [ID] FROM [PLCStructGroup] WHERE [VersionSW] = '%1'").arg(kOtherVersion))
                 .toInt());
    QVERIFY(history->versionPLC(kVersion));
    QVERIFY(history->versionPLC(kOtherVersion));

    // Each version's texts follow the language.
    plc.applyLocale(QLocale(QStringLiteral("en")));
    QCOMPARE(old->eventText, QStringLiteral("Defrosting"));
    QCOMPARE(fresh->eventText, QStringLiteral("De-icing"));
    QCOMPARE(history->columnTitle(QStringLiteral("H_T_RET")), QStringLiteral("Return temperature"));
    plc.stopCommunication();
}

void TestHistoryStore::missingDefinitionFile()
{
    mRig.appendRecords(1);
    uint id = 0;
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        readAll(plc);
        id = plc.dbID();
        plc.stopCommunication();
    }
    QVERIFY(exec(QStringLiteral("UPDATE [PLCStructGroup] SET [VersionSW] = '09.09.09'")));
    LogCapture log;
    PLCDb plc;
    QVERIFY(!plc.loadFromDb(int(id)));
    QCOMPARE(plc.lastError(), 6);
    QVERIFY(log.contains(QStringLiteral("No definition file decodes the history stored under version 09.09.09.")));

    PLCDb connected;
    QVERIFY(!connect(connected));
    QCOMPARE(connected.lastError(), 6);
    connected.stopCommunication();
}

void TestHistoryStore::deleteItems_data()
{
    QTest::addColumn<QDateTime>("before");
    QTest::addColumn<QList<uint>>("left"); // signatures

    QTest::newRow("invalid: everything") << QDateTime() << QList<uint>();
    // Item times are wall-clock readings: 10:30 lies between the 10:00 and
    // the 11:00 record whatever the local offset.
    QTest::newRow("between items") << at(1, 10, 30) << QList<uint>({2, 3});
    QTest::newRow("before all") << at(1, 9) << QList<uint>({1, 2, 3});
}

void TestHistoryStore::deleteItems()
{
    QFETCH(QDateTime, before);
    QFETCH(QList<uint>, left);

    write({record(1, 20, at(1, 10)), record(2, 1, at(1, 11)), record(3, 2, at(1, 12))});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDb* history = list(plc);
    const int group = history->groupId();
    // An empty history group of another controller goes in any case.
    QVERIFY(exec("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (999, '01.00.00')"));
    const int stray = cell("SELECT max([ID]) FROM [PLCStructGroup]").toInt();
    QVERIFY(exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(stray)));
    // A backup's group is no history group and stays.
    QVERIFY(exec("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (999, '01.00.00')"));
    const int backup = cell("SELECT max([ID]) FROM [PLCStructGroup]").toInt();
    QVERIFY(exec(QStringLiteral("INSERT INTO [PLCBackup] ([group]) VALUES (%1)").arg(backup)));

    QList<int> order; // +index: about to be removed, -index - 1: removed
    QObject::connect(history, &PLCHistoryList::itemAboutToBeRemoved, this, [&](int i) {
        QCOMPARE(history->itemCount(), 3 - order.size() / 2);
        order.append(i);
    });
    QObject::connect(history, &PLCHistoryList::itemRemoved, this, [&](int i) {
        QCOMPARE(history->itemCount(), 3 - (order.size() + 1) / 2);
        order.append(-i - 1);
    });
    QVERIFY(history->deleteItems(before));

    QList<uint> signatures;
    for (const PLCHistoryItem* item : history->items())
        signatures.append(item->signature);
    QCOMPARE(signatures, left);
    QList<int> expected;
    for (int k = 0; k < 3 - left.size(); ++k)
        expected << 0 << -1;
    QCOMPARE(order, expected);
    QCOMPARE(count("PLCStruct"), left.size());
    QCOMPARE(count("PLCStructGroup", QStringLiteral("[ID] = %1").arg(stray)), 0);
    QCOMPARE(count("PLCHistory", QStringLiteral("[group] = %1").arg(stray)), 0);
    QCOMPARE(count("PLCStructGroup", QStringLiteral("[ID] = %1").arg(backup)), 1);
    if (left.isEmpty()) {
        QCOMPARE(history->groupId(), 0);
        QCOMPARE(count("PLCStructGroup", QStringLiteral("[ID] = %1").arg(group)), 0);
        QCOMPARE(count("PLCHistory"), 0);
    } else {
        QCOMPARE(history->groupId(), group);
        QCOMPARE(count("PLCHistory"), 1);
    }
    plc.stopCommunication();
}

void TestHistoryStore::deleteRecordOfTwoGroups()
{
    // Record 1 is read under both versions: one item, two rows.
    write({record(1, 20, at(1, 10))});
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        readAll(plc);
        plc.stopCommunication();
    }
    mRig.useVersion(mRig.other);
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    QCOMPARE(count("PLCStruct"), 2);
    QCOMPARE(list(plc)->itemCount(), 1);
    QCOMPARE(list(plc)->items().at(0)->dbIds.size(), 2);

    QVERIFY(list(plc)->deleteItems(QDateTime()));
    QCOMPARE(count("PLCStruct"), 0);
    QCOMPARE(count("PLCStructGroup"), 0);
    QCOMPARE(count("PLCHistory"), 0);
    plc.stopCommunication();

    // Not back after reconnecting (and nothing read yet).
    PLCDb again;
    QVERIFY(connect(again));
    QCOMPARE(list(again)->itemCount(), 0);
    again.stopCommunication();
}

void TestHistoryStore::deleteFailureKeepsTheList()
{
    write({record(1, 20, at(1, 10)), record(2, 1, at(1, 11))});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    QVERIFY(exec("CREATE TRIGGER [keep] BEFORE DELETE ON [PLCStruct] BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    PLCHistoryListDb* history = list(plc);
    QSignalSpy removed(history, &PLCHistoryList::itemAboutToBeRemoved);
    LogCapture log;
    QVERIFY(!history->deleteItems(QDateTime()));
    QCOMPARE(plc.lastError(), 7);
    QCOMPARE(log.errors().size(), 1);
    QVERIFY(log.errors().first().contains(QStringLiteral("kept")));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(history->itemCount(), 2);
    QCOMPARE(count("PLCStruct"), 2);
    QCOMPARE(count("PLCStructGroup"), 1);
    QVERIFY(exec("DROP TRIGGER [keep]"));
    plc.stopCommunication();
}

void TestHistoryStore::deletedGroupIsMadeAnew()
{
    // The old version's record is newer than the current version's one, so
    // a cut between them empties the current group while an item remains.
    write({record(1, 20, at(5, 10))});
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        readAll(plc);
        plc.stopCommunication();
    }
    mRig.useVersion(mRig.other);
    mRig.history.clear();
    write({record(2, 1, at(1, 10))});
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDb* history = list(plc);
    QCOMPARE(history->itemCount(), 2);
    const int current = history->groupId();
    QVERIFY(history->deleteItems(at(3, 0)));
    QCOMPARE(history->itemCount(), 1);
    QCOMPARE(count("PLCStructGroup", QStringLiteral("[ID] = %1").arg(current)), 0);

    // The next records go into a new group of the current version (record 2
    // is still on the controller and comes back).
    write({record(3, 2, at(6, 10))});
    readAll(plc);
    QCOMPARE(history->itemCount(), 3);
    QVERIFY(history->groupId() != current);
    QCOMPARE(count("PLCStruct", "[group] NOT IN (SELECT [ID] FROM [PLCStructGroup])"), 0);
    QCOMPARE(count("PLCStructGroup", QStringLiteral("[VersionSW] = '%1'").arg(kOtherVersion)), 1);
    QCOMPARE(count("PLCHistory"), 2);
    QCOMPARE(count("PLCStruct"), 3);
    plc.stopCommunication();
}

enum class Deleter { ThisList, AnotherList, AnotherProgram, AnotherProgramRowsOnly };
Q_DECLARE_METATYPE(Deleter)

void TestHistoryStore::deleteDuringReading_data()
{
    QTest::addColumn<Deleter>("deleter");
    QTest::newRow("this list") << Deleter::ThisList;
    QTest::newRow("another list of the controller") << Deleter::AnotherList;
    QTest::newRow("another program") << Deleter::AnotherProgram;
    QTest::newRow("another program, the rows only") << Deleter::AnotherProgramRowsOnly;
}

// The stored history is deleted while the history is read, once ten records
// are in: the records read after it go into a group that exists, each once;
// read again, every record replaces its own row.
void TestHistoryStore::deleteDuringReading()
{
    QFETCH(Deleter, deleter);
    constexpr int Records = 30;
    mRig.appendRecords(Records);
    PLCDb plc;
    QVERIFY(connect(plc));
    PLCHistoryListDb* history = list(plc);
    // What reads records already stored (another list, another program)
    // has them before the reading starts.
    readAll(plc);
    QCOMPARE(count("PLCStruct"), Records);
    const int firstGroup = history->groupId();

    PLCDb other;
    QVERIFY(other.loadFromDb(int(plc.dbID())));
    QCOMPARE(list(&other)->itemCount(), Records);
    const QString file = QSqlDatabase::database().databaseName();
    // The controller does not answer the first read of record 10: the
    // reading asks again after its timeout, and the deletion is done well
    // before.
    quint8 reg = 0;
    quint16 offset = 0;
    QVERIFY(mRig.history.recordAddress(10, &reg, &offset));
    mRig.sim.engine().addReadFault(PlcSimFault::NoAnswer, reg, quint16(offset + 10));
    bool deleted = false;
    bool deletionDone = false;
    QSet<uint> after; // the records taken once the deletion was done
    QObject scope;
    const auto taken = [&](int index) {
        if (deletionDone)
            after.insert(history->items().at(index)->signature);
    };
    QObject::connect(history, &PLCHistoryList::itemAdded, &scope, taken);
    QObject::connect(history, &PLCHistoryList::itemChanged, &scope, taken);
    QObject::connect(history, &PLCHistoryList::itemChanged, &scope, [&](int index) {
        if (index != 9 || deleted)
            return;
        deleted = true;
        // Once the record is in, while the next one is read.
        QTimer::singleShot(0, &scope, [&] {
            const auto done = qScopeGuard([&] { deletionDone = true; });
            switch (deleter) {
            case Deleter::ThisList:
                QVERIFY(history->deleteItems(QDateTime()));
                break;
            case Deleter::AnotherList:
                QVERIFY(list(&other)->deleteItems(QDateTime()));
                break;
            case Deleter::AnotherProgram:
            case Deleter::AnotherProgramRowsOnly: {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("program"));
                db.setDatabaseName(file);
                QVERIFY(db.open());
                QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStruct]"), db));
                if (deleter == Deleter::AnotherProgram) {
                    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCHistory]"), db));
                    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStructGroup]"), db));
                }
                db.close();
                break;
            }
            }
        });
    });
    readAll(plc);
    QVERIFY(deleted);
    QSqlDatabase::removeDatabase(QStringLiteral("program"));

    // No row in a group that does not exist, no history group without its
    // group, each record's row once.
    const auto consistent = [&] {
        QCOMPARE(count("PLCStruct", "[group] NOT IN (SELECT [ID] FROM [PLCStructGroup])"), 0);
        QCOMPARE(count("PLCHistory", "[group] NOT IN (SELECT [ID] FROM [PLCStructGroup])"), 0);
        QCOMPARE(cell("SELECT count(*) FROM (SELECT [Name] FROM [PLCStruct] GROUP BY [group], [Name] "
                      "HAVING count(*) > 1)")
                     .toInt(),
                 0);
        // Records taken after the deletion have their rows (another program
        // does not tell the list what it deleted).
        for (const PLCHistoryItem* item : history->items()) {
            if (after.contains(item->signature))
                QCOMPARE(count("PLCStruct", QStringLiteral("[ID] = %1").arg(item->dbId)), 1);
        }
    };
    consistent();
    // Record 11 on were read after the deletion and stored again.
    for (uint signature = 11; signature <= uint(Records); ++signature)
        QVERIFY2(after.contains(signature), qPrintable(QString::number(signature)));
    const int stored = count("PLCStruct");
    QVERIFY2(stored >= after.size(), qPrintable(QString::number(stored)));
    if (deleter == Deleter::AnotherProgram)
        QVERIFY(history->groupId() != firstGroup);
    if (deleter == Deleter::AnotherProgramRowsOnly)
        QCOMPARE(history->groupId(), firstGroup);

    // Read again: each record replaces its row; the deleted ones come back.
    const QList<int> rows = column("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]");
    readAll(plc);
    consistent();
    QCOMPARE(count("PLCStruct", QStringLiteral("[group] = %1").arg(history->groupId())), Records);
    const QList<int> rowsAfter = column("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]");
    for (int id : rows)
        QVERIFY2(rowsAfter.contains(id), qPrintable(QString::number(id)));
    plc.stopCommunication();
}

// A record that cannot be stored ends the reading at once, reported with the
// store's error: it is neither listed nor stored, and no later record is.
void TestHistoryStore::failedStoreEndsTheReading_data()
{
    QTest::addColumn<QString>("refused"); // the refused record's name; empty: the database is locked
    QTest::addColumn<int>("fault");       // a COMMIT fails with this SQLite code (13: the disk is full)
    QTest::addColumn<int>("stored");      // records stored before it
    QTest::addColumn<QString>("reason");  // what the log names
    QTest::newRow("locked from the start") << QString() << 0 << 0 << QStringLiteral("database is locked");
    QTest::newRow("third record refused") << QStringLiteral("HIST_3") << 0 << 2 << QStringLiteral("refused");
    QTest::newRow("disk full") << QStringLiteral("-") << 13 << 0 << QStringLiteral("database or disk is full");
}

void TestHistoryStore::failedStoreEndsTheReading()
{
    QFETCH(QString, refused);
    QFETCH(int, fault);
    QFETCH(int, stored);
    QFETCH(QString, reason);
    mRig.appendRecords(5);
    PLCDb plc;
    QVERIFY(connect(plc));
    // The storing connection waits for a lock a short while only.
    const int busyTimeout = DBMSqlDatabase::busyTimeout();
    DBMSqlDatabase::setBusyTimeout(300);
    const auto restoreTimeout = qScopeGuard([busyTimeout] { DBMSqlDatabase::setBusyTimeout(busyTimeout); });
    const QString lockName = QStringLiteral("historyLocker");
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
        locker.setDatabaseName(QSqlDatabase::database().databaseName());
        QVERIFY(locker.open());
        if (refused.isEmpty())
            QVERIFY(exec("BEGIN EXCLUSIVE", locker));
        else if (fault)
            StoreTransaction::setCommitFault(fault);
        else
            QVERIFY(exec(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [PLCStruct] WHEN NEW.[Name] = '%1' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(refused)));

        PLCHistoryList* history = plc.historyList();
        QSignalSpy failed(history, &PLCHistoryList::loadFromPLCFailed);
        QSignalSpy finished(history, &PLCHistoryList::loadFromPLCFinished);
        LogCapture log;
        plc.setLastError(0);
        QVERIFY(history->loadFromPLC(0));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toInt(), stored);
        QCOMPARE(plc.lastError(), 7);
        QVERIFY(!history->isLoading());
        QCOMPARE(history->loadFromPLCPos(), 0);
        QVERIFY(!log.errors().isEmpty());
        // The log names the database's own reason.
        QVERIFY2(log.errors().first().contains(reason), qPrintable(log.errors().join(QLatin1Char('\n'))));
        StoreTransaction::setCommitFault(0);
        // Nothing comes after the refused record, in the list or the store.
        QTest::qWait(300);
        if (refused.isEmpty())
            QVERIFY(exec("ROLLBACK", locker));
        QCOMPARE(history->itemCount(), stored);
        QCOMPARE(count("PLCStruct"), stored);
        for (int i = 0; i < stored; ++i)
            QCOMPARE(history->items().at(i)->signature, uint(i + 1));
        locker.close();
    }
    QSqlDatabase::removeDatabase(lockName);
    if (!refused.isEmpty() && !fault)
        QVERIFY(exec("DROP TRIGGER [refuse]"));

    // Read again with the store working: every record is there once.
    readAll(plc);
    QCOMPARE(list(plc)->itemCount(), 5);
    QCOMPARE(count("PLCStruct"), 5);
    plc.stopCommunication();
}

void TestHistoryStore::deleteUnderLock_data()
{
    QTest::addColumn<int>("lockMs"); // how long another program holds the database; 0: past the deletion
    QTest::newRow("lock shorter than the busy timeout") << StallWatchdog::LeastHeldMs;
    QTest::newRow("lock outlasting the busy timeout") << 0;
}

// Another program holds the database while everything is deleted: the
// thread goes on serving events, the deletion completes after the lock or
// fails with the lock named in the log, and a reading of the controller
// started meanwhile waits for it and loses nothing.
void TestHistoryStore::deleteUnderLock()
{
    QFETCH(int, lockMs);
    const bool completes = lockMs > 0;
    mRig.appendRecords(6);
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    PLCHistoryListDb* history = list(plc);
    QCOMPARE(history->itemCount(), 6);

    const int busyTimeout = DBMSqlDatabase::busyTimeout();
    // A thread held for the lock shows far beyond the watchdog's limit.
    const int busyMs = StallWatchdog::LeastHeldMs + 1000;
    DBMSqlDatabase::setBusyTimeout(busyMs);
    DatabaseLocker locker(QSqlDatabase::database().databaseName());
    QVERIFY(locker.locked());
    // A precise timer: a coarse one of seconds may end the lock early.
    QElapsedTimer sinceLocked;
    sinceLocked.start();
    if (completes)
        QTimer::singleShot(lockMs, Qt::PreciseTimer, [&locker] { locker.release(); });
    QElapsedTimer clock;
    qint64 servedAfterMs = -1;
    QTimer::singleShot(0, [&] { servedAfterMs = clock.elapsed(); });
    bool readingStarted = false;
    DuringWait startReading([&] { readingStarted = history->loadFromPLC(0); });
    StallWatchdog watchdog;
    LogCapture log;
    plc.setLastError(0);
    clock.start();
    const bool deleted = history->deleteItems(QDateTime());
    const qint64 tookMs = clock.elapsed();
    const qint64 lockedMs = sinceLocked.elapsed();
    const qint64 longestStallMs = watchdog.longestMs();
    DBMSqlDatabase::setBusyTimeout(busyTimeout);
    // No record was listed or stored while the deletion ran.
    const int itemsAfter = history->itemCount();
    locker.release();
    const qint64 rowsAfter = count("PLCStruct");

    QCOMPARE(deleted, completes);
    const qint64 limitMs = StallWatchdog::limitFor(StallWatchdog::LeastHeldMs);
    QVERIFY2(servedAfterMs >= 0 && servedAfterMs < limitMs, qPrintable(QString::number(servedAfterMs)));
    QVERIFY2(longestStallMs < limitMs, qPrintable(QString::number(longestStallMs)));
    // The deletion waited for the lock's end, or the whole busy timeout.
    QVERIFY2(completes ? lockedMs >= lockMs - 50 : tookMs >= busyMs - 50,
             qPrintable(QStringLiteral("%1 ms, %2 ms since the lock").arg(tookMs).arg(lockedMs)));
    QVERIFY(readingStarted);
    if (completes) {
        QCOMPARE(itemsAfter, 0);
        QCOMPARE(rowsAfter, 0);
        QCOMPARE(count("PLCStructGroup"), 0);
    } else {
        QCOMPARE(itemsAfter, 6);
        QCOMPARE(rowsAfter, 6);
        QCOMPARE(plc.lastError(), 7);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors().first().contains(QStringLiteral("database is locked")), qPrintable(log.errors().first()));
    }

    // The reading goes on once the deletion has returned: every record is
    // listed and stored once.
    QTRY_VERIFY_WITH_TIMEOUT(!history->isLoading(), ReadWatchdogMs);
    QCOMPARE(history->itemCount(), 6);
    QCOMPARE(count("PLCStruct"), 6);
    plc.stopCommunication();
}

enum class DuringLock { Nothing, Offline, ListGone, Shutdown };
Q_DECLARE_METATYPE(DuringLock)

void TestHistoryStore::readUnderLock_data()
{
    QTest::addColumn<int>("lockMs");         // how long the lock holds; 0: past the busy timeout
    QTest::addColumn<int>("busyTimeoutMs");  // of the storing connection
    QTest::addColumn<DuringLock>("during");  // what happens while the store waits
    QTest::addColumn<int>("stored");         // records in the list and the store at the end
    QTest::addColumn<bool>("fails");         // the reading ends with loadFromPLCFailed (record 2)
    // A thread held for the lock or the busy timeout shows far beyond the
    // watchdog's limit.
    const int shortLock = StallWatchdog::LeastHeldMs;
    const int busy = shortLock + 1000;
    QTest::newRow("lock shorter than the busy timeout") << shortLock << busy << DuringLock::Nothing << 6 << false;
    QTest::newRow("lock outlasting the busy timeout") << 0 << busy << DuringLock::Nothing << 2 << true;
    QTest::newRow("off-line, short lock") << shortLock << busy << DuringLock::Offline << 3 << false;
    QTest::newRow("off-line, long lock") << 0 << busy << DuringLock::Offline << 2 << true;
    QTest::newRow("list gone, short lock") << shortLock << busy << DuringLock::ListGone << 3 << false;
    QTest::newRow("list gone, long lock") << 0 << busy << DuringLock::ListGone << 2 << false;
    // A shutdown does not wait out the (long) busy timeout.
    QTest::newRow("shutdown, long lock") << 0 << 60000 << DuringLock::Shutdown << 2 << true;
}

// Another program takes the database while the history is read, after the
// second record: the thread goes on serving events while the third record's
// store waits; the reading goes on once the lock ends, or ends at the busy
// timeout with that record's failure. The list and the store agree, whatever
// happens during the wait: the controller going off-line ends the reading
// after the record, a list that goes leaves at most that record's row, a
// shutdown ends the wait at once.
void TestHistoryStore::readUnderLock()
{
    QFETCH(int, lockMs);
    QFETCH(int, busyTimeoutMs);
    QFETCH(DuringLock, during);
    QFETCH(int, stored);
    QFETCH(bool, fails);
    mRig.appendRecords(6);
    PLCDb plc;
    QVERIFY(connect(plc));
    const int busyTimeout = DBMSqlDatabase::busyTimeout();
    DBMSqlDatabase::setBusyTimeout(busyTimeoutMs);
    const auto restore = qScopeGuard([busyTimeout] {
        DBMSqlDatabase::setBusyTimeout(busyTimeout);
        EventLoopWait::resetShutdown();
    });

    QPointer<PLCHistoryList> history = plc.historyList();
    QSignalSpy failed(history.data(), &PLCHistoryList::loadFromPLCFailed);
    QSignalSpy finished(history.data(), &PLCHistoryList::loadFromPLCFinished);
    // Once the second record is in, the lock is taken, and the action runs
    // in the wait of the third record's store.
    std::unique_ptr<DatabaseLocker> locker;
    std::unique_ptr<DuringWait> act;
    bool acted = false;
    // What the test sets up lives no longer than the test.
    QObject scope;
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&locker] { locker->release(); });
    QObject::connect(history.data(), &PLCHistoryList::itemAdded, &scope, [&](int index) {
        if (index != 1 || locker)
            return;
        locker = std::make_unique<DatabaseLocker>(QSqlDatabase::database().databaseName());
        QVERIFY(locker->locked());
        act = std::make_unique<DuringWait>([&] {
            acted = true;
            switch (during) {
            case DuringLock::Nothing:
                break;
            case DuringLock::Offline:
                plc.stopCommunication();
                break;
            case DuringLock::ListGone:
                plc.clear();
                break;
            case DuringLock::Shutdown:
                EventLoopWait::requestShutdown();
                break;
            }
        });
        if (lockMs > 0)
            release.start(lockMs);
    });
    StallWatchdog watchdog;
    LogCapture log;
    plc.setLastError(0);
    QVERIFY(history->loadFromPLC(0));
    if (during == DuringLock::ListGone) {
        QTRY_VERIFY_WITH_TIMEOUT(!history, ReadWatchdogMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
    }
    const qint64 longestStallMs = watchdog.longestMs();
    if (locker)
        locker->release();

    // The thread served its events while the store waited.
    QVERIFY(acted);
    QVERIFY2(longestStallMs < StallWatchdog::limitFor(StallWatchdog::LeastHeldMs),
             qPrintable(QString::number(longestStallMs)));
    QCOMPARE(count("PLCStruct"), stored);
    if (history) {
        QCOMPARE(history->itemCount(), stored);
        QCOMPARE(failed.count(), fails ? 1 : 0);
        if (fails)
            QCOMPARE(failed.first().first().toInt(), 2);
        QVERIFY(!history->isLoading());
        for (const PLCHistoryItem* item : history->items())
            QVERIFY(item->dbId > 0);
        QCOMPARE(plc.lastError(), fails ? 7 : 0);
    }
    if (fails && during != DuringLock::Shutdown) {
        QVERIFY(!log.errors().isEmpty());
        QVERIFY2(log.errors().first().contains(QStringLiteral("database is locked")),
                 qPrintable(log.errors().join(QLatin1Char('\n'))));
    } else {
        QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(QLatin1Char('\n'))));
    }

    // Nothing came after the end: the store holds what the list held.
    QTest::qWait(200);
    QCOMPARE(count("PLCStruct"), stored);
    plc.stopCommunication();
}

// A record stored at once gives up at once on a lock of another program;
// the connection waits for a lock again afterwards: a later write of this
// thread under a short lock goes through once the lock ends.
void TestHistoryStore::waitsForALockAfterStoringAtOnce()
{
    mRig.appendRecords(2);
    PLCDb plc;
    QVERIFY(connect(plc));
    readAll(plc);
    QCOMPARE(list(plc)->itemCount(), 2);
    QCOMPARE(count("PLCStruct"), 2);

    // The lock's holder runs on a thread of its own, so that it ends while
    // this thread waits in the write.
    constexpr int LockMs = 400;
    const QString file = QSqlDatabase::database().databaseName();
    QSemaphore taken;
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        DatabaseLocker locker(file, QStringLiteral("holder"));
        locked = locker.locked();
        taken.release();
        QThread::msleep(LockMs);
    });
    const bool holding = taken.tryAcquire(1, 10000);
    QElapsedTimer clock;
    clock.start();
    QSqlQuery write(QSqlDatabase::database());
    const bool written = write.exec(QStringLiteral("CREATE TABLE waited (v INTEGER)"));
    const qint64 waitedMs = clock.elapsed();
    holder.join();
    QVERIFY(holding && locked);
    QVERIFY2(written, qPrintable(write.lastError().text()));
    // It did wait for the lock.
    QVERIFY2(waitedMs >= LockMs / 4, qPrintable(QString::number(waitedMs)));
    plc.stopCommunication();
}

// The stored history as the list shows it after a load: the controller's
// history groups in the order of their ids, each group's rows in the order
// of theirs, a record stored in several groups listed once with the fields
// and the row of the group read last; decoded here the plain way, one row
// after another, for each version with a definition file of its own.
void TestHistoryStore::loadKeepsTheStoredOrder()
{
    // Both versions' definition files come to the local cache with a
    // connection; the register row keeps the demo's version.
    mRig.useVersion(mRig.other);
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        plc.stopCommunication();
    }
    mRig.useVersion(mRig.demo);
    uint plcId = 0;
    QString recordName;
    {
        PLCDb plc;
        QVERIFY(connect(plc));
        QVERIFY(plc.historyTemplate());
        plcId = plc.dbID();
        recordName = plc.historyTemplate()->name();
        plc.stopCommunication();
    }

    // Groups in id order: demo, other, demo without rows, demo. The rows of
    // the first two alternate, more than a slice of them each; records 300
    // to 599 are in both, records 0 to 99 in the last group too.
    const auto encoded = [this](int from, int to) {
        QList<QByteArray> bytes;
        for (int i = from; i < to; ++i) {
            QString error;
            bytes << mRig.history.encode(mRig.history.generatedRecord(i, kStart), &error);
            if (bytes.last().isEmpty())
                qWarning("%s", qPrintable(error));
        }
        return bytes;
    };
    const QList<QByteArray> demoRecords = encoded(0, 600);
    mRig.useVersion(mRig.other);
    const QList<QByteArray> otherRecords = encoded(300, 900);
    mRig.useVersion(mRig.demo);
    QSqlQuery q(QSqlDatabase::database());
    QList<int> groups;
    for (const QString& version : {kVersion, kOtherVersion, kVersion, kVersion}) {
        QVERIFY(q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                           .arg(plcId)
                           .arg(version)));
        groups << q.lastInsertId().toInt();
        QVERIFY(q.exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(groups.last())));
    }
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES (?, ?, "
                                     "NULL, ?)")));
    const auto insert = [&](int group, int number, const QByteArray& bytes) {
        q.addBindValue(group);
        q.addBindValue(QStringLiteral("%1_%2").arg(recordName).arg(number + 1));
        q.addBindValue(bytes);
        return q.exec();
    };
    for (int i = 0; i < 600; ++i) {
        QVERIFY(!demoRecords.at(i).isEmpty() && !otherRecords.at(i).isEmpty());
        QVERIFY(insert(groups.at(0), i, demoRecords.at(i)));
        QVERIFY(insert(groups.at(1), i + 300, otherRecords.at(i)));
    }
    for (int i = 0; i < 100; ++i)
        QVERIFY(insert(groups.at(3), i, demoRecords.at(i)));

    PLCDb plc;
    QVERIFY(plc.loadFromDb(int(plcId)));
    PLCHistoryListDb* loaded = list(plc);
    QCOMPARE(loaded->groupId(), groups.at(3));

    PLCHistoryList expected(&plc);
    std::map<QString, std::unique_ptr<PLC>> decoders;
    QSqlQuery stored(QSqlDatabase::database());
    QVERIFY(stored.exec(QStringLiteral("SELECT g.[ID], g.[VersionSW] FROM [PLCHistory] h INNER JOIN [PLCStructGroup] g "
                                       "ON h.[group] = g.[ID] WHERE g.[PLC] = %1 ORDER BY g.[ID]")
                            .arg(plcId)));
    while (stored.next()) {
        const QString version = stored.value(1).toString();
        std::unique_ptr<PLC>& decoder = decoders[version];
        if (!decoder) {
            decoder = std::make_unique<PLC>();
            decoder->setSerialNumber(plc.serialNumber());
            decoder->setAuthorization(plc.authorization());
            decoder->setLocale(plc.locale());
            QVERIFY(decoder->openOffline(plc.deviceType(), version));
        }
        PLCStrHistory* record = decoder->historyTemplate();
        QVERIFY(record);
        QSqlQuery rows(QSqlDatabase::database());
        QVERIFY(rows.exec(QStringLiteral("SELECT [ID], [Value] FROM [PLCStruct] WHERE [group] = %1 ORDER BY [ID]")
                              .arg(stored.value(0).toInt())));
        while (rows.next()) {
            record->setData(rows.value(1).toByteArray(), false);
            QVERIFY(expected.addItem(record, rows.value(0).toInt()));
        }
    }

    QCOMPARE(expected.itemCount(), 900);
    QCOMPARE(loaded->itemCount(), expected.itemCount());
    QCOMPARE(loaded->columns(), expected.columns());
    for (int i = 0; i < expected.itemCount(); ++i) {
        const PLCHistoryItem* a = loaded->items().at(i);
        const PLCHistoryItem* b = expected.items().at(i);
        QCOMPARE(a->signature, b->signature);
        QCOMPARE(a->softwareVersion, b->softwareVersion);
        QCOMPARE(a->time, b->time);
        QCOMPARE(a->id, b->id);
        QCOMPARE(a->eventText, b->eventText);
        QCOMPARE(a->isActive, b->isActive);
        QCOMPARE(a->isAlarm, b->isAlarm);
        QCOMPARE(a->dbId, b->dbId);
        QCOMPARE(a->dbIds, b->dbIds);
        QCOMPARE(a->values, b->values);
        QCOMPARE(a->formatedValues, b->formatedValues);
        QCOMPARE(a->formatedValuesNoUnit, b->formatedValuesNoUnit);
    }
    // Records of both the first two groups went the second group's way.
    const PLCHistoryItem* shared = loaded->itemBySignature(301);
    QVERIFY(shared);
    QCOMPARE(shared->softwareVersion, kOtherVersion);
    QCOMPARE(shared->dbIds.size(), 2);
    QCOMPARE(loaded->itemBySignature(1)->dbIds.size(), 2);
}

enum class LoadStep { Query, Decoding };
enum class LoadEnd { ListGone, ControllerGone, Shutdown };
Q_DECLARE_METATYPE(LoadStep)
Q_DECLARE_METATYPE(LoadEnd)

void TestHistoryStore::loadEndedMidway_data()
{
    QTest::addColumn<LoadStep>("step");
    QTest::addColumn<LoadEnd>("end");
    QTest::addColumn<bool>("connecting"); // else opened from the register
    QTest::newRow("query, list gone, open") << LoadStep::Query << LoadEnd::ListGone << false;
    QTest::newRow("query, controller gone, connect") << LoadStep::Query << LoadEnd::ControllerGone << true;
    QTest::newRow("query, shutdown, connect") << LoadStep::Query << LoadEnd::Shutdown << true;
    QTest::newRow("query, shutdown, open") << LoadStep::Query << LoadEnd::Shutdown << false;
    QTest::newRow("decoding, list gone, connect") << LoadStep::Decoding << LoadEnd::ListGone << true;
    QTest::newRow("decoding, controller gone, open") << LoadStep::Decoding << LoadEnd::ControllerGone << false;
    QTest::newRow("decoding, shutdown, connect") << LoadStep::Decoding << LoadEnd::Shutdown << true;
    QTest::newRow("decoding, shutdown, open") << LoadStep::Decoding << LoadEnd::Shutdown << false;
}

// A large stored history whose load is ended while its rows are selected
// (held there by a gate) or decoded: the list goes (its controller cleared),
// the controller goes (as with its tab), or the program shuts down. The
// thread served its events throughout; nothing crashes; the load and a
// connect fail, and a list still there holds only what was decoded before.
void TestHistoryStore::loadEndedMidway()
{
    QFETCH(LoadStep, step);
    QFETCH(LoadEnd, end);
    QFETCH(bool, connecting);
    // The decoding serves events every few tens of milliseconds: enough rows
    // that it spans several of those turns however fast it runs.
    const int Records = step == LoadStep::Decoding ? 10000 : 2000;
    uint plcId = 0;
    storeGenerated(Records, &plcId);
    QVERIFY(plcId != 0);
    const auto reset = qScopeGuard([] { EventLoopWait::resetShutdown(); });

    QPointer<PLCDb> plc = new PLCDb;
    QPointer<PLCHistoryList> history;
    bool acted = false;
    const auto act = [&] {
        acted = true;
        history = plc->historyList();
        switch (end) {
        case LoadEnd::ListGone:
            plc->clear();
            break;
        case LoadEnd::ControllerGone:
            delete plc.data();
            break;
        case LoadEnd::Shutdown:
            EventLoopWait::requestShutdown();
            break;
        }
    };
    std::unique_ptr<HistoryLoadGate> gate;
    QTimer decoding;
    if (step == LoadStep::Query) {
        gate = std::make_unique<HistoryLoadGate>(act);
    } else {
        decoding.setInterval(0); // looks at every turn of the event loop
        QObject::connect(&decoding, &QTimer::timeout, [&] {
            if (acted || !plc || !plc->historyList() || plc->historyList()->itemCount() == 0)
                return;
            decoding.stop();
            act();
        });
        decoding.start();
    }
    LogCapture log;
    const bool loaded = connecting ? connect(*plc) : plc->loadFromDb(int(plcId));
    decoding.stop();
    QVERIFY(acted);
    QVERIFY(!loaded);
    if (gate)
        QVERIFY(gate->acted());
    switch (end) {
    case LoadEnd::ListGone:
        QVERIFY(plc);
        QVERIFY(!plc->historyList());
        QCOMPARE(log.countStartingWith(QStringLiteral("The history list went while it was read")), 1);
        break;
    case LoadEnd::ControllerGone:
        QVERIFY(!plc);
        QVERIFY(!history);
        QCOMPARE(log.countStartingWith(QStringLiteral("The history list went while it was read")), 1);
        break;
    case LoadEnd::Shutdown:
        QVERIFY(plc && history);
        QVERIFY(history->itemCount() < Records);
        if (step == LoadStep::Query)
            QCOMPARE(history->itemCount(), 0);
        QCOMPARE(plc->lastError(), 6);
        QCOMPARE(log.countStartingWith(QStringLiteral("Reading the stored history of %1 was ended by the shutdown.")
                                           .arg(kName)),
                 1);
        break;
    }
    QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(QLatin1Char('\n'))));
    QCOMPARE(count("PLCStruct"), Records);
    if (plc) {
        plc->stopCommunication();
        delete plc.data();
    }
}

// Another list of the same controller (another tab) deletes the older part
// of the history while this one loads it, after some of it is listed and
// while more of it is read but not yet listed: the loaded list ends as the
// database is, without the deleted records. The load serves events between
// slices of rows; enough rows that listing them spans several slices however
// fast it runs, and a look at every turn of its loop.
void TestHistoryStore::loadWhileAnotherListDeletes()
{
    constexpr int Records = 20000;
    constexpr int Deleted = 15000;
    uint plcId = 0;
    storeGenerated(Records, &plcId);
    QVERIFY(plcId != 0);
    PLCDb other;
    QVERIFY(other.loadFromDb(int(plcId)));
    QCOMPARE(other.historyList()->itemCount(), Records);
    const QDateTime before = other.historyList()->items().at(Deleted)->time;

    PLCDb plc;
    int listedBefore = -1;
    QTimer decoding;
    decoding.setInterval(0);
    QObject::connect(&decoding, &QTimer::timeout, [&] {
        PLCHistoryList* loading = plc.historyList();
        if (!loading || loading->itemCount() == 0)
            return;
        decoding.stop();
        listedBefore = loading->itemCount();
        QVERIFY(list(other)->deleteItems(before));
    });
    decoding.start();
    QVERIFY(plc.loadFromDb(int(plcId)));
    decoding.stop();
    QVERIFY(listedBefore > 0 && listedBefore < Deleted);

    const QList<int> rows = column(QStringLiteral("SELECT [ID] FROM [PLCStruct] ORDER BY [ID]"));
    QCOMPARE(rows.size(), Records - Deleted);
    const QList<PLCHistoryItem*>& items = plc.historyList()->items();
    QCOMPARE(items.size(), rows.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->dbId, rows.at(i));
        QCOMPARE(items.at(i)->signature, uint(Deleted + i + 1));
    }
}

QTEST_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
