#pragma once

#include "log4qt/appender.h"

#include <memory>

namespace spdlog { class logger; }

namespace Log4Qt {

// A log file that rolls over to "<file>.1" ... "<file>.<maxBackupIndex>" when it
// grows past the maximum size. Its directory is created when missing.
class RollingFileAppender : public Appender
{
public:
    RollingFileAppender();
    RollingFileAppender(Layout* layout, const QString& fileName, bool append = true);
    ~RollingFileAppender() override;

    void setFile(const QString& fileName) { mFileName = fileName; }
    QString file() const { return mFileName; }
    void setAppendFile(bool append) { mAppendFile = append; }
    bool appendFile() const { return mAppendFile; }
    void setMaxBackupIndex(int index) { mMaxBackupIndex = index; }
    int maxBackupIndex() const { return mMaxBackupIndex; }
    void setMaximumFileSize(qint64 bytes) { mMaximumFileSize = bytes; }
    qint64 maximumFileSize() const { return mMaximumFileSize; }

    // Opens the file; until then (or when it cannot be opened) nothing is written.
    void activateOptions() override;
    bool isOpen() const { return mLogger != nullptr; }
    void flush();

protected:
    void append(const LoggingEvent& event, const QString& text) override;

private:
    QString mFileName;
    bool mAppendFile = true;
    int mMaxBackupIndex = 1;
    qint64 mMaximumFileSize = 10 * 1024 * 1024;
    std::shared_ptr<spdlog::logger> mLogger;
};

} // namespace Log4Qt
