// Export files ("tqe"): one controller's register row with its backups,
// monitorings and history as an XML document, stored in the framing of
// qCompress (the length of the XML as four big-endian bytes, then a zlib
// stream at level 9).

#include "PLCDb.h"

#include "DBMSqlDatabase.h"
#include "DBMSqlQuery.h"
#include "DBQCSym.h"
#include "DBSortCond.h"
#include "DBValSym.h"
#include "DBValText.h"
#include "PLCMonitoringGapMarker.h"
#include "StoreTables.h"
#include "StoreTransaction.h"

#include <QFile>
#include <QMutex>
#include <QQueue>
#include <QWaitCondition>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <memory>
#include <thread>

using namespace StoreTables;

namespace {

using QueryConds = QList<const DBQueryCond*>;
using Values = QList<const DBValue*>;

// Both directions share these names: the writing functions emit them and kindOf() matches them.
// Changing one cuts off files already written: a different root is refused, while a different
// owner or value element is read over without an error, values included.
const QString kRoot = QStringLiteral("KELMARIS_EXPORT");
const QString kPLC = QStringLiteral("PLC");
const QString kBackup = QStringLiteral("PLCBackup");
const QString kMonitoring = QStringLiteral("PLCMonitoring");
const QString kHistory = QStringLiteral("PLCHistory");
const QString kGroup = QStringLiteral("PLCStructGroup");
const QString kStruct = QStringLiteral("PLCStruct");

// The version written; versions up to it are read.
constexpr int ExportVersion = 2;
// Compressed and uncompressed data pass through buffers of this size.
constexpr int ChunkSize = 64 * 1024;

// The register columns exported, as attributes of the same names, in order.
const uint kPLCColumns[] = {plcDeviceType, plcSerialNumber, plcName,    plcVersionSW,
                            plcIP,         plcPort,         plcLastUser, plcLastUpdate,
                            plcLastLanguage, plcConnectionType, plcTecoRouteServer, plcLastTecoRouteUser};
// The ones a file of version 1 does not have.
constexpr uint Version2Columns = 3;

// Used for the attributes written by writeOwners() and again for those startOwner() demands.
// required() asks for the whole list whatever the file's version, so a column added here makes
// earlier files fail unless it is tied to the version, as kPLCColumns does. The value set is left
// out because the import creates a new one.
const uint kBackupColumns[] = {backupName, backupDescription, backupType, backupDataType, backupDateTime};
const uint kMonitoringColumns[] = {monitoringName, monitoringDescription};

// Names of the columns of `table`, from the model.
QString columnName(uint table, uint column)
{
    // No rows are loaded; the query object only gives access to the model. The attribute names of
    // the file therefore follow the column names of the database model, and renaming a column
    // there changes the file format.
    const DBMSqlQuery query(table);
    return query.getDBMColCode(column, false, false);
}

// The text of a column of the current row; NULL is the empty text.
QString cellText(DBMSqlQuery& query, uint column)
{
    // The import turns an empty attribute back into NULL, so a NULL column survives the trip
    // although the file cannot tell it from an empty text.
    return query.getString(uint(query.at()), column);
}

// Collects the value sets of the controller whatever they belong to: backups, monitorings and
// history share one table of sets. ownerGroups() and writeOwners() sort them out afterwards by
// looking for these IDs in the table of one kind of owner.
QVariantList groupsOf(int plcId)
{
    DBMSqlQuery groups(tPLCStructGroup);
    // Set before the load; the result is walked once with next(), so code that steps backwards or
    // jumps would need this removed.
    groups.setForwardOnly(true);
    groups.loadQuery(QueryConds() << DBQCSym(groupPLC, DBEnum::Equal, plcId));
    QVariantList ids;
    while (groups.next())
        ids << groups.getInt(uint(groups.at()), groupID);
    return ids;
}

// Thrown when the caller of a long export or import has abandoned it.
struct Abandoned
{
};

// Counts the value rows an export writes and tells the caller now and then.
class RowProgress
{
public:
    // Reports 0 of `total` at once, so the constructor itself can throw Abandoned before a single
    // value row is written.
    RowProgress(const PLCDb::FileProgress& told, qint64 total)
        : m_told(told)
        , m_total(total)
    {
        tell();
    }

    void step()
    {
        // With 1300 rows the caller hears of 0, 512 and 1024 here; exportToFile() adds the closing
        // 1300 with its own tell().
        if (++m_done % TellEvery == 0)
            tell();
    }
    void tell()
    {
        // A false answer leaves the nested writing functions by exception, up to the catch in
        // exportToFile(). The function is called without a test for being set, so a RowProgress
        // may exist only when the caller gave one.
        if (!m_told(m_done, m_total))
            throw Abandoned();
    }

private:
    static constexpr qint64 TellEvery = 512;

