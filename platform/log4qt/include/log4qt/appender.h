#pragma once

#include "log4qt/layout.h"
#include "log4qt/loggingevent.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>

namespace Log4Qt {

// Writes events somewhere. doAppend() may be called from any thread; it
// formats through the layout under the appender's own lock.
class Appender
{
public:
    virtual ~Appender() = default;

    void setLayout(Layout* layout) { mLayout.reset(layout); }
    Layout* layout() const { return mLayout.get(); }

    void setName(const QString& name) { mName = name; }
    QString name() const { return mName; }

    // Events below this level are not written by this appender.
    void setThreshold(Level level) { mThreshold.store(level.toInt()); }
    Level threshold() const { return Level(static_cast<Level::Value>(mThreshold.load())); }

    virtual void activateOptions() {}
    void doAppend(const LoggingEvent& event);

protected:
    // Called under the appender's lock with the formatted text.
    virtual void append(const LoggingEvent& event, const QString& text) = 0;

private:
    QMutex mMutex;
    std::unique_ptr<Layout> mLayout;
    QString mName;
    std::atomic<int> mThreshold{Level::NULL_INT};
};

} // namespace Log4Qt
