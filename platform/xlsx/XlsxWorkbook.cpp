/*
 * Builds a one-sheet workbook with libxlsxwriter and saves it through a temporary file. The
 * constructor creates that file and the library's workbook, and the sheet and format() fill it.
 * write() closes it to disk, and putInPlace() renames the result over the target. The workbook
 * pointer becomes null in write(), and the written flag is true only between the two steps.
 */
#include "xlsx/XlsxWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVector>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex gHookMutex;
// One hook serves all workbooks, which may be written on different threads, hence the mutex.
std::function<void()> gWriteHook;

} // namespace

struct XlsxWorkbook::Private
{
    QString fileName;
    QString tempName;
    // The temporary file holds the complete workbook.
    bool written = false;
    lxw_workbook* workbook = nullptr;
    std::unique_ptr<XlsxSheet> sheet;
    // The format pointers belong to the library's workbook and are freed with it, so none may be
    // used after write().
    QVector<QPair<XlsxCellFormat, lxw_format*>> formats;
    QString error;

    void removeTemp()
    {
        if (!tempName.isEmpty())
            QFile::remove(tempName);
        tempName.clear();
        written = false;
    }
};

XlsxWorkbook::XlsxWorkbook(const QString& fileName)
    : d(new Private)
{
    d->fileName = fileName;

    // The library writes the file under the name it is given, at close: give it
    // a fresh name beside the target, so that the final rename stays on one
    // file system and replaces the target in one step.
    const QFileInfo target(fileName);
    // For "/data/report.xlsx" the template gives a name such as "/data/.report.xlsx.Ab12Cd".
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX"));
    // The file must outlive this local object, so deleting it is left to removeTemp().
    temp.setAutoRemove(false);
    if (!temp.open()) {
        setError(QStringLiteral("Cannot create a file in \"%1\": %2")
                     .arg(QDir::toNativeSeparators(target.absolutePath()), temp.errorString()));
    } else {
        d->tempName = temp.fileName();
        temp.close();
        d->workbook = workbook_new(QFile::encodeName(d->tempName).constData());
        if (!d->workbook)
            setError(QStringLiteral("Cannot create the workbook."));
    }

    lxw_worksheet* sheet = d->workbook ? workbook_add_worksheet(d->workbook, nullptr) : nullptr;
    if (d->workbook && !sheet)
        setError(QStringLiteral("Cannot add a worksheet."));
    // Made even without a workbook, so firstSheet() has an object to return; its calls then do
    // nothing.
    d->sheet.reset(new XlsxSheet(this, sheet));
}

XlsxWorkbook::~XlsxWorkbook()
{
    if (d->workbook)
        lxw_workbook_free(d->workbook);
    d->removeTemp();
}

QString XlsxWorkbook::fileName() const
{
    return d->fileName;
}

XlsxSheet& XlsxWorkbook::firstSheet()
{
    return *d->sheet;
}

bool XlsxWorkbook::hasError() const
{
    return !d->error.isEmpty();
}

QString XlsxWorkbook::errorText() const
{
    return d->error;
}

void XlsxWorkbook::setError(const QString& text)
{
    if (d->error.isEmpty())
        d->error = text;
}

lxw_format* XlsxWorkbook::format(const XlsxCellFormat& format)
{
    if (!d->workbook)
        return nullptr;
    // Equal formats share one library format, so a thousand cells of the same look add a single
    // entry.
    for (const auto& known : qAsConst(d->formats)) {
        if (known.first == format)
            return known.second;
    }

    lxw_format* f = workbook_add_format(d->workbook);
    if (!f) {
        setError(QStringLiteral("Cannot add a cell format."));
        return nullptr;
    }
    if (!format.numberFormat.isEmpty())
        format_set_num_format(f, format.numberFormat.toUtf8().constData());
    switch (format.horizontal) {
    case XlsxCellFormat::AlignGeneral:
        break;
    case XlsxCellFormat::AlignLeft:
        format_set_align(f, LXW_ALIGN_LEFT);
        break;
    case XlsxCellFormat::AlignCenter:
        format_set_align(f, LXW_ALIGN_CENTER);
        break;
    }
    if (format.verticalCenter)
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (format.bold)
        format_set_bold(f);
    d->formats.append(qMakePair(format, f));
    return f;
}

void XlsxWorkbook::setWriteHook(const std::function<void()>& hook)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gWriteHook = hook;
}

bool XlsxWorkbook::write()
{
    std::function<void()> hook;
    {
        // The hook is copied and runs without the mutex, so it may call setWriteHook() itself.
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gWriteHook;
    }
    if (hook)
        hook();

    // A null workbook can also mean that the constructor failed; its error is then the one
    // reported, because setError() ignores later ones.
    if (!d->workbook) {
        setError(QStringLiteral("The workbook was written already."));
        d->removeTemp();
        return false;
    }
    // The library writes the file and frees the workbook, whatever the result.
    const lxw_error result = workbook_close(d->workbook);
    // Cleared at once, so that the destructor does not free the workbook again and the sheet does
    // not write into it.
    d->workbook = nullptr;
    d->sheet->m_sheet = nullptr;
    if (result != LXW_NO_ERROR)
        setError(QStringLiteral("Cannot write the workbook: %1").arg(QString::fromUtf8(lxw_strerror(result))));
    // Errors of earlier cell calls count too: a file the library wrote without trouble is still
    // discarded if one cell was refused.
    if (hasError()) {
        d->removeTemp();
        return false;
    }
    d->written = true;
    return true;
}

bool XlsxWorkbook::putInPlace()
{
    if (!d->written) {
        setError(QStringLiteral("The workbook was not written."));
        d->removeTemp();
        return false;
    }

    // The temporary file was made for the owner alone; the workbook gets the
    // permissions of the file it replaces, or the usual ones of a new file.
    const QFileInfo target(d->fileName);
    // Done before the rename, so the target does not appear with the temporary file's narrower
    // permissions in between.
    QFile::setPermissions(d->tempName,
                          target.exists() ? target.permissions()
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                | QFile::ReadOther);
    // On POSIX std::rename replaces an existing target, which QFile::rename() refuses to do.
    if (std::rename(QFile::encodeName(d->tempName).constData(), QFile::encodeName(d->fileName).constData()) != 0) {
        setError(QStringLiteral("Cannot replace \"%1\": %2")
                     .arg(QDir::toNativeSeparators(d->fileName), QString::fromLocal8Bit(std::strerror(errno))));
        d->removeTemp();
        return false;
    }
    // Leaves nothing for removeTemp() to delete, and makes a second putInPlace() fail instead of
    // renaming again.
    d->tempName.clear();
    d->written = false;
    return true;
}
