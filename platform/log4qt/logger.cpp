/*
 * Passes each enabled message to the appenders of its logger and then to those of its ancestors.
 * Loggers are created on first request in a process-wide registry and stay there, so their
 * pointers remain usable. The registry has one mutex, and each logger guards its own appender list
 * with a read-write lock.
 */
#include "log4qt/logger.h"
#include "log4qt/logmanager.h"
#include "log4qt/loggingevent.h"

#include <QHash>
#include <QMutex>
#include <QThread>

namespace Log4Qt {

namespace {

struct Registry
{
    QMutex mutex;
    Logger* root = nullptr;
    QHash<QString, Logger*> loggers;
};

Registry& registry()
{
    // Never destroyed: loggers are used by static destructors and crash handlers.
    static Registry* r = new Registry;
    return *r;
}

QString currentThreadName()
{
    QThread* thread = QThread::currentThread();
    const QString name = thread ? thread->objectName() : QString();
    if (!name.isEmpty())
        return name;
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

} // namespace

Logger::Logger(const QString& name, Logger* parent) : mParent(parent)
{
    setObjectName(name);
}

Logger::~Logger()
{
    removeAllAppenders();
}

Logger* Logger::rootLogger()
{
    return LogManager::rootLogger();
}

Logger* Logger::logger(const QString& name)
{
    return LogManager::logger(name);
}

// Walks up from this logger and takes the first level that is set; NULL_INT means inherit. With
// none set, DEBUG applies.
Level Logger::effectiveLevel() const
{
    for (const Logger* l = this; l; l = l->mParent) {
        const int value = l->mLevel.load();
        if (value != Level::NULL_INT)
            return Level(static_cast<Level::Value>(value));
    }
    return Level::DEBUG_INT;
}

bool Logger::isEnabledFor(Level level) const
{
    const Level effective = effectiveLevel();
    // OFF is tested separately because a message logged at OFF itself would otherwise pass the
    // comparison.
    return effective != Level::OFF_INT && level >= effective;
}

void Logger::addAppender(Appender* appender)
{
    if (!appender)
        return;
    QWriteLocker locker(&mAppenderLock);
    if (!mAppenders.contains(appender))
        mAppenders << appender;
}

// Only takes the appender off the list; unlike removeAllAppenders(), it does not delete it.
void Logger::removeAppender(Appender* appender)
{
    QWriteLocker locker(&mAppenderLock);
    mAppenders.removeAll(appender);
}

void Logger::removeAllAppenders()
{
    // The list is emptied under the lock, but the appenders are deleted after its release, so
    // their destructors do not run under it.
    QList<Appender*> old;
    {
        QWriteLocker locker(&mAppenderLock);
        old.swap(mAppenders);
    }
    qDeleteAll(old);
}

QList<Appender*> Logger::appenders() const
{
    QReadLocker locker(&mAppenderLock);
    return mAppenders;
}

void Logger::log(Level level, const QString& message) const
{
    if (!isEnabledFor(level))
        return;
    LoggingEvent event;
    event.level = level;
    event.loggerName = name();
    event.message = message;
    event.threadName = currentThreadName();
    event.timeStamp = QDateTime::currentDateTime();
    callAppenders(event);
}

void Logger::callAppenders(const LoggingEvent& event) const
{
    for (const Logger* l = this; l; l = l->mParent) {
        // Held during doAppend(), so removeAllAppenders() cannot delete an appender of this list
        // in use. An appender must not change this list from there.
        QReadLocker locker(&l->mAppenderLock);
        for (Appender* a : l->mAppenders)
            a->doAppend(event);
    }
}

Logger* LogManager::rootLogger()
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    if (!r.root)
        r.root = new Logger(QStringLiteral("root"), nullptr);
    return r.root;
}

Logger* LogManager::logger(const QString& name)
{
    // Fetched before the mutex is taken, because rootLogger() locks the same non-recursive mutex.
    Logger* root = rootLogger();
    if (name.isEmpty() || name == QLatin1String("root"))
        return root;
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    Logger*& l = r.loggers[name];
    // Every named logger hangs directly under the root: "a.b" inherits nothing from "a".
    if (!l)
        l = new Logger(name, root);
    return l;
}

QStringList LogManager::loggerNames()
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    return r.loggers.keys();
}

void LogManager::resetConfiguration()
{
    Logger* root = rootLogger();
    root->removeAllAppenders();
    root->setLevel(Level::DEBUG_INT);
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    for (Logger* l : qAsConst(r.loggers)) {
        l->removeAllAppenders();
        l->setLevel(Level::NULL_INT);
    }
}

} // namespace Log4Qt
