#pragma once

#include "log4qt/loggingevent.h"

#include <QString>

namespace Log4Qt {

// Turns an event into the text an appender writes.
class Layout
{
public:
    virtual ~Layout() = default;
    virtual QString format(const LoggingEvent& event) const = 0;
    virtual void activateOptions() {}
};

} // namespace Log4Qt
