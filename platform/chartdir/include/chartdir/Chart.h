#pragma once

#include "chartdir/DoubleArray.h"

// Constants and free functions of the chart library.
//
// Colours are ints of the form 0xAARRGGBB whose alpha byte is inverted: 00 is
// opaque, ff fully transparent, so a plain 0xRRGGBB is an opaque colour. The
// values 0xffff0000 + i refer to entry i of the chart's palette (0 background,
// 1 line, 2 text, 8..39 the data colours); -1 passed for a colour argument
// means that argument's default (no alternate background, no edge, an
// automatic data colour).
namespace Chart {

constexpr double NoValue = 1.7E+308;

constexpr int Transparent = static_cast<int>(0xff000000u);
constexpr int Palette = static_cast<int>(0xffff0000u);
constexpr int BackgroundColor = static_cast<int>(0xffff0000u);
constexpr int LineColor = static_cast<int>(0xffff0001u);
constexpr int TextColor = static_cast<int>(0xffff0002u);
constexpr int DataColor = static_cast<int>(0xffff0008u);
constexpr int DataColorCount = 32;

// Dash patterns for DrawArea::dashLineColor: the bytes from the lowest are
// alternating on and off lengths in pixels.
constexpr int DashLine = 0x0505;
constexpr int DotLine = 0x0202;
constexpr int DotDashLine = 0x05050205;
constexpr int AltDashLine = 0x0a050505;

// Alignments (of a text to its reference point or within its box).
enum Alignment {
    BottomLeft = 1, BottomCenter = 2, BottomRight = 3,
    Left = 4, Center = 5, Right = 6,
    TopLeft = 7, TopCenter = 8, TopRight = 9,
    Top = TopCenter, Bottom = BottomCenter,
};

// Output formats of BaseChart::makeChart2.
enum OutputFormat { PNG = 0, GIF = 1, JPG = 2, WMP = 3, BMP = 4 };

// Chart time: seconds since 0001-01-01 00:00:00 of the proleptic Gregorian
// calendar, counted in local wall-clock time (every day has 86400 seconds),
// so fmod(t, 86400) is the time of day. Fields out of range carry over
// (month 13 is January of the next year, day 0 the last day of the month before).
double chartTime(int y, int m, int d, int h = 0, int n = 0, int s = 0);
// The date of chart time t as yyyymmdd.
int getChartYMD(double t);
// Day of the week of chart time t, 0 Sunday to 6 Saturday.
int getChartWeekDay(double t);

// Fractional index of value in the ascending array a: i + (value - a[i]) /
// (a[i + 1] - a[i]) between two entries, clamped to 0 and size - 1; -1 for an
// empty array.
double bSearch(DoubleArray a, double value);

}  // namespace Chart
