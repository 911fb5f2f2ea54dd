// The chart library on its own: colours, search, chart time, formats and
// markup, and what it draws, pixel by pixel.
#include <chartdir.h>

#include <QDate>
#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The same red in two notations: chart colours have 0 in the top byte for opaque, while qRgb sets
// that byte to 0xff. The pixel comparisons below mask the byte off, so either form would match.
constexpr int kRed = 0xff0000;
const QRgb kRedPixel = qRgb(255, 0, 0);

// Rows of column x whose pixel has colour c, as [first, last]; (-1, -1) for none.
QPair<int, int> rowsOf(const QImage &img, int x, QRgb c, int top = 0, int bottom = -1)
{
    // A negative bottom stands for the last row of the image. The column itself is not checked, so
    // callers must pass one that lies inside the image.
    if (bottom < 0)
        bottom = img.height() - 1;
    int first = -1, last = -1;
    for (int y = top; y <= bottom; ++y) {
        // The mask drops the alpha byte. The result is only the outermost pair of rows: a column
        // with the colour in rows 3 and 9 alone gives (3, 9), whatever lies between.
        if ((img.pixel(x, y) & 0xffffff) == (c & 0xffffff)) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

// QRect's right() and bottom() are inclusive, so a rectangle of 200 by 100 visits 20000 pixels and
// one of zero width visits none. The rectangle must lie within the image. Only exact matches
// count; a blended edge pixel does not.
int countColour(const QImage &img, const QRect &r, QRgb c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (c & 0xffffff);
    return n;
}

// Whether two drawings of a red line agree column by column. Where a
// vertex's pixel lands depends on the direction the line leaves it in, so a
// column may take a neighbour's rows: every column's rows must lie within
// those of the other drawing's three columns around it (give or take a row),
// and no column may be empty in one drawing but not in the other.
bool sameLine(const QImage &a, const QImage &b, const QRect &area)
{
    // Joins the rows of column x and both neighbours into one span. It reads one column beyond the
    // area on each side, so the area passed to sameLine has to stay at least one column inside the
    // image.
    auto span3 = [&](const QImage &img, int x) {
        int first = 100000, last = -1;
        for (int c = x - 1; c <= x + 1; ++c) {
            const auto r = rowsOf(img, c, kRedPixel, area.top(), area.bottom());
            if (r.first >= 0) {
                first = qMin(first, r.first);
                last = qMax(last, r.second);
            }
        }
        return qMakePair(first, last);
    };
    for (int x = area.left(); x <= area.right(); ++x) {
        const auto ra = rowsOf(a, x, kRedPixel, area.top(), area.bottom());
        const auto rb = rowsOf(b, x, kRedPixel, area.top(), area.bottom());
        const auto a3 = span3(a, x);
        const auto b3 = span3(b, x);
        // The first condition demands that both columns are drawn or both are empty, so a span
        // compared below contains at least the other drawing's own column and its start values
        // 100000 and -1 never take part. Example: rows 20-25 pass against 26-30 if a neighbouring
        // column of that drawing covers 19-24, as its joined span is then 19-30.
        if ((ra.first < 0) != (rb.first < 0) ||
            (ra.first >= 0 && (ra.first < b3.first - 1 || ra.second > b3.second + 1 ||
                               rb.first < a3.first - 1 || rb.second > a3.second + 1))) {
            qWarning("column %d: %d-%d against %d-%d", x, ra.first, ra.second, rb.first, rb.second);
            return false;
        }
    }
    return true;
}

// A bare chart whose plot area covers (10, 10, w, h) with fixed scales, so
// that tests can compute where each value must land.
struct BareChart {
    // The image is 20 pixels larger than the plot area each way, a border of 10 on every side.
    // With h = 200 and a y scale of 0 to 1, value 1 lands on row 10 and value 0 on row 210.
    XYChart chart;
    BareChart(int w, int h, double xMin, double xMax, double yMin, double yMax)
        : chart(w + 20, h + 20, 0xffffff, Chart::Transparent)
    {
        chart.setPlotArea(10, 10, w, h, 0xffffff, -1, -1, Chart::Transparent, Chart::Transparent);
        chart.xAxis()->setLinearScale(xMin, xMax, Chart::NoValue);
        chart.yAxis()->setLinearScale(yMin, yMax, Chart::NoValue);
        // Axes in the background's white, like the transparent grid, leave the lines as the only
        // coloured pixels, which the counting helpers depend on.
        chart.xAxis()->setColors(0xffffff);
        chart.yAxis()->setColors(0xffffff);
    }
};


// Pixels of colour c in `a` (within `area`) that have no pixel of that colour
// in `b` within one pixel; up to three of them are named in the warning.
int strayPixels(const QImage &a, const QImage &b, const QRect &area, QRgb c, const char *what)
{
    // Reads the scan line as QRgb, so both images must have 32 bits per pixel. Pixels outside the
    // area count as absent; the check also keeps the neighbour lookups below from reading beyond
    // the image.
    auto has = [&](const QImage &img, int x, int y) {
        return area.contains(x, y) && (reinterpret_cast<const QRgb *>(img.constScanLine(y))[x] & 0xffffff) ==
                                          (c & 0xffffff);
    };
    int stray = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!has(a, x, y))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = has(b, x + dx, y + dy);
            // The counter is raised only for a pixel without a neighbour, and goes on rising after
            // the third warning: ten stray pixels give three messages and the result 10.
            if (!near && ++stray <= 3)
                qWarning("%s pixel (%d, %d) of %06x has no counterpart", what, x, y, unsigned(c & 0xffffff));
        }
    }
    return stray;
}

// The stretches of a line of colour c as `reference` shows them: each set
// of its pixels connected through their eight neighbours (a gap in the data
// or the plot's edge ends one). The pixels of `drawn` within one pixel of a
// stretch must be one connected set as well, with a pixel in every column
// between the stretch's first and last (where a vertex lands may differ by a
// column at either end). Returns the number of stretches broken; up to three
// are named in the warning.
int brokenStretches(const QImage &drawn, const QImage &reference, const QRect &area, QRgb c)
{
    const int w = area.width();
    const int h = area.height();
    auto has = [&](const QImage &img, int x, int y) {
        return area.contains(x, y) && (reinterpret_cast<const QRgb *>(img.constScanLine(y))[x] & 0xffffff) ==
                                          (c & 0xffffff);
    };
    // Row by row index relative to the area's corner. In an area at (10, 10) that is 600 wide,
    // pixel (12, 11) has index 1 * 600 + 2 = 602. Callers check area.contains first, as the index
    // itself is not checked.
    auto at = [&](int x, int y) { return size_t(y - area.top()) * size_t(w) + size_t(x - area.left()); };
    // Flood fill through the eight neighbours from `start`, over the pixels
    // `inSet` admits; `mark` holds `stamp` for each pixel reached.
    auto fill = [&](QPoint start, std::vector<int> &mark, int stamp, const std::function<bool(int, int)> &inSet) {
        std::vector<QPoint> reached{start};
        mark[at(start.x(), start.y())] = stamp;
        // The vector is both the queue and the result. It grows inside the loop, so it is walked
        // by index and the point is copied: push_back may move the elements and would invalidate
        // an iterator or a reference.
        for (size_t i = 0; i < reached.size(); ++i) {
            const QPoint p = reached[i];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = p.x() + dx, y = p.y() + dy;
                    // Testing the mark before adding lets each pixel in once, which is what ends
                    // the loop. The start pixel is not tested against inSet, so the caller must
                    // pass one that belongs to the set.
                    if (area.contains(x, y) && mark[at(x, y)] != stamp && inSet(x, y)) {
                        mark[at(x, y)] = stamp;
                        reached.push_back(QPoint(x, y));
                    }
                }
        }
        return reached;
    };
    // Stamps are stretch numbers from 0 up and -1 means untouched, so the maps need no clearing
    // between stretches. A drawn pixel close to two stretches is simply stamped again for the
    // later one.
    std::vector<int> stretchOf(size_t(w) * size_t(h), -1);
    std::vector<int> nearOf(size_t(w) * size_t(h), -1);
    std::vector<int> reachedOf(size_t(w) * size_t(h), -1);
    int stretches = 0, broken = 0;
    auto fail = [&](const QString &why) {
        if (++broken <= 3)
            qWarning("%06x stretch %d: %s", unsigned(c & 0xffffff), stretches, qPrintable(why));
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The scan meets a stretch at its topmost row; the fill then stamps all of it, so its
            // other pixels are passed over here and the stretch is counted once.
            if (!has(reference, x, y) || stretchOf[at(x, y)] >= 0)
                continue;
            const int id = stretches++;
            const std::vector<QPoint> stretch =
                fill(QPoint(x, y), stretchOf, id, [&](int px, int py) { return has(reference, px, py); });
            // Starts with the two limits swapped, so that the first pixel of the stretch sets
            // both.
            int first = area.right(), last = area.left();
            std::vector<QPoint> near;
            for (const QPoint &p : stretch) {
                first = qMin(first, p.x());
                last = qMax(last, p.x());
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx, ny = p.y() + dy;
                        // The stamp keeps a drawn pixel from being listed twice when several
                        // pixels of the stretch are near it. Without that the size of near would
                        // exceed what the fill can reach, and a sound line would count as broken.
                        if (has(drawn, nx, ny) && nearOf[at(nx, ny)] != id) {
                            nearOf[at(nx, ny)] = id;
                            near.push_back(QPoint(nx, ny));
                        }
                    }
            }
            // Must come before the next fill, which starts from near.front() and would be
            // undefined on an empty vector.
            if (near.empty()) {
                fail(QStringLiteral("columns %1-%2 not drawn").arg(first).arg(last));
                continue;
            }
            // Fills from one of the near pixels over the near pixels only. If they are connected
            // it reaches them all; with 40 pixels in pieces of 25 and 15 it stops at 25 or 15, and
            // the sizes differ.
            const size_t reached =
                fill(near.front(), reachedOf, id, [&](int px, int py) { return nearOf[at(px, py)] == id; }).size();
            if (reached != near.size())
                fail(QStringLiteral("columns %1-%2 drawn in pieces (%3 of %4 pixels connected)")
                         .arg(first).arg(last).arg(reached).arg(near.size()));
            std::vector<bool> column(size_t(w), false);
            for (const QPoint &p : near)
                column[size_t(p.x() - area.left())] = true;
            // Leaves out the first and last columns, where a shift by one is allowed, and stops at
            // the first hole so that one wide hole counts once.
            for (int cx = first + 1; cx < last; ++cx) {
                if (!column[size_t(cx - area.left())]) {
                    fail(QStringLiteral("columns %1-%2: column %3 missing").arg(first).arg(last).arg(cx));
                    break;
                }
            }
        }
    }
    return broken;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// that the slot without the suffix fetches by column name. A new test therefore has to be declared