    // Held by reference: the caller's function object must outlive this one.
    const PLCDb::FileProgress& m_told;
    qint64 m_total;
    qint64 m_done = 0;
};

// The value sets of the owner rows of `table` that an export writes: those
// whose group is one of `groups` and, with `ids`, whose ID is listed.
QVariantList ownerGroups(uint table, const QVariantList& groups, const QVariantList* ids, uint groupColumn)
{
    // Returns the IDs of the value sets, not of the owners. A null `ids` means no restriction, an
    // empty list means that nothing was chosen, and the two must not be confused.
    QVariantList out;
    if (groups.isEmpty() || (ids && ids->isEmpty()))
        return out;
    // The filter must stay the same as in writeOwners(): exportToFile() decides and counts by this
    // result and then writes by that function.
    DBMSqlQuery owners(table);
    owners.setForwardOnly(true);
    const DBQCSym inGroups(groupColumn, DBEnum::In, groups);
    // Column 0 is taken as the ID, whichever owner table is passed. The object is made even
    // without `ids` because the list below stores addresses: what it points to has to live until
    // the query is loaded.
    const DBQCSym listed(0, DBEnum::In, ids ? *ids : QVariantList());
    DBCondL conditions;
    conditions << &inGroups;
    if (ids)
        conditions << &listed;
    owners.loadSortedQuery(conditions);
    while (owners.next())
        out << owners.getInt(uint(owners.at()), groupColumn);
    return out;
}

// Declared ahead because writeOwners() calls it and the definition comes only with the export.
// Both unnamed namespaces of this source file are the same one, so the declaration and the
// definition meet.
void writeStructGroups(QXmlStreamWriter& writer, const QVariant& groupSelection, const QVariantList* rowIds,
                       RowProgress* progress);

// Writes the owner rows of `table` (backups or monitorings) whose group is
// one of `groups` and, with `ids`, whose ID is listed, each with its
// attributes and its value set.
void writeOwners(QXmlStreamWriter& xml, uint table, const QString& element, const QVariantList& groups,
                 const QVariantList* ids, const uint* columns, int columnCount, uint groupColumn,
                 RowProgress* progress)
{
    // Without value sets, or with an empty choice, nothing is written; a null `ids` goes on and
    // takes all owners of the sets.
    if (groups.isEmpty() || (ids && ids->isEmpty()))
        return;
    QStringList names;
    for (int i = 0; i < columnCount; ++i)
        names << columnName(table, columns[i]);

    DBMSqlQuery owners(table);
    owners.setForwardOnly(true);
    const DBQCSym inGroups(groupColumn, DBEnum::In, groups);
    const DBQCSym listed(0, DBEnum::In, ids ? *ids : QVariantList());
    // Ascending IDs give the file a fixed order, and the import inserts the owners in the order in
    // which it meets them.
    const DBSortCond byId(0, DBSortCond::Ascending);
    DBCondL conditions;
    conditions << &inGroups;
    if (ids)
        conditions << &listed;
    conditions << &byId;
    owners.loadSortedQuery(conditions);
    while (owners.next()) {
        xml.writeStartElement(element);
        // The attributes have to come before the value set: QXmlStreamWriter accepts them only
        // directly after the start element.
        for (int i = 0; i < columnCount; ++i)
            xml.writeAttribute(names.at(i), cellText(owners, columns[i]));
        // A list of one set gives the owner its single group element, which is what the import
        // insists on. The null row list means that backups and monitorings go out whole; only
        // history is narrowed to chosen rows.
        writeStructGroups(xml, QVariantList{owners.getInt(uint(owners.at()), groupColumn)}, nullptr, progress);
        xml.writeEndElement();
    }
}

// ---- reading the compressed file ---------------------------------------------------

// Inflates the zlib stream of an export file chunk by chunk. Nothing is
// allocated by the declared length: it is only compared with what the
// stream gives.
class ExportInflater
{
public:
    // zlib reads the allocator and input fields during inflateInit(), so they are set first. A
    // constructor has no result to return, hence m_ready, which start() turns into an error.
    explicit ExportInflater(QFile& file)
        : m_file(file)
    {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        m_stream.next_in = Z_NULL;
        m_stream.avail_in = 0;
        m_ready = inflateInit(&m_stream) == Z_OK;
    }
    // Also runs after a failed inflateInit(): the stream state is then null and inflateEnd()
    // merely returns an error.
    ~ExportInflater() { inflateEnd(&m_stream); }
    // The zlib state refers back to its z_stream, and next_in points into m_in, so a copy would
    // work on the buffers of the original and release its state a second time.
    ExportInflater(const ExportInflater&) = delete;
    ExportInflater& operator=(const ExportInflater&) = delete;

    // Reads the length header; false with error() when the file is too short.
    bool start()
    {
        if (!m_ready)
            return fail(QStringLiteral("The decompressor cannot be started."));
        uchar header[4];
        if (m_file.read(reinterpret_cast<char*>(header), 4) != 4)
            return fail(QStringLiteral("The file is too short."));
        // Most significant byte first: 00 01 86 A0 gives 65536 + 34304 + 160 = 100000. Each byte
        // is widened before the shift, since a first byte of 0x80 or more would overflow an int.
        m_expected = (quint64(header[0]) << 24) | (quint64(header[1]) << 16) | (quint64(header[2]) << 8)
                     | quint64(header[3]);
        return true;
    }

    // The next piece of uncompressed data into `out` (empty at the end);
    // false with error() for a corrupt or truncated stream or one that does
    // not hold the declared length.
    bool next(QByteArray& out)
    {
        // Unused input stays in m_in between calls, so one call may read nothing from the file and
        // another may read several times. A document of 100000 bytes comes out as pieces of 65536
        // and 34464 bytes.
        out.clear();
        if (m_done)
            return true;
        out.resize(ChunkSize);
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
        m_stream.avail_out = uInt(out.size());
        // Runs until the piece is full or the stream ends. When the document length is a multiple
        // of ChunkSize, the end may show only in one more call, which then gives an empty piece;
        // callers must accept that.
        while (m_stream.avail_out > 0) {
            if (m_stream.avail_in == 0) {
                const qint64 read = m_file.read(m_in, sizeof m_in);
                if (read < 0)
                    return fail(m_file.errorString());
                // The end of the file before Z_STREAM_END means that part of the stream is
                // missing, even if what came so far was in order.
                if (read == 0)
                    return fail(QStringLiteral("The compressed data are truncated."));
                m_stream.next_in = reinterpret_cast<Bytef*>(m_in);
                m_stream.avail_in = uInt(read);
            }
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                m_done = true;
                break;
            }
            // Z_BUF_ERROR only says that no progress was possible with the input at hand, and the
            // next round fetches more. Other results, a demand for a preset dictionary included,
            // end the reading.
            if (result != Z_OK && result != Z_BUF_ERROR)
                return fail(QStringLiteral("The compressed data are corrupt."));
        }
        // Cuts off the part of the buffer that was not filled. The total is compared after each
        // piece, so a stream that expands far beyond its header is stopped within one piece of the
        // declared length.
        out.resize(out.size() - int(m_stream.avail_out));
        m_total += quint64(out.size());
        if (m_total > m_expected)
            return fail(QStringLiteral("The data are longer than their declared length."));
        if (m_done) {
            // Only the end of the stream can show that data are lacking.
            if (m_total != m_expected)
                return fail(QStringLiteral("The data are shorter than their declared length."));
            // Surplus bytes can be in two places: already read into m_in or still in the file.
            if (m_stream.avail_in > 0 || !m_file.atEnd())
                return fail(QStringLiteral("The file goes on after the compressed data."));
        }
        return true;
    }

    // Turns true in the same call that delivers the last piece, so that piece has to be used
    // before this is asked again.
    bool atEnd() const { return m_done; }
    QString error() const { return m_error; }

private:
    bool fail(const QString& text)
    {
        m_error = text;
        return false;
    }

    QFile& m_file;
    z_stream m_stream {};
    // The buffer is part of the object, 64 KB wherever the inflater is created, in
    // importFromFile() on the stack. It must remain an array, because the read above takes its
    // size from sizeof.
    char m_in[ChunkSize];
    quint64 m_expected = 0;
    quint64 m_total = 0;
    bool m_ready = false;
    bool m_done = false;
    QString m_error;
};

