// The monitoring page inside the main window, with monitorings recorded on
// the in-process simulator laid out from the demo definition file: the
// status texts while a monitoring is set up, run, paused and stopped; the
// chart's automatic refresh of a running monitoring; the progress of a long
// load of a chart or a grid; and the page end to end through the window's
// commands, the tree, the list's keys and actions.

#include "AppTestMain.h"
#include "DatabaseLocker.h"
#include "DemoSimSetup.h"
#include "ElidedLabel.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "ModalAnswer.h"
#include "MonitoringLoadProgress.h"
#include "PLCDb.h"
#include "PLCMenuItem.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringEditDlg.h"
#include "PLCMonitoringUpdater.h"
#include "PLCWMonitoring.h"
#include "PLCWMonitoringDataChart.h"
#include "PLCWMonitoringDataGrid.h"
#include "PLCWMonitoringDataGridDM.h"
#include "PLCWMonitoringList.h"
#include "PLCWMonitoringListDM.h"
#include "PLCWMonitoringListProxy.h"
#include "PLCWMonitoringTable.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "PdfReader.h"
#include "PromptRecorder.h"
#include "QChartViewer.h"
#include "QTabWidgetEx.h"
#include "StoreTransaction.h"
#include "WindowSizeWatch.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString kServicePassword = QStringLiteral("2222");
constexpr int ConnectTimeoutMs = 5000;
constexpr int WatchdogMs = 30000;

const QString kStopQuestion = QStringLiteral("^Opravdu si přejete ukončit monitoring\\?$");
const QString kCancelQuestion = QStringLiteral("^Opravdu si přejete zrušit monitoring a vymazat uložené hodnoty\\?$");

int count(const QString& sql)
{
    QSqlQuery query;
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// The last stored time of a run's rows.
QDateTime lastRowTime(int monitoringId)
{
    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT max([DateTime]) FROM [PLCStruct] WHERE [group] IN "
                                   "(SELECT [group] FROM [PLCMonitoring] WHERE [ID] = %1)")
                        .arg(monitoringId))
        || !query.next())
        return QDateTime();
    return PLCDb::parseStoredDateTime(query.value(0).toString());
}

// The list's "last time" of a stored run (invalid when it is not listed).
QDateTime listedLastTime(PLCWMonitoring* page, int id)
{
    const QAbstractItemModel* m = page->list()->proxy();
    for (int row = 0; row < m->rowCount(); ++row) {
        if (m->data(m->index(row, 4), Qt::EditRole).toInt() == id && !m->data(m->index(row, 5), Qt::EditRole).toBool())
            return m->data(m->index(row, 1), Qt::EditRole).toDateTime();
    }
    return QDateTime();
}

int valueRowCount(int monitoringId)
{
    return count(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] IN "
                                "(SELECT [group] FROM [PLCMonitoring] WHERE [ID] = %1)")
                     .arg(monitoringId));
}

PLCMenuItem* menuItem(QTreeWidgetItem* line)
{
    return line ? qobject_cast<PLCMenuItem*>(line->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
}

QPoint linePoint(QTreeWidget* tree, QTreeWidgetItem* item, int column)
{
    const QRect rect = tree->visualItemRect(item);
    const int x = tree->header()->sectionViewportPosition(column) + 8;
    return QPoint(column == 0 ? rect.left() + 8 : x, rect.center().y());
}

// The monitoring IDs of the list's selected rows, and whether each is the
// active monitoring's row.
QList<QPair<int, bool>> selectedRows(PLCWMonitoring* page)
{
    QList<QPair<int, bool>> out;
    const QAbstractItemModel* m = page->list()->proxy();
    for (const QModelIndex& index : page->list()->table()->selectionModel()->selectedRows(0))
        out.append({m->data(m->index(index.row(), 4), Qt::EditRole).toInt(),
                    m->data(m->index(index.row(), 5), Qt::EditRole).toBool()});
    return out;
}

// The list rows (proxy) showing a monitoring ID as a stored run.
int storedRowsOf(PLCWMonitoring* page, int id)
{
    const QAbstractItemModel* m = page->list()->proxy();
    int rows = 0;
    for (int row = 0; row < m->rowCount(); ++row) {
        if (m->data(m->index(row, 4), Qt::EditRole).toInt() == id && !m->data(m->index(row, 5), Qt::EditRole).toBool())
            ++rows;
    }
    return rows;
}

// Why a command of the page's shown toolbars has no whole button inside the
// window, empty when every one has: a toolbar's "»" overflow, a toolbar
// reaching out of the window, a button hidden or cut, the status text over a
// toolbar.
QString hiddenCommand(PLCWMonitoring* page, QWidget* window)
{
    const QList<QToolBar*> bars = page->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (bars.size() != 2)
        return QStringLiteral("%1 toolbars").arg(bars.size());
    for (QToolBar* bar : bars) {
        if (!bar->isVisibleTo(page))
            continue;
        const auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        if (overflow && overflow->isVisible())
            return QStringLiteral("overflow shown");
        if (!window->rect().contains(QRect(bar->mapTo(window, QPoint()), bar->size())))
            return QStringLiteral("toolbar out of the window");
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            QWidget* button = bar->widgetForAction(action);
            if (!button || !button->isVisible() || !bar->rect().contains(button->geometry()))
                return QStringLiteral("no button: ") + action->text();
        }
        if (page->statusLabel()->geometry().intersects(bar->geometry()))
            return QStringLiteral("status text over a toolbar");
    }
    return QString();
}

