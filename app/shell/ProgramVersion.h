#pragma once

#include "KelmarisVersion.h"

#include <QByteArray>
#include <QHash>

// The program's version resource, from the version the build was made with:
// what main registers with VerStamp before the application object reads it.
inline QHash<QByteArray, QByteArray> programVersionItems()
{
    return {
        {QByteArrayLiteral("ProductName"), QByteArrayLiteral(KELMARIS_PRODUCT_NAME)},
        {QByteArrayLiteral("CompanyName"), QByteArrayLiteral(KELMARIS_COMPANY_NAME)},
        {QByteArrayLiteral("ProductVersion"), QByteArrayLiteral(KELMARIS_PRODUCT_VERSION)},
    };
}
