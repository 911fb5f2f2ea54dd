/*
 * Charts one recorded monitoring over time: rows become held samples, each pointing by index into
 * the shared, ascending time array m_x. loadData reads the whole run into local arrays and swaps
 * them in, while loadNewData reads the rows after m_lastId and merges them; both decode through
 * RowReader. The event loop is served while rows are read, so m_loading keeps a second load out
 * and guarded pointers tell whether the chart or its database object is gone. Moving or redrawing
 * the view port leads to onViewPortChanged, where buildChart's result replaces the chart shown.
 * While the monitoring runs, a timer repeats the refresh.
 */
#include "PLCWMonitoringDataChart.h"

#include "ChartNavigation.h"
#include "MainWindowApi.h"
#include "MonitoringLoadProgress.h"
#include "PLC.h"
#include "PLCDb.h"
#include "PLCMonitoringDb.h"
#include "PLCMonitoringRow.h"
#include "PLCPrintChart.h"
#include "PLCStrState.h"
#include "PLCStructureItem.h"
#include "PLCValueCodec.h"
#include "Prompts.h"
#include "QChartViewer.h"

#include <chartdir.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <cmath>

namespace {

using ChartNavigation::PointerUsage;
using ChartNavigation::ZoomInUsage;
using ChartNavigation::ZoomOutUsage;
constexpr int TextColor = int(0xFFFF0002u);
// Besides painting nothing, this colour marks the helper line of a digital band: drawTrackCursor
// skips data sets that carry it, so the helper gets no dot and no label.
constexpr int NoColor = int(0xFF000000u);
constexpr int FirstRefreshMs = 10;
// Counted from the end of one refresh to the start of the next, as onTimer stops the timer before
// refreshing and starts it again afterwards.
constexpr int RefreshMs = 60000;
constexpr int MaxXValues = (1 << 30) - 1;

const char* const ButtonStyle = "QPushButton { text-align:left; padding:5px}";

const unsigned DataColors[32] = {
    0xff3333, 0x33ff33, 0x6666ff, 0xffff00, 0xff66ff, 0x99ffff, 0xffcc33, 0xcccccc,
    0xcc9999, 0x339966, 0x999900, 0xcc3300, 0x669999, 0x993333, 0x006600, 0x990099,
    0xff9966, 0x99ff99, 0x9999ff, 0xcc6600, 0x33cc33, 0xcc99ff, 0xff6666, 0x99cc66,
    0x009999, 0xcc3333, 0x9933ff, 0xff0000, 0x0000ff, 0x00ff00, 0xffcc99, 0x999999};

// The stored value of a row as a number, decoded straight from its bytes;
// anything that is no number counts as 0.
double rowValue(const PLCMonitoringRow& row, const PLCStructureItem* item)
{
    // The item's whole span must lie inside the stored bytes, as the decoder is handed a bare
    // pointer without a length. With offset 4 and span 4, a row of 6 bytes gives 0 and a row of 8
    // is decoded.
    if (!item || item->offset() < 0 || item->offset() + item->span() > row.value.size())
        return 0;
    QVariant value;
    if (!decodeItemValue(item, row.value.constData() + item->offset(), &value))
        return 0;
    bool ok = false;
    const double v = value.toDouble(&ok);
    // Infinity and not-a-number count as 0 too, so a damaged value cannot upset the automatic
    // scale of its axis.
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace

// The controls and the viewer are created before the first load because loadData puts check boxes
// into m_seriesGrid and sets the view port of m_viewer. The refresh state comes last, in
// onRefreshUpdate, which may create the timer.
PLCWMonitoringDataChart::PLCWMonitoringDataChart(PLCDb* plc, int monitoringId, const QString& name)
    : QWidgetEx(nullptr)
    , m_plc(plc)
    , m_monitoringId(monitoringId)
    , m_name(name)
    , m_decoder(new PLC(nullptr))
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(10, 10, 10, 10);
    auto makeButton = [&](const char* icon, const QString& text) {
        auto* b = new QPushButton(QIcon(QString::fromLatin1(icon)), text, this);
        b->setStyleSheet(QString::fromLatin1(ButtonStyle));
        b->setCheckable(true);
        top->addWidget(b);
        return b;
    };
    m_pointerButton = makeButton(":/Images/pointer.png", tr("Šipka"));
    QPushButton* zoomIn = makeButton(":/Images/zoomin.png", tr("Zvětšit"));
    QPushButton* zoomOut = makeButton(":/Images/zoomout.png", tr("Zmenšit"));
    m_refreshButton = makeButton(":/Images/refresh.png", tr("Obnovovat"));
    connect(m_refreshButton, &QPushButton::toggled, this, &PLCWMonitoringDataChart::onRefreshToggled);
    // The group is exclusive, so one of pointer, zoom in and zoom out is down at a time. The
    // refresh button stays outside it and toggles on its own.
    m_mouseUsage = new QButtonGroup(this);
    m_mouseUsage->addButton(m_pointerButton, PointerUsage);
    m_mouseUsage->addButton(zoomIn, ZoomInUsage);
    m_mouseUsage->addButton(zoomOut, ZoomOutUsage);
    connect(m_mouseUsage, &QButtonGroup::idPressed, this, &PLCWMonitoringDataChart::onMouseUsageChanged);
    top->addStretch(1);
    m_seriesGrid = new QGridLayout;
    m_seriesGrid->setContentsMargins(0, 0, 0, 0);
    top->addLayout(m_seriesGrid);
    top->addStretch(1);
    top->addWidget(new QLabel(tr("Od:"), this));
    m_startEdit = new QDateTimeEdit(this);
    top->addWidget(m_startEdit);
    top->addWidget(new QLabel(tr("Do:"), this));
    m_endEdit = new QDateTimeEdit(this);
    top->addWidget(m_endEdit);
    connect(m_startEdit, &QDateTimeEdit::dateTimeChanged, this, &PLCWMonitoringDataChart::onStartDateChanged);
    connect(m_endEdit, &QDateTimeEdit::dateTimeChanged, this, &PLCWMonitoringDataChart::onEndDateChanged);
    layout->addLayout(top);

    m_viewer = new nsChartDirector::QChartViewer(this);
    connect(m_viewer, &nsChartDirector::QChartViewer::viewPortChanged, this,
            &PLCWMonitoringDataChart::onViewPortChanged);
    connect(m_viewer, &nsChartDirector::QChartViewer::mouseMovePlotArea, this,
            &PLCWMonitoringDataChart::onMouseMovePlotArea);
    connect(m_viewer, &nsChartDirector::QChartViewer::mouseWheel, this, &PLCWMonitoringDataChart::onMouseWheelChart);
    layout->addWidget(m_viewer, 1);
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &PLCWMonitoringDataChart::onHScrollBarChanged);
    layout->addWidget(m_scrollBar);
    setScrollableLayout(layout);

