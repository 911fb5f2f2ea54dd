// Event and alarm history end to end inside the real application object,
// offscreen: the main window with the device tab of a controller on the
// simulator holding 250 history records, the history page opened from the
// tab's "Historie" line and loaded and deleted through that line's context
// menu; a reconnected controller lists the stored rows.

#include "AppTestMain.h"
#include "../history/HistoryDbSupport.h"
#include "../history/HistoryTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCDb.h"
#include "PLCDeleteHistoryDlg.h"
#include "PLCHistoryListDb.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PromptRecorder.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace HistoryTest;

namespace {

constexpr int WatchdogMs = 120000;
const QString kLoaded = QStringLiteral("Načítání historie alarmů a událostí bylo dokončeno");

QPoint linePoint(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const QRect rect = tree->visualItemRect(item);
    return QPoint(rect.left() + 8, rect.center().y());
}

} // namespace

class TestHistoryEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void loadListReconnectDelete();

private:
    // Connects a new controller and shows its tab, loaded.
    PLCWidget* openTab();
    // Makes the tab's "Historie" line current by a click; its page.
    PLCWEventAndAlarmHistory* openHistory(PLCWidget* tab);
    // The action of the "Historie" line's context menu that the main window's
    // `windowAction` stands for.
    QAction* historyMenuAction(PLCWidget* tab, QAction* windowAction);
    int progressBars() const { return mWindow->statusBar()->findChildren<QProgressBar*>().size(); }

    Rig mRig;
    std::unique_ptr<MainWindow> mWindow;
};

void TestHistoryEndToEnd::initTestCase()
{
    mRig.start();
    mWindow = std::make_unique<MainWindow>();
    mWindow->resize(1200, 900);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestHistoryEndToEnd::cleanup()
{
    mWindow.reset();
}

PLCWidget* TestHistoryEndToEnd::openTab()
{
    auto* plc = new PLCDb;
    if (!plc->connectEpsNet(Enums::aut_User, kUserPassword, QStringLiteral("127.0.0.1"), mRig.sim.port(), TimeoutMs,
                            false, true)) {
        delete plc;
        return nullptr;
    }
    mWindow->openPLCTab(plc);
    auto* tab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget());
    if (!tab || tab->plc() != plc)
        return nullptr;
    // The device tab's own load bar goes first.
    if (!QTest::qWaitFor([&] { return plc->isLoaded() && progressBars() == 0; }, WatchdogMs))
        return nullptr;
    return tab;
}

PLCWEventAndAlarmHistory* TestHistoryEndToEnd::openHistory(PLCWidget* tab)
{
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* line = tab->historyRootItem;
    if (!line || line->text(0) != QLatin1String("Historie"))
        return nullptr;
    tree->scrollToItem(line);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, linePoint(tree, line));
    if (tree->currentItem() != line)
        return nullptr;
    return qobject_cast<PLCWEventAndAlarmHistory*>(tab->currentViewWidget());
}

QAction* TestHistoryEndToEnd::historyMenuAction(PLCWidget* tab, QAction* windowAction)
{
    mWindow->onIdle();
    tab->showContextMenu(linePoint(tab->treeWidget(), tab->historyRootItem));
    const QList<QAction*> actions = tab->treeContextMenu()->actions();
    tab->treeContextMenu()->close();
    return actions.contains(windowAction) ? windowAction : nullptr;
}

void TestHistoryEndToEnd::loadListReconnectDelete()
{
    mRig.appendRecords(250);
    MainWindow& w = *mWindow;
    PromptRecorder prompts;
    {
        PLCWidget* tab = openTab();
        QVERIFY(tab);
        PLCWEventAndAlarmHistory* page = openHistory(tab);
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->proxy()->rowCount(), 0);

        QAction* load = historyMenuAction(tab, w.actPLCLoadHistory);
        QVERIFY(load && load->isEnabled());
        load->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(progressBars() > 0, WatchdogMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), kLoaded, WatchdogMs);
        QCOMPARE(progressBars(), 0);
        QCOMPARE(page->proxy()->rowCount(), 250);
        QCOMPARE(count(QStringLiteral("PLCStruct")), 250);
        tab->plc()->stopCommunication();
    }

    // Reconnected: the page lists the stored rows before any reading.
    PLCWidget* tab = openTab();
    QVERIFY(tab);
    PLCWEventAndAlarmHistory* page = openHistory(tab);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(page->proxy()->rowCount(), 250, WatchdogMs);

    // "Vše" through the line's context menu and the deletion dialog.
    QAction* remove = historyMenuAction(tab, w.actPLCDeleteHistory);
    QVERIFY(remove && remove->isEnabled());
    bool answered = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<PLCDeleteHistoryDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        QComboBox* age = dialog->ageBox();
        age->setCurrentIndex(age->findText(QStringLiteral("Vše")));
        QCOMPARE(age->currentText(), QStringLiteral("Vše"));
        prompts.expectMessage(QStringLiteral("."), QMessageBox::Yes);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        answered = true;
    });
    poll.start(20);
    remove->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answered, WatchdogMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->proxy()->rowCount(), 0, WatchdogMs);
    QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
    QVERIFY(prompts.allAnswered());
    tab->plc()->stopCommunication();

    // None after reconnecting either.
    PLCWidget* third = openTab();
    QVERIFY(third);
    QCOMPARE(third->plc()->historyList()->itemCount(), 0);
    PLCWEventAndAlarmHistory* thirdPage = openHistory(third);
    QVERIFY(thirdPage);
    QCOMPARE(thirdPage->proxy()->rowCount(), 0);
}

KELMARIS_APP_TEST_MAIN(TestHistoryEndToEnd)
#include "tst_historyendtoend.moc"
