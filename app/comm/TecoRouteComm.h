#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>

#include <log4qt/classlogger.h>
#include <log4qt/logger.h>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

// HTTP client of the TecoRoute relay service.
//
// The client logs a relay user in with a SHA-1 challenge and response (states
// Connect, Password, Select), then carries one EPSNET datagram per HTTP request
// body (state Data) and finally signs off (state Close). Entering a state sends
// that state's request and waits for its reply in a local event loop of the
// calling thread; every outcome is left in lastError().
//
// Life: the creator builds the client, calls init() and routeConnect() on its
// own thread and may then move the client to the communication thread, where
// only the EPSNET client calls it. The network access manager never crosses
// threads: a move drops it and the next request builds a new one in the new
// thread (the relay session cookies go along).
//
// Waits: 60000 ms per request (1000 ms for Close), changeable for tests. A wait
// ends early when abort() is called from any thread; a request that times out
// is aborted and reported as ErrHttpCommunication. Only the reply of the request
// being waited for is handled, by httpReplyFinished() on the waiting call's own
// stack once the wait is over; late replies of earlier requests are dropped.
// Replies are bounded to 1 MiB.
class TecoRouteComm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TRouteCommState commState READ commState WRITE setCommState NOTIFY commStateChanged)
    LOG4QT_DECLARE_QCLASS_LOGGER

public:
    enum TRouteCommState {
        NotConnected = 0,
        Connect = 1,
        Password = 2,
        Select = 3,
        Data = 4,
        Close = 5
    };
    Q_ENUM(TRouteCommState)

    enum ErrorCodes {
        HttpDataOk = 0,
        ErrHttpCommunication = 1,
        ErrHttpStatus = 2,
        ErrContentLength = 3,
        ErrReplyPswHash = 4,
        ErrReplyPlcName = 5,
        USER_AUTHENTICATION_FAILED = 6,
        APLIC_AUTHORIZE_FAILED = 7,
        PLC_IS_NOT_ONLINE = 8,
        PLC_AUTHORIZE_FAILED = 9,
        MANY_USERS_SIMULTANEOUSLY = 10,
        WWW_SERVICE_FAILED = 11,
        PAYMENT_REQUIRED = 12
    };
    Q_ENUM(ErrorCodes)

    // The application's identification sent to the relay ("x-aplic").
    static constexpr const char* m_aplicId = "Kelmaris v2.0.1";
    // Value of the "s-tcm" header.
    static constexpr const char* m_sTcm = "1";
    // Default relay server address offered by the shell.
    static constexpr const char* m_defaultUrl = "http://tecoroute.talvex.cz:61682";

    static constexpr int DefaultRequestTimeoutMs = 60000;
    static constexpr int DefaultCloseTimeoutMs = 1000;

    // The fifth text is kept but not used by the client.
    TecoRouteComm(const QString& url, const QString& user, const QString& userPassword,
                  const QString& plcName, const QString& reserved);
    ~TecoRouteComm() override;

    TRouteCommState commState() const { return m_commState; }
    // Stores the state and emits commStateChanged every time, also when the
    // state does not change; after init() this sends the state's request.
    void setCommState(TRouteCommState state);

    // Result of the most recently handled reply (an ErrorCodes value).
    int lastError() const { return m_lastError; }
    int httpStatus() const { return m_httpStatus; }
    QString networkErrorText() const { return m_networkErrorText; }

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    QString url() const { return m_url; }
    QString user() const { return m_user; }
    QString plcName() const { return m_plcName; }

    // Waits for a reply, in milliseconds (tests shorten them).
    int requestTimeout() const { return m_requestTimeoutMs; }
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    int closeTimeout() const { return m_closeTimeoutMs; }
    void setCloseTimeout(int ms) { m_closeTimeoutMs = ms; }

    // Thread-safe. Ends the wait under way and makes every later request
    // other than Close return at once without being sent; the EPSNET client
    // forwards its own abort here before the client is torn down. init()
    // clears it.
    void abort();
    bool isAborted() const { return m_aborted.load(std::memory_order_relaxed); }

    // User text (Czech, translated in context "TecoRouteComm") of an
    // ErrorCodes value; any value outside 1-12 gives the general text.
    static QString errorText(int code);
    // "NotConnected" ... "Close" for 0-5, "Undef" otherwise.
    static QString stateName(int state);

    // Randomised upper-case hexadecimal name encoding of the relay, into a
    // fixed area of 'size' bytes (text and its NUL always fit; a longer source
    // is cut). Returns the number of characters written.
    static int encodeName(const char* src, char* out, int size);
    // The inverse: the bytes of a hexadecimal text, NUL-terminated, into 'size'
    // bytes. Returns the number of bytes written.
    static int decodeName(const char* hex, char* out, int size);
    // Growing forms used by the client itself: no length limit.
    static QByteArray encodeName(const QByteArray& name);
    static QByteArray encodeName(const QByteArray& name, quint8 firstKey);
    static QByteArray decodeName(const QByteArray& hex);

signals:
    void commStateChanged(TecoRouteComm::TRouteCommState state);
    void epsNetDataReceived(QByteArray& data);

public slots:
    void init();
    void quit();
    // Log-in: Connect, Password, Select. Afterwards commState() is Data on
    // success, Select for the name "?" (list in getPlcItems()), else the
    // failing state with lastError() telling why.
    void routeConnect();
    QStringList getPlcItems();
    // Sends one EPSNET datagram and waits for the answer datagram; the bytes
    // must stay alive until the call returns. Reconnects after a network error.
    void sendEpsNetData(const char* epsNetData, int len);
    bool epsNetDataReady();
    QByteArray getEpsNetData();
    void routeClose();

protected:
    bool event(QEvent* e) override;

private slots:
    void sendRouteRequest(TecoRouteComm::TRouteCommState state);
    void httpReplyFinished(QNetworkReply* reply);
    void wakeWait();

private:
    void createNetwork();
    void dropNetwork();
    void ensureNetwork();
    void linkStateRequests();
    void unlinkStateRequests();
    void waitForReply(QNetworkReply* reply, int timeoutMs);
    void handleReply(int state, qint64 contentLength, const QByteArray& body);
    void giveUp(QNetworkReply* reply);

    QByteArray passwordHash() const;       // H1
    QByteArray serverProofHash() const;    // H2
    QByteArray closeHash() const;          // H3

    QString m_url;
    QString m_user;
    QString m_userPassword;
    QString m_plcName;
    QString m_reserved;
    int m_id = -1;
    int m_lastError = HttpDataOk;
    TRouteCommState m_commState = NotConnected;
    bool m_dataReady = false;
    QByteArray m_received;
    QByteArray m_toSend;
    QByteArray m_challenge;
    QStringList m_plcItems;
    QNetworkAccessManager* m_network = nullptr;
    int m_httpStatus = 0;
    QString m_networkErrorText;

    // init() ran and quit() did not: state changes send requests. The network
    // object itself may be missing after a thread move until it is needed.
    bool m_active = false;
    bool m_linked = false;
    QList<QNetworkCookie> m_cookies;   // relay session, kept across a thread move
    QPointer<QNetworkReply> m_current; // the reply being waited for
    QEventLoop* m_waitLoop = nullptr;
    int m_requestTimeoutMs = DefaultRequestTimeoutMs;
    int m_closeTimeoutMs = DefaultCloseTimeoutMs;
    std::atomic<bool> m_aborted{false};
};
