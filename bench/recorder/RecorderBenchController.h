#pragma once

// The controller the recorder's lock benchmarks record: the simulator with a
// generated definition file of `states` states (S0, S1, ...; every fourth a
// REAL) on its SD card in `dir`, and a controller record connected to it at
// user level.

#include "../common/BenchSupport.h"

#include "PLCDb.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#include <QString>

namespace bench {

// Empty on success, else what failed.
inline QString connectRecorderController(const QString& dir, int states, PlcSimulator* sim, PlcSimDefLayout* layout,
                                         PLCDb* plc)
{
    QString error;
    QByteArray xml = definitionFileHead(states, "09000101", false);
    xml += "<MENU/>\n</KELMARIS>\n";
    const QString sd = dir + QStringLiteral("/sd");
    if (!sim->start() || !layout->load(xml, &error) || !layout->installOnSdCard(sd, &error)
        || !setBenchIdentity(*layout, sim->engine(), QStringLiteral("1"), &error))
        return QStringLiteral("cannot set up the simulator: ") + error;
    sim->engine().setSdCardDir(sd);
    sim->engine().setRequestLogLimit(0);
    if (!plc->connectEpsNet(Enums::aut_User, QStringLiteral("1"), QStringLiteral("127.0.0.1"), sim->port(), 5000,
                            false, true))
        return QStringLiteral("cannot connect: %1").arg(plc->lastError());
    return QString();
}

} // namespace bench
