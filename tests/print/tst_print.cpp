// The printouts written to PDF through the prompt seam (a PromptRecorder
// answers the print dialog) and read back with poppler-utils, inside the real
// application object with its main window. The rows are small stand-ins for
// the controller's structures; the device block comes from a plain controller
// object.

#include "AppLocations.h"
#include "AppTestMain.h"
#include "MainWindow.h"
#include "PLCDb.h"
#include "PLCHistoryList.h"
#include "PLCPrint.h"
#include "PLCPrintChart.h"
#include "PLCPrintContent.h"
#include "PLCPrintHistory.h"
#include "PLCPrintHistoryEvent.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PdfReader.h"
#include "PromptRecorder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Written as anchored regular expressions with the dots escaped, so each pattern stands for a
// whole message and not for a part of one.
const QString kMsgA4 = QStringLiteral("^Lze tisknout pouze na formát A4\\.$");
const QString kMsgHeader = QStringLiteral("^Chybí soubor 'CompanyHeader\\.html' pro tisk firemních údajů\\.$");
const QString kMsgStart = QStringLiteral("^Chyba při zahájení tisku\\.$");
const QString kMsgChart = QStringLiteral("^Vytvoření grafu selhalo!$");

// A parameter or state as the print reads it: code, title, formatted value
// and content type.
template <class Base>
class Row : public Base
{
public:
    // No controller stands behind the row (the null pointer): the overrides below answer from the
    // strings given here, so a test sets what the print reads without any device data.
    Row(const QString& code, const QString& title, const QString& value,
        Enums::ContentTypes content = Enums::ContentNone)
        : Base(nullptr, Enums::TP_STRING16)
        , m_code(code)
        , m_title(title)
        , m_value(value)
        , m_content(content)
    {
    }
    QString name() const override { return m_code; }
    QString title() const override { return m_title; }
    using Base::formatedValue;
    // The using declaration above keeps Base's other overloads of this name reachable; an override
    // alone would hide them.
    QString formatedValue() const override { return m_value; }
    Enums::ContentTypes contentType() const override { return m_content; }

private:
    QString m_code;
    QString m_title;
    QString m_value;
    Enums::ContentTypes m_content;
};
using Param = Row<PLCStrParam>;
using State = Row<PLCStrState>;

// The bare frame over a given number of pages, with the data type as given.
class PagesPrint : public PLCPrint
{
public:
    // The base is built with a valid class and m_dataType is overwritten afterwards, so a test can
    // hand over a number that is no member of the enum, such as the 7 in dataTypeOutsideRange().
    PagesPrint(PLCDb* plc, int pages, int dataType = Enums::ClassParams)
        : PLCPrint(Enums::ClassParams, plc)
        , m_pages(pages)
    {
        m_dataType = dataType;
    }
    bool print()
    {
        // A false begin() ends the print here, with neither a pass nor finish() run.
        if (!begin())
            return false;
        // Both passes have to break at the same places: page 1 already carries the total in its
        // footer ("str. 1 z 3"), which is known only once all breaks have been walked without
        // painting.
        for (bool painting : {false, true}) {
            startPass(painting);
            // A pass starts on its first page, so one break fewer than pages is needed: 3 pages
            // take two breaks in each pass, 1 page takes none.
            for (int page = 1; page < m_pages; ++page)
                breakPage();
        }
        return finish();
    }

private:
    int m_pages;
};

// A history list filled by the test.
class HistoryList : public PLCHistoryList
{
public:
    HistoryList()
        : PLCHistoryList(nullptr)
    {
    }
    void addColumn(const QString& name) { m_columns.append(name); }
    // Appends one item. Each pair of `values` goes in twice under the same column name, once raw
    // and once as formatted text; a column with no pair stays absent from the item, which the
    // printout shows by leaving it out.
    void add(const QString& text, const QDateTime& time, bool active, bool alarm,
             const QList<QPair<QString, QVariant>>& values = {})
    {
        auto* item = new PLCHistoryItem;
        item->eventText = text;
        item->time = time;
        item->isActive = active;
        item->isAlarm = alarm;
        // One more than the item's index, so the signatures are distinct and not zero while items
        // are only appended.
        item->signature = uint(m_items.size() + 1);
        for (const auto& v : values) {
            item->values.insert(v.first, v.second);
            // The unit is added to booleans too, so `true` is stored as "true °C". The tests
            // expect ": 1;" for such a value, which shows whether the printout took the raw
            // boolean instead of this text.
            item->formatedValues.insert(v.first, v.second.toString() + QStringLiteral(" °C"));
        }
        m_items.append(item);
    }
    // What a history read again or partly deleted does to its items: every
    // item's texts, time and values change in place, the odd ones go, and a
    // column arrives.
    void changeAndDropOdd()
    {
        // qAsConst keeps the loop from detaching the container; the items themselves are still
        // changed through their pointers.
        for (PLCHistoryItem* item : qAsConst(m_items)) {
            item->eventText = QStringLiteral("Změněno");
            item->time = item->time.addYears(1);
            item->values.clear();
            item->formatedValues.clear();
            item->values.insert(QStringLiteral("NEW"), 1);
            item->formatedValues.insert(QStringLiteral("NEW"), QStringLiteral("1 °C"));
        }
        // Walks down from the last index so that a removal does not shift the ones still to come:
        // 60 items lose 59, 57 ... 1 and 30 stay. The count has to be even for these to be the odd
        // indexes. The removed items are deleted, so a pointer kept to one of them dangles from
        // here on.
        for (int i = m_items.size() - 1; i >= 0; i -= 2)
            delete m_items.takeAt(i);
        // Put in front, the new column moves every other one up by one, so a printout that
        // remembered column numbers instead of names would pick the wrong values.
        m_columns.prepend(QStringLiteral("NEW"));
    }
};

// Whether the printout has made any event's printed texts yet.
bool anyTextMade(const PLCPrintHistory& printout)
{
    // One event with one text is enough for a yes. The time text has to be looked at as well,
    // because an event without values, like EventB in historyRows(), keeps empty names and values
    // even after it was printed.
    for (const PLCPrintHistoryEvent* event : printout.events()) {
        if (!event->timeText.isEmpty() || !event->names.isEmpty() || !event->values.isEmpty())
            return true;
    }
    return false;
}

