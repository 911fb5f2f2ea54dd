#include "EpsNetHandoff.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// One step of a spin: tells the processor that this is a wait loop.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::this_thread::yield();
#endif
}

// The next spin budget after a spin that caught its event or not.
qint64 adapted(qint64 budget, bool caught, qint64 least, qint64 most)
{
    return caught ? std::min(most, budget * 2) : std::max(least, budget / 2);
}

// Spins until `ready` holds or `budget` has passed; true when it holds.
template <typename Ready>
bool spinFor(std::chrono::nanoseconds budget, Ready ready)
{
    const Clock::time_point end = Clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready())
                return true;
            relax();
        }
        if (Clock::now() >= end)
            return ready();
        // On a crowded machine the thread this one waits for may need this
        // very processor.
        std::this_thread::yield();
    }
}

} // namespace

constexpr std::chrono::microseconds EpsNetHandoff::CommandSpin;
constexpr std::chrono::milliseconds EpsNetHandoff::CommandLinger;
constexpr std::chrono::microseconds EpsNetHandoff::AnswerSpin;
constexpr std::chrono::microseconds EpsNetHandoff::MinSpin;
constexpr std::chrono::milliseconds EpsNetHandoff::AnswerTimeCap;

bool EpsNetHandoff::push(Job* job, bool* wake)
{
    bool lingering = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mClosed)
            return false;
        mQueue.push_back(job);
        mQueued.store(int(mQueue.size()), std::memory_order_release);
        mPending.fetch_add(1, std::memory_order_acq_rel);
        *wake = !mActive;
        mActive = true;
        lingering = mLingering;
    }
    if (lingering)
        mQueueCv.notify_one();
    return true;
}

void EpsNetHandoff::wait(Job& job)
{
    using std::chrono::nanoseconds;
    const Clock::time_point start = Clock::now();
    auto done = [&job] { return job.done.load(std::memory_order_acquire); };
    auto sleepUntil = [&](const Clock::time_point* until) {
        std::unique_lock<std::mutex> lock(mDoneMutex);
        ++mSleepers;
        if (until)
            mDoneCv.wait_until(lock, *until, done);
        else
            mDoneCv.wait(lock, done);
        --mSleepers;
    };
    const qint64 spin = mAnswerSpinNs.load(std::memory_order_relaxed);
    const nanoseconds expected(mAnswerNs.load(std::memory_order_relaxed));
    // Answers due within the longest spin are waited for spinning: sleeping
    // through them would add a wake-up to every exchange.
    if (expected > nanoseconds(AnswerSpin)) {
        const Clock::time_point due = start + expected - nanoseconds(spin) / 2;
        sleepUntil(&due);
    }
    bool spun = false;
    bool caught = false;
    if (!done()) {
        spun = true;
        caught = spinFor(nanoseconds(spin), done);
        if (!caught)
            sleepUntil(nullptr);
    }
    // A moving average of the answer times; one long command (a time-out, a
    // file) moves it by a bounded step.
    const qint64 startNs = std::chrono::duration_cast<nanoseconds>(start.time_since_epoch()).count();
    const qint64 took = std::max<qint64>(0, std::min<qint64>(job.doneAtNs - startNs,
                                         std::chrono::duration_cast<nanoseconds>(AnswerTimeCap).count()));
    // A spin that missed an answer the longest spin would have caught grows
    // too: halving on every such miss would settle below the usual answer
    // time and never catch one again.
    if (spun) {
        const bool worth = caught || took <= nanoseconds(AnswerSpin).count();
        mAnswerSpinNs.store(adapted(spin, worth, nanoseconds(MinSpin).count(), nanoseconds(AnswerSpin).count()),
                            std::memory_order_relaxed);
    }
    const qint64 recent = mAnswerNs.load(std::memory_order_relaxed);
    mAnswerNs.store(recent + (took - recent) / 8, std::memory_order_relaxed);
}

EpsNetHandoff::Job* EpsNetHandoff::next(bool linger)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mQueue.empty() && linger && !mInterrupted) {
        lock.unlock();
        const bool caught = spinFor(std::chrono::nanoseconds(mCommandSpinNs), [this] { return hasQueued(); });
        mCommandSpinNs = adapted(mCommandSpinNs, caught, std::chrono::nanoseconds(MinSpin).count(),
                                 std::chrono::nanoseconds(CommandSpin).count());
        lock.lock();
        if (mQueue.empty() && !mInterrupted) {
            mLingering = true;
            mQueueCv.wait_for(lock, CommandLinger, [this] { return !mQueue.empty() || mInterrupted; });
            mLingering = false;
        }
    }
    mInterrupted = false;
    if (mQueue.empty()) {
        mActive = false;
        return nullptr;
    }
    Job* job = mQueue.front();
    mQueue.pop_front();
    mQueued.store(int(mQueue.size()), std::memory_order_release);
    return job;
}

void EpsNetHandoff::complete(Job* job)
{
    mPending.fetch_sub(1, std::memory_order_acq_rel);
    if (!job->blocking) {
        delete job;
        return;
    }
    bool sleepers = false;
    {
        std::lock_guard<std::mutex> lock(mDoneMutex);
        // The caller may return the moment it sees this: the job is not
        // touched afterwards.
        job->doneAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        job->done.store(true, std::memory_order_release);
        sleepers = mSleepers > 0;
    }
    if (sleepers)
        mDoneCv.notify_all();
}

void EpsNetHandoff::interrupt()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mInterrupted = true;
    }
    mQueueCv.notify_one();
}

void EpsNetHandoff::waitForCallers()
{
    while (mCallers.load(std::memory_order_acquire) > 0)
        std::this_thread::yield();
}
