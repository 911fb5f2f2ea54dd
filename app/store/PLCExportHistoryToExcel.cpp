#include "PLCExportHistoryToExcel.h"

#include "EventLoopPacer.h"
#include "EventLoopWait.h"
#include "PLC.h"
#include "PLCHistoryList.h"

#include <xlsx/XlsxWorkbook.h>

#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

constexpr int PaceMs = 20;

enum Column { ColSignature, ColTime, ColActive, ColAlarm, ColEvent, FirstValueColumn };

// Columns whose width follows their longest text.
constexpr int kFittedColumns[] = {ColSignature, ColTime, ColEvent};

// Doubles hold integers exactly up to 2^53; larger ones stay text.
constexpr qlonglong kLargestExactInteger = Q_INT64_C(9007199254740992);

XlsxCellFormat cellFormat(XlsxCellFormat::HorizontalAlignment alignment, int decimals = -1)
{
    XlsxCellFormat format;
    format.horizontal = alignment;
    format.verticalCenter = true;
    if (decimals == 0)
        format.numberFormat = QStringLiteral("0");
    else if (decimals > 0)
        format.numberFormat = QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    return format;
}

// A value text read as a number of the given locale: its value and the
// number of digits after the decimal point.
struct LocaleNumber
{
    bool ok = false;
    double value = 0;
    int decimals = 0;
};

LocaleNumber readNumber(const QString& text, const QLocale& locale)
{
    LocaleNumber number;
    // Letters make a text (enumeration texts, "nan", "1e5" is no value text).
    for (const QChar c : text) {
        if (c.isLetter())
            return number;
    }

    bool ok = false;
    const qlonglong integer = locale.toLongLong(text, &ok);
    if (ok) {
        if (integer > kLargestExactInteger || integer < -kLargestExactInteger)
            return number;
        number.ok = true;
        number.value = static_cast<double>(integer);
        return number;
    }

    const double real = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(real))
        return number;
    number.ok = true;
    number.value = real;
    const int point = text.lastIndexOf(locale.decimalPoint());
    if (point >= 0) {
        for (int i = point + 1; i < text.size() && text.at(i).isDigit(); ++i)
            ++number.decimals;
    }
    // More places than a double holds add nothing but noise.
    number.decimals = qMin(number.decimals, 15);
    return number;
}

} // namespace

PLCExportHistoryToExcel::PLCExportHistoryToExcel(PLCHistoryList* historyList)
    : QObject(nullptr)
    , m_historyList(historyList)
{
    takeListState();
}

PLCExportHistoryToExcel::~PLCExportHistoryToExcel() = default;

void PLCExportHistoryToExcel::addItem(int index)
{
    if (!m_historyList)
        return;
    const QList<PLCHistoryItem*>& items = m_historyList->items();
    if (index < 0 || index >= items.size() || !items.at(index)) {
        logger()->warn(QStringLiteral("The history has no item %1."), index);
        return;
    }
    m_items.append(*items.at(index));
    takeListState();
}

void PLCExportHistoryToExcel::takeListState()
{
    if (!m_historyList)
        return;
    // The list learns columns as it reads, so the newest copy covers every item.
    m_columns = m_historyList->columns();
    if (PLC* plc = m_historyList->plc())
        m_locale = plc->locale();
}

void PLCExportHistoryToExcel::noteWidth(int column, const QString& text)
{
    if (column == ColSignature || column == ColTime || column == ColEvent)
        m_longest[column] = qMax(m_longest[column], text.size());
}

void PLCExportHistoryToExcel::writeHeader(XlsxSheet& sheet)
{
    XlsxCellFormat header = cellFormat(XlsxCellFormat::AlignCenter);
    header.bold = true;
    const QStringList titles = {tr("Signatura"), tr("Datum a čas"), tr("Zač./kon."), tr("Alarm"), tr("Událost")};
    for (int column = 0; column < titles.size(); ++column) {
        sheet.writeText(0, column, titles.at(column), header);
        noteWidth(column, titles.at(column));
    }
    for (int j = 0; j < m_columns.size(); ++j)
        sheet.writeText(0, FirstValueColumn + j, m_columns.at(j), header);
}

