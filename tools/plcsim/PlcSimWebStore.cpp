/*
 * Answers HTTP GET requests from a table of prepared responses or, failing that, from a directory
 * on disk. Each accepted socket gathers its request head in a dynamic property until the blank
 * line arrives; then the request line is split, the path decoded and recorded, and one answer
 * written before the connection closes. Stalled paths are checked first, then prepared responses,
 * then the root directory. Everything runs from socket signals on the object's own thread, so the
 * tables need no lock.
 */
#include "PlcSimWebStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Begins and ends with a slash: the base URL is built by appending it to the port, and the rest of
// a path after it is relative to the root directory.
const QString kPrefix = QStringLiteral("/DefFiles/");
// A request head longer than this is refused.
constexpr int MaxHeadSize = 16 * 1024;
// Files larger than this are not served.
constexpr qint64 MaxServedFile = 64 * 1024 * 1024;

// The default covers other codes, which a caller may choose freely through setResponse.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

PlcSimWebStore::PlcSimWebStore(QObject* parent)
    : QObject(parent)
    , mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &PlcSimWebStore::onNewConnection);
}

PlcSimWebStore::~PlcSimWebStore() = default;

bool PlcSimWebStore::listen(const QHostAddress& address, quint16 port)
{
    return mServer->listen(address, port);
}

quint16 PlcSimWebStore::port() const
{
    return mServer->serverPort();
}

QString PlcSimWebStore::errorString() const
{
    return mServer->errorString();
}

QString PlcSimWebStore::baseUrl() const
{
    return QStringLiteral("http://%1:%2%3").arg(mServer->serverAddress().toString()).arg(port()).arg(kPrefix);
}

void PlcSimWebStore::setRootDir(const QString& dir)
{
    mRootDir = dir;
}

// The key is compared with the percent-decoded path, so it must be given decoded and with its
// trailing slash if it has one. A second call for the same path replaces the first.
void PlcSimWebStore::setResponse(const QString& path, int status, const QByteArray& body)
{
    mResponses.insert(path, Response{status, body});
}

void PlcSimWebStore::setStall(const QString& path, bool stall)
{
    // Removing first keeps at most one entry per path, so a single call with false is enough to
    // release it.
    mStalled.removeAll(path);
    if (stall)
        mStalled.append(path);
}

// This also drops what setUpdateVersion stored, since that is kept as ordinary responses.
void PlcSimWebStore::clearResponses()
{
    mResponses.clear();
    mStalled.clear();
}

// The names are appended directly to the URL path, so it must end with a slash: "/DefFiles/" and
// directory "1F40" give the link "/DefFiles/1F40/". The three-argument form of arg substitutes in
// one pass, so a percent sign in a name is not taken for a placeholder.
QByteArray PlcSimWebStore::listingPage(const QString& urlPath, const QStringList& dirs, const QStringList& files)
{
    const QString title = urlPath.toHtmlEscaped();
    QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>Index of %1</title></head><body>\n"
                                  "<h1>Index of %1</h1>\n<ul>\n")
                       .arg(title);
    for (const QString& d : dirs)
        page += QStringLiteral("<li><a href=\"%1%2/\">%3/</a></li>\n").arg(urlPath, d, d.toHtmlEscaped());
    for (const QString& f : files)
        page += QStringLiteral("<li><a href=\"%1%2\">%3</a></li>\n").arg(urlPath, f, f.toHtmlEscaped());
    page += QStringLiteral("</ul>\n</body></html>\n");
    return page.toUtf8();
}

