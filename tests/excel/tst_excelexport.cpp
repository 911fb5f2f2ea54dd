// The history export to an Excel workbook, checked by reading the saved
// workbook's parts back with `unzip -p`: cells with their kinds, values,
// number formats and alignments, the frozen header, the column widths, a
// failed save that leaves the old file as it was, and the save on a thread
// of its own: events served meanwhile, a shutdown or a failure during it.

#include "EventLoopWait.h"
#include "LogCapture.h"
#include "PLC.h"
#include "PLCExportHistoryToExcel.h"
#include "PLCHistoryList.h"
#include "WorkbookPart.h"
#include "XlsxWriteGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// A history list filled directly with prepared items and columns, as the
// controller's reading would leave it.
class FilledHistoryList : public PLCHistoryList
{
public:
    using PLCHistoryList::PLCHistoryList;

    // Column names as an item's value maps use them as keys. In the sheet they follow the five
    // fixed columns, so the first one lands in column F.
    void setColumns(const QStringList& columns) { m_columns = columns; }
    void append(const PLCHistoryItem& item)
    {
        // The list stores pointers, so the item is copied to the heap. The caller may pass a
        // temporary or change its own item afterwards. Both containers below get the same pointer.
        auto* copy = new PLCHistoryItem(item);
        m_items.append(copy);
        m_itemsBySignature.insert(copy->signature, copy);
    }
};

// One cell as a spreadsheet shows it.
struct Cell
{
    // Anything that isn't a shared string counts as "n", including a cell with no type attribute,
    // since a number is the file format's default type.
    QString kind; // "n" number, "s" text
    QString value;
    // Format code such as "0.000", already resolved from its id; empty for the general format and
    // for an id that isn't known.
    QString numberFormat;
    QString horizontal;
    QString vertical;
    bool bold = false;
};

// One entry of the stylesheet's cell formats. The number format and font are kept as ids here and
// resolved when a cell refers to the entry by its position in the list.
struct Style
{
    int numFmtId = 0;
    int fontId = 0;
    QString horizontal;
    QString vertical;
};

// The parts of a saved workbook that the export decides.
struct Sheet
{
    // Holds an entry for each cell element in the sheet, even one without a value. A check that a
    // name is missing therefore proves that nothing was written there, not merely that the cell is
    // blank.
    QHash<QString, Cell> cells; // by cell name, "A1"
    QStringList rows;           // row numbers present
    QString pane;               // "ySplit topLeftCell state" of the frozen pane
    QHash<int, double> widths;  // column (from 1) → width
};

// Returns the texts of the shared string table in file order. Order and count matter because a
// text cell stores just the index of its string here.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // A string item may split its text into several runs, each with its own "t" element, so an
        // item starts an empty string and the runs are appended to it. An item without text still
        // takes its place, which keeps later indexes right.
        if (reader.name() == QLatin1String("si"))
            strings.append(QString());
        else if (reader.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += reader.readElementText();
    }
    return strings;
}

