/*
 * Simulates an HTTP relay through which a client logs in, picks a controller by name and exchanges
 * binary datagrams with that controller's PlcSimEngine. RelayHttpWorker lives in its own thread,
 * cuts the byte stream into requests, and answers each according to its path; the steps build on
 * one another through a session found by cookie: connect, password, select, data, close. Accounts,
 * controllers, sessions, queued faults and the request log sit in Private behind one mutex, so a
 * test can change them or read them while the relay runs. A queued fault can replace or alter the
 * reply to a step, and a reply may also be delayed or withheld, during which the connection
 * handles nothing further. start() and stop() create and destroy the worker inside its thread, and
 * the configuration outlives a restart.
 */
#include "PlcSimRelayServer.h"

#include "PlcSimEngine.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

namespace {

// Applies while no blank line has been found yet: a connection that buffers more than this without
// ending its headers is aborted without a reply.
constexpr int MaxHeaderBytes = 64 * 1024;
// A larger announced Content-Length is refused with 413 before the body is waited for.
constexpr int MaxBodyBytes = 1024 * 1024;
const QByteArray SessionCookie = QByteArrayLiteral("TRSESSION");
const QByteArray CloseSecret = QByteArrayLiteral("RelayHubKx");

// The result goes into the login hashes, so one differing byte makes the login fail. Without the
// codec, Latin-1 stands in, which agrees for plain ASCII.
QByteArray toText(const QString& s)
{
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec ? codec->fromUnicode(s) : s.toLatin1();
}

QString fromText(const QByteArray& b)
{
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec ? codec->toUnicode(b) : QString::fromLatin1(b);
}

QByteArray sha1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

// Gives two uppercase digits per byte, so randomHex(16) is 32 characters long. The buffer starts
// uninitialized and the loop fills every byte of it.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex().toUpper();
}

// Lowercase digits count as invalid (-1), which makes decodeName() stop at them.
int upperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A status fault can ask for any number, so unlisted codes get a neutral phrase instead of
// failing.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// checkHeaders() puts these in front of the headers of the step, so a client has to send them
// first and in this order.
const HeaderList& commonHeaders()
{
    static const HeaderList h = {
        {"Accept-Language", "cs"},
        {"Accept-Encoding", "gzip, deflate"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; MANM)"},
    };
    return h;
}

} // namespace

// ---------------------------------------------------------------------------

QByteArray PlcSimRelayServer::Request::header(const QByteArray& name) const
{
    // The first match wins. A missing header and one with an empty value both come back empty, so
    // callers can't tell them apart.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// Reads kind[=argument][:step][*count], cutting the parts off from the right. For
// "status=503:data*2" the star gives count 2, the colon gives step "data", and the equals sign
// splits kind "status" from argument 503. *ok becomes true just before the parsed fault is
// returned; each failure returns a default Fault.
PlcSimRelayServer::Fault PlcSimRelayServer::Fault::parse(const QString& spec, bool* ok)
{
    if (ok)
        *ok = false;
    Fault f;
    QString s = spec.trimmed();
    // The last star is taken, so an argument may hold a star itself if a count follows it. A
    // negative count parses too and makes the fault permanent, see takeFault().
    const int star = s.lastIndexOf(QLatin1Char('*'));
    if (star >= 0) {
        bool n = false;
        f.count = s.mid(star + 1).toInt(&n);
        if (!n)
            return Fault();
        s = s.left(star);
    }
    // The last colon starts the step. An error word with a colon in it therefore needs an explicit
    // step: "word=A:B:data" works, while "word=A:B" looks for a step "b" and fails.
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    const QString stepText = colon < 0 ? QStringLiteral("any") : s.mid(colon + 1).toLower();
    s = colon < 0 ? s : s.left(colon);
    // The index is cast straight to Step, so this order has to match the enumerators.
    static const QStringList steps = {QStringLiteral("any"), QStringLiteral("connect"), QStringLiteral("password"),
                                      QStringLiteral("select"), QStringLiteral("data"), QStringLiteral("close")};
    const int step = steps.indexOf(stepText);
    if (step < 0)
        return Fault();
    f.step = Step(step);
    const int eq = s.indexOf(QLatin1Char('='));
    const QString kind = (eq < 0 ? s : s.left(eq)).toLower();
    const QString arg = eq < 0 ? QString() : s.mid(eq + 1);
    // The index is cast to Kind, so the order has to follow that enum. The empty first entry keeps
    // position 0 occupied, and the k <= 0 test below rejects both an empty kind and an unknown one
    // (-1).
    static const QStringList kinds = {QString(),           QStringLiteral("status"), QStringLiteral("short"),
                                      QStringLiteral("wrongproof"), QStringLiteral("word"),
                                      QStringLiteral("wrongname"),  QStringLiteral("drop"),
                                      QStringLiteral("withhold"),   QStringLiteral("late"),
                                      QStringLiteral("emptydata"),  QStringLiteral("huge")};
    const int k = kinds.indexOf(kind);
    if (k <= 0)
        return Fault();
    f.kind = Kind(k);
    // An error word needs its text, kept in the case it was written in. Every other kind takes an
    // optional integer and leaves f.arg at its default without one.
    if (f.kind == ErrorWord) {
        if (arg.isEmpty())
            return Fault();
        f.text = arg.toLatin1();
    } else if (!arg.isEmpty()) {
        bool n = false;
        f.arg = arg.toInt(&n);
        if (!n)
            return Fault();
    }
    if (ok)
        *ok = true;
    return f;
}

// Each output byte is the previous one minus the character minus 1, modulo 256, starting from
// firstKey, which is sent first. With key 0x10 and "A" (0x41): 16 - 65 - 1 = -50, which wraps to
// 206 = 0xCE, so the result is "10CE".
QByteArray PlcSimRelayServer::encodeName(const QByteArray& name, quint8 firstKey)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    int k = firstKey;
    out.append(digits[k >> 4]).append(digits[k & 15]);
    for (char c : name) {
        // A NUL ends the name, so nothing behind it is encoded.
        if (c == '\0')
            break;
        k = (k - quint8(c) - 1) & 0xFF;
        out.append(digits[k >> 4]).append(digits[k & 15]);
    }
    return out;
}