void PLCExportHistoryToExcel::writeValueCell(XlsxSheet& sheet, int row, int column, const QString& text)
{
    const LocaleNumber number = readNumber(text, m_locale);
    if (number.ok)
        sheet.writeNumber(row, column, number.value, cellFormat(XlsxCellFormat::AlignCenter, number.decimals));
    else
        sheet.writeText(row, column, text, cellFormat(XlsxCellFormat::AlignCenter));
}

void PLCExportHistoryToExcel::writeItem(XlsxSheet& sheet, int row, const PLCHistoryItem& item)
{
    const XlsxCellFormat leftInteger = cellFormat(XlsxCellFormat::AlignLeft, 0);
    const XlsxCellFormat centredInteger = cellFormat(XlsxCellFormat::AlignCenter, 0);
    const XlsxCellFormat leftText = cellFormat(XlsxCellFormat::AlignLeft);

    sheet.writeNumber(row, ColSignature, item.signature, leftInteger);
    noteWidth(ColSignature, QString::number(item.signature));

    // The controller's wall clock, written as held.
    const QString time = item.time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    sheet.writeText(row, ColTime, time, leftText);
    noteWidth(ColTime, time);

    sheet.writeNumber(row, ColActive, item.isActive ? 1 : 0, centredInteger);
    sheet.writeNumber(row, ColAlarm, item.isAlarm ? 1 : 0, centredInteger);

    sheet.writeText(row, ColEvent, item.eventText, leftText);
    noteWidth(ColEvent, item.eventText);

    for (int j = 0; j < m_columns.size(); ++j) {
        const QString& name = m_columns.at(j);
        const QVariant value = item.values.value(name);
        if (!value.isValid())
            continue;
        const int column = FirstValueColumn + j;
        if (value.userType() == QMetaType::Bool)
            sheet.writeNumber(row, column, value.toBool() ? 1 : 0, centredInteger);
        else
            writeValueCell(sheet, row, column, item.formatedValuesNoUnit.value(name));
    }
}

bool PLCExportHistoryToExcel::exportToFile(const QString& fileName)
{
    m_errorText.clear();
    m_endedByShutdown = false;
    std::fill(std::begin(m_longest), std::end(m_longest), 0);
    const int total = m_items.size();
    emit progressChanged(0, total);

    XlsxWorkbook workbook(fileName);
    if (!workbook.hasError()) {
        XlsxSheet& sheet = workbook.firstSheet();
        writeHeader(sheet);
        sheet.freezePanes(1, 0);

        // The window keeps painting (its progress bar with it) while user
        // input waits; the first row lets the bar show at once.
        EventLoopPacer pacer(PaceMs);
        for (int i = 0; i < total && !workbook.hasError() && !EventLoopWait::shutdownRequested(); ++i) {
            writeItem(sheet, i + 1, m_items.at(i));
            emit progressChanged(i + 1, total);
            if (i == 0)
                EventLoopWait::serveWaiting();
            else
                pacer.step();
        }

        // A bold header is wider than its character count; leave some room.
        for (const int column : kFittedColumns)
            sheet.setColumnWidth(column, m_longest[column] * 1.1 + 2);
    }

    // Saving builds the sheet's XML and compresses it, which grows with the
    // rows: it runs on a thread of its own while this one keeps the window
    // painting, the bar at its end. That thread has the workbook to itself
    // until it has ended.
    bool written = false;
    if (!EventLoopWait::shutdownRequested())
        EventLoopWait::runElsewhere([&workbook, &written] { written = workbook.write(); });
    if (EventLoopWait::shutdownRequested()) {
        // The program is closing: the file of that name stays as it was, the
        // one built goes with the workbook.
        m_endedByShutdown = true;
        logger()->info(QStringLiteral("The history export to \"%1\" was ended by the shutdown; nothing was saved."),
                       QDir::toNativeSeparators(fileName));
        return false;
    }
    if (!written || !workbook.putInPlace()) {
        logger()->error(QStringLiteral("The history export to \"%1\" failed: %2"), QDir::toNativeSeparators(fileName),
                        workbook.errorText());
        m_errorText = tr("Chyba při práci s aplikací Microsoft Excel.");
        return false;
    }
    logger()->info(QStringLiteral("%1 history items exported to \"%2\"."), total,
                   QDir::toNativeSeparators(fileName));
    return true;
}
