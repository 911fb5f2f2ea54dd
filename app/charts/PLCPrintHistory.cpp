/*
 * Prints copied history items as a ruled landscape table. addEvent() collects the copies, and
 * print() then makes their texts, measures row heights in layout() and runs pass() twice, first to
 * count pages and then to paint. Both passes use the heights stored by layout(), so their page
 * breaks agree. Events are served inside step(), so the loops ask stopped() right after it, and a
 * stop leads to abortJob() instead of finish(). Measuring and drawing must keep the same fonts,
 * widths and margins, or texts wrap differently from the space reserved for them.
 */
#include "PLCPrintHistory.h"

#include "EventLoopPacer.h"
#include "EventLoopWait.h"
#include "Helpers.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCHistoryList.h"
#include "PLCPrintHistoryEvent.h"

#include <QEvent>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

namespace {

constexpr int LeftTop = Qt::AlignLeft | Qt::AlignTop;                                  // 33
constexpr int LeftTopWrap = LeftTop | Qt::TextWordWrap;                                // 4129
constexpr int LeftMiddleWrap = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;    // 4225
constexpr int CentredMiddleWrap = LeftMiddleWrap | Qt::AlignHCenter;                   // 4229

// How long the work runs between two turns of the event loop.
constexpr int PaceMs = 20;

} // namespace

PLCPrintHistory::PLCPrintHistory(PLCDb* controller, PLCHistoryList* historyList)
    : PLCPrint(Enums::ClassHistory, controller)
    , m_historyList(historyList)
{
}

PLCPrintHistory::~PLCPrintHistory()
{
    // The events have no parent object; this list owns them.
    qDeleteAll(m_events);
    delete m_progressBar;
}

QProgressBar* PLCPrintHistory::progressBar() const
{
    return m_progressBar;
}

bool PLCPrintHistory::addEvent(int row)
{
    if (!m_historyList || row < 0 || row >= m_historyList->itemCount())
        return false;
    // Only a copy here: the texts are made by print(), after its dialog and
    // while the window keeps painting.
    const PLCHistoryItem* item = m_historyList->items().at(row);
    // From here on the row no longer depends on the history list, which may go while events are
    // served.
    auto* event = new PLCPrintHistoryEvent;
    event->eventText = item->eventText;
    event->isActive = item->isActive;
    event->isAlarm = item->isAlarm;
    event->time = item->time;
    event->columns = m_historyList->columns();
    event->rawValues = item->values;
    event->formattedValues = item->formatedValues;
    m_events.append(event);
    return true;
}

void PLCPrintHistory::makeTexts(PLCPrintHistoryEvent* event)
{
    if (event->textsMade)
        return;
    // The controller's wall clock, carried as UTC: printed as it reads.
    event->timeText = event->time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // A column without a value is skipped in names, values and lineBreaks alike, so one index
    // serves the three lists.
    for (const QString& name : qAsConst(event->columns)) {
        const QVariant value = event->rawValues.value(name);
        if (!value.isValid())
            continue;
        // A true Bool becomes ": 1;", whatever its formatted text says; other types use the
        // formatted text.
        const QString text = value.type() == QVariant::Bool ? QString(value.toBool() ? QLatin1Char('1') : QLatin1Char('0'))
                                                            : event->formattedValues.value(name);
        event->names.append(name);
        event->values.append(QStringLiteral(": ") + text + QLatin1Char(';'));
        event->lineBreaks.append(0);
    }
    event->columns.clear();
    event->rawValues.clear();
    event->formattedValues.clear();
    event->textsMade = true;
}

bool PLCPrintHistory::printRows(PLCDb* controller, PLCHistoryList* historyList, const QList<int>& rows)
{
    PLCPrintHistory printout(controller, historyList);
    // A row outside the list is skipped, and the remaining ones still print.
    for (int row : rows)
        printout.addEvent(row);
    return printout.print();
}

