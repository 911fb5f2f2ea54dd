/*
 * Loads one curve in batches and draws the visible part of it. loadGraph() creates the loader and
 * asks for the first batch; onDataReceived() stores each batch and asks for the next until the
 * range is complete. Success and failure both end in dataFinished, which the chart handles itself:
 * it tidies the load up, takes over the new points and then tells the outside through
 * dataProcessed. m_loading guards this path, and slots that find it false do nothing. Drawing
 * starts from the viewer's viewPortChanged signal and reads only the points taken over, so a
 * failed reload leaves the old curve in place.
 */
#include "PLCWGraph2DDataChart.h"

#include "ChartNavigation.h"
#include "MainWindowApi.h"
#include "PLCDb.h"
#include "PLCGraph2D.h"
#include "PLCPrintChart.h"
#include "PLCStrTG_GRAPH2D.h"
#include "Prompts.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

using ChartNavigation::PointerUsage;
using ChartNavigation::ZoomInUsage;
using ChartNavigation::ZoomOutUsage;
constexpr int TextColor = int(0xFFFF0002u);
constexpr int NoColor = int(0xFF000000u);
// Smallest chart drawn; smaller widgets still get a readable chart.
constexpr int MinChartWidth = 200;
constexpr int MinChartHeight = 150;

const char* const ButtonStyle = "QPushButton { text-align:left; padding:5px}";

} // namespace

PLCWGraph2DDataChart::PLCWGraph2DDataChart()
    : QWidgetEx(nullptr)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 10, 10, 10);
    m_mouseUsage = new QButtonGroup(this);
    auto makeButton = [&](const char* icon, int id) {
        auto* b = new QPushButton(QIcon(QString::fromLatin1(icon)), QString(), this);
        b->setStyleSheet(QString::fromLatin1(ButtonStyle));
        b->setCheckable(true);
        m_mouseUsage->addButton(b, id);
        buttons->addWidget(b);
        return b;
    };
    m_pointerButton = makeButton(":/Images/pointer.png", PointerUsage);
    m_zoomInButton = makeButton(":/Images/zoomin.png", ZoomInUsage);
    m_zoomOutButton = makeButton(":/Images/zoomout.png", ZoomOutUsage);
    // The button ids are the viewer's own mouse usage values, so the slot can pass the id straight
    // on.
    connect(m_mouseUsage, &QButtonGroup::idPressed, this,
            &PLCWGraph2DDataChart::onMouseUsageChanged);
    buttons->addSpacing(30);
    m_colorLabel = new QLabel(this);
    buttons->addWidget(m_colorLabel);
    m_colorButton = new QPushButton(this);
    m_colorButton->setFixedHeight(10);
    connect(m_colorButton, &QPushButton::clicked, this, &PLCWGraph2DDataChart::onColorButtonClicked);
    buttons->addWidget(m_colorButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_viewer = new nsChartDirector::QChartViewer(this);
    connect(m_viewer, &nsChartDirector::QChartViewer::viewPortChanged, this, &PLCWGraph2DDataChart::onViewPortChanged);
    connect(m_viewer, &nsChartDirector::QChartViewer::mouseMovePlotArea, this,
            &PLCWGraph2DDataChart::onMouseMovePlotArea);
    connect(m_viewer, &nsChartDirector::QChartViewer::mouseWheel, this, &PLCWGraph2DDataChart::onMouseWheelChart);
    layout->addWidget(m_viewer, 1);

    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &PLCWGraph2DDataChart::onHScrollBarChanged);
    layout->addWidget(m_scrollBar);
    setScrollableLayout(layout);

    // The chart listens to its own signal, so that its state is settled before dataProcessed goes
    // out to others.
    connect(this, &PLCWGraph2DDataChart::dataFinished, this, &PLCWGraph2DDataChart::onDataFinished);
    retranslate();
    updateColorButton();
}

PLCWGraph2DDataChart::~PLCWGraph2DDataChart()
{
    if (m_loading)
        endLoadUi();
    // The status bar became the parent of the progress bar, so it would not go away with this
    // widget. After endLoadUi() the pointer is already null and the delete does nothing.
    delete m_progressBar.data();
    // The viewer does not own the chart set into it, so it is deleted here, and the viewer's
    // pointer is cleared before the viewer itself is destroyed with its parent.
    delete m_viewer->getChart();
    m_viewer->setChart(nullptr);
    delete m_loader; // gives the graph's lock back
}

