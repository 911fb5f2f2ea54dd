/*
 * Supplies the shared behaviour of styled, gesture-aware widgets around an optional scroll area.
 * setScrollableLayout() builds that area, and resizing, ensureWidgetVisible() and pan gestures
 * then act on it; without it they leave scrolling alone. The parts are held in guarded pointers,
 * so after deleteChildren() they read as null and a new area can be built.
 */
#include "QWidgetEx.h"

#include "QsKineticScroller.h"

#include <log4qt/logger.h>

#include <QGestureEvent>
#include <QLayout>
#include <QPainter>
#include <QPanGesture>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

QWidgetEx::QWidgetEx(QWidget* parent)
    : QWidget(parent)
{
    init();
}

QWidgetEx::QWidgetEx(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    init();
}

QWidgetEx::~QWidgetEx() = default;

void QWidgetEx::init()
{
    grabGesture(Qt::PanGesture);
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::SwipeGesture);
    connect(this, &QWidgetEx::languageChanged, this, &QWidgetEx::onLanguageChanged,
            Qt::QueuedConnection);
}

void QWidgetEx::setScrollableLayout(QLayout* layout)
{
    if (mScrollArea && mInnerWidget) {
        // The old layout has to go first, because QWidget::setLayout() refuses a second one.
        // Widgets it arranged are not deleted with it; they remain children of the inner widget.
        delete mInnerWidget->layout();
        mInnerWidget->setLayout(layout);
        return;
    }

    auto* inner = new QWidgetEx();
    mInnerWidget = inner;
    mKineticScroller = new QsKineticScroller(this);
    mScrollArea = new QScrollArea(this);
    mKineticScroller->enableKineticScrollFor(mScrollArea);
    // The layout is set before setWidget(), as QScrollArea requires for the contents to show up
    // properly; setWidget() then takes ownership of the inner widget.
    inner->setLayout(layout);
    mScrollArea->setGeometry(0, 0, width(), height());
    mScrollArea->setWidgetResizable(true);
    mScrollArea->setWidget(inner);
    // A child created after its parent became visible stays hidden until shown.
    mScrollArea->show();
}

void QWidgetEx::ensureWidgetVisible(QWidget* child, int xMargin, int yMargin)
{
    if (!mScrollArea || !mInnerWidget || !child)
        return;

    // The child's own top-left corner in the inner widget's coordinates.
    const QPoint pos = mInnerWidget->isAncestorOf(child)
        ? child->mapTo(mInnerWidget, QPoint(0, 0))
        : mInnerWidget->mapFromGlobal(child->mapToGlobal(QPoint(0, 0)));
    mScrollArea->ensureVisible(pos.x(), pos.y(), xMargin, yMargin);
}

void QWidgetEx::deleteChildren()
{
    // Deleting one child may delete others with it; skip those.
    QList<QPointer<QObject>> children;
    // This refers to the live list, which shrinks with each deletion, hence the copy.
    const QObjectList& list = this->children();
    children.reserve(list.size());
    for (QObject* child : list)
        children.append(child);
    for (const QPointer<QObject>& child : children)
        delete child.data();
}

void QWidgetEx::onLanguageChanged()
{
}

void QWidgetEx::repolish()
{
    QStyle* s = style();
    s->unpolish(this);
    s->polish(this);
    update();
}

bool QWidgetEx::event(QEvent* e)
{
    // Gestures end here and do not reach QWidget::event().
    if (e->type() == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent*>(e));
    return QWidget::event(e);
}

void QWidgetEx::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void QWidgetEx::resizeEvent(QResizeEvent*)
{
    if (mScrollArea)
        mScrollArea->setGeometry(0, 0, width(), height());
}

void QWidgetEx::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::LanguageChange:
        emit languageChanged();
        break;
    case QEvent::EnabledChange:
        repolish();
        break;
    default:
        break;
    }
    // Font and style changes must still reach the layout and the geometry.
    QWidget::changeEvent(e);
}

bool QWidgetEx::gestureEvent(QGestureEvent* e)
{
    // Null when the event carries only a pinch or swipe; nothing scrolls then, but the event still
    // counts as handled.
    if (auto* pan = static_cast<QPanGesture*>(e->gesture(Qt::PanGesture))) {
        const QPointF delta = pan->delta();
        Log4Qt::Logger::logger("QWidgetEx")->debug(QString::number(delta.x()));
        if (mScrollArea) {
            QScrollBar* h = mScrollArea->horizontalScrollBar();
            QScrollBar* v = mScrollArea->verticalScrollBar();
            // Subtracted so that the content follows the finger: at value 50, a pan of 10 to the
            // right gives 40. The scroll bar clamps the result to its range.
            h->setValue(h->value() - qRound(delta.x()));
            v->setValue(v->value() - qRound(delta.y()));
        }
    }
    return true;
}
