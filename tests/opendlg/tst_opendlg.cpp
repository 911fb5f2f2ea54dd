// The connection register ("Registr připojení") and the stored-data dialog
// ("Otevřít data") inside the real application on its database, prompts
// answered by a PromptRecorder: lists, selection of the last row, buttons by
// selection, removal from the register, import, export, deletion.

#include "AppLocations.h"
#include "AppSettings.h"
#include "AppTestMain.h"
#include "KelmarisApp.h"
#include "LogCapture.h"
#include "PlcSimDefLayout.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "ModalDialogDriver.h"
#include "PLCDb.h"
#include "PLCOpenDataDlg.h"
#include "PLCOpenDataDlgTable.h"
#include "PLCOpenDlg.h"
#include "PLCOpenDlgTable.h"
#include "PromptRecorder.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs one statement on the default connection and returns the ID of the inserted row. A failing
// statement gives a warning and 0, without stopping the test; for DELETE and UPDATE the callers
// ignore the result.
int exec(const QString& sql)
{
    QSqlQuery q;
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return 0;
    }
    return q.lastInsertId().toInt();
}

// Reads the first column of the first row as a number. A failed query or an empty result gives -1,
// so a real count of 0 stays distinct from an error.
int scalar(const QString& sql)
{
    QSqlQuery q;
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// A register row; `update` orders the list (newest first).
int insertPLC(const QString& type, const QString& serial, const QString& update, int offer = 1,
              int connType = 1)
{
    return exec(QStringLiteral("INSERT INTO [PLC] (DeviceType, SerialNumber, Name, VersionSW, IP, Port, LastUser, "
                               "LastPassword, LastUpdate, LastLanguage, OfferForConnect, ConnectionType, "
                               "TecoRouteServer, LastTecoRouteUser, LastTecoRoutePsw) VALUES ('%1', '%2', 'Name %2', "
                               "'02.05.07', '10.0.0.%3', 6168%3, 2, 'pw%3', '%4', 'cs-CZ', %5, %6, 'srv%3', "
                               "'user%3', 'rpw%3')")
                    .arg(type, serial)
                    .arg(serial.right(1))
                    .arg(update)
                    .arg(offer)
                    .arg(connType));
}

// Finds a button anywhere below the dialog by its exact text, null when there is none. Callers
// click the result directly, so the text must match the label letter for letter.
QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The labels come back sorted, so that comparisons do not depend on the order in which the dialog
// creates its buttons; expected lists must be written in the same order. Visibility plays no part,
// just the enabled state.
QStringList enabledButtons(QWidget* dialog)
{
    QStringList out;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->isEnabled())
            out << b->text();
    }
    out.sort();
    return out;
}

// An empty table has no valid current index, which becomes -1 here.
int currentRow(QTableView* table)
{
    return table->currentIndex().isValid() ? table->currentIndex().row() : -1;
}

// Reads through the model rather than the view, so hidden columns can be read too. The tests use
// column 0 as the row's ID, 1 as the type and 2 as the serial number.
QString cell(QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

// The row showing `serial`, in the table's current order.
int rowOf(QTableView* table, const QString& serial)
{
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (cell(table, row, 2) == serial)
            return row;
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with init() before and cleanup()
// after each test. The tests share the application's database and settings, so init() has to empty
// both of what an earlier test left.
class TestOpenDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyLists();
    void listsAndLastRow();
    void registerSelectionAndRemoval();
    void importFromTheDialog();
    void exportFromTheDialog();
    void deletion();
    void minimumSizes();
    void headersWhole();
    void openDataOfAMovedDatabase();

private:
    // One directory for the whole run, not for each test: files written by one test are still
    // there for the next.
    QTemporaryDir mDir;
};

void TestOpenDlg::init()
{
    // Referring rows go before the rows they refer to: PLCStruct and PLCHistory point to a group
    // by [group], PLCStructGroup points to a controller by [PLC], so PLC is emptied last.
    for (const char* table : {"PLCStruct", "PLCBackup", "PLCMonitoring", "PLCHistory", "PLCStructGroup", "PLC"})
        exec(QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(table)));
    // The dialogs keep their last row, size and column widths in the settings. Without this a test
    // would start with the selection or layout of the one before it.
    for (const char* key : {"PLCOpenDlg_LastID", "PLCOpenDataDlg_LastID", "PLCOpenDlg_Geometry",
                            "PLCOpenDataDlg_Geometry", "PLCOpenDlg_TableView", "PLCOpenDataDlg_TableView"})
        appSettings.remove(QLatin1String(key));
}

