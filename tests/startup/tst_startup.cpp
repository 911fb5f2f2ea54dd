/*
 * Checks the running application object from inside its own process: what start-up has left behind
 * (names, meta types, connections, files, log level, style sheet) and what a further init()
 * changes. The tests share one KelmarisApp, with its settings, log file and environment, and Qt
 * Test runs the slots in the order they are declared. A test that stores a setting or an
 * environment variable therefore takes it back before its first check that could return early. The
 * later tests turn to the process-wide prompt handler and to scrolling by gesture.
 */
#include "AppLocations.h"
#include "AppSettings.h"
#include "AppTestMain.h"
#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBValSym.h"
#include "Helpers.h"
#include "KelmarisApp.h"
#include "LogCapture.h"
#include "PLC.h"
#include "PromptRecorder.h"
#include "QWidgetEx.h"

#include <QDir>
#include <QFile>
#include <QGestureEvent>
#include <QLabel>
#include <QPanGesture>
#include <QScrollBar>
#include <QSqlQuery>
#include <QThread>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// A file that cannot be opened reads as an empty string: a check that some text is present then
// fails, but a check that text is absent passes.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Two conditions hold together: no group or other bit is set, and every bit in `owner` is set.
// With ReadOwner and WriteOwner asked for, mode 0600 passes, 0640 fails on the group bit and 0400
// fails on the missing write bit. Further owner bits are tolerated, so 0700 passes too.
bool ownerOnly(const QString& path, QFileDevice::Permissions owner)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther;
    const QFileDevice::Permissions p = QFile::permissions(path);
    return !(p & others) && (p & owner) == owner;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void applicationIdentity();
    void metaTypesRegistered();
    void connectionPragmas();
    void firstStartMakesPrivateFiles();
    void loggerLevel();
    void styleAndStyleSheet();
    void staleInstallerRemoved();

    void promptsWithoutHandler();
    void promptRecorderAnswers();

    void panGestureScrolls();

private:
    KelmarisApp* app() const { return KelmarisApp::instance(); }
};

void TestStartup::applicationIdentity()
{
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kelmaris"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Talvex"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.1.0.1"));
    // inherits() compares class names through the meta-object, so this also proves that the
    // application was created as a KelmarisApp and not as a plain QApplication.
    QVERIFY(QCoreApplication::instance()->inherits("KelmarisApp"));
}

// The types that travel through queued signals are known by these names.
void TestStartup::metaTypesRegistered()
{
    // The lookup is by exact text, including the star of a pointer type and the scope of a nested
    // enum. A name that is not registered yields UnknownType, and a queued signal carrying such an
    // argument could not be delivered.
    for (const char* name : {"DBSubquery*", "TEpsNetCommandData", "TEpsNetAnswerData", "TEpsNetAnswerData::ErrorCodes",
                             "PLCStructure::Priorities", "Enums::Authorizations", "PLCMenuItem*", "PLCStructure*",
                             "PLCStrState::CompareResults", "TecoRouteComm::TRouteCommState", "Enums::ConnectionTypes"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
}

// The GUI thread's connection runs with a large page cache and the write-ahead
// log; a worker thread's own connection gets a modest cache.
void TestStartup::connectionPragmas()
{
    auto pragma = [](const QSqlDatabase& db, const QString& name) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("PRAGMA ") + name) && q.next() ? q.value(0).toString() : QString();
    };
    const QSqlDatabase gui = DBMSqlDatabase::database();
    QCOMPARE(pragma(gui, QStringLiteral("journal_mode")), QStringLiteral("wal"));
    // SQLite reads a positive cache_size as a number of pages and a negative one as an amount in
    // KiB.
    QCOMPARE(pragma(gui, QStringLiteral("cache_size")), QStringLiteral("400000"));
    QCOMPARE(pragma(gui, QStringLiteral("synchronous")), QStringLiteral("1"));

    QString workerCache;
    QString workerJournal;
    // The connection is asked for inside the thread because Qt allows a connection to be used only
    // by the thread that made it. The answers leave the lambda as plain strings and are compared
    // on the test's thread once the worker has ended.
    QThread* worker = QThread::create([&] {
        const QSqlDatabase own = DBMSqlDatabase::database();
        workerCache = pragma(own, QStringLiteral("cache_size"));
        workerJournal = pragma(own, QStringLiteral("journal_mode"));
    });
    worker->start();
    // The wait must succeed before the delete: destroying a QThread that still runs aborts the
    // program. On a timeout the check returns first and the thread object is left alone.
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(workerJournal, QStringLiteral("wal"));
    // The value has to be negative, hence in KiB, and no larger than 65536 KiB, which is 64 MiB.
    // For example -2000 passes, while the GUI connection's 400000 fails.
    QVERIFY2(workerCache.toInt() < 0 && workerCache.toInt() >= -65536, qPrintable(workerCache));
}