// among these slots to run at all.
class TestChartLib : public QObject {
    Q_OBJECT

private slots:
    void colourDecoding_data();
    void colourDecoding();
    void bSearch_data();
    void bSearch();
    void chartTime_data();
    void chartTime();
    void formats_data();
    void formats();
    void markupWidths_data();
    void markupWidths();
    void markupDrawsBackgroundAndColour();
    void heldSeriesValues();
    void lineBrokenAtNoValue();
    void spikeSurvivesDecimation();
    void decimatedMatchesNaiveDrawing();
    void linesCoverWhatAWidePenCovers_data();
    void linesCoverWhatAWidePenCovers();
    void heldSeriesDrawsLikeDenseArrays();
    void onePassDrawsWhatTwoPassesDrew_data();
    void onePassDrawsWhatTwoPassesDrew();
    void linesChangedAfterLayoutDrawAsGiven();
    void interLineFillOnStepLinesWithGaps();
    void monitoringLayoutPixels();
    void clipping();
    void degenerateCharts_data();
    void degenerateCharts();
    void hugeValuesGiveClampedCoordinates();
    void nearestXValueAndIndex();
    void autoScaleTicks();
    void dynamicLayerRendersNoLayer();
    void bmpOutput();
    void titleBoxHeightAndMargin();
    void viewPortManager();
    void imageMapHandler();
};

void TestChartLib::colourDecoding_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<uint>("argb");
    QTest::newRow("opaque black") << 0x000000 << 0xff000000u;
    QTest::newRow("opaque red") << 0xff0000 << 0xffff0000u;
    // The top byte counts transparency, the reverse of QRgb: 0x80 becomes 0xff - 0x80 = 0x7f, and
    // 0 becomes 0xff, opaque. The cast to int is needed because the stream must match the column's
    // type.
    QTest::newRow("half alpha inverted") << int(0x80336699u) << 0x7f336699u;
    QTest::newRow("transparent") << Chart::Transparent << 0x00000000u;
    QTest::newRow("palette background") << Chart::BackgroundColor << 0xffffffffu;
    QTest::newRow("palette text") << Chart::TextColor << 0xff000000u;
    // Palette references are ordinary ints with 0xffff in the upper half and the entry's index in
    // the lower. The data colours run from index 0x08 to 0x27, which makes 32 of them; this row
    // and the next pin both ends.
    QTest::newRow("first data colour") << int(0xffff0008u) << 0xffff3333u;
    QTest::newRow("last data colour") << int(0xffff0027u) << 0xff999999u;
    // All bits set would also look like a palette reference, so -1 has to be recognised on its
    // own. It yields the fallback that colourDecoding passes, white, made opaque.
    QTest::newRow("default -> fallback white") << -1 << 0xffffffffu;
}

void TestChartLib::colourDecoding()
{
    QFETCH(int, colour);
    QFETCH(uint, argb);
    XYChart c(10, 10);
    QCOMPARE(uint(c.resolveColor(colour, 0xffffff)), argb);
}

void TestChartLib::bSearch_data()
{
    QTest::addColumn<QVector<double>>("data");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    const QVector<double> a{1, 2, 4, 8};
    // The one case with a negative result. ChartTestOwner::drawChart relies on it to tell that
    // there is nothing to draw.
    QTest::newRow("empty") << QVector<double>() << 3.0 << -1.0;
    QTest::newRow("below") << a << 0.0 << 0.0;
    QTest::newRow("exact first") << a << 1.0 << 0.0;
    QTest::newRow("exact inner") << a << 4.0 << 2.0;
    // Between two elements the result is interpolated: 3 lies halfway from 2 at index 1 to 4 at
    // index 2, giving 1.5. In the next row 7 is three quarters of the way from 4 to 8, giving
    // 2.75.
    QTest::newRow("between") << a << 3.0 << 1.5;
    QTest::newRow("between last") << a << 7.0 << 2.75;
    QTest::newRow("exact last") << a << 8.0 << 3.0;
    // Values beyond either end are held at the first or last index instead of being extrapolated,
    // so the result can be used as an index into data that is not empty.
    QTest::newRow("above") << a << 100.0 << 3.0;
    QTest::newRow("single") << QVector<double>{5} << 9.0 << 0.0;
}

void TestChartLib::bSearch()
{
    QFETCH(QVector<double>, data);
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(Chart::bSearch(DoubleArray(data.constData(), data.size()), value), expected);
}

void TestChartLib::chartTime_data()
{
    QTest::addColumn<QDateTime>("when");
    // The date packed in decimal as year * 10000 + month * 100 + day, which makes the first day of
    // year 1 the number 10101.
    QTest::addColumn<int>("ymd");
    QTest::newRow("leap day 2024") << QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)) << 20240229;
    QTest::newRow("day after leap day") << QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0)) << 20240301;
    QTest::newRow("2000 is leap") << QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59)) << 20000229;
    QTest::newRow("1900 is not") << QDateTime(QDate(1900, 3, 1), QTime(12, 0)) << 19000301;
    QTest::newRow("year end") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << 20231231;
    QTest::newRow("new year") << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << 20240101;
    QTest::newRow("first day") << QDateTime(QDate(1, 1, 1), QTime(0, 0, 0)) << 10101;
}

void TestChartLib::chartTime()
{
    QFETCH(QDateTime, when);
    QFETCH(int, ymd);
    const QDate d = when.date();
    const QTime t = when.time();
    const double ct = Chart::chartTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    QCOMPARE(Chart::getChartYMD(ct), ymd);
    // Seconds from the epoch's midnight: the day count matches the calendar's.
    QCOMPARE(qint64(std::floor(ct / 86400)), QDate(1, 1, 1).daysTo(d));
    // The remainder of a day is the time of day: 13:05:09 is 13 * 3600 + 5 * 60 + 9 = 47109
    // seconds.
    QCOMPARE(std::fmod(ct, 86400.0), double(QTime(0, 0).secsTo(t)));
    // Fields out of range carry over.
    QCOMPARE(Chart::chartTime(d.year(), d.month() + 12, d.day()), Chart::chartTime(d.year() + 1, d.month(), d.day()));
    // Day 0 is the day before the first of the month, so in a leap year day 0 of March is 29
    // February.
    QCOMPARE(Chart::chartTime(2024, 3, 0), Chart::chartTime(2024, 2, 29));
}

void TestChartLib::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // The extra 0.75 seconds shows that the time patterns cut the fraction off: the rows below
    // expect 09 seconds, where rounding would give 10.
    const double t = Chart::chartTime(2024, 2, 29, 13, 5, 9) + 0.75;
    // P4 keeps four significant digits, so 21.34567 becomes 21.35 and 0.000123456 becomes
    // 0.0001235. Digits before the point are never dropped, hence 123457, and trailing zeros are,
    // hence 1 and not 1.000.
    QTest::newRow("P4") << "{value|P4}" << 21.34567 << "21.35";
    QTest::newRow("P4 small") << "{value|P4}" << 0.000123456 << "0.0001235";
    QTest::newRow("P4 whole") << "{value|P4}" << 123456.7 << "123457";
    QTest::newRow("P4 one") << "{value|P4}" << 1.0 << "1";
    QTest::newRow("P4 zero") << "{value|P4}" << 0.0 << "0";
    QTest::newRow("P4 negative") << "{value|P4}" << -2.5 << "-2.5";
    QTest::newRow("decimals") << "{value|2}" << 3.14159 << "3.14";
    // One decimal, a comma between thousands and a point before the decimals. The value 1234567.25
    // is an exact tie in binary, and the expected .3 fixes that it rounds up.
    QTest::newRow("separators") << "{value|1,.}" << 1234567.25 << "1,234,567.3";
    QTest::newRow("plain") << "x={value}" << 2.5 << "x=2.5";
    QTest::newRow("date") << "{value|dd.mm.yyyy<*br*>hh:nn:ss}" << t << "29.02.2024<*br*>13:05:09";
    QTest::newRow("short date") << "{value|d/m/yy h:n}" << t << "29/2/24 13:5";
    // A missing value formats as empty text, so that no huge placeholder number shows up in a
    // label.
    QTest::newRow("no value") << "{value|P4}" << Chart::NoValue << "";
    QTest::newRow("bare pattern") << "dd.mm.yyyy<*br*>hh:nn:ss" << t << "29.02.2024<*br*>13:05:09";
}