// ---- writing the compressed file ---------------------------------------------------

// The export document on its way into the file: the writer's UTF-8 goes in
// pieces to a thread of its own that deflates it at level 9 into the file,
// while the next rows are read. The length header goes in front when the
// document is complete. Nothing touches the file from the calling thread
// until finish() has stopped the worker.
class DeflatingDevice : public QIODevice
{
public:
    explicit DeflatingDevice(QSaveFile& file)
        : m_file(file)
    {
    }
    // Needed when an exception leaves exportToFile() without finish(): destroying a std::thread
    // that is still joinable ends the program, and the worker must be gone before the QSaveFile it
    // writes to.
    ~DeflatingDevice() override { stop(); }

    // The four placeholder bytes are written before the worker starts, which puts them in front of
    // the zlib stream and keeps to the rule of one thread at the file. A failure after
    // deflateInit() needs no cleaning up here, since m_initialized lets stop() do it.
    bool open(OpenMode mode) override
    {
        if (deflateInit(&m_stream, 9) != Z_OK)
            return false;
        m_initialized = true;
        // The length goes here at the end.
        if (m_file.write(QByteArray(4, '\0')) != 4)
            return false;
        m_worker = std::thread([this] { run(); });
        // Gives the base class its open mode; without it QIODevice refuses the writes of the XML
        // writer.
        return QIODevice::open(mode);
    }

    // Compresses the rest, waits for the worker and writes the header.
    bool finish()
    {
        // The remainder and the end mark are handed over under one lock, so the worker cannot take
        // an earlier piece for the last. After stop() has joined the worker, m_error and the file
        // can be used here without the mutex.
        hand(true);
        stop();
        if (!m_error.isEmpty())
            return false;
        // The header has 32 bits, so the limit is 4294967295 bytes of XML before compression,
        // whatever the size of the compressed file. Returning false keeps the caller from
        // committing the save file.
        if (m_length > 0xFFFFFFFFu) {
            m_error = QStringLiteral("The document is too long.");
            return false;
        }
        const quint32 length = quint32(m_length);
        // The reverse of ExportInflater::start(): a length of 100000 is 0x000186A0 and becomes 00
        // 01 86 A0, each cast keeping the lowest eight bits.
        const char header[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
        if (!m_file.seek(0) || m_file.write(header, 4) != 4) {
            m_error = m_file.errorString();
            return false;
        }
        return true;
    }

    // Hides the function of the same name in QIODevice, which is not virtual: through a pointer to
    // the base class the worker's error would not be seen. Empty as long as neither the worker nor
    // finish() has failed.
    QString errorString() const { return m_error; }

protected:
    // A device for writing only; -1 is how QIODevice is told that nothing can be read.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Takes the whole of `data` and reports it as written. A full disk or a compression error
        // shows only in finish(), so success here says nothing about the file.
        m_pending.append(data, int(size));
        m_length += quint64(size);
        if (m_pending.size() >= HandSize)
            hand(false);
        return size;
    }

private:
    // A lower bound, as the write that crosses it is still added whole. With MaxQueued pieces
    // waiting, about 2 MB lie in the queue, besides the piece being collected and the one being
    // compressed.
    static constexpr int HandSize = 256 * 1024;
    static constexpr int MaxQueued = 8;

    void hand(bool last)
    {
        QMutexLocker lock(&m_mutex);
        // A bounded queue: the writer waits while the compressor is behind.
        while (m_queue.size() >= MaxQueued && !m_stopped)
            m_changed.wait(&m_mutex);
        // QByteArray shares its data, so queueing copies nothing; clear() then drops this side's
        // share and leaves the piece to the worker alone.
        m_queue.enqueue(m_pending);
        m_pending.clear();
        // Once set, the end mark stays set.
        m_last = m_last || last;
        m_changed.wakeAll();
    }

    // May be called repeatedly: finish() calls it and the destructor does so again. The worker
    // still compresses what is queued before it ends. deflateEnd() must follow the join, because
    // the worker uses m_stream until then.
    void stop()
    {
        {
            // The inner block releases the mutex before the join; the worker needs it to take the
            // remaining pieces and to end.
            QMutexLocker lock(&m_mutex);
            m_last = true;
            m_changed.wakeAll();
        }
        if (m_worker.joinable())
            m_worker.join();
        if (m_initialized) {
            deflateEnd(&m_stream);
            m_initialized = false;
        }
    }

    // The worker's loop: take a piece under the mutex, compress and write it without the mutex, so
    // that the next rows can be queued meanwhile, and leave after the piece that was both last and
    // alone in the queue.
    void run()
    {
        QByteArray out(ChunkSize, Qt::Uninitialized);
        bool ok = true;
        for (;;) {
            QByteArray piece;
            bool last = false;
            {
                QMutexLocker lock(&m_mutex);
                // One condition variable serves both directions, for a new piece and for a free
                // place, hence wakeAll() and waits that test their condition again. With m_last
                // set and nothing queued the loop goes on with an empty piece, which still closes
                // the stream.
                while (m_queue.isEmpty() && !m_last)
                    m_changed.wait(&m_mutex);
                if (!m_queue.isEmpty())
                    piece = m_queue.dequeue();
                // With three pieces queued and the end mark set, the first two are compressed with
                // Z_NO_FLUSH and only the third with Z_FINISH.
                last = m_last && m_queue.isEmpty();
                m_changed.wakeAll();
            }
            // After a failure the pieces are still taken from the queue and dropped. If the loop
            // ended instead of draining it, the hand-over would depend on m_stopped alone to get
            // past a full queue.
            if (ok) {
                m_stream.next_in = reinterpret_cast<Bytef*>(piece.data());
                m_stream.avail_in = uInt(piece.size());
                const int flush = last ? Z_FINISH : Z_NO_FLUSH;
                int result = Z_OK;
                // A completely filled buffer means that deflate() may hold more output, so it is
                // called again. For the last piece a half-empty buffer is not enough: the loop
                // goes on until Z_STREAM_END, when the checksum has been written too. Z_BUF_ERROR,
                // the answer when nothing was left to do, is not treated as a failure.
                do {
                    m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
                    m_stream.avail_out = uInt(out.size());
                    result = deflate(&m_stream, flush);
                    const qint64 produced = out.size() - qint64(m_stream.avail_out);
                    if (result == Z_STREAM_ERROR || m_file.write(out.constData(), produced) != produced) {
                        ok = false;
                        break;
                    }
                } while (m_stream.avail_out == 0 || (last && result != Z_STREAM_END));
            }
            if (last)
                break;
        }
        if (!ok) {
            // Only noted here; finish() reads it after the join and reports it to the export.
            QMutexLocker lock(&m_mutex);
            m_error = m_file.errorString();
            if (m_error.isEmpty())
                m_error = QStringLiteral("The data cannot be compressed.");
        }
        QMutexLocker lock(&m_mutex);
        // Releases a hand() that is waiting for room, as no one will take pieces from the queue
        // any more.
        m_stopped = true;
        m_changed.wakeAll();
    }

