#pragma once

#include "PLCPrint.h"

#include <QList>
#include <QRect>

class PLCStrParam;
class PLCStrState;

// The parameters or the states marked for printing as a table "Kód",
// "Název", "Hodnota", sorted by code without regard to case, on the shared
// page frame. Passwords among the parameters print as "*" of their length.
//
// Columns keep at least MinColumnWidth; texts too wide for their column wrap,
// and a row starts a new page when its whole height does not fit. A row
// taller than a page starts a fresh page once and is cut at the page's end.
class PLCPrintContent : public PLCPrint
{
    Q_OBJECT

public:
    PLCPrintContent(PLCDb* controller, const QList<PLCStrParam*>& params);
    PLCPrintContent(PLCDb* controller, const QList<PLCStrState*>& states);

    bool print();

    // The rows in the order printed (after prepare()).
    const QList<PLCStrState*>& rows() const { return m_rows; }
    QRect codeRect() const { return m_codeRect; }
    QRect nameRect() const { return m_nameRect; }
    QRect valueRect() const { return m_valueRect; }

    static constexpr int MinColumnWidth = 300;

private:
    void prepare();
    void pass(bool painting);
    // Draws the column header and returns where the first row starts.
    int drawColumnHeader();
    // Lays out (and in the painting pass draws) the row at y; returns the
    // next row's position.
    int drawRow(const PLCStrState* row, int y, int firstRowY);
    QString valueText(const PLCStrState* row) const;
    // The beginning of the text that wraps within the rect's width into at
    // most `height`.
    QString fitText(QRect rect, int height, const QString& text);

    QRect m_codeRect;
    QRect m_nameRect;
    QRect m_valueRect;
    // Both lists as the rows to print; a parameter is a state with a setter.
    QList<PLCStrState*> m_rows;
};
