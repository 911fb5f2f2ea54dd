// The event and alarm history of a controller holding all 1500 records:
//
//  1. Reading it through the request queues and the updater, storing every
//     record in the local database (WAL, synchronous NORMAL, as the program
//     opens it). Floor, same run: the chain alone, one bare structure of the
//     record's size at each record's place read through the same queues,
//     updater and event loop, nothing decoded, listed or stored (goal: the
//     reading 2 or less times the chain); beside it the same records' bare
//     READN exchanges through TEpsNetManager. During the reading: the queued
//     calls and other events the GUI thread receives per record (goal: 2 or
//     less), and the longest stall of its event loop (goal: under 50 ms).
//  2. Rebuilding the list from the database (PLCHistoryListDb::loadFromDb).
//     Floor: one bare select of the rows, each row decoded by setData and
//     the texts a listed record shows made once. Goal: 2 or less.
//     Parts 1 and 2 run with the controller's history cut to 750 records and
//     whole (1500): growth per doubling, goal 2.2 or less.
//
//  3. Reading n and 2n records (750 and 1500) with the history view open and
//     shown, against the same reading with no view, each followed by a second
//     reading of the same records. Goals: with the view 1.5 or less times
//     without, at 1500 records; growth 2.5 or less per doubling (linear).
//  4. A stored history of n and 2n records (4096 and 8192; alarms and events
//     mixed as the simulator generates them) in the history view, shown,
//     sorted newest first: switching "alarms only" on, then off, and
//     deleting all records, each until the table is drawn again, beside the
//     same deletion with no view. Goal: growth 2.5 or less per doubling
//     (about linear; the sort of the rows alone would give a little over 2).
//
//  5. A stored history of 4096, 8192, 16384 and 32768 records read into the
//     list (the longest stall of the event loop meanwhile beside the
//     reading; goal: 0.25 of it at most), then shown: every row selected,
//     "alarms only" on and off, the selected rows collected as print and
//     export take them, then with the alarms selected (about every second
//     row) "alarms only" on and off again. Goal: growth 2.5 or less per
//     doubling for each (linear). The switch off again: its longest stall
//     of the event loop (until drawn and a moment after) beside the same
//     switch with nothing selected, the floor; goal: at most 50 ms more at
//     32768 records. Then a page step of the scroll bar until drawn, the
//     longest of four, beside the same with nothing selected; goal: 50 ms
//     or less.
//
// Each figure is the best of the rounds (the least disturbed by other load on
// the machine); the ratios are taken of the best figures.
//
//  6. A stored history of n/2 and n records (n = 150,000 unless given) in the
//     history view, every row selected, exported to a *.tqe file through the
//     export command: the longest stall of the event loop from the command
//     until the status bar's progress bar shows (goal: 100 ms or less, the
//     window never stops painting for long), when the bar shows, the whole
//     export and its longest stall; the growth of the stall before the bar
//     per doubling (goal: 2 or less; only the collection of the selected
//     rows' ids grows with the selection). Floor, same run: one repaint of
//     the table with every row selected, which a turn of the event loop
//     during the export may cost.
//     Then the same command to an Excel workbook (*.xlsx) at 16384 and 32768
//     records: the longest stall of the event loop from the command until
//     its box, beside that whole time (goal: 0.1 of it at most, the window
//     keeps painting while the rows are written and the workbook is saved),
//     and the growth of both per doubling.
//
//  7. A stored history of n records (8192, 16384 and 32768) in the history
//     view, every row selected, printed to a PDF file through the print
//     command: from the print action's trigger (the print dialog created and
//     answered at once) to the end of the print, its time and the longest
//     stall of the event loop meanwhile (goals: 250 ms or less, and 0.1 of
//     the print's time at most); the print's growth per doubling (goal: 2.5
//     or less). Then a shutdown asked for half way through the largest
//     print: how soon the print ends after it (goal: 250 ms or less) and that
//     no file is left.
//
//  8. Connecting to the simulator (PLCDb::connectEpsNet) with 8k, 16k and 32k
//     stored records, beside the same connect with no stored history in the
//     same run (the floor): the longest stall of the event loop during the
//     connect (goal at 32k: the floor's + 250 ms at most) and the load of the
//     stored history, from the register row to the connect's end (goal:
//     growth 2.5 or less per doubling).
//
//  9. The history page built over a stored history of 8192, 16384 and 32768
//     records and shown, from its constructor to the table's first paint,
//     beside the floor of the same run: the page's sort proxy sorting the
//     same model by column 0. Goals: the floor + 50 ms at most; growth per
//     doubling at most the floor's + 0.2.
//
//   bench_history [rounds] [read|filter|selection|export [n]|print|connect|page]
//   (parts 1 to 3, or part 4, 5, 6, 7, 8 or 9 alone)

#include "../common/BenchSupport.h"
#include "../common/StallMeter.h"
#include "HistoryBenchDb.h"

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "EventLoopWait.h"
#include "Helpers.h"
#include "MainWindowApi.h"
#include "ModelMetaTypes.h"
#include "PLCDb.h"
#include "PLCHistoryItem.h"
#include "PLCHistoryListDM.h"
#include "PLCHistoryListDb.h"
#include "PLCHistoryListProxyDM.h"
#include "PLCStrHistory.h"
#include "PLCStrHistoryHead.h"
#include "PLCStrState.h"
#include "PLCWEventAndAlarmHistory.h"
#include "PlcSimDefLayout.h"
#include "PlcSimHistory.h"
#include "PlcSimulator.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetManager.h"

#include <log4qt/logger.h>

#include "Prompts.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>
#include <QStatusBar>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRecords = PlcSimHistory::Capacity;
const QString kPassword = QStringLiteral("1111");

double best(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

bool openDatabase(const QString& file, DBMSys* model)
{
    if (!model->load(AppLocations::databaseModelFile())) {
        std::fprintf(stderr, "bench_history: cannot load %s\n", qPrintable(AppLocations::databaseModelFile()));
        return false;
    }
    QDir().mkpath(QFileInfo(file).path());
    if (!QFile::copy(AppLocations::shippedDatabaseFile(), file)) {
        std::fprintf(stderr, "bench_history: cannot copy %s\n", qPrintable(AppLocations::shippedDatabaseFile()));
        return false;
    }
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QSqlDatabase db = DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), model);
    db.setDatabaseName(file);
    if (!db.open()) {
        std::fprintf(stderr, "bench_history: %s\n", qPrintable(db.lastError().text()));
        return false;
    }
    QSqlQuery q(db);
    for (const char* pragma : {"PRAGMA temp_store = MEMORY", "PRAGMA cache_size = 400000",
                               "PRAGMA synchronous = NORMAL", "PRAGMA journal_mode = wal"})
        q.exec(QLatin1String(pragma));
    return true;
}

