#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QThread>

// A worker thread whose event loop runs under the crash handlers: a crash on it
// is logged with the thread's name as the module and "SEHThread::run" as the
// function, then the process dies by it (see CrashGuard, logSException).
class TALVEXQTUTILS_EXPORT SEHThread : public QThread
{
    Q_OBJECT

public:
    // `name` is not copied; it must outlive the thread (a literal does).
    explicit SEHThread(const char* name, QObject* parent = nullptr);

    const char* name() const { return mName; }

    // Block the calling thread, whichever it is.
    static void sleep(long seconds);
    static void msleep(long milliseconds);
    static void usleep(long microseconds);

protected:
    void run() override;

private:
    const char* mName;
};
