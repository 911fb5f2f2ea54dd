#pragma once

#include <QString>

namespace Log4Qt {

// A logging level. The numeric values order the levels; a logger writes an
// event when the event's level is at least the logger's effective level.
class Level
{
public:
    enum Value {
        NULL_INT = 0,
        ALL_INT = 32,
        TRACE_INT = 64,
        DEBUG_INT = 96,
        INFO_INT = 128,
        WARN_INT = 150,
        ERROR_INT = 182,
        FATAL_INT = 214,
        OFF_INT = 255
    };

    Level(Value value = NULL_INT) : mValue(value) {}

    int toInt() const { return mValue; }
    Value value() const { return mValue; }

    // "TRACE", "DEBUG", ... as log4qt names them; "NULL" for the unset level.
    QString toString() const;

    // The level of a name, ignoring case. An unknown name gives `defaultLevel`
    // and sets *ok to false.
    static Level fromString(const QString& name, bool* ok = nullptr, Level defaultLevel = DEBUG_INT);

    bool operator==(const Level& o) const { return mValue == o.mValue; }
    bool operator!=(const Level& o) const { return mValue != o.mValue; }
    bool operator<(const Level& o) const { return mValue < o.mValue; }
    bool operator<=(const Level& o) const { return mValue <= o.mValue; }
    bool operator>(const Level& o) const { return mValue > o.mValue; }
    bool operator>=(const Level& o) const { return mValue >= o.mValue; }

private:
    Value mValue;
};

} // namespace Log4Qt
