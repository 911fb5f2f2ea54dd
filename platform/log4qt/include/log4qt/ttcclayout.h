#pragma once

#include "log4qt/layout.h"

namespace Log4Qt {

// Time, thread, category and context: "<date> [<thread>] <LEVEL> <logger> - <message>\n".
class TTCCLayout : public Layout
{
public:
    enum DateFormat { NONE, ISO8601, ABSOLUTE, DATE, RELATIVE };

    TTCCLayout() = default;
    explicit TTCCLayout(DateFormat format);

    // "ISO8601", "ABSOLUTE", "DATE", "RELATIVE", "NONE", or a QDateTime format.
    void setDateFormat(const QString& format) { mDateFormat = format; }
    QString dateFormat() const { return mDateFormat; }

    void activateOptions() override;
    QString format(const LoggingEvent& event) const override;

private:
    QString mDateFormat = QStringLiteral("RELATIVE");
    QString mQtFormat;
};

} // namespace Log4Qt
