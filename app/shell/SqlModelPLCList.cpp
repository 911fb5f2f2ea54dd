/*
 * Swaps the type code in column 1 for its name on display only; other roles still give the raw
 * value.
 */
#include "SqlModelPLCList.h"

#include "PLC.h"

SqlModelPLCList::SqlModelPLCList(QObject* parent)
    : QSqlQueryModel(parent)
{
}

QVariant SqlModelPLCList::data(const QModelIndex& item, int role) const
{
    const QVariant value = QSqlQueryModel::data(item, role);
    if (role == Qt::DisplayRole && item.column() == 1 && value.isValid())
        return PLC::deviceTypeName(value.toString());
    return value;
}
