/*
 * Keeps one process-wide table of version items behind a mutex; a successful load copies it into
 * the stamp, which then answers look-ups without locking. Registration has to come first: until
 * then a load returns 0 and leaves the stamp's items as they were. Versions are handled as int
 * arrays owned by the caller.
 */
#include "VerStamp.h"

#include <QFileInfo>
#include <QList>
#include <QMutex>

namespace {

struct ProgramResource
{
    QMutex mutex;
    QHash<QByteArray, QByteArray> items;
    bool registered = false;
};

ProgramResource& programResource()
{
    static ProgramResource resource;
    return resource;
}

QString runningProgramPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

const char kEmpty[] = "";

} // namespace

void VerStamp::registerProgram(const QHash<QByteArray, QByteArray>& items)
{
    ProgramResource& r = programResource();
    QMutexLocker locker(&r.mutex);
    r.items = items;
    r.registered = true;
}

int VerStamp::Load()
{
    ProgramResource& r = programResource();
    QMutexLocker locker(&r.mutex);
    if (!r.registered)
        return 0;
    mItems = r.items;
    return 1;
}

int VerStamp::Load(const char* fileName)
{
    if (!fileName)
        return 0;
    const QString path = QFileInfo(QString::fromLocal8Bit(fileName)).canonicalFilePath();
    // A missing file yields an empty path, rejected first because two empty paths would compare
    // equal.
    if (path.isEmpty() || path != runningProgramPath())
        return 0;
    return Load();
}

const char* VerStamp::GetItem(const char* name) const
{
    if (!name)
        return kEmpty;
    const auto it = mItems.constFind(QByteArray(name));
    // The pointer leads into mItems, so don't keep it past a reload or the stamp's destruction.
    return it == mItems.constEnd() ? kEmpty : it->constData();
}

void VerStamp::GetProductVersion(int* version) const
{
    const QList<QByteArray> parts = QByteArray(GetItem("ProductVersion")).split('.');
    // "1.2.x" gives 1, 2, 0, 0; parts after the fourth are ignored.
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = i < parts.size() ? parts.at(i).toInt(&ok, 10) : 0;
        version[i] = ok ? value : 0;
    }
}

int VerStamp::CmpProductVersion(const int* a, const int* b, int count)
{
    // The first difference decides, numerically: 1.2 against 1.10 gives -1.
    for (int i = 0; i < count && i < 256; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int* VerStamp::CreateVer(int major, int minor, int third, int fourth, int* out)
{
    out[0] = major;
    out[1] = minor;
    out[2] = third;
    out[3] = fourth;
    return out;
}

QString VerStamp::VersionToString(const int* version)
{
    return QStringLiteral("%1.%2.%3.%4").arg(version[0]).arg(version[1]).arg(version[2]).arg(version[3]);
}
