#pragma once

#include "PLCStructure.h"

#include <QDateTime>

// The head of one event and alarm history record: signature (0 marks an empty
// record), event number with its text from the head's enumeration, time and
// flags.
class PLCStrHistoryHead : public PLCStructure
{
    Q_OBJECT
    Q_PROPERTY(uint signature READ signature)
    Q_PROPERTY(ushort id READ id)
    Q_PROPERTY(QString idText READ idText)
    Q_PROPERTY(QDateTime dateTime READ dateTime)
    Q_PROPERTY(bool isActive READ isActive)
    Q_PROPERTY(bool isAlarm READ isAlarm)
    Q_PROPERTY(bool rise READ rise)
    Q_PROPERTY(bool fall READ fall)

public:
    // Always of kind T_HISTORY_HEAD; `type` is accepted for the structure factory.
    explicit PLCStrHistoryHead(PLC* plc, Enums::SymbTypes type = Enums::T_HISTORY_HEAD);

    uint signature() const;
    ushort id() const;
    QString idText() const;
    QDateTime dateTime() const;
    bool isActive() const;
    bool isAlarm() const;
    bool rise() const;
    bool fall() const;

private:
    QVariant stored(const QString& itemName) const;
};