    loadData();
    // A click from code checks the button and also emits the group's idPressed, so
    // onMouseUsageChanged hands PointerUsage to the viewer. Calling setChecked would leave the
    // viewer without it.
    m_pointerButton->click();
    updateColorButtons();

    PLCMonitoringDb* active = plc ? plc->activeMonitoring() : nullptr;
    // Only a chart of the monitoring that is active now follows its running and pause state; a
    // chart of another run keeps the data of its load. The connections are queued, so
    // onRefreshUpdate runs from the event loop after the code that changed the state has returned.
    if (active && active->dbId() == m_monitoringId) {
        connect(active, &PLCMonitoringDb::runningChanged, this, &PLCWMonitoringDataChart::onRefreshUpdate,
                Qt::QueuedConnection);
        connect(active, &PLCMonitoringDb::pauseChanged, this, &PLCWMonitoringDataChart::onRefreshUpdate,
                Qt::QueuedConnection);
    }
    onRefreshUpdate();
}

// The chart in the viewer belongs to this class, as in drawChart. It is taken out of the viewer
// before it is deleted, so the viewer holds no pointer to a deleted chart while it is destroyed
// itself.
PLCWMonitoringDataChart::~PLCWMonitoringDataChart()
{
    BaseChart* chart = m_viewer->getChart();
    m_viewer->setChart(nullptr);
    delete chart;
}

PLCDb* PLCWMonitoringDataChart::plc() const
{
    return m_plc.data();
}

// ---- data ---------------------------------------------------------------------------------------

PLCWMonitoringDataChart::Series* PLCWMonitoringDataChart::findSeries(const QString& name)
{
    // m_seriesIndex holds positions in m_series. Code that reorders or extends m_series has to
    // rebuild it, as keepSeriesOrder does, or a name leads to another name's series.
    const auto it = m_seriesIndex.constFind(name);
    return it == m_seriesIndex.constEnd() ? nullptr : m_series[size_t(*it)].get();
}

const PLCWMonitoringDataChart::Series* PLCWMonitoringDataChart::series(const QString& name) const
{
    return const_cast<PLCWMonitoringDataChart*>(this)->findSeries(name);
}

double PLCWMonitoringDataChart::heldValue(const QString& name, int index) const
{
    // The index counts positions in m_x, the same ones the samples carry. An unknown name gives
    // NoValue rather than 0, which could be a real reading.
    const Series* s = series(name);
    if (!s)
        return Chart::NoValue;
    return HeldSeries(s->samples.data(), int(s->samples.size())).valueAt(index);
}

QColor PLCWMonitoringDataChart::paletteColor(int position)
{
    // The second step brings negative positions back into the table, which can come up when
    // loadNewData takes rows off a position. Position 35 gives entry 3, position -1 gives entry
    // 31.
    const int i = ((position % 32) + 32) % 32;
    return QColor(QRgb(0xff000000u | DataColors[i]));
}

// A state with enum items makes a digital series, drawn as a band instead of a line. Series with
// the same unit get the same axisKey and so share one value axis, while a series without a unit
// gets an axis under its own name. valueItem points into the decoder's state and is of use only
// while that decoder lives; without a state it is null and rowValue gives 0.
std::unique_ptr<PLCWMonitoringDataChart::Series> PLCWMonitoringDataChart::newSeries(const QString& name,
                                                                                      const PLCStrState* state,
                                                                                      int position)
{
    auto s = std::make_unique<Series>();
    s->name = name;
    s->digital = state && !state->enumItems().isEmpty();
    const QString unit = state ? state->unitTitle() : QString();
    s->unitAxis = !unit.isEmpty();
    s->axisKey = unit.isEmpty() ? name : unit;
    s->color = paletteColor(position);
    s->valueItem = state ? state->items().value(QStringLiteral("VAL")) : nullptr;
    return s;
}

// Turns the rows of a read into samples, the same way for a whole run and
// for the rows stored since: the chart time from the stored text, the
// series by the decoder's state (a name not seen before gets a series of
// its own, coloured by the row's running position), the value straight
// from the stored bytes. The series the chart has are only looked up.
struct PLCWMonitoringDataChart::RowReader
{
    RowReader(PLCWMonitoringDataChart* chart, int position)
        : chart(chart)
        , position(position)
    {
    }

    // False for a row whose time is no stored time: counted, it keeps its
    // place in the running position.
    bool read(const PLCMonitoringRow& row, double* t, Series** series, HeldSample* sample)
    {
        if (!haveTime || row.timeText != lastText) {
            // Consecutive rows often share their time: each converted once,
            // straight from its fixed-format text.
            PLCDb::StoredTime st;
            if (!PLCDb::splitStoredDateTime(row.timeText, &st)) {
                // A bad row still moves the running position on, since palette colours are given
                // by position: skipping it here would shift the colours of the names that first
                // appear after it.
                ++malformed;
                ++position;
                return false;
            }
            lastTime = Chart::chartTime(st.year, st.month, st.day, st.hour, st.minute, st.second) + st.msec / 1000.0;
            lastText = row.timeText;
            haveTime = true;
        }
        *t = lastTime;
        // The loader hands every name's rows with one state object of its
        // decoder: series are found by that pointer, not by hashing the name.
        Series* s = byState.value(row.state);
        // A series is looked for in three steps: by state pointer, among the chart's series, then
        // among those added in this read, in case one name comes with a second state object.
        // Series live behind unique_ptr, so these raw pointers stay good while the vector of added
        // series grows.
        if (!s) {
            s = chart ? chart->findSeries(row.name) : nullptr;
            if (!s)
                s = addedByName.value(row.name);
            if (!s) {
                added.push_back(newSeries(row.name, row.state, position));
                s = added.back().get();
                s->firstTime = *t;
                s->firstId = row.id;
                addedByName.insert(row.name, s);
                firstText.push_back(row.timeText);
                firstPosition.push_back(position);
            }
            byState.insert(row.state, s);
        }
        // The index is a placeholder. The position in m_x is known only to the caller, which sets
        // it before the sample is stored.
        sample->index = 0;
        sample->gap = row.gap;
        sample->value = row.gap ? 0 : rowValue(row, s->valueItem);
        *series = s;
        ++position;
        return true;
    }

    PLCWMonitoringDataChart* chart; // null: a whole read, every series new
    // Starts at 0 for a whole read and at m_position for a refresh, so the rows count on across
    // reads and a name gets the colour a whole load would give it.
    int position;
    int malformed = 0;
    // The series first seen in this read, in that order, with the stored
    // time and the running position of each one's first row.
    std::vector<std::unique_ptr<Series>> added;
    std::vector<QString> firstText;
    std::vector<int> firstPosition;
    QHash<QString, Series*> addedByName;
    QHash<const PLCStrState*, Series*> byState;
    QString lastText;
    double lastTime = 0;
    bool haveTime = false;
};

