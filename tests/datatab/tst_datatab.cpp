// The stored-data tab inside the real application object, offscreen: the
// demo controller on the in-process simulator (demo values, a history area)
// is connected, backed up and closed; its data are then opened through the
// window's "Otevřít data" road and driven the way a user does it. Dialogs are
// answered by a ModalDialogDriver, message boxes, file and print dialogs by a
// PromptRecorder; printouts are read back with poppler-utils.

#include "../backup/BackupTestSupport.h"

#include "AppSettings.h"
#include "AppTestMain.h"
#include "ColumnFit.h"
#include "DemoSimSetup.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "HeaderStateFit.h"
#include "ModalDialogDriver.h"
#include "PLCDataWidget.h"
#include "PLCMenuItem.h"
#include "PLCMonitoringBacklog.h"
#include "PLCMonitoringDb.h"
#include "PLCChangeLanguageDlg.h"
#include "PLCOpenDataDlg.h"
#include "PLCSelectBackupDlg.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCWMonitoring.h"
#include "PLCWMonitoringDataGrid.h"
#include "PLCWMonitoringDataGridDM.h"
#include "PLCWMonitoringList.h"
#include "PLCWMonitoringListProxy.h"
#include "PLCWMonitoringTable.h"
#include "PLCWParams.h"
#include "PLCWParamsDM.h"
#include "PLCWParamsTable.h"
#include "PLCWTreeWidget.h"
#include "PLCWidget.h"
#include "PdfReader.h"
#include "PlcSimHistory.h"
#include "PromptRecorder.h"
#include "QTabWidgetEx.h"
#include "SimulatorConnect.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace BackupTest;

namespace {

constexpr int ConnectTimeoutMs = 5000;
constexpr int WatchdogMs = 30000;
const QString kErrorUnreadable =
    QStringLiteral("^Chyba načtení parametrů ze zálohy!\n\nPopis chyby: Nespecifikovaná chyba aplikace\\.$");
const QString kHistoryLoaded = QStringLiteral("Načítání historie alarmů a událostí bylo dokončeno");

QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void click(QWidget* dialog, const QString& text)
{
    QPushButton* b = button(dialog, text);
    QVERIFY2(b, qPrintable(text));
    QVERIFY2(b->isEnabled(), qPrintable(text));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks the row of the dialog's table whose `column` reads `text`.
bool clickRowWith(QWidget* dialog, int column, const QString& text)
{
    auto* view = dialog->findChild<QTableView*>();
    if (!view)
        return false;
    QAbstractItemModel* m = view->model();
    for (int row = 0; row < m->rowCount(); ++row) {
        if (m->index(row, column).data().toString() != text)
            continue;
        view->scrollTo(m->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(m->index(row, 1)).center());
        return true;
    }
    return false;
}

PLCMenuItem* menuItem(QTreeWidgetItem* line)
{
    return line ? qobject_cast<PLCMenuItem*>(line->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
}

QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& title)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == title)
            return parent->child(i);
    return nullptr;
}

QImage iconImage(const QIcon& icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Code → shown value of the rows of a parameter or state page.
QMap<QString, QString> pageValues(PLCWParams* page)
{
    QMap<QString, QString> values;
    PLCWParamsDM* m = page ? page->model() : nullptr;
    for (int row = 0; m && row < m->rowCount(); ++row) {
        const QString code = m->index(row, 0).data().toString();
        if (!code.isEmpty())
            values.insert(code, m->index(row, 2).data().toString());
    }
    return values;
}

// The owners an export file holds, in file order: "PLCBackup <name>" or
// "PLCMonitoring <name>".
QStringList exportedOwners(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    QXmlStreamReader xml(qUncompress(f.readAll()));
    QStringList owners;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && (xml.name() == QLatin1String("PLCBackup") || xml.name() == QLatin1String("PLCMonitoring")))
            owners << xml.name() + QLatin1Char(' ') + xml.attributes().value(QStringLiteral("Name"));
    }
    if (xml.hasError())
        owners << QStringLiteral("error: ") + xml.errorString();
    return owners;
}

// A stored monitoring run of the register row `plc` made by hand, two values
// of one state; returns its PLCMonitoring ID.
int insertMonitoring(int plc, const QString& name)
{
    const int group = insert(
        QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')").arg(plc).arg(kVersion));
    const int id = insert(QStringLiteral("INSERT INTO [PLCMonitoring] ([Name], [Description], [group]) "
                                         "VALUES ('%1', '', %2)")
                              .arg(name)
                              .arg(group));
    for (int second = 0; second < 2; ++second)
        insert(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) "
                              "VALUES (%1, 'T_OUT', '2025-03-04 05:06:0%2.000', x'0000A041')")
                   .arg(group)
                   .arg(second));
    return id;
}