void PLCWGraph2DDataChart::retranslate()
{
    m_pointerButton->setText(tr("Šipka"));
    m_zoomInButton->setText(tr("Zvětšit"));
    m_zoomOutButton->setText(tr("Zmenšit"));
    m_colorLabel->setText(tr("Nastavení barvy"));
    m_colorButton->setToolTip(tr("Změna barvy"));
}

void PLCWGraph2DDataChart::onLanguageChanged()
{
    retranslate();
}

PLCStrTG_GRAPH2D* PLCWGraph2DDataChart::graph() const
{
    return m_graph.data();
}

// ---- loading -------------------------------------------------------------------------------

bool PLCWGraph2DDataChart::loadGraph(PLCDb* plc, PLCStrTG_GRAPH2D* graph)
{
    if (m_loading)
        abortLoad();
    m_plc = plc;
    m_graph = graph;
    // Set before the first check, because failLoad() returns without a message or a signal when no
    // load is under way.
    m_loading = true;
    if (!plc || !graph) {
        failLoad(tr("Chyba při čtení dat!\n\nPopis chyby: chyba komunikace."));
        return false;
    }
    // Kept as a copy, so that the tab text and the chart title outlast the structure.
    m_graphName = graph->name();
    logger()->trace(QStringLiteral("--- Load graph %1 started. ---"), m_graphName);

    // The old loader goes first: it may still hold the lock on the same graph that the new one is
    // about to ask for.
    delete m_loader;
    m_loader = new PLCGraph2D(plc, m_graphName);
    connect(m_loader, &PLCGraph2D::graphLocked, this, &PLCWGraph2DDataChart::ongraphLocked);
    connect(m_loader, &PLCGraph2D::commError, this, &PLCWGraph2DDataChart::oncommError);
    connect(m_loader, &PLCGraph2D::dataReceived, this, &PLCWGraph2DDataChart::onDataReceived);

    // The signals are connected beforehand because connectGraph() can report a lock or
    // communication error while it runs. Such a report has already ended the load, which is how
    // the check of m_loading below tells the two cases apart.
    if (!m_loader->connectGraph()) {
        // A lock or communication failure has spoken already; a structure
        // that cannot be bound has not.
        if (m_loading)
            failLoad(tr("Chyba při čtení dat!\n\nPopis chyby: chyba komunikace."));
        return false;
    }
    if (!m_load.begin(m_loader->structure())) {
        failLoad(tr("Chyba při čtení dat!\n\nPopis chyby: neplatný rozsah grafu."));
        return false;
    }

    auto* bar = new QProgressBar;
    bar->setMaximum(m_load.total());
    bar->setValue(0);
    bar->setFixedWidth(100);
    bar->setToolTip(tr("Načítání dat grafu %1").arg(m_graphName));
    m_progressBar = bar;
    if (MainWindowApi* window = mainWindowApi()) {
        if (QStatusBar* status = window->statusBar())
            status->addPermanentWidget(bar, 0);
    }
    setMainWindowCursor(Qt::WaitCursor);

    // Asks for the first batch only; the later ones are asked for in onDataReceived().
    m_loader->loadData(m_load.minX(), m_load.stepX(), m_load.stepGiven());
    return true;
}

bool PLCWGraph2DDataChart::reloadGraph()
{
    // Both are guarded pointers. If the controller or the structure has been deleted meanwhile,
    // loadGraph() gets null and ends in the usual failure message.
    return loadGraph(m_plc, m_graph);
}

void PLCWGraph2DDataChart::abortLoad()
{
    if (!m_loading)
        return;
    // Cleared first, so that anything still arriving while the loader is deleted finds no load
    // under way.
    m_loading = false;
    delete m_loader;
    m_loader = nullptr;
    endLoadUi();
}

void PLCWGraph2DDataChart::onDataReceived(QVariantList values)
{
    if (!m_loading)
        return;
    const int taken = m_load.take(values);
    if (m_progressBar)
        m_progressBar->setValue(m_load.received());
    if (taken == 0) {
        // The same start would be asked for again and again.
        failLoad(tr("Chyba při čtení dat!\n\nPopis chyby: chyba komunikace."));
        return;
    }
    // Either the load ends here or the next batch is asked for from where the last one stopped.
    // There is no timer, so each answer drives the next request.
    if (m_load.isComplete())
        emit dataFinished(this, true);
    else
        m_loader->loadData(m_load.nextValX(), m_load.stepX(), m_load.stepGiven());
}

