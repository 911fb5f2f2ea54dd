/*
 * Searches the local cache, the controller's SD card and the web store for the highest revision of
 * a definition file and hands back its bytes and base name. DefFileSearch works on a snapshot
 * taken by inputOf: run() first asks each place for a revision number, with -1 for none, and only
 * then fetches from the best place. Fetched bytes pass checkFile and saveToCache before they reach
 * the caller. PLCDefFile::loadDefFile stores the outcome and signals it, while PLC::loadDefFile
 * passes it on to the parser. The configured web address is the one piece of state shared between
 * searches, and a mutex guards it.
 */
#include "EpsNetBytes.h"
#include "PLCDefFile.h"

#include "AppLocations.h"
#include "Helpers.h"
#include "PLC.h"
#include "TEpsNetAnswerData.h"
#include "TEpsNetManager.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kDefSuffix = QStringLiteral(".def");

// Guards gWebUrl, because a search on a worker thread may read the address while another thread
// sets it.
QMutex gWebUrlLock;
QString gWebUrl; // configured base URL of the web store; empty: none

// File names carry the version without its dots, so "01.02.03" becomes "010203".
QString versionWithoutDots(const QString& softwareVersion)
{
    QString v = softwareVersion;
    v.remove(QLatin1Char('.'));
    return v;
}

// Callers append the device type directly, so the slash must be there. An empty address stays
// empty, because webRevision takes empty to mean that no store is configured; a lone "/" would
// pass for an address.
QString withSlash(QString url)
{
    if (!url.isEmpty() && !url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

// A device type names a directory of the cache: refuse anything that would
// leave it.
bool isSafeDeviceType(const QString& deviceType)
{
    return !deviceType.isEmpty() && !deviceType.contains(QLatin1Char('/'))
        && !deviceType.contains(QLatin1Char('\\')) && deviceType != QLatin1String(".")
        && deviceType != QLatin1String("..");
}


// Revisions are compared as numbers but named with two digits, so 7 has to become "07" again to
// match the stored file.
QString twoDigits(int revision)
{
    return QStringLiteral("%1").arg(revision, 2, 10, QLatin1Char('0'));
}

// What one search needs of the controller, read once when it starts.
struct SearchInput
{
    QString deviceType;
    QString softwareVersion;
    QString serialNumber;
    bool online = false;
    TEpsNetManager* manager = nullptr;
};

// Without a controller the input keeps its defaults. The empty version then fails versionIsValid,
// and run() ends in notAvailable() before it touches any place.
SearchInput inputOf(const PLC* plc)
{
    SearchInput in;
    if (!plc)
        return in;
    in.deviceType = plc->deviceType();
    in.softwareVersion = plc->softwareVersion();
    in.serialNumber = plc->serialNumber();
    in.online = plc->isOnline();
    in.manager = plc->manager();
    return in;
}

// One search over the cache, the SD card and the web store. Used by the
// worker and by the synchronous PLC::loadDefFile alike; only the logger,
// the parent of the network managers and the level of the cache-read
// message differ.
class DefFileSearch
{
public:
    // The directories are built from the device type before it is checked. That holds only because
    // run() calls versionIsValid before anything uses them.
    DefFileSearch(const SearchInput& in, QObject* netParent, Log4Qt::Logger* log, bool cacheReadIsError)
        : m_in(in)
        , m_netParent(netParent)
        , m_log(log)
        , m_cacheReadIsError(cacheReadIsError)
        , m_version(versionWithoutDots(in.softwareVersion))
        , m_cacheDir(PLCDefFile::cacheDir() + in.deviceType + QLatin1Char('/'))
        , m_sdDir(PLCDefFile::sdDir() + in.deviceType + QLatin1Char('/'))
    {
    }

    bool run(QByteArray* data, QString* baseName);

private:
    // Skip means this copy is unusable and the next place gets its turn; Fail ends the whole run
    // without a result.
    enum class Fetch { Ok, Skip, Fail };

    bool versionIsValid() const;
    qint16 localRevision(QString* lastName) const;
    bool sdRevision(qint16* revision, QString* chosenLine);
    qint16 webRevision();
    Fetch fetchFromWeb(qint16 revision, QByteArray* data, QString* baseName);
    Fetch fetchFromSd(const QString& line, QByteArray* data, QString* baseName);
    bool readFromCache(const QString& name, QByteArray* data, QString* baseName);
    bool notAvailable() const;
    QByteArray httpGet(const QUrl& url, qint64 maxSize, bool* ok, QString* errorText);
    // The last path component of an SD listing line when it names a
    // definition file of this version, else an empty text.
    QString sdEntryName(const QString& line) const;

    SearchInput m_in;
    // Parent of the network managers made in httpGet. It has to live in the thread that runs the
    // search, since a QObject and its children share one thread.
    QObject* m_netParent;
    Log4Qt::Logger* m_log;
    // True for PLC::loadDefFile, which logs an unreadable cache file as an error; false for the
    // worker, which logs it at debug level.
    bool m_cacheReadIsError;
    // Six digits once versionIsValid has passed. The code that cuts the revision out of a name at
    // offset 6 relies on this length.
    QString m_version;
    QString m_cacheDir;
    QString m_sdDir;
};

// Covers the device type as well as the version. "01.02.03" gives six digits and passes, while
// "1.2.3" gives "123" and is refused.
bool DefFileSearch::versionIsValid() const
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(m_version).hasMatch() && isSafeDeviceType(m_in.deviceType);
}

// The result is always false, so that run() can log and leave in one statement.
bool DefFileSearch::notAvailable() const
{
    m_log->error(QStringLiteral("The definition file for this PLC is not available. Serial Number = %1, PLC Software Version = %2")
                     .arg(m_in.serialNumber, m_in.softwareVersion));
    return false;
}

// Gives the highest cached revision and its file name, or -1 with lastName untouched. All
// remaining names share the six-digit version and have equal length, so sorting by name also sorts
// by revision.
qint16 DefFileSearch::localRevision(QString* lastName) const
{
    QStringList names = QDir(m_cacheDir).entryList(QStringList{PLCDefFile::fileNamePattern(m_in.softwareVersion)},
                                                   QDir::Files, QDir::Name);
    // The pattern's "??" also matches letters, and the filter ignores case:
    // only exact names of this version count, so that a stray file cannot
    // shadow the real revisions.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [this](const QString& n) {
                                   return !PLCDefFile::isDefFileName(n) || !n.startsWith(m_version);
                               }),
                names.end());
    if (names.isEmpty())
        return -1;
    *lastName = names.last();
    // Takes the two digits after the version: "01020307.def" gives "07", hence 7.
    return lastName->mid(6, 2).toShort();
}

