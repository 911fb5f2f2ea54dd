#pragma once

#include <QDateTime>
#include <QtGlobal>

// The local date and time for stamps taken many times a second. Asking the
// system for local time costs microseconds (the C library checks the zone
// file on each call, under a lock every thread shares); the answers here are
// the system's own, asked at most once per millisecond (now()) or once per
// minute (offsetMs()) on each thread.
class LocalClock
{
public:
    // The same value as QDateTime::currentDateTime(): that also counts whole
    // milliseconds, so within one millisecond the last answer is given again.
    static QDateTime now();

    // The local time's offset from UTC in milliseconds at `utcMs`
    // (milliseconds since the epoch). Offsets change only at whole minutes.
    static qint64 offsetMs(qint64 utcMs);
};
