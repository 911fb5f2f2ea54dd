#pragma once

#include "TalvexQtUtilsGlobal.h"

#include <QByteArray>
#include <QString>

class QNetworkReply;
class QWidget;

// Small helpers shared by the whole program: bits of a 32-bit word, rounding,
// text width, a bounded wait for a network reply, the busy cursor, a one-line
// description of the running system and the scrambling of definition files.

// The running system as getOSVersion() reports it. The Windows values are kept
// as they always were; OsLinux is what this build reports.
enum OsVersion {
    OsUnknown = -1,
    OsWin32s = 0,
    OsWin95 = 1,
    OsWin95OSR2 = 2,
    OsWin98 = 3,
    OsWin98SE = 4,
    OsWinME = 5,
    OsWinNT4 = 6,
    OsWinNT4SP6a = 7,
    OsWin2000 = 8,
    OsWinXP = 9,
    OsWinServer2003 = 10,
    OsWinVista = 11,
    OsWinServer2008 = 12,
    OsWin7 = 13,
    OsWinServer2008R2 = 14,
    OsLinux = 15
};

// Bit `bit` of `value`; the bit number is taken modulo 32 (bit 32 is bit 0).
TALVEXQTUTILS_EXPORT bool getBit(unsigned int value, unsigned char bit);
// Sets or clears bit `bit` (modulo 32) of `value`; the other bits stay.
TALVEXQTUTILS_EXPORT void setBit(unsigned int& value, unsigned char bit, bool on);

// `value` written in fixed notation with `decimals` digits after the point and
// read back, so rounding follows Qt's fixed-point formatting.
TALVEXQTUTILS_EXPORT double round(double value, int decimals);

// The widest line, in whole pixels, of `text` laid out in the widget's font with
// lines of at most 1000 pixels. 0 for an empty text or a null widget.
TALVEXQTUTILS_EXPORT int textWidth(const QString& text, QWidget* widget);

// Waits through EventLoopWait (events served, user input not) until the
// reply finishes, `timeout` ms have passed or the program is shut down. Returns at once for a null or finished reply. The
// reply is not touched: the caller checks isFinished() and aborts it itself.
TALVEXQTUTILS_EXPORT void waitForFinishing(QNetworkReply* reply, int timeout);

// The busy cursor over the whole application. They do not nest: one
// endWaitCursor() undoes any number of startWaitCursor() calls.
TALVEXQTUTILS_EXPORT void startWaitCursor();
TALVEXQTUTILS_EXPORT void endWaitCursor();

// Appends a one-line description of the running system to `text` and sets
// `code`. The first recognised answer is cached for the rest of the run.
TALVEXQTUTILS_EXPORT bool getOSVersion(QString& text, OsVersion& code);
TALVEXQTUTILS_EXPORT bool getOSVersion(QString& text);
TALVEXQTUTILS_EXPORT bool getOSVersion(OsVersion& code);

// The keyless scrambling of definition files: qCompress at level 9 (4-byte
// big-endian length, then a zlib stream), then byte i rotated left by
// (i + 1) mod 8 bits.
TALVEXQTUTILS_EXPORT QByteArray encrypt(const QByteArray& data);

// The default bound on what decrypt() unpacks.
constexpr int kDecryptMaxSize = 64 * 1024 * 1024;

// The inverse of encrypt(). The length stored in the block is not trusted: a
// block that claims more than `maxSize` bytes, that is not a valid zlib stream,
// or whose stream unpacks to anything but the claimed length gives an empty
// array and one log line.
TALVEXQTUTILS_EXPORT QByteArray decrypt(const QByteArray& data, int maxSize = kDecryptMaxSize);

// Makes glibc read the local time zone once instead of looking at the zone
// file on every local-time conversion (every value read from a controller
// is stamped in local time). Does nothing when TZ is already set. Call it at
// start-up, before any thread runs.
TALVEXQTUTILS_EXPORT void cacheLocalTimeZone();
