#pragma once

// Reads printouts back with poppler-utils (pdfinfo, pdftotext, pdftoppm) and
// maps the printouts' window units (tenths of a millimetre inside the page
// margins) to PDF points.

#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace PdfReader {

struct Word
{
    int page = 0; // from 1
    QRectF box;   // points, origin top left
    QString text;
};

inline QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool done = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString info(const QString& path, const QString& key)
{
    const QString text = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    return re.match(text).captured(1).trimmed();
}

inline int pages(const QString& path)
{
    return info(path, QStringLiteral("Pages")).toInt();
}

// Text of one page (from 1), or of all pages for 0, laid out.
inline QString text(const QString& path, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << path << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

inline QList<Word> words(const QString& path)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QList<Word> result;
    const QRegularExpression re(QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                               "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    int page = 0;
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        Word w;
        w.page = page;
        w.box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        w.text = m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&"));
        result.append(w);
    }
    return result;
}

inline QList<Word> find(const QList<Word>& all, const QString& text)
{
    QList<Word> found;
    for (const Word& w : all)
        if (w.text == text)
            found.append(w);
    return found;
}

// The page rendered at `dpi`.
inline QImage render(const QString& path, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// Window units (0.1 mm from the page area's top left) in points.
inline double xPoints(double units)
{
    return (20 + units / 10) / 25.4 * 72;
}
inline double yPoints(double units)
{
    return (5 + units / 10) / 25.4 * 72;
}

// Every word of a printout with its page and box (points, two decimals), one
// line each, in the order of the file: what two printouts of the same data
// must share. The footer's print date and time and the program's version
// (the word after "verze") are masked, their boxes left out; words wholly
// inside `skip` (window units of the first page, e.g. the company header)
// are left out.
inline QStringList layoutLines(const QString& path, const QRect& skip = QRect())
{
    const QRectF skipPoints = skip.isNull()
                                  ? QRectF()
                                  : QRectF(QPointF(xPoints(skip.left()), yPoints(skip.top())),
                                           QPointF(xPoints(skip.right() + 1), yPoints(skip.bottom() + 1)));
    const double footerTop = yPoints(2820); // the footer rule
    const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QStringList lines;
    bool afterVersionWord = false;
    for (const Word& w : words(path)) {
        if (!skipPoints.isNull() && skipPoints.contains(w.box))
            continue;
        QString masked;
        if (w.box.top() > footerTop) {
            if (afterVersionWord)
                masked = QStringLiteral("<version>");
            else if (date.match(w.text).hasMatch())
                masked = QStringLiteral("<date>");
            else if (time.match(w.text).hasMatch())
                masked = QStringLiteral("<time>");
            afterVersionWord = w.text == QLatin1String("verze");
        } else {
            afterVersionWord = false;
        }
        if (!masked.isEmpty())
            lines << QStringLiteral("%1 %2").arg(w.page).arg(masked);
        else
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(w.page)
                         .arg(w.box.left(), 0, 'f', 2)
                         .arg(w.box.top(), 0, 'f', 2)
                         .arg(w.box.right(), 0, 'f', 2)
                         .arg(w.box.bottom(), 0, 'f', 2)
                         .arg(w.text);
    }
    return lines;
}

// A print-dialog answer: PDF into `path` on the given paper.
inline std::function<void(QPrinter*)> toPdf(const QString& path, QPageSize::PageSizeId paper = QPageSize::A4)
{
    return [path, paper](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        printer->setPageSize(QPageSize(paper));
    };
}

} // namespace PdfReader
