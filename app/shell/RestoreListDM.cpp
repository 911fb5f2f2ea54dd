/*
 * Hands each cell to BackupListDM::listData(), so both backup lists read alike.
 */
#include "RestoreListDM.h"

#include "BackupListDM.h"

RestoreListDM::RestoreListDM(QObject* parent)
    : QSqlQueryModel(parent)
{
}

QVariant RestoreListDM::data(const QModelIndex& index, int role) const
{
    return BackupListDM::listData(*this, index, role);
}