    QSaveFile& m_file;
    // Belongs to the worker from open() until stop() has joined it.
    z_stream m_stream {};
    bool m_initialized = false;
    std::thread m_worker;
    // Guards m_queue, m_last and m_stopped, and the worker's write to m_error. m_pending and
    // m_length are used by the calling thread alone and need no lock.
    QMutex m_mutex;
    QWaitCondition m_changed;
    QQueue<QByteArray> m_queue;
    QByteArray m_pending;
    bool m_last = false;
    bool m_stopped = false;
    quint64 m_length = 0;
    QString m_error;
};

// ---- checking values ---------------------------------------------------------------

bool isStoredDateTime(const QString& text)
{
    // The pattern fixes the layout with optional milliseconds, and QDate and QTime check the
    // ranges: a thirtieth of February or an hour of 24 fits the pattern and is still refused.
    // startController() and endOwner() put accepted text between quotes into the SQL, so the
    // pattern must never be widened to let a quote through.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})(\\.\\d{3})?$"));
    const QRegularExpressionMatch match = form.match(text);
    return match.hasMatch()
           && QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()).isValid()
           && QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt()).isValid();
}

bool isDeviceType(const QString& text)
{
    // Upper-case hexadecimal only: "0A1F" is accepted, "0a1f" and "A1F" are not. An empty text
    // fails too, which makes the device type compulsory in the import.
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{4}$"));
    return form.match(text).hasMatch();
}

bool isVersion(const QString& text)
{
    // Two digits in each part: "01.02.10" is accepted, "1.2.10" is not. Callers that allow a
    // missing version test for the empty text themselves.
    static const QRegularExpression form(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{2}$"));
    return form.match(text).hasMatch();
}

// A decimal integer within [min, max].
bool isIntIn(const QString& text, int min, int max, int* value)
{
    // Six digits at most, so toInt() cannot overflow. `value` is set even when the number then
    // lies outside the range; the callers here use only the returned verdict and store the text.
    static const QRegularExpression form(QStringLiteral("^-?\\d{1,6}$"));
    if (!form.match(text).hasMatch())
        return false;
    *value = text.toInt();
    return *value >= min && *value <= max;
}

// Base64 of RFC 4648 with padding, nothing else: the text must be the
// encoding of what it decodes to.
bool decodeBase64(const QString& text, QByteArray* bytes)
{
    // Characters outside Latin-1 are replaced in the conversion, and the comparison with the
    // original text finds them.
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() % 4 != 0 || QString::fromLatin1(ascii) != text)
        return false;
    // Encoding the result again refuses a second spelling of the same bytes: "QR==" and "QQ=="
    // both stand for the single byte 0x41, but only "QQ==" is what toBase64() gives for it.
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.toBase64() != ascii)
        return false;
    *bytes = result.decoded;
    return true;
}

// ---- the import --------------------------------------------------------------------

// Reads an export document token by token and writes its rows. The document
// must have the shape the export writes: the root, one PLC in it, owners in
// the PLC, exactly one value set in each owner, values in the value set.
// Elements of other names are read over with everything inside them.
class ExportImporter
{
public:
    explicit ExportImporter(QXmlStreamReader& xml)
        : m_xml(xml)
    {
    }

    // Handles the tokens available; throws DBMSqlError.
    void readAvailable()
    {
        // Running out of data in the middle of the document is also reported as an error,
        // PrematureEndOfDocumentError. It passes when importFromFile() adds the next piece, and
        // reading resumes from there; m_open and the other members carry the position across the
        // calls.
        while (!m_xml.atEnd() && !m_finished) {
            m_xml.readNext();
            if (m_xml.hasError())
                return;
            if (m_xml.isStartElement())
                startElement();
            else if (m_xml.isEndElement())
                endElement();
        }
    }

    // The whole document was read (the root closed).
    bool finished() const { return m_finished; }

private:
    // The kind decides where an element may stand; Other covers the names the import does not
    // know.
    enum Kind { Root, Controller, Backup, Monitoring, History, Group, Struct, Other };

    struct Open
    {
        Kind kind;
        // Meaningful for owners only: a second value set is refused when it starts, a missing one
        // when the owner closes.
        bool hasGroup = false;
    };

    // Keeps the first error, which is the cause. Nothing is thrown: the reader goes into its error
    // state, readAvailable() stops, and the calling function has to return by itself.
    void raise(const QString& text)
    {
        if (!m_xml.hasError())
            m_xml.raiseError(text);
    }

    void notHere(const QString& name) { raise(QStringLiteral("The element \"%1\" is not expected here.").arg(name)); }

    void badValue(const QString& name)
    {
        raise(QStringLiteral("The attribute \"%1\" has an invalid value.").arg(name));
    }