namespace {

// Moves `v` into storage for `capacity` elements, copied in slices with
// `step` after each: a long array is never copied in one unbroken pass.
// `step` returns false when the work must end (the chart is gone): `v` is
// then not touched again and false is returned.
template <typename T, typename Step>
bool reallocPaced(std::vector<T>& v, size_t capacity, Step step)
{
    constexpr size_t Slice = 16384;
    std::vector<T> to;
    to.reserve(std::max(capacity, v.size()));
    // An array of 40000 elements goes over in slices of 16384, 16384 and 7232, with a step after
    // each. Until the swap below, the original stays complete, so a paint during a step still
    // finds valid data.
    for (size_t i = 0; i < v.size(); i += Slice) {
        to.insert(to.end(), v.begin() + i, v.begin() + std::min(v.size(), i + Slice));
        if (!step())
            return false;
    }
    // The old storage is freed on return, which ends every pointer and iterator into it. For the
    // chart's own arrays, loadNewData therefore calls dataMoved before the event loop can turn
    // again.
    v.swap(to);
    return true;
}

// Room for a long array to grow by: a refresh a minute appends in place for
// hours before the array moves again.
size_t withSlack(size_t n)
{
    // For 3200 elements this gives 3200 + 100 + 64 = 3364. The fixed 64 leaves small arrays room
    // as well, where a thirty-second part would be next to nothing.
    return n + n / 32 + 64;
}

} // namespace

void PLCWMonitoringDataChart::endLoad()
{
    // Touches a member, so it may be called only while the chart exists. The loads set the cursor
    // back directly when it is gone.
    m_loading = false;
    setMainWindowCursor(Qt::ArrowCursor);
}

bool PLCWMonitoringDataChart::appendPresent(std::vector<double>& x) const
{
    // While the monitoring records, held values reach up to the present.
    if (!m_timer)
        return false;
    const double now = toChartTime(QDateTime::currentDateTime());
    // m_x has to stay strictly ascending for the binary searches over it. A clock at or behind the
    // last stored time therefore adds nothing.
    if (!x.empty() && !(now > x.back()))
        return false;
    x.push_back(now);
    return true;
}

void PLCWMonitoringDataChart::setPresentX()
{
    // Remembers that the last x value is the clock's and no stored time. loadNewData leaves it out
    // of its search for known times and removes it before merging.
    m_presentX = appendPresent(m_x);
}

// Sorts by time and then by row id, so names that start at the same moment still come out in one
// fixed order. Series without rows carry an infinite first time, which puts them last. The
// positions in m_seriesIndex change with the sort and are built anew.
void PLCWMonitoringDataChart::keepSeriesOrder()
{
    // The order of the series' first rows in the run, as a load of the whole
    // run meets them; series without rows last, as they were.
    std::stable_sort(m_series.begin(), m_series.end(), [](const auto& a, const auto& b) {
        if (a->firstTime != b->firstTime)
            return a->firstTime < b->firstTime;
        return a->firstId < b->firstId;
    });
    m_seriesIndex.clear();
    for (size_t i = 0; i < m_series.size(); ++i)
        m_seriesIndex.insert(m_series[i]->name, int(i));
}

// Gives false when nothing was loaded, also when another load is under way. Everything is gathered
// in locals first, so an interrupted or failed read leaves the shown data as it was.
bool PLCWMonitoringDataChart::loadData()
{
    if (!m_plc || m_loading)
        return false;
    QPointer<PLCWMonitoringDataChart> self(this);
    // A second owner of the decoder: if the served events destroy this chart, the read still
    // winding down keeps valid states and items.
    const std::shared_ptr<PLC> decoder = m_decoder;
    m_loading = true;
    setMainWindowCursor(Qt::WaitCursor);
    // The rows come in time order: the progress is the time reached.
    double t0 = 0;
    // Stays 0 when the run's time span cannot be read or is a single moment. The progress then
    // stays at 0 instead of being divided by zero.
    double span = 0;
    {
        QDateTime first;
        QDateTime last;
        if (m_plc->monitoringTimeSpan(m_monitoringId, &first, &last)) {
            t0 = toChartTime(first);
            span = toChartTime(last) - t0;
        }
    }
    std::optional<MonitoringLoadProgress> progress;
    progress.emplace(m_name);
    double done = 0;
    // Between the slices of a long copy, the window paints too.
    const auto step = [&]() {
        progress->step(done);
        return self && self->m_plc;
    };
    std::vector<double> x;
    RowReader reader(nullptr, 0);
    bool truncated = false;
    bool gone = false;
    PLCDb::MonitoringRowRange range;
    const bool ok = m_plc->loadMonitoringRows(m_monitoringId, true, decoder.get(), [&](const PLCMonitoringRow& row) {
        double t;
        Series* s;
        HeldSample sample;
        if (reader.read(row, &t, &s, &sample)) {
            // Rows of one time share one x value: rows at 10.0, 10.0 and 12.5 give the x values
            // 10.0 and 12.5 and the indexes 0, 0 and 1. The comparison relies on the rows coming
            // in time order.
            if (x.empty() || t > x.back()) {
                // Held samples count x values in 30 bits.
                if (x.size() >= size_t(MaxXValues)) {
                    truncated = true;
                    return false;
                }
                // The array is grown here by hand, from 1024 and then doubling, so that push_back
                // finds room and does not copy a long array in one go. The samples below grow the
                // same way from 256.
                if (x.size() == x.capacity() && !reallocPaced(x, std::max<size_t>(1024, 2 * x.size()), step)) {
                    gone = true;
                    return false;
                }
                x.push_back(t);
            }
            sample.index = int(x.size()) - 1;
            std::vector<HeldSample>& samples = s->samples;
            // The last row of a name at one time is the one that holds.
            if (!samples.empty() && samples.back().index == sample.index) {
                samples.back() = sample;
            } else {
                if (samples.size() == samples.capacity()
                    && !reallocPaced(samples, std::max<size_t>(256, 2 * samples.size()), step)) {
                    gone = true;
                    return false;
                }
                samples.push_back(sample);
            }
            done = span > 0 ? (t - t0) / span : 0;
        }
        progress->step(done);
        // The served events may have closed the tab or removed the record.
        if (!self || !m_plc) {
            gone = true;
            return false;
        }
        return true;
    }, &range);
    if (ok && !gone && self) {
        // The arrays leave their growth's spare room, a little kept for the
        // refreshes to append in place; copied in slices, the window
        // painting meanwhile.
        const auto fit = [&](auto& v) {
            // With 20000 samples in storage for 32768, the room is 20000 + 625 + 64 = 20689 and
            // the limit 21939, so the array is moved into tighter storage. Storage within the
            // limit is left alone, which saves the copy; storage that is exactly full is moved as
            // well, to gain room for appending.
            const size_t room = withSlack(v.size());
            if (v.capacity() > v.size() && v.capacity() <= room + v.size() / 16)
                return true;
            return reallocPaced(v, room, step);
        };
        gone = !fit(x);
        for (size_t k = 0; !gone && k < reader.added.size(); ++k)
            gone = !fit(reader.added[k]->samples);
    }
    // The bar goes before any message.
    progress.reset();
    // With the chart gone no member may be touched, so the cursor is set back here and not through
    // endLoad.
    if (!self) {
        setMainWindowCursor(Qt::ArrowCursor);
        return false;
    }
    if (gone) {
        endLoad();
        return false;
    }
    if (truncated)
        logger()->warn("Monitoring %1: only its first %2 sample times are shown.", m_monitoringId, MaxXValues);
    if (reader.malformed > 0)
        logger()->warn("Monitoring %1: %2 rows with a malformed time skipped.", m_monitoringId, reader.malformed);
    // The loading flag and the wait cursor are cleared before a message can open. The message box
    // runs an event loop of its own, and the chart may be refreshed or closed during it, so
    // nothing of the chart is used after it.
    endLoad();
    if (!ok) {
        Prompts::critical(nullptr, QString(),
                          tr("Chyba načtení dat z databáze!\n\nPopis chyby: ")
                              + MainWindowApi::plcErrorText(m_plc ? m_plc->lastError() : 0));
        return false;
    }

    // Names seen before keep their axis key, colour and widgets.
    std::vector<std::unique_ptr<Series>>& loaded = reader.added;
    QHash<QString, int> index;
    for (size_t k = 0; k < loaded.size(); ++k) {
        Series* s = loaded[k].get();
        index.insert(s->name, int(k));
        // The check box and the colour button are handed to the new series object, so a name the
        // user has switched off or recoloured stays that way over a whole load.
        if (Series* old = findSeries(s->name)) {
            s->color = old->color;
            s->axisKey = old->axisKey;
            s->unitAxis = old->unitAxis;
            s->checkBox = old->checkBox;
            s->colorButton = old->colorButton;
        }
    }
    for (auto& old : m_series) {
        if (!index.contains(old->name)) {
            // Kept with its widgets, without samples.
            std::vector<HeldSample>().swap(old->samples);
            // The infinite time makes keepSeriesOrder put this series last. Should rows arrive for
            // it later, loadNewData replaces it with their real first time.
            old->firstTime = std::numeric_limits<double>::infinity();
            old->firstId = 0;
            index.insert(old->name, int(loaded.size()));
            loaded.push_back(std::move(old));
        }
    }
    // The new arrays go in together, with no event loop turn between them. The samples index m_x
    // and m_seriesIndex counts places in m_series, so a paint in between would pair old and new
    // data.
    m_x = std::move(x);
    setPresentX();
    m_series = std::move(loaded);
    m_seriesIndex = std::move(index);
    dataMoved();
    // A read cut short is no base for reading what comes after it.
    m_lastId = truncated ? 0 : range.lastId;
    // Includes the malformed rows, as the reader counted them, so the next refresh carries on from
    // the right place.
    m_position = reader.position;
    addSeriesWidgets();
    resetViewPort(m_viewer);
    updateColorButtons();
    return true;
}

