#pragma once

#include <QString>

// Number and date formatting of the chart library.
namespace ChartFormat {

// A template with {value} or {value|pattern} fields.
QString formatTemplate(const QString &tmpl, double v);
// v by a bare pattern: "" (automatic), "P4" (significant digits), "2" or
// "2,." (decimals, thousands and decimal separators), or a date pattern of
// chart time (yyyy yy mmm mm m dd d hh h nn n ss s, markup copied as is).
QString formatPattern(double v, const QString &pattern);
bool isDatePattern(const QString &pattern);
// The shortest plain text of v (no exponent for ordinary magnitudes).
QString autoNumber(double v);
// v with a fixed number of decimals.
QString fixedNumber(double v, int decimals);

}  // namespace ChartFormat
