// The history commands of the real main window inside the application
// object, offscreen, against the simulator: reading with the progress bar,
// the history page, the deletion dialog, and the whole round from reading to
// deleting.

#include "AppTestMain.h"
#include "HistoryDbSupport.h"
#include "HistoryTestSupport.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCDeleteHistoryDlg.h"
#include "PLCHistoryListDM.h"
#include "PLCHistoryListDb.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PromptRecorder.h"

#include <QComboBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

#include <memory>

using namespace HistoryTest;

namespace {

constexpr int WatchdogMs = 120000;
const QString kLoaded = QStringLiteral("Načítání historie alarmů a událostí bylo dokončeno");

QList<QProgressBar*> progressBars(MainWindow& w)
{
    return w.statusBar()->findChildren<QProgressBar*>();
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadWithProgress_data();
    void loadWithProgress();
    void listGoneMidRead();
    void page();
    void deleteDialog();
    void deleteDialogFailure();
    void deletionLimit();
    void endToEnd();

private:
    PLCDb* connectNew();
    void clickDelete(PLCDeleteHistoryDlg& dialog);

    Rig mRig;
    std::unique_ptr<MainWindow> mWindow;
};

void TestHistoryWindow::initTestCase()
{
    mRig.start();
}

void TestHistoryWindow::init()
{
    mRig.history.clear();
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStruct]")));
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCHistory]")));
    QVERIFY(exec(QStringLiteral("DELETE FROM [PLCStructGroup]")));
    mWindow = std::make_unique<MainWindow>();
}

void TestHistoryWindow::cleanup()
{
    mWindow.reset();
}

PLCDb* TestHistoryWindow::connectNew()
{
    auto* plc = new PLCDb;
    if (!plc->connectEpsNet(Enums::aut_User, kUserPassword, QStringLiteral("127.0.0.1"), mRig.sim.port(), TimeoutMs,
                            false, true)) {
        qWarning("connect failed: %d", plc->lastError());
        delete plc;
        return nullptr;
    }
    return plc;
}

void TestHistoryWindow::clickDelete(PLCDeleteHistoryDlg& dialog)
{
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("deleteButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestHistoryWindow::loadWithProgress_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty") << 0;
    QTest::newRow("some") << 40;
}

void TestHistoryWindow::loadWithProgress()
{
    QFETCH(int, records);
    mRig.appendRecords(records);
    MainWindow& w = *mWindow;
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    w.onIdle();
    QVERIFY(w.actPLCLoadHistory->isEnabled());

    w.onPLCLoadHistory();
    QCOMPARE(progressBars(w).size(), 1);
    QProgressBar* bar = progressBars(w).first();
    QCOMPARE(bar->width(), 100);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1500);
    // The name goes into rich text escaped.
    QCOMPARE(bar->toolTip(),
             QStringLiteral("<b>Demo &lt;TQ&gt; &amp; Co</b> - načítání historie alarmů a událostí"));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Načítání historie alarmů a událostí"));
    // Already while record 0 is read, a second start is refused.
    w.onIdle();
    QVERIFY(!w.actPLCLoadHistory->isEnabled());
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Nepodařilo se spustit načítání historie alarmů a událostí\\.$"));
        w.onPLCLoadHistory();
        QCOMPARE(prompts.prompts().first().icon, QMessageBox::Critical);
        QVERIFY(prompts.prompts().first().title.isEmpty());
    }

    // Every end, also of an empty history, removes the bar and says so.
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty(), WatchdogMs);
    QCOMPARE(w.statusBar()->currentMessage(), kLoaded);
    QCOMPARE(plc->historyList()->itemCount(), records);
    QCOMPARE(count(QStringLiteral("PLCStruct")), records);
    w.onIdle();
    QVERIFY(w.actPLCLoadHistory->isEnabled());
}