// Works in two phases. The first reads the new rows, picks colours and reserves room while events
// are served, leaving the shown values as they are. The second merges without turning the event
// loop, so the chart is never seen half changed. Without a usable last id it loads the whole run
// instead.
bool PLCWMonitoringDataChart::loadNewData()
{
    if (!m_plc || m_loading)
        return false;
    if (m_lastId <= 0)
        return loadData();
    QPointer<PLCWMonitoringDataChart> self(this);
    const std::shared_ptr<PLC> decoder = m_decoder;
    struct NewRow
    {
        double t;
        int id;
        // Stays valid while events are served, because m_loading turns away any other load that
        // would replace the series.
        Series* series;
        HeldSample sample;
    };
    std::vector<NewRow> rows;
    // Given the chart, the reader finds the series it already has and collects only the unknown
    // names as new ones.
    RowReader reader(this, m_position);
    bool gone = false;
    PLCDb::MonitoringRowRange range;
    range.afterId = m_lastId;
    std::vector<double> inserted; // new x values, ascending
    m_loading = true;
    setMainWindowCursor(Qt::WaitCursor);
    bool ok;
    bool tooMany = false;
    {
        MonitoringLoadProgress progress(m_name, false);
        const auto step = [&]() {
            progress.step(0);
            return self && self->m_plc;
        };
        ok = m_plc->loadMonitoringRows(m_monitoringId, true, decoder.get(), [&](const PLCMonitoringRow& row) {
            NewRow r;
            if (reader.read(row, &r.t, &r.series, &r.sample)) {
                r.id = row.id;
                rows.push_back(r);
            }
            if (!step()) {
                gone = true;
                return false;
            }
            return true;
        }, &range);
        if (!self)
            gone = true;
        // A series first seen now takes the colour of its first row's place
        // in the whole run: the rows read before that are stored with a later
        // time stand behind it.
        for (size_t k = 0; ok && !gone && k < reader.added.size(); ++k) {
            QHash<QString, qint64> after;
            ok = m_plc->countMonitoringRowsAfter(m_monitoringId, reader.firstText[k], m_lastId, &after);
            qint64 behind = 0;
            for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
                // Rows of names the decoder does not know are not read.
                if (decoder->stateByName(it.key()))
                    behind += it.value();
            }
            // Rows arrive here by storing order but colours go by time order. If a new name's
            // first row has position 100 and 7 rows loaded before have a later time, its place in
            // the run is 93 and its colour entry 29. Without this, a whole load would choose
            // another colour.
            reader.added[k]->color = paletteColor(int(reader.firstPosition[k] - behind));
        }
        if (ok && !gone) {
            // The new x values: the times not among the x values yet.
            const auto oldEnd = m_x.end() - (m_presentX ? 1 : 0);
            std::vector<double> times;
            times.reserve(rows.size());
            for (const NewRow& r : rows)
                times.push_back(r.t);
            std::sort(times.begin(), times.end());
            times.erase(std::unique(times.begin(), times.end()), times.end());
            for (double t : times) {
                if (!std::binary_search(m_x.begin(), oldEnd, t))
                    inserted.push_back(t);
            }
            // Counted before m_x can be moved, since the move ends the validity of oldEnd.
            const size_t xCount = size_t(oldEnd - m_x.begin()) + inserted.size();
            tooMany = xCount > size_t(MaxXValues);
            QHash<Series*, size_t> counts;
            for (const NewRow& r : rows)
                ++counts[r.series];
            // Room for them, before anything changes: a move of a long
            // array goes in slices, and the chart stays whole meanwhile.
            if (!tooMany && m_x.capacity() < xCount + 1) {
                // The one place beyond the count is for the present time that setPresentX may
                // append after the merge.
                gone = !reallocPaced(m_x, withSlack(xCount + 1), step);
                if (!gone)
                    dataMoved();
            }
            for (auto it = counts.begin(); !tooMany && !gone && it != counts.end(); ++it) {
                std::vector<HeldSample>& samples = it.key()->samples;
                // An upper bound: rows that replace a sample at the same time need no room of
                // their own. With this reserved, the resize and insert calls of the merge stay
                // within the storage.
                const size_t need = samples.size() + it.value();
                if (samples.capacity() < need) {
                    gone = !reallocPaced(samples, withSlack(need), step);
                    if (!gone)
                        dataMoved();
                }
            }
        }
    }
    if (!self) {
        setMainWindowCursor(Qt::ArrowCursor);
        return false;
    }
    endLoad();
    if (gone)
        return false;
    // Too many x values for the sample index: the whole run is read again, and loadData stops at
    // the limit. This has to follow endLoad, as loadData gives up while m_loading is set.
    if (ok && tooMany)
        return loadData();
    if (reader.malformed > 0)
        logger()->warn("Monitoring %1: %2 rows with a malformed time skipped.", m_monitoringId, reader.malformed);
    if (!ok) {
        Prompts::critical(nullptr, QString(),
                          tr("Chyba načtení dat z databáze!\n\nPopis chyby: ")
                              + MainWindowApi::plcErrorText(m_plc ? m_plc->lastError() : 0));
        return false;
    }

    // From here on nothing turns the event loop. The previous load's
    // present goes; the new times come in where they belong, from the first
    // of them on: after the last x value, that is only an append.
    if (m_presentX)
        m_x.pop_back();
    m_presentX = false;
    if (!inserted.empty()) {
        const size_t n = m_x.size();
        // The first place that changes. The x values before it, and the samples that point at
        // them, are left alone, so a refresh that only adds later times costs little.
        const size_t p = size_t(std::lower_bound(m_x.begin(), m_x.end(), inserted.front()) - m_x.begin());
        // Per new x value: the old index it comes before.
        std::vector<int> before(inserted.size());
        for (size_t j = 0; j < inserted.size(); ++j)
            before[j] = int(std::lower_bound(m_x.begin() + p, m_x.end(), inserted[j]) - m_x.begin());
        m_x.resize(n + inserted.size());
        size_t i = n;
        size_t j = inserted.size();
        size_t w = m_x.size();
        // Merges from the back, so no value is overwritten before it has been moved. With 1, 2, 5,
        // 8 and the new 3, 6, the 8 goes to the end, then 6, 5 and 3 take their places, giving 1,
        // 2, 3, 5, 6, 8. Once the new values are used up, the rest is already in place.
        while (j > 0) {
            if (i > p && m_x[i - 1] > inserted[j - 1])
                m_x[--w] = m_x[--i];
            else
                m_x[--w] = inserted[--j];
        }
        if (p < n) {
            // Samples at or after the first new time inside the run move up
            // by the new times before them.
            for (auto& s : m_series) {
                auto it = std::lower_bound(s->samples.begin(), s->samples.end(), int(p),
                                           [](const HeldSample& h, int v) { return h.index < v; });
                // Runs on over the samples without a reset, as both they and the places in before
                // ascend. In the example above before is 2, 3: the sample at old index 2 moves up
                // by one to 3, the one at 3 by two to 5.
                size_t k = 0;
                for (; it != s->samples.end(); ++it) {
                    while (k < before.size() && before[k] <= it->index)
                        ++k;
                    it->index = it->index + int(k);
                }
            }
        }
    }

    // The new samples, each series' by time; a new row at a time that has a
    // sample of its name already holds over it (IDs only grow).
    QHash<Series*, std::vector<HeldSample>> adds;
    for (const NewRow& r : rows) {
        Series* s = r.series;
        // A row stored later can carry an earlier time than the series' first one. The first row
        // is then taken over, as keepSeriesOrder must give the order of a whole load.
        if (r.t < s->firstTime || (r.t == s->firstTime && r.id < s->firstId)) {
            s->firstTime = r.t;
            s->firstId = r.id;
        }
        HeldSample sample = r.sample;
        // The search finds the time itself, not merely a neighbour: each row's time was in m_x
        // already or has just been put in. It has to wait until that merge is finished, or the
        // index would be out of date.
        sample.index = int(std::lower_bound(m_x.begin(), m_x.end(), r.t) - m_x.begin());
        adds[s].push_back(sample);
    }
    for (auto it = adds.begin(); it != adds.end(); ++it) {
        std::vector<HeldSample>& more = it.value();
        // In time order, the later of one time's rows last, then one per time.
        std::stable_sort(more.begin(), more.end(),
                         [](const HeldSample& a, const HeldSample& b) { return a.index < b.index; });
        // Keeps the last of a run of equal indexes, in place: of the indexes 4, 4, 7 the second 4
        // and the 7 remain.
        size_t kept = 0;
        for (size_t k = 0; k < more.size(); ++k) {
            if (kept > 0 && more[kept - 1].index == more[k].index)
                more[kept - 1] = more[k];
            else
                more[kept++] = more[k];
        }
        more.resize(kept);
        std::vector<HeldSample>& samples = it.key()->samples;
        // The usual case: the new rows all come after the series' last sample and are simply
        // appended.
        if (samples.empty() || more.front().index > samples.back().index) {
            samples.insert(samples.end(), more.begin(), more.end());
            continue;
        }
        // Merged from the first place they go: a new sample at an index that
        // has one replaces it, the others come in between.
        const auto byIndex = [](const HeldSample& h, int v) { return h.index < v; };
        const size_t q = size_t(std::lower_bound(samples.begin(), samples.end(), int(more.front().index), byIndex)
                                - samples.begin());
        std::vector<HeldSample> rest;
        auto at = samples.begin() + q;
        for (const HeldSample& m : more) {
            at = std::lower_bound(at, samples.end(), int(m.index), byIndex);
            if (at != samples.end() && at->index == m.index)
                *at = m;
            else
                rest.push_back(m);
        }
        size_t i = samples.size();
        size_t j = rest.size();
        samples.resize(samples.size() + rest.size());
        size_t w = samples.size();
        // Merged from the back as the x values were. Samples at 2, 5, 9 with new ones at 5 and 7:
        // the 5 has been replaced above and only 7 is left in rest, so 9 moves to the end and 7
        // goes before it, giving 2, 5, 7, 9.
        while (j > 0) {
            if (i > q && samples[i - 1].index > rest[j - 1].index)
                samples[--w] = samples[--i];
            else
                samples[--w] = rest[--j];
        }
    }
    for (auto& a : reader.added)
        m_series.push_back(std::move(a));
    // Has to follow the adding of the new series: it also enters them in m_seriesIndex, without
    // which their names could not be found for colours or cursor labels.
    keepSeriesOrder();
    setPresentX();
    dataMoved();
    // Moved on only after a complete merge. A failed or broken refresh leaves it, so the next one
    // reads the same rows again.
    m_lastId = range.lastId;
    m_position = reader.position;
    addSeriesWidgets();
    resetViewPort(m_viewer);
    updateColorButtons();
    return true;
}

