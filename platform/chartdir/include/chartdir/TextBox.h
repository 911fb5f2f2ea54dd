#pragma once

#include "chartdir/Box.h"

#include <QString>

// A text in a box: titles, free texts and the style of axis labels. The text
// is UTF-8 with the chart markup (<*br*>, <*font,...*>, <*block,...*>).
class TextBox : public Box {
public:
    TextBox(const char *text, const char *font, double fontSize, int fontColor);

    void setText(const char *text);
    void setFontStyle(const char *font);
    void setFontSize(double size);
    void setFontColor(int color);
    void setFontAngle(double angle);
    // Where the text lies inside the box (Chart::Alignment).
    void setAlignment(int alignment);

    int alignment() const { return m_alignment; }
    bool hasAlignment() const { return m_alignmentSet; }
    const QString &text() const { return m_text; }
    const QString &font() const { return m_font; }
    double fontSize() const { return m_fontSize; }
    int fontColor() const { return m_fontColor; }
    double fontAngle() const { return m_angle; }

protected:
    QSize contentSize() const override;

private:
    QString m_text;
    QString m_font;
    double m_fontSize;
    int m_fontColor;
    double m_angle = 0;
    int m_alignment = 5;
    bool m_alignmentSet = false;
};
