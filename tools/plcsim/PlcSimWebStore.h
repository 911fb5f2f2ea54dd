#ifndef PLCSIMWEBSTORE_H
#define PLCSIMWEBSTORE_H

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

/// A small stand-in for the maker's web store of definition files: an HTTP/1.1
/// server (GET only, one request per connection) that serves a directory tree
/// under "/DefFiles/".
///
/// The root directory holds one sub-directory per device type with the
/// definition files in it, as the local cache does:
///
///     <root>/1F40/02050703.def   →  GET /DefFiles/1F40/02050703.def
///
/// A GET of a directory ("/DefFiles/" or "/DefFiles/1F40/") returns an HTML
/// listing page in which every entry is a double-quoted absolute path
/// beginning "/DefFiles/" (sub-directories end with "/"), the form the
/// program's retrieval and its "download all definition files" command read.
/// Anything else gives 404; paths with "." or ".." components never leave the
/// root. Tests may replace the answer for one path (setResponse), hold an
/// answer back (setStall) and read which paths were asked for (requests).
///
/// The server lives on the thread that creates it; that thread must run an
/// event loop (a test waiting in QSignalSpy::wait, or a nested loop of
/// the client on the same thread, both serve it).
class PlcSimWebStore : public QObject
{
    Q_OBJECT

public:
    explicit PlcSimWebStore(QObject* parent = nullptr);
    ~PlcSimWebStore() override;

    /// Binds the server; port 0 lets the system choose. False when the bind failed.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    /// "http://<address>:<port>/DefFiles/": the base URL the program is given.
    QString baseUrl() const;

    /// The directory served under "/DefFiles/".
    void setRootDir(const QString& dir);
    QString rootDir() const { return mRootDir; }

    /// Answers GETs of \a path (e.g. "/DefFiles/1F40/") with \a status and
    /// \a body instead of what the root directory holds.
    void setResponse(const QString& path, int status, const QByteArray& body);
    /// Never answers GETs of \a path (the connection stays open).
    void setStall(const QString& path, bool stall = true);
    void clearResponses();
    /// Serves the program update: "/KelmarisUpdate/KelmarisVer.txt" holding
    /// \a version and a small stand-in installer under
    /// "/KelmarisUpdate/Kelmaris.msi.<language>" for cs, en and de.
    void setUpdateVersion(const QString& version);

    /// Paths of the requests received so far, in order.
    QStringList requests() const { return mRequests; }
    void clearRequests() { mRequests.clear(); }

    /// The listing page of the directory \a urlPath ("/DefFiles/…/") holding
    /// the sub-directories \a dirs and the files \a files.
    static QByteArray listingPage(const QString& urlPath, const QStringList& dirs, const QStringList& files);

signals:
    void requestHandled(const QString& path);

private slots:
    void onNewConnection();

private:
    struct Response
    {
        int status = 200;
        QByteArray body;
    };

    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& method, const QString& path);
    Response serveFromRoot(const QString& path) const;
    static void send(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType);

    QTcpServer* mServer;
    QString mRootDir;
    QHash<QString, Response> mResponses;
    QStringList mStalled;
    QStringList mRequests;
};

#endif // PLCSIMWEBSTORE_H
