/*
 * Draws a chart in two stages. baseImage() lays out and paints the layers, overlay, lines, texts
 * and titles into m_base, and later calls reuse that image until invalidate() drops it. The
 * dynamic layer is a copy of this base for content that changes often, such as a cursor, and
 * initDynamicLayer() can put back just the touched pixels instead of painting the chart again.
 * makeChartImage() picks the image that is current and makeChart2() encodes it. Colours keep the
 * chart's own int form until resolveColor() turns them into Qt values at painting time.
 */
#include "chartdir/BaseChart.h"

#include "chartdir/DrawArea.h"
#include "chartdir/Line.h"
#include "chartdir/TextBox.h"

#include "ChartFormat.h"
#include "ChartTextLayout.h"

#include <QBuffer>
#include <QPainter>

#include <cstring>

namespace {

// Entries 0..39 of the default palette: background, line, text, five greys,
// then the 32 data colours.
const quint32 kPalette[] = {
    0xffffff, 0x000000, 0x000000, 0x808080, 0x808080, 0x808080, 0x808080, 0x808080,
    0xff3333, 0x33ff33, 0x6666ff, 0xffff00, 0xff66ff, 0x99ffff, 0xffcc33, 0xcccccc,
    0xcc9999, 0x339966, 0x999900, 0xcc3300, 0x669999, 0x993333, 0x006600, 0x990099,
    0xff9966, 0x99ff99, 0x9999ff, 0xcc6600, 0x33cc33, 0xcc99ff, 0xff6666, 0x99cc66,
    0x009999, 0xcc3333, 0x9933ff, 0xff0000, 0x0000ff, 0x00ff00, 0xffcc99, 0x999999,
};
// Handles for dash colours count up from here by their index in m_dashColors. registerDashColor()
// stops at 0x7000 entries, so the highest handle is 0xffffefff, clear of -1 and of the palette
// range 0xffff0000..0xffff00ff.
constexpr quint32 kDashBase = 0xffff8000u;
constexpr int kPaletteSize = int(sizeof(kPalette) / sizeof(kPalette[0]));

}  // namespace

BaseChart::BaseChart(int width, int height, int bgColor, int edgeColor)
    : m_width(qMax(0, width)),
      m_height(qMax(0, height)),
      m_bgColor(bgColor),
      m_edgeColor(edgeColor),
      m_tracker(std::make_shared<BaseChart *>(this))
{
}

// Code that shares m_tracker finds null in it from now on and can tell that the chart is gone.
BaseChart::~BaseChart()
{
    *m_tracker = nullptr;
}

// Turns a chart colour into a QRgb value. The input is RGB with transparency in the top byte, a
// palette index, a dash handle, or -1 for the fallback. For example 0xffff0008 picks palette entry
// 8, 0xff3333, and comes back as opaque 0xffff3333.
int BaseChart::resolveColor(int color, int fallback) const
{
    quint32 c = quint32(color);
    // A fallback or a registered dash colour may itself be an index or a handle, so the lookup
    // repeats. The bound of four steps ends any chain.
    for (int depth = 0; depth < 4; ++depth) {
        if (color == -1) {
            color = fallback;
            // A second -1, from the fallback itself, then ends at black.
            fallback = 0x000000;
            c = quint32(color);
            continue;
        }
        if (c >= kDashBase && c < kDashBase + quint32(m_dashColors.size())) {
            color = m_dashColors.at(int(c - kDashBase)).first;
            c = quint32(color);
            continue;
        }
        if ((c & 0xffff0000u) == 0xffff0000u && (c & 0xffffu) < 0x100u) {
            const int index = int(c & 0xffu);
            c = index < kPaletteSize ? kPalette[index] : 0x000000u;
            color = int(c);
        }
        break;
    }
    // The top byte holds transparency while Qt wants opacity, so it is inverted: 0x80ff0000
    // becomes 0x7fff0000.
    return int(((255u - ((c >> 24) & 0xffu)) << 24) | (c & 0xffffffu));
}

int BaseChart::dashPattern(int color) const
{
    const quint32 c = quint32(color);
    if (c >= kDashBase && c < kDashBase + quint32(m_dashColors.size()))
        return m_dashColors.at(int(c - kDashBase)).second;
    return 0;
}

int BaseChart::registerDashColor(int color, int pattern)
{
    // The same colour and pattern get their old handle back, so repeated calls don't grow the
    // list.
    for (int i = 0; i < m_dashColors.size(); ++i) {
        if (m_dashColors.at(i) == std::make_pair(color, pattern))
            return int(kDashBase + quint32(i));
    }
    if (m_dashColors.size() >= 0x7000)
        return color;
    m_dashColors.append({color, pattern});
    return int(kDashBase + quint32(m_dashColors.size() - 1));
}

void BaseChart::setSize(int width, int height)
{
    m_width = qMax(0, width);
    m_height = qMax(0, height);
    invalidate();
}

