/*
 * Attaches a list appender to the root logger for the life of a scope, so a test can query the log
 * texts its code produced.
 */
#pragma once

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QStringList>

// Collects what the root logger writes while it lives, at `level` and above
// (the root level is set for the capture's life and restored afterwards).
class LogCapture
{
public:
    explicit LogCapture(Log4Qt::Level level = Log4Qt::Level::TRACE_INT)
        : m_appender(new Log4Qt::ListAppender)
        , m_oldLevel(Log4Qt::Logger::rootLogger()->level())
    {
        Log4Qt::Logger::rootLogger()->addAppender(m_appender);
        Log4Qt::Logger::rootLogger()->setLevel(level);
    }
    ~LogCapture()
    {
        Log4Qt::Logger::rootLogger()->removeAppender(m_appender);
        // Nested captures must end in reverse order, or an outer one's level is put back too
        // early.
        Log4Qt::Logger::rootLogger()->setLevel(m_oldLevel);
        delete m_appender;
    }
    // A copy would delete the same appender twice.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages(Log4Qt::Level minLevel = Log4Qt::Level::NULL_INT) const
    {
        return m_appender->messages(minLevel);
    }
    // Fatal messages count too, being above the error level.
    QStringList errors() const { return messages(Log4Qt::Level::ERROR_INT); }
    bool contains(const QString& message) const { return m_appender->contains(message); }
    // Whole texts are compared: "load" does not count "load failed", while
    // countStartingWith("load") does.
    int count(const QString& message) const { return messages().count(message); }
    int countStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const QString& m : messages())
            n += m.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void clear() { m_appender->clearList(); }
    // Valid only while the capture lives.
    Log4Qt::ListAppender* appender() const { return m_appender; }

private:
    Log4Qt::ListAppender* m_appender;
    Log4Qt::Level m_oldLevel;
};