// The floor of a reading: the records' READN exchanges alone, one after
// another, a record across a page boundary as two items of one READN.
double bareReads(PlcSimulator& sim, const PlcSimHistory& history, int records)
{
    TEpsNetManager manager(QStringLiteral("127.0.0.1"), sim.port(), 77, 0, 3000);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < records; ++i) {
        quint8 reg = 0;
        quint16 offset = 0;
        history.recordAddress(i, &reg, &offset);
        const int head = qMin(PlcSimHistory::RecordSize, 65536 - offset);
        const int regs[2] = {reg, reg + 1};
        const int offsets[2] = {offset, 0};
        const int lengths[2] = {head, PlcSimHistory::RecordSize - head};
        TEpsNetAnswerData answer;
        manager.readN(head < PlcSimHistory::RecordSize ? 2 : 1, regs, offsets, lengths, &answer);
        if (answer.errorCode != TEpsNetAnswerData::DATA_OK || answer.data.size() != PlcSimHistory::RecordSize) {
            std::fprintf(stderr, "bench_history: bare READN of record %d failed\n", i);
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// The floor of a reload: the rows' values selected and decoded, the texts a
// listed record shows made once: the event's, and each value's with and
// without its unit.
double bareReload(PLCStrHistory* record, int* rows)
{
    QElapsedTimer timer;
    timer.start();
    QList<const PLCStrState*> shown;
    for (const PLCStructure* structure : record->nestedStructures()) {
        const auto* state = qobject_cast<const PLCStrState*>(structure);
        if (state && !structure->inherits("PLCStrHistoryHead") && structure->visibleToUser())
            shown.append(state);
    }
    const PLCStrHistoryHead* head = record->head();
    QSqlQuery q(QSqlDatabase::database());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT [ID], [Value] FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"));
    *rows = 0;
    QString event;
    QString withUnit;
    QString withoutUnit;
    while (q.next()) {
        record->setData(q.value(1).toByteArray(), false);
        if (head)
            event = head->idText();
        for (const PLCStrState* state : qAsConst(shown))
            state->formatedTexts(state->value(), &withUnit, &withoutUnit);
        ++*rows;
    }
    return timer.nsecsElapsed() / 1e9;
}

// The application, counting what the GUI thread's event loop delivers while
// asked to: queued calls, and other events but timers and child notices.
class CountingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_counting.load(std::memory_order_relaxed) && QThread::currentThread() == thread()) {
            switch (event->type()) {
            case QEvent::MetaCall:
                ++m_queued;
                break;
            case QEvent::Timer:
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
            case QEvent::ChildRemoved:
                break;
            default:
                ++m_other;
                break;
            }
        }
        return QApplication::notify(receiver, event);
    }

    void startCounting()
    {
        m_queued = 0;
        m_other = 0;
        m_counting = true;
    }
    void stopCounting() { m_counting = false; }
    qint64 queued() const { return m_queued; }
    qint64 other() const { return m_other; }

private:
    std::atomic<bool> m_counting{false};
    qint64 m_queued = 0;
    qint64 m_other = 0;
};

CountingApplication* countingApp()
{
    return static_cast<CountingApplication*>(QCoreApplication::instance());
}

// What the GUI thread went through during a reading.
struct ReadLoad
{
    double events = 0;  // queued calls and other events per record
    double queued = 0;  // of them queued calls
    double stallMs = 0; // the longest stall of the event loop
};

// Reads the whole history of `plc` (connected) and returns the seconds it
// took. The wait sleeps in the event loop until the reading ends.
double readAll(PLC& plc, int expected = kRecords, ReadLoad* load = nullptr)
{
    PLCHistoryList* list = plc.historyList();
    bool finished = false;
    QEventLoop loop;
    const QMetaObject::Connection done = QObject::connect(list, &PLCHistoryList::loadFromPLCFinished, [&] {
        finished = true;
        loop.quit();
    });
    bench::StallMeter stall;
    if (load) {
        stall.start();
        countingApp()->startCounting();
    }
    QElapsedTimer timer;
    timer.start();
    if (!list->loadFromPLC(0)) {
        std::fprintf(stderr, "bench_history: the reading did not start\n");
        return -1;
    }
    if (!finished)
        loop.exec();
    const double took = timer.nsecsElapsed() / 1e9;
    if (load) {
        countingApp()->stopCounting();
        load->stallMs = stall.stop();
        // The empty record that ends the reading is read too.
        load->events = double(countingApp()->queued() + countingApp()->other()) / (expected + 1);
        load->queued = double(countingApp()->queued()) / (expected + 1);
    }
    QObject::disconnect(done);
    if (list->itemCount() != expected) {
        std::fprintf(stderr, "bench_history: %d of %d records read\n", list->itemCount(), expected);
        return -1;
    }
    return took;
}

// The floor of a reading: the chain alone. One bare structure of the
// record's size is moved to each record's place and read through the
// controller's request queue, the updater and the event loop as a reading
// reads its record, the next one asked for once the value is in; it decodes
// nothing, and nothing is listed or stored. `records` and the empty record
// after them, as a reading does.
double chainFloor(PLC& plc, int records)
{
    const PLCStrHistory* shape = plc.historyTemplate();
    if (!shape)
        return -1;
    PLCStructure bare(&plc, Enums::T_HISTORY);
    bare.m_name = QStringLiteral("BENCH_CHAIN");
    bare.m_location = shape->m_location;
    bare.m_size = shape->m_size;
    QEventLoop loop;
    QObject receiver;
    QDateTime queuedAt;
    int taken = 0;
    const auto queue = [&](int position) {
        bare.setAddress(position);
        queuedAt = QDateTime::currentDateTime();
        bare.setLastUpdate(queuedAt.addDays(-1));
        bare.setUpdatePriority(PLCStructure::Idle);
        bare.setUpdatePriority(PLCStructure::Normal);
    };
    QObject::connect(&bare, &PLCStructure::lastUpdateChanged, &receiver, [&] {
        if (bare.lastUpdate() < queuedAt)
            return;
        if (++taken > records) {
            loop.quit();
            return;
        }
        queue(taken * PLCHistoryList::kRecordSize);
    });
    QElapsedTimer timer;
    timer.start();
    queue(0);
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

struct ViewRound
{
    double read = 0;
    double reread = 0;
};

// A reading of the history into a controller whose stored history was
// deleted first, then a second reading of the same records; with the view,
// the page is shown while both run. False on a failure.
bool readWithView(PlcSimulator& sim, int records, bool withView, ViewRound* result)
{
    PLCDb plc;
    if (!plc.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000, false, true)) {
        std::fprintf(stderr, "bench_history: connect failed, lastError %d\n", plc.lastError());
        return false;
    }
    auto* list = qobject_cast<PLCHistoryListDb*>(plc.historyList());
    if (!list || !list->deleteItems(QDateTime()))
        return false;
    std::unique_ptr<PLCWEventAndAlarmHistory> page;
    if (withView) {
        page = std::make_unique<PLCWEventAndAlarmHistory>(&plc);
        page->resize(1200, 700);
        page->show();
        QCoreApplication::processEvents();
    }
    result->read = readAll(plc, records);
    result->reread = result->read < 0 ? -1 : readAll(plc, records);
    QCoreApplication::processEvents();
    page.reset();
    plc.stopCommunication();
    return result->read >= 0 && result->reread >= 0;
}

bool storeGenerated(const PlcSimHistory& history, uint plcId, const QString& version, const QString& recordName,
                    int records)
{
    return bench::storeGeneratedHistory(history, plcId, version, recordName, records);
}

// The controller `plcId` opened in `plc` with a stored history of `records`
// generated records, loaded whole. False on a failure, said on stderr.
bool loadGenerated(PLCDb& plc, const PlcSimHistory& history, uint plcId, int records)
{
    if (!plc.loadFromDb(int(plcId)) || !plc.historyTemplate())
        return false;
    if (!storeGenerated(history, plcId, plc.softwareVersion(), plc.historyTemplate()->name(), records)
        || !plc.loadFromDb(int(plcId)) || plc.historyList()->itemCount() != records) {
        std::fprintf(stderr, "bench_history: the stored history of %d records did not load\n", records);
        return false;
    }
    return true;
}

struct FilterRound
{
    double on = 0;
    double off = 0;
    double deleteAll = 0;
    double deleteAllUnseen = 0; // the same deletion with no view
};

