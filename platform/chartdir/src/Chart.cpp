/*
 * Converts between calendar dates and chart time, which is seconds counted from 0001-01-01, and
 * finds fractional positions in sorted arrays. Both date directions go through whole day numbers,
 * and the time of day is simply added on top.
 */
#include "chartdir/Chart.h"

#include <cmath>

namespace {

// Days from 0001-01-01 of a proleptic Gregorian date (month 1..12), after the
// well-known civil-from-days arithmetic on 400-year eras.
long long daysFromCivil(long long y, int m, int d)
{
    // Years are counted from March, so the leap day comes last. January 1 of year 1 thus falls in
    // year 0 with doy 306, which the final -306 brings to 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306;  // 0 at 0001-01-01
}

void civilFromDays(long long z, long long &y, int &m, int &d)
{
    z += 306;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

}  // namespace

namespace Chart {

double chartTime(int y, int m, int d, int h, int n, int s)
{
    long long year = y;
    long long month0 = static_cast<long long>(m) - 1;
    // Months outside 1..12 carry into the year: 13 is January of the next year and 0 is December
    // of the year before. Days carry too, since they are added to the first of the month.
    year += month0 >= 0 ? month0 / 12 : (month0 - 11) / 12;
    month0 -= (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12) * 12;
    const long long days = daysFromCivil(year, int(month0) + 1, 1) + (static_cast<long long>(d) - 1);
    return double(days) * 86400.0 + double(h) * 3600.0 + double(n) * 60.0 + double(s);
}

int getChartYMD(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > 1e15)
        return 0;
    long long y;
    int m, d;
    civilFromDays(static_cast<long long>(std::floor(t / 86400.0)), y, m, d);
    return int(y * 10000 + m * 100 + d);
}

int getChartWeekDay(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > 1e15)
        return 0;
    // 0001-01-01 was a Monday.
    const long long days = static_cast<long long>(std::floor(t / 86400.0));
    // Sunday is 0, so day 0 gives 1. The second % keeps days before year 1 in 0..6.
    return int(((days + 1) % 7 + 7) % 7);
}

// The array must be ascending. Values outside it are clamped to the first or last index, and an
// empty array gives -1. For {10, 20, 40} and 25 the search ends at lo 1, hi 2 and returns 1 + 5/20
// = 1.25.
double bSearch(DoubleArray a, double value)
{
    if (!a.data || a.len <= 0)
        return -1;
    if (a.len == 1 || !(value > a.data[0]))
        return 0;
    if (!(value < a.data[a.len - 1]))
        return a.len - 1;
    int lo = 0;
    int hi = a.len - 1;  // a[lo] < value < a[hi]
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (a.data[mid] <= value)
            lo = mid;
        else
            hi = mid;
    }
    const double span = a.data[hi] - a.data[lo];
    return span > 0 ? lo + (value - a.data[lo]) / span : lo;
}

}  // namespace Chart
