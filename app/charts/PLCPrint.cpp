/*
 * Runs a print job from the dialog to the finished output and draws the frame around each page.
 * begin() settles paper, texts and fonts before it starts the painter, and layoutHeader() then
 * measures the device block with that painter. m_painting decides whether the drawing methods draw
 * or do nothing, so a counting pass can run the same layout code and leave its result in
 * m_pageCount. A failed page break is remembered in m_failed, which finish() turns into a failed
 * job; failures there end in failJob() and abortJob().
 */
#include "PLCPrint.h"

#include "AppLocations.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "Prompts.h"

#include <QAbstractPrintDialog>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPageLayout>
#include <QPageSize>
#include <QTextCodec>

namespace {

QWidget* messageParent()
{
    MainWindowApi* window = mainWindowApi();
    return window ? window->mainWidget() : nullptr;
}

// Alignment flags of the frame: left and top, right and top, centred.
constexpr int LeftTop = Qt::AlignLeft | Qt::AlignTop;     // 33
constexpr int RightTop = Qt::AlignRight | Qt::AlignTop;   // 34
constexpr int Centred = Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter; // 164

} // namespace

PLCPrint::PLCPrint(Enums::ClassTypes dataType, PLCDb* controller)
    : m_dataType(dataType)
    , m_controller(controller)
{
}

// This catches a return between begin() and finish(); after finish() the painter is inactive and
// nothing is left to abort.
PLCPrint::~PLCPrint()
{
    // A job left running by an early return is no printout.
    if (m_painter.isActive())
        abortJob();
}

QString PLCPrint::dataTypeName() const
{
    switch (m_dataType) {
    case Enums::ClassParams:
        return tr("Parametry");
    case Enums::ClassState:
        return tr("Stavy");
    case Enums::ClassRegul:
        return tr("Regulace");
    case Enums::ClassMonitor:
        return tr("Monitorování");
    case Enums::ClassHistory:
        return tr("Historie");
    default:
        return QString();
    }
}

QString PLCPrint::headerLabel(int line) const
{
    switch (line) {
    case 0:
        return tr("Typ zařízení:");
    case 1:
        return tr("Výrobní číslo:");
    case 2:
        return tr("Verze SW:");
    case 3:
        return tr("Typ dat:");
    default:
        return QString();
    }
}

// The controller is held by a QPointer, so one that is gone gives empty values and the frame can
// still be printed.
QString PLCPrint::headerValue(int line) const
{
    switch (line) {
    case 0:
        return m_controller ? m_controller->name() : QString();
    case 1:
        return m_controller ? m_controller->serialNumber() : QString();
    case 2:
        return m_controller ? m_controller->softwareVersion() : QString();
    case 3:
        return dataTypeName();
    default:
        return QString();
    }
}