// Milliseconds until `change` is done and the table drawn again.
template <typename Change>
double drawnAfter(PLCWEventAndAlarmHistory& page, Change change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    QCoreApplication::processEvents();
    page.table()->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// The deletion of a stored history of `records` records with no view.
bool deleteUnseen(const PlcSimHistory& history, uint plcId, int records, FilterRound* result)
{
    PLCDb plc;
    if (!loadGenerated(plc, history, plcId, records))
        return false;
    auto* list = qobject_cast<PLCHistoryListDb*>(plc.historyList());
    QElapsedTimer timer;
    timer.start();
    const bool deleted = list->deleteItems(QDateTime());
    result->deleteAllUnseen = timer.nsecsElapsed() / 1e6;
    return deleted && list->itemCount() == 0;
}

// The view over a stored history of `records` records: alarms only on, off,
// then everything deleted. False on a failure.
bool filterAndDelete(const PlcSimHistory& history, uint plcId, int records, FilterRound* result)
{
    PLCDb plc;
    if (!plc.loadFromDb(int(plcId)) || !plc.historyTemplate())
        return false;
    const QString recordName = plc.historyTemplate()->name();
    if (!storeGenerated(history, plcId, plc.softwareVersion(), recordName, records) || !plc.loadFromDb(int(plcId))
        || plc.historyList()->itemCount() != records) {
        std::fprintf(stderr, "bench_history: the stored history of %d records did not load\n", records);
        return false;
    }
    int alarms = 0;
    for (const PLCHistoryItem* item : plc.historyList()->items())
        alarms += item->isAlarm ? 1 : 0;
    PLCWEventAndAlarmHistory page(&plc);
    page.resize(1200, 700);
    page.show();
    QCoreApplication::processEvents();
    // A few rows selected, as a user would have them.
    page.table()->selectRow(1);
    page.table()->selectRow(4);
    QAction* alarmsOnly = page.alarmsOnlyAction();
    result->on = drawnAfter(page, [&] { alarmsOnly->setChecked(true); });
    const int shown = page.table()->model()->rowCount();
    result->off = drawnAfter(page, [&] { alarmsOnly->setChecked(false); });
    if (shown != alarms || page.table()->model()->rowCount() != records) {
        std::fprintf(stderr, "bench_history: %d rows shown of %d alarms, then %d of %d\n", shown, alarms,
                     page.table()->model()->rowCount(), records);
        return false;
    }
    auto* list = qobject_cast<PLCHistoryListDb*>(plc.historyList());
    bool deleted = false;
    result->deleteAll = drawnAfter(page, [&] { deleted = list->deleteItems(QDateTime()); });
    if (!deleted || page.table()->model()->rowCount() != 0) {
        std::fprintf(stderr, "bench_history: deleting all failed\n");
        return false;
    }
    return true;
}

struct SelectRound
{
    double load = 0;      // the stored history read into the list
    double loadStall = 0; // the longest the event loop stood still meanwhile
    double build = 0;     // the page built over it and shown
    double selectAll = 0;
    double on = 0;
    double off = 0;
    double rows = 0; // the selected rows as print and export take them
    double onAgain = 0; // with the alarms selected
    double offAgain = 0;
    double offAgainStall = 0; // the longest stall of the event loop around it
    double scroll = 0;        // then a page scroll, the longest of a few
    double floorOff = 0;      // floor: the same switch off with nothing selected
    double floorStall = 0;
    double floorScroll = 0;
};

// The longest stall of the event loop while `change` is done and the table
// drawn, and after it while events are served for a moment (a deferred
// layout of the table). The time until drawn goes to `drawn`.
template <typename Change>
double stallAround(PLCWEventAndAlarmHistory& page, Change change, double* drawn)
{
    bench::StallMeter stall;
    stall.start();
    *drawn = drawnAfter(page, change);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return stall.stop();
}

// The longest of a few page steps of the vertical scroll bar, each until the
// table is drawn again.
double pageScroll(PLCWEventAndAlarmHistory& page)
{
    QScrollBar* bar = page.table()->verticalScrollBar();
    double longest = 0;
    for (int k = 0; k < 4; ++k)
        longest = std::max(longest, drawnAfter(page, [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }));
    bar->setValue(0);
    QCoreApplication::processEvents();
    return longest;
}

// The view over a stored history of `records` records: every row selected,
// alarms only on and off, then the selected rows collected as print and
// export take them; with the alarms selected (about every second row) on and
// off again, the table scrolled by pages; then the same switch with nothing
// selected, and the same scrolling. False on a failure.
bool selectAndSwitch(const PlcSimHistory& history, uint plcId, int records, SelectRound* result)
{
    PLCDb plc;
    if (!plc.loadFromDb(int(plcId)) || !plc.historyTemplate())
        return false;
    if (!storeGenerated(history, plcId, plc.softwareVersion(), plc.historyTemplate()->name(), records))
        return false;
    bench::StallMeter stall;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    const bool loaded = plc.loadFromDb(int(plcId));
    result->load = timer.nsecsElapsed() / 1e6;
    result->loadStall = stall.stop();
    if (!loaded || plc.historyList()->itemCount() != records) {
        std::fprintf(stderr, "bench_history: the stored history of %d records did not load\n", records);
        return false;
    }
    int alarms = 0;
    for (const PLCHistoryItem* item : plc.historyList()->items())
        alarms += item->isAlarm ? 1 : 0;
    QElapsedTimer built;
    built.start();
    PLCWEventAndAlarmHistory page(&plc);
    page.resize(1200, 700);
    page.show();
    QCoreApplication::processEvents();
    result->build = built.nsecsElapsed() / 1e6;
    QTableView* table = page.table();
    result->selectAll = drawnAfter(page, [&] { table->selectAll(); });
    QAction* alarmsOnly = page.alarmsOnlyAction();
    result->on = drawnAfter(page, [&] { alarmsOnly->setChecked(true); });
    const int shown = table->model()->rowCount();
    const int selectedOn = page.selectedSourceRows().size();
    result->off = drawnAfter(page, [&] { alarmsOnly->setChecked(false); });
    // A few milliseconds: the best of several collections.
    QList<int> rows;
    result->rows = -1;
    for (int k = 0; k < 10; ++k) {
        QElapsedTimer collect;
        collect.start();
        rows = page.selectedSourceRows();
        const double ms = collect.nsecsElapsed() / 1e6;
        if (result->rows < 0 || ms < result->rows)
            result->rows = ms;
    }
    // The alarms, now selected among the other rows: on and off again.
    result->onAgain = drawnAfter(page, [&] { alarmsOnly->setChecked(true); });
    const int selectedAgain = page.selectedSourceRows().size();
    result->offAgainStall = stallAround(page, [&] { alarmsOnly->setChecked(false); }, &result->offAgain);
    result->scroll = pageScroll(page);
    const int selectedAfter = page.selectedSourceRows().size();
    // The floor: nothing selected.
    table->clearSelection();
    drawnAfter(page, [&] { alarmsOnly->setChecked(true); });
    result->floorStall = stallAround(page, [&] { alarmsOnly->setChecked(false); }, &result->floorOff);
    result->floorScroll = pageScroll(page);
    if (shown != alarms || selectedOn != alarms || rows.size() != alarms || selectedAgain != alarms
        || selectedAfter != alarms || table->model()->rowCount() != records) {
        std::fprintf(stderr, "bench_history: %d rows shown of %d alarms, %d selected, %d rows to print, "
                     "%d selected again, %d after\n", shown, alarms, selectedOn, rows.size(), selectedAgain,
                     selectedAfter);
        return false;
    }
    return true;
}

int filterAndDeleteSizes(const PlcSimHistory& history, uint plcId, int rounds)
{
    const int stored[2] = {4096, 8192};
    FilterRound filterBest[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<double> on, off, deleteAll, deleteAllUnseen;
        for (int round = 1; round <= rounds; ++round) {
            FilterRound r;
            if (!filterAndDelete(history, plcId, stored[k], &r) || !deleteUnseen(history, plcId, stored[k], &r))
                return 1;
            on.push_back(r.on);
            off.push_back(r.off);
            deleteAll.push_back(r.deleteAll);
            deleteAllUnseen.push_back(r.deleteAllUnseen);
            std::printf("%d stored records, round %d: alarms only on %.1f ms, off %.1f ms, delete all %.1f ms "
                        "(without the view %.1f ms)\n",
                        stored[k], round, r.on, r.off, r.deleteAll, r.deleteAllUnseen);
        }
        filterBest[k] = {best(on), best(off), best(deleteAll), best(deleteAllUnseen)};
    }
    for (int k = 0; k < 2; ++k)
        std::printf("%d stored records, view shown: alarms only on %.1f ms, off %.1f ms, delete all %.1f ms; "
                    "delete all without the view %.1f ms: ratio %.2f\n",
                    stored[k], filterBest[k].on, filterBest[k].off, filterBest[k].deleteAll,
                    filterBest[k].deleteAllUnseen, filterBest[k].deleteAll / filterBest[k].deleteAllUnseen);
    std::printf("%d to %d records, growth per doubling (floor about 2, goal <= 2.5): alarms only on %.2f, "
                "off %.2f, delete all %.2f\n",
                stored[0], stored[1], filterBest[1].on / filterBest[0].on, filterBest[1].off / filterBest[0].off,
                filterBest[1].deleteAll / filterBest[0].deleteAll);
    return 0;
}

int selectionSizes(const PlcSimHistory& history, uint plcId, int rounds)
{
    constexpr int Sizes = 4;
    const int stored[Sizes] = {4096, 8192, 16384, 32768};
    SelectRound selectBest[Sizes];
    for (int k = 0; k < Sizes; ++k) {
        std::vector<double> load, loadStall, build, all, on, off, rows, onAgain, offAgain, offAgainStall, scroll,
            floorOff, floorStall, floorScroll;
        for (int round = 1; round <= rounds; ++round) {
            SelectRound r;
            if (!selectAndSwitch(history, plcId, stored[k], &r))
                return 1;
            load.push_back(r.load);
            loadStall.push_back(r.loadStall);
            build.push_back(r.build);
            all.push_back(r.selectAll);
            on.push_back(r.on);
            off.push_back(r.off);
            rows.push_back(r.rows);
            onAgain.push_back(r.onAgain);
            offAgain.push_back(r.offAgain);
            offAgainStall.push_back(r.offAgainStall);
            scroll.push_back(r.scroll);
            floorOff.push_back(r.floorOff);
            floorStall.push_back(r.floorStall);
            floorScroll.push_back(r.floorScroll);
            std::printf("%d stored records, round %d: read %.1f ms (longest stall %.1f ms), select all %.1f ms, "
                        "alarms only on %.1f ms, off %.1f ms, selected rows for print %.1f ms; the alarms selected: "
                        "off again %.1f ms (longest stall %.1f ms, nothing selected %.1f ms), page scroll %.1f ms "
                        "(nothing selected %.1f ms)\n",
                        stored[k], round, r.load, r.loadStall, r.selectAll, r.on, r.off, r.rows, r.offAgain,
                        r.offAgainStall, r.floorStall, r.scroll, r.floorScroll);
        }
        selectBest[k] = {best(load),     best(loadStall),     best(build),  best(all),      best(on),
                         best(off),      best(rows),          best(onAgain), best(offAgain), best(offAgainStall),
                         best(scroll),   best(floorOff),      best(floorStall), best(floorScroll)};
    }
    for (int k = 0; k < Sizes; ++k)
        std::printf("%5d records: read %.1f ms (longest stall %.1f ms), page built and shown %.1f ms; every row "
                    "selected: select all %.1f ms, alarms only on %.1f ms, off %.1f ms, selected rows for print %.2f ms\n",
                    stored[k], selectBest[k].load, selectBest[k].loadStall, selectBest[k].build, selectBest[k].selectAll,
                    selectBest[k].on,
                    selectBest[k].off, selectBest[k].rows);
    for (int k = 0; k < Sizes; ++k) {
        const SelectRound& b = selectBest[k];
        std::printf("%5d records, the alarms selected (about every second row): alarms only on %.1f ms, off %.1f ms "
                    "(nothing selected %.1f ms); longest stall of the switch off %.1f ms, floor (nothing selected) "
                    "%.1f ms: excess %.1f ms%s; a page scroll afterwards %.1f ms, floor %.1f ms%s\n",
                    stored[k], b.onAgain, b.offAgain, b.floorOff, b.offAgainStall, b.floorStall,
                    b.offAgainStall - b.floorStall, k == Sizes - 1 ? " (goal <= 50 ms)" : "", b.scroll,
                    b.floorScroll, k == Sizes - 1 ? " (goal <= 50 ms)" : "");
    }
    for (int k = 1; k < Sizes; ++k) {
        const SelectRound& a = selectBest[k - 1];
        const SelectRound& b = selectBest[k];
        std::printf("%d to %d records, growth per doubling (goal <= 2.5): alarms only on %.2f, off %.2f, "
                    "on and off %.2f, selected rows for print %.2f, read %.2f; the alarms selected: on and off "
                    "%.2f, the switch off's longest stall %.2f (floor %.2f), page scroll %.2f\n",
                    stored[k - 1], stored[k], b.on / a.on, b.off / a.off, (b.on + b.off) / (a.on + a.off),
                    b.rows / a.rows, b.load / a.load, (b.onAgain + b.offAgain) / (a.onAgain + a.offAgain),
                    b.offAgainStall / a.offAgainStall, b.floorStall / a.floorStall, b.scroll / a.scroll);
    }
    for (int k = Sizes - 2; k < Sizes; ++k)
        std::printf("reading %d stored records: longest stall %.1f ms of %.1f ms: ratio %.2f (goal <= 0.25, "
                    "a stall of at most about 100 ms)\n",
                    stored[k], selectBest[k].loadStall, selectBest[k].load, selectBest[k].loadStall / selectBest[k].load);
    return 0;
}

struct ExportRound
{
    double stallBeforeBar = 0; // the longest stall from the command until the bar shows
    double barAt = 0;          // when the bar showed, from the command
    double whole = 0;          // the command until it returned
    double stall = 0;          // the longest stall of the whole command
    double repaint = 0;        // floor: one repaint of the table, every row selected
    double boxAt = 0;          // when the command's closing box was asked for
    double stallBeforeBox = 0; // the longest stall from the command until its box
};

// The history view of `plc` shown in `window` with every row selected.
PLCWEventAndAlarmHistory* showAllSelected(QMainWindow& window, PLCDb& plc)
{
    auto* page = new PLCWEventAndAlarmHistory(&plc);
    window.setCentralWidget(page);
    window.resize(1200, 700);
    window.show();
    QCoreApplication::processEvents();
    page->table()->selectAll();
    QCoreApplication::processEvents();
    return page;
}

// The export command of the history view over a stored history of `records`
// records, every row selected, to a *.tqe file or an Excel workbook (by the
// file's suffix). False on a failure.
bool exportSelection(const PlcSimHistory& history, uint plcId, int records, const QString& file, ExportRound* result)
{
    PLCDb plc;
    if (!loadGenerated(plc, history, plcId, records))
        return false;
    QMainWindow window;
    PLCWEventAndAlarmHistory* page = showAllSelected(window, plc);
    QFile::remove(file);
    // The floor: what the table's painting alone holds the event loop.
    QElapsedTimer painted;
    painted.start();
    page->table()->viewport()->repaint();
    result->repaint = painted.nsecsElapsed() / 1e6;

    // A 5 ms timer notes the gaps between its ticks, and whether the bar shows.
    QElapsedTimer since;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    qint64 longestBeforeBar = -1;
    qint64 barAt = -1;
    qint64 longestBeforeBox = -1;
    qint64 boxAt = -1;
    QTimer tick;
    tick.setInterval(5);
    tick.setTimerType(Qt::PreciseTimer);
    const auto note = [&] {
        longest = qMax(longest, sinceTick.nsecsElapsed());
        sinceTick.start();
        if (barAt < 0 && window.statusBar()->findChild<QProgressBar*>()) {
            barAt = since.nsecsElapsed();
            longestBeforeBar = longest;
        }
    };
    QObject::connect(&tick, &QTimer::timeout, note);

    QStringList messages;
    const Prompts::Handler before = Prompts::setHandler([&](const Prompts::Request& request) {
        Prompts::Answer answer;
        if (request.kind == Prompts::SaveFileName) {
            answer.fileName = file;
        } else {
            if (boxAt < 0) {
                note();
                boxAt = since.nsecsElapsed();
                longestBeforeBox = longest;
            }
            messages << request.text;
        }
        answer.button = QMessageBox::Ok;
        return answer;
    });

    since.start();
    sinceTick.start();
    tick.start();
    page->onActExport();
    note();
    tick.stop();
    result->whole = since.nsecsElapsed() / 1e6;
    result->stall = longest / 1e6;
    result->barAt = barAt / 1e6;
    result->stallBeforeBar = longestBeforeBar / 1e6;
    result->boxAt = boxAt / 1e6;
    result->stallBeforeBox = longestBeforeBox / 1e6;
    Prompts::setHandler(before);

    // The offscreen desktop opens no workbook: the success box then says
    // where it was saved.
    if (messages.size() != 1 || !messages.first().startsWith(QStringLiteral("Export dat byl úspěšně dokončen."))
        || !QFileInfo(file).size()) {
        std::fprintf(stderr, "bench_history: the export of %d records failed: %s\n", records,
                     qPrintable(messages.join(QLatin1Char(' '))));
        return false;
    }
    if (barAt < 0) {
        std::fprintf(stderr, "bench_history: the export of %d records showed no progress bar\n", records);
        return false;
    }
    return true;
}

// `rounds` exports of `records` records, each round handed to `told`, the
// best of each figure into `result`. False on a failure.
bool bestExport(const PlcSimHistory& history, uint plcId, int rounds, int records, const QString& file,
                const std::function<void(int round, const ExportRound&)>& told, ExportRound* result)
{
    std::vector<ExportRound> runs;
    for (int round = 1; round <= rounds; ++round) {
        ExportRound r;
        if (!exportSelection(history, plcId, records, file, &r))
            return false;
        told(round, r);
        runs.push_back(r);
    }
    const auto bestOf = [&runs](double ExportRound::*figure) {
        std::vector<double> figures;
        for (const ExportRound& r : runs)
            figures.push_back(r.*figure);
        return best(figures);
    };
    *result = {bestOf(&ExportRound::stallBeforeBar), bestOf(&ExportRound::barAt),   bestOf(&ExportRound::whole),
               bestOf(&ExportRound::stall),          bestOf(&ExportRound::repaint), bestOf(&ExportRound::boxAt),
               bestOf(&ExportRound::stallBeforeBox)};
    return true;
}

int exportSizes(const PlcSimHistory& history, uint plcId, int rounds, int records, const QString& file)
{
    const int stored[2] = {records / 2, records};
    ExportRound exportBest[2];
    for (int k = 0; k < 2; ++k) {
        const auto told = [&](int round, const ExportRound& r) {
            std::printf("%d records selected, round %d: export %.1f ms (longest stall %.1f ms), bar shown after "
                        "%.1f ms, longest stall before it %.1f ms; a repaint of the table %.1f ms\n",
                        stored[k], round, r.whole, r.stall, r.barAt, r.stallBeforeBar, r.repaint);
        };
        if (!bestExport(history, plcId, rounds, stored[k], file, told, &exportBest[k]))
            return 1;
    }
    for (int k = 0; k < 2; ++k)
        std::printf("%6d records selected, export to *.tqe: longest stall before the bar %.1f ms (goal <= 100; "
                    "floor, a repaint of the table: %.1f ms), bar shown after %.1f ms; the whole export %.1f ms, "
                    "its longest stall %.1f ms\n",
                    stored[k], exportBest[k].stallBeforeBar, exportBest[k].repaint, exportBest[k].barAt,
                    exportBest[k].whole, exportBest[k].stall);
    std::printf("%d to %d records, growth per doubling: longest stall before the bar %.2f (goal <= 2), "
                "the whole export %.2f\n",
                stored[0], stored[1], exportBest[1].stallBeforeBar / exportBest[0].stallBeforeBar,
                exportBest[1].whole / exportBest[0].whole);
    return 0;
}

// The export to an Excel workbook at 16k and 32k records: the longest stall
// until the box beside the time until the box.
int excelSizes(const PlcSimHistory& history, uint plcId, int rounds, const QString& file)
{
    const int stored[2] = {16384, 32768};
    ExportRound exportBest[2];
    for (int k = 0; k < 2; ++k) {
        const auto told = [&](int round, const ExportRound& r) {
            std::printf("%d records selected, round %d: export to *.xlsx %.1f ms until the box (longest stall "
                        "%.1f ms, ratio %.2f), bar shown after %.1f ms\n",
                        stored[k], round, r.boxAt, r.stallBeforeBox, r.stallBeforeBox / r.boxAt, r.barAt);
        };
        if (!bestExport(history, plcId, rounds, stored[k], file, told, &exportBest[k]))
            return 1;
    }
    for (int k = 0; k < 2; ++k) {
        const double ratio = exportBest[k].stallBeforeBox / exportBest[k].boxAt;
        std::printf("%6d records selected, export to *.xlsx: longest stall %.1f ms of %.1f ms from the command to "
                    "its box: ratio %.3f (goal <= 0.1); bar shown after %.1f ms\n",
                    stored[k], exportBest[k].stallBeforeBox, exportBest[k].boxAt, ratio, exportBest[k].barAt);
    }
    std::printf("%d to %d records, export to *.xlsx, growth per doubling: the export until its box %.2f, its "
                "longest stall %.2f\n",
                stored[0], stored[1], exportBest[1].boxAt / exportBest[0].boxAt,
                exportBest[1].stallBeforeBox / exportBest[0].stallBeforeBox);
    return 0;
}


// ---- 7. The print of the selection -------------------------------------------------------------

// The program's main window as far as the history page and its print use it:
// its status bar (the print's progress bar) and the commands the page puts
// on its toolbar.
class PrintBenchWindow : public QMainWindow, public MainWindowApi
{
public:
    PrintBenchWindow()
    {
        for (int k = 0; k < ActionCount; ++k)
            m_actions.append(new QAction(this));
        registerInstance(this);
    }
    ~PrintBenchWindow() override { unregisterInstance(this); }

    QMainWindow* mainWidget() override { return this; }
    QAction* action(Action action) const override { return m_actions.value(action); }
    PLCDb* currentPLC() const override { return nullptr; }
    bool restoreInProgress() const override { return false; }
    void exportStoredData(QWidget*, PLCDb*, const QVariantList*, const QVariantList*, const QVariantList*) override {}
    void changePLCLanguage(PLCDb*, QWidget*) override {}
    bool chooseBackup(QWidget*, PLCDb*, int, QList<int>*) override { return false; }

private:
    QList<QAction*> m_actions;
};

struct PrintRound
{
    double whole = 0; // from the print action's trigger to the end of the print
    double stall = 0; // the longest stall of the event loop meanwhile
    double stallEnd = 0; // when it ended, from the trigger
    double dialog = 0;   // when the dialog was answered, from the trigger
    int pages = 0;
    double endedAfter = -1; // with a shutdown asked for midway: from it to the end
    bool fileLeft = false;  // ... and whether a file of that name was left
};

// The page count of a PDF file (poppler-utils' pdfinfo); 0 when unknown.
int pdfPages(const QString& file)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    if (!info.waitForFinished(60000) || info.exitCode() != 0)
        return 0;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s*(\\d+)"), QRegularExpression::MultilineOption);
    return pages.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1).toInt();
}