void TestHistoryWindow::listGoneMidRead()
{
    mRig.appendRecords(300);
    MainWindow& w = *mWindow;
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    w.openPLCTab(plc);
    w.onPLCLoadHistory();
    QTRY_VERIFY_WITH_TIMEOUT(plc->historyList()->loadFromPLCPos() > 5, WatchdogMs);
    plc->clear(); // the list goes with the controller's definition
    QTRY_VERIFY_WITH_TIMEOUT(progressBars(w).isEmpty(), WatchdogMs);
}

void TestHistoryWindow::page()
{
    // Events and alarms, the newest one an event.
    QString error;
    QVERIFY(mRig.history.appendFile("1, 1, 2024-12-01T08:00:00, 1, 1\n"
                                    "2, 20, 2024-12-01T09:00:00, 1, 0\n"
                                    "3, 2, 2024-12-01T10:00:00, 1, 1\n"
                                    "4, 21, 2024-12-01T11:00:00, 1, 0\n",
                                    &error));
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    PLCWEventAndAlarmHistory online(plc);
    online.resize(900, 400);
    online.show();
    QCOMPARE(online.commandBar()->actions(),
             QList<QAction*>({mWindow->actPLCLoadHistory, mWindow->actPLCDeleteHistory}));
    QTableView* table = online.table();
    QCOMPARE(table->columnWidth(2), 300);
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Alarms only, switched on before anything is listed: the columns that
    // arrive with the records keep the sort and get their width.
    online.alarmsOnlyAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(online.proxy()->alarmsOnly(), WatchdogMs);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->actPLCLoadHistory->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QCOMPARE(online.proxy()->rowCount(), 2);
    QCOMPARE(online.proxy()->index(0, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(online.model()->columnCount(), 3 + 4);
    for (int c = 3; c < 7; ++c)
        QCOMPARE(table->columnWidth(c), 60);
    online.alarmsOnlyAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(online.proxy()->rowCount(), 4, WatchdogMs);
    QCOMPARE(online.proxy()->index(0, 0).data().toString(), QStringLiteral("4"));

    // Built for a controller that is not connected: no load command.
    plc->stopCommunication();
    PLCWEventAndAlarmHistory offline(plc);
    QCOMPARE(offline.commandBar()->actions(), QList<QAction*>({mWindow->actPLCDeleteHistory}));
    QCOMPARE(offline.proxy()->rowCount(), 4);
}

void TestHistoryWindow::deleteDialog()
{
    QString error;
    const QDateTime old = QDateTime(QDate::currentDate().addYears(-2), QTime(10, 0), Qt::UTC);
    const QDateTime recent = QDateTime(QDate::currentDate().addDays(-2), QTime(10, 0), Qt::UTC);
    QVERIFY(mRig.history.setRecord(0, {1, 20, old, true, false, {}}, &error));
    QVERIFY(mRig.history.setRecord(1, {2, 1, recent, true, true, {}}, &error));
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 2);

    PLCDeleteHistoryDlg dialog(plc, mWindow.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vymazání historie alarmů a událostí"));
    QCOMPARE(dialog.ageBox()->count(), 6);
    QCOMPARE(dialog.ageBox()->currentText(), QStringLiteral("Rok"));
    QCOMPARE(dialog.ageBox()->currentData().toInt(), -365);
    dialog.show();
    const QString limit =
        QLocale::system().toString(QDate::currentDate().addDays(-365), QLocale::ShortFormat);
    {
        // No: nothing is deleted and the dialog stays.
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::No);
        clickDelete(dialog);
        const Prompts::Request& q = prompts.prompts().first();
        QCOMPARE(q.title, QStringLiteral("Vymazání historie alarmů a událostí"));
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(q.text, QStringLiteral("Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí "
                                        "zařízení <b>Demo &lt;TQ&gt; &amp; Co</b>)vzniklou před <b>%1</b>?")
                             .arg(limit));
    }
    QCOMPARE(count(QStringLiteral("PLCStruct")), 2);
    QVERIFY(dialog.isVisible());

    // Yes: the records older than a year go.
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("vzniklou před"), QMessageBox::Yes);
        clickDelete(dialog);
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(count(QStringLiteral("PLCStruct")), 1);
    QCOMPARE(plc->historyList()->itemCount(), 1);
    QCOMPARE(plc->historyList()->items().first()->signature, 2u);

    // "Vše" asks about everything.
    PLCDeleteHistoryDlg all(plc, mWindow.get());
    all.ageBox()->setCurrentIndex(0);
    all.show();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        clickDelete(all);
        QCOMPARE(prompts.prompts().first().text,
                 QStringLiteral("Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí zařízení "
                                "<b>Demo &lt;TQ&gt; &amp; Co</b>?"));
    }
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    QCOMPARE(plc->historyList()->itemCount(), 0);
}

