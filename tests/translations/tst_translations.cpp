// The translation sources of the program (app/resources/translations): every
// text of the code is there in every language, translated, with nothing left
// over, and each translation keeps what the code relies on: the %1 markers
// that arg() fills, the accelerator of a menu text, line breaks, the blanks
// and end punctuation that join a text to what the code puts beside it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One entry of a .ts file. Context, source and comment together identify it; translation and type
// are the parts that a refresh or a translator changes.
struct Message
{
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type; // "", "unfinished", "vanished", "obsolete"

    // Joins the three identifying parts with a control character, so that "ab" + "c" and "a" +
    // "bc" give different keys. Translation and type stay out, which lets an entry be matched
    // before and after the refresh whatever its state.
    QString key() const { return context + QChar(0x1f) + source + QChar(0x1f) + comment; }
    // The label for failure messages. Line breaks are shown as \n because the tests join their
    // problems one to a line.
    QString name() const
    {
        QString shown = source;
        shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        return QStringLiteral("[%1] \"%2\"").arg(context, shown)
             + (comment.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(comment));
    }
};

// The environment variable wins over the path compiled in; set but empty counts as not set.
QString sourceTree()
{
    const QString root = qEnvironmentVariable("KELMARIS_SOURCE_DIR");
    return root.isEmpty() ? QStringLiteral(KELMARIS_SOURCE_TREE) : root;
}

QString translationsDir()
{
    return sourceTree() + QStringLiteral("/app/resources/translations");
}

