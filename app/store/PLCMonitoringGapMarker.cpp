/*
 * Builds and recognises the gap marker; the size is tested too, as all_of accepts an empty value.
 */
#include "PLCMonitoringGapMarker.h"

#include <algorithm>

QByteArray PLCMonitoringGapMarker::value()
{
    return QByteArray(Size, char(0xFF));
}

bool PLCMonitoringGapMarker::isGap(const QByteArray& value)
{
    return value.size() == Size
        && std::all_of(value.cbegin(), value.cend(), [](char byte) { return byte == char(0xFF); });
}
