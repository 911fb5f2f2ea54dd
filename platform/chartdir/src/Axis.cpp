/*
 * Stores how an axis is to be scaled, labelled and titled, and answers queries about the resulting
 * scale. The setters only record settings, most of them also raising m_setUp. Limits and
 * coordinates come through the chart, which is laid out on demand first, so the chart must be
 * alive for these queries.
 */
#include "chartdir/Axis.h"

#include "chartdir/Chart.h"
#include "chartdir/TextBox.h"
#include "chartdir/XYChart.h"

#include "ChartFormat.h"

#include <cmath>
#include <limits>

Axis::Axis(XYChart *chart, int side, int offset)
    : m_chart(chart), m_side(side), m_offset(offset),
      m_labelStyle(new TextBox("", "arial.ttf", 8, Chart::TextColor))
{
}

Axis::~Axis() = default;

void Axis::setMargin(int topMargin, int bottomMargin)
{
    m_marginLow = topMargin;
    m_marginHigh = bottomMargin;
    m_setUp = true;
}

void Axis::setLinearScale(double lowerLimit, double upperLimit, double majorTickInc,
                          double minorTickInc)
{
    // Selects the fixed scale; setAutoScale clears this flag, so whichever of the two is called
    // last decides.
    m_linear = true;
    m_linLow = lowerLimit;
    m_linHigh = upperLimit;
    m_linMajor = majorTickInc;
    m_linMinor = minorTickInc;
    m_setUp = true;
}

void Axis::setAutoScale(double topExtension, double bottomExtension, double zeroAffinity)
{
    m_linear = false;
    m_topExt = topExtension;
    m_bottomExt = bottomExtension;
    m_zeroAffinity = zeroAffinity;
    m_setUp = true;
}

void Axis::setRounding(bool roundMin, bool roundMax)
{
    m_roundMin = roundMin;
    m_roundMax = roundMax;
    m_roundingSet = true;
}

TextBox *Axis::setLabelStyle(const char *font, double fontSize, int fontColor, double fontAngle)
{
    m_labelStyle->setFontStyle(font && *font ? font : "arial.ttf");
    m_labelStyle->setFontSize(fontSize);
    m_labelStyle->setFontColor(fontColor);
    m_labelStyle->setFontAngle(fontAngle);
    m_setUp = true;
    return m_labelStyle.get();
}

void Axis::setLabelFormat(const char *formatString)
{
    m_labelFormat = QString::fromUtf8(formatString ? formatString : "");
    m_setUp = true;
}

TextBox *Axis::setTitle(const char *text, const char *font, double fontSize, int fontColor)
{
    // Replacing the title destroys the previous TextBox, so a pointer from an earlier call
    // dangles. A colour of -1 becomes Chart::TextColor.
    m_title.reset(new TextBox(text, font && *font ? font : "arialbd.ttf", fontSize,
                              fontColor == -1 ? Chart::TextColor : fontColor));
    m_setUp = true;
    return m_title.get();
}

void Axis::setColors(int axisColor, int, int, int)
{
    m_axisColor = axisColor;
}

const char *Axis::getFormattedLabel(double v, const char *formatString)
{
    // Held in a member so the returned pointer outlives the call; the next call on this axis
    // overwrites it, so copy the text to keep two labels.
    m_formatted = ChartFormat::formatPattern(v, QString::fromUtf8(formatString ? formatString : ""))
                      .toUtf8()
                      .toStdString();
    return m_formatted.c_str();
}

double Axis::getMinValue() const
{
    // The limit is read only after layout, since m_min may be out of date until then.
    m_chart->layout();
    return m_min;
}

double Axis::getMaxValue() const
{
    m_chart->layout();
    return m_max;
}

int Axis::getCoor(double v) const
{
    return m_chart->getYCoor(v, const_cast<Axis *>(this));
}