// Reverses encodeName(): for "10CE" the first pair sets p = 16, then 16 - 206 - 1 = -191 wraps to
// 65, "A". Decoding ends at the first pair that is not uppercase hex and keeps what it has so far;
// a single trailing digit is ignored.
QByteArray PlcSimRelayServer::decodeName(const QByteArray& hex)
{
    QByteArray out;
    int p = -1;
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        const int h = upperHexValue(hex.at(i));
        const int l = upperHexValue(hex.at(i + 1));
        if (h < 0 || l < 0)
            break;
        const int v = h * 16 + l;
        // The first pair is the key and yields no character, so p starts at -1 to mark that no
        // previous byte exists.
        if (p >= 0)
            out.append(char((p - v - 1) & 0xFF));
        p = v;
    }
    return out;
}

// ---------------------------------------------------------------------------

class RelayHttpWorker;

class PlcSimRelayServer::Private
{
public:
    // The engine is not deleted here, so it has to outlive its use by data requests. A null engine
    // is reported as offline when selected.
    struct Controller
    {
        PlcSimEngine* engine = nullptr;
        QString description;
        bool online = true;
    };
    struct Account
    {
        QString password;
        QStringList controllers;
    };
    // Created by the connect step, filled in by the password and select steps, and removed by a
    // valid close or by loseSessionAfter().
    struct Session
    {
        QString user;
        // The login and close hashes use its first 8 characters.
        QByteArray challenge;   // the whole Connect body
        bool aplicAccepted = true;
        bool authenticated = false;
        QString controller;     // selected controller, empty until Select
    };

    // Guards the members from here down to the log, which the relay thread shares with the callers
    // of the public functions.
    mutable QMutex mutex;
    QHash<QString, Account> accounts;
    QHash<QString, Controller> controllers;
    QStringList acceptedApplications{QStringLiteral("Kelmaris v2.0.1")};
    QByteArray deviceList; // null: the account's own list
    QList<Fault> faults;
    int loseSessionCountdown = 0;
    QHash<QByteArray, Session> sessions;
    QList<Request> log;

    // From here on the members are used by start(), stop(), port() and url() without the mutex, so
    // those calls belong to one controlling thread.
    std::unique_ptr<QThread> thread;
    RelayHttpWorker* worker = nullptr;
    quint16 port = 0;
    QHostAddress address;

    // Takes the first fault for this step (and uses one of its counts).
    Fault takeFault(Step step)
    {
        // Faults are tried in the order they were added, and one for any step matches whatever
        // step asks.
        for (int i = 0; i < faults.size(); ++i) {
            Fault& f = faults[i];
            if (f.step != AnyStep && f.step != step)
                continue;
            // Copied before the count changes, because removeAt() leaves the reference f dangling.
            const Fault taken = f;
            // A count of 2 serves two requests and is removed with the second. A negative count is
            // not decremented, so that fault stays until clearFaults().
            if (f.count > 0 && --f.count == 0)
                faults.removeAt(i);
            return taken;
        }
        return Fault();
    }
};

