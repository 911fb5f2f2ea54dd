#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QObject>

// The relations and operators in which conditions are stated.
class TALVEXQTUTILS_EXPORT DBEnum : public QObject
{
    Q_OBJECT

public:
    enum DBRel : int {
        LessThan = 0,
        LessThanOrEqual = 1,
        GreaterThan = 2,
        GreaterThanOrEqual = 3,
        Equal = 4,
        NotEqual = 5,
        Like = 6,
        NotLike = 7,
        In = 8,
        NotIn = 9,
        EqualNull = 10,
        NotEqualNull = 11
    };
    Q_ENUM(DBRel)

    // How a condition joins the condition that follows it.
    enum DBOp : int { And = 0, Or = 1 };
    Q_ENUM(DBOp)

    DBEnum() = default;
};