void PLCWGraph2DDataChart::ongraphLocked()
{
    failLoad(tr("Chyba při čtení dat!\n\nPopis chyby: Graf je zamčen jiným uživatelem."));
}

void PLCWGraph2DDataChart::oncommError()
{
    failLoad(tr("Chyba při čtení dat!\n\nPopis chyby: chyba komunikace."));
}

void PLCWGraph2DDataChart::failLoad(const QString& reason)
{
    if (!m_loading)
        return;
    // Nothing more of this load reaches the chart while the message is open.
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    setMainWindowCursor(Qt::ArrowCursor);
    // The message box runs its own event loop, in which the chart can be deleted or its load
    // aborted, for example by closing its tab. The guarded pointer must be tested before any
    // member is touched.
    QPointer<PLCWGraph2DDataChart> self(this);
    Prompts::critical(nullptr, QString(), reason);
    if (!self || !m_loading)
        return;
    emit dataFinished(this, false);
}

void PLCWGraph2DDataChart::onDataFinished(PLCWGraph2DDataChart* chart, bool ok)
{
    if (chart != this || !m_loading)
        return;
    // Cleared before dataProcessed goes out, so that a receiver asking isLoading() gets false and
    // may start another load.
    m_loading = false;
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    endLoadUi();
    if (ok) {
        // Points and range change together and only on success. m_load itself has been overwritten
        // by then, so drawing must not read from it.
        m_shownX = m_load.x();
        m_shownY = m_load.y();
        m_minX = m_load.minX();
        m_maxX = m_load.maxX();
        resetViewPort();
        // Pressing the button by code also sets the viewer's mouse usage through idPressed. In a
        // chart that is disabled for a refresh click() has no effect, so the mouse mode chosen
        // before stays.
        m_pointerButton->click();
        m_viewer->updateViewPort(true, true);
    }
    // Comes last, because the receiver may move the chart into a tab or mark it for deletion.
    emit dataProcessed(this, ok);
}

void PLCWGraph2DDataChart::endLoadUi()
{
    setMainWindowCursor(Qt::ArrowCursor);
    delete m_progressBar.data();
}

// ---- navigation -------------------------------------------------------------------------------

void PLCWGraph2DDataChart::resetViewPort()
{
    ChartNavigation::resetViewPort(m_viewer, m_minX, m_maxX);
}

void PLCWGraph2DDataChart::updateControls()
{
    ChartNavigation::syncScrollBar(m_scrollBar, m_viewer);
}

void PLCWGraph2DDataChart::onHScrollBarChanged(int value)
{
    ChartNavigation::scrollTo(m_viewer, m_scrollBar, value);
}

void PLCWGraph2DDataChart::onMouseUsageChanged(int usage)
{
    m_viewer->setMouseUsage(usage);
}

void PLCWGraph2DDataChart::onViewPortChanged()
{
    updateControls();
    // A viewport change can also ask for less than a new chart, so the chart is rebuilt only when
    // the viewer says so.
    if (m_viewer->needUpdateChart())
        drawChart(m_viewer, 0, 0);
    // During a mouse move onMouseMovePlotArea() draws the cursor. After a zoom or scroll with the
    // mouse at rest nobody else would, and the new chart would be left without one.
    if (!m_viewer->isInMouseMoveEvent() && m_viewer->isMouseOnPlotArea())
        ChartNavigation::drawTrackCursorAtMouse(m_viewer, [this](XYChart* c, int x) { drawTrackCursor(c, x); });
}

// Draws the cursor at the mouse and, if that worked, tells the viewer to take the dynamic layer
// away once the mouse leaves the plot area.
void PLCWGraph2DDataChart::onMouseMovePlotArea(QMouseEvent* event)
{
    Q_UNUSED(event)
    if (ChartNavigation::drawTrackCursorAtMouse(m_viewer, [this](XYChart* c, int x) { drawTrackCursor(c, x); }))
        m_viewer->removeDynamicLayer("mouseLeavePlotArea");
}

void PLCWGraph2DDataChart::onMouseWheelChart(QWheelEvent* event)
{
    ChartNavigation::zoomByWheel(m_viewer, event);
}

void PLCWGraph2DDataChart::updateViewPort()
{
    m_viewer->updateViewPort(true, true);
}

void PLCWGraph2DDataChart::resizeEvent(QResizeEvent* event)
{
    QWidgetEx::resizeEvent(event);
    // Put off to the next turn of the event loop, when the layout has given the viewer its new
    // size. With this object as context the call is dropped if the chart is deleted first.
    QTimer::singleShot(0, this, &PLCWGraph2DDataChart::updateViewPort);
}