// The longest status texts the page shows, in the current language.
QStringList longestStatusTexts()
{
    auto text = [](const char* source) { return QCoreApplication::translate("PLCWMonitoring", source); };
    QStringList texts{
        text("Monitoring je spuštěn."),
        text("Řídicí systém neodpovídá, hodnoty se nezaznamenávají."),
        text("Hodnoty monitoringu se nedaří uložit do databáze: %1").arg(QStringLiteral("database or disk is full")),
        text("Databáze je zamčena, na uložení čeká hodnot: %1.").arg(1234567),
        text("Neuložené hodnoty monitoringu: %1!").arg(7654321),
        text("Monitoring je pozastaven a nemá vybrány žádné parametry!"),
    };
    texts << texts.join(QLatin1Char(' '));
    return texts;
}

} // namespace

class TestMonitoringRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusTexts();
    void commandsKeepTheirButtons();
    void commandsAtTheStartSize();
    void refresh();
    void loadProgress_data();
    void loadProgress();
    void endToEnd();
    void failureTexts_data();
    void failureTexts();
    void lastTimeOfLateRows();
    void deletionUnderLock();

private:
    // Runs the window's action and waits for its queued slot; `modal`
    // handles a modal dialog the slot opens.
    void command(QAction* action, const std::function<void(QWidget*)>& modal = {});
    // A new active monitoring through the window's command and its dialog.
    void newMonitoring(const QString& name);
    // Adds or removes a state by a click on its mark under the monitoring root.
    void toggleState(const QString& name);
    // A new monitoring of one state, started through the window; its ID
    // once its first rows are stored (0 on failure).
    int recordRun(const QString& name);
    // The monitoring page, shown by its line in the tree.
    PLCWMonitoring* showPage();
    // Switches the program's language, by its menu command.
    void switchLanguage(const QString& language);
    // Enter on the list's current row; the chart tab it makes current.
    PLCWMonitoringDataChart* enterOnRow(PLCWMonitoring* page, int row);

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
    std::unique_ptr<MainWindow> mWindow;
    PLCDb* mPlc = nullptr;
    PLCWidget* mTab = nullptr;
    int mStatusChanges = 0;
};

void TestMonitoringRun::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
}

void TestMonitoringRun::init()
{
    PlcSimEngine& engine = mSim.engine();
    engine.clearFaults();
    QString error;
    DemoValues values;
    QVERIFY2(readDemoValues(&values, &error), qPrintable(error));
    values += {{QStringLiteral("ContentName"), QStringLiteral("Demo TQ")},
               {QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-00042")},
               {QStringLiteral("ContentPasswordService"), kServicePassword}};
    QVERIFY2(applyDemoValues(mLayout, engine, values, &error), qPrintable(error));

    mWindow = std::make_unique<MainWindow>();
    connect(mWindow.get(), &MainWindow::monitoringStatusChanged, this, [this] { ++mStatusChanges; });
    mWindow->resize(1400, 900);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));

    auto* plc = new PLCDb;
    QVERIFY(plc->connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), mSim.port(),
                               ConnectTimeoutMs, false, true));
    mWindow->openPLCTab(plc); // the tab owns it
    mPlc = plc;
    mTab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget());
    QVERIFY(mTab);
    QTRY_VERIFY_WITH_TIMEOUT(plc->isLoaded() && mWindow->statusBar()->findChildren<QProgressBar*>().isEmpty(),
                             WatchdogMs);
}

void TestMonitoringRun::cleanup()
{
    // The language is a setting: the next case starts in Czech even after a
    // failed one.
    if (mWindow && mWindow->isoLocale() != QLatin1String("cs"))
        mWindow->onCzech();
    mWindow.reset(); // deletes the controller's tab and the controller
    mPlc = nullptr;
    mTab = nullptr;
    mStatusChanges = 0;
}

void TestMonitoringRun::command(QAction* action, const std::function<void(QWidget*)>& modal)
{
    mWindow->onIdle();
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    ModalAnswer answer(modal);
    const int before = mStatusChanges;
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(answer.handled(), WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(mStatusChanges > before, WatchdogMs);
    // The page and the list follow through queued signals.
    QCoreApplication::processEvents();
}

void TestMonitoringRun::newMonitoring(const QString& name)
{
    command(mWindow->actPLCCreateNewMonitoring, [name](QWidget* modal) {
        auto* dialog = qobject_cast<PLCMonitoringEditDlg*>(modal);
        QVERIFY(dialog);
        // Typed as one piece: key clicks know no Czech letters.
        dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->insert(name);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    });
    QVERIFY(mPlc->activeMonitoring());
    QCOMPARE(mPlc->activeMonitoring()->name(), name);
}

void TestMonitoringRun::toggleState(const QString& name)
{
    PLCMonitoringDb* m = mPlc->activeMonitoring();
    QVERIFY(m);
    QTreeWidgetItem* root = mTab->monitoringRootItem;
    mTab->expandSubtree(root);
    QTreeWidgetItem* line = nullptr;
    for (int i = 0; i < root->childCount() && !line; ++i) {
        PLCMenuItem* item = menuItem(root->child(i));
        if (item && item->structure() && item->structure()->name() == name)
            line = root->child(i);
    }
    QVERIFY2(line, qPrintable(name));
    const bool had = m->containsParamState(name);
    QTreeWidget* tree = mTab->treeWidget();
    tree->scrollToItem(line);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, linePoint(tree, line, 1));
    QCOMPARE(m->containsParamState(name), !had);
    QCoreApplication::processEvents();
}