// Every cell of a model, row by row, as shown.
QStringList modelRows(QAbstractItemModel* m)
{
    QStringList rows;
    for (int row = 0; m && row < m->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m->columnCount(); ++column)
            cells << m->index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestDataTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void backupChoice();
    void languageRefitsBackupPages();
    void openTwiceAndDeleteRefused();
    void printFromBackup();
    void exportOfDeletedData_data();
    void exportOfDeletedData();
    void exportDeleteImportOpen();

private:
    // Connects the demo controller in a device tab of the window.
    PLCDb* connectTab();
    // Closes the current tab and waits until it is gone.
    void closeCurrentTab();
    // Runs "Otevřít data" and opens the register row `id`.
    PLCDataWidget* openData(int id);
    // Chooses the backup named `name` through the tab's "Výběr zálohy".
    void chooseBackup(PLCDataWidget* tab, bool params, const QString& name);
    // The page shown for the line under the tab's parameter root titled `folder`.
    PLCWParams* showFolder(PLCDataWidget* tab, const QString& folder);
    // Runs "Změnit jazyk..." on the current tab and chooses the language
    // whose BCP 47 name starts with `language`.
    void changeLanguage(const QString& language);

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    PlcSimHistory mHistory;
    QTemporaryDir mSdCard;
    QTemporaryDir mOut;
    std::unique_ptr<MainWindow> mWindow;
};

void TestDataTab::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mOut.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
    QVERIFY2(mHistory.attach(&mSim.engine(), mLayout, &error, 0), qPrintable(error));
    QVERIFY2(mHistory.appendGenerated(12, QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC), &error),
             qPrintable(error));
}

void TestDataTab::init()
{
    PlcSimEngine& engine = mSim.engine();
    QString error;
    DemoValues values;
    QVERIFY2(readDemoValues(&values, &error), qPrintable(error));
    values += {{QStringLiteral("ContentName"), kName},
               {QStringLiteral("ContentSerialNumber"), kSerial},
               {QStringLiteral("ContentPasswordService"), kServicePassword}};
    QVERIFY2(applyDemoValues(mLayout, engine, values, &error), qPrintable(error));
    mWindow = std::make_unique<MainWindow>();
    mWindow->resize(1200, 900);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestDataTab::cleanup()
{
    mWindow.reset(); // deletes the tabs and their controllers
    // The register starts empty for the next test.
    exec(QStringLiteral("DELETE FROM [PLCStruct]"));
    for (const char* table : {"PLCBackup", "PLCMonitoring", "PLCHistory", "PLCStructGroup", "PLC"})
        exec(QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(table)));
}

PLCDb* TestDataTab::connectTab()
{
    PLCDb* plc = connectServiceToSimulator(mSim.port(), kServicePassword, ConnectTimeoutMs);
    if (!plc)
        return nullptr;
    mWindow->openPLCTab(plc); // the tab owns it
    if (!QTest::qWaitFor([&] { return plc->isLoaded(); }, WatchdogMs))
        return nullptr;
    return plc;
}

void TestDataTab::closeCurrentTab()
{
    const int before = mWindow->tabWidget()->count();
    mWindow->onIdle();
    QVERIFY(mWindow->actClose->isEnabled());
    mWindow->actClose->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(mWindow->tabWidget()->count(), before - 1, WatchdogMs);
}

PLCDataWidget* TestDataTab::openData(int id)
{
    {
        ModalDialogDriver driver(WatchdogMs);
        driver.expect<PLCOpenDataDlg>([id](PLCOpenDataDlg* dialog) {
            QVERIFY(clickRowWith(dialog, 0, QString::number(id)));
            click(dialog, QStringLiteral("Otevřít"));
        });
        mWindow->onActOpenData();
    }
    return qobject_cast<PLCDataWidget*>(mWindow->tabWidget()->currentWidget());
}

void TestDataTab::chooseBackup(PLCDataWidget* tab, bool params, const QString& name)
{
    ModalDialogDriver driver(WatchdogMs);
    driver.expect<PLCSelectBackupDlg>([name](PLCSelectBackupDlg* dialog) {
        QVERIFY2(clickRowWith(dialog, 2, name), qPrintable(name));
        click(dialog, QStringLiteral("OK"));
    });
    (params ? tab->actOpenParamsBackup : tab->actOpenStatesBackup)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(driver.pending(), 0, WatchdogMs);
    // The tab goes on loading after the dialog: it is enabled again at the end.
    QTRY_VERIFY_WITH_TIMEOUT(tab->isEnabled(), WatchdogMs);
    QCoreApplication::processEvents();
}

PLCWParams* TestDataTab::showFolder(PLCDataWidget* tab, const QString& folder)
{
    QTreeWidgetItem* line = child(tab->paramsRootItem, folder);
    if (!line)
        return nullptr;
    tab->treeWidget()->setCurrentItem(line);
    return qobject_cast<PLCWParams*>(tab->currentViewWidget());
}

void TestDataTab::changeLanguage(const QString& language)
{
    ModalDialogDriver driver(WatchdogMs);
    driver.expect<PLCChangeLanguageDlg>([language](PLCChangeLanguageDlg* dialog) {
        auto* combo = dialog->findChild<QComboBox*>();
        QVERIFY(combo);
        int row = -1;
        for (int i = 0; i < combo->count() && row < 0; ++i)
            if (combo->itemData(i).toString().startsWith(language))
                row = i;
        QVERIFY2(row >= 0, qPrintable(language));
        combo->setCurrentIndex(row);
        click(dialog, QStringLiteral("OK"));
    });
    mWindow->onPLCChangeLanguage();
}

