/*
 * Splits the text at colons, turns the fields into milliseconds and grades the sum against the
 * limits.
 */
#include "TimeValidator.h"

#include "PLCStructure.h"

#include <QStringList>

TimeValidator::TimeValidator(PLCStructure* structure, int minimum, int maximum, QObject* parent)
    : QValidator(parent)
    , m_structure(structure)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
}

QValidator::State TimeValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos)
    const QStringList parts = input.split(QLatin1Char(':'));
    // A missing or unparsable field counts as 0.
    auto part = [&](int i) -> qint64 {
        if (i >= parts.size())
            return 0;
        bool ok = false;
        const qint64 v = parts.at(i).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    };
    const qint64 h = part(0);
    const qint64 m = part(1);
    qint64 ms = 0;
    if (m_structure && m_structure->timeInput() == Enums::time_HH_MM) {
        // "01:30" gives (1 * 60 + 30) * 60000 = 5400000 ms; a third field is ignored here.
        ms = (h * 60 + m) * 60000;
    } else {
        const qint64 s = part(2);
        if (s > 59)
            return Invalid;
        ms = ((h * 60 + m) * 60 + s) * 1000;
    }
    if (m > 59)
        return Invalid;
    // Intermediate, not Invalid, so that typing can go on towards a value within the limits.
    if (ms < m_minimum || ms > m_maximum)
        return Intermediate;
    return Acceptable;
}
