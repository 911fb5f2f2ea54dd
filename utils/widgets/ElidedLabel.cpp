/*
 * Shortens a label's text at paint time while text() keeps the whole of it. Measuring, eliding and
 * the tool tip share one available width, so they agree on whether the text fits.
 */
#include "ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // Widths are measured on text() as it stands, so markup would be counted as visible
    // characters.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

int ElidedLabel::textWidth() const
{
    // What the label's own painting has for its text: the contents less the margin.
    return qMax(0, contentsRect().width() - 2 * margin());
}

bool ElidedLabel::isElided() const
{
    // An exact fit is not elided: with a contents width of 100 and a margin of 2, 96 pixels fit
    // and 97 do not.
    return fontMetrics().horizontalAdvance(text()) > textWidth();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textWidth());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize full = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
    // The smaller width wins, so a text narrower than an ellipsis does not make the label ask for
    // more than QLabel would.
    return QSize(qMin(full.width(), ellipsis + m.left() + m.right() + 2 * margin()), full.height());
}

bool ElidedLabel::event(QEvent* event)
{
    // A tool tip of its own, set by the program, comes first.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The event ends here even when the text fits, so QLabel does not handle it as well.
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    // QLabel paints a text that fits; only the shortened one is drawn below, with the frame drawn
    // first.
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Swaps left and right alignment in a right-to-left layout, since drawItemText is given the
    // final side.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, rect, int(align) | Qt::TextSingleLine, option.palette, isEnabled(),
                          shownText(), foregroundRole());
}
