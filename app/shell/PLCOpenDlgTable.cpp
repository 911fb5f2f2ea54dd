/*
 * Passes a fixed 1 to ListTableView and adds nothing else.
 */
#include "PLCOpenDlgTable.h"

PLCOpenDlgTable::PLCOpenDlgTable(QWidget* parent)
    : ListTableView(1, parent)
{
}
