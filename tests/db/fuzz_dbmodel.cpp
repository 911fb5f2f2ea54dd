// Loads arbitrary bytes as a database model file and runs every lookup over
// what was read: nothing may crash, hang or read outside the lists.

#include "DBMSys.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// Each input overwrites the same model.xml in one directory that lives as long as the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.xml"));
    {
        // The inner scope closes the file and so flushes it before load() opens the path by name.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    DBMSys model;
    // The result is ignored on purpose: after a failed load the items read so far stay in the
    // model, and the lookups below must cope with them too.
    model.load(path, 4660);
    for (int t = 0; t < model.tableCount() && t < 64; ++t) {
        const TabItem* table = model.getTabItem(uint(t));
        model.getTabItem(table->Code);
        model.getColID(table);
        model.getPrimaryInxItem(uint(t));
        for (uint c = 0; c < model.columnCount(table) && c < 64; ++c) {
            const ColItem* col = model.getColItem(table, c);
            model.getColItem(table, col->Code);
            model.findEnumItem(col, QStringLiteral("1"));
            model.getEnumLabel(col, col->Code);
            // A RelFirst of -1 becomes a huge uint here, so the range check of getRelItem is
            // exercised as well.
            model.getRelItem(uint(col->RelFirst));
        }
        for (uint i = 0; i < table->InxCount && i < 8; ++i) {
            if (const InxItem* inx = model.getInxItem(table, i)) {
                for (uint k = 0; k < inx->KeyCount && k < 8; ++k)
                    model.getKeyItem(table, i, k);
            }
        }
    }
    return 0;
}
