#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QObject>

#include <memory>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

// Drag-and-fling scrolling of a vertical scroll bar by the mouse (or a touch
// screen's emulated mouse), installed as event filter on a scroll area's
// viewport or on any widget with its own vertical scroll bar.
//
// A press is held back. A release without a drag replays the click to the
// widget as one left-button press and release at the press position. The
// fifth mouse move starts a drag (the count carries over between presses):
// from then on the content follows the cursor, and a release while dragging
// lets the content coast on with the cursor's last per-tick speed, slowing
// by one pixel per tick. While the scroll bar is disabled every mouse event
// passes through untouched.
class TALVEXQTUTILS_EXPORT QsKineticScroller : public QObject
{
    Q_OBJECT

public:
    // Interval of the drag and fling ticks.
    static constexpr int TickIntervalMs = 30;
    // Moves counted before a drag starts; the next move starts it.
    static constexpr int MovesBeforeDrag = 4;
    // Largest fling speed, in pixels per tick.
    static constexpr int MaxVelocity = 30;

    explicit QsKineticScroller(QObject* parent = nullptr);
    ~QsKineticScroller() override;

    // Scrolls `area`'s vertical scroll bar by dragging on its viewport.
    // A null area changes nothing.
    void enableKineticScrollFor(QAbstractScrollArea* area);
    // Scrolls `scrollBar` by dragging on `widget`.
    void enableKineticScrollFor(QWidget* widget, QScrollBar* scrollBar);

    // Pixels of drag per scroll-bar step (at least 1).
    void setRowHeight(int height);
    int rowHeight() const;

    // A drag or a fling is in progress.
    bool isMoving() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private slots:
    void onKineticTimerElapsed();

private:
    struct Private;
    void stopMotion();

    const std::unique_ptr<Private> d;
};