bool PLCPrint::begin()
{
    // A4 before the dialog: a printer defaulting to Letter would otherwise be
    // refused below unless the user changed the paper.
    m_printer.setPageSize(QPageSize(QPageSize::A4));
    m_printer.setPageOrientation(QPageLayout::Portrait);
    // Print to file stays offered: without a print queue it is the way to a
    // printout (PDF).
    const int options = QAbstractPrintDialog::PrintToFile;
    if (!Prompts::printDialog(&m_printer, nullptr, options))
        return false;

    m_painting = true;
    // The output format and file chosen in the dialog are kept.
    m_printer.setPageOrientation(QPageLayout::Portrait);
    // The full sheet is measured, not the printable area, and portrait is set again above because
    // landscape would swap the sides. Rounding lets small deviations pass, such as 209.6 x 297.3
    // mm, while Letter comes out as 216 x 279 and is refused.
    const QSizeF paper = m_printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    if (qRound(paper.width()) != 210 || qRound(paper.height()) != 297) {
        logger()->warn("Printing refused on paper of %1 x %2 mm.", paper.width(), paper.height());
        Prompts::critical(messageParent(), tr("Tisk"), tr("Lze tisknout pouze na formát A4."));
        return false;
    }
    m_printer.setPageMargins(QMarginsF(m_leftMargin, m_topMargin, m_rightMargin, m_bottomMargin),
                             QPageLayout::Millimeter);
    // Millimetres become tenths: 2100 - (10 + 20) * 10 = 1800 wide and 2970 - (10 + 5) * 10 = 2820
    // high.
    m_pageWidth = int(2100 - (m_rightMargin + m_leftMargin) * 10);
    m_pageHeight = int(2970 - (m_bottomMargin + m_topMargin) * 10);
    m_resolution = m_printer.resolution();
    takeFrameTexts();

    // The header comes first because it sets fonts and line height, which prepareJob() can then
    // use.
    if (!loadHeader() || !prepareJob())
        return false;

    if (!m_painter.begin(&m_printer)) {
        logger()->error("The print job cannot start (output \"%1\").", m_printer.outputFileName());
        Prompts::critical(messageParent(), tr("Tisk"), tr("Chyba při zahájení tisku."));
        return false;
    }
    // Set only once the painter runs, so that abortJob() never removes a file on behalf of a job
    // that did not start.
    m_jobStarted = true;
    // Maps the page in tenths of a millimetre onto the printer's pixels, so the layout does not
    // depend on the resolution.
    m_painter.setWindow(0, 0, m_pageWidth, m_pageHeight);
    m_painter.setViewport(0, 0, m_printer.width(), m_printer.height());
    m_painter.setPen(m_pen);
    // Has to follow the window mapping, since the widths are measured through the painter.
    layoutHeader();
    m_painter.setFont(m_labelFont);
    // Taken once, so that all pages carry the same time.
    m_printDate = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return true;
}

bool PLCPrint::loadHeader()
{
    QFile file(AppLocations::companyHeaderFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logger()->error("The company header \"%1\" cannot be read: %2", file.fileName(), file.errorString());
        Prompts::critical(messageParent(), tr("Tisk"),
                          tr("Chybí soubor 'CompanyHeader.html' pro tisk firemních údajů."));
        return false;
    }
    const QByteArray html = file.readAll();
    // A header with a charset of its own (an older header in windows-1250)
    // says so in its meta element; UTF-8 otherwise.
    QTextCodec* codec = QTextCodec::codecForHtml(html, QTextCodec::codecForName("UTF-8"));

    m_valueFont = QFont(QStringLiteral("Arial"));
    // A pixel size counts in window units once the painter maps them, so the letters are 4.5 mm
    // high on any printer; a point size would depend on the resolution.
    m_valueFont.setPixelSize(45);
    m_valueFont.setBold(true);
    m_labelFont = QFont(QStringLiteral("Arial"));
    m_labelFont.setPixelSize(45);
    // Width 0 makes a cosmetic pen: one device pixel wide whatever the mapping.
    m_pen = QPen(QBrush(Qt::black), 0, Qt::SolidLine);
    m_rulePen = QPen(QBrush(Qt::black), 0, Qt::SolidLine);

    m_lineGap = 5;
    m_columnGap = 20;
    m_lineHeight = QFontMetrics(m_labelFont, &m_printer).height() + m_lineGap;
    m_headerHeight = 4 * m_lineHeight;

    m_headerDocument.setDefaultFont(m_labelFont);
    m_headerDocument.setHtml(codec->toUnicode(html));
    return true;
}

void PLCPrint::takeFrameTexts()
{
    for (int line = 0; line < 4; ++line) {
        m_labels[line] = headerLabel(line);
        m_values[line] = headerValue(line);
    }
    m_versionText = tr("Kelmaris verze %1").arg(QCoreApplication::applicationVersion());
    // The placeholders stay in the text; drawPageFooter() fills them in for each page.
    m_pageOfText = tr("str. %1 z %2");
}

QString PLCPrint::jobName() const
{
    const QString file = m_printer.outputFileName();
    return file.isEmpty() ? m_printer.printerName() : QDir::toNativeSeparators(file);
}