void PLCWMonitoringDataChart::addSeriesWidgets()
{
    int used = 0;
    for (const auto& s : m_series)
        used += s->checkBox ? 1 : 0;
    // Analog series get their rows in the first pass, digital ones in the second, all below the
    // rows in use. With three rows taken, a new digital and a new analog series land in row 4 and
    // row 3.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& s : m_series) {
            if (s->digital != (pass == 1) || s->checkBox)
                continue;
            s->checkBox = new QCheckBox(s->name, this);
            // Checked before the signal is connected, so creating the box does not set off a
            // redraw.
            s->checkBox->setChecked(true);
            connect(s->checkBox, &QCheckBox::stateChanged, this, &PLCWMonitoringDataChart::onStructCheckBoxClicked);
            s->colorButton = new QPushButton(this);
            s->colorButton->setFixedHeight(10);
            s->colorButton->setToolTip(tr("Změna barvy"));
            // The name is captured and not the series pointer, because a whole load replaces the
            // series objects while the buttons live on.
            const QString name = s->name;
            connect(s->colorButton, &QPushButton::clicked, this, [this, name]() { onColorButtonClicked(name); });
            m_seriesGrid->addWidget(s->checkBox, used, 0);
            m_seriesGrid->addWidget(s->colorButton, used, 1);
            ++used;
        }
    }
}

