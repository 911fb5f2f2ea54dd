#pragma once

#include "log4qt/appender.h"
#include "log4qt/level.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <atomic>
#include <type_traits>
#include <memory>

namespace Log4Qt {

// A named logger. Named loggers pass their events on to the root logger's
// appenders (additivity) and take the root's level while their own is unset.
// Loggers live for the whole process; all operations are thread-safe.
class Logger : public QObject
{
    Q_OBJECT

public:
    static Logger* rootLogger();
    static Logger* logger(const QString& name);
    static Logger* logger(const char* name) { return logger(QString::fromLatin1(name)); }

    QString name() const { return objectName(); }
    Logger* parentLogger() const { return mParent; }

    Level level() const { return Level(static_cast<Level::Value>(mLevel.load())); }
    void setLevel(Level level) { mLevel.store(level.toInt()); }
    Level effectiveLevel() const;
    bool isEnabledFor(Level level) const;

    bool isTraceEnabled() const { return isEnabledFor(Level::TRACE_INT); }
    bool isDebugEnabled() const { return isEnabledFor(Level::DEBUG_INT); }
    bool isInfoEnabled() const { return isEnabledFor(Level::INFO_INT); }
    bool isWarnEnabled() const { return isEnabledFor(Level::WARN_INT); }
    bool isErrorEnabled() const { return isEnabledFor(Level::ERROR_INT); }
    bool isFatalEnabled() const { return isEnabledFor(Level::FATAL_INT); }

    // The logger takes ownership of the appender.
    void addAppender(Appender* appender);
    // Gives ownership of the appender back to the caller.
    void removeAppender(Appender* appender);
    void removeAllAppenders();
    QList<Appender*> appenders() const;

    void log(Level level, const QString& message) const;

    void trace(const QString& message) const { log(Level::TRACE_INT, message); }
    void debug(const QString& message) const { log(Level::DEBUG_INT, message); }
    void info(const QString& message) const { log(Level::INFO_INT, message); }
    void warn(const QString& message) const { log(Level::WARN_INT, message); }
    void error(const QString& message) const { log(Level::ERROR_INT, message); }
    void fatal(const QString& message) const { log(Level::FATAL_INT, message); }

    // log4qt's argument forms: "%1" place holders filled with QString::arg, only
    // when the level is enabled.
    template <typename A, typename... Rest>
    void trace(const QString& fmt, const A& a, const Rest&... rest) const { logArgs(Level::TRACE_INT, fmt, a, rest...); }
    template <typename A, typename... Rest>
    void debug(const QString& fmt, const A& a, const Rest&... rest) const { logArgs(Level::DEBUG_INT, fmt, a, rest...); }
    template <typename A, typename... Rest>
    void info(const QString& fmt, const A& a, const Rest&... rest) const { logArgs(Level::INFO_INT, fmt, a, rest...); }
    template <typename A, typename... Rest>
    void warn(const QString& fmt, const A& a, const Rest&... rest) const { logArgs(Level::WARN_INT, fmt, a, rest...); }
    template <typename A, typename... Rest>
    void error(const QString& fmt, const A& a, const Rest&... rest) const { logArgs(Level::ERROR_INT, fmt, a, rest...); }
    template <typename A, typename... Rest>
    void fatal(const QString& fmt, const A& a, const Rest&... rest) const { logArgs(Level::FATAL_INT, fmt, a, rest...); }

private:
    Logger(const QString& name, Logger* parent);
    ~Logger() override;
    friend class LogManager;

    template <typename... Args>
    void logArgs(Level level, const QString& fmt, const Args&... args) const
    {
        if (!isEnabledFor(level))
            return;
        // One pass over the format: a "%1" inside an argument stays text.
        log(level, fmt.arg(argText(args)...));
    }

    template <typename T>
    static QString argText(const T& value)
    {
        if constexpr (std::is_convertible_v<T, QString>)
            return QString(value);
        else
            return QStringLiteral("%1").arg(value);
    }

    void callAppenders(const struct LoggingEvent& event) const;

    Logger* mParent;
    std::atomic<int> mLevel{Level::NULL_INT};
    mutable QReadWriteLock mAppenderLock;
    QList<Appender*> mAppenders;
};

} // namespace Log4Qt
