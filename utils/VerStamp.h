#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The version resource of a program: its string items ("ProductName",
// "CompanyName", "ProductVersion") and four-part version arithmetic.
//
// Linux programs carry no version resource, so a program registers its own
// items once at start-up (registerProgram); Load() then reads those for the
// running program, and Load(fileName) for the running program's own file.
class TALVEXQTUTILS_EXPORT VerStamp
{
public:
    VerStamp() = default;

    // The running program's resource; a program calls this before Load().
    static void registerProgram(const QHash<QByteArray, QByteArray>& items);

    int Load();
    int Load(const char* fileName);

    // The item's text, or an empty text (never null) when there is none.
    const char* GetItem(const char* name) const;
    // "ProductVersion" split at "."; missing or non-numeric parts are 0.
    void GetProductVersion(int* version) const;

    static int CmpProductVersion(const int* a, const int* b, int count);
    static int* CreateVer(int major, int minor, int third, int fourth, int* out);
    static QString VersionToString(const int* version);

private:
    QHash<QByteArray, QByteArray> mItems;
};
