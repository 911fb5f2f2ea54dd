// The store's write transaction on a real SQLite file: a BEGIN or COMMIT
// that fails keeps SQLite's own code, so that its callers tell a busy
// database (try again) from a full or read-only one (give up), and a failed
// COMMIT leaves the connection usable. A connection's wait for a lock set for
// a scope returns to the value the connection had.

#include "StoreTransaction.h"

#include "DBMSqlError.h"
#include "StoreBusyTimeout.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int primaryCode(const DBMSqlError& e)
{
    return e.error().nativeErrorCode().toInt() & 0xFF;
}

bool exec(const QString& sql, const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

int busyTimeout(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next() ? q.value(0).toInt() : -1;
}

int rowCount(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM t")) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestStoreTransaction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void busyCommitKeepsItsCode();
    void busyBeginKeepsItsCode();
    void fullCommitLeavesTheConnectionUsable();
    void busyTimeoutReturnsToTheConnections();

private:
    QTemporaryDir mDir;
    QSqlDatabase mWriter;
    QSqlDatabase mOther;
};

void TestStoreTransaction::init()
{
    QVERIFY(mDir.isValid());
    const QString file = mDir.filePath(QStringLiteral("store.db3"));
    QFile::remove(file);
    mWriter = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    mWriter.setDatabaseName(file);
    // A short wait: the lock below lasts until the test ends it.
    mWriter.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    QVERIFY(mWriter.open());
    mOther = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    mOther.setDatabaseName(file);
    QVERIFY(mOther.open());
    // The rollback journal: a reader's shared lock keeps a COMMIT out.
    QVERIFY(exec(QStringLiteral("PRAGMA journal_mode = DELETE"), mWriter));
    QVERIFY(exec(QStringLiteral("CREATE TABLE t (v INTEGER)"), mWriter));
}

void TestStoreTransaction::cleanup()
{
    StoreTransaction::setCommitFault(0);
    mWriter = QSqlDatabase();
    mOther = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// A reader holds the file while the writer commits: the COMMIT is busy, the
// transaction stays open and commits once the reader is done.
void TestStoreTransaction::busyCommitKeepsItsCode()
{
    StoreTransaction transaction(mWriter);
    transaction.begin();
    QVERIFY(exec(QStringLiteral("INSERT INTO t VALUES (1)"), mWriter));
    QVERIFY(exec(QStringLiteral("BEGIN"), mOther));
    QCOMPARE(rowCount(mOther), 0);
    try {
        transaction.commit();
        QFAIL("the COMMIT went through a reader's lock");
    } catch (const DBMSqlError& e) {
        QCOMPARE(primaryCode(e), 5);
        QVERIFY(StoreTransaction::isBusy(e.error()));
        QCOMPARE(e.statement(), QStringLiteral("COMMIT"));
    }
    QVERIFY(transaction.isActive());
    QVERIFY(exec(QStringLiteral("COMMIT"), mOther));
    transaction.commit();
    QVERIFY(!transaction.isActive());
    QCOMPARE(rowCount(mOther), 1);
}

void TestStoreTransaction::busyBeginKeepsItsCode()
{
    QVERIFY(exec(QStringLiteral("BEGIN IMMEDIATE"), mOther));
    StoreTransaction transaction(mWriter);
    try {
        transaction.begin();
        QFAIL("BEGIN took a write lock held by another connection");
    } catch (const DBMSqlError& e) {
        QCOMPARE(primaryCode(e), 5);
        QVERIFY(StoreTransaction::isBusy(e.error()));
    }
    QVERIFY(!transaction.isActive());
    QVERIFY(exec(QStringLiteral("ROLLBACK"), mOther));
}

// A COMMIT failing as on a full disk: SQLite's code and words; rolled back,
// the connection takes the next transaction.
void TestStoreTransaction::fullCommitLeavesTheConnectionUsable()
{
    StoreTransaction::setCommitFault(13);
    {
        StoreTransaction transaction(mWriter);
        transaction.begin();
        QVERIFY(exec(QStringLiteral("INSERT INTO t VALUES (1)"), mWriter));
        try {
            transaction.commit();
            QFAIL("the COMMIT did not fail");
        } catch (const DBMSqlError& e) {
            QCOMPARE(primaryCode(e), 13);
            QVERIFY(!StoreTransaction::isBusy(e.error()));
            QCOMPARE(e.error().databaseText(), QStringLiteral("database or disk is full"));
        }
        QVERIFY(transaction.isActive());
        transaction.rollback();
    }
    StoreTransaction::setCommitFault(0);
    StoreTransaction transaction(mWriter);
    transaction.begin();
    QVERIFY(exec(QStringLiteral("INSERT INTO t VALUES (2)"), mWriter));
    transaction.commit();
    QCOMPARE(rowCount(mOther), 1);
}

// The connection's own value, not the one it was opened with, comes back
// after a scope and after a begin that waits in short attempts.
void TestStoreTransaction::busyTimeoutReturnsToTheConnections()
{
    QVERIFY(exec(QStringLiteral("PRAGMA busy_timeout = 700"), mWriter));
    {
        const StoreBusyTimeout atOnce(mWriter, 0);
        QVERIFY(atOnce.isSet());
        QCOMPARE(atOnce.previous(), 700);
        QCOMPARE(busyTimeout(mWriter), 0);
    }
    QCOMPARE(busyTimeout(mWriter), 700);

    StoreTransaction transaction(mWriter);
    transaction.beginUnlessShutdown();
    QVERIFY(transaction.isActive());
    QCOMPARE(busyTimeout(mWriter), 700);
    transaction.rollback();

    QVERIFY(StoreBusyTimeout::set(mWriter, 250));
    QCOMPARE(busyTimeout(mWriter), 250);
    QVERIFY(!StoreBusyTimeout(QSqlDatabase(), 0).isSet());
}

QTEST_GUILESS_MAIN(TestStoreTransaction)
#include "tst_storetransaction.moc"
