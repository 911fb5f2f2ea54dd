/*
 * Paints simple shapes and marked-up text onto a QImage through one QPainter that is opened on
 * first use and kept until finish(). Each shape resolves its colours through the chart, draws, and
 * reports the pixels it may have changed to touch(); takeDirty() hands that list out and empties
 * it. Text is laid out once, when text() creates the object, and later drawn through the same
 * painter. The area owns these text objects and clear() destroys them, so pointers from text()
 * must not be used after it.
 */
#include "chartdir/DrawArea.h"

#include "chartdir/BaseChart.h"
#include "chartdir/TTFText.h"

#include "ChartTextLayout.h"

#include <QPainter>

namespace {

QColor colorOf(const BaseChart *chart, int c)
{
    const quint32 argb = quint32(chart->resolveColor(c, 0x000000));
    // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would drop.
    return QColor::fromRgba(argb);
}

// Dash lengths of a pattern: bytes from the lowest, alternating on and off.
QVector<qreal> dashes(int pattern)
{
    QVector<qreal> out;
    // Unsigned, so that the shift fills with zeros and the loop ends even when the top byte is
    // 0x80 or more. A pattern of 0x0502 gives 2 on, 5 off.
    quint32 p = quint32(pattern);
    while (p) {
        const int len = int(p & 0xff);
        out.append(len > 0 ? len : 1);
        p >>= 8;
    }
    // QPen wants an even number of entries, so a lone 4 becomes 4 on, 4 off.
    if (out.size() % 2)
        out.append(out.isEmpty() ? 1 : out.last());
    return out;
}

}  // namespace

DrawArea::DrawArea(BaseChart *chart) : m_chart(chart) {}

DrawArea::~DrawArea()
{
    finish();
}

void DrawArea::attach(QImage *image)
{
    // An open painter still refers to the old image; ending it makes painter() open a new one on
    // the new image.
    finish();
    m_image = image;
}

void DrawArea::finish()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void DrawArea::clear()
{
    finish();
    m_texts.clear();
}

void DrawArea::touch(const QRect &r)
{
    if (!m_image)
        return;
    // Drawing may reach past the image; only pixels that exist are reported.
    const QRect clipped = r.intersected(m_image->rect());
    if (clipped.isEmpty())
        return;
    // A handful of rectangles; beyond that the whole image counts as drawn on.
    if (m_dirty.size() >= 64)
        m_dirty = {m_image->rect()};
    else
        m_dirty.append(clipped);
}

QVector<QRect> DrawArea::takeDirty()
{
    QVector<QRect> d;
    d.swap(m_dirty);
    return d;
}

QPainter &DrawArea::painter()
{
    // Callers check for an image first, since the painter is opened on it here.
    if (!m_painter) {
        m_painter.reset(new QPainter(m_image));
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return *m_painter;
}

int DrawArea::dashLineColor(int color, int dashPattern)
{
    return m_chart->registerDashColor(color, dashPattern);
}

static QPen penFor(const BaseChart *chart, int color, int width)
{
    QPen pen(colorOf(chart, color));
    pen.setWidth(width);
    const int pattern = chart->dashPattern(color);
    // Qt counts dash lengths in pen widths: a 4 on a pen 2 wide is 8 pixels long.
    if (pattern)
        pen.setDashPattern(dashes(pattern));
    // The default square cap would lengthen each dash at both ends and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void DrawArea::vline(int y1, int y2, int x, int color)
{
    if (!m_image)
        return;
    QPainter &p = painter();
    p.setPen(penFor(m_chart, color, 1));
    // Half a pixel puts the pen on the centre of the column, and the extra 1 takes in the last
    // row: 10 to 12 is drawn from 10 to 13, which is rows 10, 11 and 12.
    p.drawLine(QPointF(x + 0.5, qMin(y1, y2)), QPointF(x + 0.5, qMax(y1, y2) + 1));
    touch(QRect(x - 1, qMin(y1, y2) - 1, 3, qAbs(y2 - y1) + 3));
}

void DrawArea::hline(int x1, int x2, int y, int color)
{
    if (!m_image)
        return;
    QPainter &p = painter();
    p.setPen(penFor(m_chart, color, 1));
    p.drawLine(QPointF(qMin(x1, x2), y + 0.5), QPointF(qMax(x1, x2) + 1, y + 0.5));
    touch(QRect(qMin(x1, x2) - 1, y - 1, qAbs(x2 - x1) + 3, 3));
}

void DrawArea::line(double x1, double y1, double x2, double y2, int color, int lineWidth)
{
    if (!m_image)
        return;
    QPainter &p = painter();
    p.setPen(penFor(m_chart, color, qMax(1, lineWidth)));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    // More than half the pen width, so thick slanted ends stay inside the reported area.
    const int m = qMax(1, lineWidth) + 2;
    touch(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized().toAlignedRect().adjusted(-m, -m, m, m));
}

void DrawArea::rect(int x1, int y1, int x2, int y2, int edgeColor, int fillColor)
{
    if (!m_image)
        return;
    QPainter &p = painter();
    const QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
    p.fillRect(r, colorOf(m_chart, fillColor));
    p.setPen(penFor(m_chart, edgeColor, 1));
    p.setBrush(Qt::NoBrush);
    // drawRect() with a one pixel pen reaches one pixel past the rectangle's width and height; the
    // reduction puts the edge on the outermost filled pixels.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    touch(r.adjusted(-1, -1, 1, 1));
}

void DrawArea::circle(int cx, int cy, int rx, int ry, int edgeColor, int fillColor)
{
    if (!m_image)
        return;
    QPainter &p = painter();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(penFor(m_chart, edgeColor, 1));
    p.setBrush(colorOf(m_chart, fillColor));
    p.drawEllipse(QPointF(cx + 0.5, cy + 0.5), rx, ry);
    // The painter is shared, so smoothing and brush are put back for the shapes that follow.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    touch(QRect(cx - qAbs(rx) - 2, cy - qAbs(ry) - 2, 2 * qAbs(rx) + 5, 2 * qAbs(ry) + 5));
}

TTFText *DrawArea::text(const char *str, const char *font, double fontSize)
{
    std::unique_ptr<ChartTextLayout> layout(new ChartTextLayout(
        QString::fromUtf8(str ? str : ""), QString::fromUtf8(font && *font ? font : "arial.ttf"),
        fontSize > 0 ? fontSize : 8));
    m_texts.emplace_back(new TTFText(this, std::move(layout)));
    return m_texts.back().get();
}

TTFText::TTFText(DrawArea *area, std::unique_ptr<ChartTextLayout> layout)
    : m_area(area), m_layout(std::move(layout))
{
}

TTFText::~TTFText() = default;

int TTFText::getWidth() const
{
    return m_layout->width();
}

int TTFText::getHeight() const
{
    return m_layout->height();
}

void TTFText::draw(int x, int y, int color, int alignment)
{
    if (m_area->getWidth() <= 0)
        return;
    m_layout->drawAligned(m_area->painter(), x, y, alignment, colorOf(m_area->chart(), color));
    const QPointF tl = ChartTextLayout::place(x, y, m_layout->width(), m_layout->height(), alignment);
    // The corner is rounded to whole pixels, so the box gets two spare pixels on each side.
    m_area->touch(QRect(tl.toPoint(), QSize(m_layout->width(), m_layout->height())).adjusted(-2, -2, 2, 2));
}