void TestChartLib::formats()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    XYChart c(100, 100);
    const QByteArray f = format.toUtf8();
    // The start of the format decides who formats it: formatValue replaces the part in braces and
    // keeps the text around it, while getFormattedLabel takes the whole string as a pattern. A new
    // row with other text before the brace would need a condition of its own here.
    if (format.startsWith(QLatin1Char('{')) || format.startsWith(QLatin1String("x=")))
        QCOMPARE(QString::fromUtf8(c.formatValue(value, f.constData())), expected);
    else
        QCOMPARE(QString::fromUtf8(c.xAxis()->getFormattedLabel(value, f.constData())), expected);
}

void TestChartLib::markupWidths_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("lines");
    QTest::newRow("plain") << "12.5" << "12.5" << 0 << 1;
    // The margin of 5 applies on both sides, so the width grows by 10. The test adds the same 10
    // to the height whenever a row has extra width.
    QTest::newRow("block margin") << "<*block,margin=5*>ab" << "ab" << 10 << 1;
    QTest::newRow("cursor label") << "<*block,halign=center*,margin=5><*font,bgColor=000000*> 12.5 <*/font*><*/block*>"
                                  << " 12.5 " << 10 << 1;
    // The width of a text of several lines is that of its widest line, here the date with its
    // leading space.
    QTest::newRow("two lines") << "<*font,bgColor=000000*> 29.02.2024<*br*>13:05:09 <*/font*>" << " 29.02.2024" << 0 << 2;
    QTest::newRow("bare font ends the font") << "<*font,bgColor=ff3333*> 21.35 <*font*>" << " 21.35 " << 0 << 1;
}

void TestChartLib::markupWidths()
{
    QFETCH(QString, markup);
    QFETCH(QString, plain);
    QFETCH(int, extraWidth);
    QFETCH(int, lines);
    XYChart c(100, 100);
    // The texts are only measured, never drawn. The drawing area of the dynamic layer serves as
    // their factory.
    DrawArea *d = c.initDynamicLayer();
    TTFText *marked = d->text(markup.toUtf8().constData(), "arialbd.ttf", 10);
    TTFText *bare = d->text(plain.toUtf8().constData(), "arialbd.ttf", 10);
    TTFText *one = d->text("X", "arialbd.ttf", 10);
    QCOMPARE(marked->getWidth(), bare->getWidth() + extraWidth);
    // The height of one line comes from the letter X in the same font and size, so the check does
    // not depend on the metrics of the font installed.
    QCOMPARE(marked->getHeight(), lines * one->getHeight() + (extraWidth ? 10 : 0));
}

void TestChartLib::markupDrawsBackgroundAndColour()
{
    XYChart c(200, 60, 0xffffff);
    DrawArea *d = c.initDynamicLayer();
    TTFText *t = d->text("<*block,margin=5*><*font,bgColor=000000*> 88 <*/font*>", "arialbd.ttf", 10);
    t->draw(10, 10, 0xffffff, Chart::TopLeft);
    const QImage img = c.makeChartImage();
    // The block drawn at (10, 10) less its margin: 5 pixels in from the corner and 10 less in each
    // dimension.
    const QRect inner(15, 15, t->getWidth() - 10, t->getHeight() - 10);
    // Black box behind white text, the 5-pixel margin left white.
    QVERIFY(countColour(img, inner, qRgb(0, 0, 0)) > inner.width() * inner.height() / 2);
    // A handful of pixels is enough, as only exact white counts and blended glyph edges do not.
    QVERIFY(countColour(img, inner, qRgb(255, 255, 255)) > 5);
    QCOMPARE(countColour(img, QRect(10, 10, t->getWidth(), 5), qRgb(0, 0, 0)), 0);
    // Alignment 6 puts the right edge at x.
    XYChart c2(200, 60, 0xffffff);
    TTFText *r = c2.initDynamicLayer()->text(" <*font,bgColor=000000*>  WWWW  <*/font*>", "arial.ttf", 10);
    r->draw(150, 30, 0xffffff, Chart::Right);
    const QImage img2 = c2.makeChartImage();
    // Two pixels left of the right edge falls in the spaces after the letters, so the background
    // shows there without a glyph in the way. The probes after it lie just outside the text on
    // either side and must still be white.
    QCOMPARE(img2.pixel(148, 30) & 0xffffff, 0u);
    QCOMPARE(img2.pixel(151, 30) & 0xffffff, 0xffffffu);
    QCOMPARE(img2.pixel(150 - r->getWidth() - 1, 30) & 0xffffff, 0xffffffu);
}

void TestChartLib::heldSeriesValues()
{
    // Samples at full-array indices 2 (5.0), 5 (gap), 7 (1.0); the layer sees from index 1 on.
    const HeldSample s[] = {{2, false, 5.0}, {5, true, 0}, {7, false, 1.0}};
    // The last argument is the full-array index of the first point seen, so valueAt(i) looks up
    // index i + 1. Position 0 falls before the first sample and has no value, position 1 is the
    // sample at index 2, and position 4 is the gap at index 5. A value holds until the next
    // sample, the last one to the end.
    const HeldSeries h(s, 3, 1);
    const double no = Chart::NoValue;
    const QVector<double> expect{no, 5, 5, 5, no, no, 1, 1};
    for (int i = 0; i < expect.size(); ++i)
        QCOMPARE(h.valueAt(i), expect[i]);
    QCOMPARE(h.shifted(2.25).valueAt(2), 7.25);
    QCOMPARE(h.shifted(2.25).valueAt(0), no);
    // The first argument is given where the series has a value and the second where it has none.
    // The fill under digital series uses this as its lower edge.
    const HeldSeries p = h.presence(0.25, 1.25);
    QCOMPARE(p.valueAt(0), 1.25);
    QCOMPARE(p.valueAt(1), 0.25);
    QCOMPARE(p.valueAt(4), 1.25);
    // Bars of one unit: 5 and 1 both stand 1 above the base, 0 on it, a gap
    // stays a gap.
    const HeldSample states[] = {{0, false, 5.0}, {2, false, 0}, {3, true, 0}, {4, false, 1.0}};
    // The order of the calls matters: 5 becomes 1 and then 3.25, and 0 stays 0 and becomes 2.25.
    // Shifting first would make the zero nonzero, and it would end up as 1.
    const HeldSeries bars = HeldSeries(states, 4).nonZeroAsOne().shifted(2.25);
    const QVector<double> barValues{3.25, 3.25, 2.25, no, 3.25};
    for (int i = 0; i < barValues.size(); ++i)
        QCOMPARE(bars.valueAt(i), barValues[i]);
    // The same through a data set of a layer.
    std::vector<double> x(8);
    XYChart c(100, 100);
    LineLayer *l = c.addLineLayer(h, -1, "held");
    l->setXData(DoubleArray(x.data(), 8));
    DataSet *ds = l->getDataSet(0);
    QCOMPARE(ds->getValue(3), 5.0);
    QCOMPARE(ds->getPosition(6), 1.0);
    // One past the end, like -1 below, reads as missing. Since getXIndexOf returns -1 when it
    // finds no point, its result can be passed on without a check.
    QCOMPARE(ds->getValue(8), no);
    QCOMPARE(ds->getValue(-1), no);
    // Automatic colours come from the palette's data colours, as plain colours.
    QCOMPARE(ds->getDataColor(), 0xff3333);
    // Each automatic colour moves on to the next data colour of the palette; an explicit one, as
    // in the next check, is kept as given, Transparent included.
    QCOMPARE(c.addLineLayer(h)->getDataSet(0)->getDataColor(), 0x33ff33);
    QCOMPARE(c.addLineLayer(h, Chart::Transparent)->getDataSet(0)->getDataColor(), Chart::Transparent);
    QCOMPARE(QByteArray(ds->getDataName()), QByteArray("held"));
}

void TestChartLib::lineBrokenAtNoValue()
{
    BareChart b(400, 100, 0, 4, 0, 2);
    const double y[] = {1, 1, Chart::NoValue, 1, 1};
    b.chart.addLineLayer(DoubleArray(y, 5), kRed)->setLineWidth(1);
    const QImage img = b.chart.makeChartImage();
    // Plot x = 10 + v * 100; the gap lies between x = 110 and x = 310.
    QVERIFY(rowsOf(img, 60, kRedPixel).first >= 0);
    QVERIFY(rowsOf(img, 360, kRedPixel).first >= 0);
    // The two pieces of line end at columns 110 and 310. Starting and stopping 5 columns away
    // leaves room for the width of the pen.
    for (int x = 115; x <= 305; x += 10)
        QCOMPARE(rowsOf(img, x, kRedPixel).first, -1);
}

void TestChartLib::spikeSurvivesDecimation()
{
    const int n = 1000000;
    std::vector<double> y(n, 0.0);
    // A million points on 500 columns put about 2000 in each column. One that kept, say, the first
    // point of each column or their mean would lose this single peak.
    y[n / 2] = 1.0;
    BareChart b(500, 200, 0, n - 1, 0, 1);
    b.chart.addLineLayer(DoubleArray(y.data(), n), kRed)->setLineWidth(1);
    const QImage img = b.chart.makeChartImage();
    const int col = b.chart.getXCoor(n / 2);
    // Starts below every row of the image, so a missing spike fails the check as well as one that
    // is too short. The neighbouring columns are searched too, since rounding may put the peak
    // there.
    int top = 1000;
    for (int x = col - 1; x <= col + 1; ++x) {
        const auto r = rowsOf(img, x, kRedPixel);
        if (r.first >= 0)
            top = qMin(top, r.first);
    }
    QVERIFY2(top <= 12, qPrintable(QString::number(top)));  // the spike reaches the plot top (y = 10)
}

