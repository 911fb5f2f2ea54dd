#pragma once

#include "ListTableView.h"

// The backup chooser's list: the common list-table keys, rows reached through
// column 1, a double click accepts the dialog.
class PLCSelectBackupDlgTable : public ListTableView
{
    Q_OBJECT

public:
    explicit PLCSelectBackupDlgTable(QWidget* parent = nullptr)
        : ListTableView(1, parent)
    {
    }
};
