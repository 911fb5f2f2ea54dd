#ifndef PLCSIMRELAYSERVER_H
#define PLCSIMRELAYSERVER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class PlcSimEngine;

/// The TecoRoute relay service, simulated: an HTTP/1.1 server on its own
/// thread that logs relay users in (SHA-1 challenge and response, proving
/// itself in return), lists the controllers of an account, selects one and
/// hands every Data body to that controller's engine in-process, so the same
/// simulated controller answers over UDP and through the relay at once.
///
/// Every request is checked header by header against what the relay expects
/// and recorded (method, path, headers in order, body). A request the relay
/// does not accept gets status 400 with the reason as its body.
///
/// Sessions are kept by a cookie set in the Connect reply. A request that
/// carries no known session (never logged in, closed, or lost) is answered
/// by closing the connection, which the client sees as a network error.
///
/// Thread-safe: configure, inject faults and read the log from any thread.
class PlcSimRelayServer
{
public:
    /// The relay steps, by request path.
    enum Step { AnyStep, ConnectStep, PasswordStep, SelectStep, DataStep, CloseStep };

    /// One misbehaviour of the relay, applied to the next matching request(s).
    struct Fault
    {
        enum Kind {
            None,
            HttpStatus,     // reply with status arg (404, 500, ...) and a short text
            ShortBody,      // the reply body is cut to arg bytes (Content-Length tells the truth)
            WrongProof,     // Password: the relay's proof is another hash
            ErrorWord,      // Password or Select: the reply is text + CR LF
            WrongNameEcho,  // Select: the echo names another controller
            Drop,           // the connection is closed without a reply
            Withhold,       // no reply at all; the connection stays open
            Late,           // the reply goes out arg milliseconds late
            EmptyData,      // Data: status 200 with an empty body
            HugeBody        // status 200 with a body of arg bytes (default 2 MiB)
        };

        Kind kind = None;
        Step step = AnyStep;
        int arg = 0;
        QByteArray text;
        /// How many matching requests it applies to; -1 for every one until cleared.
        int count = 1;

        Fault() = default;
        Fault(Kind k, Step s = AnyStep, int a = 0, int n = 1) : kind(k), step(s), arg(a), count(n) {}
        static Fault word(Step s, const QByteArray& errorWord)
        {
            Fault f(ErrorWord, s);
            f.text = errorWord;
            return f;
        }
        /// "kind[=arg|=WORD]:step[*count]", e.g. "status=404:data", "word=PLC_IS_NOT_ONLINE:select",
        /// "drop:data*3", "late=1500:any", "huge=3000000:data". Sets \a ok to false for an unknown text.
        static Fault parse(const QString& spec, bool* ok = nullptr);
    };

    /// One request as the relay received it.
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order received
        QByteArray body;
        /// Status and body of the reply sent; status 0 when none was sent
        /// (dropped, withheld, or still late).
        int replyStatus = 0;
        QByteArray replyBody;

        QByteArray header(const QByteArray& name) const;
    };

    PlcSimRelayServer();
    ~PlcSimRelayServer();
    PlcSimRelayServer(const PlcSimRelayServer&) = delete;
    PlcSimRelayServer& operator=(const PlcSimRelayServer&) = delete;

    /// Starts the server thread and listens (port 0: the system chooses).
    bool start(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    void stop();
    quint16 port() const;
    /// "http://127.0.0.1:PORT": the base address for the client.
    QString url() const;

    // ---- accounts and controllers ------------------------------------------
    /// A relay user and the controllers the account may reach.
    void addUser(const QString& user, const QString& password, const QStringList& controllers);
    /// A controller known to the relay; \a engine (not owned) answers its data.
    void addController(const QString& name, PlcSimEngine* engine, const QString& description = QString(),
                       bool online = true);
    void setControllerOnline(const QString& name, bool online);
    /// Application ids the relay accepts in "x-aplic" (default: "Kelmaris v2.0.1").
    void setAcceptedApplications(const QStringList& ids);
    /// The body of every reply to a device-list request (Select with "?"),
    /// sent verbatim in place of the list made from the account; a null array
    /// goes back to that list. For malformed lists.
    void setDeviceList(const QByteArray& body);

    // ---- faults ------------------------------------------------------------
    void addFault(const Fault& fault);
    /// Every session is forgotten after it has served \a requests more requests
    /// (counted from now, over all sessions); 0 or less: never.
    void loseSessionAfter(int requests);
    void clearFaults();

    // ---- log ---------------------------------------------------------------
    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    /// Sessions logged in and not closed or lost.
    int sessionCount() const;

    /// The relay's name encoding (random first key), and its inverse; the
    /// decoder stops at the first character that is not an upper-case digit pair.
    static QByteArray encodeName(const QByteArray& name, quint8 firstKey);
    static QByteArray decodeName(const QByteArray& hex);

    class Private;

private:
    std::unique_ptr<Private> d;
};

#endif // PLCSIMRELAYSERVER_H