// The first start copies the shipped empty database: readable by the user
// alone, in a directory of the user's alone; the definition-file directory is
// made.
void TestStartup::firstStartMakesPrivateFiles()
{
    const QString db = AppLocations::databaseFile();
    QVERIFY(QFileInfo(db).isFile());
    QVERIFY2(ownerOnly(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner), qPrintable(db));
    QVERIFY(ownerOnly(QFileInfo(db).absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(ownerOnly(AppLocations::dataDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // No temporary copy is left beside it.
    QCOMPARE(QDir(QFileInfo(db).absolutePath()).entryList({QStringLiteral("Kelmaris.db3.*")}, QDir::Files),
             QStringList());
    QVERIFY(QDir(PLC::defFilesDir()).exists());
    QVERIFY(PLC::defFilesDir().startsWith(AppLocations::dataDir()));

    DBMSqlQuery version(0);
    QVERIFY(version.find({}));
    QCOMPARE(QStringList({version.getString(0), version.getString(1), version.getString(2), version.getString(3)}),
             QStringList({"1", "1", "0", "1"}));
}

// Without a stored level the root level is ERROR and the start-up lines are
// not written; with "DEBUG" they are, in the log file.
void TestStartup::loggerLevel()
{
    const QString log = AppLocations::logFile();
    // The first half needs an application that was started without a stored level and a log that
    // holds no start-up line yet. An init() at DEBUG level before this point would break it.
    QVERIFY(!appSettings.contains(QStringLiteral("loggerLevel")));
    QVERIFY2(!readFile(log).contains(QLatin1String("Application start-up")), qPrintable(readFile(log)));
    QCOMPARE(Log4Qt::Logger::rootLogger()->level(), Log4Qt::Level(Log4Qt::Level::ERROR_INT));

    appSettings.setValue(QStringLiteral("loggerLevel"), QStringLiteral("DEBUG"));
    // The result is kept and checked only after the setting is removed. A failing QVERIFY returns
    // at once and would otherwise leave DEBUG stored for the tests that follow.
    const bool ok = app()->init();
    appSettings.remove(QStringLiteral("loggerLevel"));
    QVERIFY(ok);
    QCOMPARE(Log4Qt::Logger::rootLogger()->level(), Log4Qt::Level(Log4Qt::Level::DEBUG_INT));
    const QString text = readFile(log);
    QVERIFY2(text.contains(QLatin1String("DEBUG KelmarisApp - Application start-up (Version 1.1.0.1)\n")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("DEBUG KelmarisApp - OS Version: ")), qPrintable(text));
    // The line starts with an ISO 8601 time stamp.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[\\d+\\] DEBUG KelmarisApp - Application start-up"),
                               QRegularExpression::MultilineOption)
                .match(text)
                .hasMatch());

    // With the setting gone, another init() must bring the level back down to ERROR instead of
    // keeping the one in force.
    QVERIFY(app()->init());
    QCOMPARE(Log4Qt::Logger::rootLogger()->level(), Log4Qt::Level(Log4Qt::Level::ERROR_INT));
    // Started again, the program still has one model and one log file.
    QCOMPARE(app()->dbm().tableCount(), 7);
    // The count is taken relative to the text before. If repeated init() calls had stacked a
    // second appender on the same file, the line would appear twice and the difference would be 2.
    const QString before = readFile(log);
    Log4Qt::Logger::rootLogger()->error(QStringLiteral("one line"));
    QCOMPARE(readFile(log).count(QLatin1String("one line")), before.count(QLatin1String("one line")) + 1);
}

// The style sheet is every shipped .qss file, joined in name order ignoring
// case, with nothing between them.
void TestStartup::styleAndStyleSheet()
{
    QDir source(QStringLiteral(KELMARIS_SOURCE_TREE "/app/resources/Qss"));
    QStringList names = source.entryList({QStringLiteral("*.qss")}, QDir::Files);
    // With fewer than two files the join order would not be tested.
    QVERIFY(names.size() >= 2);
    // A plain comparison by character code would put "B.qss" before "a.qss"; ignoring case puts
    // "a.qss" first. The order matters because later rules in a style sheet can override earlier
    // ones.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString expected;
    for (const QString& name : qAsConst(names))
        expected += readFile(source.filePath(name));
    // readFile() hides read errors behind an empty string, so this makes sure that real style text
    // was collected before it is compared.
    QVERIFY(expected.contains(QLatin1String("Verdana")));
    QCOMPARE(qApp->styleSheet(), expected);

    // The application style sits below the style-sheet style: the plug-in is
    // there and init() did not have to fall back.
    QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Plastique"), Qt::CaseInsensitive));
    LogCapture log(Log4Qt::Level::WARN_INT);
    QVERIFY(app()->init());
    QVERIFY2(log.messages().filter(QStringLiteral("Plastique")).isEmpty(), qPrintable(log.messages().join('\n')));
    // The repeated init() has to replace the style sheet; appending would double the text.
    QCOMPARE(qApp->styleSheet(), expected);
}

void TestStartup::staleInstallerRemoved()
{
    const QString tmp = KelmarisTest::sandboxDir() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    // The variable is set before the path is asked for, so that both the lookup and the removal in
    // init() stay inside the sandbox and never touch the real temporary directory.
    qputenv("TMPDIR", tmp.toLocal8Bit());
    const QString installer = KelmarisApp::staleInstallerPath();
    QCOMPARE(installer, tmp + QStringLiteral("/Kelmaris.msi"));
    {
        // The inner block closes the file, so its content is on disk and no handle is open when
        // init() removes it.
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MSI");
    }
    const bool ok = app()->init();
    qunsetenv("TMPDIR");
    QVERIFY(ok);
    QVERIFY(!QFile::exists(installer));
}

// Nobody can answer on the offscreen platform: the safe answer comes at once,
// and the busy cursor is gone before the prompt.
void TestStartup::promptsWithoutHandler()
{
    QVERIFY(!Prompts::hasHandler());
    startWaitCursor();
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(Prompts::question(nullptr, QString(), QStringLiteral("Smazat?")), QMessageBox::No);
    QVERIFY(!QGuiApplication::overrideCursor());
    Prompts::information(nullptr, QString(), QStringLiteral("Hotovo."));
    // Cancel is returned although Ok is the default button: without a handler the default does not
    // decide.
    QCOMPARE(Prompts::message(QMessageBox::Warning, nullptr, QString(), QStringLiteral("Pokračovat?"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok),
             QMessageBox::Cancel);
    // Here no buttons are passed and Ok comes back; there is no Cancel or No to fall back on.
    QCOMPARE(Prompts::message(QMessageBox::Critical, nullptr, QString(), QStringLiteral("Chyba!")), QMessageBox::Ok);
    QCOMPARE(Prompts::openFileName(nullptr, QStringLiteral("Import"), QString(), QStringLiteral("*.tqe")), QString());
    QCOMPARE(Prompts::saveFileName(nullptr, QStringLiteral("Export")), QString());
}

void TestStartup::promptRecorderAnswers()
{
    QWidget parent;
    {
        // The recorder is the prompt handler for as long as this block lasts. The check after the
        // block shows that its destructor takes the handler away again.
        PromptRecorder prompts;
        prompts.expectMessage(QStringLiteral("^Opravdu smazat"), QMessageBox::Yes);
        // The expected title "Export" is met by the actual "Export dat", so it does not have to be
        // the whole title.
        prompts.expectFile(Prompts::SaveFileName, QStringLiteral("Export"), QStringLiteral("/tmp/a.tqe"));
        startWaitCursor();
        QCOMPARE(Prompts::question(&parent, QString(), QStringLiteral("Opravdu smazat zálohu?")), QMessageBox::Yes);
        QVERIFY(!QGuiApplication::overrideCursor());
        QString filter;
        QCOMPARE(Prompts::saveFileName(&parent, QStringLiteral("Export dat"), QString(), QStringLiteral("*.tqe"), &filter),
                 QStringLiteral("/tmp/a.tqe"));
        QVERIFY(prompts.allAnswered());
        QCOMPARE(prompts.count(), 2);
        const Prompts::Request& q = prompts.prompts().at(0);
        QCOMPARE(q.icon, QMessageBox::Question);
        QCOMPARE(q.parent, &parent);
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(q.defaultButton, QMessageBox::NoButton);
        QCOMPARE(prompts.prompts().at(1).filter, QStringLiteral("*.tqe"));
    }
    QVERIFY(!Prompts::hasHandler());
}

// A pan gesture scrolls the inner area of a scrollable QWidgetEx.
void TestStartup::panGestureScrolls()
{
    QWidgetEx widget;
    auto* layout = new QVBoxLayout;
    auto* tall = new QLabel(QStringLiteral("obsah"));
    tall->setMinimumSize(1000, 2000);
    layout->addWidget(tall);
    widget.setScrollableLayout(layout);
    widget.resize(200, 200);
    widget.show();
    // The scroll bars get their ranges from the layout. Before the window is shown the ranges may
    // still be empty, and setValue() would then be clamped to 0.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QScrollBar* v = widget.scrollArea()->verticalScrollBar();
    QScrollBar* h = widget.scrollArea()->horizontalScrollBar();
    v->setValue(500);
    h->setValue(300);

    QPanGesture pan;
    pan.setLastOffset(QPointF(0, 0));
    pan.setOffset(QPointF(40, 120)); // delta (40, 120): content follows the finger
    QGestureEvent event({&pan});
    // sendEvent() delivers the event before it returns, so the gesture and the event may live on
    // the stack.
    QApplication::sendEvent(&widget, &event);
    // Dragging down and right lowers both values: 500 - 120 = 380 and 300 - 40 = 260. The label of
    // 1000 by 2000 in a widget of 200 by 200 leaves enough range that neither value is clamped.
    QCOMPARE(v->value(), 380);
    QCOMPARE(h->value(), 260);
}

KELMARIS_APP_TEST_MAIN(TestStartup)

#include "tst_startup.moc"
