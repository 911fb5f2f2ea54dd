/*
 * Filters events before locking, then formats and writes them.
 */
#include "log4qt/appender.h"

namespace Log4Qt {

void Appender::doAppend(const LoggingEvent& event)
{
    if (event.level < threshold())
        return;
    QMutexLocker locker(&mMutex);
    // Without a layout, the message goes out bare.
    const QString text = mLayout ? mLayout->format(event) : event.message;
    append(event, text);
}

} // namespace Log4Qt