    // The required attributes, in the order given; the first missing one
    // raises the error.
    bool required(const QStringList& names)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        for (const QString& name : names) {
            if (!attributes.hasAttribute(name)) {
                raise(QStringLiteral("The attribute \"%1\" is missing.").arg(name));
                return false;
            }
        }
        return true;
    }

    // A missing attribute reads as an empty text. Where the difference matters required() comes
    // first; the optional DateTime relies on the two being alike.
    QString attribute(const QString& name) const { return m_xml.attributes().value(name).toString(); }

    Kind kindOf(const QStringRef& name) const
    {
        if (name == kRoot)
            return Root;
        if (name == kPLC)
            return Controller;
        if (name == kBackup)
            return Backup;
        if (name == kMonitoring)
            return Monitoring;
        if (name == kHistory)
            return History;
        if (name == kGroup)
            return Group;
        if (name == kStruct)
            return Struct;
        return Other;
    }

    void startElement()
    {
        const QString name = m_xml.name().toString();
        Kind kind = kindOf(m_xml.name());
        // With nothing open the parent also counts as Other, so the test below asks for an open
        // element as well; otherwise the root itself would be read over.
        const Kind parent = m_open.isEmpty() ? Other : m_open.last().kind;
        if (!m_open.isEmpty() && parent == Other) {
            // Inside an element read over, everything is read over.
            m_open.append({Other});
            return;
        }
        switch (kind) {
        case Root:
            if (!m_open.isEmpty())
                return notHere(name);
            startRoot();
            break;
        case Controller:
            // A PLC outside the root is refused, and so is a second one: m_plcId leaves 0 as soon
            // as the first has been stored.
            if (parent != Root || m_plcId != 0)
                return notHere(name);
            startController();
            break;
        case Backup:
        case Monitoring:
        case History:
            if (parent != Controller)
                return notHere(name);
            startOwner(kind);
            break;
        case Group:
            if (parent != Backup && parent != Monitoring && parent != History)
                return notHere(name);
            if (m_open.last().hasGroup)
                return notHere(name);
            m_open.last().hasGroup = true;
            startGroup();
            break;
        case Struct:
            if (parent != Group)
                return notHere(name);
            startStruct();
            break;
        case Other:
            // An outermost element with another name means that this is no export file. Deeper
            // down, unknown names are entered as Other and skipped with their content.
            if (m_open.isEmpty())
                return raise(QStringLiteral("Unknown version of export file."));
            break;
        }
        // One entry for each accepted start, taken off again by endElement(), so m_open is the
        // path from the root to the current element. Refused elements return earlier without an
        // entry, which does no harm because the error ends the reading.
        m_open.append({kind});
    }

    void endElement()
    {
        if (m_open.isEmpty())
            return;
        // Owners are stored when they close, since their row needs the ID of the value set created
        // inside them. The controller, the sets and the values were already stored when they
        // opened.
        const Open open = m_open.takeLast();
        switch (open.kind) {
        case Root:
            if (m_plcId == 0)
                return raise(QStringLiteral("The element \"%1\" is missing.").arg(kPLC));
            // Stops the reading of tokens; importFromFile() only checks the compressed stream from
            // here on.
            m_finished = true;
            break;
        case Backup:
        case Monitoring:
        case History:
            if (!open.hasGroup)
                return raise(QStringLiteral("The element \"%1\" is missing.").arg(kGroup));
            endOwner(open.kind);
            break;
        default:
            break;
        }
    }

    void startRoot()
    {
        if (!m_xml.attributes().hasAttribute(QStringLiteral("version")))
            return raise(QStringLiteral("Unknown version of export file."));
        // Kept because startController() chooses the columns it demands by it.
        m_version = attribute(QStringLiteral("version")).toInt();
        if (m_version > ExportVersion) {
            raise(QStringLiteral(
                "The version of export file is higher then expected. Use the last version of Kelmaris."));
        }
    }

    void startController()
    {
        const int columnCount = int(sizeof kPLCColumns / sizeof kPLCColumns[0]);
        // Twelve columns are listed, so a file of version 1 has to give the first nine. This works
        // only while the newer columns stand at the end of kPLCColumns.
        const int readCount = m_version > 1 ? columnCount : columnCount - int(Version2Columns);
        QStringList names;
        for (int i = 0; i < columnCount; ++i)
            names << columnName(tPLC, kPLCColumns[i]);
        if (!required(names.mid(0, readCount)))
            return;

        // Every value is checked and goes in by its column number.
        std::vector<std::unique_ptr<DBValue>> values;
        QString deviceType;
        QString serialNumber;
        for (int i = 0; i < columnCount; ++i) {
            const uint column = kPLCColumns[i];
            const QString text = i < readCount ? attribute(names.at(i)) : QString();
            // An empty attribute becomes NULL, as does a column the file's version does not have,
            // unless a case below supplies another value.
            QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
            bool valid = true;
            int number = 0;
            switch (column) {
            case plcDeviceType:
                valid = isDeviceType(text);
                deviceType = text;
                break;
            case plcSerialNumber:
                // Serial number and device type may not be empty: together they decide below
                // whether the controller is already known.
                valid = !text.isEmpty();
                serialNumber = text;
                break;
            case plcVersionSW:
                valid = text.isEmpty() || isVersion(text);
                break;
            case plcPort:
                valid = text.isEmpty() || isIntIn(text, 0, 65535, &number);
                break;
            case plcLastUser:
                valid = text.isEmpty() || isIntIn(text, -1, 3, &number);
                break;
            case plcLastUpdate:
                valid = text.isEmpty() || isStoredDateTime(text);
                break;
            case plcLastLanguage:
                if (text.isEmpty())
                    value = QStringLiteral("cs-CZ");
                break;
            case plcConnectionType:
                // A file of version 1 knows direct connections only.
                valid = text.isEmpty() || isIntIn(text, 0, 1, &number);
                if (text.isEmpty())
                    value = int(Enums::ConnectionUDP);
                break;
            default:
                break;
            }
            // Leaves before anything is written for the controller.
            if (!valid)
                return badValue(names.at(i));
            // The checked time goes into the statement as quoted text, exactly as the file spells
            // it. An empty one takes the other branch and is stored as NULL.
            if (column == plcLastUpdate && value.isValid())
                values.emplace_back(new DBValText(column, QLatin1Char('\'') + text + QLatin1Char('\'')));
            else
                values.emplace_back(new DBValSym(column, value));
        }
        // The list holds bare pointers while `values` owns the objects, so `values` has to live
        // until the statement below has run.
        Values list;
        for (const auto& value : values)
            list << value.get();

        DBMSqlQuery query(tPLC);
        const DBQCSym serial(plcSerialNumber, DBEnum::Equal, serialNumber);
        const DBQCSym type(plcDeviceType, DBEnum::Equal, deviceType);
        // For a known controller the listed columns are overwritten with the file's values,
        // including NULL where the file has nothing. A file of version 1 thus clears the server
        // and user columns and sets the connection type to UDP.
        if (query.find(DBCondL() << serial << type)) {
            // A known controller keeps its passwords and its offer mark.
            m_plcId = query.getInt(plcID);
            query.updateQuery(list, QueryConds() << DBQCSym(plcID, DBEnum::Equal, m_plcId));
        } else {
            // The file has no such column, so a controller new to the register gets 0. The list is
            // extended by this object's address, which is why it is a named variable.
            const DBValSym offer(plcOfferForConnect, 0);
            m_plcId = query.newRecWithIdentity(list << &offer);
        }
    }

    // Checks and remembers the attributes but writes nothing: the reader gives them only at the
    // start element, while the row can be stored only in endOwner(), when the value set is known.
    void startOwner(Kind kind)
    {
        m_groupId = 0;
        m_pending.clear();
        const uint table = kind == Backup ? tPLCBackup : tPLCMonitoring;
        const uint* columns = kind == Backup ? kBackupColumns : kMonitoringColumns;
        const int count = kind == Backup ? int(sizeof kBackupColumns / sizeof kBackupColumns[0])
                                         : int(sizeof kMonitoringColumns / sizeof kMonitoringColumns[0]);
        // History has no attributes of its own. It leaves here, before the table and columns of
        // the monitorings chosen above for it are used.
        if (kind == History)
            return;
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << columnName(table, columns[i]);
        if (!required(names))
            return;
        for (int i = 0; i < count; ++i) {
            const uint column = columns[i];
            const QString text = attribute(names.at(i));
            bool valid = true;
            int number = 0;
            if (kind == Backup && column == backupType)
                valid = text.isEmpty() || text == QLatin1String("F") || text == QLatin1String("P");
            else if (kind == Backup && column == backupDataType)
                valid = text.isEmpty() || isIntIn(text, 0, 1, &number);
            else if (kind == Backup && column == backupDateTime)
                valid = text.isEmpty() || isStoredDateTime(text);
            if (!valid)
                return badValue(names.at(i));
            // Empty texts are kept as they are; endOwner() makes them NULL.
            m_pending.append({column, text});
        }
    }

    // Inserts without looking for an equal row, so importing the same file twice asks for its
    // backups, monitorings and history twice, each time with new value sets. For history the row
    // consists of the value set alone.
    void endOwner(Kind kind)
    {
        const uint table = kind == Backup ? tPLCBackup : kind == Monitoring ? tPLCMonitoring : tPLCHistory;
        const uint groupColumn = kind == Backup ? uint(backupGroup)
                                 : kind == Monitoring ? uint(monitoringGroup)
                                                      : uint(historyGroup);
        std::vector<std::unique_ptr<DBValue>> values;
        values.emplace_back(new DBValSym(groupColumn, m_groupId));
        for (const Pending& pending : qAsConst(m_pending)) {
            if (pending.text.isEmpty())
                values.emplace_back(new DBValSym(pending.column, QVariant()));
            else if (kind == Backup && pending.column == backupDateTime)
                values.emplace_back(new DBValText(pending.column, QLatin1Char('\'') + pending.text + QLatin1Char('\'')));
            else
                values.emplace_back(new DBValSym(pending.column, pending.text));
        }
        Values list;
        for (const auto& value : values)
            list << value.get();
        DBMSqlQuery(table).newRec(list);
        m_pending.clear();
        m_groupId = 0;
    }

    void startGroup()
    {
        // Spelled out here, whereas the export takes the name from the model through columnName();
        // the two must agree. The same holds for Name, Value and DateTime in startStruct().
        if (!required({QStringLiteral("VersionSW")}))
            return;
        const QString version = attribute(QStringLiteral("VersionSW"));
        if (!version.isEmpty() && !isVersion(version))
            return badValue(QStringLiteral("VersionSW"));
        // The new set belongs to the controller just stored. Its ID links both sides:
        // startStruct() stores the values under it and endOwner() the owner.
        m_groupId = PLCDb::newValueSet(m_plcId, version.isEmpty() ? QVariant() : QVariant(version));
    }

    void startStruct()
    {
        if (!required({QStringLiteral("Name"), QStringLiteral("Value")}))
            return;
        const QString name = attribute(QStringLiteral("Name"));
        if (name.isEmpty())
            return badValue(QStringLiteral("Name"));
        const QString text = attribute(QStringLiteral("Value"));
        QByteArray bytes;
        // The counterpart of writeStructGroups(), which writes the gap marker as an empty value.
        if (text.isEmpty())
            bytes = PLCMonitoringGapMarker::value();
        else if (!decodeBase64(text, &bytes))
            return badValue(QStringLiteral("Value"));
        // Optional: the export leaves it out where the column is NULL, as for the values of a
        // backup.
        const QString time = attribute(QStringLiteral("DateTime"));
        if (!time.isEmpty() && !isStoredDateTime(time))
            return badValue(QStringLiteral("DateTime"));

        // Prepared with the first value and used again for the rest of the file.
        if (!m_structInsert)
            prepareStructInsert();
        // The values are bound by position and must follow the column order of
        // prepareStructInsert(): set, name, time, value. After exec() the positions start again
        // from the first.
        m_structInsert->addBindValue(m_groupId);
        m_structInsert->addBindValue(name);
        // A null variant of type string binds NULL; an empty text would be stored as such.
        m_structInsert->addBindValue(time.isEmpty() ? QVariant(QVariant::String) : QVariant(time));
        m_structInsert->addBindValue(bytes);
        // The exception reaches importFromFile(), which undoes the whole import.
        if (!m_structInsert->exec())
            throw DBMSqlError(m_structInsert->lastError(), m_structInsert->lastQuery());
    }

    // Values are the bulk of a file: one prepared statement, its columns
    // named from the model, takes them all. It stores what the SQL layer
    // would: the group as a number, the time as its checked text, the value
    // as bytes.
    void prepareStructInsert()
    {
        const DBMSqlQuery model(tPLCStruct);
        QStringList columns;
        for (uint column : {structGroup, structName, structDateTime, structValue})
            columns << model.getDBMColCode(column, false, true);
        const QString sql = QStringLiteral("INSERT INTO [%1] (%2) VALUES (?, ?, ?, ?)")
                                .arg(model.getDBMTableCode(), columns.join(QStringLiteral(", ")));
        m_structInsert.reset(new QSqlQuery(DBMSqlDatabase::database()));
        if (!m_structInsert->prepare(sql))
            throw DBMSqlError(m_structInsert->lastError(), sql);
    }

    struct Pending
    {
        uint column;
        QString text;
    };

    QXmlStreamReader& m_xml;
    // The open elements, outermost first.
    QList<Open> m_open;
    QList<Pending> m_pending;
    std::unique_ptr<QSqlQuery> m_structInsert;
    int m_version = -1;
    // 0 until the PLC element has been stored, which also serves as the sign that none was seen.
    int m_plcId = 0;
    // The value set of the current owner; 0 before its group element and after the owner closes.
    int m_groupId = 0;
    bool m_finished = false;
};

} // namespace