bool PLCPrintHistory::print()
{
    m_endedByShutdown = false;
    if (!begin())
        return false;
    // After the dialog: the rest runs without the user.
    startWaitCursor();
    // Must come before layout(), which needs the fonts and both line heights.
    loadResources();

    m_progressBar = new QProgressBar;
    // Four steps per event: two loops in layout() and one in each pass, so 10 events give 40.
    m_progressBar->setMaximum(4 * m_events.size());
    m_progressBar->setFixedWidth(100);
    m_progressBar->setToolTip(tr("Probíhá tisk ..."));
    // Events served during the print may destroy the window; the pointer then turns null and the
    // filter is not removed from a dead object.
    QPointer<QMainWindow> window;
    if (MainWindowApi* api = mainWindowApi()) {
        window = api->mainWidget();
        api->statusBar()->addPermanentWidget(m_progressBar, 0);
    }
    // The window waits with its close until the print has ended (the pacer
    // counts as a wait); the print ends at once to let it go.
    m_windowClosing = false;
    if (window)
        window->installEventFilter(this);

    {
        EventLoopPacer pacer(PaceMs);
        m_pacer = &pacer;
        layout();
        if (!stopped()) {
            // Keeps painter changes of the counting pass away from the painting pass.
            m_painter.save();
            pass(false);
            m_painter.restore();
        }
        if (!stopped())
            pass(true);
        // Cleared before the pacer leaves its scope, so step() cannot reach a destroyed object.
        m_pacer = nullptr;
    }
    if (window)
        window->removeEventFilter(this);

    bool ok = false;
    if (stopped()) {
        m_endedByShutdown = true;
        abortJob();
        logger()->info(QStringLiteral("The history print to \"%1\" was ended by the shutdown; nothing was printed."),
                       jobName());
    } else {
        ok = finish();
    }
    // The guarded pointer turns null here, which progressBar() and the destructor rely on.
    delete m_progressBar;
    endWaitCursor();
    return ok;
}

bool PLCPrintHistory::eventFilter(QObject* watched, QEvent* event)
{
    // Only a flag is set; returning false lets the window handle its close event itself.
    if (event->type() == QEvent::Close && watched->isWidgetType())
        m_windowClosing = true;
    return false;
}

bool PLCPrintHistory::stopped() const
{
    return m_windowClosing || EventLoopWait::shutdownRequested();
}

void PLCPrintHistory::step()
{
    // The bar may have been destroyed together with the status bar while events were served.
    if (m_progressBar)
        m_progressBar->setValue(m_progressBar->value() + 1);
    if (m_pacer)
        m_pacer->step();
}

void PLCPrintHistory::loadResources()
{
    m_begEvent = QImage(QStringLiteral(":/Images/printBegEvent.png"));
    m_endEvent = QImage(QStringLiteral(":/Images/printEndEvent.png"));
    m_begEventAlarm = QImage(QStringLiteral(":/Images/printBegEventAlarm.png"));
    m_endEventAlarm = QImage(QStringLiteral(":/Images/printEndEventAlarm.png"));
    m_mainFont = QFont(QStringLiteral("Arial"));
    m_mainFont.setPixelSize(35);
    m_nameFont = QFont(QStringLiteral("Arial"));
    m_nameFont.setPixelSize(30);
    m_nameFont.setBold(true);
    m_pairFont = QFont(QStringLiteral("Arial"));
    m_pairFont.setPixelSize(30);
    m_historyLineHeight = QFontMetrics(m_mainFont).height() + 5;
    m_valueLineHeight = QFontMetrics(m_pairFont).height() + 5;
}

int PLCPrintHistory::wrapValues(PLCPrintHistoryEvent* event, int width)
{
    // Example with width 100, space 5 and pairs of 40, 50 and 30: the second ends at 95, the third
    // would end at 130, so lineBreaks becomes 0, 1, 0 and the result is 2. An event without pairs
    // still counts one line.
    const int space = textWidth(m_nameFont, QStringLiteral(" "));
    int lines = 1;
    int used = 0;
    // Also clears the breaks of an earlier print(), since the texts are made once and kept.
    event->lineBreaks.fill(0, event->names.size());
    for (int i = 0; i < event->names.size(); ++i) {
        const int pair = textWidth(m_nameFont, event->names.at(i)) + textWidth(m_pairFont, event->values.at(i));
        // The first pair on a line never breaks, which also keeps the index i - 1 valid.
        if (used > 0) {
            if (used + space + pair > width) {
                // The pair starts the next line; one wider than the column
                // stands alone there and the next pair breaks again.
                event->lineBreaks[i - 1] = 1;
                ++lines;
                used = 0;
            } else {
                used += space;
            }
        }
        used += pair;
    }
    return lines;
}

