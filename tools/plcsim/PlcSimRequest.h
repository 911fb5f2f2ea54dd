#ifndef PLCSIMREQUEST_H
#define PLCSIMREQUEST_H

#include "PlcSimFault.h"
#include "PlcSimTelegram.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// One request datagram as the simulated controller received it.
struct PlcSimRequest
{
    int index = 0;               // 0 for the first request the engine saw
    QByteArray raw;
    quint16 datagramId = 0;
    bool wellFormed = false;     // the header and every telegram could be framed
    QList<PlcSimTelegram> telegrams;
    QList<PlcSimFault> faults;   // the faults applied to its answer
    QString peer;                // who sent it ("address:port"), when the front tells
};

#endif // PLCSIMREQUEST_H
