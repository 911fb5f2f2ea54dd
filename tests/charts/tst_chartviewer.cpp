// The chart viewer widget driven by real mouse, wheel and leave events,
// offscreen, with an owner that builds its charts as the program's views do.
#include "ChartTestOwner.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <memory>

// Drives a chart viewer with synthesized mouse, wheel and leave events and checks the outcome in
// its view port, cursor, signals and displayed image. Nearly all tests build a Fixture holding a
// window, a viewer and an owner that draws the charts; small helpers then send events straight to
// the widget. The viewer may postpone a mouse move, so a test either calls flushDelayedMouseMove
// before it looks or waits with a QTRY macro. Redraws go through updateViewPort and
// viewPortChanged, and an update interval of 0 keeps that synchronous.
Q_DECLARE_METATYPE(QMouseEvent *)
Q_DECLARE_METATYPE(QWheelEvent *)

using nsChartDirector::QChartViewer;

namespace {

// The owner's charts are 800 x 400 with the plot area at (60, 20), 720 x 340.
constexpr int kPlotLeft = 60;
constexpr int kPlotTop = 20;
constexpr int kPlotWidth = 720;
constexpr int kPlotHeight = 340;
// Inside the plot area, 340 pixels right of its left edge, so a zoom about this point is not
// symmetric: 340 / 720 is about 0.47 and not one half.
const QPoint kMiddle(400, 200);

// The event is delivered synchronously, but the viewer may process its chart part later, so a test
// that reads the result right away has to call flushDelayedMouseMove first. For a drag, pass the
// held button in buttons.
void moveTo(QWidget *w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A wheel turn; true when the widget took it (an ignored one goes on to the
// parent, e.g. a scroll area).
bool wheel(QWidget *w, QPoint p, int delta)
{
    // The turn is given as an angle delta, where 120 is one notch of an ordinary wheel; the pixel
    // delta stays empty.
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    // Qt offers an ignored wheel event to the parents as well. The parent here is a plain QWidget,
    // which ignores it too, so the flag tells what the viewer did.
    return e.isAccepted();
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A drag with the left button from a to b, the move processed before the release.
void drag(QChartViewer *v, QPoint a, QPoint b)
{
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, a);
    moveTo(v, b, Qt::LeftButton);
    // Without this the release could arrive while the move is still waiting, and the drag would
    // not be exercised as a drag.
    v->flushDelayedMouseMove();
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, b);
}

// Members are destroyed in reverse order: first the owner, which still needs a living viewer, then
// the window, which deletes the viewer as its child. Keep the declaration order, and do not delete
// the viewer separately.
struct Fixture {
    explicit Fixture(int series = 2, int points = 2000, int updateInterval = 0)
    {
        window.resize(900, 500);
        viewer = new QChartViewer(&window);
        // Set before the first update request so that the chosen interval already applies to it.
        // With 0, later requests are delivered without waiting for a timer.
        viewer->setUpdateInterval(updateInterval);
        owner.reset(new ChartTestOwner(viewer, series, points));
        window.show();
        // The owner has to exist by now, since it answers the request by drawing. Every test
        // therefore starts with a chart on display and one update behind it.
        viewer->updateViewPort(true, true);
    }
    QWidget window;
    QChartViewer *viewer;
    std::unique_ptr<ChartTestOwner> owner;
};

// Both sides of an image comparison are brought to RGB32, because QImage treats images of
// different formats as unequal even if they look the same.
QImage shown(QChartViewer *v)
{
    return v->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestChartViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheChartAtItsSize();
    void clicksAndZoomsByMouseUsage_data();
    void clicksAndZoomsByMouseUsage();
    void zoomRectangleFollowsTheDrag();
    void zoomInLimitShowsPlainMagnifier();
    void dragScrollsHorizontallyOnly();
    void holdOffDeliversLaterRequests();
    void displayIsCoalesced();
    void leavingRemovesTrackCursorOnce();
    void wheelGoesToParentWhenUnconnected();
    void nullChartShowsEmptyPixmap();
    void burstOfMovesEndsAtLastPosition();
    void setChartAndDeleteInsideMouseMove();
    void deletingViewerInsideSignal();
    void chartDeletedByOwnerIsNotUsed();
    void metaCastAnswersBothBases();
    void hotSpotToolTipsAndPointingHand();
    void endToEnd();
};

// Qt Test runs this once before the test functions. Signal spies keep signal arguments as
// variants, so the event pointer types have to be registered before a spy is attached.
void TestChartViewer::initTestCase()
{
    qRegisterMetaType<QMouseEvent *>();
    qRegisterMetaType<QEvent *>();
    qRegisterMetaType<QWheelEvent *>();
}

void TestChartViewer::showsTheChartAtItsSize()
{
    Fixture f;
    QCOMPARE(f.viewer->size(), QSize(800, 400));
    // Equal minimum and maximum sizes mean that a layout cannot stretch the viewer away from its
    // chart.
    QCOMPARE(f.viewer->minimumSize(), f.viewer->maximumSize());
    QCOMPARE(f.viewer->getPlotAreaLeft(), kPlotLeft);
    QCOMPARE(f.viewer->getPlotAreaWidth(), kPlotWidth);
    const QImage img = shown(f.viewer);
    QCOMPARE(img, f.viewer->getChart()->makeChartImage().convertToFormat(QImage::Format_RGB32));
}

// Each row gives the mouse usage, the view port width at the start, the pixels dragged, the
// clicked signals expected and the width at the end. Four pixels still count as a click, while 180
// pixels select 180 / 720 = 0.25 of the plot area.
void TestChartViewer::clicksAndZoomsByMouseUsage_data()
{
    QTest::addColumn<int>("usage");
    QTest::addColumn<double>("startWidth");
    QTest::addColumn<int>("dragBy");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<double>("width");
    QTest::newRow("none: click") << 0 << 1.0 << 0 << 1 << 1.0;
    QTest::newRow("scroll: click") << 1 << 1.0 << 0 << 1 << 1.0;
    QTest::newRow("scroll: short drag is a click") << 1 << 1.0 << 4 << 1 << 1.0;
    QTest::newRow("zoom in: click zooms by 2") << 3 << 1.0 << 0 << 0 << 0.5;
    QTest::newRow("zoom in: short drag zooms by 2") << 3 << 1.0 << 4 << 0 << 0.5;
    QTest::newRow("zoom in: drag zooms to it") << 3 << 1.0 << 180 << 0 << 0.25;
    QTest::newRow("zoom out: click") << 4 << 0.25 << 0 << 0 << 0.5;
}

void TestChartViewer::clicksAndZoomsByMouseUsage()
{
    QFETCH(int, usage);
    QFETCH(double, startWidth);
    QFETCH(int, dragBy);
    QFETCH(int, clicks);
    QFETCH(double, width);
    Fixture f;
    f.viewer->setViewPortWidth(startWidth);
    // Centres the view port: a width of 0.25 gives a left edge of 0.375, which leaves room to zoom
    // out on both sides.
    f.viewer->setViewPortLeft((1 - startWidth) / 2);
    f.viewer->setMouseUsage(usage);
    QSignalSpy clicked(f.viewer, &QChartViewer::clicked);
    QSignalSpy changed(f.viewer, &QChartViewer::viewPortChanged);
    drag(f.viewer, kMiddle, kMiddle + QPoint(dragBy, 0));
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(f.viewer->getViewPortWidth(), width);
    // The change signal is expected exactly when the width changed, so a plain click must not
    // cause a redraw.
    QCOMPARE(changed.isEmpty(), width == startWidth);
    if (usage == 3 && dragBy == 0) {
        // Zoomed at the release point: the value under the mouse stays there.
        const double at = (kMiddle.x() - kPlotLeft) / double(kPlotWidth);
        // With at = 340 / 720, the left edge must move from 0 to about 0.236, since 0.236 + 0.472
        // * 0.5 gives 0.472 again.
        QCOMPARE(f.viewer->getViewPortLeft() + at * 0.5, 0 + at * 1.0);
    }
}

// Presses on the right and drags to the left, so the rectangle also has to be right when the mouse
// is before the press point.
void TestChartViewer::zoomRectangleFollowsTheDrag()
{
    Fixture f;
    f.viewer->setMouseUsage(3);
    QTest::mousePress(f.viewer, Qt::LeftButton, Qt::NoModifier, QPoint(500, 100));
    moveTo(f.viewer, QPoint(300, 250), Qt::LeftButton);
    f.viewer->flushDelayedMouseMove();
    // The rectangle is made of four labels, one for each edge, that are direct children of the
    // viewer. They are looked up during the drag, and the same pointers are used after the
    // release.
    const QList<QLabel *> edges = f.viewer->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(edges.size(), 4);
    // Horizontal zoom: from the mouse to the press point, the plot area's full height.
    QRect box;
    for (QLabel *e : edges) {
        QVERIFY(e->isVisible());
        box = box.united(e->geometry());
    }
    // The extra pixel comes from including both end lines: x runs from 300 to 500 and y from 20 to
    // 360. The vertical mouse positions 100 and 250 have no influence.
    QCOMPARE(box, QRect(300, kPlotTop, 200 + 1, kPlotHeight + 1));
    QTest::mouseRelease(f.viewer, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    for (QLabel *e : edges)
        QVERIFY(!e->isVisible());
    // The selection is 200 of 720 pixels, so the width falls from 1 to about 0.278.
    QCOMPARE(f.viewer->getViewPortWidth(), 200.0 / kPlotWidth);
}

// At the smallest width a zoom click must change nothing and emit neither signal, and the cursor
// must differ from the one shown while zooming in is possible.
void TestChartViewer::zoomInLimitShowsPlainMagnifier()
{
    Fixture f;
    f.viewer->setMouseUsage(3);
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    QCOMPARE(f.viewer->cursor().shape(), Qt::BitmapCursor);
    // Kept for comparison, because both magnifiers report the same shape, Qt::BitmapCursor, and
    // differ only in their pixels.
    const QImage magnifierPlus = f.viewer->cursor().bitmap(Qt::ReturnByValue).toImage();
    f.viewer->setViewPortWidth(0.01);
    f.viewer->setViewPortLeft(0.5);
    QSignalSpy changed(f.viewer, &QChartViewer::viewPortChanged);
    QSignalSpy clicked(f.viewer, &QChartViewer::clicked);
    drag(f.viewer, kMiddle, kMiddle);
    QCOMPARE(f.viewer->getViewPortWidth(), 0.01);
    QCOMPARE(f.viewer->getViewPortLeft(), 0.5);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(f.viewer->cursor().shape(), Qt::BitmapCursor);
    QVERIFY(f.viewer->cursor().bitmap(Qt::ReturnByValue).toImage() != magnifierPlus);
}

// The vertical view port is narrowed too, so there would be room to scroll vertically; that the
// top stays at 0.25 is then due to the scroll direction and not to a limit.
void TestChartViewer::dragScrollsHorizontallyOnly()
{
    Fixture f;
    f.viewer->setMouseUsage(1);
    f.viewer->setViewPortWidth(0.5);
    f.viewer->setViewPortLeft(0.25);
    f.viewer->setViewPortHeight(0.5);
    f.viewer->setViewPortTop(0.25);
    const int drawsBefore = f.owner->draws;
    QTest::mousePress(f.viewer, Qt::LeftButton, Qt::NoModifier, kMiddle);
    moveTo(f.viewer, kMiddle + QPoint(-144, 60), Qt::LeftButton);
    f.viewer->flushDelayedMouseMove();
    // 144 pixels are a fifth of the plot width, and a fifth of the visible 0.5 is 0.1, so the left
    // edge goes from 0.25 to 0.35. Dragging to the left moves the view port to the right.
    QCOMPARE(f.viewer->getViewPortLeft(), 0.25 + 144.0 / kPlotWidth * 0.5);
    QCOMPARE(f.viewer->getViewPortTop(), 0.25);
    // Checked before the release: the chart has to be redrawn during the drag, not just at its
    // end.
    QVERIFY(f.owner->draws > drawsBefore);
    QCOMPARE(f.viewer->cursor().shape(), Qt::BitmapCursor);
    QSignalSpy clicked(f.viewer, &QChartViewer::clicked);
    QTest::mouseRelease(f.viewer, Qt::LeftButton, Qt::NoModifier, kMiddle + QPoint(-144, 60));
    // A drag that scrolled must not also count as a click when the button goes up.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(f.viewer->cursor().shape(), Qt::ArrowCursor);
}

void TestChartViewer::holdOffDeliversLaterRequests()
{
    Fixture f(1, 100, 0);
    // Raised only after the fixture's own update, so that no hold-off is running when the first
    // request below is made.
    f.viewer->setUpdateInterval(20);
    QVector<qint64> at;
    QVector<bool> needChart;
    QElapsedTimer clock;
    clock.start();
    connect(f.viewer, &QChartViewer::viewPortChanged, this, [&] {
        at << clock.nsecsElapsed();
        needChart << f.viewer->needUpdateChart();
        f.viewer->updateViewPort(true, true);  // ignored while the signal is being emitted
    });
    f.viewer->updateViewPort(true, false);
    f.viewer->updateViewPort(true, false);
    // The first request is delivered inside the call; the second falls into the hold-off and has
    // to wait for the timer.
    QCOMPARE(at.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 2, 5000);
    // The clock counts nanoseconds, so this demands at least 20 ms between the two deliveries.
    QVERIFY2(at[1] - at[0] >= 20 * 1000000LL, qPrintable(QString::number(at[1] - at[0])));
    // The held request must keep its need for a new chart until it is delivered.
    QCOMPARE(needChart, (QVector<bool>{true, true}));
    // The requests made by the handler were ignored: nothing more comes.
    QTest::qWait(100);
    QCOMPARE(at.size(), 2);
}

// Counts rendered images to show that several display requests made within one signal lead to a
// single rendering, for view port updates and for mouse moves alike.
void TestChartViewer::displayIsCoalesced()
{
    Fixture f;
    BaseChart *c = f.viewer->getChart();
    connect(f.viewer, &QChartViewer::viewPortChanged, this, [&] {
        f.viewer->updateDisplay();
        f.viewer->updateDisplay();
        f.viewer->updateDisplay();
    });
    const int before = c->imageCount();
    // Asks for neither a new chart nor a new image map, so the chart stays the same and its image
    // counter can be compared.
    f.viewer->updateViewPort(false, false);
    QCOMPARE(c->imageCount(), before + 1);
    // One repaint per processed move, however many cursors the handlers draw.
    connect(f.viewer, &QChartViewer::mouseMovePlotArea, this, [&] { f.viewer->updateDisplay(); });
    // Asked for again, so that the count is taken on the chart that the move will render.
    BaseChart *now = f.viewer->getChart();
    const int beforeMove = now->imageCount();
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    // The owner's handler and the one connected above both run for this move, yet only one image
    // is made.
    QCOMPARE(now->imageCount(), beforeMove + 1);
}

void TestChartViewer::leavingRemovesTrackCursorOnce()
{
    Fixture f;
    BaseChart *c = f.viewer->getChart();
    // The chart without a track cursor, taken before the first move; later images must return to
    // exactly this.
    const QImage base = c->makeChartImage().convertToFormat(QImage::Format_RGB32);
    QSignalSpy leftPlot(f.viewer, &QChartViewer::mouseLeavePlotArea);
    QSignalSpy leftChart(f.viewer, &QChartViewer::mouseLeaveChart);
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    QCOMPARE(f.owner->cursors, 1);
    QVERIFY(shown(f.viewer) != base);
    QVERIFY(f.viewer->isMouseOnPlotArea());
    leave(f.viewer);
    QCOMPARE(leftPlot.count(), 1);
    QCOMPARE(leftChart.count(), 1);
    QCOMPARE(shown(f.viewer), base);
    QVERIFY(!f.viewer->isMouseOnPlotArea());
    const int images = c->imageCount();
    leave(f.viewer);
    QCOMPARE(leftPlot.count(), 1);
    // Each leave event reports leaving the chart, whereas leaving the plot area is reported only
    // if the mouse was on it.
    QCOMPARE(leftChart.count(), 2);
    QCOMPARE(c->imageCount(), images);  // nothing left to remove
    // Moving out of the plot area (still on the chart) removes it as well.
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    // (10, 10) lies left of and above the plot area, which starts at (60, 20), but still on the
    // chart.
    moveTo(f.viewer, QPoint(10, 10));
    f.viewer->flushDelayedMouseMove();
    QCOMPARE(leftPlot.count(), 2);
    QCOMPARE(shown(f.viewer), base);
}

// Checks that the viewer takes a wheel turn only when a handler wants it, so that a surrounding
// scroll area keeps working.
void TestChartViewer::wheelGoesToParentWhenUnconnected()
{
    Fixture f;
    // Done first so that the viewer's known mouse position matches the point where the wheel
    // turns.
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    QVERIFY(!wheel(f.viewer, kMiddle, 120));
    QCOMPARE(f.viewer->getViewPortWidth(), 1.0);
    f.owner->enableWheel();
    QSignalSpy wheels(f.viewer, &QChartViewer::mouseWheel);
    QVERIFY(wheel(f.viewer, kMiddle, 120));
    QCOMPARE(wheels.count(), 1);
    // One notch of 120 makes the owner multiply the width by 0.9.
    QCOMPARE(f.viewer->getViewPortWidth(), 0.9);
    // The owner ignores a turn outside the plot area, so it goes on as well.
    moveTo(f.viewer, QPoint(5, 5));
    f.viewer->flushDelayedMouseMove();
    QVERIFY(!wheel(f.viewer, QPoint(5, 5), 120));
    QCOMPARE(f.viewer->getViewPortWidth(), 0.9);
}

void TestChartViewer::nullChartShowsEmptyPixmap()
{
    Fixture f;
    QVERIFY(f.viewer->getPlotAreaWidth() > 0);
    // Fetched before the viewer lets go of it, since getChart returns null afterwards and the test
    // has to delete the chart itself.
    BaseChart *c = f.viewer->getChart();
    f.viewer->setChart(nullptr);
    delete c;
    QVERIFY(f.viewer->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(f.viewer->getPlotAreaWidth(), 0);
    QVERIFY(!f.viewer->getChart());
    // Without a chart nothing is in the plot area and moves do no harm.
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    leave(f.viewer);
    // The owner must be able to put up a chart again after the viewer had none.
    f.owner->drawChart();
}

void TestChartViewer::burstOfMovesEndsAtLastPosition()
{
    Fixture f;
    QSignalSpy moves(f.viewer, &QChartViewer::mouseMove);
    for (int i = 0; i < 40; ++i)
        moveTo(f.viewer, QPoint(100 + i * 10, 200));
    // mouseMove is emitted for every event at once; it is the processing on the chart that is
    // combined.
    QCOMPARE(moves.count(), 40);
    // No flush here, as the viewer's own delay has to bring in the last move: 100 + 39 * 10 = 490.
    QTRY_COMPARE_WITH_TIMEOUT(f.viewer->getChartMouseX(), 490, 5000);
    auto *c = static_cast<XYChart *>(f.viewer->getChart());
    // The cursor snaps to the data point nearest the last position, so a skipped final move would
    // show up here.
    QCOMPARE(f.owner->cursorX, c->getNearestXValue(490));
}

// The chart is replaced while the viewer is still handling a move, so the viewer must not hold on
// to the chart it started with.
void TestChartViewer::setChartAndDeleteInsideMouseMove()
{
    Fixture f;
    // A handler that replaces the chart on every move (and one that draws the
    // cursor on it after the owner's own handler ran).
    connect(f.viewer, &QChartViewer::mouseMoveChart, this, [&] { f.owner->drawChart(); });
    connect(f.viewer, &QChartViewer::mouseMovePlotArea, this, [&] { f.owner->drawChart(); });
    for (int i = 0; i < 5; ++i) {
        moveTo(f.viewer, QPoint(200 + i * 50, 200));
        f.viewer->flushDelayedMouseMove();
    }
    QVERIFY(f.owner->draws > 5);
    // The display has to show the chart set last and nothing left from those replaced before it.
    QCOMPARE(shown(f.viewer), f.viewer->getChart()->makeChartImage().convertToFormat(QImage::Format_RGB32));
    leave(f.viewer);
}

// Handlers destroy the owner and the viewer from within a signal, and the viewer's code must
// return without touching its members again. The QPointer turns null on deletion, which proves
// that the handler ran.
void TestChartViewer::deletingViewerInsideSignal()
{
    // 0 a move, 1 a view-port update, 2 a click, 3 a drag that scrolls.
    for (int signal = 0; signal < 4; ++signal) {
        QWidget window;
        QPointer<QChartViewer> v = new QChartViewer(&window);
        v->setUpdateInterval(0);
        auto owner = std::make_unique<ChartTestOwner>(v, 1, 100);
        // Draws the chart before the handler is connected; otherwise this update would already
        // destroy the viewer in the view port cases.
        v->updateViewPort(true, true);
        BaseChart *chart = v->getChart();
        auto kill = [&] {
            // The owner goes first, while the viewer it works with still exists.
            owner.reset();  // deletes the chart
            delete v.data();
        };
        if (signal == 0)
            connect(v.data(), &QChartViewer::mouseMoveChart, this, kill);
        else if (signal == 1 || signal == 3)
            connect(v.data(), &QChartViewer::viewPortChanged, this, kill, Qt::DirectConnection);
        else
            connect(v.data(), &QChartViewer::clicked, this, kill);
        Q_UNUSED(chart);
        if (signal == 0) {
            moveTo(v, kMiddle);
        } else if (signal == 1) {
            v->updateViewPort(true, false);
        } else if (signal == 3) {
            v->setMouseUsage(1);
            // At full width there would be nothing to scroll, and so no viewPortChanged.
            v->setViewPortWidth(0.5);
            QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, kMiddle);
            moveTo(v, kMiddle + QPoint(-50, 0), Qt::LeftButton);
            // The move may be processed immediately and delete the viewer, in which case there is
            // nothing left to flush.
            if (v)
                v->flushDelayedMouseMove();
        } else {
            QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, kMiddle);
            QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, kMiddle);
        }
        QVERIFY(!v);
    }
}

void TestChartViewer::chartDeletedByOwnerIsNotUsed()
{
    Fixture f;
    moveTo(f.viewer, kMiddle);
    f.viewer->flushDelayedMouseMove();
    // The owner deletes its chart without handing over a new one.
    delete f.viewer->getChart();
    // The viewer must notice the deletion by itself; the calls below then have to cope with having
    // no chart, although a track cursor was on display.
    QVERIFY(!f.viewer->getChart());
    leave(f.viewer);
    f.viewer->updateDisplay();
    f.viewer->removeDynamicLayer("now");
    QVERIFY(f.viewer->pixmap(Qt::ReturnByValue).isNull());
}

void TestChartViewer::metaCastAnswersBothBases()
{
    Fixture f;
    QCOMPARE(f.viewer->qt_metacast("nsChartDirector::QChartViewer"), static_cast<void *>(f.viewer));
    // Cast to the base first: with several base classes, the ViewPortManager part can have a
    // different address from the viewer itself.
    QCOMPARE(f.viewer->qt_metacast("ViewPortManager"), static_cast<void *>(static_cast<ViewPortManager *>(f.viewer)));
    QCOMPARE(QByteArray(f.viewer->metaObject()->className()), QByteArray("nsChartDirector::QChartViewer"));
}

// The point (150, 120) lies in the hot spot from (100, 100) to (200, 150), and (300, 300) lies
// outside it.
void TestChartViewer::hotSpotToolTipsAndPointingHand()
{
    Fixture f;
    f.viewer->setImageMap("<area shape=\"rect\" coords=\"100,100,200,150\" title=\"Kompresor\" path=\"k\">");
    QVERIFY(f.viewer->getImageMapHandler());
    moveTo(f.viewer, QPoint(150, 120));
    f.viewer->flushDelayedMouseMove();
    QCOMPARE(f.viewer->cursor().shape(), Qt::PointingHandCursor);
    // A move that comes too soon is processed later; the cursor follows at
    // the next move.
    for (int i = 0; i < 2; ++i) {
        moveTo(f.viewer, QPoint(300, 300));
        f.viewer->flushDelayedMouseMove();
    }
    QCOMPARE(f.viewer->cursor().shape(), Qt::ArrowCursor);
    // A new chart drops the old hot spots.
    f.owner->drawChart();
    // Otherwise the pointing hand could appear at places that belonged to the previous chart.
    QVERIFY(!f.viewer->getImageMapHandler());
}

// Hovers, zooms, scrolls and hovers again on one viewer, so each step starts from the state the
// previous one left. The 20 ms interval means that the view port changes at once while the chart
// may lag behind; checks on the chart therefore wait, and checks on the view port do not.
void TestChartViewer::endToEnd()
{
    // Ten series of 100 000 points, navigated by real events.
    Fixture f(10, 100000, 20);
    f.owner->enableWheel();
    f.viewer->setMouseUsage(1);
    QTRY_VERIFY_WITH_TIMEOUT(f.owner->draws >= 1, 5000);

    // Hover: the cursor's values are the data at the snapped x.
    auto checkCursor = [&](QPoint at) {
        moveTo(f.viewer, at);
        f.viewer->flushDelayedMouseMove();
        // The move may be held back while a chart update is pending, so this waits until the
        // viewer has taken it over.
        QTRY_COMPARE_WITH_TIMEOUT(f.viewer->getChartMouseX(), at.x(), 5000);
        auto *c = static_cast<XYChart *>(f.viewer->getChart());
        const double target = c->getXValue(f.viewer->getPlotAreaMouseX());
        const auto &x = f.owner->x;
        size_t best = 0;
        // A plain search through all points, independent of the chart's own lookup. On a tie the
        // earlier point wins, because the comparison is strict.
        for (size_t i = 1; i < x.size(); ++i) {
            if (std::fabs(x[i] - target) < std::fabs(x[best] - target))
                best = i;
        }
        QCOMPARE(f.owner->cursorX, x[best]);
        QCOMPARE(int(f.owner->values.size()), 10);
        for (size_t s = 0; s < 10; ++s)
            QCOMPARE(f.owner->values.at("S" + std::to_string(s)), f.owner->y[s][best]);
    };
    checkCursor(QPoint(333, 180));

    // Zoom in with the wheel around the mouse, then scroll by dragging.
    const double valueUnderMouse = f.viewer->getValueAtViewPort(
        "x", f.viewer->getViewPortLeft() + f.viewer->getViewPortWidth() * (333.0 - kPlotLeft) / kPlotWidth);
    for (int i = 0; i < 5; ++i)
        wheel(f.viewer, QPoint(333, 180), 120);
    // Five turns in quick succession must all count, giving 0.9 to the fifth power, 0.59049, even
    // if fewer charts are drawn.
    QVERIFY(std::fabs(f.viewer->getViewPortWidth() - std::pow(0.9, 5)) < 1e-9);
    QCOMPARE(f.viewer->getValueAtViewPort(
                 "x", f.viewer->getViewPortLeft() + f.viewer->getViewPortWidth() * (333.0 - kPlotLeft) / kPlotWidth),
             valueUnderMouse);
    const double left = f.viewer->getViewPortLeft();
    drag(f.viewer, QPoint(500, 200), QPoint(400, 200));
    // 100 of 720 pixels at a width of 0.59049 move the left edge by about 0.082.
    QCOMPARE(f.viewer->getViewPortLeft(), left + 100.0 / kPlotWidth * f.viewer->getViewPortWidth());
    // The chart follows the view port once the hold-off has passed.
    QTRY_VERIFY_WITH_TIMEOUT(static_cast<XYChart *>(f.viewer->getChart())->xAxis()->getMinValue() ==
                                 f.owner->x[size_t(std::floor(Chart::bSearch(
                                     DoubleArray(f.owner->x.data(), int(f.owner->x.size())),
                                     f.viewer->getValueAtViewPort("x", f.viewer->getViewPortLeft()))))],
                             5000);
    // Zoom in by a click, then hover again.
    f.viewer->setMouseUsage(3);
    // Taken before the click, which halves it from 0.59049 to about 0.295.
    const double width = f.viewer->getViewPortWidth();
    QTest::mouseClick(f.viewer, Qt::LeftButton, Qt::NoModifier, kMiddle);
    QCOMPARE(f.viewer->getViewPortWidth(), width / 2);
    // The axis should span the same share of the whole x range as the view port does. The
    // tolerance of 2 is in x units.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(static_cast<XYChart *>(f.viewer->getChart())->xAxis()->getMaxValue() -
                                       static_cast<XYChart *>(f.viewer->getChart())->xAxis()->getMinValue() -
                                       (f.owner->x.back() - f.owner->x.front()) * width / 2) < 2,
                             5000);
    // A different point after zooming and scrolling, to show that the cursor reads from the new
    // chart and the right part of the data.
    checkCursor(QPoint(611, 250));
    leave(f.viewer);
}

QTEST_MAIN(TestChartViewer)
#include "tst_chartviewer.moc"