// Gives one entry for each page asked for. A page without a footer yields an empty string and not
// a shorter list, so the comparison with expectedFooters() fails at that very page.
QStringList footers(const QString& pdf, int pages)
{
    QStringList result;
    const QRegularExpression re(QStringLiteral("str\\. (\\d+) z (\\d+)"));
    for (int page = 1; page <= pages; ++page)
        result.append(re.match(PdfReader::text(pdf, page)).captured(0));
    return result;
}

// For 3 pages: "str. 1 z 3", "str. 2 z 3", "str. 3 z 3".
QStringList expectedFooters(int pages)
{
    QStringList result;
    for (int page = 1; page <= pages; ++page)
        result.append(QStringLiteral("str. %1 z %2").arg(page).arg(pages));
    return result;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each run
// has its own window and controller. The directory with the PDFs lives as long as the test object,
// which is why the tests use different file names.
class TestPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void companyHeaderProvided();
    void framePages_data();
    void framePages();
    void dataTypeOutsideRange();
    void deviceNameWidth();
    void refusals_data();
    void refusals();

    void contentOrderAndDuplicates();
    void passwordsMasked();
    void longTitleWraps();
    void fullPageBoundary();
    void nothingBelowTheFooterRule();
    void narrowColumnsKeepMinimum();

    void chartPage();
    void chartImageFails();

    void historyRows();
    void historyWideAndTallRows();
    void historyTextsAfterTheDialog_data();
    void historyTextsAfterTheDialog();
    void historyPrintoutText_data();
    void historyPrintoutText();

private:
    // Only builds the path; the PDF appears there once a print was accepted and finished.
    QString pdf(const QString& name) const { return mDir.filePath(name + QStringLiteral(".pdf")); }
    // Owns the rows that rows() hands out as plain pointers. Parameters and states share this one
    // container through their common base, and both live until cleanup().
    std::vector<std::unique_ptr<PLCStrState>> mRows;
    template <class T>
    QList<T*> rows(const QList<QStringList>& specs, Enums::ContentTypes content = Enums::ContentNone);

    // QTemporaryDir deletes the directory with everything in it when the test object goes.
    QTemporaryDir mDir;
    std::unique_ptr<MainWindow> mWindow;
    std::unique_ptr<PLCDb> mPlc;
};

// Makes one Row for each spec of code, title and value. The caller gets borrowed pointers, valid
// until cleanup(); a spec with fewer than three strings gives empty texts, since
// QStringList::value() returns an empty string past the end.
template <class T>
QList<T*> TestPrint::rows(const QList<QStringList>& specs, Enums::ContentTypes content)
{
    QList<T*> list;
    for (const QStringList& s : specs) {
        auto* row = new Row<T>(s.value(0), s.value(1), s.value(2), content);
        mRows.emplace_back(row);
        list.append(row);
    }
    return list;
}

void TestPrint::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, none of which could write its PDF.
    QVERIFY(mDir.isValid());
}

// Builds the application's surroundings anew before each run. The name, serial number and version
// set here are the texts framePages() looks for in the printed device block.
void TestPrint::init()
{
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    // Showing a window is asynchronous; the wait makes sure it is really on the screen before a
    // print starts to use its status bar.
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    mPlc = std::make_unique<PLCDb>();
    mPlc->setName(QStringLiteral("TQ Demo"));
    mPlc->setSerialNumber(QStringLiteral("SN-00042"));
    mPlc->setSoftwareVersion(QStringLiteral("02.05.07.03"));
    // Puts the header back after a run that removed it, as companyHeaderProvided() and the "no
    // header" row of refusals() do. Without it the runs that follow would be refused.
    QVERIFY(AppLocations::provideCompanyHeader());
}

// Runs after the test function has returned, so its local printouts are gone before the rows and
// the controller they point to. The window goes last, in the reverse order of init().
void TestPrint::cleanup()
{
    mRows.clear();
    mPlc.reset();
    mWindow.reset();
}

// ---- frame ------------------------------------------------------------------------------------

void TestPrint::companyHeaderProvided()
{
    // init() has already provided the header, so the first half compares that result with the
    // shipped file byte by byte.
    const QString header = AppLocations::companyHeaderFile();
    QFile shipped(AppLocations::shippedCompanyHeaderFile());
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QFile file(header);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), shipped.readAll());
    file.close();

    // The user's own header is never replaced.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Other content than the shipped one, so a second provideCompanyHeader() that copied again
    // would show up in the comparison below.
    file.write("<p>Moje firma</p>");
    file.close();
    QVERIFY(AppLocations::provideCompanyHeader());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<p>Moje firma</p>"));
    file.close();

    PromptRecorder prompts;
    // toPdf() gives a function that is called with the printer in place of the dialog and directs
    // the output to the given path.
    prompts.expectPrint(PdfReader::toPdf(pdf(QStringLiteral("own-header"))));
    PagesPrint printout(mPlc.get(), 1);
    QVERIFY(printout.print());
    QVERIFY(PdfReader::text(pdf(QStringLiteral("own-header"))).contains(QStringLiteral("Moje firma")));
    // Has to go, because provideCompanyHeader() keeps an existing header: the init() of each later
    // test would leave "Moje firma" in place.
    QVERIFY(QFile::remove(header));
}

void TestPrint::framePages_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

// Compares three counts that arise in different ways: the printout's own pageCount(), the number
// of pages in the PDF and the total named in each footer.
void TestPrint::framePages()
{
    QFETCH(int, pages);
    const QString out = pdf(QStringLiteral("frame-%1").arg(pages));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    PagesPrint printout(mPlc.get(), pages);
    QVERIFY(printout.print());
    QCOMPARE(printout.pageCount(), pages);

    QCOMPARE(PdfReader::pages(out), pages);
    // The size is reported with the format's name in brackets at its end, so the check does not
    // depend on how the dimensions are rounded.
    QVERIFY2(PdfReader::info(out, QStringLiteral("Page size")).endsWith(QLatin1String("(A4)")),
             qPrintable(PdfReader::info(out, QStringLiteral("Page size"))));
    // Every page is read, because the footer has to carry its own page number together with the
    // same total.
    QCOMPARE(footers(out, pages), expectedFooters(pages));
    const QString first = PdfReader::text(out, 1);
    for (const QString& text : {QStringLiteral("Typ zařízení:"), QStringLiteral("TQ Demo"),
                                QStringLiteral("Výrobní číslo:"), QStringLiteral("SN-00042"),
                                QStringLiteral("Verze SW:"), QStringLiteral("02.05.07.03"),
                                QStringLiteral("Typ dat:"), QStringLiteral("Parametry"),
                                QStringLiteral("Název firmy"), QStringLiteral("Kelmaris verze")})
        QVERIFY2(first.contains(text), qPrintable(text));
}