// ---- backup choice -------------------------------------------------------------------------

void TestDataTab::backupChoice()
{
    PLCDb* plc = connectTab();
    QVERIFY(plc);
    const int id = int(plc->dbID());
    QVERIFY(plc->createBackup(Enums::ClassParams, true, QStringLiteral("Jaro"), QString()));
    // The name changes in the controller; the second backup keeps the new one.
    QString error;
    QVERIFY2(mLayout.setContentValue(mSim.engine(), QStringLiteral("ContentName"), QStringLiteral("Druhé TQ"), &error),
             qPrintable(error));
    auto* deviceTab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget());
    QVERIFY(deviceTab);
    deviceTab->reloadParamsAndStates();
    QTRY_COMPARE_WITH_TIMEOUT(plc->name(), QStringLiteral("Druhé TQ"), WatchdogMs);
    QVERIFY(plc->createBackup(Enums::ClassParams, true, QStringLiteral("Léto"), QString()));
    QVERIFY(plc->createBackup(Enums::ClassState, true, QStringLiteral("Stavy"), QString()));
    // Taken under a version whose definition file is nowhere.
    insertBackup(id, QStringLiteral("F"), 0, {}, QStringLiteral("09.09.09"), QStringLiteral("Nečitelná"));
    closeCurrentTab();

    PromptRecorder prompts;
    PLCDataWidget* tab = openData(id);
    QVERIFY(tab);
    QCOMPARE(mWindow->currentPLC(), tab->devicePLC.data());
    QCOMPARE(tab->plc(), tab->devicePLC.data());
    // Parameter and state roots as single lines, no clock or graph line.
    QTreeWidget* tree = tab->treeWidget();
    QVERIFY(tab->paramsRootItem && tab->statesRootItem && tab->historyRootItem && tab->monitoringRootItem);
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->topLevelItem(0), tab->paramsRootItem);
    QCOMPARE(tab->paramsRootItem->childCount(), 0);
    QCOMPARE(tab->statesRootItem->childCount(), 0);
    QVERIFY(tab->paramsRootItem->icon(2).isNull());
    QVERIFY(tab->monitoringRootItem->childCount() > 0);
    QVERIFY(!tab->actExportParams->isEnabled());
    QVERIFY(!tab->actExportState->isEnabled());

    // The root line alone: a page with its toolbar only, which holds the
    // tab's choice at the first place and its export before the print.
    tree->setCurrentItem(tab->paramsRootItem);
    auto* empty = qobject_cast<PLCWParams*>(tab->currentViewWidget());
    QVERIFY(empty);
    QVERIFY(!empty->table());
    const QList<QAction*> bar = empty->toolBar()->actions();
    QCOMPARE(bar.first(), tab->actOpenParamsBackup);
    QVERIFY(bar.indexOf(tab->actExportParams) == bar.indexOf(mWindow->actPLCParamPrint) - 1);
    mWindow->onIdle();
    QVERIFY(!mWindow->actPLCParamPrint->isEnabled());

    // The first backup: its folders below the root, its values in the table.
    chooseBackup(tab, true, QStringLiteral("Jaro"));
    QPointer<PLCDb> first = tab->paramsBackupPLC;
    QVERIFY(first);
    QVERIFY(first != tab->devicePLC);
    QVERIFY(tab->paramsRootItem->childCount() > 0);
    QCOMPARE(tree->currentItem(), tab->paramsRootItem);
    QVERIFY(!tree->signalsBlocked());
    QCOMPARE(tab->cursor().shape(), Qt::ArrowCursor);
    QTRY_VERIFY_WITH_TIMEOUT(tab->actExportParams->isEnabled(), WatchdogMs);
    QVERIFY(!tab->actExportState->isEnabled());
    QVERIFY(!iconImage(tab->paramsRootItem->icon(2)).isNull());
    PLCWParams* page = showFolder(tab, QStringLiteral("Zařízení"));
    QVERIFY(page);
    QCOMPARE(page->model() ? page->model()->rowCount() : -1, 4);
    QCOMPARE(pageValues(page).value(QStringLiteral("PAR_NAME")), kName);
    QCOMPARE(pageValues(page).value(QStringLiteral("PAR_SERIAL")), kSerial);
    // Up from the folder in the table: the backup's root is the root line.
    page->table()->setFocus();
    QTest::keyClick(page->table(), Qt::Key_Backspace);
    QCOMPARE(page->folder(), menuItem(tab->paramsRootItem));
    QCOMPARE(tree->currentItem(), tab->paramsRootItem);
    QCOMPARE(tab->currentViewWidget(), page);
    page = showFolder(tab, QStringLiteral("Zařízení"));
    // A line of the backup answers for the backup's controller, the root
    // line for the device's.
    QCOMPARE(tab->plc(), first.data());
    tree->setCurrentItem(tab->paramsRootItem);
    QCOMPARE(tab->plc(), tab->devicePLC.data());

    // A second choice replaces the first: the old lines and object go.
    chooseBackup(tab, true, QStringLiteral("Léto"));
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), WatchdogMs);
    QPointer<PLCDb> second = tab->paramsBackupPLC;
    QVERIFY(second);
    // The lines below the root are the new backup's.
    QCOMPARE(menuItem(child(tab->paramsRootItem, QStringLiteral("Zařízení")))->plc(), second.data());
    page = showFolder(tab, QStringLiteral("Zařízení"));
    QCOMPARE(pageValues(page).value(QStringLiteral("PAR_NAME")), QStringLiteral("Druhé TQ"));
    const int secondId = tab->paramsBackupId;
    const int lines = tab->paramsRootItem->childCount();

    // One whose definition file is not in the cache: a message, and the tab
    // as it was.
    prompts.expectMessage(kErrorUnreadable);
    chooseBackup(tab, true, QStringLiteral("Nečitelná"));
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QCOMPARE(prompts.prompts().last().icon, QMessageBox::Critical);
    QCOMPARE(tab->paramsBackupPLC.data(), second.data());
    QCOMPARE(tab->paramsBackupId, secondId);
    QCOMPARE(tab->paramsRootItem->childCount(), lines);
    QCOMPARE(tab->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(tab->isEnabled());
    QVERIFY(!tree->signalsBlocked());
    QTest::qWait(600);
    QVERIFY(tab->actExportParams->isEnabled());
    QVERIFY(second);
    QCOMPARE(pageValues(showFolder(tab, QStringLiteral("Zařízení"))).value(QStringLiteral("PAR_NAME")),
             QStringLiteral("Druhé TQ"));

    // A state backup enables the state export.
    chooseBackup(tab, false, QStringLiteral("Stavy"));
    QVERIFY(tab->statesBackupPLC);
    QVERIFY(tab->statesRootItem->childCount() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(tab->actExportState->isEnabled(), WatchdogMs);
    QCOMPARE(tab->paramsBackupPLC.data(), second.data());
    QCOMPARE(prompts.count(), 1);

    // The status line and the language dialog read the controllers by name.
    QCOMPARE(tab->property("devicePLC").value<QObject*>(), tab->devicePLC.data());
    QCOMPARE(tab->property("paramsBackupPLC").value<QObject*>(), second.data());
    QCOMPARE(tab->property("statesBackupPLC").value<QObject*>(), tab->statesBackupPLC.data());

    // A backup controller deleted elsewhere closes the tab, which takes the
    // other two along.
    QPointer<PLCDataWidget> guard = tab;
    QPointer<PLCDb> device = tab->devicePLC;
    delete tab->statesBackupPLC.data();
    QCOMPARE(tab->treeWidget()->topLevelItemCount(), 0);
    QVERIFY(!tab->currentViewWidget());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), WatchdogMs);
    QVERIFY(device.isNull() && second.isNull());
    QCOMPARE(mWindow->tabWidget()->count(), 0);
}

