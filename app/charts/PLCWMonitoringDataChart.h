#pragma once

#include "QWidgetEx.h"

#include <chartdir/HeldSeries.h>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

#include <log4qt/classlogger.h>

class PLC;
class PLCDb;
class PLCStrState;
class PLCStructureItem;
class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QGridLayout;
class QMouseEvent;
class QPushButton;
class QScrollBar;
class QTimer;
class QWheelEvent;
class XYChart;

namespace nsChartDirector {
class QChartViewer;
}

// One stored monitoring drawn over time: a held series per structure,
// breaks where the recording paused, one left axis per unit, enumerated
// structures as bands at the top, a track cursor, zoom and scroll, and a
// reload every minute while the monitoring records.
//
// Storage stays small for long runs: the distinct sample times once as chart
// times, and per structure only its own samples (x index, value, gap flag),
// which the chart layer holds until the next sample while drawing.
class PLCWMonitoringDataChart : public QWidgetEx
{
    Q_OBJECT

public:
    struct Series
    {
        QString name;
        QString axisKey; // the unit title, or the name when there is no unit
        bool unitAxis = false;
        bool digital = false;
        double bandBase = 0;
        QColor color;
        std::vector<HeldSample> samples;
        const PLCStructureItem* valueItem = nullptr; // the decoder's value item of the structure
        QCheckBox* checkBox = nullptr;
        QPushButton* colorButton = nullptr;
        // Where the series' first row stands in the run's order (time, then
        // ID): the series keep that order. None for a series without rows.
        double firstTime = std::numeric_limits<double>::infinity();
        int firstId = 0;
    };

    PLCWMonitoringDataChart(PLCDb* plc, int monitoringId, const QString& name);
    ~PLCWMonitoringDataChart() override;

    int monitoringId() const { return m_monitoringId; }
    QString name() const { return m_name; }
    PLCDb* plc() const;

    // The chart drawn at width x height as BMP bytes; the viewer's chart and
    // size stay as they are.
    void chartImage(int width, int height, QByteArray* bytes);
    void print();

    // Chart times of the distinct sample times, ascending.
    const std::vector<double>& xValues() const { return m_x; }
    // The series in the order their names first appeared.
    int seriesCount() const { return int(m_series.size()); }
    const Series& series(int i) const { return *m_series[size_t(i)]; }
    const Series* series(const QString& name) const;
    // The held value of a series at x index i (Chart::NoValue for none).
    double heldValue(const QString& name, int index) const;
    void setSeriesColor(const QString& name, const QColor& color);

    nsChartDirector::QChartViewer* viewer() const { return m_viewer; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QTimer* refreshTimer() const { return m_timer; }
    QDateTimeEdit* startEdit() const { return m_startEdit; }
    QDateTimeEdit* endEdit() const { return m_endEdit; }
    QScrollBar* scrollBar() const { return m_scrollBar; }

    // A new chart of the visible range at that size (0: from the widget).
    XYChart* buildChart(int width, int height);
    void drawTrackCursor(XYChart* chart, int mouseX);
    // Loads the stored samples again; false after the message. A load that
    // takes long keeps the window painting and shows its progress; should
    // the chart be deleted meanwhile, it returns false at once.
    bool loadData();
    // Reads only the rows stored since the last load (by their IDs: the
    // recorder may store rows late, with earlier times) and merges them into
    // the series, giving what loadData() would give: new times after the
    // last one are appended in place, rows stored late are merged from the
    // first place they go. A run's rows go only with the run, and then the
    // read fails as a whole load would. The whole run is read after a load
    // that did not end. A refresh that fails leaves the chart as it was.
    bool loadNewData();
    // What the refresh timer does: the rows stored since, the whole range
    // shown again and drawn.
    void refresh();
    // Whether a load is under way.
    bool isLoading() const { return m_loading; }
    // The largest row ID the loads so far have read (0 before a whole read).
    int lastRowId() const { return m_lastId; }

    static double toChartTime(const QDateTime& time);
    static QDateTime fromChartTime(double t);
    // Palette data colour for a position in the loaded rows.
    static QColor paletteColor(int position);
    // Where the track cursor's time label starts: centred on xc, inside the chart.
    static int labelLeft(int xc, int labelWidth, int chartWidth);

private slots:
    void onStartDateChanged(const QDateTime& dt);
    void onEndDateChanged(const QDateTime& dt);
    void onHScrollBarChanged(int value);
    void onMouseUsageChanged(int usage);
    void onViewPortChanged();
    void onMouseMovePlotArea(QMouseEvent* event);
    void onMouseWheelChart(QWheelEvent* event);
    void onStructCheckBoxClicked();
    void updateViewPort();
    void onColorButtonClicked(const QString& name);
    void onTimer();
    void onRefreshUpdate();
    void onRefreshToggled(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RowReader;

    Series* findSeries(const QString& name);
    static std::unique_ptr<Series> newSeries(const QString& name, const PLCStrState* state, int position);
    void endLoad();
    void keepSeriesOrder();
    // Appends the present to `x` while the monitoring records; whether it did.
    bool appendPresent(std::vector<double>& x) const;
    void setPresentX();
    // The viewer's chart points into the x values and samples: once they
    // have moved, it must be drawn anew before the track cursor reads it.
    void dataMoved() { m_chartStale = true; }
    void addSeriesWidgets();
    void drawChart(nsChartDirector::QChartViewer* viewer, int width, int height);
    void updateControls(nsChartDirector::QChartViewer* viewer);
    void resetViewPort(nsChartDirector::QChartViewer* viewer);
    void updateColorButtons();

    QPointer<PLCDb> m_plc;
    int m_monitoringId;
    QString m_name;
    // Shared with a load under way: it outlives a chart deleted meanwhile.
    std::shared_ptr<PLC> m_decoder;
    QTimer* m_timer = nullptr;
    QGridLayout* m_seriesGrid = nullptr;
    QDateTimeEdit* m_startEdit = nullptr;
    QDateTimeEdit* m_endEdit = nullptr;
    nsChartDirector::QChartViewer* m_viewer = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QPushButton* m_pointerButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QButtonGroup* m_mouseUsage = nullptr;
    std::vector<double> m_x;
    bool m_presentX = false; // the last x value is the present, not a sample time
    bool m_loading = false;
    bool m_chartStale = false; // the viewer's chart shows data that have moved since
    // What the loads so far have read: the largest row ID and the rows up to
    // it handed on (the running position of buildSeries).
    int m_lastId = 0;
    int m_position = 0;
    int m_drawnFirst = 0; // x index of the viewer's chart's first point
    std::vector<std::unique_ptr<Series>> m_series;
    QHash<QString, int> m_seriesIndex;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
