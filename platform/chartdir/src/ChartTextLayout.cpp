/*
 * Lays out text with <*...*> markup and draws it. The constructor parses the markup into lines of
 * runs, each with its own font and colours, then measures them with the ChartFont metrics. draw()
 * paints the stored runs without parsing again, and drawAligned() first places the block around an
 * anchor point, turning it if there is an angle. Colours left invalid during parsing are settled
 * only when drawing.
 */
#include "ChartTextLayout.h"

#include "ChartFont.h"

#include <QPainter>
#include <QStringList>

#include <cmath>

QColor chartQColor(int color)
{
    const quint32 c = quint32(color);
    return QColor::fromRgb(qRgba(int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff),
                                 255 - int((c >> 24) & 0xff)));
}

namespace {

struct FontState {
    QString name;
    double size;
    QColor color;
    QColor bg;
};

// Reads hex digits such as "ff0000". Text that can't be read gives an invalid QColor, which draw()
// takes as the caller's colour for text and as no fill for a background.
QColor parseColor(const QString &v)
{
    bool ok = false;
    const uint c = v.trimmed().toUInt(&ok, 16);
    return ok ? chartQColor(int(c)) : QColor();
}

}  // namespace

ChartTextLayout::ChartTextLayout(const QString &markup, const QString &font, double size)
{
    const FontState base{font, size, QColor(), QColor()};
    // The top of the stack is the font in force. The base entry at the bottom is never popped, so
    // back() is valid even after too many closing tags.
    std::vector<FontState> stack{base};
    // There is at least one line from the start, so even empty text has the height of one line.
    m_lines.emplace_back();

    auto addText = [&](const QString &text) {
        if (text.isEmpty())
            return;
        const FontState &s = stack.back();
        Run r;
        r.text = text;
        r.fontName = s.name;
        r.size = s.size;
        r.color = s.color;
        r.bg = s.bg;
        m_lines.back().runs.push_back(r);
    };
    // Each line break starts a new Line, so text that ends in one gets an empty last line.
    auto addPlain = [&](const QString &text) {
        int from = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\n')) {
                addText(text.mid(from, i - from));
                m_lines.emplace_back();
                from = i + 1;
            }
        }
        addText(text.mid(from));
    };

    int i = 0;
    const int n = markup.size();
    while (i < n) {
        const int open = markup.indexOf(QLatin1String("<*"), i);
        if (open < 0) {
            addPlain(markup.mid(i));
            break;
        }
        const int close = markup.indexOf(QLatin1Char('>'), open + 2);
        // A tag that is never closed is shown as plain text.
        if (close < 0) {
            addPlain(markup.mid(i));
            break;
        }
        addPlain(markup.mid(i, open - i));
        QString tag = markup.mid(open + 2, close - open - 2);
        // Removes the star before the closing >, so "<*font=arialbd.ttf,size=10*>" leaves
        // "font=arialbd.ttf,size=10".
        tag.remove(QLatin1Char('*'));
        i = close + 1;

        const QStringList parts = tag.split(QLatin1Char(','));
        QString head = parts.value(0).trimmed();
        QString headValue;
        const int eq = head.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            headValue = head.mid(eq + 1).trimmed();
            head = head.left(eq).trimmed();
        }
        head = head.toLower();
        if (head == QLatin1String("br")) {
            m_lines.emplace_back();
        } else if (head == QLatin1String("/font")) {
            if (stack.size() > 1)
                stack.pop_back();
        } else if (head == QLatin1String("font")) {
            if (parts.size() == 1 && headValue.isEmpty()) {
                stack.assign(1, base);  // a bare <*font*> ends every font change
                continue;
            }
            // A new font starts from the one in force, so attributes that aren't named carry over
            // into nested tags.
            FontState s = stack.back();
            if (!headValue.isEmpty())
                s.name = headValue;
            for (int k = 1; k < parts.size(); ++k) {
                const QString attr = parts.at(k);
                const int e = attr.indexOf(QLatin1Char('='));
                if (e < 0)
                    continue;
                const QString key = attr.left(e).trimmed().toLower();
                const QString value = attr.mid(e + 1).trimmed();
                if (key == QLatin1String("color"))
                    s.color = parseColor(value);
                else if (key == QLatin1String("bgcolor"))
                    s.bg = parseColor(value);
                else if (key == QLatin1String("size"))
                    s.size = value.toDouble() > 0 ? value.toDouble() : s.size;
                else if (key == QLatin1String("font"))
                    s.name = value;
            }
            stack.push_back(s);
        } else if (head == QLatin1String("block")) {
            // Block settings hold for the whole layout, not just for the text after the tag. They
            // apply in order, so margin_left after margin changes one side, while margin after
            // margin_left sets all four again.
            for (int k = 1; k < parts.size(); ++k) {
                const QString attr = parts.at(k);
                const int e = attr.indexOf(QLatin1Char('='));
                if (e < 0)
                    continue;
                const QString key = attr.left(e).trimmed().toLower();
                const QString value = attr.mid(e + 1).trimmed().toLower();
                // Read for every attribute, but used only by the margins. Text that is not a
                // number counts as 0.
                const int number = qBound(0, value.toInt(), 1000);
                if (key == QLatin1String("halign"))
                    m_halign = value == QLatin1String("center") ? 1 : value == QLatin1String("right") ? 2 : 0;
                else if (key == QLatin1String("margin"))
                    m_marginLeft = m_marginRight = m_marginTop = m_marginBottom = number;
                else if (key == QLatin1String("margin_left"))
                    m_marginLeft = number;
                else if (key == QLatin1String("margin_right"))
                    m_marginRight = number;
                else if (key == QLatin1String("margin_top"))
                    m_marginTop = number;
                else if (key == QLatin1String("margin_bottom"))
                    m_marginBottom = number;
            }
        }
        // Other tags (/block, unknown ones) change nothing.
    }

    double contentWidth = 0;
    double contentHeight = 0;
    for (Line &line : m_lines) {
        double x = 0;
        double ascent = 0;
        double descent = 0;
        // An empty line has no run to measure and takes its height from the base font.
        if (line.runs.empty()) {
            const QFontMetricsF &fm = ChartFont::metrics(font, size);
            ascent = fm.ascent();
            descent = fm.descent();
        }
        for (Run &r : line.runs) {
            const QFontMetricsF &fm = ChartFont::metrics(r.fontName, r.size);
            r.x = x;
            r.width = fm.horizontalAdvance(r.text);
            x += r.width;
            // Runs of different sizes share one baseline, so the tallest ascent and the deepest
            // descent set the line.
            ascent = qMax(ascent, fm.ascent());
            descent = qMax(descent, fm.descent());
        }
        line.width = x;
        line.ascent = ascent;
        // Rounded up so that the line heights add up in whole pixels: 9.2 + 2.3 gives 12.
        line.height = std::ceil(ascent + descent);
        contentWidth = qMax(contentWidth, x);
        contentHeight += line.height;
    }
    m_width = int(std::ceil(contentWidth)) + m_marginLeft + m_marginRight;
    m_height = int(std::ceil(contentHeight)) + m_marginTop + m_marginBottom;
}

