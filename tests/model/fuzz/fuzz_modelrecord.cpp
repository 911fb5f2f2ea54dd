// Record walks over geometries of a bad definition file: the input describes
// up to eight fields of a record and one nested record, then the bytes handed
// to setData; the image is then encoded back. Nothing may be read or written
// outside the record, and nothing may hang.

#include "PLC.h"
#include "PLCStructure.h"
#include "PLCStructureItem.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    int byte() { return pos < size ? data[pos++] : 0; }
    int i16()
    {
        const int lo = byte();
        return int(int16_t(uint16_t(lo | (byte() << 8))));
    }
};

void addFields(Reader& in, PLC* plc, PLCStructure* structure, const QString& prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        auto* item = new PLCStructureItem;
        item->m_name = prefix + QString::number(i);
        item->m_type = in.byte() % 21 - 1; // -1 .. 19, types without codec included
        item->m_offset = in.i16();
        item->m_size = in.i16() % 64;
        item->m_bit = in.byte() - 8;
        item->m_arrSize = in.i16() % 512;
        item->m_arrRows = in.i16();
        item->m_arrCols = in.i16();
        plc->addStructureItem(item);
        structure->addItem(item);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    PLC plc;
    PLCStructure* root = PLCStructure::create(Enums::TStatistic, &plc);
    root->m_name = QStringLiteral("R");
    root->m_size = in.byte() * 4;
    root->m_address = in.i16();
    addFields(in, &plc, root, QStringLiteral("F"), in.byte() % 9);

    PLCStructure* nested = PLCStructure::create(Enums::TStatistic, &plc);
    nested->m_name = QStringLiteral("N");
    nested->m_size = in.i16();
    nested->m_address = root->m_address + in.i16();
    addFields(in, &plc, nested, QStringLiteral("G"), in.byte() % 5);
    root->addStructure(nested);

    const QByteArray bytes = in.pos < size
        ? QByteArray(reinterpret_cast<const char*>(data + in.pos), int(size - in.pos))
        : QByteArray();
    // An exact copy, so that a read past the bytes given is caught.
    char* exact = new char[size_t(bytes.size()) + 1];
    std::memcpy(exact, bytes.constData(), size_t(bytes.size()));
    root->setData(QByteArray::fromRawData(exact, bytes.size()), true);
    QByteArray image;
    root->toByteArray(image);
    delete root;
    delete[] exact;
    return 0;
}
