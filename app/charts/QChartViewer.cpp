/*
 * Shows a chart as the label's picture and turns mouse input into scrolling, zooming, tooltips and
 * signals. Drawing is collected through m_displayState: 0 draws at once, 1 holds drawing back, 2
 * means that a drawing was asked for meanwhile; displayChart() ends the hold and draws at most
 * once. Mouse moves that come too fast wait in one stored event, and view port updates are spaced
 * by a timer. A slot may delete the viewer, so the handlers check a QPointer after emitting before
 * they touch a member again.
 */
#include "QChartViewer.h"

#include <chartdir/BaseChart.h>
#include <chartdir/ImageMapHandler.h>

#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

#include <chrono>

namespace nsChartDirector {

namespace {

// A move within 10 ms of the last processed one is put off. Once one is waiting, newer moves
// replace it until 250 ms have passed; then the next is processed directly, even if the timer had
// no chance to fire.
constexpr int kFastMoveMs = 10;
constexpr int kSlowMoveMs = 250;

// The steady clock does not jump when the system time is set, so differences of two readings stay
// usable as elapsed time.
qint64 clockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A 32 x 32 cursor from two planes of 128 bytes (rows most significant bit
// first): W white, T transparent, black elsewhere.
QCursor *createCursor(const uchar *white, const uchar *transparent)
{
    uchar bits[128];
    uchar mask[128];
    for (int i = 0; i < 128; ++i) {
        // Qt reads bit 1 with mask 1 as black, 0 with 1 as white and 0 with 0 as transparent. For
        // white 0x80 and transparent 0x7F this gives bits 0x00 and mask 0x80: one white pixel,
        // then seven transparent ones. If both planes have a pixel set, white wins.
        bits[i] = uchar(~(white[i] | transparent[i]));
        mask[i] = uchar(~transparent[i] | white[i]);
    }
    const QBitmap b = QBitmap::fromData(QSize(32, 32), bits, QImage::Format_Mono);
    const QBitmap m = QBitmap::fromData(QSize(32, 32), mask, QImage::Format_Mono);
    return new QCursor(b, m, 15, 15);
}

// The planes of a picture drawn as black shapes with a white rim (and white
// areas of its own): everything else is transparent.
enum class Picture { ZoomIn, ZoomOut, NoZoom, ScrollAll, ScrollHorizontal, ScrollVertical };

// Sets bits in the two planes but clears none, so the caller must pass them zeroed, 128 bytes
// each. Black is what is left in neither plane.
void planes(Picture picture, uchar *white, uchar *transparent)
{
    QImage black(32, 32, QImage::Format_ARGB32);
    black.fill(Qt::transparent);
    QImage lens(32, 32, QImage::Format_ARGB32);
    lens.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter p(&black);
        p.setPen(QPen(Qt::black, 2));
        switch (picture) {
        case Picture::ZoomIn:
        case Picture::ZoomOut:
        case Picture::NoZoom:
            p.drawEllipse(QRect(6, 6, 18, 18));
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(22, 22, 29, 29);
            p.setPen(QPen(Qt::black, 2));
            if (picture != Picture::NoZoom)
                p.drawLine(11, 15, 19, 15);
            if (picture == Picture::ZoomIn)
                p.drawLine(15, 11, 15, 19);
            break;
        case Picture::ScrollAll:
        case Picture::ScrollHorizontal:
        case Picture::ScrollVertical: {
            const bool h = picture != Picture::ScrollVertical;
            const bool v = picture != Picture::ScrollHorizontal;
            p.setBrush(Qt::black);
            if (h) {
                p.drawLine(5, 15, 25, 15);
                p.drawPolygon(QPolygon({QPoint(2, 15), QPoint(7, 10), QPoint(7, 20)}));
                p.drawPolygon(QPolygon({QPoint(28, 15), QPoint(23, 10), QPoint(23, 20)}));
            }
            if (v) {
                p.drawLine(15, 5, 15, 25);
                p.drawPolygon(QPolygon({QPoint(15, 2), QPoint(10, 7), QPoint(20, 7)}));
                p.drawPolygon(QPolygon({QPoint(15, 28), QPoint(10, 23), QPoint(20, 23)}));
            }
            break;
        }
        }
    }
    // The inside of the lens is filled white on an image of its own, so that it doesn't count as
    // black when the rim is worked out.
    if (picture == Picture::ZoomIn || picture == Picture::ZoomOut || picture == Picture::NoZoom) {
        QPainter p(&lens);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(7, 7, 16, 16));
    }
    // The bounds test lets the rim search step over the edge of the picture: outside counts as not
    // black.
    auto isBlack = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 32 && y < 32 && qAlpha(black.pixel(x, y)) > 0;
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // A pixel belongs to the rim if it is not black itself but one of its eight neighbours
            // is.
            bool rim = false;
            for (int dy = -1; dy <= 1 && !rim; ++dy)
                for (int dx = -1; dx <= 1 && !rim; ++dx)
                    rim = isBlack(x + dx, y + dy);
            const bool b = isBlack(x, y);
            const bool w = !b && (rim || qAlpha(lens.pixel(x, y)) > 0);
            // A row takes 4 bytes, the leftmost pixel in the highest bit: x = 13, y = 2 is byte 2
            // * 4 + 1 = 9, bit 0x80 >> 5 = 0x04.
            const int byte = y * 4 + x / 8;
            const uchar bit = uchar(0x80 >> (x % 8));
            if (w)
                white[byte] |= bit;
            else if (!b)
                transparent[byte] |= bit;
        }
    }
}