void PlcSimWebStore::onNewConnection()
{
    while (QTcpSocket* socket = mServer->nextPendingConnection()) {
        // A socket is released once it disconnects; a stalled one therefore stays until the client
        // gives up or the server is destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

// May run several times for one request, as TCP can deliver the head in pieces; the state lives in
// the socket's own properties, so connections do not mix.
void PlcSimWebStore::onReadyRead(QTcpSocket* socket)
{
    // Bytes after the first request are read and thrown away, so a second request on the same
    // connection gets no answer.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > MaxHeadSize) {
            socket->setProperty("answered", true);
            send(socket, 400, "request head too long\n", "text/plain");
        } else {
            socket->setProperty("head", head);
        }
        return;
    }
    // Set before the path is looked at, so it also holds for a stalled request, whose connection
    // stays open.
    socket->setProperty("answered", true);
    // "GET /DefFiles/ HTTP/1.1" splits into exactly three parts. The split comes before
    // percent-decoding, so a space written as %20 does not add a part.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3) {
        send(socket, 400, "bad request line\n", "text/plain");
        return;
    }
    const QString path = QUrl::fromPercentEncoding(requestLine.at(1));
    answer(socket, QString::fromLatin1(requestLine.at(0)), path);
}

// These paths lie outside the served prefix, so they are reachable only as prepared responses.
void PlcSimWebStore::setUpdateVersion(const QString& version)
{
    setResponse(QStringLiteral("/KelmarisUpdate/KelmarisVer.txt"), 200, version.toLatin1());
    for (const char* language : {"cs", "en", "de"}) {
        const QByteArray body = QByteArrayLiteral("Kelmaris installer stand-in, version ") + version.toLatin1() +
                                QByteArrayLiteral(", language ") + language + '\n';
        setResponse(QStringLiteral("/KelmarisUpdate/Kelmaris.msi.") + QLatin1String(language), 200, body);
    }
}

void PlcSimWebStore::answer(QTcpSocket* socket, const QString& method, const QString& path)
{
    // Recorded ahead of the method check and the stall, so refused and unanswered requests show up
    // in the log too. A directly connected slot can still set the response for this very request,
    // because the tables are read after the signal.
    mRequests.append(path);
    emit requestHandled(path);
    if (method != QLatin1String("GET")) {
        send(socket, 405, "GET only\n", "text/plain");
        return;
    }
    if (mStalled.contains(path))
        return; // never answered; the client gives up
    const auto it = mResponses.constFind(path);
    const Response r = it != mResponses.constEnd() ? *it : serveFromRoot(path);
    // The type follows from the trailing slash alone, whatever the status or the origin of the
    // body.
    const bool page = path.endsWith(QLatin1Char('/'));
    send(socket, r.status, r.body, page ? "text/html; charset=utf-8" : "application/octet-stream");
}

PlcSimWebStore::Response PlcSimWebStore::serveFromRoot(const QString& path) const
{
    const Response notFound{404, "not found\n"};
    if (mRootDir.isEmpty() || !path.startsWith(kPrefix))
        return notFound;
    const QString rel = path.mid(kPrefix.size());
    // Empty components vanish, so "1F40//02050703.def" names the same file as with one slash, and
    // "/DefFiles/" itself leaves no parts and means the root directory.
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // The path is already decoded, so "%2E%2E" is caught as well. A backslash is refused
        // because it separates directories on Windows and would hide a component from the split.
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('\\')))
            return notFound;
    }
    const QString local = QDir(mRootDir).filePath(parts.join(QLatin1Char('/')));
    const QFileInfo info(local);
    // A directory asked for without its trailing slash is not listed; it fails the file test below
    // and gives 404.
    if (info.isDir() && (path.endsWith(QLatin1Char('/')))) {
        const QDir dir(local);
        return Response{200, listingPage(path, dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                                         dir.entryList(QDir::Files, QDir::Name))};
    }
    // The size is tested before reading, since the whole file is loaded into memory to be sent.
    if (!info.isFile() || path.endsWith(QLatin1Char('/')) || info.size() > MaxServedFile)
        return notFound;
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly))
        return Response{500, "cannot read\n"};
    return Response{200, file.readAll()};
}

void PlcSimWebStore::send(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    // Closes only after the pending bytes are written; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
}