// x and y are the top left corner of the block, margins included. Each line is aligned within the
// widest one: a line of 60 in a content width of 100 starts 20 further right when centred.
void ChartTextLayout::draw(QPainter &p, double x, double y, const QColor &color) const
{
    const double contentWidth = m_width - m_marginLeft - m_marginRight;
    double top = y + m_marginTop;
    for (const Line &line : m_lines) {
        double left = x + m_marginLeft;
        if (m_halign == 1)
            left += (contentWidth - line.width) / 2;
        else if (m_halign == 2)
            left += contentWidth - line.width;
        for (const Run &r : line.runs) {
            if (r.bg.isValid() && r.bg.alpha() > 0)
                p.fillRect(QRectF(left + r.x, top, r.width, line.height), r.bg);
            p.setFont(ChartFont::font(r.fontName, r.size));
            p.setPen(r.color.isValid() ? r.color : color);
            // drawText() takes the baseline, not the top, hence the added ascent.
            p.drawText(QPointF(left + r.x, top + line.ascent), r.text);
        }
        top += line.height;
    }
}

// Gives the top left corner of a w x h block whose point named by alignment lies on (x, y). The
// numbers follow a numeric keypad: 7 is top left, 5 the centre, 3 bottom right, and others act as
// 7. A 21 x 10 block with alignment 5 at (100, 50) gives 89.5 and 45, rounded down to (89, 45) to
// start on a whole pixel.
QPointF ChartTextLayout::place(double x, double y, double w, double h, int alignment)
{
    double left = x;
    double top = y;
    switch (alignment) {
    case 2: case 5: case 8: left = x - w / 2; break;
    case 3: case 6: case 9: left = x - w; break;
    default: break;
    }
    switch (alignment) {
    case 4: case 5: case 6: top = y - h / 2; break;
    case 1: case 2: case 3: top = y - h; break;
    default: break;
    }
    return {std::floor(left), std::floor(top)};
}

void ChartTextLayout::drawAligned(QPainter &p, int x, int y, int alignment, const QColor &color,
                                  double angle) const
{
    if (angle == 0) {
        const QPointF tl = place(x, y, m_width, m_height, alignment);
        draw(p, tl.x(), tl.y(), color);
        return;
    }
    p.save();
    // The origin moves to the anchor before turning, so the block turns around that point and is
    // then placed relative to (0, 0).
    p.translate(x, y);
    // Qt turns clockwise for positive angles, so the minus makes chart angles run
    // counter-clockwise.
    p.rotate(-angle);
    const QPointF tl = place(0, 0, m_width, m_height, alignment);
    draw(p, tl.x(), tl.y(), color);
    p.restore();
}
