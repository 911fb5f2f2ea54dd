#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class PLCStrState;

// One stored row of a monitoring as the streaming loader hands it on
// (PLCDb::loadMonitoringRows). Valid only during the call that receives it.
struct PLCMonitoringRow
{
    int id = 0;                    // ID of the PLCStruct row
    QString name;                  // the structure's name
    PLCStrState* state = nullptr;  // the decoder's state of that name
    QString timeText;              // the row's DateTime as stored, "yyyy-MM-dd hh:mm:ss.zzz"
    QByteArray value;              // the stored bytes; the marker for a gap
    bool gap = false;              // the row breaks the series

    // The row's DateTime in local time (invalid for a malformed text); built
    // on demand, as a local time costs a time zone lookup.
    QDateTime time() const;
};