// The six cursors shared by every viewer: made on first use, freed before
// the application object goes (a cursor must not outlive it).
struct Cursors {
    QCursor *zoomIn = nullptr;
    QCursor *zoomOut = nullptr;
    QCursor *noZoom = nullptr;
    QCursor *scrollAll = nullptr;
    QCursor *scrollHorizontal = nullptr;
    QCursor *scrollVertical = nullptr;
};

Cursors *g_cursors = nullptr;

void freeCursors()
{
    if (!g_cursors)
        return;
    delete g_cursors->zoomIn;
    delete g_cursors->zoomOut;
    delete g_cursors->noZoom;
    delete g_cursors->scrollAll;
    delete g_cursors->scrollHorizontal;
    delete g_cursors->scrollVertical;
    delete g_cursors;
    // Set back to null, so that a later call of sharedCursor() starts anew instead of using freed
    // cursors.
    g_cursors = nullptr;
}

QCursor &sharedCursor(Picture picture)
{
    if (!g_cursors) {
        g_cursors = new Cursors;
        // Registered once per allocation; Qt runs the routine while the application object is
        // being destroyed.
        qAddPostRoutine(freeCursors);
    }
    QCursor **slot = nullptr;
    switch (picture) {
    case Picture::ZoomIn: slot = &g_cursors->zoomIn; break;
    case Picture::ZoomOut: slot = &g_cursors->zoomOut; break;
    case Picture::NoZoom: slot = &g_cursors->noZoom; break;
    case Picture::ScrollAll: slot = &g_cursors->scrollAll; break;
    case Picture::ScrollHorizontal: slot = &g_cursors->scrollHorizontal; break;
    case Picture::ScrollVertical: slot = &g_cursors->scrollVertical; break;
    }
    // Draws a cursor when it is first asked for; the zeroed planes are what planes() builds on.
    if (!*slot) {
        uchar white[128] = {};
        uchar transparent[128] = {};
        planes(picture, white, transparent);
        *slot = createCursor(white, transparent);
    }
    return **slot;
}

}  // namespace

QChartViewer::QChartViewer(QWidget *parent) : QLabel(parent)
{
    // Without tracking, Qt would report moves only while a button is down, and tooltips and
    // cursors would not follow the mouse.
    setMouseTracking(true);
}

QChartViewer::~QChartViewer() = default;

// Looks through the shared tracker instead of m_chart, so a tracker that holds null counts as no
// chart.
BaseChart *QChartViewer::liveChart() const
{
    return m_chartRef ? *m_chartRef : nullptr;
}

void QChartViewer::setChart(BaseChart *c)
{
    m_chart = c;
    m_chartRef = c ? c->tracker() : nullptr;
    // The old map's hot spots belong to the previous chart; a new map has to be set after the
    // chart.
    setImageMap(nullptr);
    if (c) {
        commitPendingSyncAxis(c);
        // While drawing is held back, the chart is still laid out at once; its picture follows in
        // displayChart().
        if (m_displayState != 0)
            c->layout();
    }
    updateDisplay();
}