PLCWMonitoring* TestMonitoringRun::showPage()
{
    QTreeWidget* tree = mTab->treeWidget();
    QTreeWidgetItem* root = mTab->monitoringRootItem;
    if (!root)
        return nullptr;
    tree->scrollToItem(root);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, linePoint(tree, root, 0));
    auto* page = qobject_cast<PLCWMonitoring*>(mTab->currentViewWidget());
    if (page && !QTest::qWaitFor([page] { return page->isVisible(); }, WatchdogMs))
        return nullptr;
    return page;
}

void TestMonitoringRun::switchLanguage(const QString& language)
{
    if (language == QLatin1String("cs"))
        mWindow->onCzech();
    else if (language == QLatin1String("en"))
        mWindow->onEnglish();
    else if (language == QLatin1String("de"))
        mWindow->onGerman();
    QTRY_COMPARE_WITH_TIMEOUT(mWindow->isoLocale(), language, WatchdogMs);
}

PLCWMonitoringDataChart* TestMonitoringRun::enterOnRow(PLCWMonitoring* page, int row)
{
    page->tabWidget()->setCurrentIndex(0);
    PLCWMonitoringTable* table = page->list()->table();
    table->selectRow(row);
    const QWidget* before = page->tabWidget()->currentWidget();
    QTest::keyClick(table, Qt::Key_Return);
    // The chart command runs queued.
    if (!QTest::qWaitFor([&] { return page->tabWidget()->currentWidget() != before; }, WatchdogMs))
        return nullptr;
    return qobject_cast<PLCWMonitoringDataChart*>(page->tabWidget()->currentWidget());
}

// ---- status texts ------------------------------------------------------------------------------

void TestMonitoringRun::statusTexts()
{
    PromptRecorder prompts;
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    QLabel* status = page->statusLabel();
    QCOMPARE(status->text(), QString());
    QVERIFY(page->monitoringToolBar()->isHidden());

    // Each step as the user takes it, with the text and the monitoring
    // toolbar that follow.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QString text;
        bool toolbar;
    };
    const QString out = QStringLiteral("T_OUT");
    const QList<Step> steps = {
        {"new", [&] { newMonitoring(QStringLiteral("Den")); }, QStringLiteral("Monitoring nemá vybrány žádné parametry!"),
         true},
        {"state added", [&] { toggleState(out); }, QStringLiteral("Monitoring je připraven pro spuštění."), true},
        {"started", [&] { command(mWindow->actPLCStartMonitoring); }, QStringLiteral("Monitoring je spuštěn."), true},
        {"state removed while running", [&] { toggleState(out); },
         QStringLiteral("Monitoring je spuštěn, ale nejsou zvoleny žádné parametry!"), true},
        {"state added while running", [&] { toggleState(out); }, QStringLiteral("Monitoring je spuštěn."), true},
        {"paused", [&] { command(mWindow->actPLCPauseMonitoring); }, QStringLiteral("Monitoring je pozastaven."), true},
        {"state removed while paused", [&] { toggleState(out); },
         QStringLiteral("Monitoring je pozastaven a nemá vybrány žádné parametry!"), true},
        {"state added while paused", [&] { toggleState(out); }, QStringLiteral("Monitoring je pozastaven."), true},
        {"resumed", [&] { command(mWindow->actPLCStartMonitoring); }, QStringLiteral("Monitoring je spuštěn."), true},
        {"stopped",
         [&] {
             prompts.expectMessage(kStopQuestion, QMessageBox::Yes);
             command(mWindow->actPLCStopMonitoring);
         },
         QString(), false},
    };
    for (const Step& step : steps) {
        step.act();
        if (QTest::currentTestFailed())
            QFAIL(step.what);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), step.text, WatchdogMs);
        QVERIFY2(page->monitoringToolBar()->isVisibleTo(page) == step.toolbar, step.what);
    }
    QVERIFY(prompts.allAnswered());
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
}

