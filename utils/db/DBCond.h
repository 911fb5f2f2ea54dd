#pragma once

#include "DBEnum.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>

class DBMSqlQuery;

// Base of everything that can stand in a condition list.
class TALVEXQTUTILS_EXPORT DBCond : public QObject
{
    Q_OBJECT

public:
    DBCond() = default;

    // The SQL text of each relation, in the order of DBEnum::DBRel.
    static const QStringList m_dbRelSQL;
    // The text of one relation; empty for a value outside the enumeration.
    static QString relSQL(DBEnum::DBRel rel);

    // The value of a table or column field that means "own table" or "none".
    static constexpr uint AllOnes = uint(-1);
};

typedef QList<const DBCond*> DBCondL;

Q_DECLARE_METATYPE(const DBCond*)

TALVEXQTUTILS_EXPORT QList<const DBCond*> operator<<(QList<const DBCond*> list, const DBCond& cond);
