#pragma once

#include <QSqlQueryModel>

// The controllers of the local database as the connection register and the
// stored-data dialog list them: every column of the register, the device type
// shown by its name.
class SqlModelPLCList : public QSqlQueryModel
{
    Q_OBJECT

public:
    explicit SqlModelPLCList(QObject* parent = nullptr);

    // Column 1 shows the device type's name ("TQ" for "AAAA"); every other
    // cell is the query's value.
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;
};