void PLCWMonitoringDataChart::updateColorButtons()
{
    for (const auto& s : m_series) {
        if (s->colorButton)
            s->colorButton->setStyleSheet(QStringLiteral("QPushButton {background-color: %1;}").arg(s->color.name()));
    }
}

void PLCWMonitoringDataChart::setSeriesColor(const QString& name, const QColor& color)
{
    Series* s = findSeries(name);
    if (!s || !color.isValid())
        return;
    s->color = color;
    updateColorButtons();
    m_viewer->updateViewPort(true, false);
}

// ---- chart time -----------------------------------------------------------------------------------

double PLCWMonitoringDataChart::toChartTime(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // Built from the wall clock fields, like the stored times in RowReader, so the two can be
    // compared without a time zone. Milliseconds are the fraction: 250 ms adds 0.25.
    return Chart::chartTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()) + t.msec() / 1000.0;
}

// The inverse of toChartTime. A day number such as 20240315 is split into 2024, 3 and 15, and the
// seconds of the day into a time, 49530 becoming 13:45:30. The milliseconds are rounded down, as
// rounding up could give 1000, which is no valid QTime.
QDateTime PLCWMonitoringDataChart::fromChartTime(double t)
{
    const double d = std::floor(t);
    const int ymd = Chart::getChartYMD(d);
    const int s = int(std::fmod(d, 86400.0));
    const QDate date(ymd / 10000, (ymd % 10000) / 100, ymd % 100);
    const QTime time(s / 3600, (s % 3600) / 60, s % 60, int(std::floor((t - d) * 1000)));
    return QDateTime(date, time, Qt::LocalTime);
}

// ---- navigation -----------------------------------------------------------------------------------

void PLCWMonitoringDataChart::resetViewPort(nsChartDirector::QChartViewer* viewer)
{
    double first = m_x.empty() ? toChartTime(QDateTime::currentDateTime()) : m_x.front();
    double last = m_x.empty() ? first : m_x.back();
    // A run of one time (or none) still gets a range to draw over.
    if (!(last > first))
        last = first + 1;
    ChartNavigation::resetViewPort(viewer, first, last);
}

void PLCWMonitoringDataChart::updateControls(nsChartDirector::QChartViewer* viewer)
{
    const double width = viewer->getViewPortWidth();
    const double left = viewer->getViewPortLeft();
    ChartNavigation::syncScrollBar(m_scrollBar, viewer);

    const QDateTime from = fromChartTime(viewer->getValueAtViewPort("x", 0));
    const QDateTime to = fromChartTime(viewer->getValueAtViewPort("x", 1));
    // The range goes in before the values, since an edit forces its value into the range it has.
    // These calls can emit dateTimeChanged, which the two date handlers ignore while the view port
    // event runs.
    m_startEdit->setDateTimeRange(from, to);
    m_endEdit->setDateTimeRange(from, to);
    m_startEdit->setDateTime(fromChartTime(viewer->getValueAtViewPort("x", left)));
    m_endEdit->setDateTime(fromChartTime(viewer->getValueAtViewPort("x", left + width)));
}

void PLCWMonitoringDataChart::onStartDateChanged(const QDateTime& dt)
{
    if (m_viewer->isInViewPortChangedEvent())
        return;
    const double p = m_viewer->getViewPortAtValue("x", toChartTime(dt));
    const double r = m_viewer->getViewPortLeft() + m_viewer->getViewPortWidth();
    // The right edge stays and the left one moves. With the right edge at 0.8, a start at 0.5
    // gives width 0.3. A start before the run would give more than 0.8, so the width is capped at
    // the right edge and the left ends at 0. The zoom limit keeps the width from becoming zero or
    // negative.
    const double width = std::max(m_viewer->getZoomInWidthLimit(), std::min(r - p, r));
    m_viewer->setViewPortLeft(r - width);
    m_viewer->setViewPortWidth(width);
    m_viewer->updateViewPort(true, false);
}

void PLCWMonitoringDataChart::onEndDateChanged(const QDateTime& dt)
{
    if (m_viewer->isInViewPortChangedEvent())
        return;
    const double left = m_viewer->getViewPortLeft();
    // The mirror case: the left edge stays and the width is capped so that the right edge does not
    // pass 1, the end of the run. With left 0.25, an end at 0.75 gives width 0.5.
    const double width = std::max(m_viewer->getZoomInWidthLimit(),
                                  std::min(m_viewer->getViewPortAtValue("x", toChartTime(dt)) - left, 1 - left));
    m_viewer->setViewPortWidth(width);
    m_viewer->updateViewPort(true, false);
}

void PLCWMonitoringDataChart::onHScrollBarChanged(int value)
{
    ChartNavigation::scrollTo(m_viewer, m_scrollBar, value);
}

void PLCWMonitoringDataChart::onMouseUsageChanged(int usage)
{
    m_viewer->setMouseUsage(usage);
}

void PLCWMonitoringDataChart::onViewPortChanged()
{
    updateControls(m_viewer);
    if (m_viewer->needUpdateChart())
        drawChart(m_viewer, 0, 0);
    // A new chart comes without the track cursor, so it is drawn again under a resting mouse.
    // During a mouse move onMouseMovePlotArea does this itself, and a stale chart is left alone
    // until it has been drawn anew.
    if (!m_chartStale && !m_viewer->isInMouseMoveEvent() && m_viewer->isMouseOnPlotArea())
        ChartNavigation::drawTrackCursorAtMouse(m_viewer, [this](XYChart* c, int x) { drawTrackCursor(c, x); });
}

void PLCWMonitoringDataChart::onMouseMovePlotArea(QMouseEvent* event)
{
    Q_UNUSED(event)
    if (m_chartStale)
        return;
    if (ChartNavigation::drawTrackCursorAtMouse(m_viewer, [this](XYChart* c, int x) { drawTrackCursor(c, x); }))
        m_viewer->removeDynamicLayer("mouseLeavePlotArea");
}

