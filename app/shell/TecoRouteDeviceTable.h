#pragma once

#include "ListTableView.h"

// The device chooser's table: the list-table keys, rows reached by their
// device name (column 0), a double click as "Vybrat".
class TecoRouteDeviceTable : public ListTableView
{
    Q_OBJECT

public:
    explicit TecoRouteDeviceTable(QWidget* parent = nullptr);
};