// ---- the controller's language --------------------------------------------------------------

// "Změnit jazyk..." with a page of the stored-data tab on screen: the backups
// take the language along with the controller, and the backup's folder list,
// a folder's parameters and a folder's states are fitted anew to the texts in
// the new language, shorter ones too, as wide as a fresh show makes them.
void TestDataTab::languageRefitsBackupPages()
{
    PLCDb* plc = connectTab();
    QVERIFY(plc);
    const int id = int(plc->dbID());
    QVERIFY(plc->createBackup(Enums::ClassParams, true, QStringLiteral("Jaro"), QString()));
    QVERIFY(plc->createBackup(Enums::ClassState, true, QStringLiteral("Stavy"), QString()));
    closeCurrentTab();
    PLCDataWidget* tab = openData(id);
    QVERIFY(tab);
    chooseBackup(tab, true, QStringLiteral("Jaro"));
    chooseBackup(tab, false, QStringLiteral("Stavy"));
    QVERIFY(tab->paramsBackupPLC && tab->statesBackupPLC);
    changeLanguage(QStringLiteral("cs"));
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* heating = child(tab->paramsRootItem, QStringLiteral("Topení"));
    QTreeWidgetItem* faults = child(tab->statesRootItem, QStringLiteral("Poruchy"));
    QVERIFY(heating && faults);

    // The page of a line, once its columns are fitted.
    const auto show = [&](QTreeWidgetItem* line) -> PLCWParams* {
        tree->setCurrentItem(line);
        auto* page = qobject_cast<PLCWParams*>(tab->currentViewWidget());
        if (!page || !page->table()
            || !QTest::qWaitFor(
                [page] { return page->isVisible() && !HeaderStateFit::fitPending(page->table()); }, WatchdogMs))
            return nullptr;
        return page;
    };
    for (QTreeWidgetItem* shown : {tab->paramsRootItem, heating, faults}) {
        PLCWParams* page = show(shown);
        QVERIFY(page);
        for (const QString& language :
             {QStringLiteral("en"), QStringLiteral("cs"), QStringLiteral("de"), QStringLiteral("cs")}) {
            changeLanguage(language);
            QVERIFY(tab->paramsBackupPLC->locale().bcp47Name().startsWith(language));
            QVERIFY(tab->statesBackupPLC->locale().bcp47Name().startsWith(language));
            const QString where = shown->text(0) + QLatin1Char(' ') + language;
            QTRY_VERIFY2_WITH_TIMEOUT(
                unfittedColumns(page->table()).isEmpty(),
                qPrintable(where + QStringLiteral(": ") + unfittedColumns(page->table()).join(", ")), WatchdogMs);
            QList<int> widths;
            for (int column = 0; column < PLCWParamsDM::ColumnCount; ++column)
                widths << page->table()->columnWidth(column);
            tree->setCurrentItem(shown == tab->paramsRootItem ? tab->statesRootItem : tab->paramsRootItem);
            page = show(shown);
            QVERIFY(page);
            for (int column = 0; column < widths.size(); ++column)
                QVERIFY2(page->table()->isColumnHidden(column) || widths.at(column) >= page->table()->columnWidth(column),
                         qPrintable(QStringLiteral("%1, column %2: %3 < %4")
                                        .arg(where)
                                        .arg(column)
                                        .arg(widths.at(column))
                                        .arg(page->table()->columnWidth(column))));
        }
    }
}

