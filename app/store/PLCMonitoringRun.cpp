#include "PLCMonitoringRun.h"

PLCMonitoringRun::PLCMonitoringRun(const NewRun& newRun)
    : m_newRun(newRun)
{
}

std::shared_ptr<PLCMonitoringRun> PLCMonitoringRun::existing(int groupId, int runId)
{
    std::shared_ptr<PLCMonitoringRun> run(new PLCMonitoringRun);
    run->m_groupId = groupId;
    run->m_runId = runId;
    return run;
}

void PLCMonitoringRun::setCreated(int groupId, int runId)
{
    m_runId = runId;
    m_groupId = groupId;
}

int PLCMonitoringRun::cancel()
{
    // Marked before the ID is read; a recorder sets the ID before it reads
    // the mark: at least one of the two sees the other, and the claim makes
    // it exactly one.
    m_cancelled = true;
    return claimDeletion();
}

int PLCMonitoringRun::claimDeletion()
{
    if (!m_cancelled.load() || m_groupId.load() <= 0)
        return 0;
    if (m_deletionClaimed.exchange(true))
        return 0;
    return m_runId.load();
}