void TestChartLib::decimatedMatchesNaiveDrawing()
{
    const int n = 100000;
    std::vector<double> y(n);
    // The fixed seed gives the same walk on every run, so a failure can be repeated.
    QRandomGenerator rng(42);
    double v = 0;
    for (int i = 0; i < n; ++i) {
        v += rng.bounded(2.0) - 1.0;
        y[size_t(i)] = v;
    }
    const double lo = *std::min_element(y.begin(), y.end());
    const double hi = *std::max_element(y.begin(), y.end());
    // Scaled to exactly the smallest and largest value, so hi lies on row 10 and lo on row 310.
    // The formula for the hand-drawn points below uses the same mapping and has to change together
    // with these numbers.
    BareChart b(600, 300, 0, n - 1, lo, hi);
    b.chart.addLineLayer(DoubleArray(y.data(), n), kRed)->setLineWidth(1);
    const QImage mine = b.chart.makeChartImage();

    QImage naive(mine.size(), QImage::Format_RGB32);
    naive.fill(Qt::white);
    {
        QPainter p(&naive);
        p.setPen(QPen(QColor(kRedPixel), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        QVector<QPointF> pts(n);
        for (int i = 0; i < n; ++i)
            pts[i] = QPointF(10 + double(i) * 600 / (n - 1), 310 - (y[size_t(i)] - lo) * 300 / (hi - lo));
        p.drawPolyline(pts.constData(), n);
    }
    // Covers columns 12 to 607 of a plot that spans 10 to 610, leaving out the outermost ones
    // where the line ends, and a few rows above and below the plot.
    QVERIFY(sameLine(mine, naive, QRect(12, 5, 596, 311)));
}

void TestChartLib::linesCoverWhatAWidePenCovers_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("held");  // given as held samples (one where the value changes)
    QTest::addColumn<bool>("step");
    QTest::addColumn<double>("yMax");
    QTest::addColumn<QVector<double>>("front");  // drawn in front, red
    QTest::addColumn<QVector<double>>("back");   // drawn behind, blue (may be empty)

    const double no = Chart::NoValue;
    QRandomGenerator rng(33);
    QVector<double> noise(12000), walk(12000), spike(20000, 10.0), steps(25), leaving(3000);
    for (double &v : noise)
        v = rng.bounded(100.0);
    double v = 50;
    // v carries the previous value over, so neighbouring points differ by at most 1, and the
    // bounds keep the walk within the scale.
    for (double &w : walk)
        w = v = qBound(0.0, v + rng.bounded(2.0) - 1.0, 100.0);
    spike[spike.size() / 2] = 95;
    for (double &s : steps)
        s = double(rng.bounded(10)) * 10;
    // Swings between -40 and 140 on a scale of 0 to 100, so the line leaves the plot at the top
    // and at the bottom and comes back.
    for (int i = 0; i < leaving.size(); ++i)
        leaving[i] = 50 + 90 * std::sin(i * 0.004);
    const QVector<double> flat{40, 40, 40, 40, 40, 40, 40, 40};
    // The 70 stands between two gaps. It has no neighbour to be joined to and must still appear,
    // as a dot.
    const QVector<double> gaps{20, 60, 30, no, no, 70, no, 50, 80, no, 10, 90};
    const QVector<double> zigzag{5, 95, 10, 90, 50, 52, 0, 100};
    const QVector<double> crossing{90, 10, 90, 10, 90};
    const QVector<double> other{10, 90, 10, 90, 10};

    QVector<double> heldRuns(30000, 70.0);  // long held values, steps and a gap among many points
    // 70 up to index 6999, then 20, a single 95 at index 12000, 60 up to 19999, a gap of 1000
    // points and noise to the end. As held samples the quiet stretches shrink to a few entries,
    // while the noise needs one per point.
    for (int i = 7000; i < 30000; ++i)
        heldRuns[i] = i < 12000 ? 20.0 : i < 12001 ? 95 : i < 20000 ? 60.0 : i < 21000 ? no : rng.bounded(100.0);

    for (int width : {1, 2}) {
        auto row = [&](const char *name, bool held = false) {
            // Returns the address of the row, because a lambda with a deduced return type would
            // try to copy it and QTestData cannot be copied. The test table owns the row, so the
            // pointer stays valid while the other columns are added.
            return &(QTest::newRow(qPrintable(QStringLiteral("%1%2, width %3")
                                                  .arg(QLatin1String(name), QLatin1String(held ? ", held" : ""))
                                                  .arg(width)))
                     << width << held);
        };
        for (bool held : {false, true}) {
            *row("dense noise", held) << false << 100.0 << noise << QVector<double>();
            *row("single spike", held) << false << 100.0 << spike << QVector<double>();
            *row("gaps and a lone point", held) << false << 100.0 << gaps << QVector<double>();
            *row("step line with gaps", held) << true << 100.0 << gaps << QVector<double>();
            *row("long runs among many points", held) << false << 100.0 << heldRuns << QVector<double>();
            *row("digital steps among many points", held) << true << 100.0 << heldRuns << QVector<double>();
        }
        *row("random walk") << false << 100.0 << walk << QVector<double>();
        *row("flat run") << false << 100.0 << flat << QVector<double>();
        *row("step line") << true << 100.0 << steps << QVector<double>();
        *row("long slopes") << false << 100.0 << zigzag << QVector<double>();
        *row("leaving the plot area") << false << 100.0 << leaving << QVector<double>();
        *row("two lines crossing") << false << 100.0 << crossing << other;
    }
}

// The chart's lines against the same points, unreduced, stroked by a QPen
// of the line width: every pixel of either lies within one pixel of a pixel
// of the same colour in the other, so no spike, gap, join or step is lost,
// nothing is drawn where the pen draws nothing, and the front line stays in
// front. Within that one pixel a column could still be missing: each stretch
// of the front line between gaps is also one connected set of pixels with
// every column drawn, as the pen draws it.
void TestChartLib::linesCoverWhatAWidePenCovers()
{
    QFETCH(int, width);
    QFETCH(bool, held);
    QFETCH(bool, step);
    QFETCH(double, yMax);
    QFETCH(QVector<double>, front);
    QFETCH(QVector<double>, back);
    const int w = 600, h = 300;
    const int n = front.size();
    QVector<double> xs(n);
    for (int i = 0; i < n; ++i)
        xs[i] = i;
    const int blue = 0x0000ff;

    BareChart b(w, h, 0, n - 1, 0, yMax);
    // Matches the clip rectangle set on the pen's painter below; without it the row that leaves
    // the plot area could differ at the plot's border.
    b.chart.setClipping(0);
    std::vector<HeldSample> samples;
    for (int i = 0; i < n; ++i) {
        const double v = front[i];
        // A sample is stored only where the value changes. NoValue equals itself, so a run of gaps
        // gives a single gap sample: 20, 60, 30, none, none, 70 is stored at indices 0, 1, 2, 3
        // and 5.
        if (i == 0 || v != front[i - 1])
            samples.push_back({i, v == Chart::NoValue, v == Chart::NoValue ? 0.0 : v});
    }
    const HeldSeries heldFront(samples.data(), int(samples.size()));
    for (const auto &[data, colour] : {std::make_pair(&front, kRed), std::make_pair(&back, blue)}) {
        if (data->isEmpty())
            continue;
        LineLayer *l;
        // Only the front line has held samples; the back line is given as an array in every row.
        if (held && data == &front)
            l = step ? b.chart.addStepLineLayer(heldFront, colour) : b.chart.addLineLayer(heldFront, colour);
        else
            l = step ? b.chart.addStepLineLayer(DoubleArray(data->constData(), n), colour)
                     : b.chart.addLineLayer(DoubleArray(data->constData(), n), colour);
        l->setXData(DoubleArray(xs.constData(), n));
        l->setLineWidth(width);
    }
    const QImage mine = b.chart.makeChartImage();

    const QRect plot(10, 10, w, h);
    QImage pen(mine.size(), QImage::Format_RGB32);
    pen.fill(Qt::white);
    {
        QPainter p(&pen);
        p.setClipRect(plot);
        // The layer added first is in front: draw the back one first.
        for (const auto &[data, colour] : {std::make_pair(&back, blue), std::make_pair(&front, kRed)}) {
            p.setPen(QPen(QColor(QRgb(colour)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            QVector<QPointF> piece;
            // Draws the piece collected so far and empties it. A single point needs drawPoint,
            // since a polyline of one point draws nothing.
            auto flush = [&] {
                if (piece.size() == 1)
                    p.drawPoint(piece.first());
                else if (piece.size() > 1)
                    p.drawPolyline(piece.constData(), piece.size());
                piece.clear();
            };
            // The mapping of BareChart written out: point 1 of 12 with value 60 on a scale of 100
            // goes to x = 10 + 600 / 11 and y = 310 - 180 = 130.
            auto at = [&](double x, double y) { return QPointF(10 + x * w / (n - 1), 10 + h - y * h / yMax); };
            for (int i = 0; i < data->size(); ++i) {
                const double y = data->at(i);
                if (y == Chart::NoValue) {
                    flush();
                    continue;
                }
                piece << at(i, y);
                // A step holds its value up to the next point's x, and the next point then adds
                // the vertical edge. Before a gap the value is still held up to where the gap
                // begins; the last point has nothing to reach to.
                if (step && i + 1 < n)
                    piece << at(i + 1, y);
            }
            flush();
        }
    }
    for (QRgb c : {kRedPixel, qRgb(0, 0, 255)}) {
        // Both directions are needed: the first finds pixels that are too many, the second those
        // that are lost. In rows without a back line neither picture has blue, and both counts are
        // 0.
        QCOMPARE(strayPixels(mine, pen, plot, c, "drawn"), 0);
        QCOMPARE(strayPixels(pen, mine, plot, c, "pen"), 0);
    }
    // Checked for the front line alone. Where the lines cross, the front one covers the other, so
    // the blue line may rightly be in pieces.
    QCOMPARE(brokenStretches(mine, pen, plot, kRedPixel), 0);
}

void TestChartLib::heldSeriesDrawsLikeDenseArrays()
{
    // The same series as held samples and as the dense held array; breaks at gaps.
    const int n = 5000;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = 1000 + i * 2.0;
    std::vector<HeldSample> samples;
    QRandomGenerator rng(7);
    // Samples lie 1 to 200 points apart, about one in six of them a gap. Indices before 5 have no
    // sample at all.
    for (int i = 5; i < n; i += 1 + int(rng.bounded(200))) {
        const bool gap = rng.bounded(6) == 0;
        samples.push_back({i, gap, gap ? 0.0 : rng.bounded(100.0)});
    }
    const int first = 1200;
    const int count = 3000;
    // The window starts at index 1200, in general between two samples, so its first value has to
    // come from a sample before the window.
    const HeldSeries held(samples.data(), int(samples.size()), first);
    std::vector<double> dense(count);
    // The array is read out of the held series itself, so a difference between the pictures can
    // only come from the way they are drawn.
    for (int i = 0; i < count; ++i)
        dense[size_t(i)] = held.valueAt(i);

    auto render = [&](bool useHeld, bool step) {
        XYChart c(700, 300, 0xffffff);
        c.setPlotArea(20, 10, 660, 280, 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
        Layer *l;
        if (step)
            l = useHeld ? c.addStepLineLayer(held, kRed) : c.addStepLineLayer(DoubleArray(dense.data(), count), kRed);
        else
            l = useHeld ? c.addLineLayer(held, kRed) : c.addLineLayer(DoubleArray(dense.data(), count), kRed);
        l->setXData(DoubleArray(x.data() + first, count));
        l->setLineWidth(2);
        c.layout();
        return c.makeChartImage();
    };
    // Begins at column 21, one to the right of the plot's left edge, which keeps the axis out of
    // the comparison.
    const QRect plot(21, 10, 658, 281);
    QVERIFY(sameLine(render(true, false), render(false, false), plot));
    QVERIFY(sameLine(render(true, true), render(false, true), plot));
}

void TestChartLib::onePassDrawsWhatTwoPassesDrew_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("step");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fixedScale");
    QTest::addColumn<QString>("xs");  // "ascending", "missing" (NoValue among them), "unsorted", "short"
    for (int width : {1, 2}) {
        // Builds the row's name from its flags, so each combination has to stay distinct to be
        // found by name. The defaults describe the common case: automatic scale and ascending x.
        auto row = [&](const QString &shape, bool held, bool step, bool fixed = false,
                       const QString &xs = QStringLiteral("ascending")) {
            QTest::newRow(qPrintable(QStringLiteral("%1%2%3%4, x %5, width %6")
                                         .arg(shape, held ? QStringLiteral(", held") : QString(),
                                              step ? QStringLiteral(", step") : QString(),
                                              fixed ? QStringLiteral(", fixed scale") : QString(), xs)
                                         .arg(width)))
                << shape << held << step << width << fixed << xs;
        };
        for (bool held : {false, true}) {
            for (bool step : {false, true}) {
                for (const char *shape : {"noisy", "steps", "gaps", "single", "equal", "nan", "few",
                                          "negative", "alternating gaps", "spikes"})
                    row(QLatin1String(shape), held, step);
                row(QStringLiteral("noisy"), held, step, true);
                row(QStringLiteral("gaps"), held, step, true);
            }
        }
        // Irregular x values are tried with arrays only; the held rows use ascending x throughout.
        for (const char *xs : {"missing", "unsorted", "short"}) {
            row(QStringLiteral("noisy"), false, false, false, QLatin1String(xs));
            row(QStringLiteral("gaps"), false, true, false, QLatin1String(xs));
        }
        row(QStringLiteral("monitoring"), true, false);
    }
}

// Values of a named shape over n points (Chart::NoValue where there is none).
static QVector<double> lineShape(const QString &shape, int n)
{
    const double no = Chart::NoValue;
    // The name seeds the generator, so the random shapes get data of their own. The test compares
    // two drawings of the same values and does not depend on which values they are.
    QRandomGenerator rng(uint(qHash(shape)));
    QVector<double> v(n);
    // The index arithmetic is integer division. For steps, i / 997 is 0 at the start and gives 70,
    // 1 at point 997 and gives 30, and 6 at point 6000, where i / 3001 adds 5 to make 75. With
    // alternating gaps every value stands alone between two missing ones.
    for (int i = 0; i < n; ++i) {
        if (shape == QLatin1String("noisy") || shape == QLatin1String("few"))
            v[i] = 20 + rng.bounded(60.0);
        else if (shape == QLatin1String("steps"))
            v[i] = (i / 997 % 2) ? 30 : 70 + (i / 3001) * 5;
        else if (shape == QLatin1String("gaps"))
            v[i] = (i % 5000 < 1200 || (i > 20000 && i < 20400) || i == 30001) ? no : 10 + rng.bounded(5.0) + i / 1000;
        else if (shape == QLatin1String("equal") || shape == QLatin1String("single"))
            v[i] = 42;
        else if (shape == QLatin1String("nan"))
            v[i] = i % 777 < 100 ? std::numeric_limits<double>::quiet_NaN() : 30 + rng.bounded(10.0);
        else if (shape == QLatin1String("negative"))
            v[i] = -50 + rng.bounded(40.0);
        else if (shape == QLatin1String("alternating gaps"))
            v[i] = i % 2 ? no : rng.bounded(100.0);
        else if (shape == QLatin1String("spikes"))
            v[i] = i % 4099 == 0 ? 1000.0 : i % 5003 == 0 ? -1000.0 : 5.0;
    }
    return v;
}

// Lines with the automatic scale (or a fixed one) from every kind of data:
// the scale and the per-column spans found in one read of the samples draw
// the very pixels that a read for the scale and another for the lines drew.
void TestChartLib::onePassDrawsWhatTwoPassesDrew()
{
    QFETCH(QString, shape);
    QFETCH(bool, held);
    QFETCH(bool, step);
    QFETCH(int, width);
    QFETCH(bool, fixedScale);
    QFETCH(QString, xs);
    const int n = shape == QLatin1String("single") ? 1 : shape == QLatin1String("few") ? 57 : 40000;
    const int first = held ? 300 : 0;  // a held series' samples start before the points shown
    // Holds the points before the window as well; the layers are given x.data() + first, so that x
    // and values stay lined up.
    std::vector<double> x(size_t(n + first));
    for (int i = 0; i < n + first; ++i)
        x[size_t(i)] = 5000 + i * 0.5;
    if (xs == QLatin1String("missing")) {
        // Takes out the x of points 100, 1100 and so on, and then the very last one, where the end
        // of the scale would otherwise come from.
        for (int i = 100; i < n; i += 1000)
            x[size_t(first + i)] = Chart::NoValue;
        x.back() = Chart::NoValue;
    } else if (xs == QLatin1String("unsorted")) {
        // Swaps a pair of neighbours every 500 points, starting with points 0 and 1, so that x
        // steps backwards now and then.
        for (int i = 0; i + 1 < n; i += 500)
            std::swap(x[size_t(first + i)], x[size_t(first + i + 1)]);
    }
    const int xCount = xs == QLatin1String("short") ? n - n / 5 : n;  // values beyond the x data still scale
    const bool monitoring = shape == QLatin1String("monitoring");
    QVector<QVector<double>> series;
    // The monitoring row takes all three shapes, one line each; every other row repeats its own
    // shape name once and leaves the loop.
    for (const char *s : {"noisy", "gaps", "steps"}) {
        series << lineShape(monitoring ? QLatin1String(s) : shape, n + first);
        if (!monitoring)
            break;
    }
    std::vector<std::vector<HeldSample>> samples;
    for (const QVector<double> &values : series) {
        samples.emplace_back();
        for (int i = 0; i < values.size(); ++i) {
            const double v = values[i];
            const bool gap = v == Chart::NoValue;
            // NaN is not equal to itself, so each NaN point gets a sample of its own. The repeated
            // samples carry the value already held and must not change the drawing.
            if (i == 0 || !(v == values[i - 1]) || (i % 3001 == 0 && !gap))  // repeats of a value now and then
                samples.back().push_back({i, gap, gap ? 0.0 : v});
        }
    }

    auto render = [&](bool onePass) {
        XYChart c(640, 320, 0xffffff);
        c.setOnePassLines(onePass);
        c.setPlotArea(50, 10, 560, 280, 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
        c.setClipping(0);
        // The noisy values run from 20 to 80, so a scale of 25 to 75 cuts the line at both ends
        // and brings the clipping into the comparison.
        if (fixedScale)
            c.yAxis()->setLinearScale(25, 75);
        else
            c.yAxis()->setAutoScale(0.1, 0.1, 0.8);
        // Null outside the monitoring row. That is harmless, because only the third series uses it
        // and only that row has three.
        Axis *second = monitoring ? c.addAxis(Chart::Left, 50) : nullptr;
        if (second)
            second->setAutoScale(0.1, 0.1, 0.8);
        for (size_t s = 0; s < size_t(series.size()); ++s) {
            const int colour = s == 0 ? kRed : s == 1 ? 0x00aa00 : 0x0000ff;
            LineLayer *l;
            if (held) {
                const HeldSeries h(samples[s].data(), int(samples[s].size()), first);
                l = step ? c.addStepLineLayer(h, colour) : c.addLineLayer(h, colour);
            } else {
                const DoubleArray d(series[int(s)].constData() + first, n);
                l = step ? c.addStepLineLayer(d, colour) : c.addLineLayer(d, colour);
            }
            l->setXData(DoubleArray(x.data() + first, xCount));
            l->setLineWidth(width);
            if (s == 2)
                l->setUseYAxis(second);
        }
        if (monitoring) {
            // A digital band on the secondary axis, as the monitoring chart draws it.
            c.yAxis2()->setLinearScale(0, 2, Chart::NoValue, 0);
            StepLineLayer *band = c.addStepLineLayer(DoubleArray(), -1);
            band->setXData(DoubleArray(x.data() + first, xCount));
            band->setLineWidth(2);
            // Index 1 is the shape with gaps, so the band shows both kinds of stretch, values and
            // none.
            const HeldSeries h(samples[1].data(), int(samples[1].size()), first);
            band->addDataSet(h.nonZeroAsOne().shifted(0.25), 0xaa00aa, "band");
            // The lower edge of the fill: 0.25 under a value and 1.25 where there is none. The
            // fill is visible only where the bar is above it, so a gap, having no bar, stays
            // empty.
            band->addDataSet(h.shifted(0.25).presence(0.25, 1.25), Chart::Transparent, "band");
            band->setUseYAxis(c.yAxis2());
            c.addInterLineLayer(band->getLine(0), band->getLine(1), 0xaa00aa, Chart::Transparent);
        }
        return c.makeChartImage();
    };
    // Compares the images for equality, with none of the one-pixel tolerance that sameLine gives:
    // both ways must lead to identical pixels.
    QCOMPARE(render(true), render(false));
}

// A coordinate query lays the chart out (and reduces the lines); a line width
// or x data set after it is what gets drawn, as when the samples are read
// again for drawing.
void TestChartLib::linesChangedAfterLayoutDrawAsGiven()
{
    const QVector<double> y = lineShape(QStringLiteral("noisy"), 5000);
    std::vector<double> x1(5000), x2(5000);
    for (int i = 0; i < 5000; ++i) {
        x1[size_t(i)] = i;
        // The second half is squeezed to 0.3 of its spacing, so the last x is 2500 + 2499 * 0.3 =
        // 3249.7 instead of 4999. Scale and columns found for x1 would therefore be visibly wrong.
        x2[size_t(i)] = i < 2500 ? i : 2500 + (i - 2500) * 0.3;
    }
    for (bool newX : {false, true}) {
        auto render = [&](bool onePass) {
            XYChart c(640, 320, 0xffffff);
            c.setOnePassLines(onePass);
            c.setPlotArea(50, 10, 560, 280);
            LineLayer *l = c.addLineLayer(DoubleArray(y.constData(), y.size()), kRed);
            l->setXData(DoubleArray(x1.data(), 5000));
            l->setLineWidth(1);
            // Called for its side effect, the layout; the coordinate is not used. It has to stay
            // before the changes below, or there would be nothing stale to detect.
            c.getYCoor(50);
            if (newX)
                l->setXData(DoubleArray(x2.data(), 5000));
            else
                l->setLineWidth(2);
            return c.makeChartImage();
        };
        QCOMPARE(render(true), render(false));
    }
}

void TestChartLib::interLineFillOnStepLinesWithGaps()
{
    // A digital series as the monitoring chart draws it: A = value + base,
    // C = base where A has a value, base + 1 where not; filled where A > C.
    const double no = Chart::NoValue;
    const double base = 0.25;
    const QVector<double> values{0, 1, 1, no, no, 1, 0, 0};
    QVector<double> a, cc, x;
    for (int i = 0; i < values.size(); ++i) {
        // A value of 1 gives a = 1.25 over cc = 0.25, which is filled. A value of 0 gives 0.25 in
        // both, which is not, and a gap gives only cc = 1.25.
        x << i;
        a << (values[i] == no ? no : values[i] + base);
        cc << (values[i] == no ? base + 1 : base);
    }
    const int blue = 0x0000ff;
    auto render = [&](bool useHeld) {
        auto *c = new XYChart(420, 140, 0xffffff);
        c->setPlotArea(10, 10, 400, 120, 0xffffff, -1, -1, Chart::Transparent, Chart::Transparent);
        c->xAxis()->setColors(0xffffff);
        c->yAxis2()->setLinearScale(0, 2, Chart::NoValue, 0);
        StepLineLayer *s = c->addStepLineLayer(DoubleArray(), -1);
        s->setXData(DoubleArray(x.constData(), x.size()));
        s->setLineWidth(2);
        // The runs of the values array above: 0 from point 0, 1 from point 1, a gap from 3, 1 from
        // 5 and 0 from 6. The two must be changed together, as the images are compared for
        // equality.
        static const HeldSample samples[] = {{0, false, 0}, {1, false, 1}, {3, true, 0}, {5, false, 1}, {6, false, 0}};
        const HeldSeries h(samples, 5, 0);
        if (useHeld) {
            s->addDataSet(h.shifted(base), blue, "d");
            s->addDataSet(h.shifted(base).presence(base, base + 1), Chart::Transparent, "d");
        } else {
            s->addDataSet(DoubleArray(a.constData(), a.size()), blue, "d");
            s->addDataSet(DoubleArray(cc.constData(), cc.size()), Chart::Transparent, "d");
        }
        c->addInterLineLayer(s->getLine(0), s->getLine(1), blue, Chart::Transparent);
        s->setUseYAxis(c->yAxis2());
        const QImage img = c->makeChartImage();
        delete c;
        return img;
    };
    const QImage img = render(false);
    QCOMPARE(render(true), img);
    // x maps 0..7 onto 10..410: 57 px per point. Value 1 on points 1-2 and 5: a
    // filled bar half the band high; value 0 and the gap: no fill.
    auto filled = [&](double at) {
        // Half-way positions lie inside a step, away from its vertical edges: 1.5 gives column 10
        // + 1.5 * 400 / 7, cut to 95.
        const int col = int(10 + at * 400 / 7);
        const auto r = rowsOf(img, col, qRgb(0, 0, 255));
        return r.first < 0 ? 0 : r.second - r.first + 1;
    };
    QVERIFY2(filled(1.5) >= 55, qPrintable(QString::number(filled(1.5))));  // 60 px per axis unit
    QVERIFY(filled(5.5) >= 55);
    QVERIFY(filled(0.5) <= 3);   // the line only
    QVERIFY(filled(6.5) <= 3);
    QCOMPARE(filled(3.5), 0);    // gap: neither line nor fill
    QCOMPARE(filled(4.5), 0);
}

void TestChartLib::monitoringLayoutPixels()
{
    // The geometry the monitoring chart builds: two digital series, one axis
    // titled with a unit (50 px) and one with a name (80 px).
    const int w = 800, h = 500, ph = h - 80, n = 2;
    const int bands = 30 * n + 15;
    std::vector<double> x{0, 1, 2, 3}, t{20, 21, 22, 23}, p{1, 2, 3, 4};
    XYChart c(w, h, 0xffff0000, 0xff000000, 0);
    c.setClipping(0);
    // With ph = 420 and n = 2 the margins are 5 above and 355 below, which leaves 60 pixels for
    // the scale of 0 to 4, or 15 per unit. Value 4 thus lies on row 45 and value 0 on row 105, as
    // checked further down.
    c.yAxis2()->setMargin(5, ph - 30 * n - 5);
    c.yAxis2()->setLinearScale(0, 2 * n, Chart::NoValue, 0);
    Axis *unitAxis = c.yAxis();
    Axis *nameAxis = c.addAxis(Chart::Left, 50);
    for (Axis *a : {unitAxis, nameAxis}) {
        // The analog axes give up the top 75 pixels to the digital bands and keep 345 of the 420.
        a->setMargin(bands, 0);
        a->setLabelStyle("arial.ttf", 10, 0xffff0002);
        a->setAutoScale(0.1, 0.1, 0.8);
    }
    unitAxis->setTitle("°C", "arialbd.ttf", 10, 0x000000)->setAlignment(8);
    nameAxis->setTitle("Tlak", "arialbd.ttf", 10, 0x000000)->setAlignment(7);
    // The two title widths together, 50 + 80. What is left for the plot is 800 - 130 - 20 - 50 =
    // 600 pixels.
    const int o = 130;
    const int pw = w - o - 20 - 50;
    c.setSize(w, h);
    c.setPlotArea(o, 40, pw, ph, 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
    c.xAxis()->setLabelFormat("{value|dd.mm.yyyy<*br*>hh:nn:ss}");
    LineLayer *l1 = c.addLineLayer(DoubleArray(t.data(), 4), 0xff3333, "T");
    l1->setXData(DoubleArray(x.data(), 4));
    l1->setUseYAxis(unitAxis);
    LineLayer *l2 = c.addLineLayer(DoubleArray(p.data(), 4), 0x33ff33, "P");
    l2->setXData(DoubleArray(x.data(), 4));
    l2->setUseYAxis(nameAxis);
    c.addLine(o, bands + 40, o + pw, bands + 40, 0x000000, 1);

    // Width and height of the chart, then the plot's left, top, width and height.
    // ViewPortManager::setChartMetrics reads the same order.
    QCOMPARE(QByteArray(c.getChartMetrics()), QByteArray("800 500 130 40 600 420"));
    // Secondary axis: 2 units per band, the top 5 px down, 30 px per band.
    QCOMPARE(c.getYCoor(2 * n, c.yAxis2()), 45);
    QCOMPARE(c.getYCoor(0, c.yAxis2()), 40 + 30 * n + 5);
    // Analog axes start below the bands and end at the plot bottom.
    QVERIFY(c.getYCoor(unitAxis->getMaxValue(), unitAxis) == 40 + bands);
    QCOMPARE(c.getYCoor(unitAxis->getMinValue(), unitAxis), 40 + ph);
    QCOMPARE(c.getXCoor(0), o);
    QCOMPARE(c.getXCoor(3), o + pw);

    const QImage img = c.makeChartImage();
    QCOMPARE(img.size(), QSize(w, h));
    const int mid = 40 + ph / 2;
    QCOMPARE(img.pixel(o - 1, mid) & 0xffffff, 0u);             // primary axis at the plot edge
    QCOMPARE(img.pixel(o - 50 - 1, mid) & 0xffffff, 0u);        // the further one 50 px left
    QCOMPARE(img.pixel(o + pw, mid) & 0xffffff, 0u);            // the secondary axis is drawn
    QCOMPARE(img.pixel(o + 300, bands + 40) & 0xffffff, 0u);    // the separator line
    QCOMPARE(img.pixel(o + 3, 40 + bands + 3) & 0xffffff, 0xffffffu);  // white plot
    int grid = 0;
    // Walks down one column a few pixels inside the plot, where each horizontal grid line adds a
    // row.
    for (int y = 40; y < 40 + ph; ++y)
        grid += (img.pixel(o + 5, y) & 0xffffff) == 0xeeeeeeu;
    QVERIFY(grid >= 3);

    // Without digital series the secondary axis is not drawn.
    XYChart d(w, h);
    // The plot takes over the 50 pixels that the secondary axis needed, so its right edge is at
    // 780, and that column must stay white.
    d.setPlotArea(o, 40, pw + 50, ph, 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
    d.addLineLayer(DoubleArray(t.data(), 4), 0xff3333)->setXData(DoubleArray(x.data(), 4));
    const QImage img2 = d.makeChartImage();
    QCOMPARE(img2.pixel(o + pw + 50, mid) & 0xffffff, 0xffffffu);
    QCOMPARE(img2.pixel(o - 1, mid) & 0xffffff, 0u);
}

void TestChartLib::clipping()
{
    // The middle point is three times the height of the scale, so the line heads far above the
    // plot and, if not clipped, crosses the 10 rows over it.
    const double y[] = {0.5, 3, 0.5};
    for (bool clip : {true, false}) {
        BareChart b(200, 100, 0, 2, 0, 1);
        if (clip)
            b.chart.setClipping(0);
        b.chart.addLineLayer(DoubleArray(y, 3), kRed)->setLineWidth(1);
        const QImage img = b.chart.makeChartImage();
        const int above = countColour(img, QRect(0, 0, img.width(), 10), kRedPixel);
        // Works both ways: with clipping nothing may show above the plot, and without it something
        // must. The second case proves that the data really does test the clipping.
        QCOMPARE(above == 0, clip);
        QVERIFY(countColour(img, QRect(10, 10, 200, 100), kRedPixel) > 0);
    }
}

void TestChartLib::degenerateCharts_data()
{
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<QVector<double>>("ys");
    const double no = Chart::NoValue;
    QTest::newRow("empty") << QVector<double>() << QVector<double>();
    QTest::newRow("one point") << QVector<double>{5} << QVector<double>{3};
    QTest::newRow("flat") << QVector<double>{1, 2, 3} << QVector<double>{7, 7, 7};
    QTest::newRow("flat zero") << QVector<double>{1, 2, 3} << QVector<double>{0, 0, 0};
    QTest::newRow("same x") << QVector<double>{4, 4, 4} << QVector<double>{1, 2, 3};
    // No value is left to take a y range from, yet the scale must still come out finite and with
    // some length.
    QTest::newRow("all missing") << QVector<double>{1, 2} << QVector<double>{no, no};
}

void TestChartLib::degenerateCharts()
{
    QFETCH(QVector<double>, xs);
    QFETCH(QVector<double>, ys);
    XYChart c(300, 200);
    c.setPlotArea(40, 20, 240, 150, 0xffffff);
    LineLayer *l = c.addLineLayer(DoubleArray(ys.constData(), ys.size()), kRed);
    l->setXData(DoubleArray(xs.constData(), xs.size()));
    for (double v : ys) {
        // Missing values are skipped, since their coordinates are meant to lie far outside the
        // plot; hugeValuesGiveClampedCoordinates checks that.
        if (v == Chart::NoValue)
            continue;
        const int yc = c.getYCoor(v);
        QVERIFY2(yc >= 20 && yc <= 170, qPrintable(QString::number(yc)));
    }
    for (double v : xs) {
        const int xc = c.getXCoor(v);
        QVERIFY2(xc >= 40 && xc <= 280, qPrintable(QString::number(xc)));
    }
    // Equal values span nothing, and a scale of zero length would mean a division by zero in every
    // coordinate. The axis therefore has to widen flat data by itself.
    QVERIFY(std::isfinite(c.yAxis()->getMinValue()) && c.yAxis()->getMaxValue() > c.yAxis()->getMinValue());
    QVERIFY(c.xAxis()->getMaxValue() > c.xAxis()->getMinValue());
    QVERIFY(std::isfinite(c.getNearestXValue(100)));
    QVERIFY(!c.makeChartImage().isNull());
}

void TestChartLib::hugeValuesGiveClampedCoordinates()
{
    const double y[] = {1, 2};
    XYChart c(300, 200);
    c.setPlotArea(40, 20, 240, 150);
    c.addLineLayer(DoubleArray(y, 2), kRed);
    const int plotTop = c.getPlotArea()->getTopY();
    const int plotBottom = c.getPlotArea()->getBottomY();
    // Converting a double beyond int's range is undefined in C++, so these must be limited first.
    // The result has to be well outside the plot, so that a range check like the one in
    // ChartTestOwner::drawTrackCursor drops the point.
    for (double v : {Chart::NoValue, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        const int yc = c.getYCoor(v);
        QVERIFY(yc < plotTop - 1000 || yc > plotBottom + 1000);
        const int xc = c.getXCoor(v);
        QVERIFY(xc < -1000 || xc > 100000);
    }
}

void TestChartLib::nearestXValueAndIndex()
{
    // Two layers with different x data: the nearest x is searched over both.
    const double x1[] = {0, 10, 20}, y1[] = {1, 2, 3};
    const double x2[] = {0, 14, 20}, y2[] = {3, 2, 1};
    XYChart c(220, 120);
    c.setPlotArea(10, 10, 200, 100);
    c.addLineLayer(DoubleArray(y1, 3), kRed)->setXData(DoubleArray(x1, 3));
    c.addLineLayer(DoubleArray(y2, 3), 0x00ff00)->setXData(DoubleArray(x2, 3));
    // 14 from the second layer is 1 away from 13, while the first layer's nearest point, 10, is 3
    // away. For 11 in the next check the first layer wins.
    QCOMPARE(c.getNearestXValue(c.getXCoor(13)), 14.0);
    QCOMPARE(c.getNearestXValue(c.getXCoor(11)), 10.0);
    // Pixels outside the plot, here to its left and below to its right, give the first and the
    // last x.
    QCOMPARE(c.getNearestXValue(0), 0.0);
    QCOMPARE(c.getNearestXValue(1000), 20.0);
    Layer *first = c.getLayer(0);
    QCOMPARE(first->getXIndexOf(10), 1);
    QCOMPARE(first->getXIndexOf(14), -1);
    // The second argument is a tolerance in x units. Without it 14 is not found and the result is
    // -1; within 5 units 10 is 4 away and qualifies, 20 is 6 away and does not.
    QCOMPARE(first->getXIndexOf(14, 5), 1);
    QCOMPARE(c.getLayerCount(), 2);
    // Layers are numbered in the order they were added, but counted from the back by z, so z 0 is
    // the one added last.
    QCOMPARE(c.getLayerByZ(0), c.getLayer(1));
}

void TestChartLib::autoScaleTicks()
{
    // Zero affinity: 50..100 starts at 0; 90..100 does not. Ticks are 1-2-5 steps.
    const double near[] = {50, 100}, far[] = {90, 100};
    for (const double *y : {near, far}) {
        XYChart c(300, 320);
        c.setPlotArea(50, 10, 240, 300);
        c.addLineLayer(DoubleArray(y, 2), kRed);
        c.layout();
        const double lo = c.yAxis()->getMinValue();
        const double hi = c.yAxis()->getMaxValue();
        // Compares the pointers to tell which of the two arrays this pass draws.
        if (y == near)
            QCOMPARE(lo, 0.0);
        else
            QVERIFY(lo > 80 && lo < 90);
        // The top must leave some room above the largest value, but no more than a fifth of it.
        QVERIFY(hi > 100 && hi <= 120);
    }
}

void TestChartLib::dynamicLayerRendersNoLayer()
{
    std::vector<double> y(200000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = std::sin(double(i) / 1000);
    XYChart c(600, 300);
    c.setPlotArea(40, 20, 540, 250, 0xffffff);
    c.addLineLayer(DoubleArray(y.data(), int(y.size())), kRed);
    // copy() gives base pixels of its own, so the cursors drawn later cannot alter the picture
    // they are compared with.
    const QImage base = c.makeChartImage().copy();
    QCOMPARE(c.layerRenderCount(), 1);
    for (int i = 0; i < 3; ++i) {
        DrawArea *d = c.initDynamicLayer();
        d->vline(20, 270, 100 + i * 50, d->dashLineColor(0x000000, 0x0101));
        d->circle(100 + i * 50, 100, 4, 4, 0x0000ff, 0x0000ff);
        d->text("<*font,bgColor=0000ff*> 1.5 <*font*>", "arialbd.ttf", 10)->draw(105, 100, 0xffffff, 4);
        const QImage withCursor = c.makeChartImage();
        QVERIFY(withCursor != base);
        QCOMPARE(withCursor.pixel(100 + i * 50, 100) & 0xffffff, 0x0000ffu);
    }
    // Three cursors were drawn and the 200000 points were still rendered only once, which keeps
    // mouse tracking cheap.
    QCOMPARE(c.layerRenderCount(), 1);
    // A new cursor starts from the chart's own pixels: nothing of the old one stays.
    c.initDynamicLayer();
    QCOMPARE(c.makeChartImage(), base);
    c.initDynamicLayer()->circle(300, 100, 4, 4, 0x0000ff, 0x0000ff);
    c.removeDynamicLayer();
    QCOMPARE(c.makeChartImage(), base);
    // Starting a dynamic layer again after its removal must neither bring the old circle back nor
    // render the lines anew.
    c.initDynamicLayer();
    QCOMPARE(c.makeChartImage(), base);
    QCOMPARE(c.layerRenderCount(), 1);
}

void TestChartLib::bmpOutput()
{
    const double y[] = {1, 3, 2};
    XYChart c(320, 200, 0xffff0000, 0xff000000, 0);
    c.addLineLayer(DoubleArray(y, 3), kRed);
    c.initDynamicLayer()->circle(50, 50, 4, 4, 0x00ff00, 0x00ff00);
    const MemBlock m = c.makeChart2(Chart::BMP);
    // At three bytes a pixel the picture alone takes 192000 bytes, and the file header comes on
    // top.
    QVERIFY(m.len > 320 * 200 * 3);
    QCOMPARE(QByteArray(m.data, 2), QByteArray("BM"));
    const QImage img = QImage::fromData(QByteArray(m.data, m.len));
    QCOMPARE(img.size(), QSize(320, 200));
    // The circle was drawn on the dynamic layer, so the output has to include that layer and not
    // just the chart beneath it.
    QCOMPARE(img.pixel(50, 50) & 0xffffff, 0x00ff00u);
}

void TestChartLib::titleBoxHeightAndMargin()
{
    // The 2-D graph's title: a 40-pixel box with its text centred by the top margin.
    XYChart c(400, 300, 0xffff0000, 0xff000000, 0);
    TextBox *t = c.addTitle("Křivka - Ekviterm", "arialbd.ttf", 14, 0xffff0002, 0xff000000, 0xff000000);
    // Has to be read before setHeight, after which getHeight returns the 40 set there. The margin
    // is worked out from this value: a natural height of 24 would give (40 - 24) / 2 = 8.
    const int natural = t->getHeight();
    QVERIFY(natural > 10 && natural < 40);
    t->setHeight(40);
    t->setMargin(0, 0, (40 - natural) / 2, 0);
    QCOMPARE(t->getHeight(), 40);
    const QImage img = c.makeChartImage();
    int top = -1, bottom = -1;
    // Looks at rows beyond the box's 40 so that text slipping out at the bottom is noticed. If no
    // black is found at all, top stays -1 and the check fails too.
    for (int y = 0; y < 60; ++y) {
        if (countColour(img, QRect(0, y, 400, 1), qRgb(0, 0, 0)) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    QVERIFY2(top >= (40 - natural) / 2 && bottom < 40, qPrintable(QStringLiteral("%1-%2").arg(top).arg(bottom)));
}

void TestChartLib::viewPortManager()
{
    ViewPortManager v;
    v.setChartMetrics("800 500 100 40 600 400");
    QCOMPARE(v.getPlotAreaLeft(), 100);
    QCOMPARE(v.getPlotAreaWidth(), 600);
    // The left and top edges belong to the plot, the right one at 100 + 600 = 700 does not. The
    // extended area takes in 700 but not 702.
    QVERIFY(v.inPlotArea(100, 40));
    QVERIFY(!v.inPlotArea(700, 40));
    QVERIFY(v.inExtendedPlotArea(700, 440));
    QVERIFY(!v.inExtendedPlotArea(702, 200));

    v.setFullRange("x", 1000, 2000);
    QCOMPARE(v.getValueAtViewPort("x", 0.25), 1250.0);
    QCOMPARE(v.getViewPortAtValue("x", 1750), 0.75);
    v.setFullRange("flat", 5, 5);
    // A range without length would divide by zero; the answer is 0 instead.
    QCOMPARE(v.getViewPortAtValue("flat", 5), 0.0);

    // Zoom at the middle of the plot keeps that point in place.
    QVERIFY(!v.canZoomOut(0));
    QVERIFY(v.canZoomIn(0));
    // Pixel 400 is halfway across the plot, (400 - 100) / 600 = 0.5. Halving the width takes away
    // 0.5, and half of that goes to the left side, so left becomes 0.25.
    QVERIFY(v.zoomAt(0, 400, 200, 2.0));
    QCOMPARE(v.getViewPortWidth(), 0.5);
    QCOMPARE(v.getViewPortLeft(), 0.25);
    QCOMPARE(v.getViewPortHeight(), 1.0);  // horizontal only
    // Drag by a quarter of the plot to the left scrolls right by 1/8.
    v.startDrag();
    QVERIFY(v.dragTo(0, -150, 80));
    QCOMPARE(v.getViewPortLeft(), 0.375);
    QCOMPARE(v.getViewPortTop(), 0.0);
    // The same offset again changes nothing and returns false: offsets count from startDrag and do
    // not add up from call to call.
    QVERIFY(!v.dragTo(0, -150, 80));
    // Scrolling stops at the end of the range.
    v.startDrag();
    v.dragTo(0, -100000, 0);
    // Left can be at most 1 less the width, here 1 - 0.5.
    QCOMPARE(v.getViewPortLeft(), 0.5);
    // Zooming to a rectangle and against the limits.
    QVERIFY(v.zoomTo(0, 100, 0, 400, 0));
    // Columns 100 to 400 are the left half of the plot, so half of the width 0.5 remains and the
    // left edge stays where it was.
    QCOMPARE(v.getViewPortWidth(), 0.25);
    QCOMPARE(v.getViewPortLeft(), 0.5);
    v.setZoomInWidthLimit(0.2);
    // A factor of 100 would shrink the width to 0.0025; the limit stops it at 0.2, after which
    // zooming in reports false.
    v.zoomAt(0, 400, 0, 100);
    QCOMPARE(v.getViewPortWidth(), 0.2);
    QVERIFY(!v.canZoomIn(0));
    QVERIFY(!v.zoomAt(0, 400, 0, 2));
    v.setViewPortLeft(0.95);
    v.setViewPortWidth(3);
    // Width 3 comes down to the full 1, and with the full width the only left edge that fits is 0.
    v.validateViewPort();
    QCOMPARE(v.getViewPortWidth(), 1.0);
    QCOMPARE(v.getViewPortLeft(), 0.0);
    // Null metrics reset the plot area to nothing, so that no point counts as inside it.
    v.setChartMetrics(nullptr);
    QCOMPARE(v.getPlotAreaWidth(), 0);
    QVERIFY(!v.inPlotArea(0, 0));
}

void TestChartLib::imageMapHandler()
{
    ImageMapHandler h("<area shape=\"rect\" coords=\"10,10,50,30\" title=\"Čerpadlo\" path=\"a/b\">\n"
                      "<area shape=\"poly\" coords=\"100,100,140,100,120,140\" title=\"Tri\">\n"
                      "<area coords=\"broken\">");
    // The third area has no usable coordinates and is left out. The others are numbered from 1,
    // because 0 means that no area was hit.
    QCOMPARE(h.hotSpotCount(), 2);
    QCOMPARE(h.getHotSpot(20, 20), 1);
    // getValue reads from the area that the latest getHotSpot found, so the order of these calls
    // matters. An attribute the area lacks gives null, as does any attribute after a miss.
    QCOMPARE(QString::fromUtf8(h.getValue("title")), QStringLiteral("Čerpadlo"));
    QCOMPARE(QByteArray(h.getValue("path")), QByteArray("a/b"));
    QCOMPARE(h.getHotSpot(120, 110), 2);
    QVERIFY(h.getValue("path") == nullptr);
    QCOMPARE(h.getHotSpot(5, 5), 0);
    QVERIFY(h.getValue("title") == nullptr);
}

// The macro creates the application object that drawing text with fonts requires. The generated
// moc source is included below it because a Q_OBJECT class declared in a .cpp file has to be
// compiled together with its definition.
QTEST_MAIN(TestChartLib)
#include "tst_chartlib.moc"