// Joins three parts of the workbook: the shared strings, the styles and the first sheet. Strings
// and styles are read first because the sheet's cells hold only indexes into them. With s="3", for
// example, a cell takes the fourth cell format, whose ids then lead to a format code and a font.
Sheet readWorkbook(const QString& file)
{
    Sheet sheet;
    const QStringList strings = sharedStrings(unzipPart(file, QStringLiteral("xl/sharedStrings.xml")));

    // Styles: custom number formats, fonts (bold or not), and the cell formats.
    QHash<int, QString> numberFormats = {{0, QString()}, {1, QStringLiteral("0")}, {2, QStringLiteral("0.00")}};
    // Indexed by font id, in the order the fonts appear in the stylesheet.
    QList<bool> boldFonts;
    QList<Style> styles;
    {
        QXmlStreamReader reader(unzipPart(file, QStringLiteral("xl/styles.xml")));
        // The same element names occur elsewhere in a stylesheet: "xf" also inside cellStyleXfs,
        // "font" also inside differential formats. Counting those would shift the indexes that
        // cells and formats refer to, so entries are collected just between the start and end of
        // the right section.
        bool inFonts = false, inCellXfs = false;
        while (!reader.atEnd()) {
            reader.readNext();
            const auto name = reader.name();
            // End elements matter here for closing the two sections; nothing else in the
            // stylesheet needs its end noticed.
            if (reader.isEndElement()) {
                if (name == QLatin1String("fonts"))
                    inFonts = false;
                if (name == QLatin1String("cellXfs"))
                    inCellXfs = false;
                continue;
            }
            if (!reader.isStartElement())
                continue;
            const QXmlStreamAttributes a = reader.attributes();
            if (name == QLatin1String("numFmt"))
                numberFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                     a.value(QLatin1String("formatCode")).toString());
            else if (name == QLatin1String("fonts"))
                inFonts = true;
            else if (name == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inFonts && name == QLatin1String("font"))
                boldFonts.append(false);
            else if (inFonts && name == QLatin1String("b"))
                boldFonts.last() = true;
            else if (inCellXfs && name == QLatin1String("xf"))
                styles.append({a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fontId")).toInt(),
                               QString(), QString()});
            else if (inCellXfs && name == QLatin1String("alignment")) {
                // The alignment element is a child of the format just appended, so it belongs to
                // the last one. A format without this element keeps empty alignments.
                styles.last().horizontal = a.value(QLatin1String("horizontal")).toString();
                styles.last().vertical = a.value(QLatin1String("vertical")).toString();
            }
        }
    }

    QXmlStreamReader reader(unzipPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Name of the cell most recently opened. The value element nested in it has no name of its own
    // and is assigned through this.
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        const auto name = reader.name();
        if (name == QLatin1String("pane")) {
            // Joined into one text so that a test can compare the whole pane at once, as in "1 A2
            // frozen" for one fixed row with scrolling from A2.
            sheet.pane = QStringList{a.value(QLatin1String("ySplit")).toString(),
                                     a.value(QLatin1String("topLeftCell")).toString(),
                                     a.value(QLatin1String("state")).toString()}
                             .join(QLatin1Char(' '));
        } else if (name == QLatin1String("col")) {
            // One column element can describe a run of equal columns, so its width is entered for
            // every number from min to max.
            const int min = a.value(QLatin1String("min")).toInt();
            const int max = a.value(QLatin1String("max")).toInt();
            for (int c = min; c <= max; ++c)
                sheet.widths.insert(c, a.value(QLatin1String("width")).toDouble());
        } else if (name == QLatin1String("row")) {
            sheet.rows.append(a.value(QLatin1String("r")).toString());
        } else if (name == QLatin1String("c")) {
            current = a.value(QLatin1String("r")).toString();
            Cell cell;
            cell.kind = a.value(QLatin1String("t")) == QLatin1String("s") ? QStringLiteral("s") : QStringLiteral("n");
            // A missing style attribute reads as 0, which is also the format a cell without one
            // has by default.
            const int s = a.value(QLatin1String("s")).toInt();
            // An index outside the list leaves the formatting empty instead of stopping the test
            // run on an assertion; the comparisons in the tests then show the difference.
            if (s >= 0 && s < styles.size()) {
                const Style& style = styles.at(s);
                cell.numberFormat = numberFormats.value(style.numFmtId);
                cell.horizontal = style.horizontal;
                cell.vertical = style.vertical;
                cell.bold = style.fontId >= 0 && style.fontId < boldFonts.size() && boldFonts.at(style.fontId);
            }
            sheet.cells.insert(current, cell);
        } else if (name == QLatin1String("v")) {
            Cell& cell = sheet.cells[current];
            const QString v = reader.readElementText();
            // For a text cell the element holds the index into the shared strings. An index out of
            // range yields an empty text.
            cell.value = cell.kind == QLatin1String("s") ? strings.value(v.toInt()) : v;
        }
    }
    return sheet;
}

// The time lies half an hour before midnight on purpose of the checks: a conversion to a zone an
// hour ahead of UTC would give 13.05.2024 00:30:05 and not the expected 12.05.2024 23:30:05. The
// default event text has a letter outside ASCII, so its encoding is checked too.
PLCHistoryItem makeItem(uint signature, const QString& eventText = QStringLiteral("Porucha čerpadla"))
{
    PLCHistoryItem item;
    item.softwareVersion = QStringLiteral("01.02.03");
    item.signature = signature;
    // The controller's wall clock, carried as UTC.
    item.time = QDateTime(QDate(2024, 5, 12), QTime(23, 30, 5), Qt::UTC);
    item.id = 7;
    item.eventText = eventText;
    item.isActive = true;
    item.isAlarm = false;
    return item;
}

