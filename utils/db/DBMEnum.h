#pragma once

#include "TalvexQtUtilsGlobal.h"

// Column types of the database model. Each value is the character code of the
// type letter that the model file gives for the column.
class TALVEXQTUTILS_EXPORT DBMEnum
{
public:
    enum DataType : unsigned int {
        dtNone = 0,
        dtIdentity = 'A',  // number assigned by the database
        dtChar = 'C',      // text; one-character codes when enumerated
        dtDateTime = 'D',  // "yyyy-MM-dd hh:mm:ss.zzz" text
        dtFloat = 'F',     // number
        dtGeneral = 'G',   // binary data or long text
        dtLogical = 'L',   // '1' or '0'
        dtMemo = 'M',      // long text or binary data
        dtNumber = 'N'     // number; enumerations compare as integers
    };

    // Flag bits of a column.
    enum ColumnFlag : unsigned int {
        flagEnum = 0x400,        // the column has enumeration values
        flagNotIdentity = 0x800, // never taken as the table's identity column
        flagIdentity = 0x20000   // identity column
    };

    static bool isNumeric(DataType type)
    {
        return type == dtFloat || type == dtNumber;
    }
};
