#pragma once

#include <QSqlDatabase>

// How long a connection waits for a lock held by another connection (the
// busy timeout of SQLite), set for the life of the object and set back
// when it goes to the value the connection had, read back from it.
//
// On other drivers and on a connection that is not open nothing is set;
// isSet() is then false, as when the connection refuses the value.
class StoreBusyTimeout
{
public:
    StoreBusyTimeout(QSqlDatabase db, int milliseconds);
    ~StoreBusyTimeout();
    StoreBusyTimeout(const StoreBusyTimeout&) = delete;
    StoreBusyTimeout& operator=(const StoreBusyTimeout&) = delete;

    bool isSet() const { return m_set; }
    // The connection's wait before, restored when the object goes (-1 when
    // nothing was set).
    int previous() const { return m_previous; }

    // Sets the connection's wait for good, with nothing to restore: for a
    // connection whose thread uses it alone. False when nothing was set.
    static bool set(QSqlDatabase db, int milliseconds);

private:
    QSqlDatabase m_db;
    int m_previous = -1;
    bool m_set = false;
};