// The page in each language with the longest status texts, in the narrowest
// window its tab asks for and in a wide one: every command keeps its button
// inside the window and none goes to a toolbar's overflow; a text the row has
// no room for goes under the commands, and one longer than the page is
// shortened there, its tool tip holding the whole of it.
void TestMonitoringRun::commandsKeepTheirButtons()
{
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    newMonitoring(QStringLiteral("Dlouhý text"));
    QVERIFY(page->monitoringToolBar()->isVisibleTo(page));

    QLabel* status = page->statusLabel();
    auto* elided = qobject_cast<ElidedLabel*>(status);
    for (const QString& language : {QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("de")}) {
        switchLanguage(language);
        QTRY_COMPARE_WITH_TIMEOUT(page->tabWidget()->tabText(0),
                                  QCoreApplication::translate("PLCWMonitoring", "Seznam monitoringů"), WatchdogMs);
        const QStringList texts = longestStatusTexts();
        // The tab asks for the tree's 200 pixels beside all the page needs.
        QTRY_VERIFY_WITH_TIMEOUT(mWindow->minimumSizeHint().width() >= page->minimumSizeHint().width() + 200,
                                 WatchdogMs);
        for (const bool narrow : {true, false}) {
            mWindow->resize(narrow ? mWindow->minimumSizeHint().width() : 1600, 600);
            for (const QString& shown : texts) {
                status->setText(shown);
                // The row and the toolbars lay themselves out on posted requests.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                const QString where = QStringLiteral("%1 at %2 px: %3").arg(language).arg(mWindow->width()).arg(shown);
                const QString hidden = hiddenCommand(page, mWindow.get());
                QVERIFY2(hidden.isEmpty(), qPrintable(hidden + QStringLiteral(", ") + where));
                QVERIFY2(elided && (elided->isElided() || elided->shownText() == shown), qPrintable(where));
                // A text the page is wide enough for is shown whole: beside
                // the commands where the row holds it, else under them.
                if (status->sizeHint().width() + 12 <= page->width())
                    QTRY_VERIFY2_WITH_TIMEOUT(!elided->isElided(), qPrintable(where), WatchdogMs);
                const QRect bar = page->monitoringToolBar()->geometry();
                if (bar.right() + 50 + status->sizeHint().width() <= page->width())
                    QTRY_VERIFY2_WITH_TIMEOUT(status->geometry().top() < bar.bottom(), qPrintable(where), WatchdogMs);
            }
        }
        // In the narrow window the longest row is shortened, and hovering it
        // shows all of it.
        QCoreApplication::processEvents();
        mWindow->resize(mWindow->minimumSizeHint().width(), 600);
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(elided->isElided(), WatchdogMs);
        QVERIFY(elided->shownText().endsWith(QChar(0x2026)));
        QHelpEvent hover(QEvent::ToolTip, status->rect().center(), status->mapToGlobal(status->rect().center()));
        QCoreApplication::sendEvent(status, &hover);
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), status->text(), WatchdogMs);
        QToolTip::hideText();
    }
}

// The window at the size of a first start, without a saved geometry: the
// page widens it to what the commands need when it is shown and when the
// monitoring's commands appear, in each language and with the longest
// status texts. A window the user narrows afterwards stays as narrow.
void TestMonitoringRun::commandsAtTheStartSize()
{
    const QSize startSize(480, 320);
    QTreeWidget* tree = mTab->treeWidget();
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
    for (const QString& language : {QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("de")}) {
        switchLanguage(language);
        // Another view first, then the page once more.
        QTreeWidgetItem* otherLine = mTab->paramsRootItem;
        QVERIFY(otherLine);
        tree->scrollToItem(otherLine);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, linePoint(tree, otherLine, 0));
        QVERIFY(!qobject_cast<PLCWMonitoring*>(mTab->currentViewWidget()));
        // The pane lays the view out on a posted request.
        QCoreApplication::processEvents();
        mWindow->resize(startSize);
        QCOMPARE(mWindow->size(), startSize);
        // As a window the program has just shown at its start size.
        WindowSizeWatch::of(mWindow.get())->acceptCurrentSize();
        PLCWMonitoring* page = showPage();
        QVERIFY(page);
        if (language == QLatin1String("cs")) {
            QTRY_COMPARE_WITH_TIMEOUT(hiddenCommand(page, mWindow.get()), QString(), WatchdogMs);
            // The monitoring's commands need more room than the page had.
            const int before = mWindow->width();
            newMonitoring(QStringLiteral("Při startu"));
            QVERIFY(page->monitoringToolBar()->isVisibleTo(page));
            QTRY_VERIFY_WITH_TIMEOUT(mWindow->width() > before, WatchdogMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(hiddenCommand(page, mWindow.get()), QString(), WatchdogMs);
        QVERIFY(mWindow->frameGeometry().right() <= mWindow->screen()->availableGeometry().right());
        for (const QString& shown : longestStatusTexts()) {
            page->statusLabel()->setText(shown);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const QString hidden = hiddenCommand(page, mWindow.get());
            QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("%1, %2 at %3 px: %4")
                                                      .arg(hidden, language)
                                                      .arg(mWindow->width())
                                                      .arg(shown)));
        }
        // Narrowed by the user while the page stays: no new status text
        // widens the window again.
        mWindow->resize(startSize);
        for (const QString& shown : longestStatusTexts()) {
            page->statusLabel()->setText(shown);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(mWindow->size(), startSize);
    }
}

// ---- automatic refresh ----------------------------------------------------------------------------