// Lays the block out from the right edge of the page. With values 600 wide and labels 300 wide on
// a page of 1800, the values start at 1200, the labels at 1200 - 20 - 300 = 880, and the company
// header gets the remaining 830.
void PLCPrint::layoutHeader()
{
    // A very long device name would push the block past the page's left
    // edge: it is shortened to a fixed share of the width.
    const QFontMetrics valueMetrics(m_valueFont, &m_printer);
    m_deviceName = m_values[0];
    if (textWidth(m_valueFont, m_deviceName) > MaxDeviceNameWidth) {
        // Elided by the printer's metrics, then trimmed until the painter
        // agrees.
        m_deviceName = valueMetrics.elidedText(m_deviceName, Qt::ElideRight, MaxDeviceNameWidth);
        // Removes the character before the ellipsis, so "Boiler…" becomes "Boile…". Each round
        // shortens the text by one and the loop stops at a single character, so it ends even if
        // that is still too wide.
        while (m_deviceName.size() > 1 && textWidth(m_valueFont, m_deviceName) > MaxDeviceNameWidth)
            m_deviceName.remove(m_deviceName.size() - 2, 1);
    }
    int labelWidth = 0;
    int valueWidth = 0;
    for (int line = 0; line < 4; ++line) {
        labelWidth = qMax(labelWidth, textWidth(m_labelFont, m_labels[line]));
        valueWidth = qMax(valueWidth, textWidth(m_valueFont, line == 0 ? m_deviceName : m_values[line]));
    }
    m_valueRect = QRect(m_pageWidth - valueWidth, 0, valueWidth, m_lineHeight);
    m_labelRect = QRect(m_pageWidth - valueWidth - m_columnGap - labelWidth, 0, labelWidth, m_lineHeight);
    // Wide labels and values could leave less than nothing here; the header's width then stays 0.
    m_headerRect = QRect(0, 0, qMax(0, m_labelRect.left() - 50), 4 * m_lineHeight);
    // One pixel of the header's HTML is one window unit (0.1 mm); unstyled
    // text takes the label font.
    m_headerDocument.setTextWidth(m_headerRect.width());
    // textWidth() leaves its font on the painter, here the bold value font.
    m_painter.setFont(m_labelFont);
}

int PLCPrint::textWidth(const QFont& font, const QString& text)
{
    if (!m_painter.isActive())
        return QFontMetrics(font, &m_printer).horizontalAdvance(text);
    m_painter.setFont(font);
    // An empty rectangle with no wrapping flag gives the full extent of the text on one line.
    return m_painter.boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text).width();
}

void PLCPrint::drawPageHeader()
{
    if (m_painting) {
        // The document changes the painter's state while it draws, so that state is kept apart.
        // The drawing is clipped to the rectangle: a company header taller than the four lines is
        // cut off.
        m_painter.save();
        m_headerDocument.drawContents(&m_painter, m_headerRect);
        m_painter.restore();
        m_painter.setPen(m_pen);
        for (int line = 0; line < 4; ++line) {
            const int top = line * m_lineHeight;
            m_painter.setFont(m_labelFont);
            m_painter.drawText(m_labelRect.translated(0, top - m_labelRect.top()), RightTop, m_labels[line]);
            m_painter.setFont(m_valueFont);
            m_painter.drawText(m_valueRect.translated(0, top - m_valueRect.top()), LeftTop,
                               line == 0 ? m_deviceName : m_values[line]);
        }
        drawHLine(m_rulePen, m_headerHeight, 0, m_pageWidth);
    }
    // Done in the counting pass too, so that both passes start measuring their content with the
    // same font.
    m_painter.setPen(m_pen);
    m_painter.setFont(m_labelFont);
}

// Draws with the font that is set, so it follows drawPageHeader(), which leaves the label font.
// The rule lies at the page height and the text starts 10 units below it, in the bottom margin;
// content therefore ends at m_pageHeight.
void PLCPrint::drawPageFooter()
{
    if (!m_painting)
        return;
    drawHLine(m_rulePen, m_pageHeight, 0, m_pageWidth);
    const QRect rect(0, m_pageHeight + 10, m_pageWidth, m_lineHeight);
    m_painter.drawText(rect, LeftTop, m_versionText);
    m_painter.drawText(rect, Centred, m_printDate);
    // The total comes from the counting pass; without one before it, this would show 1.
    m_painter.drawText(rect, RightTop, m_pageOfText.arg(m_currentPage).arg(m_pageCount));
}

