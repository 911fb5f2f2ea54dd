#pragma once

#include "xlsx/XlsxCellFormat.h"
#include "xlsx/XlsxSheet.h"

#include <QString>

#include <functional>
#include <memory>

struct lxw_format;

// An Excel workbook (.xlsx) with one worksheet, built in memory and saved in
// two steps: write() builds the file beside the target (a temporary file),
// putInPlace() then replaces the target by it in one step, so a failed or
// abandoned save leaves an existing file as it was. The first error of any
// call is kept; after it the workbook still accepts calls but write() and
// putInPlace() fail with that error.
//
// The workbook is used by one thread at a time: write(), the long step (the
// sheet's XML built and compressed), may run on another thread than the one
// that filled the sheet, which then leaves the workbook alone until write()
// has returned.
class XlsxWorkbook
{
public:
    explicit XlsxWorkbook(const QString& fileName);
    // Discards the workbook and the file write() built, unless it was put in
    // place.
    ~XlsxWorkbook();

    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    QString fileName() const;
    XlsxSheet& firstSheet();

    // Builds the workbook's file beside the target; the sheet takes no more
    // cells afterwards. False with errorText() when anything failed since
    // construction; the file is gone then.
    bool write();
    // Replaces the target by the file write() built. False with errorText()
    // when write() did not succeed or the target could not be replaced; the
    // built file is gone then and an existing target as it was.
    bool putInPlace();

    // For tests: `hook` runs on the writing thread as each write() starts,
    // so that a test can act while a workbook is being saved. Empty: none.
    static void setWriteHook(const std::function<void()>& hook);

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
