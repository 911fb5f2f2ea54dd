#pragma once

#include "PLCGraph2DLoad.h"
#include "QWidgetEx.h"

#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QVector>

#include <log4qt/classlogger.h>

class PLCDb;
class PLCGraph2D;
class PLCStrTG_GRAPH2D;
class QButtonGroup;
class QLabel;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QWheelEvent;
class XYChart;

namespace nsChartDirector {
class QChartViewer;
}

// One loaded 2-D characteristic: loads the curve through the controller's
// graph handshake batch by batch (PLCGraph2D), shows it as a line chart with
// zoom, scroll, a track cursor and a chosen line colour, and gives it as an
// image for printing. A load runs from loadGraph() to dataFinished; only then
// the curve shown changes. The chart keeps its loader (and with it the
// graph's lock) until it is deleted or loads again.
class PLCWGraph2DDataChart : public QWidgetEx
{
    Q_OBJECT

public:
    PLCWGraph2DDataChart();
    ~PLCWGraph2DDataChart() override;

    // Starts loading; false (after one message and dataFinished with false)
    // when the load cannot start.
    bool loadGraph(PLCDb* plc, PLCStrTG_GRAPH2D* graph);
    bool reloadGraph();
    // Ends a load under way without a message: arrow cursor, no progress
    // bar, the loader (and the graph's lock) released, no further signals.
    void abortLoad();
    bool isLoading() const { return m_loading; }

    // The chart drawn at width x height as BMP bytes (the screen chart is
    // not touched).
    void chartImage(int width, int height, QByteArray* bytes);
    // Prints the chart on one page (PLCPrintChart).
    void print();

    PLCStrTG_GRAPH2D* graph() const;
    // The controller of the graph last loaded.
    PLCDb* plc() const;
    // The name of the graph last loaded (the tab's text).
    QString graphName() const { return m_graphName; }
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color);
    const QVector<double>& shownX() const { return m_shownX; }
    const QVector<double>& shownY() const { return m_shownY; }
    nsChartDirector::QChartViewer* viewer() const { return m_viewer; }
    QPushButton* colorButton() const { return m_colorButton; }

    // Where the track cursor's x label starts: centred on xc, kept inside
    // a chart of chartWidth pixels.
    static int labelLeft(int xc, int labelWidth, int chartWidth);

signals:
    void dataFinished(PLCWGraph2DDataChart* chart, bool ok);
    void dataProcessed(PLCWGraph2DDataChart* chart, bool ok);

private slots:
    void onHScrollBarChanged(int value);
    void onMouseUsageChanged(int usage);
    void onViewPortChanged();
    void onMouseMovePlotArea(QMouseEvent* event);
    void onMouseWheelChart(QWheelEvent* event);
    void updateViewPort();
    void onColorButtonClicked();
    void onDataReceived(QVariantList values);
    void ongraphLocked();
    void oncommError();
    void onDataFinished(PLCWGraph2DDataChart* chart, bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void onLanguageChanged() override;

private:
    void retranslate();
    // One failed load: arrow cursor, the message, dataFinished(false).
    void failLoad(const QString& reason);
    void endLoadUi();
    void updateColorButton();
    void updateControls();
    void resetViewPort();
    // A new chart of the visible range at that size (0: from the widget);
    // null when the range holds no drawable points.
    XYChart* buildChart(int width, int height);
    void drawChart(nsChartDirector::QChartViewer* viewer, int width, int height);
    void drawTrackCursor(XYChart* chart, int mouseX);

    QPushButton* m_pointerButton;
    QPushButton* m_zoomInButton;
    QPushButton* m_zoomOutButton;
    QButtonGroup* m_mouseUsage;
    QLabel* m_colorLabel;
    QPushButton* m_colorButton;
    nsChartDirector::QChartViewer* m_viewer;
    QScrollBar* m_scrollBar;
    QColor m_lineColor{255, 0, 0};
    QPointer<QProgressBar> m_progressBar;
    QPointer<PLCDb> m_plc;
    QPointer<PLCStrTG_GRAPH2D> m_graph;
    QString m_graphName;
    QString m_graphTitle;
    QString m_titleX;
    QString m_titleY;
    PLCGraph2D* m_loader = nullptr;
    bool m_loading = false;
    PLCGraph2DLoad m_load;
    double m_minX = 0;
    double m_maxX = 0;
    QVector<double> m_shownX;
    QVector<double> m_shownY;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
