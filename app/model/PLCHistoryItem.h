#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// One decoded event and alarm history record, owned by its history list.
// Times are the controller's wall clock carried as UTC date-times.
class PLCHistoryItem
{
public:
    // Software version of the controller whose definition decoded the record.
    QString softwareVersion;
    // The record's signature; the item's key within its list.
    uint signature = 0;
    QDateTime time;
    // Event or alarm number and its text in the current language.
    ushort id = 0;
    QString eventText;
    // True when the event began, false when it ended.
    bool isActive = false;
    bool isAlarm = false;
    // The database row the item was read from last; 0 when not stored.
    int dbId = 0;
    // Every database row the item was read from: one record stored under two
    // software versions is one item with two rows, and deleting it must delete
    // both.
    QList<int> dbIds;
    // One entry per value structure visible to the user when decoded, keyed by
    // structure name: formatted with unit, without unit, and the raw value.
    QHash<QString, QString> formatedValues;
    QHash<QString, QString> formatedValuesNoUnit;
    QHash<QString, QVariant> values;
};