// ---------------------------------------------------------------------------
// The server itself, living in the relay thread.

class RelayHttpWorker : public QObject
{
    Q_OBJECT

public:
    // The QTcpServer is a child of the worker, so moveToThread() in start() takes it along to the
    // relay thread.
    explicit RelayHttpWorker(PlcSimRelayServer::Private* d)
        : d(d)
        , mServer(new QTcpServer(this))
    {
        connect(mServer, &QTcpServer::newConnection, this, &RelayHttpWorker::acceptConnections);
    }

    // Must run in the worker's thread, since the listening socket's notifications are tied to the
    // thread that sets it up; start() sees to that.
    bool listen(const QHostAddress& address, quint16 port) { return mServer->listen(address, port); }
    quint16 port() const { return mServer->serverPort(); }

private:
    struct Reply
    {
        // Send writes the reply, Drop aborts the connection without any HTTP answer, and Withhold
        // leaves it open and silent so that the client runs into its own timeout.
        enum Action { Send, Drop, Withhold } action = Send;
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        QByteArray setCookie;
        bool closeAfter = false;
        int delayMs = 0;
    };

    struct Incoming
    {
        PlcSimRelayServer::Request request;
        QByteArray cookie;
    };

    void acceptConnections()
    {
        // One newConnection signal can stand for several waiting sockets, so the queue is emptied.
        while (QTcpSocket* socket = mServer->nextPendingConnection()) {
            socket->setParent(this);
            mConnections.insert(socket, Connection());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
            // Deletion is deferred to the event loop, so the socket and its entry in mConnections
            // stay valid for code still running after abort().
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The pointer serves merely as a key here; the socket is already being destroyed.
            connect(socket, &QObject::destroyed, this, [this, socket] { mConnections.remove(socket); });
        }
    }

