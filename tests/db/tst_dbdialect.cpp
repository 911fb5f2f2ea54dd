// The dialect of drivers other than SQLite (TOP, 0x.. blobs, qualified
// INSERT and UPDATE lists, driver transactions), checked on a stub driver
// that records every statement it is given.

#include "DBJoin.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBMSys.h"
#include "DBQCSym.h"
#include "DBSortCond.h"
#include "DBValSym.h"
#include "DbTestSupport.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QtTest>

using namespace DbTest;

// Both lists hold bare pointers. The conditions and values put into them are locals or temporaries
// of the calling statement, which live until the call that takes the list has returned.
typedef QList<const DBQueryCond*> QCondL;
typedef QList<const DBValue*> ValueL;

namespace {

// Records the text in reset() and reports success without running anything. As the fetch methods
// refuse every row, a SELECT looks like one with an empty result, so these tests can check
// statements but not values.
class StubResult : public QSqlResult
{
public:
    StubResult(const QSqlDriver* driver, QStringList* log)
        : QSqlResult(driver)
        , m_log(log)
    {
    }

protected:
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    bool reset(const QString& sql) override
    {
        m_log->append(sql);
        // QSqlQuery asks the result whether it is a select before it tries to step through rows,
        // so the flag has to follow the statement text.
        setSelect(sql.startsWith(QLatin1String("SELECT")));
        setActive(true);
        return true;
    }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return 0; }
    // One row for each statement makes a returned total equal to the number of statements that
    // were added up.
    int numRowsAffected() override { return 1; }

private:
    QStringList* m_log;
};

class StubDriver : public QSqlDriver
{
public:
    // QSqlDatabase::transaction() and commit() ask for this feature first; without it they return
    // false and the driver methods below are not reached.
    bool hasFeature(DriverFeature feature) const override { return feature == Transactions; }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override
    {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return new StubResult(this, &log); }
    bool beginTransaction() override
    {
        log.append(QStringLiteral("BEGIN"));
        return true;
    }
    bool commitTransaction() override
    {
        log.append(QStringLiteral("COMMIT"));
        // The error is stored in the driver so that its text can be found after the failed commit;
        // failedCommitThrowsAndRollsBack() looks for it in the exception.
        if (failCommit)
            setLastError(QSqlError(QStringLiteral("stub"), QStringLiteral("commit refused"),
                                   QSqlError::TransactionError));
        return !failCommit;
    }
    bool rollbackTransaction() override
    {
        log.append(QStringLiteral("ROLLBACK"));
        return true;
    }

    // Mutable because createResult() is const yet hands out a writable pointer to this list. The
    // results keep that pointer, so the driver has to outlive them.
    mutable QStringList log;
    bool failCommit = false;
};

} // namespace

class TestDbDialect : public QObject
{
    Q_OBJECT

private:
    DBMSys m_model;
    StubDriver* m_driver = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_model.load(modelPath()));
        m_driver = new StubDriver; // the connection owns it
        QSqlDatabase db = DBMSqlDatabase::addDatabase(m_driver, &m_model);
        QVERIFY(db.open());
    }

    void init()
    {
        // The tests compare the whole log, so statements of an earlier test must not remain in it.
        m_driver->log.clear();
        m_driver->failCommit = false;
    }

    void cleanupTestCase()
    {
        // The handle is a temporary that is gone at the end of this statement; removeDatabase()
        // warns when a copy of the connection is still in use.
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(DBMSqlDatabase::defaultName());
    }

    void statements()
    {
        const QString groupColumns =
            QStringLiteral("[StructGroup].[ID], [StructGroup].[PlcId], [StructGroup].[VersionSW]");
        try {
            DBMSqlQuery q(tStructGroup);
            QVERIFY(!q.isSQLite());
            // find() asks for one row, which this dialect writes as TOP 1 in front of the columns
            // instead of a LIMIT at the end.
            q.find(DBCondL() << DBQCSym(gPlcId, DBEnum::GreaterThan, 0));
            q.find(DBCondL() << DBSortCond(gID, DBSortCond::Descending));
            q.loadSortedQuery(5, DBJoin(), DBCondL());
            // The identity column takes its value as quoted text, '1', whereas the number column
            // PlcId above gets a bare 0.
            q.updateQuery(DBValSym(gVersionSW, QStringLiteral("x")), QCondL() << DBQCSym(gID, DBEnum::Equal, 1));
            DBMSqlQuery s(tStruct);
            s.newRec(ValueL() << DBValSym(sGroup, 3) << DBValSym(sValue, QByteArray("\x0a\xff", 2)));
        } catch (const DBMSqlError& e) {
            QFAIL(qPrintable(e.text()));
        }
        const QStringList expected = {
            "SELECT TOP 1 " + groupColumns + " FROM [StructGroup] WHERE [StructGroup].[PlcId] > 0",
            "SELECT TOP 1 " + groupColumns + " FROM [StructGroup] ORDER BY [StructGroup].[ID] DESC",
            "SELECT TOP 5 " + groupColumns + " FROM [StructGroup]",
            "UPDATE [StructGroup] SET [StructGroup].[VersionSW] = 'x' WHERE [StructGroup].[ID] = '1'",
            "INSERT INTO [Struct] ([Struct].[group], [Struct].[Value]) VALUES (3, 0x0aff)",
        };
        QCOMPARE(m_driver->log, expected);
    }

    void cascadeInDriverTransaction()
    {
        try {
            DBMSqlQuery q(tStructGroup);
            // The total of 4 comes from four DELETE statements with one reported row each.
            // StructGroup also has a relation that is not physical, and no statement is expected
            // for it.
            QCOMPARE(q.deleteRecCascade(gID, QCondL() << DBQCSym(gID, DBEnum::Equal, 1)), 4);
        } catch (const DBMSqlError& e) {
            QFAIL(qPrintable(e.text()));
        }
        const QString groups = QStringLiteral("(SELECT [StructGroup].[ID] FROM [StructGroup] WHERE "
                                              "[StructGroup].[ID] = '1')");
        // The order matters: the sub-selects find the child rows through their parents, so notes
        // go before values and the group goes last.
        const QStringList expected = {
            "BEGIN",
            "DELETE FROM [StructNote] WHERE [StructNote].[Struct] IN (SELECT [Struct].[ID] FROM [Struct] "
            "WHERE [Struct].[group] IN " + groups + ")",
            "DELETE FROM [Struct] WHERE [Struct].[group] IN " + groups,
            "DELETE FROM [Backup] WHERE [Backup].[group] IN " + groups,
            "DELETE FROM [StructGroup] WHERE [StructGroup].[ID] = '1'",
            "COMMIT",
        };
        QCOMPARE(m_driver->log, expected);
    }

    void failedCommitThrowsAndRollsBack()
    {
        m_driver->failCommit = true;
        bool thrown = false;
        try {
            DBMSqlQuery groups(tStructGroup);
            groups.deleteRecCascade(gID, QCondL());
        } catch (const DBMSqlError& e) {
            thrown = true;
            QVERIFY2(e.text().contains(QStringLiteral("commit refused")), qPrintable(e.text()));
        }
        QVERIFY(thrown);
        QCOMPARE(m_driver->log.last(), QStringLiteral("ROLLBACK"));
        // The refused commit is tried once and then followed by the rollback, not repeated.
        QCOMPARE(m_driver->log.count(QStringLiteral("COMMIT")), 1);
    }
};

QTEST_GUILESS_MAIN(TestDbDialect)
#include "tst_dbdialect.moc"
