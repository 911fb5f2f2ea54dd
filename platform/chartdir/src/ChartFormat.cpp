/*
 * Turns numbers and chart times into text. formatTemplate() finds the fields in a template and
 * passes each pattern to formatPattern(), which picks significant digits, fixed decimals, a date
 * or the automatic form. Values that are not finite, or that reach Chart::NoValue in magnitude,
 * give empty text throughout.
 */
#include "ChartFormat.h"

#include "chartdir/Chart.h"

#include <cmath>

namespace ChartFormat {

namespace {

bool isNoValue(double v)
{
    return !std::isfinite(v) || std::fabs(v) >= Chart::NoValue;
}

// "12.500" becomes "12.5" and "3.000" becomes "3", while "100" has no point and keeps its zeros.
QString stripZeros(QString s)
{
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString groupThousands(const QString &s, QChar thousands, QChar decimal)
{
    QString intPart = s;
    QString frac;
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = s.left(dot);
        frac = s.mid(dot + 1);
    }
    QString sign;
    // The sign is set aside so that it isn't counted as a digit, which would turn -123 into
    // "-,123".
    if (intPart.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        intPart.remove(0, 1);
    }
    if (!thousands.isNull()) {
        // Working from the right keeps the remaining positions valid: 1234567 gets separators at 4
        // and then at 1, giving "1,234,567".
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, thousands);
    }
    QString out = sign + intPart;
    if (!frac.isEmpty())
        out += (decimal.isNull() ? QChar(QLatin1Char('.')) : decimal) + frac;
    return out;
}

QString two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Walks the pattern in runs of equal letters, where the run length picks the form. For 9 March
// 2005, "mmm d, yyyy" gives "Mar 9, 2005".
QString formatDate(double t, const QString &pattern)
{
    const double day = std::floor(t / 86400.0);
    const int ymd = Chart::getChartYMD(t);
    const int year = ymd / 10000;
    const int month = (ymd % 10000) / 100;
    const int dayOfMonth = ymd % 100;
    // The day was rounded down, so the seconds stay positive even for times before year 1.
    const long long secs = static_cast<long long>(std::floor(t - day * 86400.0));
    const int hour = int(secs / 3600);
    const int minute = int((secs % 3600) / 60);
    const int second = int(secs % 60);

    QString out;
    const int n = pattern.size();
    int i = 0;
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && pattern.at(k) == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar c = pattern.at(i);
        // Markup is copied whole, otherwise the letters of a tag such as font would be read as
        // date fields. Without a closing > the rest of the pattern is copied.
        if (c == QLatin1Char('<') && i + 1 < n && pattern.at(i + 1) == QLatin1Char('*')) {
            const int end = pattern.indexOf(QLatin1Char('>'), i);
            const int stop = end < 0 ? n : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        const int len = run(c);
        switch (c.unicode()) {
        case 'y':
            out += len >= 4 ? QString::number(year).rightJustified(4, QLatin1Char('0'))
                            : two(year % 100);
            break;
        case 'm':
            // The month is 0 when getChartYMD() refuses the value, and qBound keeps the table
            // index in range.
            if (len >= 3)
                out += QLatin1String(kMonths[qBound(1, month, 12) - 1]);
            else
                out += len == 2 ? two(month) : QString::number(month);
            break;
        case 'd':
            out += len >= 2 ? two(dayOfMonth) : QString::number(dayOfMonth);
            break;
        case 'h':
            out += len >= 2 ? two(hour) : QString::number(hour);
            break;
        case 'n':
            out += len >= 2 ? two(minute) : QString::number(minute);
            break;
        case 's':
            out += len >= 2 ? two(second) : QString::number(second);
            break;
        default:
            out += QString(len, c);
            break;
        }
        i += len;
    }
    return out;
}

}  // namespace

QString fixedNumber(double v, int decimals)
{
    if (isNoValue(v))
        return {};
    QString s = QString::number(v, 'f', qBound(0, decimals, 15));
    // A value that rounds to zero loses its sign: -0.004 with two decimals gives "0.00" instead of
    // "-0.00".
    if (s.startsWith(QLatin1Char('-'))) {
        bool zero = true;
        for (int i = 1; i < s.size(); ++i) {
            if (s.at(i) != QLatin1Char('0') && s.at(i) != QLatin1Char('.'))
                zero = false;
        }
        if (zero)
            s.remove(0, 1);
    }
    return s;
}

