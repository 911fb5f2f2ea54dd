#pragma once

#include "ListTableView.h"

// The list of PLCOpenDlg: whole rows, the dialogs' row keys; a double click
// runs the dialog's default button.
class PLCOpenDlgTable : public ListTableView
{
    Q_OBJECT

public:
    explicit PLCOpenDlgTable(QWidget* parent = nullptr);
};
