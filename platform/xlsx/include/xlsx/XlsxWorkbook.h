#pragma once

#include "xlsx/XlsxCellFormat.h"
#include "xlsx/XlsxSheet.h"

#include <QString>

#include <memory>

struct lxw_format;

// An Excel workbook (.xlsx) with one worksheet, built in memory and written by
// close(). The workbook goes to a temporary file beside the target and
// replaces the target only once it is complete, so a failed save leaves an
// existing file as it was. The first error of any call is kept; after it the
// workbook still accepts calls but close() fails with that error.
class XlsxWorkbook
{
public:
    explicit XlsxWorkbook(const QString& fileName);
    // Discards the workbook when close() was not called.
    ~XlsxWorkbook();

    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    QString fileName() const;
    XlsxSheet& firstSheet();

    // Writes the workbook and puts it in place of the target file. False with
    // errorText() when anything failed since construction.
    bool close();

    bool hasError() const;
    // The first failure, in English, for the log.
    QString errorText() const;

private:
    friend class XlsxSheet;
    lxw_format* format(const XlsxCellFormat& format);
    void setError(const QString& text);

    struct Private;
    std::unique_ptr<Private> d;
};
