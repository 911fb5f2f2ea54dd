// What the history list holds after a reading of the demo controller's 1500
// records and after a load of the stored records, compared with the output
// recorded in data/history_output.txt: every item's texts, values with and
// without their units, alarms and order, the columns and their titles, and
// the rows stored; for each language at two levels, and after a change of
// language. With KELMARIS_RECORD_HISTORY_OUTPUT set the test writes that file
// anew instead (into the source tree) and passes.

#include "HistoryDbSupport.h"
#include "HistoryTestSupport.h"
#include "PLCDb.h"
#include "PLCHistoryListDb.h"
#include "PLCStrHistory.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace HistoryTest;

namespace {

constexpr int ReadWatchdogMs = 600000;
constexpr int Records = 1500;
// Items written out in full in the recorded file, from the start of a case.
constexpr int SampleItems = 2;

QString outputFile()
{
    return qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/tests/history/data/history_output.txt");
}

QString valueText(const QVariant& value)
{
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// The list as lines: its columns with their titles, then one line per item.
QStringList dump(const PLCHistoryList* list)
{
    QStringList lines;
    QStringList columns;
    for (const QString& name : list->columns())
        columns.append(name + QLatin1Char('=') + list->columnTitle(name));
    lines.append(QStringLiteral("columns ") + columns.join(QLatin1Char('|')));
    for (const PLCHistoryItem* item : list->items()) {
        QStringList fields = {item->softwareVersion,
                              QString::number(item->signature),
                              item->time.toString(Qt::ISODate),
                              QString::number(item->time.timeSpec()),
                              QString::number(item->id),
                              item->eventText,
                              item->isActive ? QStringLiteral("active") : QStringLiteral("ended"),
                              item->isAlarm ? QStringLiteral("alarm") : QStringLiteral("event"),
                              QString::number(item->dbIds.size())};
        QStringList names = item->values.keys();
        names.sort();
        for (const QString& name : qAsConst(names))
            fields.append(QStringLiteral("%1=%2|%3|%4")
                              .arg(name, item->formatedValues.value(name), item->formatedValuesNoUnit.value(name),
                                   valueText(item->values.value(name))));
        // Texts kept for a value that is not listed would show too.
        if (item->formatedValues.size() != names.size() || item->formatedValuesNoUnit.size() != names.size())
            fields.append(QStringLiteral("texts %1 %2").arg(item->formatedValues.size()).arg(
                item->formatedValuesNoUnit.size()));
        lines.append(fields.join(QLatin1Char(';')));
    }
    return lines;
}

// The stored rows of the history, in the order of their ids.
QStringList storedRows()
{
    QStringList lines;
    QSqlQuery q(QSqlDatabase::database());
    q.exec(QStringLiteral("SELECT s.[Name], s.[Value], s.[DateTime] IS NULL, g.[VersionSW] FROM [PLCStruct] s "
                          "JOIN [PLCStructGroup] g ON g.[ID] = s.[group] ORDER BY s.[ID]"));
    while (q.next())
        lines.append(QStringLiteral("%1;%2;%3;%4")
                         .arg(q.value(0).toString(), QString::fromLatin1(q.value(1).toByteArray().toHex()),
                              q.value(2).toString(), q.value(3).toString()));
    return lines;
}

QString hashOf(const QStringList& lines)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

class TestHistoryOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void readAndLoad_data();
    void readAndLoad();
    void languageSwitch();

private:
    bool connect(PLCDb& plc, Enums::Authorizations level);
    void readAll(PLCDb& plc);
    // Compares (or records) one case's lines.
    void check(const QString& name, const QStringList& lines);

    Rig mRig;
    QTemporaryDir mDir;
    DBMSys mModel;
    bool mRecording = false;
    // name -> "hash count", and the recorded samples, as in the file
    QMap<QString, QString> mExpected;
    QMap<QString, QString> mRecorded;
    QStringList mSamples;
};

void TestHistoryOutput::initTestCase()
{
    mRig.start();
    QVERIFY(mDir.isValid());
    registerDatabaseModel(&mModel);
    mRecording = !qEnvironmentVariableIsEmpty("KELMARIS_RECORD_HISTORY_OUTPUT");
    if (mRecording)
        return;
    QFile file(outputFile());
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(outputFile()));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("case ")))
            continue;
        const QStringList parts = line.mid(5).split(QLatin1Char(' '));
        QCOMPARE(parts.size(), 3);
        mExpected.insert(parts.at(0), parts.at(1) + QLatin1Char(' ') + parts.at(2));
    }
    QVERIFY(!mExpected.isEmpty());
}