QString DefFileSearch::sdEntryName(const QString& line) const
{
    const QStringList parts = line.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    // Every component is checked, not just the last, because the whole line is later sent to the
    // controller as the path to read.
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    const QString name = parts.last();
    if (!PLCDefFile::isDefFileName(name) || !name.startsWith(m_version))
        return QString();
    return name;
}

// The return value tells whether the search may go on, not whether a file was found. True with
// revision -1 means the card offers nothing usable; false makes run() stop.
bool DefFileSearch::sdRevision(qint16* revision, QString* chosenLine)
{
    *revision = -1;
    if (!m_in.manager)
        return false;
    TEpsNetAnswerData answer;
    m_in.manager->readFile(m_sdDir, &answer);
    if (answer.errorCode == TEpsNetAnswerData::ERR_OPENFILE || answer.errorCode == TEpsNetAnswerData::ERR_READFILE) {
        // The controller refuses the directory: no SD card, or no such
        // directory on it. The other places may still hold the file.
        m_log->debug(QStringLiteral("The SD card cannot be read. (Path = %1, %2)")
                         .arg(m_sdDir, TEpsNetAnswerData::errorName(answer.errorCode)));
        return true;
    }
    // Any other error is no statement about the card's content, so it must not be taken for "no
    // file there".
    if (answer.errorCode != TEpsNetAnswerData::DATA_OK)
        return false;
    if (answer.data.isEmpty()) {
        m_log->error(QStringLiteral("There is no definition file on the SD card. (Path = %1)").arg(m_sdDir));
        return true;
    }

    // isDefFileName accepts lower case only, so a listed "01020307.DEF" would be dropped without
    // this. The chosen line keeps its lower-case form when fetchFromSd asks for it.
    const QString listing = QString::fromLatin1(epsNetBytes(answer.data)).toLower();
    QStringList lines;
    for (const QString& raw : listing.split(QLatin1Char('\n'))) {
        // Removes a carriage return or padding around the entry, which would otherwise make the
        // exact name check fail.
        const QString line = raw.trimmed();
        if (!sdEntryName(line).isEmpty())
            lines.append(line);
    }
    // The sort compares whole lines, directory part included. Among entries with the same
    // directory part, the last one has the highest revision.
    lines.sort();
    const QString line = lines.isEmpty() ? QString() : lines.last();
    // Stays false when no line is left, since no conversion takes place then. An empty selection
    // thus ends in the same message as an unreadable number.
    bool ok = false;
    const qint16 rev = line.isEmpty() ? qint16(-1) : sdEntryName(line).mid(6, 2).toShort(&ok);
    if (!ok) {
        m_log->error(QStringLiteral("A wrong file name of the definition file on PLC. (File name = %1)").arg(line));
        return true;
    }
    *revision = rev;
    *chosenLine = line;
    return true;
}

