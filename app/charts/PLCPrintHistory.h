#pragma once

#include "PLCPrint.h"

#include <QImage>
#include <QList>
#include <QPointer>

class EventLoopPacer;
class PLCHistoryList;
class PLCPrintHistoryEvent;
class QProgressBar;

// Chosen event and alarm history items as a landscape table, one row per
// item in the order added: time, a begin/end and alarm icon, the event text,
// and the item's values as "name: value;" pairs that wrap within their
// column. A progress bar on the main window's status bar follows the work
// while print() runs.
//
// The printed texts, the layout and both passes grow with the items; all are
// made after the print dialog's answer (a cancelled dialog makes none), and
// print() serves events between rows (user input excluded), so the window
// keeps painting. It works only on its own copies (addEvent() copies an
// item, begin() the frame's texts), so a history, controller or tab that
// goes meanwhile changes nothing of the printout. A shutdown
// (EventLoopWait) or a close of the main window meanwhile ends the print at
// the next row: the job is aborted, a PDF file begun is removed, the log
// says why, and print() returns false without a message.
//
// A pair wider than its column takes a line of its own and is cut at the
// column's edge; a row taller than a page starts a fresh page once and is
// cut at the page's end.
class PLCPrintHistory : public PLCPrint
{
    Q_OBJECT

public:
    PLCPrintHistory(PLCDb* controller, PLCHistoryList* historyList);
    ~PLCPrintHistory() override;

    // Appends a copy of the item at that row of the history list; false for
    // a row outside the list. Its printed texts are made by print(), once
    // the print dialog has been answered.
    bool addEvent(int row);
    bool print();
    // Whether the last print() was ended by a shutdown or a close of the
    // main window.
    bool endedByShutdown() const { return m_endedByShutdown; }

    // The whole printout of the history view's selection: the items at these
    // rows of the list, in this order.
    static bool printRows(PLCDb* controller, PLCHistoryList* historyList, const QList<int>& rows);

    const QList<PLCPrintHistoryEvent*>& events() const { return m_events; }
    int historyLineHeight() const { return m_historyLineHeight; }
    int valueLineHeight() const { return m_valueLineHeight; }
    QRect valuesRect() const { return m_valuesRect; }
    // The progress bar while print() runs, else null.
    QProgressBar* progressBar() const;

protected:
    // Notes a close of the main window while print() runs.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadResources();
    // The event's time text and value pairs, from its copy of the item.
    static void makeTexts(PLCPrintHistoryEvent* event);
    void layout();
    // Sets the event's line breaks for pairs within `width`; returns the
    // number of lines.
    int wrapValues(PLCPrintHistoryEvent* event, int width);
    void pass(bool painting);
    void landscapeStart();
    // Draws the event at y and returns the next row's position.
    int drawEvent(const PLCPrintHistoryEvent* event, int y);
    const QImage& iconOf(const PLCPrintHistoryEvent* event) const;
    // One unit of work done: the bar moves and, now and then, waiting events
    // are served.
    void step();
    // The program is closing: the work stops at the next row.
    bool stopped() const;

    QRect m_timeRect;
    QRect m_iconRect;
    QRect m_eventRect;
    QRect m_valuesRect;
    QImage m_begEvent;
    QImage m_endEvent;
    QImage m_begEventAlarm;
    QImage m_endEventAlarm;
    int m_iconSize = 0;
    QFont m_mainFont;
    int m_historyLineHeight = 0;
    QFont m_nameFont;
    QFont m_pairFont;
    int m_valueLineHeight = 0;
    QPointer<QProgressBar> m_progressBar;
    QPointer<PLCHistoryList> m_historyList;
    QList<PLCPrintHistoryEvent*> m_events;
    EventLoopPacer* m_pacer = nullptr; // while print() runs
    bool m_windowClosing = false;
    bool m_endedByShutdown = false;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
