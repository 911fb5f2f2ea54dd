/*
 * Prints one chart as a bitmap turned onto a portrait page. prepareJob() calls the m_chartImage
 * callback for encoded bytes and decodes them into m_image; print() refuses to run without that
 * image and an active painter. The constructors differ in where the callback comes from.
 */
#include "PLCPrintChart.h"

#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCWGraph2DDataChart.h"
#include "Prompts.h"

#include <QMainWindow>

PLCPrintChart::PLCPrintChart(PLCWGraph2DDataChart* chart)
    : PLCPrint(Enums::ClassRegul, chart ? chart->plc() : nullptr)
{
    if (chart) {
        // The callback may run after the chart is gone; the bytes then stay empty and prepareJob()
        // fails.
        QPointer<PLCWGraph2DDataChart> guard(chart);
        m_chartImage = [guard](int width, int height, QByteArray* bytes) {
            if (guard)
                guard->chartImage(width, height, bytes);
        };
    }
}

PLCPrintChart::PLCPrintChart(PLCDb* controller, Enums::ClassTypes dataType, ChartImage chartImage)
    : PLCPrint(dataType, controller)
    , m_chartImage(std::move(chartImage))
{
}

bool PLCPrintChart::printChart(PLCDb* controller, Enums::ClassTypes dataType, const ChartImage& chartImage)
{
    PLCPrintChart printout(controller, dataType, chartImage);
    return printout.begin() && printout.print();
}

QSize PLCPrintChart::imageSize(int headerHeight, int resolution)
{
    const int available = PageHeight - headerHeight - 100;
    // Width and height swap because of the turn: 2000 units available at 300 dpi give 2396 pixels.
    return QSize(int(available / 250.4 * resolution), int(PageWidth / 250.4 * resolution));
}

bool PLCPrintChart::prepareJob()
{
    const QSize size = imageSize();
    QByteArray bytes;
    if (m_chartImage && size.width() > 0 && size.height() > 0)
        m_chartImage(size.width(), size.height(), &bytes);
    // Empty bytes skip loadFromData(), so without this reset an earlier image would remain for
    // print().
    m_image = QImage();
    if (bytes.isEmpty() || !m_image.loadFromData(bytes)) {
        logger()->error("The chart image of %1 x %2 pixels could not be made (%3 bytes).", size.width(),
                        size.height(), bytes.size());
        MainWindowApi* window = mainWindowApi();
        Prompts::critical(window ? window->mainWidget() : nullptr, tr("Tisk"), tr("Vytvoření grafu selhalo!"));
        return false;
    }
    return true;
}

bool PLCPrintChart::print()
{
    if (!m_painter.isActive() || m_image.isNull())
        return false;
    startPass(true); // one page: the count stays 1
    const int available = m_pageHeight - m_headerHeight - 100;
    m_painter.save();
    m_painter.translate(0, m_pageHeight);
    m_painter.rotate(270);
    // After the turn x runs up from the page bottom, so 50 units stay free at both ends.
    drawImage(QRect(50, 0, available, m_pageWidth), m_image);
    m_painter.restore();
    return finish();
}
