#pragma once

#include <QString>
#include <QVariant>

class PLCStrState;

// Turns the text of a --write into the value a parameter stores, following the
// value it holds now (its type, and for arrays the number of elements):
// numbers (a decimal comma is taken too), booleans ("1", "0", "true",
// "false"), durations ("hh:mm[:ss]" or milliseconds), ISO 8601 date-times,
// texts, enumeration values by number or by their text, and arrays as a
// comma- or point-separated list ("192.168.1.10") or, for bit arrays, a
// string of "0" and "1".
class ProbeValue
{
public:
    // Invalid, with `error` set, when the text does not fit.
    static QVariant parse(const PLCStrState* structure, const QString& text, QString* error);
};
