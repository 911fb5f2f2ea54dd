#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QByteArray>

class QSettings;
class QString;
class QTableView;

// A table view's horizontal header state as the settings keep it. With a
// saved state the header takes it as it is. Without one the columns are
// fitted to their header and content when the table is first shown (and its
// model filled), and later widened where a shown cell needs more room (rows
// added, renamed, scrolled into view, a header text changed, a column shown
// again) and fitted anew when the program's language changes or the table is
// told that its texts changed language (refit); such widths belong to that
// table's content and are not saved, so that the next table fits its own.
// Once the user moves or resizes a column, the header's state is saved and
// holds for every later table.
class TALVEXQTUTILS_EXPORT HeaderStateFit
{
public:
    // Restores `state`; an empty (or unreadable) state fits the columns on
    // first show.
    static void restoreOrFit(QTableView* table, const QByteArray& state);
    // Writes the header state under `key` when it came from the settings or
    // the user changed it; a state that is only a fit is not written.
    static void save(const QTableView* table, QSettings& settings, const QString& key);
    // The table's texts change language by other means than the program's
    // own switch (the language of a controller whose texts it shows): the
    // columns are fitted anew as on a change of the program's language, on a
    // later turn of the event loop, once the texts have followed. Does
    // nothing for a table without restoreOrFit, one whose widths come from
    // the settings or the user, or one not yet fitted.
    static void refit(QTableView* table);
    // True from restoreOrFit without a state until the columns are fitted.
    static bool fitPending(const QTableView* table);
};