// Turns the asynchronous request into a blocking call. On failure it returns an empty body with ok
// false and the reason in errorText; an empty body with ok true is a valid answer.
QByteArray DefFileSearch::httpGet(const QUrl& url, qint64 maxSize, bool* ok, QString* errorText)
{
    *ok = false;
    // Made here and not in the constructor, so that it belongs to the thread that runs the search.
    auto* manager = new QNetworkAccessManager(m_netParent);
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    bool tooLarge = false;
    const QMetaObject::Connection guard =
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxSize, &tooLarge](qint64 received, qint64) {
            // Stops an oversized transfer while it is still running. An answer of exactly maxSize
            // bytes is accepted.
            if (received > maxSize && !tooLarge) {
                tooLarge = true;
                reply->abort();
            }
        });
    waitForFinishing(reply, PLCDefFile::WebTimeoutMs);
    QByteArray body;
    // The order of the tests matters: an aborted reply also reports an error, so tooLarge has to
    // be asked before error() or the log would show only a cancelled operation.
    if (!reply->isFinished()) {
        reply->abort();
        *errorText = QStringLiteral("No answer within %1 ms.").arg(PLCDefFile::WebTimeoutMs);
    } else if (tooLarge) {
        *errorText = QStringLiteral("The answer is longer than %1 bytes.").arg(maxSize);
    } else if (reply->error() != QNetworkReply::NoError) {
        *errorText = reply->errorString();
    } else {
        body = reply->readAll();
        *ok = true;
    }
    // The lambda refers to the local tooLarge, but the reply lives on until its deferred deletion.
    // The connection must therefore end before this function returns.
    QObject::disconnect(guard);
    reply->deleteLater();
    manager->deleteLater();
    return body;
}

// A missing address, a failed request and a page without a matching name all give -1, so the web
// store then simply takes no part in the comparison.
qint16 DefFileSearch::webRevision()
{
    const QString base = PLCDefFile::webUrl();
    if (base.isEmpty())
        return -1;
    bool ok = false;
    QString error;
    const QByteArray page = httpGet(QUrl(base + m_in.deviceType + QLatin1Char('/')), PLCDefFile::MaxListingSize, &ok, &error);
    if (!ok)
        return -1;
    // The last name of this version in the page counts, not the highest.
    const QRegularExpression pattern(QRegularExpression::escape(m_version) + QStringLiteral("\\d\\d\\.def"));
    const QString text = QString::fromLatin1(page);
    QRegularExpressionMatch last;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        last = it.next();
    if (!last.hasMatch())
        return -1;
    return last.captured(0).mid(6, 2).toShort();
}

// For version "010203" and revision 7 the base name is "01020307", and the address ends in
// "01020307.def". A failed download or check gives Skip, but a failed cache write gives Fail. The
// output arguments are set only on success.
DefFileSearch::Fetch DefFileSearch::fetchFromWeb(qint16 revision, QByteArray* data, QString* baseName)
{
    const QString base = m_version + twoDigits(revision);
    const QUrl url(PLCDefFile::webUrl() + m_in.deviceType + QLatin1Char('/') + base + kDefSuffix);
    bool ok = false;
    QString error;
    const QByteArray body = httpGet(url, PLCDefFile::MaxFileSize, &ok, &error);
    if (!ok) {
        m_log->error(QStringLiteral("Downloading of definition file from web failed.\r\nError: %1").arg(error));
        return Fetch::Skip;
    }
    QString why;
    if (!PLCDefFile::checkFile(body, m_in.deviceType, base, &why)) {
        m_log->error(QStringLiteral("The definition file \"%1\" from web is refused: %2").arg(url.toString(), why));
        return Fetch::Skip;
    }
    if (!PLCDefFile::saveToCache(m_in.deviceType, body, base + kDefSuffix, m_log))
        return Fetch::Fail;
    *data = body;
    *baseName = base;
    return Fetch::Ok;
}