void TestMonitoringRun::refresh()
{
    PromptRecorder prompts;
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    newMonitoring(QStringLiteral("Obnova"));
    toggleState(QStringLiteral("T_OUT"));
    PLCMonitoringDb* m = mPlc->activeMonitoring();
    command(mWindow->actPLCStartMonitoring);
    QVERIFY(m->running());
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(m->dbId() > 0, 30000);
    const int id = m->dbId();

    // The running monitoring's chart: the button is there, unchecked, with a
    // stopped timer; its first load ends at the last sample.
    PLCWMonitoringDataChart* chart = enterOnRow(page, 0);
    QVERIFY(chart);
    QCOMPARE(chart->monitoringId(), id);
    QCOMPARE(page->tabWidget()->indexOf(chart), 1);
    QPushButton* button = chart->refreshButton();
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), WatchdogMs);
    QVERIFY(button->isEnabled());
    QVERIFY(!button->isChecked());
    QVERIFY(chart->refreshTimer());
    QVERIFY(!chart->refreshTimer()->isActive());
    const int loaded = int(chart->xValues().size());
    QVERIFY(loaded >= 1);
    const double lastSample = chart->xValues().back();

    // Checked: a refresh soon, then one a minute; held values reach the
    // present, so "now" is the last x value.
    const double clicked = PLCWMonitoringDataChart::toChartTime(QDateTime::currentDateTime());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(chart->refreshTimer()->interval() == 60000, WatchdogMs);
    QVERIFY(chart->refreshTimer()->isActive());
    QVERIFY(int(chart->xValues().size()) > loaded);
    QVERIFY(chart->xValues().back() >= clicked - 1);
    QVERIFY(chart->xValues().back() > lastSample);
    QCOMPARE(chart->viewer()->getViewPortWidth(), 1.0);

    // A stored sample later than the present (a clock set back): no "now"
    // after it, the x values stay ascending.
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    QSqlQuery insert;
    QVERIFY(insert.exec(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) "
                                       "SELECT [group], [Name], '%1', [Value] FROM [PLCStruct] "
                                       "WHERE [group] = %2 AND [Name] = 'T_OUT' LIMIT 1")
                            .arg(later.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
                            .arg(m->groupId())));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!chart->refreshTimer()->isActive());
    QTest::mouseClick(button, Qt::LeftButton);
    const double laterX = PLCWMonitoringDataChart::toChartTime(
        PLCDb::parseStoredDateTime(later.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))));
    QTRY_COMPARE_WITH_TIMEOUT(chart->xValues().back(), laterX, WatchdogMs);
    const std::vector<double>& x = chart->xValues();
    QVERIFY(std::adjacent_find(x.begin(), x.end(), std::greater_equal<double>()) == x.end());
    // The refreshes read only what was new, and the present of the one
    // before is gone: one x value per stored time up to the last row read.
    QVERIFY(insert.exec(QStringLiteral("SELECT count(DISTINCT [DateTime]) FROM [PLCStruct] WHERE [group] = %1 "
                                       "AND [ID] <= %2")
                            .arg(m->groupId())
                            .arg(chart->lastRowId())));
    QVERIFY(insert.next());
    QCOMPARE(int(x.size()), insert.value(0).toInt());
    insert.finish();

    // Paused: disabled, no refresh; resumed: enabled and refreshing again.
    command(mWindow->actPLCPauseMonitoring);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isEnabled(), WatchdogMs);
    QVERIFY(button->isVisible());
    QVERIFY(!chart->refreshTimer()->isActive());
    {
        // Once the pause's rows are stored, a refresh shows what a whole
        // load shows at that moment, the present last.
        PLCWMonitoringDataChart whole(mPlc, id, QStringLiteral("Obnova"));
        QVERIFY(whole.refreshTimer());
        const auto sameAsWhole = [&] {
            const double before = PLCWMonitoringDataChart::toChartTime(QDateTime::currentDateTime());
            if (!chart->loadNewData() || !whole.loadData())
                return false;
            const std::vector<double>& a = chart->xValues();
            const std::vector<double>& b = whole.xValues();
            if (a.size() != b.size() || a.size() < 2 || !std::equal(a.begin(), a.end() - 1, b.begin())
                || a.back() < before || b.back() < before || chart->seriesCount() != whole.seriesCount())
                return false;
            for (int i = 0; i < whole.seriesCount(); ++i) {
                const auto& p = chart->series(i);
                const auto& q = whole.series(i);
                if (p.name != q.name || p.color != q.color || p.samples.size() != q.samples.size()
                    || !std::equal(p.samples.begin(), p.samples.end(), q.samples.begin(),
                                   [](const HeldSample& u, const HeldSample& v) {
                                       return u.index == v.index && u.gap == v.gap && u.value == v.value;
                                   }))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sameAsWhole(), WatchdogMs);
    }
    command(mWindow->actPLCStartMonitoring);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), WatchdogMs);
    QVERIFY(chart->refreshTimer()->isActive());

    // Stopped: hidden and no timer; a stored run's chart has none either.
    prompts.expectMessage(kStopQuestion, QMessageBox::Yes);
    command(mWindow->actPLCStopMonitoring);
    QTRY_VERIFY_WITH_TIMEOUT(button->isHidden(), WatchdogMs);
    QCOMPARE(chart->refreshTimer(), nullptr);
    page->tabWidget()->setCurrentIndex(0);
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{id, false}}));
    page->tableAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PLCWMonitoringDataGrid*>(page->tabWidget()->currentWidget()), WatchdogMs);
    page->tabWidget()->removeTab(page->tabWidget()->indexOf(chart));
    delete chart;
    page->chartAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PLCWMonitoringDataChart*>(page->tabWidget()->currentWidget()), WatchdogMs);
    chart = qobject_cast<PLCWMonitoringDataChart*>(page->tabWidget()->currentWidget());
    QVERIFY(chart->refreshButton()->isHidden());
    QCOMPARE(chart->refreshTimer(), nullptr);
}

// ---- a long load -------------------------------------------------------------------------------------

void TestMonitoringRun::loadProgress_data()
{
    QTest::addColumn<bool>("chart");
    QTest::newRow("chart") << true;
    QTest::newRow("value grid") << false;
}

