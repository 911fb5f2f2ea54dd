#pragma once

#include "PLCHistoryItem.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <log4qt/classlogger.h>

class PLCHistoryList;
class XlsxSheet;

// Writes chosen items of an event and alarm history into a new Excel workbook:
// a bold, frozen header row, then one row per item (signature, time, start or
// end, alarm, event text and one column per history value).
//
// The constructor and addItem() copy the list's columns and its controller's
// locale, and addItem() the item itself, so the export does not depend on the
// list any more: the list may change or go away while the export processes
// events. The caller owns what the user sees: it follows progressChanged()
// with its progress bar and shows errorText() when exportToFile() fails.
class PLCExportHistoryToExcel : public QObject
{
    Q_OBJECT

public:
    explicit PLCExportHistoryToExcel(PLCHistoryList* historyList);
    ~PLCExportHistoryToExcel() override;

    // Appends the item at `index` of the history list's items to the export.
    void addItem(int index);
    int itemCount() const { return m_items.size(); }

    // Writes the workbook to `fileName`. An existing file is replaced only by
    // a complete workbook. Events (no user input) are served while the rows
    // are written and while the workbook is saved, which runs on a thread of
    // its own. False with errorText() on failure; false with
    // endedByShutdown() when a shutdown (EventLoopWait::requestShutdown)
    // came first, which saves nothing and leaves the file of that name as it
    // was.
    bool exportToFile(const QString& fileName);
    QString errorText() const { return m_errorText; }
    bool endedByShutdown() const { return m_endedByShutdown; }

signals:
    // `done` of `total` rows written; first emitted with 0 before any row.
    void progressChanged(int done, int total);

private:
    // Copies the list's columns and its controller's locale.
    void takeListState();
    void writeHeader(XlsxSheet& sheet);
    void writeItem(XlsxSheet& sheet, int row, const PLCHistoryItem& item);
    void writeValueCell(XlsxSheet& sheet, int row, int column, const QString& text);
    void noteWidth(int column, const QString& text);

    QPointer<PLCHistoryList> m_historyList;
    QList<PLCHistoryItem> m_items;
    QStringList m_columns;
    QLocale m_locale;
    // Longest text written so far into the columns fitted to their contents.
    int m_longest[5] = {};
    QString m_errorText;
    bool m_endedByShutdown = false;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
