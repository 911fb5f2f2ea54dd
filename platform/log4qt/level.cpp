/*
 * Converts level values to names and back through one table, so both directions agree on the
 * spelling.
 */
#include "log4qt/level.h"

namespace Log4Qt {

namespace {
struct Name { Level::Value value; const char* text; };
const Name kNames[] = {
    {Level::NULL_INT, "NULL"},   {Level::ALL_INT, "ALL"},     {Level::TRACE_INT, "TRACE"},
    {Level::DEBUG_INT, "DEBUG"}, {Level::INFO_INT, "INFO"},   {Level::WARN_INT, "WARN"},
    {Level::ERROR_INT, "ERROR"}, {Level::FATAL_INT, "FATAL"}, {Level::OFF_INT, "OFF"},
};
} // namespace

QString Level::toString() const
{
    for (const Name& n : kNames)
        if (n.value == mValue)
            return QString::fromLatin1(n.text);
    return QStringLiteral("NULL");
}

// Ignores case and outer blanks, so " warn " gives WARN. An empty or unknown name returns
// defaultLevel and sets *ok to false; ok may be null.
Level Level::fromString(const QString& name, bool* ok, Level defaultLevel)
{
    const QString upper = name.trimmed().toUpper();
    for (const Name& n : kNames) {
        if (upper == QLatin1String(n.text)) {
            if (ok)
                *ok = true;
            return Level(n.value);
        }
    }
    if (ok)
        *ok = false;
    return defaultLevel;
}

} // namespace Log4Qt
