#pragma once

#include <QSqlQueryModel>

// The parameter backups the restore dialog offers; shown as BackupListDM
// shows them.
class RestoreListDM : public QSqlQueryModel
{
    Q_OBJECT

public:
    explicit RestoreListDM(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