void PLCWMonitoringDataChart::onMouseWheelChart(QWheelEvent* event)
{
    ChartNavigation::zoomByWheel(m_viewer, event);
}

void PLCWMonitoringDataChart::onStructCheckBoxClicked()
{
    m_viewer->updateViewPort(true, false);
}

void PLCWMonitoringDataChart::updateViewPort()
{
    m_viewer->updateViewPort(true, true);
}

void PLCWMonitoringDataChart::resizeEvent(QResizeEvent* event)
{
    QWidgetEx::resizeEvent(event);
    // Put off to the next turn of the event loop, when the layout has settled, and dropped if the
    // chart is destroyed before. Several resizes in a row each queue their own redraw.
    QTimer::singleShot(0, this, &PLCWMonitoringDataChart::updateViewPort);
}

void PLCWMonitoringDataChart::onColorButtonClicked(const QString& name)
{
    Series* s = findSeries(name);
    if (!s)
        return;
    // The dialog runs an event loop in which a load may replace the series objects. The pointer is
    // not used after it; setSeriesColor looks the name up again.
    const QColor color = Prompts::color(s->color, nullptr);
    if (color.isValid())
        setSeriesColor(name, color);
}

// ---- refresh ---------------------------------------------------------------------------------------

void PLCWMonitoringDataChart::onRefreshUpdate()
{
    PLCMonitoringDb* active = m_plc ? m_plc->activeMonitoring() : nullptr;
    if (active && active->dbId() == m_monitoringId && active->running()) {
        // The timer exists exactly while this monitoring is known to be running, also when it is
        // stopped by a pause or the button. appendPresent relies on that to tell whether values
        // reach up to now.
        if (!m_timer) {
            m_timer = new QTimer(this);
            connect(m_timer, &QTimer::timeout, this, &PLCWMonitoringDataChart::onTimer, Qt::QueuedConnection);
        }
        m_refreshButton->show();
        m_refreshButton->setEnabled(!active->pause());
        if (m_refreshButton->isEnabled() && m_refreshButton->isChecked())
            m_timer->start(FirstRefreshMs);
        else
            m_timer->stop();
    } else {
        m_refreshButton->hide();
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }
}

void PLCWMonitoringDataChart::onRefreshToggled(bool on)
{
    if (!m_timer)
        return;
    if (on)
        m_timer->start(FirstRefreshMs);
    else
        m_timer->stop();
}

void PLCWMonitoringDataChart::onTimer()
{
    // A load under way ends first; the timer asks again.
    if (!isVisible() || !m_timer || m_loading)
        return;
    // Stopped for the time of the refresh, which serves events and could otherwise be met by its
    // own next timeout.
    m_timer->stop();
    QPointer<PLCWMonitoringDataChart> self(this);
    refresh();
    if (!self)
        return;
    // Asked afresh, because the events served in refresh may have ended the monitoring, and with
    // it the timer, or removed the database object.
    if (m_timer && m_plc && m_plc->activeMonitoring())
        m_timer->start(RefreshMs);
}

void PLCWMonitoringDataChart::refresh()
{
    QPointer<PLCWMonitoringDataChart> self(this);
    // No mouse input reaches the viewer while the load serves events. It is enabled again only if
    // the chart still exists.
    m_viewer->setEnabled(false);
    loadNewData();
    if (!self)
        return;
    resetViewPort(m_viewer);
    m_viewer->updateViewPort(true, true);
    m_viewer->setEnabled(true);
}

// ---- drawing ----------------------------------------------------------------------------------------

XYChart* PLCWMonitoringDataChart::buildChart(int width, int height)
{
    // A size of 0 means to fill the widget, with 100 pixels kept for the controls above and below.
    // A widget 700 high gives a chart of 600 and a plot area of 520.
    const int w = width != 0 ? width : this->width() - 5;
    const int h = height != 0 ? height : this->height() - 100;
    const int ph = h - 80;

    const double left = m_viewer->getViewPortLeft();
    const double start = m_viewer->getValueAtViewPort("x", left);
    const double end = m_viewer->getValueAtViewPort("x", left + m_viewer->getViewPortWidth());
    int first = 0;
    int count = 0;
    if (!m_x.empty()) {
        const DoubleArray xs(m_x.data(), int(m_x.size()));
        // The search gives fractional positions, and rounding outwards takes in one point beyond
        // each edge, so that lines run to the border of the view. From 4.3 to 9.6 the indexes 4 to
        // 10 are drawn, 7 points.
        first = std::max(0, int(std::floor(Chart::bSearch(xs, start))));
        const int last = std::min(int(m_x.size()) - 1, int(std::ceil(Chart::bSearch(xs, end))));
        count = std::max(0, last - first + 1);
    }
    // Index 0 of each layer is this index in m_x. drawTrackCursor needs it to find the stored
    // sample behind a drawn point.
    m_drawnFirst = first;
    const DoubleArray xData(m_x.empty() ? nullptr : m_x.data() + first, count);

    std::vector<Series*> analog;
    std::vector<Series*> digital;
    for (auto& s : m_series) {
        if (!s->checkBox || !s->checkBox->isChecked() || s->samples.empty() || count == 0)
            continue;
        (s->digital ? digital : analog).push_back(s.get());
    }

    auto* c = new XYChart(w, h, int(0xFFFF0000u), NoColor, 0);
    c->setClipping(0);
    const int n = int(digital.size());
    int b = 0;
    if (n > 0) {
        // Each digital series takes a band of 30 pixels at the top, two units of the second axis.
        // With 3 of them and a plot height of 520, the margins 5 and 425 leave 90 pixels for the
        // scale 0 to 6, and the analog axes start 105 pixels down.
        b = 30 * n + 15;
        c->yAxis2()->setMargin(5, ph - 30 * n - 5);
        c->yAxis2()->setLinearScale(0, 2 * n, Chart::NoValue, 0);
    }

    int o = 0;
    QHash<QString, Axis*> axes;
    for (Series* s : analog) {
        if (axes.contains(s->axisKey))
            continue;
        Axis* axis = axes.isEmpty() ? c->yAxis() : c->addAxis(Chart::Left, o);
        axis->setMargin(b, 0);
        axis->setLabelStyle("arial.ttf", 10, TextColor);
        axis->setAutoScale(0.1, 0.1, 0.8);
        TextBox* title = axis->setTitle(s->axisKey.toUtf8().constData(), "arialbd.ttf", 10, 0x000000);
        title->setAlignment(s->unitAxis ? Chart::TopCenter : Chart::TopLeft);
        // Adds up the width of the axes, which becomes the left edge of the plot area: two unit
        // axes and one named after its series take 50 + 50 + 80 = 180 pixels. The next axis is
        // placed at the sum so far.
        o += s->unitAxis ? 50 : 80;
        axes.insert(s->axisKey, axis);
    }

    c->setSize(w, h);
    const int plotWidth = w - o - 20 - (n > 0 ? 50 : 0);
    c->setPlotArea(o, 40, plotWidth, ph, 0xffffff, -1, -1, 0xeeeeee, 0xeeeeee);
    c->xAxis()->setLabelFormat("{value|dd.mm.yyyy<*br*>hh:nn:ss}");
    c->xAxis()->setLabelStyle("arial.ttf", 10, TextColor);

    for (Series* s : analog) {
        const HeldSeries values(s->samples.data(), int(s->samples.size()), first);
        LineLayer* layer = c->addLineLayer(values, int(s->color.rgb() & 0xffffff), s->name.toUtf8().constData());
        layer->setXData(xData);
        layer->setLineWidth(2);
        layer->setFastLineMode(true);
        layer->setUseYAxis(axes.value(s->axisKey));
    }

    for (auto& s : m_series)
        s->bandBase = 0;
    int k = 0;
    for (Series* s : digital) {
        // Band 1 starts at 2.25 and its non-zero states reach 3.25, which leaves a full unit free
        // below band 2 at 4.25.
        s->bandBase = 2 * k + 0.25;
        const int color = int(s->color.rgb() & 0xffffff);
        const QByteArray name = s->name.toUtf8();
        // Any non-zero state is one unit high within its band: a larger
        // value would paint over the bands above.
        const HeldSeries values(s->samples.data(), int(s->samples.size()), first);
        const HeldSeries bar = values.nonZeroAsOne().shifted(s->bandBase);
        StepLineLayer* layer = c->addStepLineLayer(DoubleArray(), -1);
        layer->setXData(xData);
        layer->setLineWidth(2);
        layer->setFastLineMode(true);
        layer->addDataSet(bar, color, name.constData());
        layer->addDataSet(values.presence(s->bandBase, s->bandBase + 1), NoColor, name.constData());
        // Fills the area in the series' colour where the bar lies above the helper line, and
        // paints nothing where it lies below.
        c->addInterLineLayer(layer->getLine(0), layer->getLine(1), color, NoColor);
        layer->setUseYAxis2(true);
        c->addText(o + plotWidth, b - 30 * k + 25, name.constData(), "arialbd.ttf", 10, 0x000000, Chart::BottomLeft);
        ++k;
    }
    if (n > 0)
        c->addLine(o, b + 40, o + plotWidth, b + 40, 0x000000, 1);
    return c;
}