DefFileSearch::Fetch DefFileSearch::fetchFromSd(const QString& line, QByteArray* data, QString* baseName)
{
    if (!m_in.manager)
        return Fetch::Fail;
    TEpsNetAnswerData answer;
    m_in.manager->readFile(line, &answer);
    if (answer.errorCode == TEpsNetAnswerData::ERR_OPENFILE || answer.errorCode == TEpsNetAnswerData::ERR_READFILE) {
        m_log->debug(QStringLiteral("The definition file cannot be read from the SD card. (Path = %1, %2)")
                         .arg(line, TEpsNetAnswerData::errorName(answer.errorCode)));
        return Fetch::Skip;
    }
    if (answer.errorCode != TEpsNetAnswerData::DATA_OK)
        return Fetch::Fail;
    // Only the file name goes into the cache; the line may carry a directory. The line passed
    // sdEntryName in sdRevision already, so the name is not empty here.
    const QString name = sdEntryName(line);
    const QString base = name.left(8);
    const QByteArray bytes = epsNetBytes(answer.data);
    QString why;
    if (!PLCDefFile::checkFile(bytes, m_in.deviceType, base, &why)) {
        m_log->error(QStringLiteral("The definition file \"%1\" on PLC is refused: %2").arg(line, why));
        return Fetch::Skip;
    }
    if (!PLCDefFile::saveToCache(m_in.deviceType, bytes, name, m_log))
        return Fetch::Fail;
    *data = bytes;
    *baseName = base;
    return Fetch::Ok;
}

bool DefFileSearch::readFromCache(const QString& name, QByteArray* data, QString* baseName)
{
    const QString path = m_cacheDir + name;
    QFile file(path);
    // The size is tested before reading, so that an oversized file is never loaded into memory. It
    // is reported with the same message as a file that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > PLCDefFile::MaxFileSize) {
        const QString message = QStringLiteral("The file \"%1\" cannot be opened for reading.").arg(path);
        if (m_cacheReadIsError)
            m_log->error(message);
        else
            m_log->debug(message);
        return false;
    }
    *data = file.readAll();
    *baseName = name.left(8);
    return true;
}

// With cache 3, card 5 and web 5, the strict comparisons choose the card. With cache 3, card 2 and
// web 7, a skipped download leads past the card, which is older than the cache, to cached revision
// 3.
bool DefFileSearch::run(QByteArray* data, QString* baseName)
{
    if (!versionIsValid())
        return notAvailable();

    QString localName;
    const qint16 local = localRevision(&localName);

    qint16 sd = -1;
    QString sdLine;
    if (m_in.online && !sdRevision(&sd, &sdLine))
        return false; // the controller did not answer: no guessing from the other places

    // Asked after the controller, so that a run which ends there costs no web request. It is also
    // asked when the controller is offline.
    const qint16 web = webRevision();

    if (web > sd && web > local) {
        switch (fetchFromWeb(web, data, baseName)) {
        case Fetch::Ok:
            return true;
        case Fetch::Fail:
            return false;
        case Fetch::Skip:
            break;
        }
    }
    if (sd > local && m_in.online) {
        switch (fetchFromSd(sdLine, data, baseName)) {
        case Fetch::Ok:
            return true;
        case Fetch::Fail:
            return false;
        case Fetch::Skip:
            break;
        }
    }
    // Reached when no place has a newer copy or the newer ones were skipped. Without a cached file
    // there is nothing left to fall back on.
    if (local < 0)
        return notAvailable();
    return readFromCache(localName, data, baseName);
}

} // namespace

// ---- PLCDefFile -------------------------------------------------------------

PLCDefFile::PLCDefFile(PLC* plc)
    : QObject(nullptr)
    , m_plc(plc)
{
}

QString PLCDefFile::cacheDir()
{
    return AppLocations::defFilesDir() + QLatin1Char('/');
}

QString PLCDefFile::sdDir()
{
    return QStringLiteral("//DefFiles/");
}

QString PLCDefFile::webUrl()
{
    const QString env = qEnvironmentVariable("KELMARIS_DEFFILES_URL");
    if (!env.isEmpty())
        return withSlash(env);
    // The lock is held until the return value has been built from its own copy of the address.
    QMutexLocker lock(&gWebUrlLock);
    return withSlash(gWebUrl);
}