void TestOpenDlg::cleanup()
{
    // A rollback succeeds only with a transaction open, so success here means that the test just
    // run left one unfinished.
    QVERIFY(!QSqlDatabase::database().rollback());
}

void TestOpenDlg::emptyLists()
{
    PLCOpenDlg reg;
    QCOMPARE(currentRow(reg.table()), -1);
    // With no row to act on, the register leaves nothing but the cancel button; the data dialog
    // below also keeps "Import", which needs no selection.
    QCOMPARE(enabledButtons(&reg), QStringList{"Storno"});
    PLCOpenDataDlg data;
    QCOMPARE(enabledButtons(&data), (QStringList{"Import", "Storno"}));
    QCOMPARE(data.dbID, 0);
}

void TestOpenDlg::listsAndLastRow()
{
    const int a = insertPLC("AAAA", "SN-1", "2026-01-03 00:00:00.000");
    const int b = insertPLC("1F40", "SN-2", "2026-01-02 00:00:00.000");
    // Not offered for connecting: missing from the register, yet counted by the stored-data list
    // at the end of this test.
    insertPLC("1F40", "SN-3", "2026-01-01 00:00:00.000", 0);

    {
        PLCOpenDlg reg;
        // Checks the model's consistency at once and again whenever the model signals a change,
        // and reports a breach as a test failure.
        QAbstractItemModelTester tester(reg.table()->model());
        // Offered rows only; the code "AAAA" shows by its name.
        QCOMPARE(reg.table()->model()->rowCount(), 2);
        // Rows are looked up by serial number, so these checks hold whatever order the table sorts
        // in.
        QCOMPARE(cell(reg.table(), rowOf(reg.table(), "SN-1"), 1), QStringLiteral("TQ"));
        QCOMPARE(cell(reg.table(), rowOf(reg.table(), "SN-2"), 1), QStringLiteral("1F40"));
        QCOMPARE(reg.table()->horizontalHeader()->isSectionHidden(4), false);
        QCOMPARE(reg.table()->horizontalHeader()->isSectionHidden(7), true);
        // No remembered row: the first.
        QCOMPARE(currentRow(reg.table()), 0);
        QCOMPARE(reg.dbID, cell(reg.table(), 0, 0).toInt());
    }
    // The two settings cover both cases: an ID that is listed must be selected again, one that is
    // not must fall back to the first row.
    appSettings.setValue("PLCOpenDlg_LastID", b);
    appSettings.setValue("PLCOpenDataDlg_LastID", 9999); // no longer listed
    {
        PLCOpenDlg reg;
        QCOMPARE(currentRow(reg.table()), rowOf(reg.table(), "SN-2"));
        // The members follow the selected row. Those expected here come from insertPLC() with the
        // final digit 2, and 2 for the authorization from its fixed LastUser.
        QCOMPARE(reg.dbID, b);
        QCOMPARE(reg.connType, 1);
        QCOMPARE(reg.serialNumber, QStringLiteral("SN-2"));
        QCOMPARE(reg.authorization, 2);
        QCOMPARE(reg.password, QStringLiteral("pw2"));
        QCOMPARE(reg.ip, QStringLiteral("10.0.0.2"));
        // The cast is needed because QCOMPARE wants both sides of one type; 61682 still fits an
        // unsigned 16-bit number.
        QCOMPARE(reg.port, ushort(61682));
        QCOMPARE(reg.url, QStringLiteral("srv2"));
        QCOMPARE(reg.user, QStringLiteral("user2"));
        QCOMPARE(reg.userPassword, QStringLiteral("rpw2"));
        // Connecting remembers the row.
        appSettings.remove("PLCOpenDlg_LastID");
        // The setting has just been removed and another row than the preselected one is chosen, so
        // finding the ID of SN-1 afterwards proves that the click stored it.
        reg.table()->goToRow(rowOf(reg.table(), "SN-1"));
        QTest::mouseClick(button(&reg, "Připojit"), Qt::LeftButton);
        QCOMPARE(reg.result(), int(QDialog::Accepted));
        QCOMPARE(appSettings.value("PLCOpenDlg_LastID").toInt(), a);
    }
    PLCOpenDataDlg data;
    // All three rows, SN-3 included: this list does not filter by OfferForConnect.
    QCOMPARE(data.table()->model()->rowCount(), 3);
    QCOMPARE(data.table()->horizontalHeader()->isSectionHidden(4), true);
    // The remembered 9999 matches no row, so the first one is selected.
    QCOMPARE(currentRow(data.table()), 0);
    QCOMPARE(data.dbID, cell(data.table(), 0, 0).toInt());
    QCOMPARE(enabledButtons(&data), (QStringList{"Export", "Import", "Odstranit", "Otevřít", "Storno"}));
}