void TestMonitoringRun::loadProgress()
{
    QFETCH(bool, chart);
    // A stored run of 20,000 rows; its load turns the event loop every
    // millisecond and shows its bar at once.
    QSqlQuery q;
    QVERIFY(q.exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')")
                       .arg(mPlc->dbID())
                       .arg(mPlc->softwareVersion())));
    const int group = q.lastInsertId().toInt();
    QVERIFY(q.exec(QStringLiteral("INSERT INTO [PLCMonitoring] ([Name], [Description], [group]) "
                                  "VALUES ('Dlouhý', '', %1)")
                       .arg(group)));
    const int id = q.lastInsertId().toInt();
    QVERIFY(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                                  "INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) "
                                  "SELECT %1, 'T_OUT', strftime('%Y-%m-%d %H:%M:%f', '2025-03-15 10:00:00', "
                                  "'+' || i || ' seconds'), x'0000a041' FROM n")
                       .arg(group)));
    MonitoringLoadProgress::setTurnMs(1);
    MonitoringLoadProgress::setShowAfterMs(1);
    auto restore = qScopeGuard([] {
        MonitoringLoadProgress::setTurnMs(0);
        MonitoringLoadProgress::setShowAfterMs(0);
    });

    const QString tip = QStringLiteral("Načítání dat monitoringu Dlouhý");
    auto bars = [&] {
        int n = 0;
        for (QProgressBar* bar : mWindow->statusBar()->findChildren<QProgressBar*>())
            n += bar->toolTip() == tip && bar->isVisible() ? 1 : 0;
        return n;
    };
    int seen = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&] { seen = std::max(seen, bars()); });
    timer.start();
    std::unique_ptr<QWidget> tab;
    if (chart)
        tab.reset(new PLCWMonitoringDataChart(mPlc, id, QStringLiteral("Dlouhý")));
    else
        tab.reset(new PLCWMonitoringDataGrid(mPlc, id, QStringLiteral("Dlouhý")));
    timer.stop();
    QCOMPARE(seen, 1);
    QCOMPARE(bars(), 0);
    if (chart)
        QCOMPARE(int(static_cast<PLCWMonitoringDataChart*>(tab.get())->xValues().size()), 20000);
    else
        QCOMPARE(static_cast<PLCWMonitoringDataGrid*>(tab.get())->model()->rowCount(), 20000);
}

// ---- end to end -------------------------------------------------------------------------------------