void PLCDefFile::setWebUrl(const QString& url)
{
    QMutexLocker lock(&gWebUrlLock);
    // Trimming makes an address of blanks count as none.
    gWebUrl = url.trimmed();
}

QString PLCDefFile::fileNamePattern(const QString& softwareVersion)
{
    return versionWithoutDots(softwareVersion) + QStringLiteral("??.def");
}

bool PLCDefFile::isDefFileName(const QString& name)
{
    static const QRegularExpression exact(QStringLiteral("^[0-9]{8}\\.def$"));
    return exact.match(name).hasMatch();
}

bool PLCDefFile::checkFile(const QByteArray& data, const QString& deviceType, const QString& baseName, QString* why)
{
    // An empty reason means the file passed; each test that fails fills it in.
    QString reason;
    if (data.isEmpty()) {
        reason = QStringLiteral("the file is empty");
    } else {
        const QByteArray xml = decrypt(data);
        if (xml.isEmpty()) {
            reason = QStringLiteral("the file cannot be unscrambled");
        } else {
            // Only the root's start tag is read. Comparing its fileName with the expected name
            // keeps a renamed file of another revision from being cached under a wrong number.
            QXmlStreamReader reader(xml);
            if (!reader.readNextStartElement() || reader.name() != QLatin1String("KELMARIS"))
                reason = QStringLiteral("the file is no definition file");
            else if (reader.attributes().value(QLatin1String("fileName")) != baseName)
                reason = QStringLiteral("the file is not \"%1\"").arg(baseName);
            else if (reader.attributes().value(QLatin1String("device")) != deviceType)
                reason = QStringLiteral("the file is not meant for the device type %1").arg(deviceType);
        }
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
}

bool PLCDefFile::saveToCache(const QString& deviceType, const QByteArray& data, const QString& fileName,
                             Log4Qt::Logger* log)
{
    const QString name = fileName.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
    const QString dir = cacheDir() + deviceType + QLatin1Char('/');
    const QString path = dir + name;
    // Tested before mkpath, so that a refused name or device type leaves no directory behind.
    if (!isSafeDeviceType(deviceType) || !isDefFileName(name)) {
        log->error(QStringLiteral("The file \"%1\" cannot be opened for writing.").arg(path));
        return false;
    }
    // The result needs no test of its own: without the directory, the open below fails and is
    // logged.
    QDir().mkpath(dir);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        log->error(QStringLiteral("The file \"%1\" cannot be opened for writing.").arg(path));
        return false;
    }
    file.write(data);
    // QSaveFile remembers a failed write and makes commit() return false, so this one test covers
    // the write above too. Until the commit succeeds, an earlier file of that name stays as it
    // was.
    if (!file.commit()) {
        log->error(QStringLiteral("The file \"%1\" cannot be written. (%2)").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// A failed run leaves data() and fileName() from an earlier success in place, so result() has to
// be asked first. The signal comes after all members are set, and a directly connected receiver
// runs before this method returns.
bool PLCDefFile::loadDefFile()
{
    m_result = false;
    QByteArray data;
    QString baseName;
    DefFileSearch search(inputOf(m_plc), this, logger(), false);
    if (search.run(&data, &baseName)) {
        m_data = data;
        m_fileName = baseName;
        m_result = true;
    }
    emit finished(m_result);
    return m_result;
}

// ---- PLC: definition-file locations, cache and the synchronous search ---------

QString PLC::defFilesDir()
{
    return PLCDefFile::cacheDir();
}

QString PLC::defFilesSdDir()
{
    return PLCDefFile::sdDir();
}

QString PLC::defFilesWebUrl()
{
    return PLCDefFile::webUrl();
}

void PLC::setDefFilesWebUrl(const QString& url)
{
    PLCDefFile::setWebUrl(url);
}

QString PLC::defFileNamePattern() const
{
    return PLCDefFile::fileNamePattern(softwareVersion());
}

// fileName may be a whole SD card path, of which saveToCache keeps the last component.
bool PLC::saveDefFile(const QByteArray& data, QString fileName)
{
    return PLCDefFile::saveToCache(deviceType(), data, fileName, logger());
}

// Blocks the calling thread for the whole search, including up to two web exchanges, the listing
// and the file. True means that a file was found and also parsed.
bool PLC::loadDefFile()
{
    QByteArray data;
    QString baseName;
    DefFileSearch search(inputOf(this), this, logger(), true);
    if (!search.run(&data, &baseName))
        return false;
    return parseDefFile(data, baseName);
}
