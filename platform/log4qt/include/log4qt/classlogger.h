#pragma once

#include "log4qt/logger.h"

#include <QObject>
#include <atomic>

namespace Log4Qt {

// Finds the logger named after an object's class once and keeps it.
class ClassLogger
{
public:
    Logger* logger(const QObject* object);
    Logger* logger(const char* className);

private:
    std::atomic<Logger*> mLogger{nullptr};
};

} // namespace Log4Qt

// Declares `logger()` returning the logger named after the QObject class.
#define LOG4QT_DECLARE_QCLASS_LOGGER                                                   \
private:                                                                               \
    mutable Log4Qt::ClassLogger mLog4QtClassLogger;                                    \
                                                                                       \
public:                                                                                \
    Log4Qt::Logger* logger() const { return mLog4QtClassLogger.logger(this); }         \
                                                                                       \
private:

// Declares a static `logger()` for a class that is not a QObject (or for
// static members), returning the logger of the given name.
#define LOG4QT_DECLARE_STATIC_LOGGER(FUNCTION, NAME)                                   \
    static Log4Qt::Logger* FUNCTION()                                                  \
    {                                                                                  \
        static Log4Qt::Logger* const l = Log4Qt::Logger::logger(#NAME);                \
        return l;                                                                      \
    }
