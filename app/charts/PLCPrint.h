#pragma once

#include "Enums.h"

#include <QFont>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPrinter>
#include <QRect>
#include <QString>
#include <QTextDocument>

#include <log4qt/classlogger.h>

class PLCDb;
class QImage;

// The base of every printout: the printer and its painter, the print dialog,
// the A4 check, a page of 1800 x 2820 window units (tenths of a millimetre)
// inside margins of 20, 5, 10 and 10 mm, and the frame every page shares:
// the company header ("CompanyHeader.html" of the data directory) beside a
// four-line device block, a rule, and a footer with the program's version,
// the print date and "str. k z N".
//
// A printout lives on the stack of the slot that prints and is used once:
//   if (!begin()) return false;   // dialog, paper, header, prepareJob(), painter
//   for each pass (counting, then painting):
//       startPass(painting);      // header and footer of the first page
//       ... content, breakPage() where a page is full ...
//   return finish();              // ends the job; false after any failure
// Both passes run the same layout code, so the counting pass finds the page
// count that the footers of the painting pass show. The counting pass draws
// nothing.
//
// The frame's texts (the device block, the footer's) are taken once the
// dialog is answered, so a controller that goes or changes while a printout
// serves events changes nothing of it.
//
// Everything that can fail for want of a file or an image is done before the
// painter starts, so a refused printout never leaves an empty job; a failure
// after that (a page that cannot be started, a job the printer did not finish)
// ends in "Tisk se nezdařil." and removes a PDF file begun.
class PLCPrint : public QObject
{
    Q_OBJECT

public:
    ~PLCPrint() override;

    // Dialog, paper check, margins, company header and the subclass's
    // preparation, then the painter; false (after its message; none for a
    // cancelled dialog) when the printout cannot start.
    bool begin();

    QString dataTypeName() const;
    // The device block's texts of line 0 to 3; other lines give an empty text.
    QString headerLabel(int line) const;
    QString headerValue(int line) const;

    // Read by the tests: the layout in window units.
    int headerHeight() const { return m_headerHeight; }
    int lineHeight() const { return m_lineHeight; }
    int pageCount() const { return m_pageCount; }
    int resolution() const { return m_resolution; }
    QRect headerRect() const { return m_headerRect; }
    QRect labelRect() const { return m_labelRect; }
    QRect valueRect() const { return m_valueRect; }
    QPrinter* printer() { return &m_printer; }

    static constexpr int PageWidth = 1800;
    static constexpr int PageHeight = 2820;
    // A device name wider than this is elided in the device block.
    static constexpr int MaxDeviceNameWidth = 900;

protected:
    PLCPrint(Enums::ClassTypes dataType, PLCDb* controller);

    // Runs after the header is laid out and before the painter starts: the
    // place for work that may fail without leaving a job behind. False ends
    // begin() (the override shows its own message).
    virtual bool prepareJob() { return true; }

    // Reads the company header and sets up the frame's fonts, pens and line
    // height; false (after its message) without the header file. The device
    // block is laid out by layoutHeader() once the painter runs, measured as
    // the painter draws.
    bool loadHeader();
    void layoutHeader();
    void drawPageHeader();
    void drawPageFooter();

    // A pass: the painting flag, the page numbers, the first page's frame.
    void startPass(bool painting);
    // Ends the page: in the counting pass one page more, in the painting
    // pass a new page with its frame. False when the printer cannot start
    // the page; the printout then fails in finish().
    bool breakPage();
    // Ends the job; false (after "Tisk se nezdařil.") when the painter or
    // the printer failed anywhere, and a PDF file begun is removed.
    bool finish();
    // Ends the job without a result and removes a PDF file begun.
    void abortJob();
    bool failed() const { return m_failed; }

    // Sets the font on the painter and returns its metrics on the printer.
    QFontMetrics fontMetrics(const QFont& font);
    // The width of a one-line text in that font as the painter draws it on
    // the page (the font is left set on the painter).
    int textWidth(const QFont& font, const QString& text);
    // The bounding rectangle of a text in the current font (also in the
    // counting pass).
    QRect boundingRect(const QRect& rect, int flags, const QString& text);
    // These draw only in the painting pass.
    void drawVLine(const QPen& pen, int x, int y1, int y2);
    void drawHLine(const QPen& pen, int y, int x1, int x2);
    void drawText(const QRect& rect, int flags, const QString& text);
    void drawImage(const QRect& rect, const QImage& image);

    QPrinter m_printer{QPrinter::ScreenResolution};
    QPainter m_painter;
    double m_leftMargin = 20;
    double m_rightMargin = 10;
    double m_topMargin = 5;
    double m_bottomMargin = 10;
    int m_pageWidth = PageWidth;
    int m_pageHeight = PageHeight;
    int m_resolution = 0;
    QFont m_valueFont;
    QFont m_labelFont;
    QPen m_pen;
    QPen m_rulePen;
    int m_pageCount = 1;
    int m_currentPage = 1;
    int m_headerHeight = 0;
    QRect m_labelRect;
    QRect m_valueRect;
    QRect m_headerRect;
    QTextDocument m_headerDocument;
    QString m_printDate;
    int m_dataType;
    int m_lineHeight = 0;
    int m_lineGap = 5;
    int m_columnGap = 20;
    bool m_painting = true;
    QPointer<PLCDb> m_controller;

    // The job as the log names it: the output file, else the printer.
    QString jobName() const;

private:
    void failJob();
    void takeFrameTexts();

    // The device block's lines and the footer's texts as begin() found them.
    QString m_labels[4];
    QString m_values[4];
    QString m_versionText;
    QString m_pageOfText; // "str. %1 z %2"
    QString m_deviceName; // elided to MaxDeviceNameWidth
    bool m_failed = false;
    bool m_jobStarted = false;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