BaseChart *QChartViewer::getChart()
{
    return liveChart();
}

void QChartViewer::setImageMap(const char *imageMap)
{
    m_imageMap.reset();
    // -1 differs from 0, the value for no hot spot, so the next move sets the tooltip again even
    // outside the hot spots. A null or empty map text leaves the viewer without a map.
    m_currentHotSpot = -1;
    m_isClickable = false;
    if (imageMap && *imageMap)
        m_imageMap.reset(new ImageMapHandler(imageMap));
}

ImageMapHandler *QChartViewer::getImageMapHandler()
{
    return m_imageMap.get();
}

void QChartViewer::setDefaultToolTip(QString text)
{
    m_defaultToolTip = text;
}

void QChartViewer::setSelectionBorderWidth(int width)
{
    m_selectionBorderWidth = width;
}

int QChartViewer::getSelectionBorderWidth()
{
    return m_selectionBorderWidth;
}

void QChartViewer::setSelectionBorderColor(QColor c)
{
    m_selectionBorderColor = c;
    // The four edges are created together by the first drawSelectionRect(), so one pointer tells
    // for all; before that the stored colour is enough.
    if (m_topLine) {
        QPalette p(c, c);
        p.setColor(QPalette::Button, c);
        p.setColor(QPalette::Window, c);
        for (QLabel *edge : {m_leftLine, m_rightLine, m_topLine, m_bottomLine})
            edge->setPalette(p);
    }
}

QColor QChartViewer::getSelectionBorderColor()
{
    return m_selectionBorderColor;
}

void QChartViewer::setMouseUsage(int mouseUsage)
{
    m_mouseUsage = mouseUsage;
}

int QChartViewer::getMouseUsage()
{
    return m_mouseUsage;
}

void QChartViewer::setZoomDirection(int direction)
{
    m_zoomDirection = direction;
}

int QChartViewer::getZoomDirection()
{
    return m_zoomDirection;
}

void QChartViewer::setScrollDirection(int direction)
{
    m_scrollDirection = direction;
}

int QChartViewer::getScrollDirection()
{
    return m_scrollDirection;
}

void QChartViewer::setZoomInRatio(double ratio)
{
    m_zoomInRatio = ratio;
}

double QChartViewer::getZoomInRatio()
{
    return m_zoomInRatio;
}

void QChartViewer::setZoomOutRatio(double ratio)
{
    m_zoomOutRatio = ratio;
}

double QChartViewer::getZoomOutRatio()
{
    return m_zoomOutRatio;
}

void QChartViewer::setMinimumDrag(int offset)
{
    m_minDragAmount = offset;
}

int QChartViewer::getMinimumDrag()
{
    return m_minDragAmount;
}

void QChartViewer::setUpdateInterval(int interval)
{
    m_updateInterval = interval;
}

int QChartViewer::getUpdateInterval()
{
    return m_updateInterval;
}

bool QChartViewer::needUpdateChart()
{
    return m_needUpdateChart;
}

bool QChartViewer::needUpdateImageMap()
{
    return m_needUpdateImageMap;
}

bool QChartViewer::isMouseOnPlotArea()
{
    return m_isMouseOnChart && inExtendedPlotArea(m_chartMouseX, m_chartMouseY);
}

bool QChartViewer::isInMouseMoveEvent()
{
    return m_isInMouseMove;
}

bool QChartViewer::isInViewPortChangedEvent()
{
    return m_isInViewPortChanged;
}

int QChartViewer::getChartMouseX()
{
    return m_chartMouseX;
}

int QChartViewer::getChartMouseY()
{
    return m_chartMouseY;
}

// Clamps the mouse to the plot area: with left 50 and width 400, a mouse at 500 gives 450.
int QChartViewer::getPlotAreaMouseX()
{
    const int left = getPlotAreaLeft();
    return qBound(left, m_chartMouseX, left + getPlotAreaWidth());
}

int QChartViewer::getPlotAreaMouseY()
{
    const int top = getPlotAreaTop();
    return qBound(top, m_chartMouseY, top + getPlotAreaHeight());
}

