// libFuzzer target: the import of export files into a temporary copy of the
// shipped database. Every input must end in a clean success or a logged
// refusal that leaves no open transaction behind.

#include "ExportTestDb.h"
#include "PLCDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz_exportimport";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static DBMSys model;
    static const bool ready = [] {
        qputenv("KELMARIS_DATA_DIR", dir.path().toLocal8Bit());
        return dir.isValid() && ExportTestDb::addConnection(model)
               && ExportTestDb::openFresh(dir.filePath(QStringLiteral("Kelmaris.db3")));
    }();
    if (!ready)
        std::abort();

    const QString file = dir.filePath(QStringLiteral("input.tqe"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    PLCDb::importFromFile(file);
    // The import ends its transaction on every path.
    if (QSqlDatabase::database().rollback())
        std::abort();
    return 0;
}
