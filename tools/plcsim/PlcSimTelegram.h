#ifndef PLCSIMTELEGRAM_H
#define PLCSIMTELEGRAM_H

#include <QByteArray>
#include <QString>

/// One request telegram as the simulated controller received it.
struct PlcSimTelegram
{
    quint8 startDelimiter = 0; // 0x10 SD1, 0x68 SD2, 0xDC SD4, 0xE5 SC
    quint8 destAddr = 0;
    quint8 sourceAddr = 0;
    quint8 fc = 0;
    QByteArray pdu;            // the service message of an SD2 telegram
    bool fcsOk = false;

    quint8 service() const { return pdu.isEmpty() ? 0 : quint8(pdu.at(0)); }
    /// Memory services (READN, READB, READBD, WRITEN).
    quint8 reg() const { return byte(1); }
    quint16 offset() const { return quint16(byte(2) | (byte(3) << 8)); }
    quint8 length() const { return byte(4); }
    QByteArray writeData() const { return pdu.mid(5); }
    /// File service: 2 open, 3 close, 4 read block.
    quint8 fileOp() const { return service() == 0x28 ? byte(1) : 0; }
    quint8 openMode() const { return byte(2); }
    QByteArray path() const;   // of an open request, without the terminating zero
    quint32 handle() const { return fileOp() == 3 ? le32(3) : le32(2); }
    quint32 fileOffset() const { return le32(6); }
    quint32 count() const { return le32(10); }

private:
    quint8 byte(int i) const { return i < pdu.size() ? quint8(pdu.at(i)) : 0; }
    quint32 le32(int i) const
    {
        return quint32(byte(i)) | (quint32(byte(i + 1)) << 8) | (quint32(byte(i + 2)) << 16)
             | (quint32(byte(i + 3)) << 24);
    }
};

inline QByteArray PlcSimTelegram::path() const
{
    if (fileOp() != 2 || pdu.size() < 7)
        return {};
    const QByteArray p = pdu.mid(7);
    const int nul = p.indexOf('\0');
    return nul < 0 ? p : p.left(nul);
}

#endif // PLCSIMTELEGRAM_H
