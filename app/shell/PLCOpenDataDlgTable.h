#pragma once

#include "ListTableView.h"

// The list of PLCOpenDataDlg: whole rows, the dialogs' row keys; a double click
// runs the dialog's default button.
class PLCOpenDataDlgTable : public ListTableView
{
    Q_OBJECT

public:
    explicit PLCOpenDataDlgTable(QWidget* parent = nullptr);
};