void QChartViewer::displayChart()
{
    // Held back but nothing asked for: the hold ends and the picture stays.
    if (m_displayState == 1) {
        m_displayState = 0;
        return;
    }
    BaseChart *c = nullptr;
    // Draws the chart remembered by updateDisplay(); if that one is gone, the current chart takes
    // its place.
    if (m_displayState == 2)
        c = m_pendingChart ? *m_pendingChart : nullptr;
    if (!c)
        c = liveChart();
    if (c) {
        const QImage image = c->makeChartImage();
        setFixedSize(c->getWidth(), c->getHeight());
        setPixmap(QPixmap::fromImage(image));
        setChartMetrics(c->getChartMetrics());
    } else {
        setPixmap(QPixmap());
        setChartMetrics(nullptr);
    }
    m_displayState = 0;
    m_pendingChart.reset();
}

// Draws now, or during a hold notes the request and the chart for the displayChart() that ends it.
// Several requests in one hold give one drawing.
void QChartViewer::updateDisplay()
{
    if (m_displayState == 0) {
        displayChart();
        return;
    }
    m_displayState = 2;
    m_pendingChart = liveChart() ? m_chartRef : nullptr;
}

void QChartViewer::updateViewPort(bool needUpdateChart, bool needUpdateImageMap)
{
    // A slot of viewPortChanged() that changes the view port again must not start a second round.
    if (m_isInViewPortChanged)
        return;
    // The chart flag adds up during the hold, the image map flag follows the latest call. A drag
    // asks with (true, false), the release with (false, true): the timer then finds both set.
    m_needUpdateChart = m_needUpdateChart || needUpdateChart;
    m_needUpdateImageMap = needUpdateImageMap;
    if (m_holdTimerActive)
        return;

    // The hold belongs to the call that opened it. During a mouse move it is already open, and the
    // drawing is left to the end of processMouseMove().
    const bool opened = m_displayState == 0;
    if (opened)
        m_displayState = 1;
    // Done before the signal, so that the slots read the view port after its check.
    validateViewPort();
    QPointer<QChartViewer> self(this);
    m_isInViewPortChanged = true;
    emit viewPortChanged();
    if (!self)
        return;
    m_isInViewPortChanged = false;
    if (opened)
        displayChart();

    // The request is served. With an interval above 0, calls during the next period just set the
    // flags, and timerEvent() picks them up.
    m_needUpdateChart = false;
    m_needUpdateImageMap = false;
    if (m_updateInterval > 0) {
        m_holdTimerActive = true;
        m_holdTimerId = startTimer(m_updateInterval, Qt::PreciseTimer);
    }
}

void QChartViewer::timerEvent(QTimerEvent *event)
{
    if (m_holdTimerActive && event->timerId() == m_holdTimerId) {
        // Used as a one-shot timer. The active flag must be cleared before updateViewPort(), which
        // would otherwise return early.
        killTimer(m_holdTimerId);
        m_holdTimerId = 0;
        m_holdTimerActive = false;
        if (m_needUpdateChart || m_needUpdateImageMap)
            updateViewPort(m_needUpdateChart, m_needUpdateImageMap);
        return;
    }
    // The stored move is due. Without one the timer has no more work and is stopped.
    if (m_delayedMouseEventTimerId && event->timerId() == m_delayedMouseEventTimerId) {
        if (m_delayedMouseEvent) {
            flushDelayedMouseMove();
        } else {
            killTimer(m_delayedMouseEventTimerId);
            m_delayedMouseEventTimerId = 0;
        }
        return;
    }
    QLabel::timerEvent(event);
}

// Processes the waiting move now. Press, release, wheel and leave call it first, so that slots see
// the events in the order they happened.
void QChartViewer::flushDelayedMouseMove()
{
    if (!m_delayedMouseEvent)
        return;
    // Processing deletes the stored event and kills its timer.
    const std::unique_ptr<QMouseEvent> event(std::move(m_delayedMouseEvent));
    if (m_delayedMouseEventTimerId) {
        killTimer(m_delayedMouseEventTimerId);
        m_delayedMouseEventTimerId = 0;
    }
    processMouseMove(event.get());
}