// ---- export --------------------------------------------------------------------------

namespace {

// Writes the selected value sets with their values. A null `rowIds` takes all rows of a set; a
// list narrows each set to the rows named in it. A null `progress` leaves out the counting.
void writeStructGroups(QXmlStreamWriter& writer, const QVariant& groupSelection, const QVariantList* rowIds,
                       RowProgress* progress)
{
    DBMSqlQuery groups(tPLCStructGroup);
    groups.setForwardOnly(true);
    const DBSortCond byId(groupID, DBSortCond::Ascending);
    groups.loadSortedQuery(DBCondL() << DBQCSym(groupID, DBEnum::In, groupSelection) << &byId);
    const QString version = columnName(tPLCStructGroup, groupVersionSW);
    const QString name = columnName(tPLCStruct, structName);
    const QString value = columnName(tPLCStruct, structValue);
    const QString dateTime = columnName(tPLCStruct, structDateTime);
    while (groups.next()) {
        writer.writeStartElement(kGroup);
        writer.writeAttribute(version, cellText(groups, groupVersionSW));

        DBMSqlQuery rows(tPLCStruct);
        rows.setForwardOnly(true);
        const DBQCSym inGroup(structGroup, DBEnum::Equal, groups.getInt(uint(groups.at()), groupID));
        const DBQCSym listed(structID, DBEnum::In, rowIds ? *rowIds : QVariantList());
        // Ascending row IDs, so the import inserts the values in the order they have here.
        const DBSortCond rowOrder(structID, DBSortCond::Ascending);
        DBCondL conditions;
        conditions << &inGroup;
        if (rowIds)
            conditions << &listed;
        conditions << &rowOrder;
        rows.loadSortedQuery(conditions);
        while (rows.next()) {
            const uint row = uint(rows.at());
            writer.writeStartElement(kStruct);
            writer.writeAttribute(name, rows.getString(row, structName));
            // The gap marker goes out as an empty value; every other value,
            // 16 bytes long or not, as its bytes.
            const QByteArray bytes = rows.getByteArray(row, structValue);
            // Base64 keeps arbitrary bytes intact in an XML attribute. decodeBase64() accepts
            // exactly this form, with padding and without line breaks.
            writer.writeAttribute(value, PLCMonitoringGapMarker::isGap(bytes)
                                             ? QString()
                                             : QString::fromLatin1(bytes.toBase64()));
            // NULL is written as no attribute at all, not as an empty one; the import treats both
            // alike.
            if (!rows.isFieldNull(row, structDateTime))
                writer.writeAttribute(dateTime, rows.getString(row, structDateTime));
            writer.writeEndElement();
            if (progress)
                progress->step();
        }
        writer.writeEndElement();
    }
}

} // namespace

