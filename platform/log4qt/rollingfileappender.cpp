/*
 * Writes formatted records to a size-limited file through a spdlog rotating sink.
 * activateOptions() prepares the directory and opens the file. append() writes the records; on a
 * failure it drops the logger, counts the loss and tries to open the file again at the next
 * record.
 */
#include "log4qt/rollingfileappender.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>

namespace Log4Qt {

RollingFileAppender::RollingFileAppender() = default;

RollingFileAppender::RollingFileAppender(Layout* layout, const QString& fileName, bool append)
    : mFileName(fileName), mAppendFile(append)
{
    setLayout(layout);
}

RollingFileAppender::~RollingFileAppender()
{
    flush();
}

void RollingFileAppender::activateOptions()
{
    mLogger.reset();
    if (mFileName.isEmpty())
        return;
    const QFileInfo info(mFileName);
    QDir().mkpath(info.absolutePath());
    // The old content is dropped only here, since open() appends; reopening after a failure
    // therefore keeps what was already written.
    if (!mAppendFile)
        QFile::remove(info.absoluteFilePath());
    if (!open())
        std::fprintf(stderr, "log4qt: cannot open log file %s: %s\n", qPrintable(mFileName), qPrintable(mFailure));
}

bool RollingFileAppender::open()
{
    mLogger.reset();
    const QFileInfo info(mFileName);
    try {
        // A negative setting would turn into a huge unsigned value, so the size is at least 1 and
        // the backup count at least 0.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            info.absoluteFilePath().toStdString(), static_cast<std::size_t>(qMax<qint64>(1, mMaximumFileSize)),
            static_cast<std::size_t>(qMax(0, mMaxBackupIndex)), false);
        auto logger = std::make_shared<spdlog::logger>("log4qt", sink);
        // The text arrives already formatted, so spdlog adds no prefix.
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::trace);
        // Flushing after every record makes a full disk show up in the write that hit it, not
        // later.
        logger->flush_on(spdlog::level::trace);
        // Called within the write that failed, under the appender's lock.
        logger->set_error_handler([this](const std::string& message) {
            mWriteFailed = true;
            mFailure = QString::fromStdString(message);
        });
        mLogger = logger;
    } catch (const spdlog::spdlog_ex& e) {
        mFailure = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

void RollingFileAppender::flush()
{
    if (mLogger)
        mLogger->flush();
}

bool RollingFileAppender::write(const QByteArray& bytes)
{
    // The error handler sets this flag during info(), so it is cleared before and read after.
    // Exceptions end in the same flag and text.
    mWriteFailed = false;
    try {
        mLogger->info(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const spdlog::spdlog_ex& e) {
        mWriteFailed = true;
        mFailure = QString::fromLocal8Bit(e.what());
    }
    return !mWriteFailed;
}

void RollingFileAppender::append(const LoggingEvent&, const QString& text)
{
    if (mFileName.isEmpty())
        return;
    // After a failure the file is opened anew: a stream that failed once
    // may never write again, even when space has come back.
    if (!mLogger && !open()) {
        // Only the first loss stores its reason, so the later notice names the original cause.
        if (mLost++ == 0)
            mLostReason = mFailure;
        return;
    }
    QByteArray bytes = text.toUtf8();
    // spdlog ends every record with its own line feed.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (mLost > 0) {
        const QByteArray notice =
            QStringLiteral("%1 log4qt - %2 log records could not be written to %3: %4")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))
                .arg(mLost)
                .arg(mFileName, mLostReason)
                .toUtf8();
        // The notice goes before the record. If it fails, the record is lost too: with 3 lost
        // before, the count becomes 4.
        if (!write(notice)) {
            ++mLost;
            mLogger.reset();
            return;
        }
        mLost = 0;
        mLostReason.clear();
    }
    if (!write(bytes)) {
        // A full disk must not take the program down with it.
        if (mLost++ == 0)
            mLostReason = mFailure;
        mLogger.reset();
    }
}

} // namespace Log4Qt
