#include "MonitoringLoadProgress.h"

#include <algorithm>

namespace {

constexpr int DefaultTurnMs = 40;
int gTurnMs = DefaultTurnMs;

} // namespace

MonitoringLoadProgress::MonitoringLoadProgress(const QString& name, bool withBar)
    : m_pacer(gTurnMs)
    , m_withBar(withBar)
    , m_progress(nullptr, tr("Načítání dat monitoringu %1").arg(name))
{
}

MonitoringLoadProgress::~MonitoringLoadProgress() = default;

QProgressBar* MonitoringLoadProgress::bar() const
{
    return m_progress.bar();
}

void MonitoringLoadProgress::setTurnMs(int ms)
{
    gTurnMs = ms > 0 ? ms : DefaultTurnMs;
}

void MonitoringLoadProgress::setShowAfterMs(int ms)
{
    StatusBarProgress::setDefaultShowAfterMs(ms);
}

void MonitoringLoadProgress::turned(double done)
{
    m_turns = m_pacer.turns();
    if (m_withBar)
        m_progress.setValue(int(std::clamp(done, 0.0, 1.0) * StatusBarProgress::Range));
}
