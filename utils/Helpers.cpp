/*
 * Gathers independent helpers for bits, rounding, text width, network waits, the wait cursor,
 * system detection, packed data blocks and the time zone. encrypt() compresses and then rotates
 * every byte by its position; decrypt() reverses the rotation, checks the claimed size and passes
 * the stream to inflateExactly(). The system description is kept under a mutex once a known system
 * is found, while the wait cursor relies on a plain flag without a lock.
 */
#include "Helpers.h"

#include "EventLoopWait.h"

#include <ctime>
#include <log4qt/logger.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QNetworkReply>
#include <QPointer>
#include <QSysInfo>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <zlib.h>

#include <algorithm>

namespace {

Log4Qt::Logger* helpersLogger()
{
    return Log4Qt::Logger::logger("Helpers");
}

inline quint8 rotateLeft(quint8 b, unsigned k)
{
    // Counts wrap at 8, so 9 acts as 1: 0x81 rotated left by 9 gives 0x03, and rotateRight() with
    // the same count restores 0x81.
    k &= 7u;
    return k == 0 ? b : static_cast<quint8>((b << k) | (b >> (8u - k)));
}

inline quint8 rotateRight(quint8 b, unsigned k)
{
    k &= 7u;
    return k == 0 ? b : static_cast<quint8>((b >> k) | (b << (8u - k)));
}

// Unpacks a zlib stream into exactly `expected` bytes. False when the stream is
// damaged, ends early, or would give more than `expected` bytes.
bool inflateExactly(const uchar* in, int inSize, QByteArray& out, uInt expected, QString& why)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        why = QStringLiteral("zlib cannot be initialised");
        return false;
    }
    out.resize(static_cast<int>(expected));
    // One byte more than claimed, so that a stream that goes on past its claim is seen.
    char extra = 0;
    zs.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(in));
    zs.avail_in = static_cast<uInt>(inSize);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = expected;
    int rc = inflate(&zs, Z_FINISH);
    // The buffer is full but the stream has not ended. For 11 bytes claimed as 10, this second
    // call puts the last byte into `extra`, so `produced` becomes 11 and the claim is refused; a
    // stream cut short there adds nothing and is reported as truncated.
    if (rc != Z_STREAM_END && zs.avail_out == 0 && rc != Z_DATA_ERROR && rc != Z_MEM_ERROR) {
        zs.next_out = reinterpret_cast<Bytef*>(&extra);
        zs.avail_out = 1;
        rc = inflate(&zs, Z_FINISH);
    }
    const uLong produced = zs.total_out;
    inflateEnd(&zs);

    if (rc == Z_STREAM_END && produced == expected)
        return true;
    if (rc == Z_STREAM_END || produced > expected)
        why = QStringLiteral("the data unpacks to %1%2 bytes, not the %3 bytes it claims")
                  .arg(produced > expected ? QStringLiteral("more than ") : QString())
                  .arg(std::min<uLong>(produced, expected))
                  .arg(expected);
    else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT)
        why = QStringLiteral("the compressed stream is damaged");
    else
        why = QStringLiteral("the compressed stream is truncated");
    // The caller never sees partly unpacked bytes after a failure.
    out.clear();
    return false;
}

bool gWaitCursorShown = false;

// Guards the two values below; OsUnknown in gOsCode means that nothing has been kept yet.
QMutex gOsMutex;
QString gOsText;
OsVersion gOsCode = OsUnknown;

} // namespace

bool getBit(unsigned int value, unsigned char bit)
{
    // The mask keeps the shift within 0 to 31, since shifting by the full width is undefined; bit
    // 33 therefore reads bit 1.
    return ((value >> (bit & 31u)) & 1u) != 0;
}

void setBit(unsigned int& value, unsigned char bit, bool on)
{
    const unsigned int mask = 1u << (bit & 31u);
    if (on)
        value |= mask;
    else
        value &= ~mask;
}

double round(double value, int decimals)
{
    // Rounds by printing and parsing again: 2.718 with 2 decimals becomes "2.72", then 2.72. Both
    // steps use the C locale, so the decimal point matches under any user locale.
    return QStringLiteral("%1").arg(value, 1, 'f', decimals, QLatin1Char(' ')).toDouble();
}

int textWidth(const QString& text, QWidget* widget)
{
    if (text.isEmpty() || !widget)
        return 0;
    QTextLayout layout(text, widget->font(), widget);
    int width = 0;
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Text wraps at this width, so the result is the natural width of the widest line, not the
        // sum of all lines. The y step only places the lines and does not affect the result.
        line.setLineWidth(1000);
        line.setPosition(QPointF(0, y));
        y += 30;
        width = std::max(width, static_cast<int>(line.naturalTextWidth()));
    }
    layout.endLayout();
    return width;
}

