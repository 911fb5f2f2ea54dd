#pragma once

#include "log4qt/appender.h"

#include <QList>
#include <QMutex>
#include <QStringList>

namespace Log4Qt {

// Keeps events in memory, so that tests can assert the exact log texts.
class ListAppender : public Appender
{
public:
    ListAppender() = default;

    QList<LoggingEvent> list() const;
    // The plain messages, optionally only those at `level` or above.
    QStringList messages(Level minLevel = Level::NULL_INT) const;
    bool contains(const QString& message) const;
    void clearList();

protected:
    void append(const LoggingEvent& event, const QString& text) override;

private:
    mutable QMutex mListMutex;
    QList<LoggingEvent> mEvents;
};

} // namespace Log4Qt
