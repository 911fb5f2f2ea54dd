/*
 * Keeps one notifier for the process and its delay in an atomic, so threads may read or set the
 * delay without a lock.
 */
#include "PLCHistoryLoadNotifier.h"

#include <atomic>

namespace {

std::atomic<int> gShowAfterMs{500};

} // namespace

PLCHistoryLoadNotifier* PLCHistoryLoadNotifier::instance()
{
    static PLCHistoryLoadNotifier notifier;
    return &notifier;
}

int PLCHistoryLoadNotifier::showAfterMs()
{
    return gShowAfterMs;
}

void PLCHistoryLoadNotifier::setShowAfterMs(int ms)
{
    gShowAfterMs = qMax(0, ms);
}
