#pragma once

#include "xlsx/XlsxCellFormat.h"

#include <QString>

class XlsxWorkbook;
struct lxw_worksheet;

// A worksheet of an XlsxWorkbook, valid while the workbook lives. Rows and
// columns count from 0. A call that fails keeps its error in the workbook,
// which then refuses to save (XlsxWorkbook::close).
class XlsxSheet
{
public:
    void writeText(int row, int column, const QString& text, const XlsxCellFormat& format);
    void writeNumber(int row, int column, double number, const XlsxCellFormat& format);
    // Freezes the rows above `row` and the columns left of `column`.
    void freezePanes(int row, int column);
    // Width in characters of the default font, as a spreadsheet counts it.
    void setColumnWidth(int column, double width);

private:
    friend class XlsxWorkbook;
    XlsxSheet(XlsxWorkbook* workbook, lxw_worksheet* sheet)
        : m_workbook(workbook)
        , m_sheet(sheet)
    {
    }

    bool checkCell(int row, int column, const char* operation);

    XlsxWorkbook* m_workbook;
    lxw_worksheet* m_sheet;
};
