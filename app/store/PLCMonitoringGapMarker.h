#pragma once

#include <QByteArray>

// The stored value that breaks a monitored series: a PLCStruct row of a
// monitoring whose Value is these 16 bytes, all 0xFF, says that the series of
// its structure has no values between the row before it and the row after it.
//
// Only the exact marker is a gap. A structure whose image happens to be 16
// bytes long keeps its values; only an image of 16 bytes all 0xFF reads as a
// gap, which no sensible state holds.
class PLCMonitoringGapMarker
{
public:
    static constexpr int Size = 16;

    // The marker's bytes.
    static QByteArray value();
    // Whether a stored value is the marker.
    static bool isGap(const QByteArray& value);
};