void TestHistoryOutput::cleanupTestCase()
{
    if (!mRecording)
        return;
    QFile file(outputFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "# The history list after a reading of the demo controller's 1500 records and after a load\n"
           "# of the stored ones, recorded by tst_historyoutput: one line per case (its SHA-1 over\n"
           "# every line of the list, or of the stored rows, and the number of lines), then the\n"
           "# first items of some cases in full.\n";
    for (auto it = mRecorded.cbegin(); it != mRecorded.cend(); ++it)
        out << "case " << it.key() << ' ' << it.value() << '\n';
    out << '\n';
    for (const QString& line : qAsConst(mSamples))
        out << line << '\n';
}

void TestHistoryOutput::init()
{
    openEmptyDatabase(mDir.path());
    // As the program opens it: a commit per record does not wait for the disk.
    exec(QStringLiteral("PRAGMA journal_mode = wal"));
    exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    mRig.useVersion(mRig.demo);
    mRig.history.clear();
    mRig.appendRecords(Records);
}

bool TestHistoryOutput::connect(PLCDb& plc, Enums::Authorizations level)
{
    const QString password = level == Enums::aut_Service ? kServicePassword : kUserPassword;
    return plc.connectEpsNet(level, password, QStringLiteral("127.0.0.1"), mRig.sim.port(), TimeoutMs, false, true);
}

void TestHistoryOutput::readAll(PLCDb& plc)
{
    PLCHistoryList* history = plc.historyList();
    QSignalSpy finished(history, &PLCHistoryList::loadFromPLCFinished);
    QSignalSpy failed(history, &PLCHistoryList::loadFromPLCFailed);
    QVERIFY(history->loadFromPLC(0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, ReadWatchdogMs);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(history->itemCount(), Records);
}

void TestHistoryOutput::check(const QString& name, const QStringList& lines)
{
    const QString recorded = hashOf(lines) + QLatin1Char(' ') + QString::number(lines.size());
    if (mRecording) {
        mRecorded.insert(name, recorded);
        if (name.endsWith(QLatin1String("-read")) || name.endsWith(QLatin1String("-load"))) {
            mSamples.append(QStringLiteral("sample ") + name);
            for (const QString& line : lines.mid(0, SampleItems + 1))
                mSamples.append(QStringLiteral("  ") + line);
        }
        return;
    }
    QVERIFY2(mExpected.contains(name), qPrintable(name));
    if (mExpected.value(name) != recorded) {
        // The first lines as they are now, to set beside the recorded sample.
        for (const QString& line : lines.mid(0, SampleItems + 1))
            qWarning("%s", qPrintable(line));
    }
    QVERIFY2(mExpected.value(name) == recorded, qPrintable(name));
}

void TestHistoryOutput::readAndLoad_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("level");
    for (const char* language : {"cs", "en", "de"}) {
        for (Enums::Authorizations level : {Enums::aut_User, Enums::aut_Service}) {
            const QString tag =
                QStringLiteral("%1-%2").arg(QLatin1String(language), level == Enums::aut_User ? "user" : "service");
            QTest::newRow(qPrintable(tag)) << QString::fromLatin1(language) << int(level);
        }
    }
}

// A reading in the language and at the level of the case, what it stored, and
// the stored records loaded by a list in the same language at that level.
void TestHistoryOutput::readAndLoad()
{
    QFETCH(QString, language);
    QFETCH(int, level);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const auto authorization = Enums::Authorizations(level);
    uint id = 0;
    {
        PLCDb plc;
        QVERIFY(connect(plc, authorization));
        plc.applyLocale(QLocale(language));
        readAll(plc);
        check(tag + QStringLiteral("-read"), dump(plc.historyList()));
        id = plc.dbID();
        plc.stopCommunication();
    }
    check(tag + QStringLiteral("-stored"), storedRows());

    PLCDb stored;
    QVERIFY(stored.loadFromDb(int(id)));
    stored.setAuthorization(authorization);
    stored.applyLocale(QLocale(language));
    PLCHistoryListDb loaded(&stored);
    QVERIFY(loaded.loadFromDb());
    QCOMPARE(loaded.itemCount(), Records);
    check(tag + QStringLiteral("-load"), dump(&loaded));
}

// Lists that change their language: a reading in Czech read again after a
// switch to English, and a load in Czech switched to German, then read
// again from the controller in German.
void TestHistoryOutput::languageSwitch()
{
    uint id = 0;
    {
        PLCDb plc;
        QVERIFY(connect(plc, Enums::aut_Service));
        plc.applyLocale(QLocale(QStringLiteral("cs")));
        readAll(plc);
        plc.applyLocale(QLocale(QStringLiteral("en")));
        check(QStringLiteral("switch-read-en-retranslated"), dump(plc.historyList()));
        readAll(plc);
        check(QStringLiteral("switch-read-en-read-again"), dump(plc.historyList()));
        id = plc.dbID();
        plc.stopCommunication();
    }

    PLCDb stored;
    QVERIFY(stored.loadFromDb(int(id)));
    stored.setAuthorization(Enums::aut_Service);
    stored.applyLocale(QLocale(QStringLiteral("cs")));
    PLCHistoryListDb loaded(&stored);
    QVERIFY(loaded.loadFromDb());
    stored.applyLocale(QLocale(QStringLiteral("de")));
    loaded.retranslate(QLocale(QStringLiteral("de")));
    check(QStringLiteral("switch-load-de-retranslated"), dump(&loaded));

    PLCDb plc;
    QVERIFY(connect(plc, Enums::aut_Service));
    plc.applyLocale(QLocale(QStringLiteral("cs")));
    QCOMPARE(plc.historyList()->itemCount(), Records);
    plc.applyLocale(QLocale(QStringLiteral("de")));
    readAll(plc);
    check(QStringLiteral("switch-connected-de-read"), dump(plc.historyList()));
    check(QStringLiteral("switch-connected-de-stored"), storedRows());
    plc.stopCommunication();
}

QTEST_MAIN(TestHistoryOutput)
#include "tst_historyoutput.moc"