    // Parses every complete request buffered on the connection, one at a time:
    // while a reply is pending (late or withheld) the rest waits.
    void readRequests(QTcpSocket* socket)
    {
        auto conn = mConnections.find(socket);
        if (conn == mConnections.end())
            return;
        // A request may arrive in pieces or several at once. Bytes are collected first, even while
        // the connection is busy, and parsed when it is free.
        conn->buffer += socket->readAll();
        QByteArray& buffer = conn->buffer;
        while (!conn->busy) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer.size() > MaxHeaderBytes)
                    socket->abort();
                break;
            }
            Incoming in;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
                // Errors found while parsing are written directly, so such requests appear neither
                // in the log nor in the fault counts. The connection closes because the start of
                // the next request can't be found reliably.
                writeRaw(socket, 400, "text/plain", "bad request line\r\n", QByteArray(), true);
                return;
            }
            in.request.method = requestLine[0];
            in.request.path = requestLine[1];
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                // Skips lines without a colon or without a name in front of it.
                if (colon <= 0)
                    continue;
                in.request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            bool ok = true;
            const QByteArray lengthText = in.request.header("Content-Length");
            // No Content-Length means no body.
            const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
            // A body with a Transfer-Encoding has no length known in advance, so it is refused
            // along with unreadable, negative and oversized lengths.
            if (!ok || length < 0 || length > MaxBodyBytes || !in.request.header("Transfer-Encoding").isEmpty()) {
                writeRaw(socket, 413, "text/plain", "bad body length\r\n", QByteArray(), true);
                return;
            }
            // The body is incomplete: the buffer stays untouched and the headers are parsed again
            // when more data arrives.
            if (buffer.size() < end + 4 + length)
                break;
            in.request.body = buffer.mid(end + 4, int(length));
            // Removes exactly one request: headers of 200 bytes, the 4-byte blank line and a body
            // of 42 take away 246 bytes, and a following request stays at the front.
            buffer.remove(0, end + 4 + int(length));
            for (const QByteArray& part : in.request.header("Cookie").split(';')) {
                const QByteArray c = part.trimmed();
                // If the cookie occurs more than once in the header, the last one counts.
                if (c.startsWith(SessionCookie + '='))
                    in.cookie = c.mid(SessionCookie.size() + 1);
            }
            // serve() may drop the connection; then nothing more is read.
            if (!serve(socket, in))
                return;
        }
    }

    // Answers one request; false when the connection is gone or waits.
    bool serve(QTcpSocket* socket, const Incoming& in)
    {
        // Remembers the log entry so that send() can add the status and body, possibly much later.
        // Dropped and withheld requests are logged too, but no reply is recorded for them.
        int logIndex = -1;
        Reply reply;
        {
            // The lock covers working out the answer, the engine call included, but not the
            // writing to the socket. send() takes the same mutex again, so it has to be released
            // before that.
            QMutexLocker lock(&d->mutex);
            d->log.append(in.request);
            logIndex = d->log.size() - 1;
            reply = answer(in);
        }
        if (reply.action == Reply::Drop) {
            socket->abort();
            return false;
        }
        Connection& conn = mConnections[socket];
        if (reply.action == Reply::Withhold) {
            // Nothing clears this flag for a withheld reply, so later requests on the connection
            // are buffered and not answered.
            conn.busy = true;
            return false;
        }
        if (reply.delayMs > 0) {
            conn.busy = true;
            // The client may disconnect during the delay and the socket be deleted; the guard then
            // turns null and the reply is discarded.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(reply.delayMs, this, [this, guard, reply, logIndex] {
                if (!guard || !mConnections.contains(guard))
                    return;
                // Cleared before reading resumes, or the loop in readRequests() would not run.
                mConnections[guard].busy = false;
                send(guard, reply, logIndex);
                // Requests that arrived during the delay are already buffered and may cause no new
                // readyRead, so parsing is restarted by hand. A reply that closes the connection
                // has left the connected state by now and ends it here.
                if (guard && guard->state() == QAbstractSocket::ConnectedState)
                    readRequests(guard);
            });
            return false;
        }
        send(socket, reply, logIndex);
        return true;
    }

    void send(QTcpSocket* socket, const Reply& reply, int logIndex)
    {
        {
            // Records the reply before it is written, so a client that has received it can count
            // on finding it in requests().
            QMutexLocker lock(&d->mutex);
            if (logIndex >= 0 && logIndex < d->log.size()) {
                d->log[logIndex].replyStatus = reply.status;
                d->log[logIndex].replyBody = reply.body;
            }
        }
        writeRaw(socket, reply.status, reply.contentType, reply.body, reply.setCookie, reply.closeAfter);
    }

    static void writeRaw(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
                         const QByteArray& setCookie, bool closeAfter)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        head += "Content-Type: " + contentType + "\r\n";
        // Taken from the body actually sent, so a reply cut by a fault is still well-formed HTTP.
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (!setCookie.isEmpty())
            head += "Set-Cookie: " + setCookie + "\r\n";
        head += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        socket->write(head + body);
        // Qt sends what is still queued before it closes, so the reply is not lost, unlike with
        // abort().
        if (closeAfter)
            socket->disconnectFromHost();
    }

    static Reply text(int status, const QByteArray& body)
    {
        Reply r;
        r.status = status;
        r.body = body;
        return r;
    }

    // Checks that the headers the relay fixes come in this order with these
    // values (an empty expected value accepts any). Other headers may come in
    // between (Host, Cookie). Returns the reason of a mismatch, empty if none.
    // The HTTP stack writes Content-Length itself, after the other headers:
    // only its value is checked.
    static QByteArray checkHeaders(const PlcSimRelayServer::Request& r, const HeaderList& expected)
    {
        HeaderList wanted;
        for (const auto& w : commonHeaders() + expected) {
            // Content-Length is compared here and left out of the order check. The header has to
            // be present even for an empty body, where "0" is expected.
            if (w.first.compare("Content-Length", Qt::CaseInsensitive) != 0) {
                wanted.append(w);
            } else if (r.header(w.first) != w.second) {
                return "Content-Length is '" + r.header(w.first) + "', expected '" + w.second + "'";
            }
        }
        // Keeps the received headers whose names are wanted, in the order they came. A wanted
        // header sent twice is kept twice and shows up as a wrong count below.
        HeaderList got;
        for (const auto& h : r.headers) {
            for (const auto& w : wanted) {
                if (h.first.compare(w.first, Qt::CaseInsensitive) == 0) {
                    got.append(h);
                    break;
                }
            }
        }
        if (got.size() != wanted.size())
            return "expected " + QByteArray::number(wanted.size()) + " relay headers, got "
                + QByteArray::number(got.size());
        // Both lists have equal length now, so comparing them position by position checks the
        // order as well. Names ignore case, values don't.
        for (int i = 0; i < wanted.size(); ++i) {
            if (got[i].first.compare(wanted[i].first, Qt::CaseInsensitive) != 0)
                return "header " + QByteArray::number(i) + " is " + got[i].first + ", expected " + wanted[i].first;
            if (!wanted[i].second.isEmpty() && got[i].second != wanted[i].second)
                return "header " + wanted[i].first + " is '" + got[i].second + "', expected '" + wanted[i].second + "'";
        }
        return QByteArray();
    }

    // Called with the mutex held.
    Reply answer(const Incoming& in)
    {
        const PlcSimRelayServer::Request& r = in.request;
        PlcSimRelayServer::Step step = PlcSimRelayServer::AnyStep;
        QByteArray method;
        // Paths match in any case, but a query string would make them unknown. The method has to
        // match exactly.
        const QByteArray path = r.path.toUpper();
        if (path == "/INDEX.XML") {
            step = PlcSimRelayServer::ConnectStep;
            method = "GET";
        } else if (path == "/IAM.TXT") {
            step = PlcSimRelayServer::PasswordStep;
            method = "PUT";
        } else if (path == "/PLC.TXT") {
            step = PlcSimRelayServer::SelectStep;
            method = "PUT";
        } else if (path == "/DATA.BIN") {
            step = PlcSimRelayServer::DataStep;
            method = "GET";
        } else if (path == "/CLOSE.TXT") {
            step = PlcSimRelayServer::CloseStep;
            method = "PUT";
        } else {
            return text(404, "unknown path\r\n");
        }
        if (r.method != method)
            return text(405, "method " + r.method + " not allowed\r\n");

        // Sessions forgotten on purpose once the counted requests are served:
        // the client has to log in again.
        const bool loseSessions = d->loseSessionCountdown > 0 && --d->loseSessionCountdown == 0;
        // The sessions are cleared after the answer, so the last counted request still finds its
        // own: after loseSessionAfter(2) the second request is served and the third has no
        // session. Requests refused above with 404 or 405 are not counted.
        Reply reply = answerStep(in, step);
        if (loseSessions)
            d->sessions.clear();
        return reply;
    }

    Reply answerStep(const Incoming& in, PlcSimRelayServer::Step step)
    {
        const PlcSimRelayServer::Request& r = in.request;
        // Uses up one count even if the fault has no effect on this step. The kinds that return
        // from the switch skip the step entirely: no session is created or changed, and the engine
        // does not see the datagram.
        const PlcSimRelayServer::Fault fault = d->takeFault(step);
        using F = PlcSimRelayServer::Fault;
        switch (fault.kind) {
        case F::HttpStatus:
            // Without a positive argument the status is 500.
            return text(fault.arg > 0 ? fault.arg : 500, "relay error\r\n");
        case F::Drop: {
            Reply drop;
            drop.action = Reply::Drop;
            return drop;
        }
        case F::Withhold: {
            Reply w;
            w.action = Reply::Withhold;
            return w;
        }
        case F::ErrorWord:
            return text(200, fault.text + "\r\n");
        case F::HugeBody:
            // Defaults to 2 MiB when no positive size is given.
            return text(200, QByteArray(fault.arg > 0 ? fault.arg : 2 * 1024 * 1024, 'Z'));
        case F::EmptyData:
            // On other steps this fault changes nothing and the step runs normally.
            if (step == PlcSimRelayServer::DataStep) {
                Reply e = text(200, QByteArray());
                e.contentType = "binary";
                return e;
            }
            break;
        default:
            break;
        }

        Reply reply;
        switch (step) {
        case PlcSimRelayServer::ConnectStep: reply = connectStep(r); break;
        case PlcSimRelayServer::PasswordStep: reply = passwordStep(r, in.cookie, fault); break;
        case PlcSimRelayServer::SelectStep: reply = selectStep(r, in.cookie, fault); break;
        case PlcSimRelayServer::DataStep: reply = dataStep(r, in.cookie); break;
        case PlcSimRelayServer::CloseStep: reply = closeStep(r, in.cookie); break;
        default: break;
        }
        // The step has been carried out by now, so its effects remain although the client gets a
        // cut reply. An argument of 10 leaves the first 10 bytes; zero or less leaves none.
        if (fault.kind == F::ShortBody && reply.action == Reply::Send)
            reply.body = reply.body.left(qMax(0, fault.arg));
        // Added to a delay the engine asked for: 20 ms from the engine and 300 from the fault give
        // 320.
        if (fault.kind == F::Late && fault.arg > 0)
            reply.delayMs += fault.arg;
        return reply;
    }

    // A request without a usable session gets no HTTP reply; the connection is aborted, so the
    // client sees a broken connection and not an error status.
    Reply noSession()
    {
        Reply r;
        r.action = Reply::Drop;
        return r;
    }

    // Opens a new session on each call and hands its id back as a cookie. An unknown user or
    // application is not refused here; that becomes visible in the password step.
    Reply connectStep(const PlcSimRelayServer::Request& r)
    {
        const QByteArray problem = checkHeaders(r, {{"Accept", "*/*"},
                                                    {"Connection", "Keep-Alive"},
                                                    {"x-aplic", QByteArray()},
                                                    {"s-tcm", "1"},
                                                    {"n-user", QByteArray()}});
        if (!problem.isEmpty())
            return text(400, problem + "\r\n");
        PlcSimRelayServer::Private::Session s;
        s.user = QString::fromUtf8(PlcSimRelayServer::decodeName(r.header("n-user")));
        // Decided once per session, so a later setAcceptedApplications() affects new connects.
        s.aplicAccepted = d->acceptedApplications.contains(QString::fromUtf8(r.header("x-aplic")));
        // 32 hex digits and the line end; the client needs the first 8 for its hashes.
        s.challenge = randomHex(16) + "\r\n";
        const QByteArray id = randomHex(12);
        d->sessions.insert(id, s);
        Reply reply = text(200, s.challenge);
        reply.setCookie = SessionCookie + '=' + id + "; Path=/";
        return reply;
    }

    // The expected length comes from the body received, so the check in effect demands that the
    // header is present and written as a plain number.
    static HeaderList textBodyHeaders(const PlcSimRelayServer::Request& r)
    {
        return {{"Connection", "Keep-Alive"},
                {"Cache-Control", "no-cache"},
                {"Content-Type", "text/plain"},
                {"Content-Length", QByteArray::number(r.body.size())}};
    }

    // Both sides prove they know the password without sending it. The client sends h1 = SHA-1 of
    // the first 8 challenge characters and the password; the relay answers with SHA-1 of the first
    // 8 hex digits of h1 and the user name. Refusals are words in a reply with status 200, so the
    // client has to look at the body.
    Reply passwordStep(const PlcSimRelayServer::Request& r, const QByteArray& cookie,
                       const PlcSimRelayServer::Fault& fault)
    {
        const QByteArray problem = checkHeaders(r, textBodyHeaders(r));
        if (!problem.isEmpty())
            return text(400, problem + "\r\n");
        auto it = d->sessions.find(cookie);
        if (it == d->sessions.end())
            return noSession();
        // Comes before the password check, so a refused application gets this word whatever the
        // password.
        if (!it->aplicAccepted)
            return text(200, "APLIC_AUTHORIZE_FAILED\r\n");
        const auto account = d->accounts.constFind(it->user);
        // Stays empty for an unknown user, who then gets the same answer as one with a wrong
        // password.
        const QByteArray h1Hex =
            account == d->accounts.constEnd()
                ? QByteArray()
                : sha1(it->challenge.left(8) + toText(account->password)).toHex();
        // The body has to be exactly 40 lowercase hex digits and the line end, 42 bytes.
        if (h1Hex.isEmpty() || r.body != h1Hex + "\r\n")
            return text(200, "USER_AUTHENTICATION_FAILED\r\n");
        it->authenticated = true;
        QByteArray proof = sha1(h1Hex.left(8) + toText(it->user)).toHex();
        // Hashing once more keeps the length and form valid, so just the client's comparison can
        // notice. The session counts as logged in all the same.
        if (fault.kind == PlcSimRelayServer::Fault::WrongProof)
            proof = sha1(proof).toHex();
        return text(200, proof + "\r\n");
    }

    // Takes an encoded controller name, or "?" for the list of controllers. The list request
    // leaves the selection unchanged.
    Reply selectStep(const PlcSimRelayServer::Request& r, const QByteArray& cookie,
                     const PlcSimRelayServer::Fault& fault)
    {
        const QByteArray problem = checkHeaders(r, textBodyHeaders(r));
        if (!problem.isEmpty())
            return text(400, problem + "\r\n");
        auto it = d->sessions.find(cookie);
        if (it == d->sessions.end() || !it->authenticated)
            return noSession();
        if (!r.body.endsWith("\r\n"))
            return text(400, "name without line end\r\n");
        const QString name = fromText(PlcSimRelayServer::decodeName(r.body.left(r.body.size() - 2)));
        const PlcSimRelayServer::Private::Account account = d->accounts.value(it->user);
        if (name == QLatin1String("?")) {
            // A list set by setDeviceList() is sent as it is, whatever the account may use.
            if (!d->deviceList.isNull())
                return text(200, d->deviceList);
            QByteArray list;
            for (const QString& c : account.controllers) {
                const auto ctl = d->controllers.constFind(c);
                // A controller the account names but that was not added is listed as offline with
                // an empty description.
                const bool online = ctl != d->controllers.constEnd() && ctl->online;
                const QString description = ctl != d->controllers.constEnd() ? ctl->description : QString();
                // One entry looks like "1;Press;Hall 2" followed by LF and CR, in this order,
                // unlike the CR LF of the other replies.
                list += (online ? "1;" : "0;") + c.toUtf8() + ';' + description.toUtf8() + "\n\r";
            }
            return text(200, list);
        }
        const auto ctl = d->controllers.constFind(name);
        // A controller missing from the account and one that doesn't exist get the same answer.
        if (!account.controllers.contains(name) || ctl == d->controllers.constEnd())
            return text(200, "PLC_AUTHORIZE_FAILED\r\n");
        if (!ctl->online || !ctl->engine)
            return text(200, "PLC_IS_NOT_ONLINE\r\n");
        // Set after all the checks, so a refused selection leaves an earlier one in force.
        it->controller = name;
        // The fault changes the echoed name; the controller asked for is selected anyway.
        const QByteArray echoed =
            fault.kind == PlcSimRelayServer::Fault::WrongNameEcho ? toText(QStringLiteral("~other~")) : toText(name);
        // The random first key makes the same name look different from reply to reply, so a client
        // has to decode it before comparing.
        return text(200, PlcSimRelayServer::encodeName(echoed, quint8(QRandomGenerator::global()->bounded(256)))
                             + "\r\n");
    }

    // Passes the body to the engine of the selected controller and returns its datagram unchanged.
    Reply dataStep(const PlcSimRelayServer::Request& r, const QByteArray& cookie)
    {
        const QByteArray problem = checkHeaders(r, {{"Cache-Control", "no-cache"},
                                                    {"Content-Type", "binary"},
                                                    {"Content-Length", QByteArray::number(r.body.size())},
                                                    {"u-tcm", "U-TCM"},
                                                    {"e-tcm", "0"}});
        if (!problem.isEmpty())
            return text(400, problem + "\r\n");
        auto it = d->sessions.find(cookie);
        // A selected controller implies a finished login, as selectStep() sets it for
        // authenticated sessions.
        if (it == d->sessions.end() || it->controller.isEmpty())
            return noSession();
        // Looked up by name on each request, so setControllerOnline() takes effect on sessions
        // that are already open.
        const PlcSimRelayServer::Private::Controller ctl = d->controllers.value(it->controller);
        if (!ctl.engine || !ctl.online)
            return noSession();
        // The engine is thread-safe and never calls back.
        const PlcSimEngine::Reply answer = ctl.engine->handle(r.body);
        Reply reply = text(200, answer.datagram);
        reply.contentType = "binary";
        // serve() waits with a timer, so a slow controller doesn't hold up the other connections.
        reply.delayMs = answer.delayMs;
        return reply;
    }

    // Ends the session if u-tcm carries the SHA-1 of the first 8 challenge characters and
    // CloseSecret, in lowercase hex.
    Reply closeStep(const PlcSimRelayServer::Request& r, const QByteArray& cookie)
    {
        const auto it = d->sessions.find(cookie);
        const QByteArray expected =
            it == d->sessions.end() ? QByteArray() : sha1(it->challenge.left(8) + CloseSecret).toHex();
        // u-tcm may have any value at this point; it is compared below, once the session is known
        // to exist.
        const QByteArray problem = checkHeaders(r, {{"Cache-Control", "no-cache"},
                                                    {"Connection", "Close"},
                                                    {"Content-Type", "text/plain"},
                                                    {"u-tcm", QByteArray()}});
        if (!problem.isEmpty())
            return text(400, problem + "\r\n");
        if (it == d->sessions.end())
            return noSession();
        if (r.header("u-tcm") != expected) {
            Reply bad = text(403, "bad close signature\r\n");
            // Closes the connection but keeps the session, so a close with the right signature can
            // still follow.
            bad.closeAfter = true;
            return bad;
        }
        d->sessions.erase(it);
        Reply reply = text(200, "OK\r\n");
        reply.closeAfter = true;
        return reply;
    }

    struct Connection
    {
        QByteArray buffer; // received, not yet handled
        bool busy = false; // a reply is pending (late or withheld)
    };

    // Not owned. stop() deletes the worker before Private goes away, so the pointer stays valid.
    PlcSimRelayServer::Private* d;
    QTcpServer* mServer;
    // Used in the relay thread alone and therefore not guarded by the mutex.
    QHash<QTcpSocket*, Connection> mConnections;
};

