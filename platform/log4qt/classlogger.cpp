/*
 * Caches the first logger looked up; both overloads share it, so later arguments are ignored.
 */
#include "log4qt/classlogger.h"

#include <QMetaObject>

namespace Log4Qt {

Logger* ClassLogger::logger(const QObject* object)
{
    Logger* l = mLogger.load(std::memory_order_acquire);
    if (!l) {
        l = Logger::logger(QString::fromLatin1(object->metaObject()->className()));
        // Threads racing here may each look up and store; the release pairs with the acquire load.
        mLogger.store(l, std::memory_order_release);
    }
    return l;
}

Logger* ClassLogger::logger(const char* className)
{
    Logger* l = mLogger.load(std::memory_order_acquire);
    if (!l) {
        l = Logger::logger(QString::fromLatin1(className));
        mLogger.store(l, std::memory_order_release);
    }
    return l;
}

} // namespace Log4Qt