// The painting pass resets only the current page and keeps the count found before. Its first page
// is already open since the painter started, so no new page is requested.
void PLCPrint::startPass(bool painting)
{
    m_painting = painting;
    if (painting)
        m_currentPage = 1;
    else
        m_pageCount = 1;
    drawPageHeader();
    drawPageFooter();
}

// A painted break leaves the label font and the rule pen on the painter, while a counted one
// leaves both as they were. Content sets its own font after a break, so that both passes measure
// alike.
bool PLCPrint::breakPage()
{
    if (!m_painting) {
        ++m_pageCount;
        return true;
    }
    // After one failure no further page is requested from the printer.
    if (m_failed)
        return false;
    if (!m_printer.newPage()) {
        logger()->error("The printer cannot start page %1.", m_currentPage + 1);
        m_failed = true;
        return false;
    }
    ++m_currentPage;
    drawPageHeader();
    drawPageFooter();
    return true;
}

bool PLCPrint::finish()
{
    bool ok = !m_failed && m_painter.isActive();
    // Ending the painter completes the output, so the printer's state and the file's size are
    // checked only afterwards.
    if (m_painter.isActive() && !m_painter.end())
        ok = false;
    const QPrinter::PrinterState state = m_printer.printerState();
    if (state == QPrinter::Error || state == QPrinter::Aborted)
        ok = false;
    const QString file = m_printer.outputFileName();
    // A PDF file that stayed empty was not written.
    if (ok && m_printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty() && QFileInfo(file).isFile()
        && QFileInfo(file).size() <= 0)
        ok = false;
    if (!ok)
        failJob();
    m_jobStarted = false;
    return ok;
}

// Can be called whether or not the painter runs. The painter ends before the printer aborts, as it
// is still drawing on it.
void PLCPrint::abortJob()
{
    if (m_painter.isActive())
        m_painter.end();
    m_printer.abort();
    // Qt's PDF output keeps what was written before the abort. Only a plain
    // file the job wrote goes, never a device or a pipe.
    const QFileInfo output(m_printer.outputFileName());
    // The file goes only if this job began it; a file that was there before a refused printout is
    // kept.
    if (m_jobStarted && m_printer.outputFormat() == QPrinter::PdfFormat && !output.filePath().isEmpty()
        && output.isFile() && !output.isSymLink())
        QFile::remove(output.filePath());
    m_jobStarted = false;
}

void PLCPrint::failJob()
{
    logger()->error("The print job failed (output \"%1\").", m_printer.outputFileName());
    abortJob();
    // Shown last, when the job has ended and its partial file has been dealt with.
    Prompts::critical(messageParent(), tr("Tisk"), tr("Tisk se nezdařil."));
}

// These are the printer's metrics, which can differ slightly from what textWidth() measures
// through the painter.
QFontMetrics PLCPrint::fontMetrics(const QFont& font)
{
    if (m_painter.isActive())
        m_painter.setFont(font);
    return QFontMetrics(font, &m_printer);
}

QRect PLCPrint::boundingRect(const QRect& rect, int flags, const QString& text)
{
    // Measures without drawing, so it does not look at m_painting; it needs an active painter.
    return m_painter.boundingRect(rect, flags, text);
}

void PLCPrint::drawVLine(const QPen& pen, int x, int y1, int y2)
{
    if (!m_painting)
        return;
    // The pen stays set afterwards, so text drawn next takes its colour.
    m_painter.setPen(pen);
    m_painter.drawLine(x, y1, x, y2);
}

void PLCPrint::drawHLine(const QPen& pen, int y, int x1, int x2)
{
    if (!m_painting)
        return;
    m_painter.setPen(pen);
    m_painter.drawLine(x1, y, x2, y);
}

// Uses the font and pen last set on the painter; the caller sets them before.
void PLCPrint::drawText(const QRect& rect, int flags, const QString& text)
{
    if (m_painting)
        m_painter.drawText(rect, flags, text);
}

void PLCPrint::drawImage(const QRect& rect, const QImage& image)
{
    if (m_painting)
        m_painter.drawImage(rect, image);
}
