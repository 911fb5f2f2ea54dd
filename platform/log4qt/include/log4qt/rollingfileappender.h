#pragma once

#include "log4qt/appender.h"

#include <memory>

namespace spdlog { class logger; }

namespace Log4Qt {

// A log file that rolls over to "<file>.1" ... "<file>.<maxBackupIndex>" when it
// grows past the maximum size. Its directory is created when missing.
//
// A record that cannot be written (a full disk) closes the file; the next
// record opens it again, and the first record that is written again is
// preceded by a line that tells how many were lost and why.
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
    // Records lost since the last one that was written.
    qint64 lostRecords() const { return mLost; }

protected:
    void append(const LoggingEvent& event, const QString& text) override;

private:
    // Opens the file for appending; false when it cannot be.
    bool open();
    // Writes one record; false when it did not reach the file.
    bool write(const QByteArray& bytes);

    QString mFileName;
    bool mAppendFile = true;
    int mMaxBackupIndex = 1;
    qint64 mMaximumFileSize = 10 * 1024 * 1024;
    std::shared_ptr<spdlog::logger> mLogger;
    bool mWriteFailed = false; // set by the logger's error handler
    QString mFailure;
    qint64 mLost = 0;
    QString mLostReason;
};

} // namespace Log4Qt
