/*
 * Shows how far a long load has come, at the moments when the event loop turns. step() calls
 * turned() once per turn, which creates the bar when the load has lasted long enough and then
 * moves it; the destructor takes it away.
 */
#include "MonitoringLoadProgress.h"

#include "MainWindowApi.h"

#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

namespace {

constexpr int DefaultTurnMs = 40;
constexpr int BarSteps = 1000;
int gTurnMs = DefaultTurnMs;

} // namespace

MonitoringLoadProgress::MonitoringLoadProgress(const QString& name, bool withBar)
    : m_pacer(gTurnMs)
    , m_name(name)
    , m_withBar(withBar)
{
    m_elapsed.start();
}

MonitoringLoadProgress::~MonitoringLoadProgress()
{
    // The status bar owns the bar too; if it went first, the QPointer is null and the delete does
    // nothing.
    delete m_bar.data();
}

QProgressBar* MonitoringLoadProgress::bar() const
{
    return m_bar.data();
}

void MonitoringLoadProgress::setTurnMs(int ms)
{
    gTurnMs = ms > 0 ? ms : DefaultTurnMs;
}

int MonitoringLoadProgress::turnMs()
{
    return gTurnMs;
}

void MonitoringLoadProgress::turned(double done)
{
    // Recorded even without a bar, or step() would call this again on each row.
    m_turns = m_pacer.turns();
    if (!m_withBar)
        return;
    if (!m_bar && m_elapsed.elapsed() >= ShowAfterMs) {
        MainWindowApi* window = mainWindowApi();
        QStatusBar* status = window ? window->statusBar() : nullptr;
        // No bar was made, so the next turn tries again.
        if (!status)
            return;
        auto* bar = new QProgressBar;
        bar->setRange(0, BarSteps);
        bar->setFixedWidth(100);
        bar->setToolTip(tr("Načítání dat monitoringu %1").arg(m_name));
        status->addPermanentWidget(bar, 0);
        bar->show();
        m_bar = bar;
    }
    // A part of 0.25 sets the bar to 250 of 1000; values outside 0 to 1 stop at the ends.
    if (m_bar)
        m_bar->setValue(int(std::clamp(done, 0.0, 1.0) * BarSteps));
}