// The history view over a stored history of `records` records, every row
// selected, printed to a PDF file through the print command. With
// `shutdownMidway`, a shutdown is asked for once the print's bar is half
// full. False on a failure.
bool printSelection(const PlcSimHistory& history, uint plcId, int records, const QString& file, bool shutdownMidway,
                    PrintRound* result)
{
    PLCDb plc;
    if (!loadGenerated(plc, history, plcId, records))
        return false;
    PrintBenchWindow window;
    PLCWEventAndAlarmHistory* page = showAllSelected(window, plc);
    QFile::remove(file);

    bench::StallMeter stall;
    QElapsedTimer since;
    QElapsedTimer sinceShutdown;
    QStringList messages;
    bool answered = false;
    const Prompts::Handler before = Prompts::setHandler([&](const Prompts::Request& request) {
        Prompts::Answer answer;
        if (request.kind == Prompts::PrintDialog) {
            // The dialog the user would see, answered at once.
            {
                QPrintDialog dialog(request.printer, request.parent);
                dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions(request.printOptions));
            }
            request.printer->setOutputFormat(QPrinter::PdfFormat);
            request.printer->setOutputFileName(file);
            request.printer->setPageSize(QPageSize(QPageSize::A4));
            answer.accepted = true;
            answered = true;
            result->dialog = since.nsecsElapsed() / 1e6;
        } else {
            messages << request.text;
        }
        answer.button = QMessageBox::Ok;
        return answer;
    });
    QTimer midway;
    midway.setInterval(5);
    QObject::connect(&midway, &QTimer::timeout, [&] {
        const QProgressBar* bar = window.QMainWindow::statusBar()->findChild<QProgressBar*>();
        if (bar && bar->value() >= bar->maximum() / 2) {
            midway.stop();
            sinceShutdown.start();
            EventLoopWait::requestShutdown();
        }
    });
    if (shutdownMidway)
        midway.start();
    since.start();
    stall.start();
    page->printAction()->trigger();
    // The action is disabled while the print runs and enabled again after it.
    while (!answered || !page->printAction()->isEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    result->whole = since.nsecsElapsed() / 1e6;
    result->stall = stall.stop();
    result->stallEnd = stall.longestEndMs();
    midway.stop();
    Prompts::setHandler(before);
    if (shutdownMidway) {
        result->endedAfter = sinceShutdown.isValid() ? sinceShutdown.nsecsElapsed() / 1e6 : -1;
        result->fileLeft = QFileInfo::exists(file);
        EventLoopWait::resetShutdown();
        return true;
    }
    result->pages = pdfPages(file);
    if (!messages.isEmpty() || result->pages <= 0) {
        std::fprintf(stderr, "bench_history: the print of %d records failed: %s\n", records,
                     qPrintable(messages.join(QLatin1Char(' '))));
        return false;
    }
    return true;
}

