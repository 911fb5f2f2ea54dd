/*
 * Builds one line of text per event, starting with the date that mDateFormat selects.
 * activateOptions() turns the format's name into the Qt pattern that format() uses, so it must run
 * after setDateFormat() for a new pattern to take effect.
 */
#include "log4qt/ttcclayout.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace Log4Qt {

namespace {
qint64 startupMSecs()
{
    static const qint64 start = QDateTime::currentMSecsSinceEpoch();
    return start;
}
// Initialised with the program's statics, so relative times count from startup and not from the
// first logged event.
const qint64 kTouchStartup = startupMSecs();
} // namespace

TTCCLayout::TTCCLayout(DateFormat format)
{
    switch (format) {
    case NONE: mDateFormat = QStringLiteral("NONE"); break;
    case ISO8601: mDateFormat = QStringLiteral("ISO8601"); break;
    case ABSOLUTE: mDateFormat = QStringLiteral("ABSOLUTE"); break;
    case DATE: mDateFormat = QStringLiteral("DATE"); break;
    case RELATIVE: mDateFormat = QStringLiteral("RELATIVE"); break;
    }
    activateOptions();
}

void TTCCLayout::activateOptions()
{
    if (mDateFormat == QLatin1String("ISO8601"))
        mQtFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    else if (mDateFormat == QLatin1String("ABSOLUTE"))
        mQtFormat = QStringLiteral("hh:mm:ss.zzz");
    else if (mDateFormat == QLatin1String("DATE"))
        mQtFormat = QStringLiteral("dd MM yyyy hh:mm:ss.zzz");
    else if (mDateFormat == QLatin1String("NONE") || mDateFormat == QLatin1String("RELATIVE"))
        mQtFormat.clear();
    else
        mQtFormat = mDateFormat;
}

QString TTCCLayout::format(const LoggingEvent& event) const
{
    QString text;
    text.reserve(event.message.size() + 80);
    // RELATIVE is tested by name because its mQtFormat is empty, as is that of NONE, which writes
    // no date. An event 1500 ms after startup begins with "1500 ".
    if (mDateFormat == QLatin1String("RELATIVE"))
        text += QString::number(event.timeStamp.toMSecsSinceEpoch() - kTouchStartup) + QLatin1Char(' ');
    else if (!mQtFormat.isEmpty())
        text += event.timeStamp.toString(mQtFormat) + QLatin1Char(' ');
    text += QLatin1Char('[') + event.threadName + QLatin1String("] ");
    text += event.level.toString() + QLatin1Char(' ');
    text += event.loggerName + QLatin1String(" - ");
    text += event.message;
    text += QLatin1Char('\n');
    return text;
}

} // namespace Log4Qt