void TestHistoryWindow::deleteDialogFailure()
{
    mRig.appendRecords(3);
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    mWindow->openPLCTab(plc);
    QSignalSpy finished(plc->historyList(), &PLCHistoryList::loadFromPLCFinished);
    mWindow->onPLCLoadHistory();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WatchdogMs);
    QVERIFY(exec("CREATE TRIGGER [keep] BEFORE DELETE ON [PLCStruct] BEGIN SELECT RAISE(ABORT, 'kept'); END"));

    PLCDeleteHistoryDlg dialog(plc, mWindow.get());
    dialog.ageBox()->setCurrentIndex(0);
    dialog.show();
    {
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        prompts.expectMessage(QStringLiteral("^Vymazání historie se nezdařilo!\n\nPopis chyby: "
                                             "Databázová operace skončila s chybou\\.$"));
        clickDelete(dialog);
        QCOMPARE(prompts.prompts().at(1).icon, QMessageBox::Critical);
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(plc->historyList()->itemCount(), 3);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 3);
    QVERIFY(exec("DROP TRIGGER [keep]"));
}

void TestHistoryWindow::deletionLimit()
{
    QCOMPARE(PLCDeleteHistoryDlg::limit(-365, QDate(2025, 3, 15)),
             QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC));
    QCOMPARE(PLCDeleteHistoryDlg::limit(-30, QDate(2025, 3, 30)),
             QDateTime(QDate(2025, 2, 28), QTime(0, 0), Qt::UTC));
    QVERIFY(!PLCDeleteHistoryDlg::limit(0, QDate(2025, 3, 15)).isValid());
}

void TestHistoryWindow::endToEnd()
{
    mRig.appendRecords(250);
    MainWindow& w = *mWindow;
    {
        PLCDb* plc = connectNew();
        QVERIFY(plc);
        w.openPLCTab(plc);
        PLCWEventAndAlarmHistory page(plc);
        w.onIdle();
        w.actPLCLoadHistory->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!progressBars(w).isEmpty(), WatchdogMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), kLoaded, WatchdogMs);
        QVERIFY(progressBars(w).isEmpty());
        QCOMPARE(page.proxy()->rowCount(), 250);
        QCOMPARE(count(QStringLiteral("PLCStruct")), 250);
        plc->stopCommunication();
    }

    // Reconnected: the rows come from the database.
    PLCDb* again = connectNew();
    QVERIFY(again);
    w.openPLCTab(again);
    PLCWEventAndAlarmHistory page(again);
    QCOMPARE(page.proxy()->rowCount(), 250);

    // "Vše" through the window's command and its modal dialog.
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<PLCDeleteHistoryDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->ageBox()->setCurrentIndex(0);
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        clickDelete(*dialog);
        answered = true;
    });
    w.onPLCDeleteHistory();
    QVERIFY(answered);
    QCOMPARE(page.proxy()->rowCount(), 0);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    again->stopCommunication();

    PLCDb* third = connectNew();
    QVERIFY(third);
    QCOMPARE(third->historyList()->itemCount(), 0);
    delete third;
}

KELMARIS_APP_TEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