// ---------------------------------------------------------------------------

PlcSimRelayServer::PlcSimRelayServer()
    : d(std::make_unique<Private>())
{
}

// The worker uses Private from its own thread, so it has to be gone before d is destroyed.
PlcSimRelayServer::~PlcSimRelayServer()
{
    stop();
}

// Restarts the relay if it is running. Must not be called from the relay thread, which the
// blocking calls would wait for forever.
bool PlcSimRelayServer::start(const QHostAddress& address, quint16 port)
{
    stop();
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(QStringLiteral("plcsim-relay"));
    d->thread->start();
    // Created without a parent, since moveToThread() refuses objects that have one.
    auto* worker = new RelayHttpWorker(d.get());
    worker->moveToThread(d->thread.get());
    bool ok = false;
    quint16 bound = 0;
    // Blocks until the worker has tried to listen, which makes it valid to capture the local
    // variables by reference. With port 0 the system picks a free one, and bound receives the real
    // number.
    QMetaObject::invokeMethod(
        worker,
        [&] {
            ok = worker->listen(address, port);
            bound = worker->port();
        },
        Qt::BlockingQueuedConnection);
    // Stored before the result is checked, so that stop() finds and deletes the worker after a
    // failed listen.
    d->worker = worker;
    d->address = address;
    d->port = ok ? bound : 0;
    if (!ok)
        stop();
    return ok;
}

