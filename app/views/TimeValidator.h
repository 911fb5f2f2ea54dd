#pragma once

#include <QValidator>

class PLCStructure;

// Checks a duration typed as "hh:mm:ss" or "hh:mm" (the structure's time
// form) against the limits in milliseconds: a minutes or seconds field above
// 59 is Invalid, a duration outside the limits Intermediate. Blank fields
// count as 0.
class TimeValidator : public QValidator
{
    Q_OBJECT

public:
    TimeValidator(PLCStructure* structure, int minimum, int maximum, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

private:
    PLCStructure* m_structure;
    int m_minimum;
    int m_maximum;
};