int printSizes(const PlcSimHistory& history, uint plcId, int rounds, const QString& file)
{
    constexpr int Sizes = 3;
    const int stored[Sizes] = {8192, 16384, 32768};
    if (!AppLocations::provideCompanyHeader()) {
        std::fprintf(stderr, "bench_history: no company header for the print\n");
        return 1;
    }
    PrintRound printBest[Sizes];
    for (int k = 0; k < Sizes; ++k) {
        std::vector<double> whole, stall;
        for (int round = 1; round <= rounds; ++round) {
            PrintRound r;
            if (!printSelection(history, plcId, stored[k], file, false, &r))
                return 1;
            std::printf("%d records selected, round %d: print %.1f ms (%d pages), longest stall %.1f ms (ending "
                        "%.1f ms after the trigger; the dialog answered after %.1f ms)\n",
                        stored[k], round, r.whole, r.pages, r.stall, r.stallEnd, r.dialog);
            whole.push_back(r.whole);
            stall.push_back(r.stall);
            printBest[k].pages = r.pages;
        }
        printBest[k].whole = best(whole);
        printBest[k].stall = best(stall);
    }
    for (int k = 0; k < Sizes; ++k) {
        const PrintRound& b = printBest[k];
        std::printf("%6d records selected, print to PDF (%d pages): %.1f ms from the print action's trigger to its end; "
                    "longest stall %.1f ms (goal <= 250 ms): ratio %.3f (goal <= 0.1)\n",
                    stored[k], b.pages, b.whole, b.stall, b.stall / b.whole);
    }
    for (int k = 1; k < Sizes; ++k)
        std::printf("%d to %d records, print to PDF, growth per doubling: the print %.2f (goal <= 2.5), its longest "
                    "stall %.2f\n",
                    stored[k - 1], stored[k], printBest[k].whole / printBest[k - 1].whole,
                    printBest[k].stall / printBest[k - 1].stall);
    // A shutdown half way through the largest print: how soon it ends.
    PrintRound ended;
    if (!printSelection(history, plcId, stored[Sizes - 1], file, true, &ended))
        return 1;
    if (ended.endedAfter < 0)
        std::printf("%6d records selected, a shutdown asked for half way: never reached during the print, which "
                    "served no events (%.1f ms)\n",
                    stored[Sizes - 1], ended.whole);
    else
        std::printf("%6d records selected, a shutdown asked for half way: the print ended %.1f ms after it "
                    "(goal <= 250 ms), %s\n",
                    stored[Sizes - 1], ended.endedAfter, ended.fileLeft ? "a file left" : "no file left");
    return 0;
}

