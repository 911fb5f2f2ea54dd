/*
 * Passes 0 and the parent on to ListTableView, nothing more.
 */
#include "TecoRouteDeviceTable.h"

TecoRouteDeviceTable::TecoRouteDeviceTable(QWidget* parent)
    : ListTableView(0, parent)
{
}