QString autoNumber(double v)
{
    if (isNoValue(v))
        return {};
    const double a = std::fabs(v);
    // Very large and very small values use the form that allows an exponent.
    if (a != 0 && (a >= 1e15 || a < 1e-9))
        return QString::number(v, 'g', 10);
    // Keeps about ten significant digits, which hides binary rounding: 0.1 + 0.2 is printed as
    // 0.3000000000 and stripped to "0.3". Zero is treated as 1, since it has no logarithm.
    return stripZeros(QString::number(v, 'f', qBound(0, 9 - int(std::floor(std::log10(a > 0 ? a : 1))), 12)));
}

// A single date letter outside markup is enough, so formatPattern() checks the P and digit forms
// first.
bool isDatePattern(const QString &pattern)
{
    bool inMarkup = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (!inMarkup && c == QLatin1Char('<') && i + 1 < pattern.size() &&
            pattern.at(i + 1) == QLatin1Char('*')) {
            inMarkup = true;
            continue;
        }
        if (inMarkup) {
            if (c == QLatin1Char('>'))
                inMarkup = false;
            continue;
        }
        switch (c.unicode()) {
        case 'y': case 'm': case 'd': case 'h': case 'n': case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

QString formatPattern(double v, const QString &pattern)
{
    if (isNoValue(v))
        return {};
    const QString p = pattern.trimmed();
    if (p.isEmpty())
        return autoNumber(v);
    if (p.at(0) == QLatin1Char('P') || p.at(0) == QLatin1Char('p')) {
        bool ok = false;
        const int digits = qBound(1, p.mid(1).toInt(&ok), 15);
        if (!ok)
            return autoNumber(v);
        // Significant digits for small magnitudes; whole numbers keep every digit.
        const double a = std::fabs(v);
        const int magnitude = a > 0 ? int(std::floor(std::log10(a))) : 0;
        // P3 with 0.012345 has magnitude -2 and so 4 decimals, giving "0.0123". P2 with 123456
        // would need fewer than none, so it keeps all its digits.
        return stripZeros(fixedNumber(v, qMax(0, digits - 1 - magnitude)));
    }
    if (p.at(0).isDigit()) {
        int k = 0;
        while (k < p.size() && p.at(k).isDigit())
            ++k;
        const int decimals = p.left(k).toInt();
        // The characters after the digits are the thousands and the decimal separator, and ~
        // stands for no grouping: "1~," turns 1234.56 into "1234,6".
        const QChar thousands = k < p.size() ? p.at(k) : QChar();
        const QChar decimal = k + 1 < p.size() ? p.at(k + 1) : QChar();
        const QString s = fixedNumber(v, decimals);
        if (thousands.isNull() && decimal.isNull())
            return s;
        return groupThousands(s, thousands == QLatin1Char('~') ? QChar() : thousands, decimal);
    }
    if (isDatePattern(p))
        return formatDate(v, pattern);
    return autoNumber(v);
}

QString formatTemplate(const QString &tmpl, double v)
{
    QString out;
    int i = 0;
    while (i < tmpl.size()) {
        const int open = tmpl.indexOf(QLatin1Char('{'), i);
        if (open < 0) {
            out += tmpl.mid(i);
            break;
        }
        const int close = tmpl.indexOf(QLatin1Char('}'), open);
        // A brace that is never closed is plain text, and the rest is copied as it stands.
        if (close < 0) {
            out += tmpl.mid(i);
            break;
        }
        out += tmpl.mid(i, open - i);
        const QString field = tmpl.mid(open + 1, close - open - 1);
        // Only the first bar separates, so the pattern may hold more of them. "{value|2}%" with
        // 3.14159 gives "3.14%", and a field with another name is copied with its braces.
        const int bar = field.indexOf(QLatin1Char('|'));
        const QString name = (bar < 0 ? field : field.left(bar)).trimmed();
        if (name == QLatin1String("value"))
            out += formatPattern(v, bar < 0 ? QString() : field.mid(bar + 1));
        else
            out += tmpl.mid(open, close - open + 1);
        i = close + 1;
    }
    return out;
}

}  // namespace ChartFormat