// The new chart is set before the previous one is deleted, so the viewer is at no time left with a
// deleted chart. The stale mark is cleared only when the chart's own viewer was served.
void PLCWMonitoringDataChart::drawChart(nsChartDirector::QChartViewer* viewer, int width, int height)
{
    XYChart* c = buildChart(width, height);
    BaseChart* previous = viewer->getChart();
    viewer->setChart(c);
    delete previous;
    if (viewer == m_viewer)
        m_chartStale = false;
}

int PLCWMonitoringDataChart::labelLeft(int xc, int labelWidth, int chartWidth)
{
    return ChartNavigation::labelLeft(xc, labelWidth, chartWidth);
}

void PLCWMonitoringDataChart::drawTrackCursor(XYChart* c, int mouseX)
{
    DrawArea* d = c->initDynamicLayer();
    PlotArea* plotArea = c->getPlotArea();
    // The cursor snaps to the nearest x value that exists, so the labels show held values at a
    // stored time or the present, not something between two points.
    const double x = c->getNearestXValue(mouseX);
    const int xc = c->getXCoor(x);
    ChartNavigation::drawCursorLine(c, d, xc,
                                    QString::fromUtf8(c->xAxis()->getFormattedLabel(x, "dd.mm.yyyy<*br*>hh:nn:ss")));

    const int middle = (plotArea->getLeftX() + plotArea->getRightX()) / 2;
    for (int li = 0; li < c->getLayerCount(); ++li) {
        Layer* layer = c->getLayerByZ(li);
        const int index = layer->getXIndexOf(x, 0);
        for (int di = 0; di < layer->getDataSetCount(); ++di) {
            DataSet* dataSet = layer->getDataSetByZ(di);
            const int color = dataSet->getDataColor();
            const char* rawName = dataSet->getDataName();
            if (color == NoColor || !rawName || !*rawName || index < 0)
                continue;
            const double position = dataSet->getPosition(index);
            if (position == Chart::NoValue)
                continue;
            const int y = c->getYCoor(position, dataSet->getUseYAxis());
            if (y < plotArea->getTopY() || y > plotArea->getBottomY())
                continue;
            d->circle(xc, y, 4, 4, color, color);
            double v = dataSet->getValue(index);
            const Series* s = series(QString::fromUtf8(rawName));
            // The drawn value of a digital series is its place on the band axis: state 3 in band 1
            // is drawn at 3.25. The label takes the 3 from the samples, counted from m_drawnFirst.
            if (s && s->digital) {
                // The stored state, not its place in the band.
                v = HeldSeries(s->samples.data(), int(s->samples.size()), m_drawnFirst).valueAt(index);
            }
            const QString text = QStringLiteral("<*font,bgColor=%1*> %2 <*font*>")
                                     .arg(QString::number(uint(color), 16),
                                          QString::fromUtf8(c->formatValue(v, "{value|P4}")));
            TTFText* vt = d->text(text.toUtf8().constData(), "arialbd.ttf", 10);
            // The label goes to the side of the cursor with more room, so that it is not cut off
            // at the border of the plot.
            if (xc <= middle)
                vt->draw(xc + 5, y, 0xFFFFFF, Chart::Left);
            else
                vt->draw(xc - 5, y, 0xFFFFFF, Chart::Right);
        }
    }
}

// ---- image and print --------------------------------------------------------------------------------

void PLCWMonitoringDataChart::chartImage(int width, int height, QByteArray* bytes)
{
    if (!bytes)
        return;
    bytes->clear();
    // A chart of its own: the viewer keeps its chart and its size.
    const int drawnFirst = m_drawnFirst;
    // buildChart writes m_drawnFirst, which has to go on matching the chart in the viewer; it is
    // put back for the cursor labels there.
    std::unique_ptr<XYChart> c(buildChart(width, height));
    m_drawnFirst = drawnFirst;
    // The image memory belongs to the chart, which goes at the end of this method. The QByteArray
    // made from pointer and length takes a copy of it.
    const MemBlock image = c->makeChart2(Chart::BMP);
    *bytes = QByteArray(image.data, image.len);
}

// The printout asks for the picture through the callback in the size it needs, so the chart is
// drawn anew for it instead of being scaled from the screen.
void PLCWMonitoringDataChart::print()
{
    PLCPrintChart printout(m_plc, Enums::ClassMonitor,
                           [this](int w, int h, QByteArray* b) { chartImage(w, h, b); });
    if (printout.begin())
        printout.print();
}