// A type without a name must not stop the print: the label "Typ dat:" is still printed, with
// nothing after it.
void TestPrint::dataTypeOutsideRange()
{
    const QString out = pdf(QStringLiteral("type-7"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    PagesPrint printout(mPlc.get(), 1, 7);
    QVERIFY(printout.dataTypeName().isEmpty());
    // The lookups have to answer with an empty string for these indexes too, and for -1 below,
    // instead of reading outside their range.
    QVERIFY(printout.headerValue(3).isEmpty());
    QVERIFY(printout.headerValue(4).isEmpty());
    QVERIFY(printout.headerLabel(-1).isEmpty());
    QVERIFY(printout.print());
    const QString text = PdfReader::text(out);
    QVERIFY(text.contains(QStringLiteral("Typ dat:")));
    // Looks for the names of all the types, so that a wrong neighbour printed in place of the
    // unknown one is found as well.
    for (const char* name : {"Parametry", "Stavy", "Regulace", "Monitorování", "Historie"})
        QVERIFY2(!text.contains(QString::fromUtf8(name)), name);
}

void TestPrint::deviceNameWidth()
{
    // Renames the controller, prints one page and hands back the three rectangles laid out for it.
    // They come back through pointers because a failing QVERIFY executes a plain `return;`, which
    // needs a function returning void.
    auto layout = [this](const QString& name, QRect* header, QRect* label, QRect* value) {
        mPlc->setName(name);
        PromptRecorder prompts;
        // Each call writes to the same file, so after the last one it holds the page with the
        // shortened name, which the final check reads.
        prompts.expectPrint(PdfReader::toPdf(pdf(QStringLiteral("name"))));
        PagesPrint printout(mPlc.get(), 1);
        QVERIFY(printout.print());
        *header = printout.headerRect();
        *label = printout.labelRect();
        *value = printout.valueRect();
    };
    QRect header1, label1, value1, header2, label2, value2, header3, label3, value3;
    layout(QStringLiteral("TQ"), &header1, &label1, &value1);
    // A longer name makes the value column wider. As that column is fixed to the right edge, the
    // labels move to the left and the company header gives up the room; the checks follow this
    // chain.
    layout(QStringLiteral("Tepelné čerpadlo země-voda s rekuperací"), &header2, &label2, &value2);
    QVERIFY(value2.width() > value1.width());
    QVERIFY(label2.left() < label1.left());
    // The header area starts at the left edge and ends 50 units, 5 mm, before the labels.
    QCOMPARE(header2.width(), label2.left() - 50);
    QVERIFY(header2.width() < header1.width());
    // QRect::right() is left + width - 1, so a block flush with the page edge ends at PageWidth -
    // 1.
    QCOMPARE(value2.right(), PLCPrint::PageWidth - 1);

    // Far too long: shortened, and the header area stays a rectangle.
    layout(QString(200, QLatin1Char('W')), &header3, &label3, &value3);
    // The limit keeps the rest of the layout valid: with the full width of 200 letters the label
    // could land left of the page and the header be left with no width.
    QVERIFY(value3.width() <= PLCPrint::MaxDeviceNameWidth);
    QVERIFY(header3.width() > 0);
    QVERIFY(label3.left() > 0);
    // U+2026 is the ellipsis character that marks the shortened name.
    QVERIFY(PdfReader::text(pdf(QStringLiteral("name"))).contains(QChar(0x2026)));
}

void TestPrint::refusals_data()
{
    // `situation` selects the branch in refusals(); an empty `message` means that the print ends
    // without telling the user anything, as after a cancelled dialog.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("letter") << "letter" << kMsgA4;
    QTest::newRow("no header") << "header" << kMsgHeader;
    QTest::newRow("unwritable") << "unwritable" << kMsgStart;
    QTest::newRow("cancelled") << "cancel" << QString();
}

void TestPrint::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    // Not const, since the "unwritable" branch assigns a new path while passing it on. The check
    // at the end that no file exists then looks at that path and not at the first one.
    QString out = pdf(QStringLiteral("refused-") + situation);
    PromptRecorder prompts;
    if (situation == QLatin1String("letter"))
        prompts.expectPrint(PdfReader::toPdf(out, QPageSize::Letter));
    else if (situation == QLatin1String("cancel"))
        prompts.expectPrint(nullptr);
    else if (situation == QLatin1String("unwritable"))
        prompts.expectPrint(PdfReader::toPdf(out = mDir.filePath(QStringLiteral("missing/dir/out.pdf"))));
    else
        prompts.expectPrint(PdfReader::toPdf(out));
    // init() has just provided the header, so it is removed here, before the print; the init() of
    // the next run puts it back.
    if (situation == QLatin1String("header"))
        QVERIFY(QFile::remove(AppLocations::companyHeaderFile()));
    // Queued after the print dialog's answer: in each of these situations the dialog comes first
    // and the refusal after it.
    if (!message.isEmpty())
        prompts.expectMessage(message);

    PLCPrintContent printout(mPlc.get(), rows<PLCStrParam>({{"a1", "Title", "1"}}));
    QVERIFY(!printout.print());
    // Needed beside the false result, which a print that gave up before asking would return too:
    // the dialog, and the message where there is one, must really have come up.
    QVERIFY(prompts.allAnswered());
    QVERIFY(!QFileInfo::exists(out));
    if (!message.isEmpty())
        QCOMPARE(prompts.prompts().last().title, QStringLiteral("Tisk"));
}

// ---- parameters and states --------------------------------------------------------------------

void TestPrint::contentOrderAndDuplicates()
{
    const QString out = pdf(QStringLiteral("order"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    // The codes differ in case, and one comes twice with different values, so a single printout
    // shows both the sorting and which duplicate stays.
    PLCPrintContent printout(mPlc.get(), rows<PLCStrParam>({{"b10", "Bé deset", "v-b10"},
                                                           {"A2", "Á dva", "first-A2"},
                                                           {"a1", "Á jedna", "v-a1"},
                                                           {"A2", "Á dva", "second-A2"}}));
    QVERIFY(printout.print());
    QStringList codes;
    for (const PLCStrState* row : printout.rows())
        codes.append(row->name());
    // The order ignores case: by character codes "A2" would come before "a1". Of the two rows with
    // the code A2 one is left, and the text below shows it to be the later one.
    QCOMPARE(codes, QStringList({"a1", "A2", "b10"}));

    const QString text = PdfReader::text(out);
    const int a1 = text.indexOf(QStringLiteral("v-a1"));
    const int a2 = text.indexOf(QStringLiteral("second-A2"));
    const int b10 = text.indexOf(QStringLiteral("v-b10"));
    // indexOf() gives -1 for a missing text, which breaks this chain at any of its three places,
    // so it checks presence and order together.
    QVERIFY2(a1 > 0 && a1 < a2 && a2 < b10, qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("first-A2")));
    for (const char* title : {"Kód", "Název", "Hodnota", "Á jedna", "Parametry"})
        QVERIFY2(text.contains(QString::fromUtf8(title)), title);
}

void TestPrint::passwordsMasked()
{
    const QString params = pdf(QStringLiteral("psw-params"));
    const QString states = pdf(QStringLiteral("psw-states"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(params));
    prompts.expectPrint(PdfReader::toPdf(states));
    {
        // Both kinds of password are masked with one asterisk for each character: "secret12" gives
        // eight, "abc" three. The name row shows that other content is left as it is.
        PLCPrintContent printout(mPlc.get(),
                                 rows<PLCStrParam>({{"PSW_USER", "Heslo uživatele", "secret12"}}, Enums::ContentPasswordUser)
                                     + rows<PLCStrParam>({{"PSW_FACTORY", "Heslo výrobce", "abc"}},
                                                         Enums::ContentPasswordFactory)
                                     + rows<PLCStrParam>({{"PAR_NAME", "Název", "plain"}}, Enums::ContentName));
        QVERIFY(printout.print());
    }
    {
        // The same content type on a state is printed in clear: the masking applies to parameters
        // only.
        PLCPrintContent printout(mPlc.get(), rows<PLCStrState>({{"PSW_USER", "Heslo uživatele", "secret12"}},
                                                               Enums::ContentPasswordUser));
        QVERIFY(printout.print());
    }
    const QList<PdfReader::Word> masked = PdfReader::words(params);
    QCOMPARE(PdfReader::find(masked, QStringLiteral("********")).size(), 1);
    // Relies on find() comparing whole words; a search for parts would hit the eight asterisks
    // here as well.
    QCOMPARE(PdfReader::find(masked, QStringLiteral("***")).size(), 1);
    QCOMPARE(PdfReader::find(masked, QStringLiteral("plain")).size(), 1);
    QVERIFY(PdfReader::find(masked, QStringLiteral("secret12")).isEmpty());
    const QString stateText = PdfReader::text(states);
    QVERIFY(stateText.contains(QStringLiteral("secret12")));
    QVERIFY(stateText.contains(QStringLiteral("Stavy")));
}

// A long title wraps in its column; each row starts 10 below the bounding
// rectangle of its highest cell: a one-line row one text line down, a
// wrapped one all its lines down.
void TestPrint::longTitleWraps()
{
    const QString out = pdf(QStringLiteral("wrap"));
    QString title;
    // The words are numbered, so that the first and the last line of the wrapped title can be
    // found by "slovo0" and "slovo79".
    for (int i = 0; i < 80; ++i)
        title += QStringLiteral("slovo%1 ").arg(i);
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    // A short row above and one below the wrapped title let both distances be measured, the one
    // before it and the one after it.
    PLCPrintContent printout(mPlc.get(), rows<PLCStrParam>({{"aa0", "Krátký", "v0"},
                                                            {"aa1", title.trimmed(), "v1"},
                                                            {"zz9", "Krátký", "v9"}}));
    QVERIFY(printout.print());

    const QList<PdfReader::Word> words = PdfReader::words(out);
    const QList<PdfReader::Word> first = PdfReader::find(words, QStringLiteral("slovo0"));
    const QList<PdfReader::Word> last = PdfReader::find(words, QStringLiteral("slovo79"));
    const QList<PdfReader::Word> next = PdfReader::find(words, QStringLiteral("zz9"));
    QCOMPARE(first.size(), 1);
    QCOMPARE(last.size(), 1);
    QCOMPARE(next.size(), 1);
    QVERIFY(last.first().box.top() > first.first().box.bottom()); // wrapped
    QVERIFY(next.first().box.top() > last.first().box.bottom()); // pushed down
    // Inside the name column.
    const double nameRight = PdfReader::xPoints(printout.nameRect().right() + 1) + 0.5;
    // The limit is taken from right() + 1, as QRect::right() lies one unit inside the edge, with
    // half a point of tolerance for rounding.
    for (const PdfReader::Word& w : words)
        if (w.text.startsWith(QLatin1String("slovo")))
            QVERIFY2(w.box.right() <= nameRight, qPrintable(w.text));

    // Row positions: the lines of the wrapped title, top to top.
    QList<double> lines;
    // Words on one line share the top of their boxes, so the different tops are the lines of the
    // title.
    for (const PdfReader::Word& w : words)
        if (w.text.startsWith(QLatin1String("slovo")) && !lines.contains(w.box.top()))
            lines.append(w.box.top());
    std::sort(lines.begin(), lines.end());
    QVERIFY(lines.size() >= 3);
    // n lines have n - 1 distances between them: five tops spread over 48 points give a pitch of
    // 12.
    const double pitch = (lines.last() - lines.first()) / (lines.size() - 1);
    const QList<PdfReader::Word> before = PdfReader::find(words, QStringLiteral("aa0"));
    QCOMPARE(before.size(), 1);
    const double a = before.first().box.top();
    const double b = first.first().box.top();
    const double c = next.first().box.top();
    // Taken as a difference, so that a page offset in yPoints() drops out and only the scale is
    // left.
    const double gap = PdfReader::yPoints(10) - PdfReader::yPoints(0);
    // lineHeight() contains the line gap of 5, which does not belong to the text's own height.
    const double textLine = PdfReader::yPoints(printout.lineHeight() - 5) - PdfReader::yPoints(0);
    QVERIFY2(qAbs((b - a) - (textLine + gap)) < 0.5, qPrintable(QStringLiteral("%1 %2").arg(b - a).arg(textLine + gap)));
    // The wrapped row moves its successor by all its lines and the gap, where the short row above
    // it moved it by one line and the gap.
    QVERIFY2(qAbs((c - b) - (lines.size() * pitch + gap)) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(c - b).arg(lines.size() * pitch + gap)));
}

void TestPrint::fullPageBoundary()
{
    // Rows of one line each: how many fit on the first page follows from
    // the line height alone.
    auto print = [this](int count, const QString& out, int* lineHeight, int* headerHeight) {
        // The codes are padded to three digits ("P007"), so sorting them as text keeps the rows in
        // the order of their numbers.
        QList<QStringList> specs;
        for (int i = 0; i < count; ++i)
            specs.append({QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Řádek"),
                          QString::number(i)});
        PromptRecorder prompts;
        prompts.expectPrint(PdfReader::toPdf(out));
        PLCPrintContent printout(mPlc.get(), rows<PLCStrParam>(specs));
        QVERIFY(printout.print());
        *lineHeight = printout.lineHeight();
        *headerHeight = printout.headerHeight();
    };
    int lh = 0;
    int hh = 0;
    // One row is printed just to learn the line and header heights, which are known only once a
    // printout has been laid out.
    print(1, pdf(QStringLiteral("probe")), &lh, &hh);
    QVERIFY(lh > 0);
    // The first row lies below the header, one more line height and 30 units of spacing. The
    // formula below counts the row starts that fit from there on: with 1000 units between the
    // first and the last allowed start and a line height of 45, the step is 50 and 1000 / 50 + 1 =
    // 21 rows fit, the 1 being the row at the very start.
    const int firstRow = lh + hh + 30;
    // A one-line row advances by its text's height (the line height less
    // the line gap of 5) + 10; the break asks for one line height.
    const int perPage = (PLCPrint::PageHeight - 20 - lh - firstRow) / (lh - 5 + 10) + 1;

    // The limit is tried from both sides: exactly perPage rows must stay on one page, and one more
    // row must open a second. A change to the spacing or to the break condition shifts one of the
    // two.
    print(perPage, pdf(QStringLiteral("full")), &lh, &hh);
    QCOMPARE(PdfReader::pages(pdf(QStringLiteral("full"))), 1);
    QCOMPARE(footers(pdf(QStringLiteral("full")), 1), expectedFooters(1));
    print(perPage + 1, pdf(QStringLiteral("full-plus-one")), &lh, &hh);
    QCOMPARE(PdfReader::pages(pdf(QStringLiteral("full-plus-one"))), 2);
    QCOMPARE(footers(pdf(QStringLiteral("full-plus-one")), 2), expectedFooters(2));
}

void TestPrint::nothingBelowTheFooterRule()
{
    const QString out = pdf(QStringLiteral("footer"));
    QList<QStringList> specs;
    // The titles run from 10 to 82 words in steps of 12, so the rows differ in height and the page
    // breaks fall at different distances from the footer.
    for (int i = 0; i < 60; ++i) {
        QString title;
        for (int w = 0; w < 10 + (i % 7) * 12; ++w)
            title += QStringLiteral("text%1 ").arg(w);
        specs.append({QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), title, QStringLiteral("v%1").arg(i)});
    }
    // One row taller than a page: it starts a fresh page once and is cut.
    QString giant;
    for (int w = 0; w < 3000; ++w)
        giant += QStringLiteral("obr%1 ").arg(w);
    // Appended last but sorted between C30 and C31, so the giant row has ordinary rows before and
    // after it, and the print has to go on properly once it was cut.
    specs.append({QStringLiteral("C30x"), giant, QStringLiteral("giant")});

    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    PLCPrintContent printout(mPlc.get(), rows<PLCStrParam>(specs));
    QVERIFY(printout.print());
    const int pages = PdfReader::pages(out);
    QVERIFY(pages >= 3);
    QCOMPARE(printout.pageCount(), pages);
    QCOMPARE(footers(out, pages), expectedFooters(pages));

    // The footer rule in points, the unit of the word boxes read from the PDF.
    const double rule = PdfReader::yPoints(PLCPrint::PageHeight);
    const QStringList footerWords{QStringLiteral("Kelmaris"), QStringLiteral("verze"), QStringLiteral("str."),
                                  QStringLiteral("z")};
    // Lets through the parts of the footer made of digits, dots and colons, such as page numbers,
    // dates and times.
    const QRegularExpression footerValue(QStringLiteral("^[0-9.:]+$"));
    for (const PdfReader::Word& w : PdfReader::words(out)) {
        if (w.box.bottom() <= rule)
            continue;
        const QString where = QStringLiteral("%1 on page %2 at %3").arg(w.text).arg(w.page).arg(w.box.top());
        // The words that end above the rule are skipped already, so a top above it means that a
        // word crosses the line.
        QVERIFY2(w.box.top() > rule, qPrintable(where));
        // A row's text that slipped below the rule is caught here by its wording: "text5" or
        // "obr12" is neither a footer word, nor a plain number, nor part of the application's
        // version.
        QVERIFY2(footerWords.contains(w.text) || footerValue.match(w.text).hasMatch()
                     || QCoreApplication::applicationVersion().contains(w.text),
                 qPrintable(where));
    }
}

void TestPrint::narrowColumnsKeepMinimum()
{
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(pdf(QStringLiteral("narrow"))));
    // Sixty wide letters without a space cannot wrap, so all three columns ask for far more room
    // than the page has.
    const QString wide = QString(60, QLatin1Char('M'));
    PLCPrintContent printout(mPlc.get(), rows<PLCStrParam>({{wide, "Název " + wide, wide}}));
    QVERIFY(printout.print());
    // No column may be squeezed to nothing for the sake of another, and the checks below show that
    // they still follow each other without overlapping, within the page.
    for (const QRect& r : {printout.codeRect(), printout.nameRect(), printout.valueRect()})
        QVERIFY(r.width() >= PLCPrintContent::MinColumnWidth);
    QVERIFY(printout.codeRect().right() < printout.nameRect().left());
    QVERIFY(printout.nameRect().right() < printout.valueRect().left());
    QVERIFY(printout.valueRect().right() < PLCPrint::PageWidth);
}

