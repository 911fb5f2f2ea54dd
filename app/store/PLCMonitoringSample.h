#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One stored value of a monitoring as read back for the chart and the value
// grid. A gap has an invalid value and an empty text.
struct PLCMonitoringSample
{
    QDateTime time;
    QString name;
    QVariant value;
    QString text; // the value formatted without unit
    QString unit; // the unit's title; empty when there is none
    bool hasEnum = false;
    int id = 0; // ID of the PLCStruct row
};

Q_DECLARE_METATYPE(PLCMonitoringSample)