void PLCDb::writeStructGroupXml(QXmlStreamWriter& writer, const QVariant& groupSelection, const QVariantList* rowIds)
{
    // The same output for callers elsewhere, with no choice of progress: a null pointer means that
    // nobody is told.
    writeStructGroups(writer, groupSelection, rowIds, nullptr);
}

bool PLCDb::exportToFile(const QString& fileName, int plcId, const QVariantList* backupIds,
                         const QVariantList* monitoringIds, const QVariantList* historyRowIds,
                         const FileProgress& told, bool* noneStored)
{
    // Cleared first, so that it is true only on the path where the chosen items turned out to be
    // gone. Other failures return false as well, and this is how a caller tells them apart. A null
    // list of IDs stands for everything of its kind, an empty one for nothing.
    if (noneStored)
        *noneStored = false;
    QSqlDatabase db = DBMSqlDatabase::database();
    // One read transaction: a monitoring recording on another connection
    // cannot add rows between the reads.
    const bool inTransaction = db.transaction();
    // The old file stays until the new one is complete.
    QSaveFile file(fileName);
    try {
        // Thrown inside the try so that the handler logs it; the handler rolls back only if the
        // transaction had begun.
        if (!inTransaction)
            throw DBMSqlError(db.lastError(), QStringLiteral("BEGIN TRANSACTION"));
        DBMSqlQuery plc(tPLC);
        if (!plc.find(DBCondL() << DBQCSym(plcID, DBEnum::Equal, plcId))) {
            db.rollback();
            return false;
        }

        const QVariantList groups = groupsOf(plcId);
        // History: with selected rows, the history value sets of this
        // controller that hold any of them, each with those rows only.
        QVariantList historyGroups = groups;
        // Rows 5 and 6 in set 2 and row 9 in set 4 give the sets 2 and 4. The second condition
        // drops rows of other controllers. An empty choice leaves no sets and so no history;
        // without a choice all sets of the controller stay candidates.
        if (historyRowIds && !groups.isEmpty()) {
            historyGroups.clear();
            if (!historyRowIds->isEmpty()) {
                DBMSqlQuery rows(tPLCStruct);
                rows.setForwardOnly(true);
                rows.loadSortedQuery(DBCondL() << DBQCSym(structID, DBEnum::In, *historyRowIds)
                                               << DBQCSym(structGroup, DBEnum::In, groups));
                while (rows.next()) {
                    const int group = rows.getInt(uint(rows.at()), structGroup);
                    if (!historyGroups.contains(group))
                        historyGroups << group;
                }
            }
        }

        // The owners to be written, read in this transaction: what was chosen
        // and has been deleted since is not among them.
        const QVariantList backups = ownerGroups(tPLCBackup, groups, backupIds, backupGroup);
        const QVariantList monitorings = ownerGroups(tPLCMonitoring, groups, monitoringIds, monitoringGroup);
        // No list of IDs here, as the choice of rows has already narrowed the sets. Sets that
        // belong to a backup or a monitoring drop out, because no history row refers to them.
        const QVariantList histories = ownerGroups(tPLCHistory, historyGroups, nullptr, historyGroup);
        // Chosen items of which none is stored any more: the file would hold
        // the controller alone, which is not what the user asked for.
        const auto given = [](const QVariantList* ids) { return ids && !ids->isEmpty(); };
        // Only a list with entries counts as a choice. Exporting everything of a controller that
        // has no backups still writes a file, while two chosen backups that were both deleted do
        // not. One surviving item of any chosen kind is enough to go on.
        const bool chosen = given(backupIds) || given(monitoringIds) || given(historyRowIds);
        const bool found = (given(backupIds) && !backups.isEmpty()) || (given(monitoringIds) && !monitorings.isEmpty())
                           || (given(historyRowIds) && !histories.isEmpty());
        if (chosen && !found) {
            logger()->info(QStringLiteral("None of the items chosen for the export to \"%1\" is stored any more; "
                                          "no file was written."),
                           fileName);
            db.rollback();
            if (noneStored)
                *noneStored = true;
            return false;
        }
        // Opened only after the checks above, so refusing the export touches no file.
        if (!file.open(QIODevice::WriteOnly)) {
            db.rollback();
            return false;
        }

        // The document is compressed on another thread while it is written.
        DeflatingDevice device(file);
        // The database exception is borrowed to reach the handler that logs and rolls back. The
        // device is declared after the file and inside the try, so its worker has ended before the
        // file is destroyed.
        if (!device.open(QIODevice::WriteOnly))
            throw DBMSqlError(QSqlError(), QStringLiteral("The compressor cannot be started."));
        QXmlStreamWriter xml(&device);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(kRoot);
        xml.writeAttribute(QStringLiteral("version"), QString::number(ExportVersion));
        xml.writeStartElement(kPLC);
        for (uint column : kPLCColumns)
            xml.writeAttribute(columnName(tPLC, column), plc.getString(column));

        // The value rows to be written, for the progress.
        std::unique_ptr<RowProgress> progress;
        if (told) {
            // The conditions repeat those of the writing below, so that the rows counted off end
            // at the total: two backups of 40 values each and 100 chosen history rows make 180.
            const QVariantList owned = backups + monitorings;
            qint64 total = 0;
            if (!owned.isEmpty())
                total += DBMSqlQuery(tPLCStruct).getCount(QueryConds() << DBQCSym(structGroup, DBEnum::In, owned));
            if (!historyGroups.isEmpty()) {
                const DBQCSym inGroups(structGroup, DBEnum::In, histories);
                const DBQCSym listed(structID, DBEnum::In, historyRowIds ? *historyRowIds : QVariantList());
                QueryConds conditions;
                conditions << &inGroups;
                if (historyRowIds)
                    conditions << &listed;
                if (!histories.isEmpty())
                    total += DBMSqlQuery(tPLCStruct).getCount(conditions);
            }
            // Made only when the caller gave a function; the writing functions take the null
            // pointer otherwise.
            progress.reset(new RowProgress(told, total));
        }

        writeOwners(xml, tPLCBackup, kBackup, groups, backupIds, kBackupColumns,
                    int(sizeof kBackupColumns / sizeof kBackupColumns[0]), backupGroup, progress.get());
        writeOwners(xml, tPLCMonitoring, kMonitoring, groups, monitoringIds, kMonitoringColumns,
                    int(sizeof kMonitoringColumns / sizeof kMonitoringColumns[0]), monitoringGroup, progress.get());
        // Not done with writeOwners(): a history element has no attributes, and its sets are
        // narrowed to the chosen rows.
        if (!historyGroups.isEmpty()) {
            DBMSqlQuery history(tPLCHistory);
            history.setForwardOnly(true);
            const DBSortCond byId(historyID, DBSortCond::Ascending);
            history.loadSortedQuery(DBCondL() << DBQCSym(historyGroup, DBEnum::In, historyGroups) << &byId);
            while (history.next()) {
                xml.writeStartElement(kHistory);
                writeStructGroups(xml, QVariantList{history.getInt(uint(history.at()), historyGroup)},
                                  historyRowIds, progress.get());
                xml.writeEndElement();
            }
        }
        // Closes the PLC and root elements, which are still open here.
        xml.writeEndDocument();
        // Reports the final count, which is seldom a multiple of 512, and gives the caller a last
        // chance to abandon.
        if (progress)
            progress->tell();
        // All rows are read by now, so the transaction ends before the wait for the compressor.
        if (!db.commit())
            throw DBMSqlError(db.lastError(), QStringLiteral("COMMIT"));
        // In this order: finish() stops the worker and fills in the length, and only then does
        // commit() put the new file in the place of the old. If finish() fails, commit() is not
        // reached and the old file stays.
        if (!device.finish() || !file.commit()) {
            logger()->debug(QStringLiteral("The file \"%1\" cannot be written: %2"), fileName,
                            device.errorString().isEmpty() ? file.errorString() : device.errorString());
            return false;
        }
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        if (inTransaction)
            db.rollback();
        return false;
    } catch (const Abandoned&) {
        // The unfinished file goes with the save file; an old one stays.
        logger()->info(QStringLiteral("The export to \"%1\" was abandoned; no file was written."), fileName);
        // Needs no test of inTransaction: Abandoned comes from RowProgress, which is created after
        // the transaction has begun.
        db.rollback();
        return false;
    }
    return true;
}

