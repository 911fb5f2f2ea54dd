#pragma once

// The demo controller on the in-process simulator: its definition file on
// the simulator's SD card, its identification and its values. For tests that
// link kelmaris_plcsim; every helper returns false with the reason in error.

#include "PlcSimDefLayout.h"
#include "PlcSimEngine.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

using DemoValues = QList<QPair<QString, QString>>;

// A file below the source tree's data folder ("deffiles/1F40/02050703.xml").
inline QString demoDataFile(const QString& relative)
{
    return qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/") + relative;
}

// Loads the demo definition into layout, writes its file onto the SD card in
// sdCard and lets the engine read its SD card there.
inline bool installDemoLayout(PlcSimDefLayout& layout, PlcSimEngine& engine, const QString& sdCard, QString* error)
{
    if (!layout.loadFile(demoDataFile(QStringLiteral("deffiles/1F40/02050703.xml")), error)
        || !layout.installOnSdCard(sdCard, error))
        return false;
    engine.setSdCardDir(sdCard);
    return true;
}

// The demo's variable values (data/demo-values.txt), appended to values.
inline bool readDemoValues(DemoValues* values, QString* error)
{
    QFile file(demoDataFile(QStringLiteral("demo-values.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    return PlcSimDefLayout::parseValues(file.readAll(), values, error);
}

// The identification, then the values on the engine: names starting with
// "Content" are content values, the others variables.
inline bool applyDemoValues(const PlcSimDefLayout& layout, PlcSimEngine& engine, const DemoValues& values,
                            QString* error)
{
    if (!layout.applyIdentification(engine, error))
        return false;
    for (const auto& v : values) {
        const bool ok = v.first.startsWith(QLatin1String("Content"))
                            ? layout.setContentValue(engine, v.first, v.second, error)
                            : layout.setValue(engine, v.first, v.second, error);
        if (!ok)
            return false;
    }
    return true;
}

// The demo installed on the SD card and named: its name, serial number and
// service password, the other values as the layout gives them.
inline bool installNamedDemo(PlcSimDefLayout& layout, PlcSimEngine& engine, const QString& sdCard,
                             const QString& name, const QString& serial, const QString& servicePassword,
                             QString* error)
{
    const DemoValues values = {{QStringLiteral("ContentName"), name},
                               {QStringLiteral("ContentSerialNumber"), serial},
                               {QStringLiteral("ContentPasswordService"), servicePassword}};
    return installDemoLayout(layout, engine, sdCard, error) && applyDemoValues(layout, engine, values, error);
}