// Does nothing when the relay is not running, so repeated calls are harmless. Accounts,
// controllers, sessions, faults and the log are kept for the next start().
void PlcSimRelayServer::stop()
{
    if (!d->thread)
        return;
    if (RelayHttpWorker* worker = d->worker) {
        // Sockets and timers have to be destroyed in the thread they live in, so the delete runs
        // there, while its event loop still works.
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        d->worker = nullptr;
    }
    d->thread->quit();
    // Destroying a QThread that is still running aborts the program, so its end is awaited before
    // reset().
    d->thread->wait();
    d->thread.reset();
    d->port = 0;
}

quint16 PlcSimRelayServer::port() const
{
    return d->port;
}

// An IPv6 address contains colons and needs brackets to set it apart from the port. Meaningful
// after a successful start(); otherwise the port is 0.
QString PlcSimRelayServer::url() const
{
    const QString host = d->address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(d->address.toString())
        : d->address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(d->port);
}

// Replaces an account of the same name. Accounts are looked up on each request, so open sessions
// see the change.
void PlcSimRelayServer::addUser(const QString& user, const QString& password, const QStringList& controllers)
{
    QMutexLocker lock(&d->mutex);
    d->accounts.insert(user, Private::Account{password, controllers});
}

// Adding a name again replaces its entry, and sessions that selected it use the new engine from
// their next data request on.
void PlcSimRelayServer::addController(const QString& name, PlcSimEngine* engine, const QString& description,
                                      bool online)
{
    QMutexLocker lock(&d->mutex);
    d->controllers.insert(name, Private::Controller{engine, description, online});
}