void QChartViewer::mousePressEvent(QMouseEvent *event)
{
    QPointer<QChartViewer> self(this);
    flushDelayedMouseMove();
    if (!self)
        return;
    // The press position is the origin for the whole drag: scroll offsets, the selection rectangle
    // and the minimum distance are measured from it.
    if (event->button() == Qt::LeftButton && inPlotArea(event->x(), event->y()) && m_mouseUsage != 0) {
        m_isPlotAreaMouseDown = true;
        m_plotAreaMouseDownX = event->x();
        m_plotAreaMouseDownY = event->y();
        startDrag();
    }
}

void QChartViewer::mouseReleaseEvent(QMouseEvent *event)
{
    QPointer<QChartViewer> self(this);
    flushDelayedMouseMove();
    if (!self)
        return;
    if (event->button() == Qt::LeftButton && m_isPlotAreaMouseDown) {
        m_isPlotAreaMouseDown = false;
        hideSelectionRect();
        bool changed = false;
        switch (m_mouseUsage) {
        // A drag beyond the minimum zooms to the rectangle drawn; a shorter one counts as a click
        // and zooms at the mouse by the ratio.
        case 3:
            if (canZoomIn(m_zoomDirection)) {
                if (isDragBeyondMinimum(m_zoomDirection, event))
                    changed = zoomTo(m_zoomDirection, m_plotAreaMouseDownX, m_plotAreaMouseDownY,
                                     event->x(), event->y());
                else
                    changed = zoomAt(m_zoomDirection, event->x(), event->y(), m_zoomInRatio);
            }
            break;
        case 4:
            if (canZoomOut(m_zoomDirection))
                changed = zoomAt(m_zoomDirection, event->x(), event->y(), m_zoomOutRatio);
            break;
        default:
            // While scrolling, the drag asked for new charts without an image map; the map is
            // asked for here, once the button is up. Without scrolling the release is a click.
            if (m_isDragScrolling)
                updateViewPort(false, true);
            else
                emit clicked(event);
            if (!self)
                return;
            break;
        }
        m_isDragScrolling = false;
        if (changed)
            updateViewPort(true, true);
    } else {
        emit clicked(event);
    }
    if (!self)
        return;
    updateCursor();
}

void QChartViewer::mouseMoveEvent(QMouseEvent *event)
{
    QPointer<QChartViewer> self(this);
    m_isMouseOnChart = true;
    // Sent for each move, also for those whose processing is put off or dropped.
    emit mouseMove(event);
    if (!self)
        return;
    // With the last move processed at 0 ms, a move at 5 ms is stored and starts the timer; one at
    // 8 ms, if the timer hasn't fired yet, replaces it without a new timer.
    const qint64 elapsed = clockMs() - m_lastMouseMove;
    if ((m_delayedMouseEvent && elapsed < kSlowMoveMs) || elapsed < kFastMoveMs) {
        // Too soon after the last one: keep only the newest move for the timer.
        if (m_delayedMouseEvent)
            m_delayedMouseEvent.reset();
        else
            m_delayedMouseEventTimerId = startTimer(1, Qt::PreciseTimer);
        // A copy, because Qt's event doesn't outlive this handler.
        m_delayedMouseEvent.reset(new QMouseEvent(event->type(), event->localPos(), event->windowPos(),
                                                  event->screenPos(), event->button(), event->buttons(),
                                                  event->modifiers()));
    } else {
        processMouseMove(event);
        if (!self)
            return;
    }
    updateCursor();
}

void QChartViewer::processMouseMove(QMouseEvent *event)
{
    QPointer<QChartViewer> self(this);
    m_chartMouseX = event->x();
    m_chartMouseY = event->y();
    // Opens the hold: what the drag and the slots below ask to draw comes out as one drawing in
    // displayChart() at the end.
    m_displayState = 1;
    m_isInMouseMove = true;
    // During a drag the mouse counts as on the plot area even after leaving it.
    m_isOnPlotArea = m_isPlotAreaMouseDown || inPlotArea(m_chartMouseX, m_chartMouseY);
    if (m_isPlotAreaMouseDown) {
        onMouseDrag(event);
        if (!self)
            return;
    }
    emit mouseMoveChart(event);
    if (!self)
        return;
    if (inExtendedPlotArea(m_chartMouseX, m_chartMouseY)) {
        m_mouseInPlotArea = 1;
        emit mouseMovePlotArea(event);
        if (!self)
            return;
    } else if (m_mouseInPlotArea == 1) {
        // Cleared before the signal, so leaving is reported once until the mouse enters again.
        m_mouseInPlotArea = 0;
        emit mouseLeavePlotArea(event);
        if (!self)
            return;
        removeDynamicLayerOnEvent(QStringLiteral("mouseleaveplotarea"));
    }
    showToolTip(event);
    // A move still waiting here is older than this one or was stored while it was processed; it is
    // dropped together with its timer.
    if (m_delayedMouseEvent) {
        killTimer(m_delayedMouseEventTimerId);
        m_delayedMouseEventTimerId = 0;
        m_delayedMouseEvent.reset();
    }
    displayChart();
    m_isInMouseMove = false;
    // Taken after the work, so the pause before the next move doesn't shrink when drawing is slow.
    m_lastMouseMove = clockMs();
}

