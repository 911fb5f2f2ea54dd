// Record walks of a large structure: setData (decode of every field into the
// value store) and toByteArray (encode back into the image), the work that the
// updater does for every structure it reads or writes.

#include "PLC.h"
#include "PLCStructure.h"
#include "PLCStructureItem.h"

#include <QtTest>

#include <memory>

class BenchModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void decodeRecord();
    void encodeRecord();

private:
    PLC* m_plc = nullptr;
    PLCStructure* m_record = nullptr;
    QByteArray m_bytes;
};

void BenchModel::initTestCase()
{
    m_plc = new PLC;
    m_record = PLCStructure::create(Enums::TStatistic, m_plc);
    m_record->m_name = QStringLiteral("RECORD");
    m_record->m_size = 1024;
    // 256 fields of 4 bytes: DINT, REAL, a BOOL bit and a 4-byte STRING in turn.
    const Enums::DataTypes types[] = {Enums::DINT, Enums::REAL, Enums::BOOL, Enums::STRING};
    for (int i = 0; i < 256; ++i) {
        auto* item = new PLCStructureItem;
        item->m_name = QStringLiteral("F%1").arg(i);
        item->m_type = types[i % 4];
        item->m_offset = i * 4;
        item->m_size = item->m_type == Enums::BOOL ? 1 : 4;
        item->m_bit = i % 8;
        m_plc->addStructureItem(item);
        m_record->addItem(item);
    }
    m_bytes.resize(1024);
    for (int i = 0; i < m_bytes.size(); ++i)
        m_bytes[i] = char('A' + i % 26);
}

void BenchModel::cleanupTestCase()
{
    delete m_record;
    delete m_plc;
}

void BenchModel::decodeRecord()
{
    int flip = 0;
    QBENCHMARK {
        // Alternate two images so that every field changes on every pass.
        m_bytes[0] = char(flip++ & 1);
        m_record->setData(m_bytes, true);
    }
}

void BenchModel::encodeRecord()
{
    m_record->setData(m_bytes, true);
    QByteArray image;
    QBENCHMARK {
        image.clear();
        m_record->toByteArray(image);
    }
    QCOMPARE(image.size(), 1024);
}

QTEST_GUILESS_MAIN(BenchModel)
#include "bench_model.moc"
