#include "QSplitterExHandle.h"

#include <QMouseEvent>
#include <QSplitter>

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
        const QPoint pos = owner->mapFromGlobal(event->globalPos());
        QWidget* first = owner->widget(0);
        QWidget* second = owner->widget(1);
        if (orientation() == Qt::Horizontal) {
            const int min0 = first->minimumWidth();
            const int min1 = second->minimumWidth();
            if (min0 > 0 && min1 > 0 && (pos.x() < min0 || pos.x() > owner->width() - min1))
                return;
        } else {
            const int min0 = first->minimumHeight();
            const int min1 = second->minimumHeight();
            if (min0 > 0 && min1 > 0 && (pos.y() < min0 || pos.y() > owner->height() - min1))
                return;
        }
    }
    QSplitterHandle::mouseMoveEvent(event);
}
