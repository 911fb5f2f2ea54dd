#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QString>

// Every place the program reads or writes files.
//
// Writable data (the definition-file cache "DefFiles", the database under
// "Data", the log under "Log", the print header) lives in the data directory:
// $KELMARIS_DATA_DIR when set, else "Talvex/Kelmaris" in the user's data
// directory (~/.local/share), shared by the program and its tools.
// Files shipped with the program (the demo definition files, the database
// model and the empty database, translations) live in the share directory:
// $KELMARIS_SHARE_DIR when set, else "share/kelmaris" beside the program's
// directory ("<prefix>/bin/Kelmaris" → "<prefix>/share/kelmaris").
//
// Directory results end without a separator; the caller joins with "/".
class TALVEXQTUTILS_EXPORT AppLocations
{
public:
    static QString dataDir();
    static QString shareDir();

    static QString defFilesDir();       // <data>/DefFiles
    static QString logFile();           // <data>/Log/log.txt
    static QString databaseFile();      // <data>/Data/Kelmaris.db3
    static QString companyHeaderFile(); // <data>/CompanyHeader.html

    static QString databaseModelFile();  // <share>/Data/KELMARIS_DBM_CS.xml
    static QString shippedDatabaseFile(); // <share>/Data/Kelmaris.db3
    static QString shippedDefFilesDir(); // <share>/DefFiles
    static QString translationsDir();    // <share>/translations
    static QString shippedCompanyHeaderFile(); // <share>/CompanyHeader.html

    // Creates the data directory (and its parents) when missing.
    static bool ensureDataDir();
    // Copies the shipped company header into the data directory when the
    // user has none there; an existing one is never touched. False when a
    // missing header could not be provided.
    static bool provideCompanyHeader();
};