// ---- opening twice, deleting while open -----------------------------------------------------

void TestDataTab::openTwiceAndDeleteRefused()
{
    PLCDb* plc = connectTab();
    QVERIFY(plc);
    const int id = int(plc->dbID());
    closeCurrentTab();

    PromptRecorder prompts;
    PLCDataWidget* tab = openData(id);
    QVERIFY(tab);
    QCOMPARE(mWindow->statusBar()->currentMessage(), QStringLiteral("Data zařízení jsou otevřena"));
    // Another page in front, then the same data again: the one tab comes
    // back and the second object goes.
    QVERIFY(connectTab());
    QCOMPARE(mWindow->tabWidget()->count(), 2);
    QCOMPARE(openData(id), tab);
    QCOMPARE(mWindow->tabWidget()->count(), 2);
    QCoreApplication::processEvents(); // the discarded object's deferred deletion
    QCOMPARE(mWindow->tabWidget()->findChildren<PLCDataWidget*>().size(), 1);

    // Neither tab lets its register row go.
    const int rows = count(QStringLiteral("PLC"));
    for (int round = 0; round < 2; ++round) {
        prompts.expectMessage(QStringLiteral("^Opravdu si přejete vybrané zařízení ostranit z databáze\\?$"),
                              QMessageBox::Yes);
        prompts.expectMessage(QStringLiteral("^Zařízení je otevřené v záložce, nelze ho odstranit\\.$"));
        ModalDialogDriver driver(WatchdogMs);
        driver.expect<PLCOpenDataDlg>([id](PLCOpenDataDlg* dialog) {
            QVERIFY(clickRowWith(dialog, 0, QString::number(id)));
            click(dialog, QStringLiteral("Odstranit"));
            click(dialog, QStringLiteral("Storno"));
        });
        mWindow->onActOpenData();
        QVERIFY(prompts.allAnswered());
        QCOMPARE(count(QStringLiteral("PLC")), rows);
        // Then with the device tab closed, the stored-data tab alone.
        if (round == 0) {
            mWindow->tabWidget()->setCurrentIndex(1);
            QVERIFY(qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget()));
            closeCurrentTab();
        }
    }

    // Not loadable: the message, no tab.
    prompts.expectMessage(QStringLiteral("^Otevření dat se nezdařilo!\n\nPopis chyby: "));
    exec(QStringLiteral("UPDATE [PLC] SET [VersionSW] = '09.09.09' WHERE [ID] = %1").arg(id));
    appSettings.remove(PLCDataWidget::SplitterKey);
    closeCurrentTab();
    QCOMPARE(mWindow->tabWidget()->count(), 0);
    // The closed tab kept its splitter.
    QVERIFY(!appSettings.value(QStringLiteral("PLCDataWidget_Splitter")).toByteArray().isEmpty());
    openData(id);
    QVERIFY(prompts.allAnswered());
    QCOMPARE(mWindow->tabWidget()->count(), 0);
    QCOMPARE(mWindow->cursor().shape(), Qt::ArrowCursor);
}

// ---- printing from a backup -------------------------------------------------------------------

