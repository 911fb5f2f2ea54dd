#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QByteArray>

class QSettings;
class QString;
class QTableView;

// A table view's horizontal header state as the settings keep it. With a
// saved state the header takes it as it is; without one the columns are fitted
// to their header and content once the table is first shown (and its model
// filled), and only then is there a state worth saving.
class TALVEXQTUTILS_EXPORT HeaderStateFit
{
public:
    // Restores `state`; an empty state fits the columns on first show.
    static void restoreOrFit(QTableView* table, const QByteArray& state);
    // Writes the header state under `key`; nothing while the first fit is
    // still to come (a table closed unseen), so that what another table
    // saved, or the next table's own fit, holds.
    static void save(const QTableView* table, QSettings& settings, const QString& key);
    // True from restoreOrFit without a state until the columns are fitted.
    static bool fitPending(const QTableView* table);
};
