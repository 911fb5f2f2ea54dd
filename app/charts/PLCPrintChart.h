#pragma once

#include "PLCPrint.h"

#include <QImage>
#include <QSize>

#include <functional>

class PLCWGraph2DDataChart;

// One chart on one page: the chart is rendered anew at a size fitted to the
// page and placed turned by 270 degrees (landscape) between the header and
// the footer, across the full page width.
//
// The image is rendered and decoded inside begin(), before the job starts, so
// a chart that cannot be drawn ("Vytvoření grafu selhalo!") leaves no job.
// Usage: PLCPrintChart p(chart); if (p.begin()) p.print();
class PLCPrintChart : public PLCPrint
{
    Q_OBJECT

public:
    // Draws the chart at width x height pixels as image bytes (BMP) into the
    // array; leaves it empty when it cannot.
    using ChartImage = std::function<void(int width, int height, QByteArray* bytes)>;

    // A 2-D characteristic ("Regulace").
    explicit PLCPrintChart(PLCWGraph2DDataChart* chart);
    // Any chart: the monitoring chart passes ClassMonitor and its chartImage.
    PLCPrintChart(PLCDb* controller, Enums::ClassTypes dataType, ChartImage chartImage);

    // Prints the page; begin() must have succeeded. False when the job failed.
    bool print();

    // The whole printout of a chart: begin(), then print().
    static bool printChart(PLCDb* controller, Enums::ClassTypes dataType, const ChartImage& chartImage);

    // The image size for a page frame with that header height at that
    // resolution (dots per inch): the height available, (page height −
    // header height − 100) / 250.4 inch wide, the page width high.
    static QSize imageSize(int headerHeight, int resolution);
    QSize imageSize() const { return imageSize(m_headerHeight, m_resolution); }
    const QImage& image() const { return m_image; }

protected:
    bool prepareJob() override;

private:
    ChartImage m_chartImage;
    QImage m_image;
};
