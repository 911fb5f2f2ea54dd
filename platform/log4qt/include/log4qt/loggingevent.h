#pragma once

#include "log4qt/level.h"

#include <QDateTime>
#include <QString>

namespace Log4Qt {

// One message on its way from a logger to the appenders.
struct LoggingEvent
{
    Level level;
    QString loggerName;
    QString message;
    QString threadName;
    QDateTime timeStamp;
};

} // namespace Log4Qt
