#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <log4qt/classlogger.h>

class PLC;

// Finds the newest definition file for a controller's device type and
// software version and hands back its stored (scrambled) bytes and base name.
//
// Three places may hold revisions of the file "<version without dots><rr>.def":
// the local cache (<data>/DefFiles/<device type>/), the controller's SD card
// ("//DefFiles/<device type>/", read with READ_FILE, only while online) and the
// maker's web store (<base URL><device type>/, only when a base URL is set).
// The highest revision wins; ties go to the nearer place (cache, SD card, web
// store). A copy fetched from the SD card or the web store is checked (it has
// to unscramble into a definition file of this device type whose "fileName"
// is the name it was fetched under) and only then written into the cache, through a temporary
// file that is renamed into place. A fetched copy that fails the check is
// logged and passed over, as if it could not be fetched.
//
// The connect road runs one search on a thread of its own:
//
//     PLCDefFile defFile(plc);
//     defFile.moveToThread(thread);       // a started SEHThread
//     // finished() sets a flag (direct connection)
//     QMetaObject::invokeMethod(&defFile, "loadDefFile", Qt::QueuedConnection);
//     EventLoopWait::until(flag set, ...); // the window keeps painting
//     // quit and wait for the thread, then defFile.result(), data(), fileName()
//
// The worker reads the controller's device type, software version, serial
// number, online flag and communication manager once when the run starts.
// PLC::loadDefFile() runs the same search on the calling thread and parses.
class PLCDefFile : public QObject
{
    Q_OBJECT

public:
    // Longest web listing page and longest definition file accepted.
    static constexpr qint64 MaxListingSize = 4 * 1024 * 1024;
    static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;
    // How long one HTTP exchange with the web store may take.
    static constexpr int WebTimeoutMs = 30000;

    // `plc` is not owned and must outlive the search; no parent.
    explicit PLCDefFile(PLC* plc);

    // Outcome of the last run: false from its start until it succeeded.
    bool result() const { return m_result; }
    PLC* plc() const { return m_plc; }
    // After success: the file as stored and its eight-character base name.
    QByteArray data() const { return m_data; }
    QString fileName() const { return m_fileName; }

    // ---- locations ---------------------------------------------------------
    // The cache of definition files, ending with "/".
    static QString cacheDir();
    // The directory of definition files on the controller's SD card.
    static QString sdDir();
    // The web store's definition-file directory, ending with "/", or empty
    // when none is configured: $KELMARIS_DEFFILES_URL when set, else what
    // setWebUrl() gave (nothing by default, so no request leaves the machine
    // unless the user asked for it).
    static QString webUrl();
    static void setWebUrl(const QString& url);
    // The revision pattern of the cache listing: version without dots + "??.def".
    static QString fileNamePattern(const QString& softwareVersion);

    // ---- checks -------------------------------------------------------------
    // True when `data` unscrambles into a document whose root "KELMARIS"
    // carries "fileName" equal to `baseName` and "device" equal to
    // `deviceType`. `why` gets the reason otherwise.
    static bool checkFile(const QByteArray& data, const QString& deviceType, const QString& baseName,
                          QString* why = nullptr);
    // True when `name` is a definition file name: eight digits and ".def".
    static bool isDefFileName(const QString& name);
    // Writes `data` into the cache directory of `deviceType` under the file
    // name that ends `fileName` (a file name or a whole SD-card path), through
    // a temporary file renamed into place. Logs through `log` and returns
    // false when the name is no definition file name or the file cannot be
    // written.
    static bool saveToCache(const QString& deviceType, const QByteArray& data, const QString& fileName,
                            Log4Qt::Logger* log);

public slots:
    // One search. Sets result(), emits finished() exactly once, returns result().
    bool loadDefFile();

signals:
    void finished(bool result);

private:
    bool m_result = false;
    PLC* m_plc;
    QByteArray m_data;
    QString m_fileName;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