void PLCPrintHistory::layout()
{
    const int lh = m_historyLineHeight;
    // Two lines are the minimum, and heights from an earlier print() are overwritten.
    for (PLCPrintHistoryEvent* event : qAsConst(m_events))
        event->height = 2 * lh;
    m_iconSize = int(lh * 0.7);

    // Only the date is measured, so the time of day wraps to a second line.
    const int timeWidth = textWidth(m_mainFont, QStringLiteral("01.01.2012")) + 10;
    const int iconWidth = int(lh * 1.5);
    const int eventWidth = 10 + int(m_pageHeight * 0.2);
    // The table runs along the page height. With page height 2000, header 200, event 410, icon 60
    // and time 190, the values get 1100.
    const int valuesWidth = m_pageHeight - m_headerHeight - eventWidth - iconWidth - timeWidth - 40;

    for (PLCPrintHistoryEvent* event : qAsConst(m_events)) {
        step();
        if (stopped())
            return;
        makeTexts(event);
        // The 10 units match the inset of 5 that drawEvent() gives the pairs, leaving 5 at the far
        // side.
        const int lines = wrapValues(event, valuesWidth - 10);
        event->height = qMax(event->height, lines * m_valueLineHeight + 5);
    }

    m_timeRect = QRect(20, 0, timeWidth, 2 * lh + 5);
    // QRect::right() is left + width - 1, so neighbouring columns overlap by one unit and share a
    // rule.
    m_iconRect = QRect(m_timeRect.right(), 0, iconWidth, lh);
    m_eventRect = QRect(m_iconRect.right(), 0, eventWidth, lh);
    m_valuesRect = QRect(m_eventRect.right(), 0, valuesWidth, lh);

    // The event text must be measured in the font drawEvent() uses for it.
    m_painter.setFont(m_mainFont);
    for (PLCPrintHistoryEvent* event : qAsConst(m_events)) {
        step();
        if (stopped())
            return;
        event->height = qMax(event->height, m_timeRect.height());
        // The same width as eventCell in drawEvent(), so the wrapping agrees.
        const QRect cell(m_eventRect.left(), 0, m_eventRect.width() - 10, m_eventRect.height());
        event->height = qMax(event->height, boundingRect(cell, LeftTopWrap, event->eventText).height());
    }
}

void PLCPrintHistory::landscapeStart()
{
    m_timeRect.moveTop(0);
    m_iconRect.moveTop(0);
    m_eventRect.moveTop(0);
    m_valuesRect.moveTop(0);
    // x now runs up the page and y across it from the left. The transform accumulates, so callers
    // save the painter before and restore it before the next page.
    m_painter.translate(0, m_pageHeight);
    m_painter.rotate(270);
    drawHLine(m_rulePen, 0, 20, m_valuesRect.right());
    m_painter.setPen(m_pen);
}

void PLCPrintHistory::pass(bool painting)
{
    startPass(painting);
    m_painter.save();
    landscapeStart();
    int y = 0;
    for (const PLCPrintHistoryEvent* event : qAsConst(m_events)) {
        step();
        // Leaves the loop rather than the method, so that the closing restore() still matches its
        // save().
        if (stopped())
            break;
        // A row that does not fit starts a new page, unless it starts one
        // already (a row taller than the page is cut at its end).
        if (y > 0 && y + event->height > m_pageWidth) {
            // breakPage() needs the upright coordinates. The painter is saved again even when the
            // break fails, to keep the final restore() balanced.
            m_painter.restore();
            const bool ok = breakPage();
            m_painter.save();
            landscapeStart();
            y = 0;
            if (!ok)
                break;
        }
        y = drawEvent(event, y);
    }
    m_painter.restore();
}

const QImage& PLCPrintHistory::iconOf(const PLCPrintHistoryEvent* event) const
{
    if (event->isActive)
        return event->isAlarm ? m_begEventAlarm : m_begEvent;
    return event->isAlarm ? m_endEventAlarm : m_endEvent;
}