void TestOpenDlg::registerSelectionAndRemoval()
{
    const int a = insertPLC("1F40", "SN-1", "2026-01-03 00:00:00.000");
    insertPLC("1F40", "SN-2", "2026-01-02 00:00:00.000");
    insertPLC("1F40", "SN-3", "2026-01-01 00:00:00.000");
    // A history row hangs on its controller through a group, so both are needed to show later that
    // removal from the register leaves stored data alone.
    const int group = exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (%1, '02.05.07')").arg(a));
    exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(group));

    PLCOpenDlg reg;
    // Taken before the selection grows, as the reference for the members and for the row removed
    // below.
    const int first = reg.dbID;
    const QString serial = reg.serialNumber;
    QCOMPARE(first, cell(reg.table(), 0, 0).toInt());
    // Two rows: only "Odstranit"; the members keep the single row's values.
    QTest::keyClick(reg.table(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(reg.table()->selectionModel()->selectedRows().size(), 2);
    QCOMPARE(enabledButtons(&reg), (QStringList{"Odstranit", "Storno"}));
    QCOMPARE(reg.dbID, first);
    QCOMPARE(reg.serialNumber, serial);

    PromptRecorder prompts; // none expected
    // Removal acts on both selected rows and asks nothing: three rows offered before, one after.
    QTest::mouseClick(button(&reg, "Odstranit"), Qt::LeftButton);
    QCOMPARE(reg.table()->model()->rowCount(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT OfferForConnect FROM [PLC] WHERE ID = %1").arg(first)), 0);
    // Only the offer is gone: rows and data stay.
    QCOMPARE(scalar("SELECT count(*) FROM [PLC]"), 3);
    // The two removed rows lost the flag, the third keeps it.
    QCOMPARE(scalar("SELECT count(*) FROM [PLC] WHERE OfferForConnect = 0"), 2);
    QCOMPARE(scalar("SELECT count(*) FROM [PLCHistory]"), 1);
    PLCOpenDataDlg data;
    QCOMPARE(data.table()->model()->rowCount(), 3);
}

void TestOpenDlg::importFromTheDialog()
{
    const QString fixture =
        qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/tests/export/data/v2.tqe");
    // The content is valid and just the suffix is in capitals, so a refusal can come from nothing
    // but the case-sensitive check of the name.
    const QString upper = mDir.filePath("v2.TQE");
    QVERIFY(QFile::copy(fixture, upper));
    // The opposite case: an accepted suffix with content that cannot be imported.
    const QString corrupt = mDir.filePath("bad.tqe");
    {
        QFile f(corrupt);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an export file");
    }

    PLCOpenDataDlg data;
    PromptRecorder prompts;
    // Answers are queued in the order the four clicks meet them: wrong suffix with its error box,
    // a cancelled file dialog with no box at all, unreadable content with the failure box, and
    // finally the good file. That makes four file dialogs and three messages.
    prompts.expectFile(Prompts::OpenFileName, "^Importovaná data$", upper);
    prompts.expectMessage("^Chyba otevření souboru\n.*v2\\.TQE\n\nSoubor musí mít příponu \\.tqe\\.$");
    prompts.expectFile(Prompts::OpenFileName, "^Importovaná data$", QString());
    prompts.expectFile(Prompts::OpenFileName, "^Importovaná data$", corrupt);
    prompts.expectMessage("^Import dat nebyl úspěšný\\.$");
    prompts.expectFile(Prompts::OpenFileName, "^Importovaná data$", fixture);
    prompts.expectMessage("^Import dat uspěšně dokončen\\.$");
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(button(&data, "Import"), Qt::LeftButton);
    QVERIFY(prompts.allAnswered());
    // One row after four attempts: the refused, cancelled and failed ones left nothing in the
    // list, and the dialog reloaded after the good one without being reopened.
    QCOMPARE(data.table()->model()->rowCount(), 1);
    QCOMPARE(cell(data.table(), 0, 2), QStringLiteral("SN-00042"));
    QCOMPARE(scalar("SELECT count(*) FROM [PLCBackup]"), 2);
    // Imported data are not offered for connecting.
    PLCOpenDlg reg;
    QCOMPARE(reg.table()->model()->rowCount(), 0);
}

void TestOpenDlg::exportFromTheDialog()
{
    // The slash in the serial number cannot stand in a file name; the proposed name is expected to
    // carry "_" in its place, and "TQ" for the code "AAAA".
    const int a = insertPLC("AAAA", "SN/1", "2026-01-03 00:00:00.000");
    const int group = exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (%1, '02.05.07')").arg(a));
    exec(QStringLiteral("INSERT INTO [PLCStruct] ([group], Name, Value) VALUES (%1, 'H', x'01')").arg(group));
    exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(group));
    const QString file = mDir.filePath("out.tqe");
    // The second export must find no such file, otherwise it would meet the overwrite question
    // meant for the third.
    QFile::remove(file);

    PLCOpenDataDlg data;
    PromptRecorder prompts;
    // The proposed name: type name, serial number without "/", today.
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    // Three clicks follow: the first is refused for the capital suffix, the second writes the
    // file, the third finds it there and declines to overwrite it.
    prompts.expectFile(Prompts::SaveFileName, "^Exportovaná data$", mDir.filePath("out.TQE"));
    prompts.expectMessage("^Chyba vytvoření souboru\n.*out\\.TQE\n\nSoubor musí mít příponu \\.tqe\\.$");
    // A name without a suffix gets the filter's.
    prompts.expectFile(Prompts::SaveFileName, "^Exportovaná data$", mDir.filePath("out"));
    prompts.expectMessage("^Export dat byl úspěšně dokončen\\.$");
    // The same path the second export produced from "out", which is why the question about
    // overwriting appears. After "No" neither a success nor an error message follows.
    prompts.expectFile(Prompts::SaveFileName, "^Exportovaná data$", file);
    prompts.expectMessage("^Soubor již existuje\\. Přejete si ho přepsat\\?$", QMessageBox::No);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button(&data, "Export"), Qt::LeftButton);
    QVERIFY(prompts.allAnswered());
    // The proposed name is passed as the starting path of the file dialog, so the recorder keeps
    // it under directory.
    QCOMPARE(prompts.prompts().at(0).directory, QStringLiteral("TQ SN_1 %1").arg(today));
    QVERIFY(QFile::exists(file));

    // The file goes back in: the controller is known, its history doubles.
    QVERIFY(PLCDb::importFromFile(file));
    // One history row was exported and is still in the database; importing adds it once more, 1 +
    // 1 = 2.
    QCOMPARE(scalar("SELECT count(*) FROM [PLCHistory]"), 2);
}

void TestOpenDlg::deletion()
{
    const int a = insertPLC("1F40", "SN-1", "2026-01-03 00:00:00.000");
    const int group = exec(QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], VersionSW) VALUES (%1, '02.05.07')").arg(a));
    exec(QStringLiteral("INSERT INTO [PLCHistory] ([group]) VALUES (%1)").arg(group));

    // A controller held by a tab keeps its row.
    MainWindow window;
    // The tab is opened on this object, and deleting it below is what makes the tab close.
    auto* held = new PLCDb;
    held->setDbID(uint(a));
    window.openPLCTab(held);
    {
        PLCOpenDataDlg data;
        PromptRecorder prompts;
        // The confirmation comes before the check for an open tab, so even a refused deletion asks
        // first.
        prompts.expectMessage("^Opravdu si přejete vybrané zařízení ostranit z databáze\\?$", QMessageBox::Yes);
        prompts.expectMessage("^Zařízení je otevřené v záložce, nelze ho odstranit\\.$");
        QTest::mouseClick(button(&data, "Odstranit"), Qt::LeftButton);
        QCOMPARE(scalar("SELECT count(*) FROM [PLC]"), 1);
    }
    delete held;
    // The tab goes away through the event loop, not inside the delete, so the test waits up to ten
    // seconds. The deletion tested next needs the controller free.
    QTRY_COMPARE_WITH_TIMEOUT(window.tabWidget()->count(), 0, 10000);

    PLCOpenDataDlg data;
    PromptRecorder prompts;
    // "No" answers the first click and leaves the row, "Yes" the second; the closing message
    // follows just the second.
    prompts.expectMessage("^Opravdu si přejete vybrané zařízení ostranit z databáze\\?$", QMessageBox::No);
    prompts.expectMessage("^Opravdu si přejete vybrané zařízení ostranit z databáze\\?$", QMessageBox::Yes);
    prompts.expectMessage("^Zařízení bylo odstraněno z databáze\\.$");
    QTest::mouseClick(button(&data, "Odstranit"), Qt::LeftButton);
    QCOMPARE(scalar("SELECT count(*) FROM [PLC]"), 1);
    QTest::mouseClick(button(&data, "Odstranit"), Qt::LeftButton);
    QCOMPARE(scalar("SELECT count(*) FROM [PLC]"), 0);
    // Deleting the controller takes its dependent rows along, unlike removal from the register.
    QCOMPARE(scalar("SELECT count(*) FROM [PLCHistory]"), 0);
    QCOMPARE(data.table()->model()->rowCount(), 0);
    // With the last row gone the buttons return to the state of an empty list.
    QCOMPARE(enabledButtons(&data), (QStringList{"Import", "Storno"}));
}

