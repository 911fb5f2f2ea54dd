#ifndef EPSNETHANDOFF_H
#define EPSNETHANDOFF_H

#include "TEpsNetCommandData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

/// The way commands reach the communication thread and their answers come
/// back. Callers append a job and, for a blocking command, wait for it to be
/// marked done; the communication thread takes the jobs in order and runs them
/// one at a time.
///
/// The communication thread runs its event loop (the relay client needs it),
/// and waking a sleeping event loop through a posted event costs several times
/// as much as a bare futex wake. So the queue only asks for a posted event when
/// the communication thread went back to its event loop; after each command
/// the thread keeps waiting on the queue for a short while, first spinning,
/// then asleep on a condition variable, so that a caller issuing a stream of
/// commands reaches it without the event loop. A blocking caller likewise
/// spins for its answer around the time it is due (from the recent answer
/// times) and sleeps otherwise. Both spins are bounded, shrink while they do
/// not pay and happen only around commands: an idle connection costs no
/// processor time.
class EpsNetHandoff
{
public:
    struct Job
    {
        /// The command as handed over: the caller's own for a blocking call
        /// (it outlives the job), the job's copy for an asynchronous one.
        const TEpsNetCommandData* command = nullptr;
        std::unique_ptr<TEpsNetCommandData> copy;
        int method = -1; // the slot's index in the meta-object
        bool blocking = false;
        /// When the communication thread finished the job (steady clock,
        /// nanoseconds); written before `done`.
        qint64 doneAtNs = 0;
        std::atomic<bool> done{false};
    };

    /// The longest the communication thread spins for the next command; it
    /// then waits for it asleep for a while before it returns to its event
    /// loop.
    static constexpr std::chrono::microseconds CommandSpin{100};
    static constexpr std::chrono::milliseconds CommandLinger{3};
    /// The longest a blocking caller spins for its answer. When recent answers
    /// took longer, it sleeps until about this long before the answer is due
    /// and spins from there, so that its own wake-up does not come on top of
    /// the answer's time.
    static constexpr std::chrono::microseconds AnswerSpin{100};
    /// The shortest spin either side keeps: a spin that ended empty-handed
    /// halves the next one (on a crowded machine a spinning thread takes a
    /// processor from the threads it waits for), one that caught its event
    /// doubles it again.
    static constexpr std::chrono::microseconds MinSpin{10};
    /// Answer times above this count as this in the moving average.
    static constexpr std::chrono::milliseconds AnswerTimeCap{50};

    EpsNetHandoff() = default;
    EpsNetHandoff(const EpsNetHandoff&) = delete;
    EpsNetHandoff& operator=(const EpsNetHandoff&) = delete;

    // ---- callers ------------------------------------------------------------------
    /// Counts a caller in and out, so that close() can wait until none is left
    /// inside. leave() is the caller's last touch of this object.
    void enter() { mCallers.fetch_add(1, std::memory_order_acq_rel); }
    void leave() { mCallers.fetch_sub(1, std::memory_order_acq_rel); }
    /// Appends the job. False when the queue is closed (the job is not taken).
    /// \a wake is set when the communication thread is back in its event loop
    /// and has to be woken through it.
    bool push(Job* job, bool* wake);
    /// Waits until the communication thread marked the job done.
    void wait(Job& job);

    // ---- the communication thread -------------------------------------------------
    /// The next job, or null when none came within the linger time (with
    /// \a linger false: at once); the thread then counts as back in its event
    /// loop, and the next push asks for a wake-up.
    Job* next(bool linger);
    /// True while jobs wait.
    bool hasQueued() const { return mQueued.load(std::memory_order_acquire) > 0; }
    /// Marks a blocking job done and wakes its caller; deletes an asynchronous one.
    void complete(Job* job);
    /// Ends a linger under way (an abort).
    void interrupt();
    /// Jobs still queued count as done without running; no new jobs are taken;
    /// returns once no caller is inside any more. The callers' answers of
    /// blocking jobs are filled by \a fail first.
    template <typename Fail>
    void close(Fail fail)
    {
        std::deque<Job*> left;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mClosed = true;
            left.swap(mQueue);
            mQueued.store(0, std::memory_order_release);
        }
        for (Job* job : left) {
            fail(*job);
            complete(job);
        }
        waitForCallers();
    }
    /// Commands handed over that have not finished yet.
    int pending() const { return mPending.load(std::memory_order_acquire); }

private:
    void waitForCallers();

    mutable std::mutex mMutex;
    std::condition_variable mQueueCv; // the communication thread lingers on it
    std::deque<Job*> mQueue;
    bool mActive = false;    // the communication thread runs or lingers, no wake-up needed
    bool mLingering = false; // ... and is asleep on mQueueCv
    bool mInterrupted = false;
    bool mClosed = false;
    std::atomic<int> mQueued{0};
    std::atomic<int> mPending{0};
    std::atomic<int> mCallers{0};

    std::mutex mDoneMutex;
    std::condition_variable mDoneCv; // blocking callers sleep on it
    int mSleepers = 0;               // guarded by mDoneMutex
    // Recent answer time, a moving average: from the hand-over to the moment
    // the answer was ready, not to the moment its caller woke up, so that a
    // caller's own late wake-up does not teach the next ones to sleep longer.
    std::atomic<qint64> mAnswerNs{0};
    std::atomic<qint64> mAnswerSpinNs{std::chrono::nanoseconds(AnswerSpin).count()};
    qint64 mCommandSpinNs = std::chrono::nanoseconds(CommandSpin).count(); // the communication thread's own
};

#endif // EPSNETHANDOFF_H