void QChartViewer::showToolTip(QMouseEvent *event)
{
    if (event->buttons() != Qt::NoButton) {
        QToolTip::hideText();
        return;
    }
    const int hotSpot = m_imageMap ? m_imageMap->getHotSpot(event->x(), event->y()) : 0;
    // Moving within one hot spot leaves its tooltip alone.
    if (hotSpot == m_currentHotSpot)
        return;
    m_currentHotSpot = hotSpot;
    if (hotSpot == 0) {
        QToolTip::showText(event->globalPos(), m_defaultToolTip);
        m_isClickable = false;
        return;
    }
    const char *path = m_imageMap->getValue("path");
    // A hot spot with a path is clickable; updateCursor() shows the hand for it.
    m_isClickable = path && *path;
    const char *title = m_imageMap->getValue("title");
    QToolTip::showText(event->globalPos(), QString::fromUtf8(title ? title : ""));
}

// Direction 0 looks at the horizontal distance, 1 at the vertical one, others at both, where one
// is enough. With a minimum of 5, a move of 2 across and 40 down is a drag for direction 1 but not
// for 0.
bool QChartViewer::isDragBeyondMinimum(int direction, QMouseEvent *event) const
{
    return (direction != 1 && qAbs(event->x() - m_plotAreaMouseDownX) >= m_minDragAmount) ||
           (direction != 0 && qAbs(event->y() - m_plotAreaMouseDownY) >= m_minDragAmount);
}

void QChartViewer::onMouseDrag(QMouseEvent *event)
{
    const int x = event->x();
    const int y = event->y();
    if (m_mouseUsage == 1) {
        // Once scrolling has begun it goes on, even if the mouse comes back within the minimum
        // distance. The offset passed to dragTo() is the whole way from the press, not the last
        // step.
        if (m_isDragScrolling || isDragBeyondMinimum(m_scrollDirection, event)) {
            m_isDragScrolling = true;
            if (dragTo(m_scrollDirection, x - m_plotAreaMouseDownX, y - m_plotAreaMouseDownY))
                updateViewPort(true, false);
        }
    } else if (m_mouseUsage == 3) {
        if (canZoomIn(m_zoomDirection) && isDragBeyondMinimum(m_zoomDirection, event)) {
            switch (m_zoomDirection) {
            case 0:
                // The width may be negative: with the press at 200 and the mouse at 260 it is -60,
                // which drawSelectionRect() turns round to x = 200, width 60.
                drawSelectionRect(x, getPlotAreaTop(), m_plotAreaMouseDownX - x, getPlotAreaHeight());
                break;
            case 1:
                drawSelectionRect(getPlotAreaLeft(), y, getPlotAreaWidth(), m_plotAreaMouseDownY - y);
                break;
            default:
                drawSelectionRect(x, y, m_plotAreaMouseDownX - x, m_plotAreaMouseDownY - y);
                break;
            }
        } else {
            hideSelectionRect();
        }
    }
}

