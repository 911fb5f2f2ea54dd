#include "StoreBusyTimeout.h"

#include "DBMSqlDatabase.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

bool setTimeout(const QSqlDatabase& db, int milliseconds)
{
    QSqlQuery pragma(db);
    return pragma.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

} // namespace

StoreBusyTimeout::StoreBusyTimeout(QSqlDatabase db, int milliseconds)
    : m_db(std::move(db))
{
    if (!DBMSqlDatabase::isSQLite(m_db) || !m_db.isOpen())
        return;
    {
        // The inner block ends this query before the new value is set.
        QSqlQuery pragma(m_db);
        if (!pragma.exec(QStringLiteral("PRAGMA busy_timeout")) || !pragma.next())
            return;
        m_previous = pragma.value(0).toInt();
    }
    m_set = setTimeout(m_db, milliseconds);
    // After a refused value previous() reads -1 again and the destructor leaves the connection
    // alone.
    if (!m_set)
        m_previous = -1;
}

StoreBusyTimeout::~StoreBusyTimeout()
{
    if (m_set)
        setTimeout(m_db, m_previous);
}

bool StoreBusyTimeout::set(QSqlDatabase db, int milliseconds)
{
    return DBMSqlDatabase::isSQLite(db) && db.isOpen() && setTimeout(db, milliseconds);
}