// The files of a directory other than those listed.
QStringList otherFiles(const QString& dir, const QStringList& expected)
{
    // Hidden entries and directories are listed as well, so a leftover temporary file with a
    // leading dot would be noticed. Expected names that don't exist do no harm, since removing a
    // missing name changes nothing.
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        files.removeAll(name);
    return files;
}

// Compared with the exporter's error text word for word. The file system failures and the overlong
// text are all expected to end in this same message.
const QString kExcelError = QStringLiteral("Chyba při práci s aplikací Microsoft Excel.");

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and for data-driven ones
// around each data row. Each run thus has its own directory, controller and empty list. The tests
// fill the list, add indexes to an exporter, export, and then judge the saved file through
// readWorkbook().
class TestExcelExport : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the test functions. Without the tool each of
    // them would fail while reading the workbook back, hiding the real reason.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty(), "unzip is needed");
    }

    void init()
    {
        // Replacing the pointer also deletes the previous run's directory with its files, as
        // cleanup() leaves it in place.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_plc.reset(new PLC);
        m_list.reset(new FilledHistoryList(m_plc.data()));
    }

    void cleanup()
    {
        // The list was constructed on the controller, so it has to go before it. For a test that
        // already dropped the list this call does nothing.
        m_list.reset();
        m_plc.reset();
    }

    // The header, a full row with every fixed column, the frozen first row,
    // widths fitted to the longest texts, rows in the order added, progress.
    void rowsAndHeader()
    {
        m_list->setColumns({QStringLiteral("T_OUT")});
        const QString longEvent = QStringLiteral("Vysoký tlak chladiva v okruhu kompresoru číslo dvě");
        // 4000000001 is above 2147483647, the largest signed 32-bit value, so a signature handled
        // as a signed int would come out negative in A3.
        PLCHistoryItem first = makeItem(4000000001u);
        PLCHistoryItem second = makeItem(12, longEvent);
        // The two items have opposite flags. If the active and alarm columns, or the two rows,
        // were swapped, the expected zeros and ones wouldn't match.
        second.isActive = false;
        second.isAlarm = true;
        m_list->append(first);
        m_list->append(second);
        // Stays in the list but is never added to the exporter, so it must not show up: the sheet
        // is expected to end at row 3.
        m_list->append(makeItem(99));

        PLCExportHistoryToExcel exporter(m_list.data());
        // Added in the reverse of the list order, which tells the order of adding apart from the
        // order in the list.
        exporter.addItem(1);
        exporter.addItem(0);
        QSignalSpy progress(&exporter, &PLCExportHistoryToExcel::progressChanged);
        const QString file = m_dir->filePath(QStringLiteral("rows.xlsx"));
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));
        // One signal more than there are rows; the last one reports both rows done out of two.
        QCOMPARE(progress.size(), 3);
        QCOMPARE(progress.last(), (QVariantList{2, 2}));

        const Sheet sheet = readWorkbook(file);
        QCOMPARE(sheet.rows, (QStringList{"1", "2", "3"}));
        QCOMPARE(sheet.pane, QStringLiteral("1 A2 frozen"));

        const QStringList headers = {"Signatura", "Datum a čas", "Zač./kon.", "Alarm", "Událost", "T_OUT"};
        for (int c = 0; c < headers.size(); ++c) {
            // Builds A1 to F1 from the column number. This works up to column Z, enough for the
            // six headers.
            const Cell cell = sheet.cells.value(QString(QChar('A' + c)) + QLatin1Char('1'));
            QCOMPARE(cell.kind, QStringLiteral("s"));
            QCOMPARE(cell.value, headers.at(c));
            QVERIFY(cell.bold);
            QCOMPARE(cell.horizontal, QStringLiteral("center"));
            QCOMPARE(cell.vertical, QStringLiteral("center"));
        }

        // Row 2 holds the item added first.
        struct Expected { const char* name; const char* kind; QString value; const char* format; const char* horizontal; };
        // Signatures and flags are expected as numbers with format "0", the date as text with the
        // general format. Cells in A, B and E are left-aligned, the flags centred.
        const QList<Expected> expected = {
            {"A2", "n", "12", "0", "left"},
            {"B2", "s", "12.05.2024 23:30:05", "", "left"},
            {"C2", "n", "0", "0", "center"},
            {"D2", "n", "1", "0", "center"},
            {"E2", "s", longEvent, "", "left"},
            {"A3", "n", "4000000001", "0", "left"},
            {"C3", "n", "1", "0", "center"},
            {"D3", "n", "0", "0", "center"},
            {"E3", "s", "Porucha čerpadla", "", "left"},
        };
        for (const Expected& e : expected) {
            const Cell cell = sheet.cells.value(QLatin1String(e.name));
            QVERIFY2(cell.kind == QLatin1String(e.kind), e.name);
            QCOMPARE(cell.value, e.value);
            QCOMPARE(cell.numberFormat, QLatin1String(e.format));
            QCOMPARE(cell.horizontal, QLatin1String(e.horizontal));
            QCOMPARE(cell.vertical, QStringLiteral("center"));
            QVERIFY(!cell.bold);
        }
        // Neither item has a value for the column: the cells stay empty.
        QVERIFY(!sheet.cells.contains(QStringLiteral("F2")));

        // Columns A, B and E are at least as wide as their longest texts.
        QVERIFY(sheet.widths.value(1) >= QStringLiteral("4000000001").size());
        // Widths are measured in characters of the default font, so they can be compared with text
        // lengths directly.
        QVERIFY(sheet.widths.value(2) >= QStringLiteral("12.05.2024 23:30:05").size());
        QVERIFY(sheet.widths.value(5) >= longEvent.size());
    }

    // Value texts become numbers read in the controller's locale with a format
    // of as many places as the text shows, or text cells; all centred.
    void valueCells_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");    // "" = no cell
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");

        // The texts come from QLocale and aren't typed in, so they carry whatever separators this
        // Qt version uses for the locale.
        const QLocale cs(QStringLiteral("cs_CZ")), en(QStringLiteral("en_US"));
        // The text is "12,345". Read with the Czech comma it is 12.345 with three places, hence
        // "0.000"; read the English way it would become 12345.
        QTest::newRow("cs decimals") << "cs_CZ" << QVariant(12.345) << cs.toString(12.345, 'f', 3) << "n" << "12.345" << "0.000";
        QTest::newRow("en decimals") << "en_US" << QVariant(12.345) << en.toString(12.345, 'f', 3) << "n" << "12.345" << "0.000";
        QTest::newRow("en group") << "en_US" << QVariant(5321) << en.toString(5321) << "n" << "5321" << "0";
        QTest::newRow("cs group") << "cs_CZ" << QVariant(5321) << cs.toString(5321) << "n" << "5321" << "0";
        // The mirror case: the German text "5.321" is five thousand with a group separator. Taken
        // as a decimal point it would give 5.321 and three places.
        QTest::newRow("de group") << "de_DE" << QVariant(5321) << QLocale(QStringLiteral("de_DE")).toString(5321) << "n" << "5321" << "0";
        QTest::newRow("negative one place") << "cs_CZ" << QVariant(-3.5) << cs.toString(-3.5, 'f', 1) << "n" << "-3.5" << "0.0";
        QTest::newRow("integer") << "cs_CZ" << QVariant(7) << "7" << "n" << "7" << "0";
        // 4294967295 is the largest unsigned 32-bit value and doesn't fit a signed int, but a
        // double holds it exactly, so it stays a number.
        QTest::newRow("beyond 32 bits") << "en_US" << QVariant(4294967295u) << "4294967295" << "n" << "4294967295" << "0";
        // This is 2^53 + 1. The nearest double is 9007199254740992, so a number cell would lose
        // the last digit; the value is kept as text.
        QTest::newRow("beyond a double") << "en_US" << QVariant(Q_INT64_C(9007199254740993)) << "9007199254740993" << "s" << "9007199254740993" << "";
        // The raw value is a number but its text isn't one. The text decides, so the cell shows
        // the word and not 1.
        QTest::newRow("enumeration text") << "cs_CZ" << QVariant(1u) << "Zapnuto" << "s" << "Zapnuto" << "";
        QTest::newRow("time") << "cs_CZ" << QVariant(45000000) << "12:30" << "s" << "12:30" << "";
        // The dots are also the German group separator. A lenient reading could take this for the
        // number 12052024, so the text must stay a text.
        QTest::newRow("date") << "de_DE" << QVariant(QDateTime(QDate(2024, 5, 12), QTime(), Qt::UTC)) << "12.05.2024" << "s" << "12.05.2024" << "";
        QTest::newRow("no value") << "cs_CZ" << QVariant() << "" << "" << "" << "";
        // The same word as in the enumeration row, yet a number is expected here: for a boolean
        // the raw value decides and its text is ignored.
        QTest::newRow("bool true") << "cs_CZ" << QVariant(true) << "Zapnuto" << "n" << "1" << "0";
        QTest::newRow("bool false") << "cs_CZ" << QVariant(false) << "Vypnuto" << "n" << "0" << "0";
    }

    void valueCells()
    {
        QFETCH(QString, locale);
        QFETCH(QVariant, raw);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, format);

        // Set before the export, as the value texts are to be read in this locale. The locale of
        // the machine running the test must have no influence.
        m_plc->setLocale(QLocale(locale));
        // The first column never gets a value. It must leave F2 empty without pulling the second
        // column's value out of G.
        m_list->setColumns({QStringLiteral("OTHER"), QStringLiteral("VALUE")});
        PLCHistoryItem item = makeItem(1);
        // For an invalid value the maps get no entry at all, so the exporter has to cope with a
        // missing key, not with an empty text.
        if (raw.isValid()) {
            item.values.insert(QStringLiteral("VALUE"), raw);
            item.formatedValuesNoUnit.insert(QStringLiteral("VALUE"), text);
            // The text with the unit is there as a trap: a cell made from it would be the text "7
            // °C" instead of the number 7.
            item.formatedValues.insert(QStringLiteral("VALUE"), text + QStringLiteral(" °C"));
        }
        m_list->append(item);

        PLCExportHistoryToExcel exporter(m_list.data());
        exporter.addItem(0);
        const QString file = m_dir->filePath(QStringLiteral("values.xlsx"));
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));

        const Sheet sheet = readWorkbook(file);
        QVERIFY(!sheet.cells.contains(QStringLiteral("F2")));
        // An empty kind stands for no cell, so there is nothing further to compare.
        if (kind.isEmpty()) {
            QVERIFY(!sheet.cells.contains(QStringLiteral("G2")));
            return;
        }
        const Cell cell = sheet.cells.value(QStringLiteral("G2"));
        QCOMPARE(cell.kind, kind);
        QCOMPARE(cell.value, value);
        QCOMPARE(cell.numberFormat, format);
        QCOMPARE(cell.horizontal, QStringLiteral("center"));
        QCOMPARE(cell.vertical, QStringLiteral("center"));
    }

    // 22 value columns after the five fixed ones end in column AA.
    void twentyTwoValueColumns()
    {
        QStringList columns;
        PLCHistoryItem item = makeItem(1);
        // V0 goes to column 6 (F), so V20 is column 26 (Z) and V21 is column 27, the first one
        // whose name needs two letters.
        for (int j = 0; j < 22; ++j) {
            const QString name = QStringLiteral("V%1").arg(j);
            columns.append(name);
            item.values.insert(name, j);
            item.formatedValuesNoUnit.insert(name, QString::number(j));
        }
        m_list->setColumns(columns);
        m_list->append(item);

        PLCExportHistoryToExcel exporter(m_list.data());
        exporter.addItem(0);
        const QString file = m_dir->filePath(QStringLiteral("wide.xlsx"));
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));

        const Sheet sheet = readWorkbook(file);
        QCOMPARE(sheet.cells.value(QStringLiteral("Z1")).value, QStringLiteral("V20"));
        QCOMPARE(sheet.cells.value(QStringLiteral("AA1")).value, QStringLiteral("V21"));
        QCOMPARE(sheet.cells.value(QStringLiteral("AA2")).value, QStringLiteral("21"));
        // The next column after AA; nothing may be written past the last value column.
        QVERIFY(!sheet.cells.contains(QStringLiteral("AB1")));
    }

    // Without items the workbook holds the frozen header alone.
    void emptyExport()
    {
        m_list->setColumns({QStringLiteral("T_OUT")});
        // The list isn't empty, but no index is given to the exporter. The export must follow what
        // was added to it, not what the list holds.
        m_list->append(makeItem(1));
        PLCExportHistoryToExcel exporter(m_list.data());
        const QString file = m_dir->filePath(QStringLiteral("empty.xlsx"));
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));

        const Sheet sheet = readWorkbook(file);
        QCOMPARE(sheet.rows, QStringList{"1"});
        QCOMPARE(sheet.pane, QStringLiteral("1 A2 frozen"));
        QCOMPARE(sheet.cells.value(QStringLiteral("F1")).value, QStringLiteral("T_OUT"));
        // Without rows the header text alone sets the least width of column E.
        QVERIFY(sheet.widths.value(5) >= QStringLiteral("Událost").size());
    }

    // The rows are copied when added: the list may go away while the export
    // processes events between rows.
    void listGoneDuringExport()
    {
        m_list->setColumns({QStringLiteral("T_OUT")});
        for (uint s = 1; s <= 3; ++s) {
            PLCHistoryItem item = makeItem(s);
            item.values.insert(QStringLiteral("T_OUT"), 1.5 * s);
            item.formatedValuesNoUnit.insert(QStringLiteral("T_OUT"), QLocale(QStringLiteral("cs_CZ")).toString(1.5 * s, 'f', 1));
            m_list->append(item);
        }
        PLCExportHistoryToExcel exporter(m_list.data());
        for (int i = 0; i < 3; ++i)
            exporter.addItem(i);
        // The list is deleted within the signal for the first row, with two rows still to come.
        // Those can then be written correctly only from the exporter's own copies.
        connect(&exporter, &PLCExportHistoryToExcel::progressChanged, this, [this](int done) {
            if (done == 1)
                m_list.reset();
        });
        const QString file = m_dir->filePath(QStringLiteral("gone.xlsx"));
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));
        // Confirms that the list really went away during the export; otherwise the test would pass
        // without having tried anything.
        QVERIFY(!m_list);

        const Sheet sheet = readWorkbook(file);
        QCOMPARE(sheet.rows, (QStringList{"1", "2", "3", "4"}));
        // Row 4 holds the third item, whose value is 1.5 * 3 = 4.5.
        QCOMPARE(sheet.cells.value(QStringLiteral("F4")).value, QStringLiteral("4.5"));
        QCOMPARE(sheet.cells.value(QStringLiteral("E4")).value, QStringLiteral("Porucha čerpadla"));
    }

    // A save that fails reports the error and leaves the old file as it was,
    // with no temporary file behind.
    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("directory not writable") << "readonly";
        QTest::newRow("directory is a file") << "notadir";
        QTest::newRow("target is a directory") << "isdir";
        // The text has 40000 characters, while an Excel cell holds at most 32767.
        QTest::newRow("text a cell cannot hold") << "longtext";
    }

    void failedSaveKeepsOldFile()
    {
        QFETCH(QString, failure);

        // A separate directory, because its permissions are changed here and its contents are
        // checked for leftovers.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString old = dir.filePath(QStringLiteral("history.xlsx"));
        const QByteArray oldContent("the workbook saved last week");
        QFile oldFile(old);
        QVERIFY(oldFile.open(QIODevice::WriteOnly));
        oldFile.write(oldContent);
        oldFile.close();

        PLCHistoryItem item = makeItem(1);
        QString target = old;
        if (failure == QLatin1String("readonly")) {
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
            // Some users, root above all, may write despite the permissions, and then the save
            // wouldn't fail. A trial file finds this out; it is removed and the permissions are
            // restored before the skip, so that the directory can be deleted.
            QFile probe(dir.filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("This user writes into read-only directories.");
            }
        } else if (failure == QLatin1String("notadir")) {
            // Uses the old workbook as if it were a directory, so no file can be created under
            // this path.
            target = old + QStringLiteral("/new.xlsx");
        } else if (failure == QLatin1String("isdir")) {
            target = dir.filePath(QStringLiteral("folder.xlsx"));
            // The folder has something inside, so it can't be replaced by simply removing an empty
            // directory.
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.xlsx/inside")));
        } else {
            item.eventText = QString(40000, QLatin1Char('x'));
        }
        m_list->append(item);

        PLCExportHistoryToExcel exporter(m_list.data());
        exporter.addItem(0);
        const bool saved = exporter.exportToFile(target);
        // Must come before the checks: a failed QVERIFY returns from the function at once, and a
        // directory still read-only couldn't be cleaned up. That is why the result is kept in a
        // variable first.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QCOMPARE(exporter.errorText(), kExcelError);

        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        QCOMPARE(oldFile.readAll(), oldContent);
        // The folder's name is listed for all failures, though it exists in just one of them.
        QCOMPARE(otherFiles(dir.path(), {QStringLiteral("history.xlsx"), QStringLiteral("folder.xlsx")}), QStringList());
        if (failure == QLatin1String("isdir"))
            QVERIFY(QFileInfo(target).isDir());
    }

    // A successful save replaces the old file in place, and the next export
    // with the same object writes afresh.
    void replacesOldFile()
    {
        const QString file = m_dir->filePath(QStringLiteral("again.xlsx"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Readable by the group but not by others. The replaced file must keep exactly this,
        // whatever permissions a newly created file would get.
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

        m_list->append(makeItem(5));
        PLCExportHistoryToExcel exporter(m_list.data());
        exporter.addItem(0);
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));
        // The second run uses the rows added before the first, so an export must not use up its
        // items.
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));
        QCOMPARE(readWorkbook(file).cells.value(QStringLiteral("A2")).value, QStringLiteral("5"));
        // The mask leaves out the owner bits that Qt reports besides the user bits, which would
        // otherwise spoil the comparison.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther),
                 QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        QCOMPARE(otherFiles(m_dir->path(), {QStringLiteral("again.xlsx")}), QStringList());
    }

    // The workbook is saved on a thread of its own while the calling thread
    // serves its events, every row reported by then; the saved workbook is
    // complete.
    void savedWhileEventsAreServed()
    {
        PLCExportHistoryToExcel exporter(m_list.data());
        addItems(exporter, 3);
        QSignalSpy progress(&exporter, &PLCExportHistoryToExcel::progressChanged);
        QVariantList progressWhileSaving;
        // The action notes the last progress report at the moment it runs. The gate has to exist
        // before the export starts in order to catch its save.
        XlsxWriteGate gate([&] { progressWhileSaving = progress.last(); });
        const QString file = m_dir->filePath(QStringLiteral("saved.xlsx"));
        QVERIFY2(exporter.exportToFile(file), qPrintable(exporter.errorText()));
        QVERIFY(!gate.writtenOnThisThread());
        QVERIFY(gate.acted());
        // By the time the save was under way, all three rows had been reported; nothing is left to
        // report from the saving thread.
        QCOMPARE(progressWhileSaving, (QVariantList{3, 3}));
        QCOMPARE(readWorkbook(file).rows, (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(otherFiles(m_dir->path(), {QStringLiteral("saved.xlsx")}), QStringList());
    }

    // A shutdown saves nothing: the save under way runs to its end and its
    // file is dropped, the rows stop where they are; a file of that name
    // stays as it was, and the log says why.
    void shutdownSavesNothing_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("oldFile");
        QTest::newRow("during the save") << "save" << false;
        QTest::newRow("during the save, an old file") << "save" << true;
        QTest::newRow("during the rows, an old file") << "rows" << true;
    }

    // The two moments differ in how far the export gets. A request during the rows stops them
    // after the first, and the save never begins. A request during the save comes after all three
    // rows and lets the writing finish, but its result is discarded.
    void shutdownSavesNothing()
    {
        QFETCH(QString, when);
        QFETCH(bool, oldFile);
        // The shutdown request is global and outlives this function. The guard withdraws it even
        // when a check returns early; otherwise the exports of later tests would end as well.
        const auto reset = qScopeGuard([] { EventLoopWait::resetShutdown(); });

        const QString file = m_dir->filePath(QStringLiteral("history.xlsx"));
        const QByteArray oldContent("the workbook saved last week");
        if (oldFile) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The file is closed, and so flushed, when it goes out of scope at the end of this
            // block, before the export begins.
            old.write(oldContent);
        }
        PLCExportHistoryToExcel exporter(m_list.data());
        addItems(exporter, 3);
        QSignalSpy progress(&exporter, &PLCExportHistoryToExcel::progressChanged);
        if (when == QLatin1String("rows")) {
            connect(&exporter, &PLCExportHistoryToExcel::progressChanged, this, [](int done) {
                if (done == 1)
                    EventLoopWait::requestShutdown();
            });
        }
        // Set up for both moments. In the "rows" case its action must not run, which is checked
        // below through acted().
        XlsxWriteGate gate([] { EventLoopWait::requestShutdown(); });

        LogCapture log(Log4Qt::Level::INFO_INT);
        QVERIFY(!exporter.exportToFile(file));
        // A shutdown isn't a failure: exportToFile() returns false in both cases, and callers can
        // tell them apart by this flag and the empty error text.
        QVERIFY(exporter.endedByShutdown());
        QVERIFY(exporter.errorText().isEmpty());
        // Held at its start, the save ran on after the shutdown.
        QCOMPARE(gate.acted(), when == QLatin1String("save"));
        QCOMPARE(progress.last().first().toInt(), when == QLatin1String("save") ? 3 : 1);

        if (oldFile) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), oldContent);
        } else {
            QVERIFY(!QFileInfo::exists(file));
        }
        QCOMPARE(otherFiles(m_dir->path(), {QStringLiteral("history.xlsx")}), QStringList());
        // Expected exactly once, with the path written in the platform's own separators.
        QCOMPARE(log.count(QStringLiteral("The history export to \"%1\" was ended by the shutdown; nothing was saved.")
                               .arg(QDir::toNativeSeparators(file))),
                 1);
    }

    // A save that fails while the file is built (its directory gone) or put
    // in place (a folder now holds the name) reports the error and leaves no
    // file behind.
    void failureWhileSaving_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("directory removed") << "removed";
        QTest::newRow("a folder took the name") << "folder";
    }

    // Unlike in failedSaveKeepsOldFile(), the target is fine when the export starts and is spoiled
    // by the gate's action once the save is under way.
    void failureWhileSaving()
    {
        QFETCH(QString, failure);
        const QString folder = m_dir->filePath(QStringLiteral("out"));
        // A subdirectory of its own, so that the whole of it can be removed without touching the
        // test's temporary directory.
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/history.xlsx");
        m_list->append(makeItem(1));
        PLCExportHistoryToExcel exporter(m_list.data());
        exporter.addItem(0);
        // A failed QVERIFY in here leaves just the lambda. The failure is still recorded, but the
        // export goes on.
        XlsxWriteGate gate([&] {
            if (failure == QLatin1String("removed"))
                QVERIFY(QDir(folder).removeRecursively());
            else
                QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        });

        QVERIFY(!exporter.exportToFile(file));
        // Shows that the failure came from the change made during the save and not from an earlier
        // problem.
        QVERIFY(gate.acted());
        QCOMPARE(exporter.errorText(), kExcelError);
        QVERIFY(!exporter.endedByShutdown());
        if (failure == QLatin1String("removed")) {
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            // The folder that took the name must survive with its content; the save may neither
            // replace nor clear it.
            QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
            QCOMPARE(otherFiles(folder, {QStringLiteral("history.xlsx")}), QStringList());
        }
    }

private:
    // Appends `count` items to the list and to the export.
    void addItems(PLCExportHistoryToExcel& exporter, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_list->append(makeItem(uint(i + 1)));
            // The index of the item just appended, which stays right even if the list held items
            // before the call.
            exporter.addItem(m_list->items().size() - 1);
        }
    }

    // Members are destroyed in reverse order, so the list goes before the controller here too, as
    // in cleanup().
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<PLC> m_plc;
    QScopedPointer<FilledHistoryList> m_list;
};

// Runs with a core application and no GUI, so no display is needed, while the event processing
// that the export relies on still works.
QTEST_GUILESS_MAIN(TestExcelExport)
#include "tst_excelexport.moc"
