/*
 * Writes cells and sheet settings through libxlsxwriter. Each public method has checkCell()
 * examine the position, then converts its arguments and calls the library. Failures go to the
 * workbook's error and not to the caller, who has to ask the workbook.
 */
#include "xlsx/XlsxSheet.h"

#include "xlsx/XlsxWorkbook.h"

#include <xlsxwriter.h>

#include <cmath>

bool XlsxSheet::checkCell(int row, int column, const char* operation)
{
    // Null when the sheet could not be made or the workbook has been written; the call is then
    // dropped without an error of its own.
    if (!m_sheet)
        return false;
    // Must come before the casts to the library's unsigned types, where -1 would become a large
    // index. With LXW_ROW_MAX at 1048576, row 1048575 is the last one accepted.
    if (row < 0 || row >= LXW_ROW_MAX || column < 0 || column >= LXW_COL_MAX) {
        m_workbook->setError(QStringLiteral("%1: cell (%2, %3) is outside the sheet.")
                                 .arg(QLatin1String(operation))
                                 .arg(row)
                                 .arg(column));
        return false;
    }
    return true;
}

static QString libraryError(const char* operation, lxw_error error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(operation), QString::fromUtf8(lxw_strerror(error)));
}

void XlsxSheet::writeText(int row, int column, const QString& text, const XlsxCellFormat& format)
{
    if (!checkCell(row, column, "writeText"))
        return;
    const lxw_error result = worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row),
                                                    static_cast<lxw_col_t>(column), text.toUtf8().constData(),
                                                    m_workbook->format(format));
    if (result != LXW_NO_ERROR)
        m_workbook->setError(libraryError("writeText", result));
}

void XlsxSheet::writeNumber(int row, int column, double number, const XlsxCellFormat& format)
{
    if (!checkCell(row, column, "writeNumber"))
        return;
    if (!std::isfinite(number)) {
        m_workbook->setError(QStringLiteral("writeNumber: a workbook holds no infinite or undefined numbers."));
        return;
    }
    const lxw_error result = worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row),
                                                    static_cast<lxw_col_t>(column), number,
                                                    m_workbook->format(format));
    if (result != LXW_NO_ERROR)
        m_workbook->setError(libraryError("writeNumber", result));
}

void XlsxSheet::freezePanes(int row, int column)
{
    if (!checkCell(row, column, "freezePanes"))
        return;
    worksheet_freeze_panes(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
}

void XlsxSheet::setColumnWidth(int column, double width)
{
    // Row 0 always passes, so this checks only the sheet and the column.
    if (!checkCell(0, column, "setColumnWidth"))
        return;
    // The first and last column are the same, so one column changes; nullptr gives it no default
    // format.
    const lxw_error result = worksheet_set_column(m_sheet, static_cast<lxw_col_t>(column),
                                                  static_cast<lxw_col_t>(column), width, nullptr);
    if (result != LXW_NO_ERROR)
        m_workbook->setError(libraryError("setColumnWidth", result));
}
