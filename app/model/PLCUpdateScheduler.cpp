#include "PLCUpdateScheduler.h"

#include "PLCStructure.h"

#include <QPointer>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <limits>

namespace {

// A period may end this part of its length early, along with an earlier one.
constexpr qint64 SlackDivisor = 20;

} // namespace

PLCUpdateScheduler::PLCUpdateScheduler(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PLCUpdateScheduler::onTimeout);
}

PLCUpdateScheduler::~PLCUpdateScheduler() = default;

void PLCUpdateScheduler::schedule(PLCStructure* structure, uint periodMs)
{
    const qint64 period = qint64(std::min<uint>(periodMs, uint(std::numeric_limits<int>::max())));
    const qint64 due = m_clock.elapsed() + period;
    const Entry value{structure, period / SlackDivisor};
    auto entry = m_entries.find(structure);
    if (entry != m_entries.end()) {
        m_queue.erase(entry.value());
        entry.value() = m_queue.emplace(due, value);
    } else {
        m_entries.insert(structure, m_queue.emplace(due, value));
    }
    arm();
}

void PLCUpdateScheduler::cancel(PLCStructure* structure)
{
    auto entry = m_entries.find(structure);
    if (entry == m_entries.end())
        return;
    m_queue.erase(entry.value());
    m_entries.erase(entry);
    arm();
}

bool PLCUpdateScheduler::isScheduled(const PLCStructure* structure) const
{
    return m_entries.contains(structure);
}

void PLCUpdateScheduler::arm()
{
    if (m_queue.empty()) {
        if (m_armedFor >= 0)
            m_timer->stop();
        m_armedFor = -1;
        return;
    }
    // Periods mostly end in the order they were started: the earliest stays
    // the same and the timer is left alone.
    const qint64 earliest = m_queue.begin()->first;
    if (earliest == m_armedFor && m_timer->isActive())
        return;
    m_armedFor = earliest;
    m_timer->start(int(std::max<qint64>(0, earliest - m_clock.elapsed())));
}

void PLCUpdateScheduler::onTimeout()
{
    m_armedFor = -1;
    // Every period that has ended leaves the queue before any structure is
    // told: what a structure does then (a new period, a structure deleted)
    // finds the queue in order.
    const qint64 now = m_clock.elapsed();
    QVector<QPointer<PLCStructure>> due;
    while (!m_queue.empty() && m_queue.begin()->first - m_queue.begin()->second.slack <= now) {
        PLCStructure* structure = m_queue.begin()->second.structure;
        m_queue.erase(m_queue.begin());
        m_entries.remove(structure);
        due.append(structure);
    }
    for (const QPointer<PLCStructure>& structure : qAsConst(due)) {
        if (structure)
            structure->onUpdatePeriodTimerTimeout();
    }
    arm();
}