void BaseChart::setBackground(int color, int edgeColor, int)
{
    m_bgColor = color;
    m_edgeColor = edgeColor;
    invalidate();
}

// Drops the layout and the painted base together. The work is done again at the next baseImage()
// call, so several changes in a row cost one repaint.
void BaseChart::invalidate()
{
    m_laidOut = false;
    m_baseValid = false;
}

// The chart keeps ownership of the returned box. The box's own setters don't call invalidate(), so
// it should be set up before the chart is painted.
TextBox *BaseChart::addTitle(const char *text, const char *font, double fontSize, int fontColor,
                             int bgColor, int edgeColor)
{
    m_titles.emplace_back(new TextBox(text, font && *font ? font : "arialbd.ttf", fontSize, fontColor));
    TextBox *t = m_titles.back().get();
    t->setBackground(bgColor, edgeColor);
    t->setPos(0, 0);
    invalidate();
    return t;
}

TextBox *BaseChart::addText(int x, int y, const char *text, const char *font, double fontSize,
                            int fontColor, int alignment, double angle, bool)
{
    m_texts.emplace_back(new TextBox(text, font, fontSize, fontColor));
    TextBox *t = m_texts.back().get();
    t->setPos(x, y);
    t->setAlignment(alignment);
    t->setFontAngle(angle);
    t->setBackground(Chart::Transparent, Chart::Transparent);
    invalidate();
    return t;
}

Line *BaseChart::addLine(int x1, int y1, int x2, int y2, int color, int lineWidth)
{
    m_lines.emplace_back(new Line(x1, y1, x2, y2, color, lineWidth));
    invalidate();
    return m_lines.back().get();
}

void BaseChart::layout()
{
    // doLayout() runs once per invalidate(), whether metrics or an image are asked for first.
    if (m_laidOut)
        return;
    doLayout();
    m_laidOut = true;
}

static QColor qcolor(const BaseChart *c, int color, int fallback)
{
    return QColor::fromRgba(quint32(c->resolveColor(color, fallback)));
}