void TestMonitoringRun::endToEnd()
{
    PromptRecorder prompts;
    // The page from its line in the tree.
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    QTabWidget* tabs = page->tabWidget();
    PLCWMonitoringTable* table = page->list()->table();
    const int storedBefore = page->list()->proxy()->rowCount();
    QVERIFY(page->monitoringToolBar()->isHidden());

    // New selects the active monitoring's row 0.
    newMonitoring(QStringLiteral("Noc"));
    QCOMPARE(page->list()->proxy()->rowCount(), storedBefore + 1);
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{0, true}}));
    QVERIFY(page->monitoringToolBar()->isVisibleTo(page));
    toggleState(QStringLiteral("T_OUT"));
    toggleState(QStringLiteral("T_FLOW"));
    command(mWindow->actPLCStartMonitoring);
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, 30000);
    const int id = mPlc->activeMonitoring()->dbId();
    QVERIFY(id > 0);

    // End selects the stored run.
    prompts.expectMessage(kStopQuestion, QMessageBox::Yes);
    command(mWindow->actPLCStopMonitoring);
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
    QVERIFY(page->monitoringToolBar()->isHidden());
    QCOMPARE(page->list()->proxy()->rowCount(), storedBefore + 1);
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{id, false}}));
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    const int rows = valueRowCount(id);
    QVERIFY(rows >= 4);

    // Enter opens it as a chart, the table action as a grid after it.
    const int row = table->currentIndex().row();
    PLCWMonitoringDataChart* chart = enterOnRow(page, row);
    QVERIFY(chart);
    QCOMPARE(chart->monitoringId(), id);
    QCOMPARE(tabs->tabText(tabs->indexOf(chart)), QStringLiteral("Noc"));
    QVERIFY(chart->series(QStringLiteral("T_OUT")));
    QVERIFY(chart->series(QStringLiteral("T_FLOW")));
    QVERIFY(!chart->xValues().empty());
    QTRY_VERIFY_WITH_TIMEOUT(chart->viewer()->getChart(), WatchdogMs);
    QVERIFY(chart->refreshButton()->isHidden());
    tabs->setCurrentIndex(0);
    QVERIFY(page->tableAction()->isEnabled());
    page->tableAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PLCWMonitoringDataGrid*>(tabs->currentWidget()), WatchdogMs);
    auto* grid = qobject_cast<PLCWMonitoringDataGrid*>(tabs->currentWidget());
    QCOMPARE(grid->monitoringId(), id);
    QCOMPARE(tabs->indexOf(grid), tabs->indexOf(chart) + 1);
    QCOMPARE(grid->model()->rowCount(), rows);

    // A second monitoring, running: its chart refreshed by "Obnovovat".
    tabs->setCurrentIndex(0);
    newMonitoring(QStringLiteral("Druhý"));
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{0, true}}));
    toggleState(QStringLiteral("T_OUT"));
    command(mWindow->actPLCStartMonitoring);
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, 30000);
    const int second = mPlc->activeMonitoring()->dbId();
    const int secondGroup = mPlc->activeMonitoring()->groupId();
    QVERIFY(second > id);
    PLCWMonitoringDataChart* running = enterOnRow(page, 0);
    QVERIFY(running);
    QCOMPARE(running->monitoringId(), second);
    QCOMPARE(tabs->indexOf(running), 1);
    const size_t before = running->xValues().size();
    QTRY_VERIFY_WITH_TIMEOUT(running->refreshButton()->isVisible() && running->refreshButton()->isEnabled(),
                             WatchdogMs);
    QTest::mouseClick(running->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(running->xValues().size() > before, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(running->viewer()->getChart(), WatchdogMs);
    tabs->setCurrentIndex(0);
    table->selectRow(0);
    page->tableAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PLCWMonitoringDataGrid*>(tabs->currentWidget()), WatchdogMs);
    QCOMPARE(tabs->indexOf(tabs->currentWidget()), 1);
    QCOMPARE(tabs->indexOf(running), 2);
    int chartIndex;
    int gridIndex;
    page->findMonitoringTabs(second, chartIndex, gridIndex);
    QVERIFY(chartIndex > 0 && gridIndex > 0);

    // Cancel closes its tabs and the run is gone; a change of the
    // monitoring that arrives after it went touches no row.
    QPointer<PLCWMonitoringDataChart> runningGuard = running;
    QSignalSpy rowChanges(page->list()->model(), &QAbstractItemModel::dataChanged);
    prompts.expectMessage(kCancelQuestion, QMessageBox::Yes);
    command(mWindow->actPLCCancelMonitoring);
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
    page->findMonitoringTabs(second, chartIndex, gridIndex);
    QCOMPARE(chartIndex, -1);
    QCOMPARE(gridIndex, -1);
    QTRY_VERIFY_WITH_TIMEOUT(runningGuard.isNull(), WatchdogMs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->indexOf(chart), 1);
    QCOMPARE(tabs->indexOf(grid), 2);
    QCOMPARE(page->list()->proxy()->rowCount(), storedBefore + 1);
    QCOMPARE(storedRowsOf(page, second), 0);
    QCOMPARE(storedRowsOf(page, id), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCMonitoring] WHERE [ID] = %1").arg(second)), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM [PLCStruct] WHERE [group] = %1").arg(secondGroup)), 0);
    QCOMPARE(valueRowCount(id), rows);
    QTest::qWait(50);
    QCOMPARE(rowChanges.count(), 0);
    QVERIFY(page->monitoringToolBar()->isHidden());
    QCOMPARE(page->statusLabel()->text(), QString());
    QVERIFY(prompts.allAnswered());

    // The stored run's chart prints its page: the print dialog through the
    // seam, one page naming the controller.
    tabs->setCurrentWidget(chart);
    QTRY_VERIFY_WITH_TIMEOUT(page->printAction()->isEnabled(), WatchdogMs);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString pdf = out.filePath(QStringLiteral("chart.pdf"));
    prompts.expectPrint(PdfReader::toPdf(pdf));
    page->printAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered() && QFileInfo(pdf).size() > 0, WatchdogMs);
    QCOMPARE(PdfReader::pages(pdf), 1);
    const QString text = PdfReader::text(pdf);
    for (const QString& expected : {QStringLiteral("Typ dat: Monitorování"), QStringLiteral("Demo TQ"),
                                    QStringLiteral("str. 1 z 1")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // The chart itself: coloured curve pixels below the header.
    const QImage image = PdfReader::render(pdf, 1, 40);
    QVERIFY(!image.isNull());
    int coloured = 0;
    for (int y = image.height() / 4; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += image.pixelColor(x, y).hsvSaturation() > 128 ? 1 : 0;
    QVERIFY(coloured > 20);
}

// ---- failure texts --------------------------------------------------------------------------------

void TestMonitoringRun::failureTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    // The database's own words are the same in every language; the
    // program's own reason is in the language of the window.
    const QString full = QStringLiteral("database or disk is full");
    const struct
    {
        const char* language;
        QString locked;
    } languages[] = {{"cs", QStringLiteral("databáze zůstala zamčena")},
                     {"en", QStringLiteral("the database stayed locked")},
                     {"de", QStringLiteral("die Datenbank blieb gesperrt")}};
    for (const auto& l : languages) {
        const QString language = QString::fromLatin1(l.language);
        QTest::addRow("%s, a COMMIT refused as on a full disk", l.language)
            << language << QStringLiteral("full") << full;
        QTest::addRow("%s, a lock past the final wait", l.language) << language << QStringLiteral("lock") << l.locked;
    }
}

// A command whose rows the database refuses: the message box and the page
// give the reason alone (not the driver's wrapping, not the statement), in
// the window's language.
void TestMonitoringRun::failureTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    switchLanguage(language);
    PromptRecorder prompts;
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    newMonitoring(QStringLiteral("Chyba"));
    toggleState(QStringLiteral("T_OUT"));
    const auto text = [](const char* context, const char* source) {
        return QCoreApplication::translate(context, source);
    };
    const auto exactly = [](const QString& text) {
        return QStringLiteral("^") + QRegularExpression::escape(text) + QStringLiteral("$");
    };

    int failed = PLCMonitoringBacklog::Start;
    std::unique_ptr<DatabaseLocker> locker;
    if (failure == QLatin1String("full")) {
        // The first start's batch is refused at its COMMIT.
        StoreTransaction::setCommitFault(13);
        prompts.expectMessage(exactly(text("MainWindow", "%1 se nezdařilo!\n\nPopis chyby: %2")
                                          .arg(PLCMonitoringBacklog::commandText(failed), reason)));
        command(mWindow->actPLCStartMonitoring);
    } else {
        // The stop's rows wait for another program's lock past the final
        // wait.
        failed = PLCMonitoringBacklog::Stop;
        command(mWindow->actPLCStartMonitoring);
        QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, WatchdogMs);
        const int id = mPlc->activeMonitoring()->dbId();
        QTRY_VERIFY_WITH_TIMEOUT(valueRowCount(id) > 0, WatchdogMs);
        PLCMonitoringUpdater::setFinalWait(500);
        locker = std::make_unique<DatabaseLocker>(QSqlDatabase::database().databaseName());
        QVERIFY(locker->locked());
        prompts.expectMessage(exactly(text("MainWindow", "Opravdu si přejete ukončit monitoring?")),
                              QMessageBox::Yes);
        prompts.expectMessage(exactly(text("MainWindow", "%1 se nezdařilo!\n\nPopis chyby: %2")
                                          .arg(PLCMonitoringBacklog::commandText(failed), reason)));
        command(mWindow->actPLCStopMonitoring);
    }
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    StoreTransaction::setCommitFault(0);
    if (locker)
        locker->release();
    PLCMonitoringUpdater::setFinalWait(30000);

    const QString shown = text("PLCWMonitoring", "%1 se nezdařilo: %2")
                              .arg(PLCMonitoringBacklog::commandText(failed), reason + QLatin1Char('.'));
    QTRY_VERIFY2_WITH_TIMEOUT(page->statusLabel()->text().contains(shown), qPrintable(page->statusLabel()->text()),
                              WatchdogMs);
    for (const char* wrapping : {"SQL", "COMMIT", "Unable to fetch row", "Řádek se nepodařilo natáhnout"})
        QVERIFY2(!page->statusLabel()->text().contains(QString::fromUtf8(wrapping)), wrapping);
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));

    // The next command that succeeds takes the text off the page.
    if (failure == QLatin1String("full")) {
        QVERIFY(!mPlc->activeMonitoring()->running());
        command(mWindow->actPLCStartMonitoring);
        QTRY_VERIFY_WITH_TIMEOUT(mPlc->activeMonitoring()->dbId() > 0, WatchdogMs);
    } else {
        newMonitoring(QStringLiteral("Další"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->statusLabel()->text().contains(shown), WatchdogMs);
}

// ---- the list ----------------------------------------------------------------------------------------------

// A stop whose last rows wait for another program's lock: the list shows the
// stopped run at once (selected, as End selects it) and, once its last rows
// are stored, their time as its last, with the run still selected.
int TestMonitoringRun::recordRun(const QString& name)
{
    newMonitoring(name);
    toggleState(QStringLiteral("T_OUT"));
    command(mWindow->actPLCStartMonitoring);
    if (!QTest::qWaitFor([this] { return mPlc->activeMonitoring()->dbId() > 0; }, WatchdogMs))
        return 0;
    const int id = mPlc->activeMonitoring()->dbId();
    return QTest::qWaitFor([id] { return valueRowCount(id) > 0; }, WatchdogMs) ? id : 0;
}

void TestMonitoringRun::lastTimeOfLateRows()
{
    PromptRecorder prompts;
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    const int id = recordRun(QStringLiteral("Pozdě"));
    QVERIFY(id > 0);
    QTest::qWait(50); // the stop's row comes later than the rows before it

    // Nothing is stored under the lock: the rows read now are those the
    // list shows after the stop.
    DatabaseLocker locker(QSqlDatabase::database().databaseName());
    QVERIFY(locker.locked());
    const int firstRows = valueRowCount(id);
    const QDateTime firstTime = lastRowTime(id);
    prompts.expectMessage(kStopQuestion, QMessageBox::Yes);
    command(mWindow->actPLCStopMonitoring);
    QCOMPARE(mPlc->activeMonitoring(), nullptr);
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{id, false}}));
    QCOMPARE(listedLastTime(page, id), firstTime);
    QCOMPARE(valueRowCount(id), firstRows);

    locker.release();
    QTRY_VERIFY_WITH_TIMEOUT(valueRowCount(id) > firstRows, WatchdogMs);
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    QVERIFY(lastRowTime(id) > firstTime);
    QTRY_COMPARE_WITH_TIMEOUT(listedLastTime(page, id), lastRowTime(id), WatchdogMs);
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{id, false}}));
    QVERIFY(prompts.allAnswered());
}

