#pragma once

#include <QString>
#include <QVector>

#include <memory>
#include <string>

class TextBox;
class XYChart;

// One axis of an XYChart: its scale (automatic, or linear as set), its ticks,
// labels and title. Values map onto the plot area's span less the margins.
class Axis {
public:
    ~Axis();

    // For a vertical axis the margins at its top and bottom end, for a
    // horizontal one at its left and right end, in pixels.
    void setMargin(int topMargin, int bottomMargin = 0);
    // A fixed scale; a major tick step of 0 chooses one, Chart::NoValue means
    // no ticks and no labels at all.
    void setLinearScale(double lowerLimit, double upperLimit, double majorTickInc = 0,
                        double minorTickInc = 0);
    // The automatic scale: the data range extended by the given fractions at
    // either end, starting from zero when the data lie nearer zero than
    // zeroAffinity of their far end.
    void setAutoScale(double topExtension = 0.1, double bottomExtension = 0.1,
                      double zeroAffinity = 0.8);
    // Whether the automatic scale's ends are rounded out to ticks.
    void setRounding(bool roundMin, bool roundMax);
    TextBox *setLabelStyle(const char *font = "", double fontSize = 8, int fontColor = -1,
                           double fontAngle = 0);
    // The label template, e.g. "{value|P4}" or "{value|dd.mm.yyyy<*br*>hh:nn:ss}".
    void setLabelFormat(const char *formatString);
    TextBox *setTitle(const char *text, const char *font = 0, double fontSize = 8,
                      int fontColor = -1);
    void setColors(int axisColor, int labelColor = -1, int titleColor = -1, int tickColor = -1);

    // value formatted by the bare pattern (e.g. "dd.mm.yyyy<*br*>hh:nn:ss" or
    // "P4"); valid until the next call on this axis.
    const char *getFormattedLabel(double v, const char *formatString);

    // After layout: the scale and the pixel coordinate of a value.
    double getMinValue() const;
    double getMaxValue() const;
    int getCoor(double v) const;

private:
    friend class XYChart;
    friend class XYChartLayout;
    enum Side { Bottom = 2, LeftSide = 4, RightSide = 6, TopSide = 8 };
    Axis(XYChart *chart, int side, int offset);

    XYChart *m_chart;
    int m_side;
    int m_offset;
    bool m_setUp = false;

    int m_marginLow = 0;   // top (vertical) or left (horizontal)
    int m_marginHigh = 0;  // bottom (vertical) or right (horizontal)
    bool m_linear = false;
    double m_linLow = 0;
    double m_linHigh = 0;
    double m_linMajor = 0;
    double m_linMinor = 0;
    double m_topExt = 0.1;
    double m_bottomExt = 0.1;
    double m_zeroAffinity = 0.8;
    bool m_roundMin = true;
    bool m_roundMax = true;
    bool m_roundingSet = false;
    QString m_labelFormat;
    std::unique_ptr<TextBox> m_labelStyle;
    std::unique_ptr<TextBox> m_title;
    int m_axisColor = -1;
    std::string m_formatted;

    // Layout results.
    double m_min = 0;
    double m_max = 1;
    double m_p0 = 0;  // pixel of m_min
    double m_p1 = 1;  // pixel of m_max
    QVector<double> m_ticks;
    QVector<QString> m_tickLabels;
    bool m_drawn = false;
    int m_extent = 0;  // pixels the ticks and labels take beside the axis line
};
