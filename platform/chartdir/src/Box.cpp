/*
 * Holds the geometry, colours and margins of a box, and the text and font of a TextBox. A box
 * without a set size measures its content through contentSize(), which TextBox answers by laying
 * out its markup, so size follows every text or font change with nothing cached.
 */
#include "chartdir/Box.h"
#include "chartdir/TextBox.h"

#include "ChartTextLayout.h"

Box::~Box() = default;

void Box::setPos(int x, int y)
{
    m_x = x;
    m_y = y;
}

void Box::setSize(int w, int h)
{
    m_width = w;
    m_height = h;
}

void Box::setWidth(int w)
{
    m_width = w;
}

void Box::setHeight(int h)
{
    m_height = h;
}

void Box::setBackground(int color, int edgeColor, int)
{
    m_bgColor = color;
    m_edgeColor = edgeColor;
}

void Box::setMargin(int m)
{
    m_marginLeft = m_marginRight = m_marginTop = m_marginBottom = m;
}

void Box::setMargin(int left, int right, int top, int bottom)
{
    m_marginLeft = left;
    m_marginRight = right;
    m_marginTop = top;
    m_marginBottom = bottom;
}

int Box::getLeftX() const
{
    return m_x;
}

int Box::getTopY() const
{
    return m_y;
}

// A negative width means automatic: content plus margins, so content of 40 with margins of 5 and 5
// gives 50. A set width is returned as it is, without adding margins.
int Box::getWidth() const
{
    return m_width >= 0 ? m_width : contentSize().width() + m_marginLeft + m_marginRight;
}

int Box::getHeight() const
{
    return m_height >= 0 ? m_height : contentSize().height() + m_marginTop + m_marginBottom;
}

QRect Box::rect() const
{
    return QRect(m_x, m_y, getWidth(), getHeight());
}

TextBox::TextBox(const char *text, const char *font, double fontSize, int fontColor)
    : m_text(QString::fromUtf8(text ? text : "")),
      m_font(QString::fromUtf8(font && *font ? font : "arial.ttf")),
      m_fontSize(fontSize > 0 ? fontSize : 8),
      m_fontColor(fontColor)
{
}

void TextBox::setText(const char *text)
{
    m_text = QString::fromUtf8(text ? text : "");
}

// A null or empty name keeps the current font, as a size of zero or less does in setFontSize().
void TextBox::setFontStyle(const char *font)
{
    if (font && *font)
        m_font = QString::fromUtf8(font);
}

void TextBox::setFontSize(double size)
{
    if (size > 0)
        m_fontSize = size;
}

void TextBox::setFontColor(int color)
{
    m_fontColor = color;
}

void TextBox::setFontAngle(double angle)
{
    m_angle = angle;
}

void TextBox::setAlignment(int alignment)
{
    m_alignment = alignment;
    // Lets a title tell a chosen alignment from the default one.
    m_alignmentSet = true;
}

QSize TextBox::contentSize() const
{
    if (m_text.isEmpty())
        return {0, 0};
    const ChartTextLayout layout(m_text, m_font, m_fontSize);
    // At 90 degrees width and height change places: 60 x 12 measures 12 x 60.
    if (int(m_angle) % 180 != 0)
        return {layout.height(), layout.width()};
    return {layout.width(), layout.height()};
}
