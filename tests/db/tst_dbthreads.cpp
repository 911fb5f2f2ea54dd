#include "DBCond.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlError.h"
#include "DBMSqlQuery.h"
#include "DBMSys.h"
#include "DBQCSym.h"
#include "DBValSym.h"
#include "DbTestSupport.h"
#include "EventLoopWait.h"
#include "StallWatchdog.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace DbTest;

typedef QList<const DBQueryCond*> QCondL;
typedef QList<const DBValue*> ValueL;

namespace {

// Every warning of the run is kept: Qt's complaints about connections used on
// the wrong thread are warnings, and none may appear.
QMutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker locker(&g_mutex);
        g_warnings.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

QStringList takeWarnings()
{
    QMutexLocker locker(&g_mutex);
    QStringList list;
    list.swap(g_warnings);
    return list;
}

// Runs the function on a thread of its own and waits for it (generously).
bool runOnThread(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    return thread->wait(120000);
}

} // namespace

class TestDbThreads : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DBMSys m_model;

    static int logRows()
    {
        QSqlQuery q(QSqlDatabase::database());
        return q.exec(QStringLiteral("SELECT count(*) FROM [Log]")) && q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(recordWarnings);
        QVERIFY(m_model.load(modelPath()));
        QSqlDatabase db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &m_model);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("threads.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& sql : schema())
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }

    void cleanup()
    {
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM [Log]"));
    }

    void cleanupTestCase()
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(DBMSqlDatabase::defaultName());
        qInstallMessageHandler(g_previous);
    }

    // The worker writes through its own connection while the GUI thread holds
    // a write transaction: it waits for the lock, sees nothing uncommitted,
    // and no row of either side is lost.
    void workerWritesWhileGuiHoldsTransaction()
    {
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        DBMSqlQuery gui(tLog);
        for (int i = 0; i < 5; ++i)
            gui.newRec(ValueL() << DBValSym(lGroup, 1));

        QString error;
        int seenBefore = -1;
        QList<int> ids;
        bool sqlite = false;
        QSemaphore counted;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                DBMSqlQuery q(tLog);
                sqlite = q.isSQLite();
                seenBefore = q.getCount(QCondL());
                counted.release();
                for (int i = 0; i < 50; ++i)
                    ids.append(q.newRecWithIdentity(ValueL() << DBValSym(lGroup, 2)));
            } catch (const DBMSqlError& e) {
                error = e.text();
                counted.release();
            }
        }));
        worker->start();
        // The worker counts before the commit, then meets the GUI thread's lock.
        QVERIFY(counted.tryAcquire(1, 120000));
        QThread::msleep(100);
        gui.newRec(ValueL() << DBValSym(lGroup, 1));
        QVERIFY(db.commit());
        QVERIFY(worker->wait(120000));

        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(sqlite);
        QCOMPARE(seenBefore, 0);
        QCOMPARE(ids.size(), 50);
        QCOMPARE(QSet<int>(ids.cbegin(), ids.cend()).size(), 50);
        QCOMPARE(logRows(), 56);
        DBMSqlQuery check(tLog);
        QCOMPARE(check.getCount(QCondL() << DBQCSym(lGroup, DBEnum::Equal, 2)), 50);
    }

    // A thread's connection copies the named one's model, pragmas and a busy
    // time-out, and goes away with the thread.
    void threadConnectionSettingsAndLifetime()
    {
        DBMSqlDatabase::setPragmas(QStringList() << QStringLiteral("PRAGMA cache_size = 1234"));
        QString name;
        QString options;
        int cacheSize = 0;
        const DBMSys* model = nullptr;
        QVERIFY(runOnThread([&] {
            QSqlDatabase db = DBMSqlDatabase::database();
            name = db.connectionName();
            options = db.connectOptions();
            model = DBMSqlQuery::dbm();
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA cache_size")) && q.next())
                cacheSize = q.value(0).toInt();
            // The same thread gets the same connection again.
            if (DBMSqlDatabase::database().connectionName() != name)
                name.clear();
        }));
        DBMSqlDatabase::setPragmas(QStringList());
        QVERIFY(!name.isEmpty());
        QVERIFY(name != DBMSqlDatabase::defaultName());
        QCOMPARE(model, &m_model);
        QCOMPARE(cacheSize, 1234);
        QVERIFY2(options.contains(QStringLiteral("QSQLITE_BUSY_TIMEOUT=")), qPrintable(options));
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList() << DBMSqlDatabase::defaultName());
        // The GUI thread keeps using the connection it made.
        QCOMPARE(DBMSqlDatabase::database().connectionName(), DBMSqlDatabase::defaultName());
    }

    // A write run elsewhere while another connection holds the lock: the main
    // thread keeps serving its timers, the write waits its busy time-out on
    // the thread's own connection, and the failure names SQLite's reason only.
    void writeElsewhereUnderLock()
    {
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        DBMSqlQuery(tLog).newRec(ValueL() << DBValSym(lGroup, 1));

        StallWatchdog watchdog;
        QString reason;
        QString text;
        bool onOtherThread = false;
        EventLoopWait::runElsewhere([&] {
            onOtherThread = QThread::currentThread() != qApp->thread();
            // Long enough that a main thread held for it shows far beyond
            // the watchdog's limit.
            QSqlQuery(DBMSqlDatabase::database())
                .exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(StallWatchdog::LeastHeldMs));
            try {
                DBMSqlQuery(tLog).newRec(ValueL() << DBValSym(lGroup, 2));
            } catch (const DBMSqlError& e) {
                reason = e.reason();
                text = e.text();
            }
        });
        const qint64 longest = watchdog.longestMs();
        QVERIFY(db.commit());

        QVERIFY(onOtherThread);
        QCOMPARE(reason, QStringLiteral("database is locked"));
        QVERIFY2(text.contains(QStringLiteral("SQL Query")), qPrintable(text));
        QVERIFY2(longest < StallWatchdog::limitFor(StallWatchdog::LeastHeldMs), qPrintable(QString::number(longest)));
        QCOMPARE(logRows(), 1);
        // The thread's connection went away with it.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList() << DBMSqlDatabase::defaultName());
    }

    // A cascade delete on a worker thread uses the worker's connection for
    // its savepoint as well.
    void cascadeOnWorkerThread()
    {
        QSqlQuery q(QSqlDatabase::database());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO [StructGroup] ([ID]) VALUES (1), (2)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO [Struct] ([group]) VALUES (1), (1), (2)")));
        int deleted = -1;
        QString error;
        QVERIFY(runOnThread([&] {
            try {
                DBMSqlQuery groups(tStructGroup);
                deleted = groups.deleteRecCascade(gID, QCondL() << DBQCSym(gID, DBEnum::Equal, 1));
            } catch (const DBMSqlError& e) {
                error = e.text();
            }
        }));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(deleted, 3);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM [Struct]")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDbThreads)
#include "tst_dbthreads.moc"
