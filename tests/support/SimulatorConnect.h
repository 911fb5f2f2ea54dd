#pragma once

// A controller record connected over EPSNET to the simulator on this
// machine. For tests that link kelmaris_store.

#include "PLCDb.h"

#include <QString>

// Connects a new PLCDb as service technician to the simulator at port; null
// (after a warning, the record deleted) when the connect fails. The caller
// owns the result.
inline PLCDb* connectServiceToSimulator(quint16 port, const QString& password, int timeoutMs,
                                        bool rememberPassword = false, bool offerForConnect = true)
{
    auto* plc = new PLCDb;
    if (!plc->connectEpsNet(Enums::aut_Service, password, QStringLiteral("127.0.0.1"), port, timeoutMs,
                            rememberPassword, offerForConnect)) {
        qWarning("connect failed: %d", plc->lastError());
        delete plc;
        return nullptr;
    }
    return plc;
}
