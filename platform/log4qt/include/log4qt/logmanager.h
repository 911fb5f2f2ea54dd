#pragma once

#include "log4qt/logger.h"

#include <QString>
#include <QStringList>

namespace Log4Qt {

// The registry of loggers.
class LogManager
{
public:
    static Logger* rootLogger();
    static Logger* logger(const QString& name);
    static QStringList loggerNames();
    // Removes every appender and level setting (tests use it between cases).
    static void resetConfiguration();
};

} // namespace Log4Qt
