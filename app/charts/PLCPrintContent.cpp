#include "PLCPrintContent.h"

#include "PLCDb.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"

#include <algorithm>

namespace {

constexpr int LeftTop = Qt::AlignLeft | Qt::AlignTop;          // 33
constexpr int LeftTopWrap = LeftTop | Qt::TextWordWrap;        // 4129

bool isPassword(Enums::ContentTypes type)
{
    return type >= Enums::ContentPasswordUser && type <= Enums::ContentPasswordFactory;
}

} // namespace

PLCPrintContent::PLCPrintContent(PLCDb* controller, const QList<PLCStrParam*>& params)
    : PLCPrint(Enums::ClassParams, controller)
{
    for (PLCStrParam* p : params)
        m_rows.append(p);
}

PLCPrintContent::PLCPrintContent(PLCDb* controller, const QList<PLCStrState*>& states)
    : PLCPrint(Enums::ClassState, controller)
    , m_rows(states)
{
}

bool PLCPrintContent::print()
{
    if (!begin())
        return false;
    prepare();
    pass(false);
    pass(true);
    return finish();
}

QString PLCPrintContent::valueText(const PLCStrState* row) const
{
    const QString value = row->formatedValue();
    if (m_dataType == Enums::ClassParams && isPassword(row->contentType()))
        return QString(value.size(), QLatin1Char('*'));
    return value;
}

void PLCPrintContent::prepare()
{
    m_rows.removeAll(nullptr);
    std::sort(m_rows.begin(), m_rows.end(), [](const PLCStrState* a, const PLCStrState* b) {
        return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
    });
    // Of a run of equal codes the last one stays.
    for (int i = 0; i + 1 < m_rows.size();) {
        if (m_rows.at(i)->name() == m_rows.at(i + 1)->name())
            m_rows.removeAt(i);
        else
            ++i;
    }

    // Measured as the painter draws them, so that a text exactly as wide as
    // its column does not wrap.
    int codeWidth = textWidth(m_valueFont, tr("Kód"));
    int nameWidth = textWidth(m_valueFont, tr("Název"));
    int valueWidth = textWidth(m_valueFont, tr("Hodnota"));
    for (const PLCStrState* row : qAsConst(m_rows)) {
        codeWidth = qMax(codeWidth, textWidth(m_labelFont, row->name()));
        nameWidth = qMax(nameWidth, textWidth(m_labelFont, row->title()));
        valueWidth = qMax(valueWidth, textWidth(m_labelFont, valueText(row)));
    }
    m_painter.setFont(m_labelFont);

    // Too wide: the name column gives first, then the value and the code
    // columns, none below the minimum; their texts wrap.
    int excess = codeWidth + nameWidth + valueWidth + 2 * m_columnGap - m_pageWidth;
    for (int* width : {&nameWidth, &valueWidth, &codeWidth}) {
        if (excess <= 0)
            break;
        const int give = qMin(excess, qMax(0, *width - MinColumnWidth));
        *width -= give;
        excess -= give;
    }

    m_codeRect = QRect(0, 0, codeWidth, m_lineHeight);
    m_nameRect = QRect(codeWidth + m_columnGap, 0, nameWidth, m_lineHeight);
    m_valueRect = QRect(codeWidth + nameWidth + 2 * m_columnGap, 0, valueWidth, m_lineHeight);
}

int PLCPrintContent::drawColumnHeader()
{
    const int top = m_headerHeight + 10;
    m_codeRect.moveTop(top);
    m_nameRect.moveTop(top);
    m_valueRect.moveTop(top);
    m_painter.setFont(m_valueFont);
    drawText(m_codeRect, LeftTop, tr("Kód"));
    drawText(m_nameRect, LeftTop, tr("Název"));
    drawText(m_valueRect, LeftTop, tr("Hodnota"));
    m_painter.setFont(m_labelFont);
    drawHLine(m_rulePen, m_lineHeight + m_headerHeight + 20, 0, m_pageWidth);
    m_painter.setPen(m_pen);
    return m_lineHeight + m_headerHeight + 30;
}

void PLCPrintContent::pass(bool painting)
{
    startPass(painting);
    const int firstRowY = drawColumnHeader();
    int y = firstRowY;
    for (const PLCStrState* row : qAsConst(m_rows)) {
        y = drawRow(row, y, firstRowY);
        if (failed())
            return;
    }
}

int PLCPrintContent::drawRow(const PLCStrState* row, int y, int firstRowY)
{
    const QString code = row->name();
    const QString title = row->title();
    const QString value = valueText(row);
    // Every column wraps; the row is as high as the bounding rectangle of its
    // highest cell, and the next one follows 10 below it.
    auto cellHeight = [this](QRect rect, const QString& text) {
        rect.moveTop(0);
        return boundingRect(rect, LeftTopWrap, text).height();
    };
    const int height =
        qMax(cellHeight(m_codeRect, code), qMax(cellHeight(m_nameRect, title), cellHeight(m_valueRect, value)));
    const int bottom = m_pageHeight - 20;
    // The break asks for at least one line height, and for the whole of a
    // wrapped row, so that a row of several lines starts on a new page
    // rather than running past the footer.
    if (y + qMax(height, m_lineHeight) > bottom && y > firstRowY) {
        if (!breakPage())
            return y;
        y = drawColumnHeader();
    }

    m_codeRect.moveTop(y);
    m_nameRect.moveTop(y);
    m_valueRect.moveTop(y);
    const int shown = qMin(height, bottom - y);
    if (m_painting) {
        // A row taller than a page ends where the page ends: only the lines
        // that fit are drawn.
        m_painter.save();
        m_painter.setClipRect(QRect(0, y, m_pageWidth, shown));
        drawText(m_codeRect.adjusted(0, 0, 0, shown - m_lineHeight), LeftTopWrap, fitText(m_codeRect, shown, code));
        drawText(m_valueRect.adjusted(0, 0, 0, shown - m_lineHeight), LeftTopWrap,
                 fitText(m_valueRect, shown, value));
        drawText(m_nameRect.adjusted(0, 0, 0, shown - m_lineHeight), LeftTopWrap, fitText(m_nameRect, shown, title));
        m_painter.restore();
    }
    return y + shown + 10;
}

QString PLCPrintContent::fitText(QRect rect, int height, const QString& text)
{
    rect.moveTop(0);
    auto fits = [&](int length) { return boundingRect(rect, LeftTopWrap, text.left(length)).height() <= height; };
    if (fits(text.size()))
        return text;
    // The longest beginning that fits.
    int low = 0;
    int high = text.size();
    while (low + 1 < high) {
        const int middle = (low + high) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle;
    }
    return text.left(low);
}