// ---- import --------------------------------------------------------------------------

bool PLCDb::importFromFile(const QString& fileName, const FileProgress& told)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        logger()->debug(QStringLiteral("The file \"%1\" cannot be opened for reading."), fileName);
        return false;
    }

    // Rows are stored while the document is still being read, long before its end and length have
    // been checked. One transaction around everything lets an error in the last bytes undo them
    // all.
    StoreTransaction transaction;
    QXmlStreamReader xml;
    try {
        transaction.beginUnlessShutdown();
        ExportInflater inflater(file);
        ExportImporter importer(xml);
        QString inflateError;
        // A bad header is kept as text; the loop is then skipped and the error reported on the
        // common path below.
        if (!inflater.start())
            inflateError = inflater.error();
        QByteArray chunk;
        while (inflateError.isEmpty() && !inflater.atEnd()) {
            if (!inflater.next(chunk)) {
                inflateError = inflater.error();
                break;
            }
            // Progress is measured in the compressed file. The position runs ahead of what has
            // been imported by up to one input buffer.
            if (told && !told(file.pos(), file.size())) {
                transaction.rollback();
                logger()->info(QStringLiteral("The import of \"%1\" was abandoned; nothing of it was kept."),
                               fileName);
                return false;
            }
            // The inflating goes on after the root has closed, because the declared length and
            // surplus bytes can be judged only at the end of the stream.
            if (importer.finished())
                continue; // the rest is only checked
            xml.addData(chunk);
            importer.readAvailable();
            // Between two pieces a premature end is the normal state, as a piece may stop inside
            // an element. Other errors are final.
            if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                break;
        }
        // Passed to the reader so that one place reports all errors. The inflater's error takes
        // precedence over one the reader holds from the cut-off text.
        if (!inflateError.isEmpty())
            xml.raiseError(inflateError);
        else if (!xml.hasError() && !importer.finished())
            xml.raiseError(QStringLiteral("Premature end of document."));
        if (xml.hasError()) {
            transaction.rollback();
            logger()->debug(QStringLiteral("Error in the imported file.\n\n%1\nLine: %2, Column: %3"),
                            xml.errorString(), xml.lineNumber(), xml.columnNumber());
            return false;
        }
        // Reached only when the stream, its length and the document were all in order.
        transaction.commit();
    } catch (const DBMSqlError& e) {
        logger()->error(e.text());
        transaction.rollback();
        return false;
    }
    return true;
}
