#pragma once

#include <QElapsedTimer>
#include <QSemaphore>

#include <atomic>
#include <thread>

namespace bench {

// A second thread that answers every ping with a pong: the floor of a
// hand-over between two threads.
class PingPong
{
public:
    PingPong()
        : mThread([this] {
            for (;;) {
                mPing.acquire();
                if (mStop.load())
                    return;
                mPong.release();
            }
        })
    {
    }
    ~PingPong()
    {
        mStop.store(true);
        mPing.release();
        mThread.join();
    }
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    // Seconds for n pings answered.
    double run(int n)
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            mPing.release();
            mPong.acquire();
        }
        return t.nsecsElapsed() / 1e9;
    }

private:
    QSemaphore mPing;
    QSemaphore mPong;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

} // namespace bench
