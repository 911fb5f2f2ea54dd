#include "QsKineticScroller.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>

struct QsKineticScroller::Private
{
    QPointer<QWidget> widget;       // the widget whose mouse events are filtered
    QPointer<QScrollBar> scrollBar; // the vertical scroll bar that is moved
    int rowHeight = 1;              // pixels per scroll-bar step
    bool pressed = false;           // a mouse button is down on the widget
    bool moving = false;            // a drag or a fling is in progress
    QPoint pressPoint;              // widget position of the last press
    int lastMouseY = 0;             // cursor y at the last tick or drag start
    int scrollBarValueAtPress = 0;
    int velocity = 0;               // pixels per tick, signed
    int ignoredMoves = 0;           // moves counted before a drag starts
    int ignoredClicks = 0;          // replayed press and release still to let through
    QTimer kineticTimer;
};

QsKineticScroller::QsKineticScroller(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    connect(&d->kineticTimer, &QTimer::timeout, this, &QsKineticScroller::onKineticTimerElapsed);
}

QsKineticScroller::~QsKineticScroller()
{
    if (d->widget)
        d->widget->removeEventFilter(this);
}

void QsKineticScroller::enableKineticScrollFor(QAbstractScrollArea* area)
{
    if (!area)
        return;
    enableKineticScrollFor(area->viewport(), area->verticalScrollBar());
}

void QsKineticScroller::enableKineticScrollFor(QWidget* widget, QScrollBar* scrollBar)
{
    if (d->widget) {
        d->widget->removeEventFilter(this);
        d->widget = nullptr;
    }
    // A motion of the previous widget must not carry over.
    d->pressed = false;
    stopMotion();

    d->widget = widget;
    d->scrollBar = scrollBar;
    if (widget)
        widget->installEventFilter(this);
}

void QsKineticScroller::setRowHeight(int height)
{
    // Every scroll step divides by the row height.
    d->rowHeight = qMax(1, height);
}

int QsKineticScroller::rowHeight() const
{
    return d->rowHeight;
}

bool QsKineticScroller::isMoving() const
{
    return d->moving;
}

void QsKineticScroller::stopMotion()
{
    d->moving = false;
    d->velocity = 0;
    d->kineticTimer.stop();
}

bool QsKineticScroller::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    if (!d->widget
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseMove))
        return false;

    if (type != QEvent::MouseMove && d->ignoredClicks > 0) {
        // The replayed click: let it reach the widget.
        --d->ignoredClicks;
        return false;
    }

    if (!d->scrollBar || !d->scrollBar->isEnabled())
        return false;

    const auto* me = static_cast<QMouseEvent*>(e);
    switch (type) {
    case QEvent::MouseButtonPress:
        d->pressed = true;
        d->pressPoint = me->pos();
        d->scrollBarValueAtPress = d->scrollBar->value();
        if (d->moving)
            stopMotion();
        return true;

    case QEvent::MouseButtonRelease: {
        d->pressed = false;
        if (d->moving)
            return true; // the fling goes on

        // A click: hand it to the widget after this release.
        QPointF windowPos = d->pressPoint;
        QPointF screenPos = d->pressPoint;
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            windowPos = w->mapTo(w->window(), d->pressPoint);
            screenPos = w->mapToGlobal(d->pressPoint);
        }
        QCoreApplication::postEvent(
            watched, new QMouseEvent(QEvent::MouseButtonPress, d->pressPoint, windowPos, screenPos,
                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            watched, new QMouseEvent(QEvent::MouseButtonRelease, d->pressPoint, windowPos,
                                     screenPos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        d->ignoredClicks = 2;
        return true;
    }

    default: // move
        if (d->moving) {
            d->scrollBar->setValue(d->scrollBarValueAtPress
                                   - (me->pos().y() - d->pressPoint.y()) / d->rowHeight);
        } else if (d->ignoredMoves >= MovesBeforeDrag) {
            d->ignoredMoves = 0;
            d->moving = true;
            d->lastMouseY = me->pos().y();
            if (!d->kineticTimer.isActive())
                d->kineticTimer.start(TickIntervalMs);
        } else {
            ++d->ignoredMoves;
        }
        return true;
    }
}

void QsKineticScroller::onKineticTimerElapsed()
{
    if (d->pressed && d->moving) {
        // Dragging: measure the cursor's speed for a fling.
        if (!d->widget) {
            stopMotion();
            return;
        }
        const int y = d->widget->mapFromGlobal(QCursor::pos()).y();
        d->velocity = y - d->lastMouseY;
        d->lastMouseY = y;
    } else if (!d->moving) {
        stopMotion();
    } else {
        // Flinging: coast on, one pixel per tick slower.
        d->velocity = qBound(-MaxVelocity, d->velocity, MaxVelocity);
        if (d->velocity > 0)
            --d->velocity;
        else if (d->velocity < 0)
            ++d->velocity;
        if (std::abs(d->velocity) < 1)
            stopMotion();
        if (d->scrollBar)
            d->scrollBar->setValue(d->scrollBar->value() - d->velocity / d->rowHeight);
    }
}
