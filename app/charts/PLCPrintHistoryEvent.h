#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// One history item as printed: its texts, flags and value pairs, and the row
// height and line breaks the layout gives it. Until the print makes the time
// text and the pairs, it holds what they are made of, copied from the item
// (implicitly shared values, so the copy is cheap and the history may change
// or go meanwhile).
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

    // The item's time, the history's columns when it was added, and its raw
    // and formatted values by column name; emptied once the texts are made.
    QDateTime time;
    QStringList columns;
    QHash<QString, QVariant> rawValues;
    QHash<QString, QString> formattedValues;
    bool textsMade = false;
};