void TestOpenDlg::minimumSizes()
{
    {
        PLCOpenDlg reg;
        reg.resize(200, 100);
        PLCOpenDataDlg data;
        data.resize(200, 100);
    } // both save their small geometry
    // New dialogs read the saved geometry back, and it must not bring them below their minimum:
    // 800 by 300 for the register, 600 by 300 for the stored data.
    PLCOpenDlg reg;
    QVERIFY(reg.width() >= 800 && reg.height() >= 300);
    PLCOpenDataDlg data;
    QVERIFY(data.width() >= 600 && data.height() >= 300);
}

// Both lists show every header whole: fitted on a first show, and beside
// widths saved narrower.
void TestOpenDlg::headersWhole()
{
    insertPLC("1F40", "SN-1", "2026-01-03 00:00:00.000");
    // Returns the titles of the columns narrower than their header needs, so that a failure names
    // them. Hidden columns are passed over, since their size of 0 would always count as cut.
    const auto cutHeaders = [](QTableView* table) {
        QStringList cut;
        QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            if (!header->isSectionHidden(column) && header->sectionSize(column) < header->sectionSizeHint(column))
                cut << table->model()->headerData(column, Qt::Horizontal).toString();
        }
        return cut;
    };
    // The first pass runs without saved widths, as init() removed them; the second starts from
    // widths of 30 pixels saved by the dialogs in the inner block.
    for (const bool saved : {false, true}) {
        if (saved) {
            PLCOpenDlg reg;
            for (int column = 1; column < 5; ++column)
                reg.table()->horizontalHeader()->resizeSection(column, 30);
            PLCOpenDataDlg data;
            // One column fewer than in the register, because column 4 is hidden in this list.
            for (int column = 1; column < 4; ++column)
                data.table()->horizontalHeader()->resizeSection(column, 30);
        } // both save their narrow columns
        PLCOpenDlg reg;
        PLCOpenDataDlg data;
        for (QDialog* dialog : {static_cast<QDialog*>(&reg), static_cast<QDialog*>(&data)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        }
        // Widths may be settled by events that come after the window is exposed, so the comparison
        // is repeated until it holds or times out.
        QTRY_COMPARE(cutHeaders(reg.table()), QStringList());
        QTRY_COMPARE(cutHeaders(data.table()), QStringList());
        // cutHeaders() says nothing of hidden columns, so an empty result alone would not show
        // that the software version is visible.
        QVERIFY(!reg.table()->isColumnHidden(4));
        QCOMPARE(reg.table()->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Verze software"));
    }
}

// The database file moved away while the program runs, then stored data
// opened: the history, read on a thread of its own through a connection
// opened now, fails with the window's box. That connection creates no empty
// database in the file's place, and the write-ahead log beside it stays as
// it was: once the program's connection closes, the moved database holds its
// last commit.
void TestOpenDlg::openDataOfAMovedDatabase()
{
    const int a = insertPLC("1F40", "SN-1", "2026-01-03 00:00:00.000");
    const QString defDir = AppLocations::defFilesDir() + QStringLiteral("/1F40");
    QVERIFY(QDir().mkpath(defDir));
    // The definition file is made from the source XML and put in place first, as the failure to be
    // tested is that of the history and not of a missing definition.
    PlcSimDefLayout layout;
    QString error;
    QVERIFY2(layout.loadFile(qEnvironmentVariable("KELMARIS_SOURCE_DIR")
                                 + QStringLiteral("/data/deffiles/1F40/02050703.xml"),
                             &error),
             qPrintable(error));
    QFile defFile(defDir + QStringLiteral("/02050703.def"));
    QVERIFY(defFile.open(QIODevice::WriteOnly) && defFile.write(layout.storedFile()) > 0);
    // Closing writes out what is still buffered, before anything reads the file.
    defFile.close();
    // This commit is the one looked for at the end. It goes to the write-ahead log, whose bytes
    // are compared from here on.
    exec(QStringLiteral("UPDATE [PLC] SET Name = 'last commit' WHERE ID = %1").arg(a));

    const QString file = AppLocations::databaseFile();
    const QString wal = file + QStringLiteral("-wal");
    const auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray walBefore = readAll(wal);
    // readAll() also gives an empty array for a file it cannot open. Without this check the later
    // comparisons could match empty with empty and prove nothing.
    QVERIFY(!walBefore.isEmpty());
    // Beside its directory, on the same file system: the program's
    // connection keeps the file it opened.
    const QString movedDir = AppLocations::dataDir() + QStringLiteral("/Moved");
    QVERIFY(QDir().mkpath(movedDir));
    const QString moved = movedDir + QStringLiteral("/Kelmaris.db3");
    // QFile::rename() does not overwrite, so a leftover at the target would make the move fail.
    QFile::remove(moved);
    QVERIFY(QFile::rename(file, moved));
    // Runs however the test ends, also after a failed check. The connection is closed before the
    // files are touched; a database still in the moved place replaces whatever stands at the
    // original one, and init() then connects the application again, which cleanup() and further
    // tests rely on.
    const auto restore = qScopeGuard([&] {
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        if (QFileInfo::exists(moved)) {
            QFile::remove(file);
            QFile::rename(moved, file);
        }
        QVERIFY(KelmarisApp::instance()->init());
    });

    {
        MainWindow window;
        ModalDialogDriver driver;
        // Registered before onActOpenData(), because that call blocks in the modal dialog until
        // the click prepared here closes it.
        driver.expect<PLCOpenDataDlg>([](PLCOpenDataDlg* dialog) {
            QTest::mouseClick(button(dialog, QStringLiteral("Otevřít")), Qt::LeftButton);
        });
        PromptRecorder prompts;
        prompts.expectMessage("^Otevření dat se nezdařilo!\n\nPopis chyby: Databázová operace skončila s chybou\\.$");
        LogCapture log;
        window.onActOpenData();
        // Exactly one message: this pins the box to the history read, and shows that the failure
        // is reported once.
        QVERIFY2(log.countStartingWith(QStringLiteral("The stored history could not be read")) == 1,
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
        QVERIFY(prompts.allAnswered());
        QCOMPARE(window.tabWidget()->count(), 0);
    }
    // Opening a missing file with SQLite's usual flags would create it, so its absence shows that
    // the reading connection did not.
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(readAll(wal), walBefore);

    // The program's connection closes as at its end; a database moved
    // meanwhile takes nothing of its log then, which stays beside its old
    // place: brought back, the database holds the last commit.
    QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
    QCOMPARE(readAll(wal), walBefore);
    // The log never left, so the rename puts the database beside it again, and the next connection
    // can read both together.
    QVERIFY(QFile::rename(moved, file));
    {
        // A connection with its own name leaves the default one closed and reads the file afresh.
        // The block ends the life of the query and the handle before removeDatabase() below, which
        // requires that neither is in use.
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("moved"));
        check.setDatabaseName(file);
        QVERIFY(check.open());
        QSqlQuery q(check);
        QVERIFY(q.exec(QStringLiteral("SELECT Name FROM [PLC] WHERE ID = %1").arg(a)) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("last commit"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("moved"));
}

KELMARIS_APP_TEST_MAIN(TestOpenDlg)
#include "tst_opendlg.moc"
