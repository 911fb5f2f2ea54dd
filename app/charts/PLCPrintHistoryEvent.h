#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

// One history item as printed: its texts, flags and value pairs, and the row
// height and line breaks the layout gives it.
class PLCPrintHistoryEvent : public QObject
{
    Q_OBJECT

public:
    PLCPrintHistoryEvent() = default;

    QString eventText;
    // "dd.MM.yyyy hh:mm:ss" of the item's time as the controller's clock read.
    QString timeText;
    bool isActive = false;
    bool isAlarm = false;
    // Row height in window units (0.1 mm), set by the layout.
    int height = 0;
    // The history columns with a value for this item, in column order, and
    // for each ": " + value + ";".
    QList<QString> names;
    QList<QString> values;
    // 1: a new line starts after this pair.
    QVector<char> lineBreaks;
};
