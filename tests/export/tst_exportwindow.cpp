// Export files as the window runs them, inside the real application on its
// database: the stored-data dialog's import while another connection holds
// the database (the window keeps serving events, the main window's status
// bar shows the progress, the rows equal those of the plain import; a
// shutdown meanwhile ends the wait, keeps nothing and asks nothing), and the
// export command with a close of the window during it (the close waits, the
// file is whole).

#include "AppTestMain.h"
#include "DatabaseLocker.h"
#include "DuringWait.h"
#include "EventLoopWait.h"
#include "ExportTestDb.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCOpenDataDlg.h"
#include "PromptRecorder.h"
#include "StallWatchdog.h"

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QString fixture(const QString& name)
{
    return qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/tests/export/data/") + name;
}

QByteArray document(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? qUncompress(f.readAll()) : QByteArray();
}

void clearTables()
{
    for (const char* table : {"PLCStruct", "PLCBackup", "PLCMonitoring", "PLCHistory", "PLCStructGroup", "PLC"})
        ExportTestDb::exec(QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(table)));
}

QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestExportWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearTables(); }
    // A check that fails before its test resets the shutdown leaves none
    // for the tests after it.
    void cleanup() { EventLoopWait::resetShutdown(); }

    void importUnderALock_data();
    void importUnderALock();
    // Last: the window closes for good.
    void exportWithACloseMeanwhile();

private:
    QTemporaryDir mDir;
};

void TestExportWindow::importUnderALock_data()
{
    QTest::addColumn<bool>("shutdown");
    QTest::newRow("lock released") << false;
    QTest::newRow("shutdown meanwhile") << true;
}

void TestExportWindow::importUnderALock()
{
    QFETCH(bool, shutdown);
    const QString file = fixture(QStringLiteral("v2.tqe"));
    QVERIFY(PLCDb::importFromFile(file));
    const QStringList plainPlc = ExportTestDb::plcRows();
    const QStringList plainValues = ExportTestDb::valueRows();
    clearTables();
    const QList<int> before = ExportTestDb::counts();

    MainWindow window;
    PLCOpenDataDlg dialog(&window);
    DatabaseLocker locker(QSqlDatabase::database().databaseName());
    QVERIFY(locker.locked());
    // Well after the bar's delay, while the import still waits for the lock;
    // a window held for it shows far beyond the watchdog's limit. Longer than
    // the least such wait: the first import in a window costs a loaded
    // sanitizer build up to 1.5 s of stall.
    constexpr int LockMs = StallWatchdog::LeastHeldMs + 2000;
    QString barSeen;
    DuringWait during([&] {
        QTimer::singleShot(LockMs, &window, [&] {
            const QList<QProgressBar*> bars = window.statusBar()->findChildren<QProgressBar*>();
            barSeen = bars.size() == 1 && bars.first()->isVisibleTo(&window) ? bars.first()->toolTip() : QString();
            if (shutdown)
                EventLoopWait::requestShutdown();
            else
                locker.release();
        });
    });
    StallWatchdog watchdog;
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::OpenFileName, "^Importovaná data$", file);
        if (!shutdown)
            prompts.expectMessage("^Import dat uspěšně dokončen\\.$");
        QTest::mouseClick(button(&dialog, "Import"), Qt::LeftButton);
    }
    const qint64 longest = watchdog.longestMs();
    const bool ended = EventLoopWait::shutdownRequested();
    EventLoopWait::resetShutdown();
    QCOMPARE(ended, shutdown);
    // A shutdown ends the wait for the lock at once.
    QCOMPARE(locker.locked(), shutdown);
    locker.release();
    QVERIFY2(longest < StallWatchdog::limitFor(LockMs),
             qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longest)));
    QCOMPARE(barSeen, QStringLiteral("Probíhá import ..."));
    QVERIFY(window.statusBar()->findChildren<QProgressBar*>().isEmpty());
    if (shutdown) {
        QCOMPARE(ExportTestDb::counts(), before);
    } else {
        QCOMPARE(ExportTestDb::plcRows(), plainPlc);
        QCOMPARE(ExportTestDb::valueRows(), plainValues);
    }
}

void TestExportWindow::exportWithACloseMeanwhile()
{
    // A monitoring large enough that the export lasts a while.
    const int plc = ExportTestDb::exec(
        "INSERT INTO [PLC] (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, LastUpdate, "
        "LastLanguage) VALUES ('1F40', 'SN-1', 'Big', '02.05.07', '10.0.0.1', 61682, 1, '2026-01-01 00:00:00.000', "
        "'cs-CZ')");
    const int group = ExportTestDb::exec(
        QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (%1, '02.05.07')").arg(plc));
    ExportTestDb::exec(
        QStringLiteral("INSERT INTO [PLCMonitoring] (Name, Description, [group]) VALUES ('Run', 'Night', %1)").arg(group));
    {
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare("INSERT INTO [PLCStruct] ([group], Name, DateTime, Value) VALUES (?, ?, ?, ?)"));
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
        for (int i = 0; i < 60000; ++i) {
            insert.addBindValue(group);
            insert.addBindValue(QStringLiteral("ST_%1").arg(i % 20));
            insert.addBindValue(start.addSecs(i / 20).toString("yyyy-MM-dd hh:mm:ss.zzz"));
            insert.addBindValue(QByteArray::number(i));
            QVERIFY(insert.exec());
        }
        QVERIFY(db.commit());
    }
    const QString plain = mDir.filePath("plain.tqe");
    QVERIFY(PLCDb::exportToFile(plain, plc, nullptr, nullptr, nullptr));
    const QString file = mDir.filePath("window.tqe");

    auto* window = new MainWindow;
    QPointer<MainWindow> guard(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    bool closedInside = true;
    bool openAfterClose = false;
    DuringWait during([&] {
        closedInside = window->close();
        openAfterClose = window->isVisible();
    });
    PLCDb record{uint(plc)};
    {
        PromptRecorder prompts;
        prompts.expectFile(Prompts::SaveFileName, "^Exportovaná data$", file);
        prompts.expectMessage("^Export dat byl úspěšně dokončen\\.$");
        MainWindow::exportPLCData(window, &record, nullptr, nullptr, nullptr);
    }
    QVERIFY(!closedInside);
    QVERIFY(openAfterClose);
    QCOMPARE(document(file), document(plain));
    // The close asked for meanwhile comes once the export has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 10000);
}

KELMARIS_APP_TEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