void QChartViewer::drawSelectionRect(int x, int y, int w, int h)
{
    if (!m_topLine) {
        QPalette p(m_selectionBorderColor, m_selectionBorderColor);
        p.setColor(QPalette::Button, m_selectionBorderColor);
        p.setColor(QPalette::Window, m_selectionBorderColor);
        for (QLabel **edge : {&m_leftLine, &m_rightLine, &m_topLine, &m_bottomLine}) {
            *edge = new QLabel(this);
            (*edge)->setAutoFillBackground(true);
            (*edge)->setPalette(p);
        }
    }
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const int b = m_selectionBorderWidth;
    m_topLine->setGeometry(x, y, w, b);
    m_leftLine->setGeometry(x, y, b, h);
    // The far edges end on y + h and x + w themselves: y = 10, h = 50 and a border of 2 start the
    // bottom line at 59, covering rows 59 and 60.
    m_bottomLine->setGeometry(x, y + h - b + 1, w, b);
    m_rightLine->setGeometry(x + w - b + 1, y, b, h);
    for (QLabel *edge : {m_leftLine, m_rightLine, m_topLine, m_bottomLine})
        edge->show();
}

void QChartViewer::hideSelectionRect()
{
    if (!m_topLine)
        return;
    for (QLabel *edge : {m_leftLine, m_rightLine, m_topLine, m_bottomLine})
        edge->hide();
}

void QChartViewer::wheelEvent(QWheelEvent *event)
{
    static const QMetaMethod wheelSignal = QMetaMethod::fromSignal(&QChartViewer::mouseWheel);
    if (!isSignalConnected(wheelSignal)) {
        // Nobody zooms with the wheel here: let the parent (a scroll area) have it.
        event->ignore();
        return;
    }
    QPointer<QChartViewer> self(this);
    // Brings the stored mouse position up to date before the receiver of the wheel event can ask
    // for it.
    flushDelayedMouseMove();
    if (!self)
        return;
    // Taken unless the receiver ignores it (Qt delivers wheel events ignored).
    event->accept();
    emit mouseWheel(event);
}

void QChartViewer::leaveEvent(QEvent *event)
{
    QPointer<QChartViewer> self(this);
    // A move processed after the leaving would mark the mouse as in the plot area again.
    flushDelayedMouseMove();
    if (!self)
        return;
    m_isMouseOnChart = false;
    if (m_mouseInPlotArea == 1) {
        m_mouseInPlotArea = 0;
        emit mouseLeavePlotArea(event);
        if (!self)
            return;
        removeDynamicLayerOnEvent(QStringLiteral("mouseleaveplotarea"));
    }
    emit mouseLeaveChart(event);
    if (!self)
        return;
    removeDynamicLayerOnEvent(QStringLiteral("mouseleavechart"));
}

// Arms the removal for one event name in place of the earlier one; "now" carries it out at once,
// and null disarms it.
void QChartViewer::removeDynamicLayer(const char *eventName)
{
    const QString name = QString::fromUtf8(eventName ? eventName : "");
    m_removeDynamicLayerOnEvent = name.toLower();
    if (m_removeDynamicLayerOnEvent == QLatin1String("now") && name == QLatin1String("now"))
        removeDynamicLayerOnEvent(QStringLiteral("now"));
}

void QChartViewer::removeDynamicLayerOnEvent(const QString &eventName)
{
    if (m_removeDynamicLayerOnEvent != eventName)
        return;
    if (BaseChart *c = liveChart())
        c->removeDynamicLayer();
    // The removal works once per arming; the chart is then shown again without the layer, or
    // marked for drawing during a hold.
    m_removeDynamicLayerOnEvent.clear();
    updateDisplay();
}

void QChartViewer::updateCursor()
{
    // The first match decides: a running scroll, then the zoom modes over the plot area, then a
    // clickable hot spot. The crossed-out case is a zoom that has reached its limit, shown by the
    // lens without a sign.
    if (m_isDragScrolling) {
        setCursor(sharedCursor(m_scrollDirection == 0   ? Picture::ScrollHorizontal
                         : m_scrollDirection == 1 ? Picture::ScrollVertical
                                                  : Picture::ScrollAll));
        return;
    }
    if (isMouseOnPlotArea() && m_mouseUsage == 3) {
        setCursor(sharedCursor(canZoomIn(m_zoomDirection) ? Picture::ZoomIn : Picture::NoZoom));
        return;
    }
    if (isMouseOnPlotArea() && m_mouseUsage == 4) {
        setCursor(sharedCursor(canZoomOut(m_zoomDirection) ? Picture::ZoomOut : Picture::NoZoom));
        return;
    }
    if (m_isClickable)
        setCursor(QCursor(Qt::PointingHandCursor));
    else
        unsetCursor();
}

}  // namespace nsChartDirector