// ---- 8. Connecting with a stored history ------------------------------------------------------

struct ConnectRound
{
    double connect = 0; // the whole connect, ms
    double load = 0;    // from the register row to the connect's end, ms
    double stall = 0;   // the longest stall of the event loop during the connect, ms
    int items = 0;
};

// A direct connect to the simulator with the stored history as it stands, a
// 5 ms timer on this thread noting the gaps meanwhile. The database is opened
// afresh first, as at the program's start: nothing of it is in the
// connection's cache. False on a failure.
bool connectOnce(PlcSimulator& sim, ConnectRound* result)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.close();
    if (!db.open()) {
        std::fprintf(stderr, "bench_history: %s\n", qPrintable(db.lastError().text()));
        return false;
    }
    QSqlQuery pragmas(db);
    for (const char* pragma : {"PRAGMA temp_store = MEMORY", "PRAGMA cache_size = 400000",
                               "PRAGMA synchronous = NORMAL"})
        pragmas.exec(QLatin1String(pragma));
    PLCDb plc;
    QElapsedTimer since;
    qint64 registeredAt = -1;
    QObject::connect(&plc, &PLCDb::dbIDChanged, [&] { registeredAt = since.nsecsElapsed(); });
    bench::StallMeter stalls;
    since.start();
    stalls.start();
    const bool connected =
        plc.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000, false, true);
    result->stall = stalls.stop();
    result->connect = since.nsecsElapsed() / 1e6;
    result->load = registeredAt < 0 ? -1 : (since.nsecsElapsed() - registeredAt) / 1e6;
    if (!connected) {
        std::fprintf(stderr, "bench_history: connect failed, lastError %d\n", plc.lastError());
        return false;
    }
    result->items = plc.historyList() ? plc.historyList()->itemCount() : -1;
    plc.stopCommunication();
    return registeredAt >= 0;
}

