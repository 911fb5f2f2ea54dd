/*
 * Filters mouse moves before QSplitterHandle acts on them: a position that would push either of
 * the first two panes below its least size is swallowed, and the panes keep their sizes.
 */
#include "QSplitterExHandle.h"

#include <QMouseEvent>
#include <QSplitter>

namespace {

// The least a pane may be given, as the splitter itself sees it: the
// minimum set on it, else what its layout needs.
int leastSize(const QWidget* pane, Qt::Orientation orientation)
{
    const QSize set = pane->minimumSize();
    const QSize needed = pane->minimumSizeHint();
    if (orientation == Qt::Horizontal)
        return set.width() > 0 ? set.width() : needed.width();
    return set.height() > 0 ? set.height() : needed.height();
}

} // namespace

QSplitterExHandle::QSplitterExHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
}

void QSplitterExHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QSplitter* owner = splitter();
    if (owner && owner->count() >= 2) {
        // Taken in the splitter's coordinates, because the handle itself moves during the drag.
        const QPoint pos = owner->mapFromGlobal(event->globalPos());
        QWidget* first = owner->widget(0);
        QWidget* second = owner->widget(1);
        const int min0 = leastSize(first, orientation());
        const int min1 = leastSize(second, orientation());
        if (orientation() == Qt::Horizontal) {
            // With a splitter 500 wide and least sizes 100 and 150, x from 100 to 350 passes. If
            // either least size is 0 or negative (a pane with no size hint), neither limit
            // applies.
            if (min0 > 0 && min1 > 0 && (pos.x() < min0 || pos.x() > owner->width() - min1))
                return;
        } else {
            if (min0 > 0 && min1 > 0 && (pos.y() < min0 || pos.y() > owner->height() - min1))
                return;
        }
    }
    QSplitterHandle::mouseMoveEvent(event);
}