// A stored run deleted from the list while another program holds the
// database: nothing waits to be stored, and the page does not say that
// something does; the run leaves the list once the lock ends.
void TestMonitoringRun::deletionUnderLock()
{
    PromptRecorder prompts;
    PLCWMonitoring* page = showPage();
    QVERIFY(page);
    const int id = recordRun(QStringLiteral("Smazat"));
    QVERIFY(id > 0);
    prompts.expectMessage(kStopQuestion, QMessageBox::Yes);
    command(mWindow->actPLCStopMonitoring);
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    QCOMPARE(selectedRows(page), (QList<QPair<int, bool>>{{id, false}}));
    QCOMPARE(page->statusLabel()->text(), QString());

    DatabaseLocker locker(QSqlDatabase::database().databaseName());
    QVERIFY(locker.locked());
    prompts.expectMessage(QStringLiteral("^Opravdu si přejete odstranit všechny vybrané monitoringy\\?$"),
                          QMessageBox::Yes);
    QVERIFY(page->deleteAction()->isEnabled());
    page->deleteAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(PLCMonitoringBacklog::instance()->status(mPlc).finishing, WatchdogMs);
    QCoreApplication::processEvents();
    QCOMPARE(page->statusLabel()->text(), QString());

    locker.release();
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(WatchdogMs));
    QTRY_COMPARE_WITH_TIMEOUT(storedRowsOf(page, id), 0, WatchdogMs);
    QCOMPARE(valueRowCount(id), 0);
    QCOMPARE(page->statusLabel()->text(), QString());
    QVERIFY(prompts.allAnswered());
}

KELMARIS_APP_TEST_MAIN(TestMonitoringRun)
#include "tst_monitoringrun.moc"
