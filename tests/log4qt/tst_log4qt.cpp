/*
 * Tests the logging library from the outside: level names, inherited levels and appenders, class
 * loggers, layout text, and files that roll over, append and outlast a full disk. The tests share
 * the process-wide root logger, so the configuration is reset before each one, and a test that
 * adds an appender also takes it off. Events go either to a ListAppender, whose stored messages
 * are compared, or to a file that is read back.
 */
#include <log4qt/classlogger.h>
#include <log4qt/listappender.h>
#include <log4qt/logmanager.h>
#include <log4qt/rollingfileappender.h>
#include <log4qt/ttcclayout.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>
#include <QtTest>

using namespace Log4Qt;

class Sample : public QObject
{
    Q_OBJECT
    LOG4QT_DECLARE_QCLASS_LOGGER
};

class TestLog4Qt : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so a test starts from the
    // reset configuration even when a failed check made the one before return early.
    void init() { LogManager::resetConfiguration(); }
    void cleanupTestCase() { LogManager::resetConfiguration(); }

    void levelNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("trace") << "TRACE" << int(Level::TRACE_INT) << true;
        QTest::newRow("lower") << "debug" << int(Level::DEBUG_INT) << true;
        QTest::newRow("info") << "INFO" << int(Level::INFO_INT) << true;
        QTest::newRow("warn") << "WARN" << int(Level::WARN_INT) << true;
        QTest::newRow("error") << "ERROR" << int(Level::ERROR_INT) << true;
        QTest::newRow("fatal") << "FATAL" << int(Level::FATAL_INT) << true;
        QTest::newRow("off") << "OFF" << int(Level::OFF_INT) << true;
        // Text that is no level name gives DEBUG with ok false, so a caller has to look at the
        // flag to tell it from a real DEBUG.
        QTest::newRow("unknown") << "LOUD" << int(Level::DEBUG_INT) << false;
    }
    void levelNames()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(bool, ok);
        bool parsed = false;
        const Level level = Level::fromString(name, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(level.toInt(), value);
        // A failed parse leaves DEBUG, whose text would not match the input, so only good names
        // are compared.
        if (ok)
            QCOMPARE(level.toString(), name.toUpper());
    }

    // Named loggers take the root's level until they get their own, and pass
    // their events to the root's appenders.
    void levelsAndAdditivity()
    {
        auto* list = new ListAppender;
        Logger::rootLogger()->addAppender(list);
        Logger::rootLogger()->setLevel(Level::ERROR_INT);
        Logger* named = Logger::logger("PLC");
        QCOMPARE(named->parentLogger(), Logger::rootLogger());

        named->debug("hidden");
        named->error("shown %1 of %2", 1, QStringLiteral("two"));
        QCOMPARE(list->messages(), QStringList{"shown 1 of two"});
        QCOMPARE(list->list().first().loggerName, QStringLiteral("PLC"));

        // Its own level now lets TRACE through although the root is still at ERROR: the level is
        // checked at the logger that was called, not again at the root.
        named->setLevel(Level::TRACE_INT);
        named->trace("now shown");
        QCOMPARE(list->messages().size(), 2);

        Logger::rootLogger()->setLevel(Level::OFF_INT);
        Logger::rootLogger()->fatal("off means off");
        QCOMPARE(list->messages().size(), 2);
        // The list is detached before it is deleted, as the root logger would otherwise hold a
        // dangling pointer.
        Logger::rootLogger()->removeAppender(list);
        delete list;
    }

    void classLoggerIsNamedAfterClass()
    {
        Sample s;
        QCOMPARE(s.logger()->name(), QStringLiteral("Sample"));
        QCOMPARE(s.logger(), Logger::logger("Sample"));
    }

    void ttccIso8601()
    {
        TTCCLayout layout;
        layout.setDateFormat("ISO8601");
        layout.activateOptions();
        LoggingEvent e;
        e.level = Level::WARN_INT;
        e.loggerName = "TEpsNetComm";
        e.message = "Answer: x";
        e.threadName = "Kelmaris";
        e.timeStamp = QDateTime(QDate(2026, 12, 12), QTime(7, 5, 3, 42));
        QCOMPARE(layout.format(e), QStringLiteral("2026-12-12 07:05:03.042 [Kelmaris] WARN TEpsNetComm - Answer: x\n"));
    }

    // The file rolls over into numbered backups and keeps at most that many.
    void rollingFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The Log folder does not exist yet, so opening the file depends on the appender creating
        // it.
        const QString path = dir.filePath("Log/log.txt");
        auto* layout = new TTCCLayout(TTCCLayout::ISO8601);
        auto* appender = new RollingFileAppender(layout, path, true);
        appender->setMaxBackupIndex(2);
        appender->setMaximumFileSize(1024);
        appender->activateOptions();
        QVERIFY(appender->isOpen());
        Logger::rootLogger()->addAppender(appender);
        Logger::rootLogger()->setLevel(Level::INFO_INT);
        // A line takes at least 87 bytes, so 100 lines come to 8,700 or more, over eight times the
        // limit of 1024. That fills both backups and forces older ones out, leaving three files
        // with the current one.
        for (int i = 0; i < 100; ++i)
            Logger::rootLogger()->info(QStringLiteral("line %1 ").arg(i) + QString(40, QLatin1Char('x')));
        appender->flush();
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::exists(dir.filePath("Log/log.1.txt")) || QFile::exists(dir.filePath("Log/log.txt.1")));
        const QStringList files = QDir(dir.filePath("Log")).entryList(QDir::Files);
        QCOMPARE(files.size(), 3);
        QFile current(path);
        QVERIFY(current.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(current.readAll());
        // The newest record must be in the current file, not in a backup just made.
        QVERIFY(text.contains(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[.*\\] INFO root - line 99 x+\n")));
        Logger::rootLogger()->removeAllAppenders();
    }

    void appendKeepsExistingText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\n");
        }
        auto* appender = new RollingFileAppender(new TTCCLayout(TTCCLayout::NONE), path, true);
        // 1 MiB is far above what is written here, so no rollover moves the earlier text away.
        appender->setMaximumFileSize(1 << 20);
        appender->activateOptions();
        Logger::rootLogger()->addAppender(appender);
        Logger::rootLogger()->error("later");
        Logger::rootLogger()->removeAllAppenders();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("earlier\n"));
        QVERIFY(text.endsWith("ERROR root - later\n"));
    }

    // A full disk loses the records written meanwhile, not the log: once
    // space is back, the file is opened again, a line tells what was lost,
    // and the records go on.
    void fullDiskThenSpace()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        // Each write to /dev/full fails with ENOSPC, and the link makes the appender meet that
        // under an ordinary path.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        auto* appender = new RollingFileAppender(new TTCCLayout(TTCCLayout::NONE), path, true);
        appender->setMaximumFileSize(1 << 20);
        appender->activateOptions();
        Logger::rootLogger()->addAppender(appender);
        Logger::rootLogger()->error("lost 1");
        Logger::rootLogger()->error("lost 2");
        QCOMPARE(appender->lostRecords(), 2);

        // This removes the link, not the device, so the next open creates a regular file.
        QVERIFY(QFile::remove(path)); // space is back
        Logger::rootLogger()->error("kept");
        // The count is back at zero once the loss has been reported.
        QCOMPARE(appender->lostRecords(), 0);
        Logger::rootLogger()->error("kept too");
        Logger::rootLogger()->removeAllAppenders();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).contains(QStringLiteral("log4qt - 2 log records could not be written to ") + path),
                 qPrintable(lines.at(0)));
        QVERIFY(lines.at(0).contains(QStringLiteral("No space left on device")));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("ERROR root - kept")));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("ERROR root - kept too")));
    }

    void concurrentLogging()
    {
        auto* list = new ListAppender;
        Logger::rootLogger()->addAppender(list);
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value, as the loop variable changes while the threads run. Looking
            // the logger up for each record puts the lookup and first creation of loggers under
            // contention too.
            threads << QThread::create([t] {
                for (int i = 0; i < 500; ++i)
                    Logger::logger(QStringLiteral("T%1").arg(t))->info("m");
            });
            threads.last()->start();
        }
        for (QThread* t : threads) {
            // The time limit turns a deadlock into a failure, and a thread has to finish before
            // its object is deleted.
            QVERIFY(t->wait(10000));
            delete t;
        }
        // 4 threads of 500 records each; a lost or doubled append would change the count.
        QCOMPARE(list->list().size(), 2000);
        Logger::rootLogger()->removeAllAppenders();
    }
};

QTEST_GUILESS_MAIN(TestLog4Qt)
#include "tst_log4qt.moc"
