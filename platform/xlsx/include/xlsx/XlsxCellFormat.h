#pragma once

#include <QString>

// How one cell looks: its number format code (empty: General), its horizontal
// alignment, whether it is centred vertically and whether its font is bold.
struct XlsxCellFormat
{
    enum HorizontalAlignment { AlignGeneral, AlignLeft, AlignCenter };

    QString numberFormat;
    HorizontalAlignment horizontal = AlignGeneral;
    bool verticalCenter = false;
    bool bold = false;

    bool operator==(const XlsxCellFormat& other) const
    {
        return numberFormat == other.numberFormat && horizontal == other.horizontal
            && verticalCenter == other.verticalCenter && bold == other.bold;
    }
    bool operator!=(const XlsxCellFormat& other) const { return !(*this == other); }
};