// ---- colour ----------------------------------------------------------------------------------------

void PLCWGraph2DDataChart::onColorButtonClicked()
{
    const QColor color = Prompts::color(m_lineColor, nullptr);
    // A dialog closed without a choice gives an invalid colour, and the old one stays.
    if (color.isValid())
        setLineColor(color);
}

void PLCWGraph2DDataChart::setLineColor(const QColor& color)
{
    m_lineColor = color;
    updateColorButton();
    // A new colour needs the chart drawn again but leaves the image map as it was.
    m_viewer->updateViewPort(true, false);
}

void PLCWGraph2DDataChart::updateColorButton()
{
    // The mask drops the alpha byte and the padding keeps six digits: red is 0xFFFF0000, masked
    // 0xFF0000, and gives #FF0000. Pure blue is 0xFF and gives #0000FF.
    const QString hex = QStringLiteral("#%1").arg(m_lineColor.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    m_colorButton->setStyleSheet(QStringLiteral("QPushButton {background-color: %1;}").arg(hex));
}

// ---- drawing -----------------------------------------------------------------------------------------

XYChart* PLCWGraph2DDataChart::buildChart(int width, int height)
{
    const int count = m_shownX.size();
    // Each y is paired with the x at the same index, so lists of different length are not drawn at
    // all.
    if (count == 0 || m_shownY.size() != count)
        return nullptr;
    const DoubleArray xs(m_shownX.constData(), count);
    const double left = m_viewer->getViewPortLeft();
    const double x1 = m_viewer->getValueAtViewPort("x", left);
    const double x2 = m_viewer->getValueAtViewPort("x", left + m_viewer->getViewPortWidth());
    // bSearch() gives a fractional index. Rounding outwards takes in the neighbour on either side,
    // so the line runs to the edges of the view. With x values 0, 10, 20, 30 and a view from 12 to
    // 18 the indexes are 1.2 and 1.8, so points 1 and 2 are drawn and n is 2.
    const int i1 = int(std::floor(Chart::bSearch(xs, x1)));
    const int i2 = std::min(int(std::ceil(Chart::bSearch(xs, x2))), count - 1);
    const int n = i2 - i1 + 1;
    if (i1 < 0 || i2 < 0 || n <= 0)
        return nullptr;

    // Zero means the size of the widget, less the room kept for its other rows. A widget 605 by
    // 500 gives 600 by 400; one 100 wide gives 95, which is then raised to the minimum of 200.
    if (width == 0)
        width = this->width() - 5;
    if (height == 0)
        height = this->height() - 100;
    width = std::max(width, MinChartWidth);
    height = std::max(height, MinChartHeight);

    QString titleX = m_graph ? m_graph->titleAxisX() : m_titleX;
    QString titleY = m_graph ? m_graph->titleAxisY() : m_titleY;
    if (m_graph) {
        m_graphTitle = m_graph->title();
        if (!m_graph->unitAxisXTitle().isEmpty())
            titleX += QStringLiteral("   [ %1 ]").arg(m_graph->unitAxisXTitle());
        if (!m_graph->unitAxisYTitle().isEmpty())
            titleY += QStringLiteral("   [ %1 ]").arg(m_graph->unitAxisYTitle());
        // Stored with the unit already added. Once the structure is gone these texts are used as
        // they are, so the unit does not appear twice.
        m_titleX = titleX;
        m_titleY = titleY;
    }
    const QString title = QStringLiteral("%1 - %2").arg(m_graphName, m_graphTitle);

    auto* c = new XYChart(width, height, int(0xFFFF0000u), NoColor, 0);
    c->setClipping(0);
    c->setSize(width, height);
    // The plot area starts 70 from the left and 40 from the top and leaves 20 at the right and 60
    // at the bottom. A chart of 600 by 400 has a plot area of 510 by 300.
    c->setPlotArea(70, 40, width - 90, height - 100, 0xFFFFFF, -1, -1, 0xEEEEEE, 0xEEEEEE);
    TextBox* titleBox = c->addTitle(title.toUtf8().constData(), "arialbd.ttf", 14, TextColor, NoColor, NoColor);
    const int boxHeight = titleBox->getHeight();
    titleBox->setHeight(40);
    // Centres the title in a box 40 high: a text 20 high gets a top margin of 10.
    titleBox->setMargin(0, 0, (40 - boxHeight) / 2, 0);
    c->xAxis()->setTitle(titleX.toUtf8().constData(), "arialbd.ttf", 12, TextColor);
    c->xAxis()->setLabelStyle("arial.ttf", 10, TextColor, 0);
    c->xAxis()->setRounding(false, false);
    c->yAxis()->setTitle(titleY.toUtf8().constData(), "arialbd.ttf", 12, TextColor);
    c->yAxis()->setLabelStyle("arial.ttf", 10, TextColor, 0);
    // The y and x arrays must start at the same i1 and hold the same n values, or the curve would
    // shift against its axis.
    LineLayer* layer = c->addLineLayer(DoubleArray(m_shownY.constData() + i1, n), int(m_lineColor.rgb() & 0xFFFFFF),
                                       "", 0);
    layer->setXData(DoubleArray(m_shownX.constData() + i1, n));
    layer->setLineWidth(2);
    return c;
}

void PLCWGraph2DDataChart::drawChart(nsChartDirector::QChartViewer* viewer, int width, int height)
{
    XYChart* c = buildChart(width, height);
    if (!c)
        return; // the viewer keeps its chart
    // The new chart is set before the old one is deleted, so the viewer never points to a deleted
    // chart.
    BaseChart* previous = viewer->getChart();
    viewer->setChart(c);
    delete previous;
}

int PLCWGraph2DDataChart::labelLeft(int xc, int labelWidth, int chartWidth)
{
    return ChartNavigation::labelLeft(xc, labelWidth, chartWidth);
}

void PLCWGraph2DDataChart::drawTrackCursor(XYChart* c, int mouseX)
{
    DrawArea* d = c->initDynamicLayer();
    PlotArea* plotArea = c->getPlotArea();
    // The cursor jumps to the nearest data point rather than following the mouse exactly, so line,
    // dot and label all belong to one stored value.
    const double x = c->getNearestXValue(mouseX);
    const int xc = c->getXCoor(x);
    ChartNavigation::drawCursorLine(c, d, xc, QStringLiteral("%1").arg(x));

    if (c->getLayerCount() < 1)
        return;
    Layer* layer = c->getLayer(0);
    DataSet* dataSet = layer->getDataSetCount() > 0 ? layer->getDataSet(0) : nullptr;
    // The index counts within the visible points handed to the layer, not within m_shownX.
    const int index = layer->getXIndexOf(x);
    if (!dataSet || index < 0 || index >= dataSet->getCount())
        return;
    const int color = dataSet->getDataColor();
    const int yc = c->getYCoor(dataSet->getPosition(index), dataSet->getUseYAxis());
    // Pixel y grows downwards, so the top of the plot area is the smaller number. A point outside
    // it gets no dot and no label.
    if (yc < plotArea->getTopY() || yc > plotArea->getBottomY() || color == Chart::Transparent)
        return;
    d->circle(xc, yc, 4, 4, color, color);
    const QString value = QStringLiteral("<*font,bgColor=%1*> %2 <*/font*>")
                              .arg(QString::number(uint(color), 16),
                                   QString::fromUtf8(c->formatValue(dataSet->getValue(index), "{value|P4}")));
    TTFText* v = d->text(value.toUtf8().constData(), "arialbd.ttf", 10);
    // The label goes towards the middle so that it stays in the chart. With a plot area from 70 to
    // 580 the middle is 325, so a point at 400 has its label on the left.
    if (xc > (plotArea->getLeftX() + plotArea->getRightX()) / 2)
        v->draw(xc - 5, yc, 0xFFFFFF, Chart::Right);
    else
        v->draw(xc + 5, yc, 0xFFFFFF, Chart::Left);
}

// ---- images and print --------------------------------------------------------------------------------

void PLCWGraph2DDataChart::chartImage(int width, int height, QByteArray* bytes)
{
    if (!bytes)
        return;
    // Cleared first, so that a chart that cannot be built leaves an empty array and not an older
    // image.
    bytes->clear();
    // A chart of its own: the viewer's chart and size stay as they are.
    XYChart* c = buildChart(width, height);
    if (!c)
        return;
    // The block's memory belongs to the chart. It is copied into the byte array before the chart
    // is deleted.
    const MemBlock image = c->makeChart2(Chart::BMP);
    *bytes = QByteArray(image.data, image.len);
    delete c;
}

void PLCWGraph2DDataChart::print()
{
    PLCPrintChart printout(this);
    if (printout.begin())
        printout.print();
}

PLCDb* PLCWGraph2DDataChart::plc() const
{
    return m_plc;
}