// Connecting to a controller with n stored records (8k, 16k, 32k), beside the
// same connect with no stored history (the floor), each round in turn: the
// longest stall of the event loop during the connect (goal at 32k: the
// floor's + 250 ms at most) and the load's time, from the register row to the
// connect's end (goal: growth 2.5 or less per doubling).
int connectSizes(PlcSimulator& sim, const PlcSimHistory& history, int rounds)
{
    const auto noStoredHistory = [] {
        QSqlQuery q(QSqlDatabase::database());
        return q.exec(QStringLiteral("DELETE FROM [PLCStruct] WHERE [group] IN (SELECT [group] FROM [PLCHistory])"))
               && q.exec(QStringLiteral("DELETE FROM [PLCStructGroup] WHERE [ID] IN (SELECT [group] FROM [PLCHistory])"))
               && q.exec(QStringLiteral("DELETE FROM [PLCHistory]"))
               && q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    constexpr int Sizes = 3;
    const int stored[Sizes] = {8192, 16384, 32768};
    QString version;
    QString recordName;
    uint plcId = 0;
    {
        PLCDb owner;
        if (!owner.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000, false,
                                 true)
            || !owner.historyTemplate())
            return 1;
        version = owner.softwareVersion();
        recordName = owner.historyTemplate()->name();
        plcId = owner.dbID();
        owner.stopCommunication();
    }
    std::vector<double> floorStall, floorConnect, floorLoad;
    std::vector<double> stall[Sizes], connect[Sizes], load[Sizes];
    for (int round = 1; round <= rounds; ++round) {
        ConnectRound r;
        if (!noStoredHistory() || !connectOnce(sim, &r) || r.items != 0)
            return 1;
        floorStall.push_back(r.stall);
        floorConnect.push_back(r.connect);
        floorLoad.push_back(r.load);
        std::printf("no stored history, round %d: connect %.1f ms (load %.1f ms), longest stall %.1f ms\n", round,
                    r.connect, r.load, r.stall);
        for (int k = 0; k < Sizes; ++k) {
            if (!storeGenerated(history, plcId, version, recordName, stored[k]) || !connectOnce(sim, &r))
                return 1;
            if (r.items != stored[k]) {
                std::fprintf(stderr, "bench_history: %d of %d stored records listed\n", r.items, stored[k]);
                return 1;
            }
            stall[k].push_back(r.stall);
            connect[k].push_back(r.connect);
            load[k].push_back(r.load);
            std::printf("%5d stored records, round %d: connect %.1f ms (load %.1f ms), longest stall %.1f ms\n",
                        stored[k], round, r.connect, r.load, r.stall);
        }
    }
    std::printf("no stored history (floor): connect %.1f ms (load %.1f ms), longest stall %.1f ms\n",
                best(floorConnect), best(floorLoad), best(floorStall));
    for (int k = 0; k < Sizes; ++k)
        std::printf("%5d stored records: connect %.1f ms, load %.1f ms, longest stall %.1f ms, floor + %.1f ms%s\n",
                    stored[k], best(connect[k]), best(load[k]), best(stall[k]), best(stall[k]) - best(floorStall),
                    k == Sizes - 1 ? " (goal <= floor + 250 ms)" : "");
    for (int k = 1; k < Sizes; ++k)
        std::printf("%d to %d stored records, growth per doubling: load %.2f (goal <= 2.5), longest stall %.2f\n",
                    stored[k - 1], stored[k], best(load[k]) / best(load[k - 1]),
                    best(stall[k]) / best(stall[k - 1]));
    noStoredHistory();
    return 0;
}

// ---- 9. The history page built and shown -------------------------------------------------------

// Notes the first paint of a widget.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

struct PageRound
{
    double build = 0; // from the page's constructor to the table's first paint
    double floor = 0; // the page's sort proxy sorting the same model by column 0
};

// The history page over a stored history of `records` records, built and
// shown, beside the floor. False on a failure.
bool buildPage(const PlcSimHistory& history, uint plcId, int records, PageRound* result)
{
    PLCDb plc;
    if (!loadGenerated(plc, history, plcId, records))
        return false;
    {
        PLCHistoryListDM model(&plc);
        PLCHistoryListProxyDM proxy;
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::EditRole);
        proxy.setDynamicSortFilter(true);
        QElapsedTimer sorted;
        sorted.start();
        proxy.sort(PLCHistoryListDM::ColSignature, Qt::DescendingOrder);
        result->floor = sorted.nsecsElapsed() / 1e6;
        if (proxy.rowCount() != records)
            return false;
    }
    QCoreApplication::processEvents();
    QElapsedTimer built;
    built.start();
    PLCWEventAndAlarmHistory page(&plc);
    FirstPaint painted(page.table()->viewport());
    page.resize(1200, 700);
    page.show();
    while (!painted.painted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    result->build = built.nsecsElapsed() / 1e6;
    return page.table()->model()->rowCount() == records;
}

