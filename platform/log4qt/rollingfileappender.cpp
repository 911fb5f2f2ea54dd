#include "log4qt/rollingfileappender.h"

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
    if (!mAppendFile)
        QFile::remove(info.absoluteFilePath());
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            info.absoluteFilePath().toStdString(), static_cast<std::size_t>(qMax<qint64>(1, mMaximumFileSize)),
            static_cast<std::size_t>(qMax(0, mMaxBackupIndex)), false);
        auto logger = std::make_shared<spdlog::logger>("log4qt", sink);
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        mLogger = logger;
    } catch (const spdlog::spdlog_ex& e) {
        std::fprintf(stderr, "log4qt: cannot open log file %s: %s\n", qPrintable(mFileName), e.what());
    }
}

void RollingFileAppender::flush()
{
    if (mLogger)
        mLogger->flush();
}

void RollingFileAppender::append(const LoggingEvent&, const QString& text)
{
    if (!mLogger)
        return;
    QByteArray bytes = text.toUtf8();
    // spdlog ends every record with its own line feed.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    try {
        mLogger->info(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const spdlog::spdlog_ex&) {
        // A full disk must not take the program down with it.
    }
}

} // namespace Log4Qt