// ---- chart page -------------------------------------------------------------------------------

void TestPrint::chartPage()
{
    // The height follows from 1800 units across the page: 1800 / 250.4 * 96 = 690.1, cut to 690.
    QCOMPARE(PLCPrintChart::imageSize(200, 96), QSize(966, 690));

    // A white chart with a red block in its top left quarter.
    QSize requested;
    // Plays the chart's part: it notes the size asked for and writes a BMP of that size into the
    // caller's byte array. Only one quarter is coloured, so a wrong turn or a mirrored image puts
    // the red in another place.
    auto image = [&requested](int width, int height, QByteArray* bytes) {
        requested = QSize(width, height);
        QImage chart(width, height, QImage::Format_RGB32);
        chart.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so it no longer holds the
        // image when that is saved.
        QPainter(&chart).fillRect(0, 0, width / 2, height / 2, Qt::red);
        QBuffer buffer(bytes);
        buffer.open(QIODevice::WriteOnly);
        chart.save(&buffer, "BMP");
    };
    const QString out = pdf(QStringLiteral("chart"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    PLCPrintChart printout(mPlc.get(), Enums::ClassMonitor, image);
    // Called apart from print(), because the header height and the resolution compared below are
    // known only after it. print() then continues the job already begun, so a single dialog answer
    // is enough.
    QVERIFY(printout.begin());
    // The image is asked for within begin(), in a size that depends on the header's height and the
    // printer's resolution.
    QCOMPARE(requested, PLCPrintChart::imageSize(printout.headerHeight(), printout.resolution()));
    QCOMPARE(requested.height(), int(1800 / 250.4 * printout.resolution()));
    QVERIFY(printout.print());
    QCOMPARE(PdfReader::pages(out), 1);
    QVERIFY(PdfReader::text(out).contains(QStringLiteral("Monitorování")));

    // Turned by 270 degrees into (50, 0, h, 1800): on the page from the
    // header rule + 5 mm down to 5 mm above the footer rule; the image's
    // top left lands at the page's bottom left.
    const int dpi = 50;
    const QImage page = PdfReader::render(out, 1, dpi);
    QVERIFY(!page.isNull());
    // Goes from page units to points and from there to pixels; at 50 dpi, 72 points are 50 pixels.
    auto pixel = [&](double unitsX, double unitsY) {
        return page.pixelColor(int(PdfReader::xPoints(unitsX) / 72 * dpi), int(PdfReader::yPoints(unitsY) / 72 * dpi));
    };
    // Thresholds instead of pure red, as scaling and rendering can shift the colour slightly.
    auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    // After the turn the image's left edge lies at the bottom and its top along the page's left
    // side, so the red quarter is expected at the bottom left. The x positions 450 and 1350 are
    // one and three quarters of the width of 1800.
    const int top = printout.headerHeight() + 50;
    const int bottom = PLCPrint::PageHeight - 50;
    const int middle = (top + bottom) / 2;
    QVERIFY(isRed(pixel(450, (middle + bottom) / 2)));     // bottom left quarter
    QVERIFY(!isRed(pixel(1350, (top + middle) / 2)));      // top right quarter
    QVERIFY(!isRed(pixel(1350, (middle + bottom) / 2)));   // bottom right
    QVERIFY(!isRed(pixel(450, (top + middle) / 2)));       // top left
    QVERIFY(isRed(pixel(20, bottom - 20)));                // the corner itself
    QVERIFY(!isRed(pixel(450, bottom + 30)));              // below the rectangle
    QVERIFY(!isRed(pixel(450, top - 30)));                 // above it
}

void TestPrint::chartImageFails()
{
    const QString out = pdf(QStringLiteral("chart-failed"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    prompts.expectMessage(kMsgChart);
    // The bytes returned are no picture format, so the failure comes from decoding them and not
    // from an empty answer.
    PLCPrintChart printout(mPlc.get(), Enums::ClassRegul, [](int, int, QByteArray* bytes) { *bytes = "no image"; });
    QVERIFY(!printout.begin());
    // Once begin() has failed, print() must fail as well. Only one dialog and one message are
    // expected for the two calls, and no PDF may be left although the dialog was accepted.
    QVERIFY(!printout.print());
    QVERIFY(!QFileInfo::exists(out));
}

// ---- history ----------------------------------------------------------------------------------

void TestPrint::historyRows()
{
    HistoryList list;
    list.addColumn(QStringLiteral("T_OUT"));
    list.addColumn(QStringLiteral("PUMP"));
    list.addColumn(QStringLiteral("T_WATER"));
    // The times are in UTC, which makes the expected texts independent of the time zone of the
    // machine.
    const QDateTime t0(QDate(2026, 3, 1), QTime(23, 30, 5), Qt::UTC);
    list.add(QStringLiteral("EventA"), t0, true, true, {{"T_OUT", -5.5}, {"PUMP", true}});
    list.add(QStringLiteral("EventB"), t0.addSecs(60), false, false);
    list.add(QStringLiteral("EventC"), t0.addDays(-3), true, false, {{"PUMP", false}, {"T_WATER", 48}});

    const QString out = pdf(QStringLiteral("history"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    PLCPrintHistory printout(mPlc.get(), &list);
    // Printed as added, whatever their times.
    for (int row : {1, 2, 0})
        QVERIFY(printout.addEvent(row));
    // Indexes outside the list are refused and add nothing; events() below holds just the three
    // good ones.
    QVERIFY(!printout.addEvent(3));
    QVERIFY(!printout.addEvent(-1));
    QVERIFY(printout.print());
    // The progress bar shown during the print has to be gone from the status bar once print()
    // returns.
    QVERIFY(mWindow->statusBar()->findChildren<QProgressBar*>().isEmpty());

    const QList<PLCPrintHistoryEvent*>& events = printout.events();
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0)->timeText, QStringLiteral("01.03.2026 23:31:05")); // as the clock read, no zone
    QCOMPARE(events.at(0)->names, QList<QString>());
    // Without any values the height comes from the two text lines on the left and 5 units of
    // spacing.
    QCOMPARE(events.at(0)->height, 2 * printout.historyLineHeight() + 5);
    // Only columns the item has a value for appear: EventC has no T_OUT. The texts for EventA show
    // that they follow the list's columns and not the alphabet, which would put PUMP before T_OUT.
    QCOMPARE(events.at(1)->names, QList<QString>({"PUMP", "T_WATER"}));
    QCOMPARE(events.at(1)->values, QList<QString>({": 0;", ": 48 °C;"}));
    QCOMPARE(events.at(2)->values, QList<QString>({": -5.5 °C;", ": 1;"}));

    QCOMPARE(PdfReader::pages(out), 1);
    const QList<PdfReader::Word> words = PdfReader::words(out);
    // Landscape: rows follow each other from the page's left edge.
    const QList<PdfReader::Word> b = PdfReader::find(words, QStringLiteral("EventB"));
    const QList<PdfReader::Word> c = PdfReader::find(words, QStringLiteral("EventC"));
    const QList<PdfReader::Word> a = PdfReader::find(words, QStringLiteral("EventA"));
    QVERIFY(b.size() == 1 && c.size() == 1 && a.size() == 1);
    QVERIFY(b.first().box.left() < c.first().box.left());
    QVERIFY(c.first().box.left() < a.first().box.left());
    const QString text = PdfReader::text(out);
    QVERIFY(text.contains(QStringLiteral("Historie")));
    QVERIFY(!PdfReader::find(words, QStringLiteral("1;")).isEmpty());
    QVERIFY(!PdfReader::find(words, QStringLiteral("0;")).isEmpty());
}

void TestPrint::historyWideAndTallRows()
{
    HistoryList list;
    QList<QPair<QString, QVariant>> many;
    // Twelve short pairs are too many for one line of the value column, but each of them is narrow
    // enough to share a line.
    for (int i = 0; i < 12; ++i) {
        list.addColumn(QStringLiteral("VALUE_%1").arg(i));
        many.append({QStringLiteral("VALUE_%1").arg(i), i});
    }
    list.addColumn(QStringLiteral("WIDE"));
    list.addColumn(QStringLiteral("AFTER"));
    QList<QPair<QString, QVariant>> tall;
    // With 400 values of 40 letters each, the row becomes higher than a whole page.
    for (int i = 0; i < 400; ++i) {
        list.addColumn(QStringLiteral("TALL_%1").arg(i));
        tall.append({QStringLiteral("TALL_%1").arg(i), QString(40, QLatin1Char('x'))});
    }
    const QDateTime t0(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    list.add(QStringLiteral("Wrapped"), t0, true, false, many);
    list.add(QStringLiteral("Wide"), t0, true, false,
             {{"VALUE_0", 1}, {"WIDE", QString(600, QLatin1Char('W'))}, {"AFTER", 2}});
    list.add(QStringLiteral("Tall"), t0, false, true, tall);

    const QString out = pdf(QStringLiteral("history-wide"));
    PromptRecorder prompts;
    prompts.expectPrint(PdfReader::toPdf(out));
    PLCPrintHistory printout(mPlc.get(), &list);
    for (int row : {0, 1, 2})
        QVERIFY(printout.addEvent(row));
    QVERIFY(printout.print());

    const QList<PLCPrintHistoryEvent*>& events = printout.events();
    const int valueLine = printout.valueLineHeight();
    // Twelve pairs wrap onto more lines than one, and the row grows with them.
    const int wrappedLines = events.at(0)->lineBreaks.count(1) + 1;
    QVERIFY(wrappedLines >= 2);
    QCOMPARE(events.at(0)->height, qMax(2 * printout.historyLineHeight() + 5, wrappedLines * valueLine + 5));
    // The pair wider than the column stands on a line of its own.
    QCOMPARE(events.at(1)->lineBreaks, QVector<char>({1, 1, 0}));
    // The flags 1, 1, 0 make three lines: VALUE_0, then WIDE alone, then AFTER. The height is that
    // of the value lines or of the two text lines, whichever is greater.
    QCOMPARE(events.at(1)->height, qMax(2 * printout.historyLineHeight() + 5, 3 * valueLine + 5));
    // A row taller than a page gets a page of its own, once, cut at its end.
    QVERIFY(events.at(2)->height > PLCPrint::PageWidth);
    // The first two rows share page 1 and the tall one takes page 2. Were the tall row continued
    // instead of cut, there would be more pages.
    QCOMPARE(PdfReader::pages(out), 2);
    QCOMPARE(footers(out, 2), expectedFooters(2));
    const QList<PdfReader::Word> words = PdfReader::words(out);
    const QList<PdfReader::Word> tallWords = PdfReader::find(words, QStringLiteral("Tall"));
    QCOMPARE(tallWords.size(), 1);
    QCOMPARE(tallWords.first().page, 2);
}

void TestPrint::historyTextsAfterTheDialog_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("dialog accepted") << true;
    QTest::newRow("dialog cancelled") << false;
}

// A large selection: the print dialog is asked for before any printed text
// is made; a cancelled dialog makes none, an accepted one all of them.
void TestPrint::historyTextsAfterTheDialog()
{
    QFETCH(bool, accepted);
    constexpr int Items = 3000;
    HistoryList list;
    list.addColumn(QStringLiteral("T_OUT"));
    list.addColumn(QStringLiteral("PUMP"));
    const QDateTime t0(QDate(2026, 3, 1), QTime(23, 30, 5), Qt::UTC);
    for (int i = 0; i < Items; ++i)
        list.add(QStringLiteral("Event %1").arg(i), t0.addSecs(-60 * i), i % 2 == 0, i % 3 == 0,
                 {{"T_OUT", i * 0.5}, {"PUMP", i % 2 == 1}});

    const QString out = pdf(QStringLiteral("history-dialog-%1").arg(accepted));
    PLCPrintHistory printout(mPlc.get(), &list);
    for (int row = 0; row < Items; ++row)
        QVERIFY(printout.addEvent(row));
    // addEvent() alone must make no text, however many events are added.
    QVERIFY(!anyTextMade(printout));
    // Starts as true so that the check after the print also fails when the dialog's answer was
    // never called.
    bool madeAtDialog = true;
    const auto toPdf = PdfReader::toPdf(out);
    PromptRecorder prompts;
    if (accepted) {
        prompts.expectPrint([&](QPrinter* printer) {
            // Looks at the events at the moment the dialog is answered, before the printer is set
            // up and any row is laid out.
            madeAtDialog = anyTextMade(printout);
            toPdf(printer);
        });
    } else {
        prompts.expectPrint(nullptr);
    }
    QCOMPARE(printout.print(), accepted);
    QCOMPARE(prompts.count(), 1);
    if (!accepted) {
        // After a cancelled dialog the events are still as addEvent() left them.
        QVERIFY(!anyTextMade(printout));
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    QVERIFY(!madeAtDialog);
    const QList<PLCPrintHistoryEvent*>& events = printout.events();
    QCOMPARE(events.size(), Items);
    QCOMPARE(events.first()->timeText, QStringLiteral("01.03.2026 23:30:05"));
    // The last item lies 2999 minutes, or 2 days, 1 hour and 59 minutes, before 1 March 23:30:05,
    // and 2026 has no 29 February. Its values are 2999 * 0.5 = 1499.5 and, the index being odd,
    // true, printed as 1.
    QCOMPARE(events.last()->timeText, QStringLiteral("27.02.2026 21:31:05"));
    QCOMPARE(events.last()->names, QList<QString>({"T_OUT", "PUMP"}));
    QCOMPARE(events.last()->values, QList<QString>({": 1499.5 °C;", ": 1;"}));
}

void TestPrint::historyPrintoutText_data()
{
    QTest::addColumn<bool>("historyChanged");
    QTest::newRow("history left alone") << false;
    QTest::newRow("history read again and partly deleted at the dialog") << true;
}

// A history of sixty items over several pages, words and their places as the
// printout has always had them (tests/print/data/history-printout.txt): event
// texts that wrap, values that wrap within their column, every icon, rows
// moved to the next page. The company header is left out, the footer's date
// and version masked. On a difference the words printed are written beside
// the test (history-printout.actual.txt). What happens to the history after
// the items were added changes nothing of it.
void TestPrint::historyPrintoutText()
{
    QFETCH(bool, historyChanged);
    HistoryList list;
    const QStringList columns = {"T_OUT", "T_WATER", "T_DHW", "PUMP", "COMPRESSOR", "P_HIGH", "P_LOW", "FAN",
                                 "MODE", "DEFROST"};
    for (const QString& column : columns)
        list.addColumn(column);
    const QStringList texts = {QStringLiteral("Ohřev TUV"), QStringLiteral("Vysoký tlak chladiva"),
                               QStringLiteral("Porucha čidla venkovní teploty"),
                               QStringLiteral("Odmrazování výparníku trvalo déle, než dovoluje nastavení, a bylo "
                                              "ukončeno dříve"),
                               QStringLiteral("Blokace HDO")};
    const QDateTime t0(QDate(2025, 11, 28), QTime(6, 15, 42), Qt::UTC);
    for (int i = 0; i < 60; ++i) {
        QList<QPair<QString, QVariant>> values;
        // From none to all ten values, booleans among them.
        for (int c = 0; c < (i * 7) % 11; ++c) {
            const QString& name = columns.at(c);
            if (name == QLatin1String("PUMP") || name == QLatin1String("DEFROST"))
                values.append({name, (i + c) % 2 == 0});
            else
                values.append({name, QString::number(-20.5 + i * 1.25 + c, 'f', 2)});
        }
        // The two remainders run independently, so all four combinations of active and alarm occur
        // within twelve items.
        list.add(texts.at(i % texts.size()), t0.addSecs(-i * 2237), i % 3 != 0, i % 4 == 1, values);
    }

    const QString out = pdf(QStringLiteral("history-text"));
    const auto toPdf = PdfReader::toPdf(out);
    PromptRecorder prompts;
    prompts.expectPrint([&](QPrinter* printer) {
        // Changes the list after all the events were added but before their texts are made, which
        // happens only once the dialog is accepted. The printout therefore has to hold its own
        // copies: the items it was given are altered by then and half of them deleted.
        if (historyChanged)
            list.changeAndDropOdd();
        toPdf(printer);
    });
    PLCPrintHistory printout(mPlc.get(), &list);
    for (int row = 0; row < 60; ++row)
        QVERIFY(printout.addEvent(row));
    QVERIFY(printout.print());
    // Confirms that the change really took place, as otherwise the second data row would prove
    // nothing.
    QCOMPARE(list.itemCount(), historyChanged ? 30 : 60);

    QFile expectedFile(qEnvironmentVariable("KELMARIS_SOURCE_DIR")
                       + QStringLiteral("/tests/print/data/history-printout.txt"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList expected = QString::fromUtf8(expectedFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QRect companyHeader = printout.headerRect();
    // Widened to the full header height, so that the whole area of the company header is left out
    // of the comparison, whatever the user's header contains.
    companyHeader.setHeight(printout.headerHeight());
    const QStringList printed = PdfReader::layoutLines(out, companyHeader);
    // Written before the comparisons, because the first failing QCOMPARE leaves the function.
    if (printed != expected) {
        QFile actual(QStringLiteral("history-printout.actual.txt"));
        if (actual.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            actual.write(printed.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QCOMPARE(PdfReader::pages(out), 4);
    // The sizes are compared first, so that the loop below cannot index past the end of the
    // expected lines.
    QCOMPARE(printed.size(), expected.size());
    for (int i = 0; i < printed.size(); ++i)
        QCOMPARE(printed.at(i), expected.at(i));
}

// The class with Q_OBJECT is declared in a source file, so its generated meta-object code is
// included below and compiled together with it.
KELMARIS_APP_TEST_MAIN(TestPrint)

#include "tst_print.moc"