void PlcSimRelayServer::setControllerOnline(const QString& name, bool online)
{
    QMutexLocker lock(&d->mutex);
    auto it = d->controllers.find(name);
    // An unknown name is ignored, not added.
    if (it != d->controllers.end())
        it->online = online;
}

void PlcSimRelayServer::setAcceptedApplications(const QStringList& ids)
{
    QMutexLocker lock(&d->mutex);
    d->acceptedApplications = ids;
}

// A null array brings back the account's own list, while an empty one that is not null makes the
// relay send an empty list.
void PlcSimRelayServer::setDeviceList(const QByteArray& body)
{
    QMutexLocker lock(&d->mutex);
    d->deviceList = body;
}

void PlcSimRelayServer::addFault(const Fault& fault)
{
    QMutexLocker lock(&d->mutex);
    // A count of 0 would not be used up in takeFault() and so would act as a permanent fault; it
    // is left out here.
    if (fault.kind != Fault::None && fault.count != 0)
        d->faults.append(fault);
}

// Counts from the next valid request on. Zero or a negative number switches the countdown off.
void PlcSimRelayServer::loseSessionAfter(int requests)
{
    QMutexLocker lock(&d->mutex);
    d->loseSessionCountdown = qMax(0, requests);
}

void PlcSimRelayServer::clearFaults()
{
    QMutexLocker lock(&d->mutex);
    d->faults.clear();
    d->loseSessionCountdown = 0;
}

// Returns a snapshot, so the caller can go through it while the relay adds entries. A delayed
// reply shows up in its entry once it is sent.
QList<PlcSimRelayServer::Request> PlcSimRelayServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->log;
}

int PlcSimRelayServer::requestCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->log.size();
}

void PlcSimRelayServer::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->log.clear();
}

// Includes sessions that have connected but not logged in.
int PlcSimRelayServer::sessionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->sessions.size();
}

#include "PlcSimRelayServer.moc"