int PLCPrintHistory::drawEvent(const PLCPrintHistoryEvent* event, int y)
{
    // Only a row taller than the page is shortened here, as pass() has already moved the others to
    // a new page.
    const int height = qMin(event->height, m_pageWidth - y);
    // The counting pass advances by the same amount as the painting pass, without drawing.
    if (!m_painting)
        return y + height;

    m_timeRect.moveTop(y);
    m_iconRect.moveTop(y);
    m_eventRect.moveTop(y);
    m_valuesRect.moveTop(y);
    m_painter.save();
    // The bottom rule at y + height belongs to the row.
    m_painter.setClipRect(QRect(0, y, m_pageHeight, height + 1));

    drawVLine(m_rulePen, 20, y, y + height);
    m_painter.setPen(m_pen);
    m_painter.setFont(m_mainFont);

    const QRect timeCell(m_timeRect.left(), y, m_timeRect.width() - 10, height);
    // The rectangle around the wrapped text is already centred vertically in the cell; the shift
    // keeps it off the rule.
    drawText(boundingRect(timeCell, LeftMiddleWrap, event->timeText).translated(5, 0), CentredMiddleWrap,
             event->timeText);

    drawVLine(m_rulePen, m_iconRect.left(), y, y + height);
    const QRect iconCell(m_iconRect.left(), y, m_iconRect.width(), height);
    QRect icon(0, 0, m_iconSize, m_iconSize);
    icon.moveCenter(iconCell.center());
    drawImage(icon, iconOf(event));

    drawVLine(m_rulePen, m_eventRect.left(), y, y + height);
    m_painter.setPen(m_pen);
    m_painter.setFont(m_mainFont);
    const QRect eventCell(m_eventRect.left(), y, m_eventRect.width() - 10, height);
    drawText(boundingRect(eventCell, LeftMiddleWrap, event->eventText).translated(5, 0), LeftMiddleWrap,
             event->eventText);

    // The pairs, cut at the column's edge.
    m_painter.save();
    // Intersecting narrows the row's clip instead of replacing it.
    m_painter.setClipRect(QRect(m_valuesRect.left(), y, m_valuesRect.width(), height), Qt::IntersectClip);
    const int space = textWidth(m_nameFont, QStringLiteral(" "));
    const int big = 2 * m_pageHeight; // texts are never wrapped here
    int line = 0;
    int x = 0;
    for (int i = 0; i < event->names.size(); ++i) {
        // Lines below the end of a cut row are not drawn.
        if (5 + (line + 1) * m_valueLineHeight > height)
            break;
        const int top = y + 5 + line * m_valueLineHeight;
        const int left = m_valuesRect.left() + x + 5;
        // Same fonts and texts as in wrapValues(), so the pairs end where the breaks were
        // computed.
        const int nameWidth = textWidth(m_nameFont, event->names.at(i));
        const int valueWidth = textWidth(m_pairFont, event->values.at(i));
        m_painter.setFont(m_nameFont);
        drawText(QRect(left, top, big, m_valueLineHeight), LeftTop, event->names.at(i));
        m_painter.setFont(m_pairFont);
        drawText(QRect(left + nameWidth, top, big, m_valueLineHeight), LeftTop, event->values.at(i));
        // The break mark belongs to the pair just drawn: the next one starts at x = 0 one line
        // lower.
        if (event->lineBreaks.value(i)) {
            ++line;
            x = 0;
        } else {
            x += nameWidth + valueWidth + space;
        }
    }
    // Must precede the bottom rule, which lies just outside the clip of the pairs.
    m_painter.restore();

    drawVLine(m_rulePen, m_valuesRect.left(), y, y + height);
    drawVLine(m_rulePen, m_valuesRect.right(), y, y + height);
    // This rule is also the top of the next row; the first row on a page gets its top rule from
    // landscapeStart().
    drawHLine(m_rulePen, y + height, 20, m_valuesRect.right());
    m_painter.restore();
    m_painter.setPen(m_pen);
    m_painter.setFont(m_mainFont);
    return y + height;
}