void waitForFinishing(QNetworkReply* reply, int timeout)
{
    // A reply deleted by a slot that runs during the wait ends the wait too.
    const QPointer<QNetworkReply> watched(reply);
    // The wait also ends on time-out or shutdown, and nothing is returned, so the caller must
    // check the reply itself. A null reply returns at once.
    EventLoopWait::until([&watched] { return !watched || watched->isFinished(); }, timeout);
}

void startWaitCursor()
{
    // Repeated starts push only one override cursor, so a single endWaitCursor() undoes them all;
    // calls are not counted. An application without a GUI has no cursor to set.
    if (gWaitCursorShown || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    gWaitCursorShown = true;
}

void endWaitCursor()
{
    if (!gWaitCursorShown)
        return;
    // Cleared even when the application object is already gone, so that the flag does not block a
    // later start.
    gWaitCursorShown = false;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

bool getOSVersion(QString& text, OsVersion& code)
{
    QMutexLocker locker(&gOsMutex);
    if (gOsCode != OsUnknown) {
        // The text is appended to what the caller passed in, whereas the code is overwritten.
        text += gOsText;
        code = gOsCode;
        return true;
    }
    code = OsUnknown;
    const QString kernel = QSysInfo::kernelType();
    if (kernel.isEmpty())
        return false;
    // "Debian GNU/Linux 12 (bookworm) (Kernel linux 6.1.0-17-amd64, x86_64)"
    const QString description = QStringLiteral("%1 (Kernel %2 %3, %4)")
                                    .arg(QSysInfo::prettyProductName(), kernel, QSysInfo::kernelVersion(),
                                         QSysInfo::currentCpuArchitecture());
    text += description;
    if (kernel == QLatin1String("linux"))
        code = OsLinux;
    // Only the description is kept, not what the caller's text held before.
    gOsText = description;
    // On a kernel other than linux this stays OsUnknown, so the call still succeeds but the next
    // one builds the description again.
    gOsCode = code;
    return true;
}

bool getOSVersion(QString& text)
{
    OsVersion code = OsUnknown;
    return getOSVersion(text, code);
}

bool getOSVersion(OsVersion& code)
{
    QString text;
    return getOSVersion(text, code);
}

QByteArray encrypt(const QByteArray& data)
{
    // qCompress() puts the unpacked size in four big-endian bytes before the zlib stream; these
    // are rotated as well. The first byte turns by 1, the second by 2, and the eighth by 8, which
    // leaves it unchanged.
    QByteArray block = qCompress(data, 9);
    uchar* p = reinterpret_cast<uchar*>(block.data());
    for (int i = 0; i < block.size(); ++i)
        p[i] = rotateLeft(p[i], static_cast<unsigned>(i + 1));
    return block;
}

QByteArray decrypt(const QByteArray& data, int maxSize)
{
    // An empty result can mean either that the packed data was empty or that the block was
    // refused; only refusals are logged.
    const int n = data.size();
    if (n < 4) {
        helpersLogger()->warn(QStringLiteral("decrypt: %1 bytes are too short for a compressed block").arg(n));
        return QByteArray();
    }
    QByteArray block(n, Qt::Uninitialized);
    const uchar* in = reinterpret_cast<const uchar*>(data.constData());
    uchar* p = reinterpret_cast<uchar*>(block.data());
    for (int i = 0; i < n; ++i)
        p[i] = rotateRight(in[i], static_cast<unsigned>(i + 1));

    // The restored bytes 00 00 01 00 claim 256 bytes.
    const quint32 claimed = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (claimed == 0 && n == 4)
        return QByteArray(); // qCompress of no data
    // Checked before inflateExactly() allocates the claimed size. As the limit is an int, a size
    // that passes also fits the int that resize() takes; a negative limit counts as 0.
    if (claimed > static_cast<quint32>(std::max(0, maxSize))) {
        helpersLogger()->warn(QStringLiteral("decrypt: the block claims %1 bytes, more than the limit of %2 bytes")
                                  .arg(claimed)
                                  .arg(maxSize));
        return QByteArray();
    }
    QByteArray out;
    QString why;
    if (!inflateExactly(p + 4, n - 4, out, static_cast<uInt>(claimed), why)) {
        helpersLogger()->warn(QStringLiteral("decrypt: %1").arg(why));
        return QByteArray();
    }
    return out;
}

void cacheLocalTimeZone()
{
    // A TZ that is already set, even to an empty value, takes precedence.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // With TZ unset, glibc checks /etc/localtime again on time conversions; naming the file lets
    // it keep the zone that tzset() loads.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