int pageSizes(const PlcSimHistory& history, uint plcId, int rounds)
{
    constexpr int Sizes = 3;
    const int stored[Sizes] = {8192, 16384, 32768};
    PageRound pageBest[Sizes];
    for (int k = 0; k < Sizes; ++k) {
        std::vector<double> build, floor;
        for (int round = 1; round <= rounds; ++round) {
            PageRound r;
            if (!buildPage(history, plcId, stored[k], &r)) {
                std::fprintf(stderr, "bench_history: the page over %d records was not built\n", stored[k]);
                return 1;
            }
            std::printf("%d stored records, round %d: page built and shown %.1f ms, the sort by column 0 %.1f ms\n",
                        stored[k], round, r.build, r.floor);
            build.push_back(r.build);
            floor.push_back(r.floor);
        }
        pageBest[k] = {best(build), best(floor)};
    }
    for (int k = 0; k < Sizes; ++k)
        std::printf("%5d stored records: page built and shown %.1f ms, floor (its proxy sorting by column 0) %.1f ms: "
                    "excess %.1f ms (goal <= 50 ms)\n",
                    stored[k], pageBest[k].build, pageBest[k].floor, pageBest[k].build - pageBest[k].floor);
    for (int k = 1; k < Sizes; ++k) {
        const double floorGrowth = pageBest[k].floor / pageBest[k - 1].floor;
        std::printf("%d to %d stored records, growth per doubling: page built and shown %.2f, floor %.2f "
                    "(goal <= %.2f)\n",
                    stored[k - 1], stored[k], pageBest[k].build / pageBest[k - 1].build, floorGrowth,
                    floorGrowth + 0.2);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The history view is drawn off screen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CountingApplication app(argc, argv);
    registerModelMetaTypes();
    cacheLocalTimeZone();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::WARN_INT);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: bench_history [rounds] [read|filter|selection|export [n]|print|connect|page]\n");
        return 2;
    }

    QTemporaryDir work;
    qputenv("KELMARIS_DATA_DIR", QDir(work.path()).filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("KELMARIS_DEFFILES_URL");
    DBMSys model;
    if (!openDatabase(AppLocations::databaseFile(), &model))
        return 1;

    PlcSimulator sim;
    PlcSimDefLayout layout;
    PlcSimHistory history;
    QString error;
    if (!bench::startHistorySimulator(sim, layout, history, work.filePath(QStringLiteral("sd")), kPassword, kRecords,
                                      &error)) {
        std::fprintf(stderr, "bench_history: cannot set up the simulator: %s\n", qPrintable(error));
        return 1;
    }

    const QByteArray part = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (part == "connect")
        return connectSizes(sim, history, rounds);
    const bool filterOnly =
        part == "filter" || part == "selection" || part == "export" || part == "print" || part == "page";
    int failures = 0;
    if (!filterOnly) {
        // 1. and 2. with the controller's history cut to n/2 records, then whole.
        struct SizeBest
        {
            double read = 0, chain = 0, bare = 0, unstored = 0, reload = 0, select = 0;
            ReadLoad load;
        };
        const int partSizes[2] = {kRecords / 2, kRecords};
        SizeBest sizeBest[2];
        for (int k = 0; k < 2; ++k) {
            const int records = partSizes[k];
            history.clear();
            if (!history.appendGenerated(records, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), &error)) {
                std::fprintf(stderr, "bench_history: %s\n", qPrintable(error));
                return 1;
            }
            std::vector<double> reads, chains, bares, unstoreds, reloads, selects, events, queued, stalls;
            for (int round = 1; round <= rounds; ++round) {
                // 1. Reading with storing (the first round inserts, later ones update).
                PLCDb plc;
                if (!plc.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000,
                                       false, true)) {
                    std::fprintf(stderr, "bench_history: connect failed, lastError %d\n", plc.lastError());
                    return 1;
                }
                ReadLoad load;
                const double read = readAll(plc, records, &load);
                if (read < 0)
                    return 1;
                const double chain = chainFloor(plc, records);
                const uint id = plc.dbID();
                plc.stopCommunication();
                const double bare = bareReads(sim, history, records);
                // The same reading into a plain controller, which stores nothing.
                PLC plain;
                if (!plain.connectPLC(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000))
                    return 1;
                const double unstored = readAll(plain, records);
                plain.stopCommunication();
                if (bare <= 0 || unstored < 0 || chain <= 0)
                    return 1;

                // 2. Rebuilding the list from the database.
                PLCDb stored;
                if (!stored.loadFromDb(int(id))) {
                    std::fprintf(stderr, "bench_history: loading the record failed, lastError %d\n",
                                 stored.lastError());
                    return 1;
                }
                PLCHistoryListDb reloaded(&stored);
                QElapsedTimer timer;
                timer.start();
                if (!reloaded.loadFromDb())
                    ++failures;
                const double reload = timer.nsecsElapsed() / 1e9;
                int rows = 0;
                const double select = bareReload(stored.historyTemplate(), &rows);
                if (reloaded.itemCount() < records || rows != reloaded.itemCount()) {
                    std::fprintf(stderr, "bench_history: %d items, %d rows reloaded\n", reloaded.itemCount(), rows);
                    ++failures;
                }
                reads.push_back(read);
                chains.push_back(chain);
                bares.push_back(bare);
                unstoreds.push_back(unstored);
                reloads.push_back(reload);
                selects.push_back(select);
                events.push_back(load.events);
                queued.push_back(load.queued);
                stalls.push_back(load.stallMs);
                std::printf("%d records, round %d: read and store %.1f ms (without storing %.1f ms), chain %.1f ms, "
                            "bare READN %.1f ms; %.2f GUI events per record (%.2f queued calls), longest stall "
                            "%.1f ms; reload %d rows %.1f ms, bare select and decode %.1f ms\n",
                            records, round, read * 1e3, unstored * 1e3, chain * 1e3, bare * 1e3, load.events,
                            load.queued, load.stallMs, rows, reload * 1e3, select * 1e3);
            }
            SizeBest& b = sizeBest[k];
            b.read = best(reads);
            b.chain = best(chains);
            b.bare = best(bares);
            b.unstored = best(unstoreds);
            b.reload = best(reloads);
            b.select = best(selects);
            b.load.events = best(events);
            b.load.queued = best(queued);
            b.load.stallMs = best(stalls);
        }
        std::printf("best of %d rounds\n", rounds);
        for (int k = 0; k < 2; ++k) {
            const SizeBest& b = sizeBest[k];
            std::printf("%d records: reading with storing %.1f ms, chain floor %.1f ms: ratio %.2f (goal <= 2); "
                        "chain floor against bare READN %.1f ms: %.2f; without storing %.1f ms\n",
                        partSizes[k], b.read * 1e3, b.chain * 1e3, b.read / b.chain, b.bare * 1e3, b.chain / b.bare,
                        b.unstored * 1e3);
            std::printf("%d records: GUI thread events per record %.2f (queued calls %.2f; goal <= 2); longest GUI "
                        "stall during the reading %.1f ms (goal < 50)\n",
                        partSizes[k], b.load.events, b.load.queued, b.load.stallMs);
            std::printf("%d records: loadFromDb %.1f ms, bare select and decode %.1f ms: ratio %.2f (goal <= 2)\n",
                        partSizes[k], b.reload * 1e3, b.select * 1e3, b.reload / b.select);
        }
        std::printf("%d to %d records: growth of the reading %.2f, of loadFromDb %.2f per doubling (goal <= 2.2); "
                    "chain floor %.2f, bare select %.2f\n",
                    partSizes[0], partSizes[1], sizeBest[1].read / sizeBest[0].read,
                    sizeBest[1].reload / sizeBest[0].reload, sizeBest[1].chain / sizeBest[0].chain,
                    sizeBest[1].select / sizeBest[0].select);

        // 3. The history view open during a reading, at two sizes.
        const int sizes[2] = {kRecords / 2, kRecords};
        double withBest[2][2] = {};
        double withoutBest[2][2] = {};
        for (int k = 0; k < 2; ++k) {
            history.clear();
            if (!history.appendGenerated(sizes[k], QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), &error)) {
                std::fprintf(stderr, "bench_history: %s\n", qPrintable(error));
                return 1;
            }
            std::vector<double> withRead, withReread, withoutRead, withoutReread;
            for (int round = 1; round <= rounds; ++round) {
                ViewRound with, without;
                if (!readWithView(sim, sizes[k], true, &with) || !readWithView(sim, sizes[k], false, &without))
                    return 1;
                withRead.push_back(with.read);
                withReread.push_back(with.reread);
                withoutRead.push_back(without.read);
                withoutReread.push_back(without.reread);
                std::printf("%d records, round %d: with the view %.1f ms (again %.1f ms), without %.1f ms "
                            "(again %.1f ms)\n",
                            sizes[k], round, with.read * 1e3, with.reread * 1e3, without.read * 1e3,
                            without.reread * 1e3);
            }
            withBest[k][0] = best(withRead);
            withBest[k][1] = best(withReread);
            withoutBest[k][0] = best(withoutRead);
            withoutBest[k][1] = best(withoutReread);
        }
        for (int k = 0; k < 2; ++k)
            std::printf("%d records: with the view %.1f ms, without %.1f ms: ratio %.2f%s; read again %.1f ms, "
                        "%.1f ms: ratio %.2f\n",
                        sizes[k], withBest[k][0] * 1e3, withoutBest[k][0] * 1e3, withBest[k][0] / withoutBest[k][0],
                        k == 1 ? " (goal <= 1.5)" : "", withBest[k][1] * 1e3, withoutBest[k][1] * 1e3,
                        withBest[k][1] / withoutBest[k][1]);
        std::printf("with the view, %d to %d records: growth %.2f per doubling, read again %.2f (goal <= 2.5)\n",
                    sizes[0], sizes[1], withBest[1][0] / withBest[0][0], withBest[1][1] / withBest[0][1]);
        std::printf("without the view: growth %.2f per doubling, read again %.2f\n",
                    withoutBest[1][0] / withoutBest[0][0], withoutBest[1][1] / withoutBest[0][1]);
    }

    if (part == "read")
        return failures ? 1 : 0;

    // 4. Alarms only and deleting all, with the view shown, at two sizes.
    PLCDb owner;
    if (!owner.connectEpsNet(Enums::aut_User, kPassword, QStringLiteral("127.0.0.1"), sim.port(), 3000, false, true))
        return 1;
    const uint plcId = owner.dbID();
    owner.stopCommunication();
    if (part.isEmpty() || part == "filter")
        failures += filterAndDeleteSizes(history, plcId, rounds);
    if (part.isEmpty() || part == "selection")
        failures += selectionSizes(history, plcId, rounds);
    if (part.isEmpty() || part == "export") {
        const int records = argc > 3 ? QByteArray(argv[3]).toInt() : 150000;
        if (records < 2) {
            std::fprintf(stderr, "usage: bench_history [rounds] [read|filter|selection|export [n]|print|connect|page]\n");
            return 2;
        }
        failures += exportSizes(history, plcId, rounds, records, work.filePath(QStringLiteral("export.tqe")));
        failures += excelSizes(history, plcId, rounds, work.filePath(QStringLiteral("export.xlsx")));
    }
    if (part.isEmpty() || part == "print")
        failures += printSizes(history, plcId, rounds, work.filePath(QStringLiteral("print.pdf")));
    if (part.isEmpty() || part == "page")
        failures += pageSizes(history, plcId, rounds);
    return failures ? 1 : 0;
}

