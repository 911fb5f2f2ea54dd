#pragma once

#include <chartdir/ViewPortManager.h>

#include <QColor>
#include <QLabel>
#include <QString>

#include <memory>

class BaseChart;
class ImageMapHandler;
class QMouseEvent;
class QWheelEvent;

namespace nsChartDirector {

// Shows a chart of the chart library and turns the mouse into view-port
// changes (drag to scroll, zoom in, zoom out), hot-spot tool tips and signals
// for the view that owns it. The owner builds a chart for the current view
// port, hands it over with setChart (and deletes the previous one), asks for
// redraws with updateViewPort and redraws in its viewPortChanged handler when
// needUpdateChart says so; track cursors go on the chart's dynamic layer,
// followed by updateDisplay.
class QChartViewer : public QLabel, public ViewPortManager {
    Q_OBJECT

public:
    explicit QChartViewer(QWidget *parent = nullptr);
    ~QChartViewer() override;

    virtual void setChart(BaseChart *c);
    virtual BaseChart *getChart();
    virtual void setImageMap(const char *imageMap);
    virtual ImageMapHandler *getImageMapHandler();
    virtual void setDefaultToolTip(QString text);
    virtual void setSelectionBorderWidth(int width);
    virtual int getSelectionBorderWidth();
    virtual void setSelectionBorderColor(QColor c);
    virtual QColor getSelectionBorderColor();
    // 0 none, 1 drag to scroll, 3 zoom in, 4 zoom out.
    virtual void setMouseUsage(int mouseUsage);
    virtual int getMouseUsage();
    // Directions: 0 horizontal, 1 vertical, 2 both.
    virtual void setZoomDirection(int direction);
    virtual int getZoomDirection();
    virtual void setScrollDirection(int direction);
    virtual int getScrollDirection();
    virtual void setZoomInRatio(double ratio);
    virtual double getZoomInRatio();
    virtual void setZoomOutRatio(double ratio);
    virtual double getZoomOutRatio();
    virtual void setMinimumDrag(int offset);
    virtual int getMinimumDrag();
    virtual void setUpdateInterval(int interval);
    virtual int getUpdateInterval();
    virtual bool needUpdateChart();
    virtual bool needUpdateImageMap();
    virtual bool isMouseOnPlotArea();
    virtual bool isInMouseMoveEvent();
    virtual bool isInViewPortChangedEvent();
    virtual void updateViewPort(bool needUpdateChart, bool needUpdateImageMap);
    virtual void updateDisplay();
    // Removes the chart's dynamic layer at the named event ("mouseLeavePlotArea",
    // "mouseLeaveChart") or, for "now", at once.
    virtual void removeDynamicLayer(const char *eventName);
    virtual int getChartMouseX();
    virtual int getChartMouseY();
    virtual int getPlotAreaMouseX();
    virtual int getPlotAreaMouseY();
    virtual void flushDelayedMouseMove();
    virtual void updateCursor();

signals:
    void viewPortChanged();
    void clicked(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseWheel(QWheelEvent *event);
    void mouseMoveChart(QMouseEvent *event);
    void mouseLeaveChart(QEvent *event);
    void mouseMovePlotArea(QMouseEvent *event);
    void mouseLeavePlotArea(QEvent *event);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    BaseChart *liveChart() const;
    void displayChart();
    void processMouseMove(QMouseEvent *event);
    void onMouseDrag(QMouseEvent *event);
    bool isDragBeyondMinimum(int direction, QMouseEvent *event) const;
    void drawSelectionRect(int x, int y, int w, int h);
    void hideSelectionRect();
    void showToolTip(QMouseEvent *event);
    void removeDynamicLayerOnEvent(const QString &eventName);

    BaseChart *m_chart = nullptr;
    std::shared_ptr<BaseChart *> m_chartRef;  // turns null when the owner deletes the chart
    std::unique_ptr<ImageMapHandler> m_imageMap;
    QString m_defaultToolTip;
    QColor m_selectionBorderColor{0, 0, 0, 255};
    int m_selectionBorderWidth = 2;
    int m_mouseUsage = 0;
    int m_zoomDirection = 0;
    int m_scrollDirection = 0;
    double m_zoomInRatio = 2.0;
    double m_zoomOutRatio = 0.5;
    int m_minDragAmount = 5;
    int m_updateInterval = 20;
    bool m_needUpdateChart = false;
    bool m_needUpdateImageMap = false;
    int m_currentHotSpot = -1;
    bool m_isClickable = false;
    bool m_isOnPlotArea = false;
    bool m_isPlotAreaMouseDown = false;
    bool m_isDragScrolling = false;
    bool m_isMouseOnChart = false;
    bool m_isInMouseMove = false;
    int m_plotAreaMouseDownX = 0;
    int m_plotAreaMouseDownY = 0;
    QLabel *m_leftLine = nullptr;
    QLabel *m_rightLine = nullptr;
    QLabel *m_topLine = nullptr;
    QLabel *m_bottomLine = nullptr;
    bool m_holdTimerActive = false;
    int m_holdTimerId = 0;
    bool m_isInViewPortChanged = false;
    int m_displayState = 0;  // 0 show at once, 1 deferred, 2 deferred with a chart waiting
    std::shared_ptr<BaseChart *> m_pendingChart;
    qint64 m_lastMouseMove = 0;
    std::unique_ptr<QMouseEvent> m_delayedMouseEvent;
    int m_delayedMouseEventTimerId = 0;
    int m_chartMouseX = 0;
    int m_chartMouseY = 0;
    int m_mouseInPlotArea = 0;
    QString m_removeDynamicLayerOnEvent;
};

}  // namespace nsChartDirector