void TestDataTab::printFromBackup()
{
    PLCDb* plc = connectTab();
    QVERIFY(plc);
    const int id = int(plc->dbID());
    QVERIFY(plc->createBackup(Enums::ClassParams, true, QStringLiteral("Tisk"), QString()));
    closeCurrentTab();

    PLCDataWidget* tab = openData(id);
    QVERIFY(tab);
    chooseBackup(tab, true, QStringLiteral("Tisk"));
    QTreeWidget* tree = tab->treeWidget();
    QTreeWidgetItem* folder = child(tab->paramsRootItem, QStringLiteral("Zařízení"));
    QVERIFY(folder);
    // The print mark by a click in its column.
    tree->scrollToItem(folder);
    const QRect rect = tree->visualItemRect(folder);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(tree->header()->sectionViewportPosition(2) + 8, rect.center().y()));
    QVERIFY(menuItem(folder)->isSelForPrint());
    QVERIFY(iconImage(folder->icon(2)) == iconImage(QIcon(QStringLiteral(":/Images/selForPrint.png"))));
    QCOMPARE(tab->paramsBackupPLC->paramsSelForPrint().size(), 4);
    mWindow->onIdle();
    QVERIFY(mWindow->actPLCParamPrint->isEnabled());
    QVERIFY(!mWindow->actPLCStatePrint->isEnabled());

    // The line's menu: the tab's export among the window's commands, then
    // the print marks and the folder's collapse or expand.
    tab->showContextMenu(tree->visualItemRect(folder).center());
    QStringList entries;
    for (QAction* action : tab->treeContextMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    tab->treeContextMenu()->close();
    QCOMPARE(entries, (QStringList{mWindow->actPLCParamBackupDelete->text(), QStringLiteral("-"),
                                   QStringLiteral("Export"), mWindow->actPLCParamPrint->text(), QStringLiteral("-"),
                                   QStringLiteral("Vybrat pro tisk"), QStringLiteral("Odebrat pro tisk"),
                                   QStringLiteral("-"), QStringLiteral("Rozbal vše")}));
    QVERIFY(tab->treeContextMenu()->actions().contains(tab->actExportParams));

    const QString out = mOut.filePath(QStringLiteral("backup-params.pdf"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    mWindow->actPLCParamPrint->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, WatchdogMs);
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QCOMPARE(prompts.count(), 1);
    const QString text = PdfReader::text(out);
    for (const QString& expected : {QStringLiteral("PAR_NAME"), QStringLiteral("PAR_SERIAL"),
                                    QStringLiteral("PSW_USER"), QStringLiteral("SMS_PHONE"), kName, kSerial,
                                    QStringLiteral("+420601234567"), QStringLiteral("str. 1 z 1")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(!text.contains(QStringLiteral("DHW_SETPOINT")));
}

// ---- export of data deleted after they were chosen ---------------------------------------------

namespace {
// What is chosen for the export, and how.
enum class Chosen {
    ParamsBackup, // the tab's parameter export of the shown backup
    StatesBackup, // the tab's state export of the shown backup
    Monitoring, // the monitoring page's export of its selected row
    TwoMonitorings, // the same with two rows selected
    TwoBackups, // the window's export front end with two backup IDs
};
} // namespace
Q_DECLARE_METATYPE(Chosen)

void TestDataTab::exportOfDeletedData_data()
{
    QTest::addColumn<Chosen>("chosen");
    QTest::addColumn<bool>("fileExists");
    // The reason in the failure box; empty: the rest is exported.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("owners");

    const QString backupGone = QStringLiteral("Vybraná záloha už v databázi není.");
    QTest::newRow("parameter backup") << Chosen::ParamsBackup << false << backupGone << QStringList();
    QTest::newRow("state backup over an existing file") << Chosen::StatesBackup << true << backupGone
                                                        << QStringList();
    QTest::newRow("monitoring") << Chosen::Monitoring << false << QStringLiteral("Vybraný monitoring už v databázi není.")
                                << QStringList();
    QTest::newRow("one of two monitorings") << Chosen::TwoMonitorings << true << QString()
                                            << QStringList{QStringLiteral("PLCMonitoring Večer")};
    QTest::newRow("one of two backups") << Chosen::TwoBackups << false << QString()
                                        << QStringList{QStringLiteral("PLCBackup Stavy")};
}

// Data chosen for an export and deleted before it runs: with none of them
// stored the failure box tells why, and no file is written (an existing one
// stays as it was); with some of them stored those are exported.
void TestDataTab::exportOfDeletedData()
{
    QFETCH(Chosen, chosen);
    QFETCH(bool, fileExists);
    QFETCH(QString, reason);
    QFETCH(QStringList, owners);

    PLCDb* plc = connectTab();
    QVERIFY(plc);
    const int id = int(plc->dbID());
    QVERIFY(plc->createBackup(Enums::ClassParams, true, QStringLiteral("Jaro"), QString()));
    QVERIFY(plc->createBackup(Enums::ClassState, true, QStringLiteral("Stavy"), QString()));
    closeCurrentTab();
    const int morning = insertMonitoring(id, QStringLiteral("Ráno"));
    const int evening = insertMonitoring(id, QStringLiteral("Večer"));
    const int paramsBackup = cell(QStringLiteral("SELECT [ID] FROM [PLCBackup] WHERE [Name] = 'Jaro'")).toInt();
    const int statesBackup = cell(QStringLiteral("SELECT [ID] FROM [PLCBackup] WHERE [Name] = 'Stavy'")).toInt();
    QVERIFY(paramsBackup > 0 && statesBackup > 0);

    PromptRecorder prompts;
    PLCDataWidget* tab = openData(id);
    QVERIFY(tab);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("deleted.tqe"));
    const QByteArray old("an older export");
    if (fileExists) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    prompts.expectFile(Prompts::SaveFileName, QStringLiteral("^Exportovaná data$"), file);
    if (fileExists)
        prompts.expectMessage(QStringLiteral("^Soubor již existuje\\. Přejete si ho přepsat\\?$"), QMessageBox::Yes);
    prompts.expectMessage(reason.isEmpty()
                              ? QStringLiteral("^Export dat byl úspěšně dokončen\\.$")
                              : QStringLiteral("^Export dat nebyl úspěšný\\.\n\n%1$").arg(QRegularExpression::escape(reason)));

    // The monitoring page with the chosen rows selected.
    const auto selectRuns = [&](const QList<int>& runs) -> PLCWMonitoring* {
        tab->treeWidget()->setCurrentItem(tab->monitoringRootItem);
        auto* page = qobject_cast<PLCWMonitoring*>(tab->currentViewWidget());
        if (!page)
            return nullptr;
        QAbstractItemModel* list = page->list()->proxy();
        for (int row = 0; row < list->rowCount(); ++row) {
            if (runs.contains(list->index(row, 4).data(Qt::EditRole).toInt()))
                page->list()->table()->selectionModel()->select(
                    list->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        return page;
    };
    switch (chosen) {
    case Chosen::ParamsBackup:
    case Chosen::StatesBackup: {
        const bool params = chosen == Chosen::ParamsBackup;
        chooseBackup(tab, params, params ? QStringLiteral("Jaro") : QStringLiteral("Stavy"));
        QAction* exportAction = params ? tab->actExportParams : tab->actExportState;
        QTRY_VERIFY_WITH_TIMEOUT(exportAction->isEnabled(), WatchdogMs);
        QVERIFY(tab->devicePLC->deleteBackups({params ? tab->paramsBackupId : tab->statesBackupId}));
        // The tab still shows the backup and offers its export.
        QTest::qWait(600);
        QVERIFY(exportAction->isEnabled());
        exportAction->trigger();
        break;
    }
    case Chosen::Monitoring:
    case Chosen::TwoMonitorings: {
        PLCWMonitoring* page =
            selectRuns(chosen == Chosen::Monitoring ? QList<int>{morning} : QList<int>{morning, evening});
        QVERIFY(page);
        QVERIFY(page->exportAction()->isEnabled());
        QVERIFY(tab->devicePLC->deleteMonitorings({morning}));
        page->exportAction()->trigger();
        break;
    }
    case Chosen::TwoBackups: {
        QVERIFY(tab->devicePLC->deleteBackups({paramsBackup}));
        const QVariantList backups{paramsBackup, statesBackup};
        const QVariantList none;
        mWindow->exportStoredData(tab, tab->devicePLC.data(), &backups, &none, &none);
        break;
    }
    }
    QTRY_VERIFY_WITH_TIMEOUT(prompts.allAnswered(), WatchdogMs);
    QCOMPARE(prompts.prompts().last().icon, reason.isEmpty() ? QMessageBox::Information : QMessageBox::Critical);
    // Nothing else is left in the directory (no unfinished file either).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (reason.isEmpty() || fileExists ? QStringList{QStringLiteral("deleted.tqe")} : QStringList()));
    if (reason.isEmpty()) {
        QCOMPARE(exportedOwners(file), owners);
    } else if (fileExists) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    }
}

// ---- the whole road ---------------------------------------------------------------------------

void TestDataTab::exportDeleteImportOpen()
{
    PromptRecorder prompts;
    PLCDb* plc = connectTab();
    QVERIFY(plc);
    const int oldId = int(plc->dbID());

    // A full backup through the window's command and its dialog.
    {
        ModalDialogDriver driver(WatchdogMs);
        prompts.expectMessage(QStringLiteral("^Záloha byla úspěšně vytvořena\\.$"));
        driver.expect<QDialog>(
            [](QDialog* dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("Cela"));
                click(dialog, QStringLiteral("OK"));
            },
            [](QDialog* dialog) { return dialog->inherits("PLCCreateBackupDlg"); });
        mWindow->onIdle();
        QVERIFY(mWindow->actPLCParamFullBackup->isEnabled());
        mWindow->onPLCParamFullBackup();
        QVERIFY(prompts.allAnswered());
    }
    // The controller's values of one folder as its page shows them.
    auto* deviceTab = qobject_cast<PLCWidget*>(mWindow->tabWidget()->currentWidget());
    QVERIFY(deviceTab);
    QTreeWidgetItem* deviceFolder = child(deviceTab->paramsRootItem, QStringLiteral("Zařízení"));
    QVERIFY(deviceFolder);
    deviceTab->treeWidget()->setCurrentItem(deviceFolder);
    const QMap<QString, QString> shown = pageValues(qobject_cast<PLCWParams*>(deviceTab->currentViewWidget()));
    QCOMPARE(shown.size(), 4);

    // A short monitoring of two states with a pause, so that the run holds
    // a gap.
    PLCMonitoringDb* monitoring = plc->createMonitoring(QStringLiteral("Krátký"), QString());
    QVERIFY(monitoring);
    for (const char* name : {"T_OUT", "T_FLOW"}) {
        PLCStructure* s = plc->structureByName(QLatin1String(name));
        QVERIFY(s);
        std::unique_ptr<PLCStructure> copy(PLCStructure::create(s->type(), plc));
        *copy = *s;
        QVERIFY(monitoring->addParamState(copy.get()));
        copy.release();
    }
    QVERIFY(monitoring->start());
    // The recorder creates the run on its own thread.
    QTRY_VERIFY_WITH_TIMEOUT(monitoring->dbId() > 0, 30000);
    const int monitoringId = monitoring->dbId();
    QVERIFY(monitoringId > 0);
    QVERIFY(monitoring->pauseMonitoring());
    QVERIFY(monitoring->resumeMonitoring());
    plc->deleteActiveMonitoring(); // stops it; the last values close the run
    QVERIFY(PLCMonitoringBacklog::instance()->waitForFinishing(20000));
    QStringList samples;
    {
        PLCWMonitoringDataGridDM grid(plc, monitoringId);
        samples = modelRows(&grid);
    }
    // Start, pause with its gap, resume and end: five rows of each state.
    QCOMPARE(samples.size(), 10);
    QCOMPARE(samples.filter(QStringLiteral("|T_OUT|")).size(), 5);

    // The history through the window's command.
    mWindow->onIdle();
    QVERIFY(mWindow->actPLCLoadHistory->isEnabled());
    mWindow->actPLCLoadHistory->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(mWindow->statusBar()->currentMessage(), kHistoryLoaded, WatchdogMs);
    QCOMPARE(plc->historyList()->itemCount(), 12);
    closeCurrentTab();

    // Export, delete, import and open, all from "Otevřít data".
    const QString file = mOut.filePath(QStringLiteral("roundtrip.tqe"));
    int newId = 0;
    {
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("^Exportovaná data$"), file);
        prompts.expectMessage(QStringLiteral("^Export dat byl úspěšně dokončen\\.$"));
        prompts.expectMessage(QStringLiteral("^Opravdu si přejete vybrané zařízení ostranit z databáze\\?$"),
                              QMessageBox::Yes);
        prompts.expectMessage(QStringLiteral("^Zařízení bylo odstraněno z databáze\\.$"));
        prompts.expectFile(Prompts::OpenFileName, QStringLiteral("^Importovaná data$"), file);
        prompts.expectMessage(QStringLiteral("^Import dat uspěšně dokončen\\.$"));
        ModalDialogDriver driver(WatchdogMs);
        driver.expect<PLCOpenDataDlg>([&](PLCOpenDataDlg* dialog) {
            QVERIFY(clickRowWith(dialog, 0, QString::number(oldId)));
            click(dialog, QStringLiteral("Export"));
            QVERIFY(QFileInfo(file).size() > 0);
            click(dialog, QStringLiteral("Odstranit"));
            QCOMPARE(count(QStringLiteral("PLC")), 0);
            QCOMPARE(count(QStringLiteral("PLCStruct")), 0);
            click(dialog, QStringLiteral("Import"));
            newId = cell(QStringLiteral("SELECT [ID] FROM [PLC]")).toInt();
            QVERIFY(newId > 0);
            QVERIFY(clickRowWith(dialog, 0, QString::number(newId)));
            click(dialog, QStringLiteral("Otevřít"));
        });
        mWindow->onActOpenData();
    }
    QVERIFY(prompts.allAnswered());
    auto* tab = qobject_cast<PLCDataWidget*>(mWindow->tabWidget()->currentWidget());
    QVERIFY(tab);
    QCOMPARE(int(tab->devicePLC->dbID()), newId);
    QCOMPARE(tab->devicePLC->name(), kName);

    // The imported backup shows the controller's values.
    chooseBackup(tab, true, QStringLiteral("Cela"));
    // (A stored backup masks the passwords.)
    QMap<QString, QString> expected = shown;
    expected.insert(QStringLiteral("PSW_USER"), QStringLiteral("********"));
    const QMap<QString, QString> restored = pageValues(showFolder(tab, QStringLiteral("Zařízení")));
    QVERIFY2(restored == expected, qPrintable(QStringList(restored.values()).join(QLatin1Char('|')) + QStringLiteral(" / ")
                                           + QStringList(expected.values()).join(QLatin1Char('|'))));

    // The monitoring's grid shows the same samples.
    tab->treeWidget()->setCurrentItem(tab->monitoringRootItem);
    auto* monitoringPage = qobject_cast<PLCWMonitoring*>(tab->currentViewWidget());
    QVERIFY(monitoringPage);
    QAbstractItemModel* list = monitoringPage->list()->proxy();
    QCOMPARE(list->rowCount(), 1);
    monitoringPage->list()->table()->selectionModel()->select(
        list->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(monitoringPage->tableAction()->isEnabled());
    monitoringPage->tableAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PLCWMonitoringDataGrid*>(monitoringPage->tabWidget()->currentWidget()),
                             WatchdogMs);
    auto* grid = qobject_cast<PLCWMonitoringDataGrid*>(monitoringPage->tabWidget()->currentWidget());
    const QStringList shownSamples = modelRows(grid->model());
    QVERIFY2(shownSamples == samples,
             qPrintable(shownSamples.join(QLatin1Char('\n')) + QStringLiteral("\n--\n") + samples.join(QLatin1Char('\n'))));

    // And the history its twelve records.
    tab->treeWidget()->setCurrentItem(tab->historyRootItem);
    auto* history = qobject_cast<PLCWEventAndAlarmHistory*>(tab->currentViewWidget());
    QVERIFY(history);
    QTRY_COMPARE_WITH_TIMEOUT(history->proxy()->rowCount(), 12, WatchdogMs);
}

KELMARIS_APP_TEST_MAIN(TestDataTab)

#include "tst_datatab.moc"
