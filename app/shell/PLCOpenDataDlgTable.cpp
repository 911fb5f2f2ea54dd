/*
 * Passes a fixed 1 to ListTableView and adds nothing else.
 */
#include "PLCOpenDataDlgTable.h"

PLCOpenDataDlgTable::PLCOpenDataDlgTable(QWidget* parent)
    : ListTableView(1, parent)
{
}