// Takes the language codes from the file names, sorted by name: "Kelmaris_de.ts" has 14
// characters, so mid(9, 2) skips the 9 of "Kelmaris_", leaves off the 3 of ".ts" and gives "de".
QStringList languages()
{
    QStringList result;
    const QStringList files = QDir(translationsDir()).entryList({QStringLiteral("Kelmaris_*.ts")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        result << file.mid(9, file.size() - 12);
    return result;
}

// Appends the entries of one file to messages, which is not cleared first. On failure it returns
// false with the reason in error, and entries read before the damage stay in the list.
bool readTs(const QString& path, QList<Message>* messages, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef tag = xml.name();
        if (tag == QLatin1String("context")) {
            // Keeps a context without a name from passing its messages off as those of the one
            // before.
            context.clear();
        } else if (tag == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (tag == QLatin1String("message")) {
            // Starts from an empty entry: most fields are set only if their element occurs, so an
            // old comment would otherwise carry over.
            message = Message();
            message.context = context;
        } else if (tag == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (tag == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (tag == QLatin1String("translation")) {
            message.type = xml.attributes().value(QStringLiteral("type")).toString();
            // A plural translation holds its forms in child elements; their texts are run together
            // here, where a plain readElementText() would raise an error.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // The entry is complete only now, so source and comment have to come before the
            // translation in the file. A message with no translation element is not listed.
            messages->append(message);
        }
    }
    // The loop ends on a parse error as well as at the end of the document; only this check tells
    // them apart.
    if (xml.hasError()) {
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    return true;
}

// The %1 … %99 markers (also %L1) and %n, sorted, with repeats.
QStringList markers(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%L?(\\d{1,2}|n)"));
    QStringList result;
    auto it = marker.globalMatch(text);
    while (it.hasNext())
        result << it.next().captured(0);
    // Sorting lets a translation reorder its markers: "%1 of %2" and "%2 von %1" both give %1, %2.
    // A marker used twice must still appear twice.
    result.sort();
    return result;
}

// Single ampersands: the accelerator marks ("&&" is a literal one).
int accelerators(const QString& text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // Steps over both characters of a pair, so "&Save && close" counts 1 and "&&&File" also
        // counts 1.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
            ++i;
        else
            ++count;
    }
    return count;
}

QString leading(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*"));
    return re.match(text).captured(0);
}

// The blanks, line breaks and end punctuation the text ends with.
QString trailing(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("[\\s.!?:]*$"));
    return re.match(text).captured(0);
}

} // namespace

// Qt Test runs initTestCase() first and skips the other tests if it fails, so these can count on
// the expected languages being there.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upToDateWithTheCode();
    void translationsKeepTheirSource_data();
    void translationsKeepTheirSource();
};

void TestTranslations::initTestCase()
{
    // The order matters, and matches the sorting in languages(). An exact list also keeps the
    // loops over the languages from passing because no file was found.
    QCOMPARE(languages(), QStringList({QStringLiteral("de"), QStringLiteral("en")}));
}

// The refresh script on a copy of the files: a text new in the code, a text
// gone from it or one left untranslated fails, each named.
void TestTranslations::upToDateWithTheCode()
{
    // The script rewrites the files it is given, so it works on this temporary directory and the
    // source tree stays as it was.
    QTemporaryDir copy;
    QVERIFY(copy.isValid());
    QHash<QString, QList<Message>> before;
    QString error;
    for (const QString& language : languages()) {
        const QString name = QStringLiteral("Kelmaris_%1.ts").arg(language);
        QVERIFY(QFile::copy(translationsDir() + QLatin1Char('/') + name, copy.filePath(name)));
        // Has to be read before the script runs, since the copy is changed in place.
        QVERIFY2(readTs(copy.filePath(name), &before[language], &error), qPrintable(error));
    }

    QProcess lupdate;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUPDATE"), QStringLiteral(KELMARIS_LUPDATE));
    lupdate.setProcessEnvironment(env);
    // Puts error output into what readAll() returns, so a failing script shows its own message.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral("bash"), {sourceTree() + QStringLiteral("/scripts/update-translations.sh"), copy.path()});
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             lupdate.readAll().constData());

    // Collected rather than checked one by one, because a failed QVERIFY leaves the test at once
    // and would name only the first.
    QStringList problems;
    for (const QString& language : languages()) {
        QList<Message> after;
        QVERIFY2(readTs(copy.filePath(QStringLiteral("Kelmaris_%1.ts").arg(language)), &after, &error), qPrintable(error));
        QSet<QString> known;
        for (const Message& m : before.value(language))
            known.insert(m.key());
        QSet<QString> current;
        for (const Message& m : after) {
            current.insert(m.key());
            // A new text is reported just once, as new, though it has no translation yet either.
            // For known ones any type fails, so an unfinished entry counts even when it already
            // has a text.
            if (!known.contains(m.key()))
                problems << QStringLiteral("%1: new %2").arg(language, m.name());
            else if (!m.type.isEmpty() || m.translation.isEmpty())
                problems << QStringLiteral("%1: untranslated %2").arg(language, m.name());
        }
        for (const Message& m : before.value(language)) {
            if (!current.contains(m.key()))
                problems << QStringLiteral("%1: no longer in the code %2").arg(language, m.name());
        }
    }
    if (!problems.isEmpty())
        problems.prepend(QStringLiteral("Run scripts/update-translations.sh and translate:"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestTranslations::translationsKeepTheirSource_data()
{
    // One row for each language, so a fault in one does not hide the result of the other.
    QTest::addColumn<QString>("language");
    for (const QString& language : languages())
        QTest::newRow(qPrintable(language)) << language;
}

void TestTranslations::translationsKeepTheirSource()
{
    QFETCH(QString, language);
    QList<Message> messages;
    QString error;
    QVERIFY2(readTs(translationsDir() + QStringLiteral("/Kelmaris_%1.ts").arg(language), &messages, &error),
             qPrintable(error));
    QVERIFY(!messages.isEmpty());
    QStringList problems;
    for (const Message& m : messages) {
        if (m.translation.isEmpty())
            continue; // named by upToDateWithTheCode
        const QString& t = m.translation;
        if (markers(t) != markers(m.source))
            problems << QStringLiteral("markers %1 → %2 in %3").arg(markers(m.source).join(QLatin1Char(',')),
                                                                  markers(t).join(QLatin1Char(',')), m.name());
        if (accelerators(t) != accelerators(m.source))
            problems << QStringLiteral("accelerators %1 → %2 in %3").arg(accelerators(m.source)).arg(accelerators(t)).arg(m.name());
        if (t.count(QLatin1Char('\n')) != m.source.count(QLatin1Char('\n')))
            problems << QStringLiteral("line breaks differ in %1").arg(m.name());
        // A one-word abbreviation may lose or gain its full stop ("Zač./kon.").
        const bool abbreviation = !m.source.contains(QLatin1Char(' '));
        // The source decides for both sides. "No." and "Nr" pass, as a lone full stop is reduced
        // to nothing; "Name:" still needs its colon, and "etc.:" its whole ".:".
        const auto end = [abbreviation](const QString& text) {
            const QString run = trailing(text);
            return abbreviation && run == QLatin1String(".") ? QString() : run;
        };
        if (leading(t) != leading(m.source) || end(t) != end(m.source))
            problems << QStringLiteral("blanks or end punctuation \"%1…%2\" → \"%3…%4\" in %5")
                            .arg(leading(m.source), trailing(m.source), leading(t), trailing(t), m.name());
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Needs no display: the tests use only files and a child process.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