static void paintBoxFrame(QPainter &p, const BaseChart *c, const QRect &r, int bg, int edge)
{
    const QColor fill = qcolor(c, bg, Chart::Transparent);
    // A fully transparent colour means no fill, and likewise no edge below.
    if (fill.alpha() > 0)
        p.fillRect(r, fill);
    const QColor e = qcolor(c, edge, Chart::Transparent);
    if (e.alpha() > 0) {
        p.setPen(e);
        p.setBrush(Qt::NoBrush);
        // drawRect() with a one-pixel pen covers one pixel more than the given size, so the
        // rectangle shrinks by one to keep the edge inside r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void BaseChart::paintTexts(QPainter &p)
{
    for (const auto &l : m_lines) {
        QPen pen(qcolor(this, l->color(), Chart::LineColor));
        pen.setWidth(qMax(1, l->width()));
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        // An odd pen width is centred on the middle of a pixel, an even one on the border between
        // two.
        const double half = l->width() % 2 ? 0.5 : 0;
        p.drawLine(QPointF(l->x1() + half, l->y1() + half), QPointF(l->x2() + half, l->y2() + half));
    }
    for (const auto &t : m_texts) {
        if (t->text().isEmpty())
            continue;
        const ChartTextLayout layout(t->text(), t->font(), t->fontSize());
        layout.drawAligned(p, t->getLeftX(), t->getTopY(), t->alignment(),
                           qcolor(this, t->fontColor(), Chart::TextColor), t->fontAngle());
    }
    // Titles ignore their own position: they stack from the top edge over the full chart width,
    // each starting where the one before ended.
    int top = 0;
    for (const auto &t : m_titles) {
        const int h = t->getHeight();
        const QRect box(0, top, m_width, h);
        paintBoxFrame(p, this, box, t->background(), t->edge());
        if (!t->text().isEmpty()) {
            const ChartTextLayout layout(t->text(), t->font(), t->fontSize());
            // The text lies inside the box less its margins, by default at its top centre.
            const int alignment = t->hasAlignment() ? t->alignment() : Chart::TopCenter;
            const QRect inner = box.marginsRemoved(t->margins());
            // Alignments run 1..9 in rows of three from the bottom row up. For 9, col is 2 and the
            // row is the top one, so the text's top right corner meets that of the inner box. The
            // +1 is there because QRect::right() and bottom() name the last pixel inside.
            const int col = (alignment - 1) % 3;
            const int tx = col == 0 ? inner.left() : col == 2 ? inner.right() + 1 : inner.center().x();
            const int ty = alignment >= 7 ? inner.top() : alignment >= 4 ? inner.center().y() : inner.bottom() + 1;
            layout.drawAligned(p, tx, ty, alignment, qcolor(this, t->fontColor(), Chart::TextColor),
                               t->fontAngle());
        }
        top += h;
    }
}

const QImage &BaseChart::baseImage()
{
    if (m_baseValid)
        return m_base;
    layout();
    if (m_drawArea)
        m_drawArea->finish();
    const QColor bg = qcolor(this, m_bgColor, Chart::BackgroundColor);
    // A QImage of size zero is null and can't be painted on, hence at least one pixel. An opaque
    // background needs no alpha channel.
    m_base = QImage(qMax(1, m_width), qMax(1, m_height),
                    bg.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    m_base.fill(bg.alpha() == 255 ? bg : QColor(Qt::transparent));
    if (bg.alpha() > 0 && bg.alpha() < 255)
        m_base.fill(bg);
    {
        // The painter lives in its own block so that it has ended before m_base is handed out.
        QPainter p(&m_base);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        renderLayers(p);
        ++m_layerRenders;
        renderOverlay(p);
        paintTexts(p);
        const QColor edge = qcolor(this, m_edgeColor, Chart::Transparent);
        if (edge.alpha() > 0) {
            p.setPen(edge);
            p.setBrush(Qt::NoBrush);
            p.drawRect(0, 0, m_width - 1, m_height - 1);
        }
    }
    m_baseValid = true;
    // The dynamic image was built on the old base, so it is no longer current and must be copied
    // afresh.
    m_dynamicActive = false;
    m_dynamicStale = true;
    return m_base;
}

// Hands out m_base itself for drawing, so what is drawn there lasts until the next repaint. The
// dynamic copy is marked stale because the base pixels may now change.
DrawArea *BaseChart::getDrawArea()
{
    if (!m_drawArea)
        m_drawArea.reset(new DrawArea(this));
    baseImage();
    m_drawArea->attach(&m_base);
    m_dynamicStale = true;
    return m_drawArea.get();
}

DrawArea *BaseChart::initDynamicLayer()
{
    if (!m_dynamicArea)
        m_dynamicArea.reset(new DrawArea(this));
    m_dynamicArea->clear();
    const QImage &base = baseImage();
    if (m_drawArea)
        m_drawArea->finish();
    const QVector<QRect> dirty = m_dynamicArea->takeDirty();
    // A full copy is needed after a repaint, after drawing on the base, or when size or format
    // differ.
    if (m_dynamic.size() != base.size() || m_dynamic.format() != base.format() || m_dynamicStale) {
        m_dynamic = base.copy();
    } else {
        // Only what the last cursor drew on goes back to the chart's pixels.
        const int bpp = base.depth() / 8;
        // Both formats use 4 bytes a pixel, so a rectangle with left 10 starts at byte 40 of its
        // row. memcpy doesn't clip: the rectangles must lie inside the image.
        for (const QRect &r : dirty) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                memcpy(m_dynamic.scanLine(y) + r.left() * bpp, base.constScanLine(y) + r.left() * bpp,
                       size_t(r.width() * bpp));
        }
    }
    m_dynamicStale = false;
    m_dynamicActive = true;
    m_dynamicArea->attach(&m_dynamic);
    return m_dynamicArea.get();
}

void BaseChart::removeDynamicLayer()
{
    if (m_dynamicArea) {
        m_dynamicArea->clear();
        m_dynamicArea->attach(nullptr);
    }
    m_dynamicActive = false;
}

// Calling baseImage() first matters: if it repaints, it clears m_dynamicActive, and a layer made
// for the old chart is not returned.
QImage BaseChart::makeChartImage()
{
    ++m_images;
    const QImage &base = baseImage();
    if (m_drawArea)
        m_drawArea->finish();
    if (m_dynamicActive) {
        m_dynamicArea->finish();
        return m_dynamic;
    }
    return base;
}

MemBlock BaseChart::makeChart2(int format)
{
    const QImage image = makeChartImage();
    m_encoded.clear();
    QBuffer buffer(&m_encoded);
    buffer.open(QIODevice::WriteOnly);
    const char *kind = format == Chart::PNG ? "PNG" : format == Chart::JPG ? "JPG" : "BMP";
    // BMP is written without an alpha channel, so the image is converted first.
    if (format == Chart::BMP && image.hasAlphaChannel())
        image.convertToFormat(QImage::Format_RGB32).save(&buffer, kind);
    else
        image.save(&buffer, kind);
    // The bytes live in m_encoded, which the next makeChart2() call overwrites.
    return MemBlock(m_encoded.constData(), m_encoded.size());
}

// The returned text belongs to m_metrics and is good until the next call. formatValue() works the
// same way with m_formatted.
const char *BaseChart::getChartMetrics()
{
    layout();
    m_metrics = metricsText().toStdString();
    return m_metrics.c_str();
}

const char *BaseChart::formatValue(double v, const char *formatString)
{
    m_formatted = ChartFormat::formatTemplate(QString::fromUtf8(formatString ? formatString : ""), v)
                      .toUtf8()
                      .toStdString();
    return m_formatted.c_str();
}
