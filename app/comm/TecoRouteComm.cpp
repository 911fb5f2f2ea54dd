/*
 * Talks to the relay by HTTP through a state machine in which entering a state is what sends a
 * request. setCommState() stores the state and emits commStateChanged, a direct connection runs
 * sendRouteRequest(), and waitForReply() blocks in an event loop until httpReplyFinished() and
 * handleReply() have left the outcome in m_lastError. Callers therefore set a state and read the
 * error on the next line. init() must come first, since it makes that connection, and quit()
 * undoes it. The challenge stored by Connect feeds the later password, proof and close hashes, and
 * a network error makes the next sendEpsNetData() log in again.
 */
#include "TecoRouteComm.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// A relay reply never needs more than this: one EPSNET datagram or a short
// list of devices. Anything larger is treated as a broken connection.
constexpr qint64 MaxReplyBytes = 1 << 20;

// Dynamic property on each reply that holds the state its request was sent for, so the reply is
// handled by that state and not by whatever m_commState holds by then.
const char* const ReplyStateProperty = "tecoRouteState";

bool onMainThread()
{
    // Without an application object this is false, and waitForReply() then uses its plain
    // QEventLoop branch.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QTextCodec* textCodec()
{
    // Looked up once on first use; the result is null when Qt has no such codec, which toText()
    // allows for.
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1250");
    return codec;
}

// The 8-bit text of a QString as the relay expects it.
QByteArray toText(const QString& s)
{
    // Falls back to Latin-1 without the codec, so characters outside Latin-1 would then be lost
    // from the hashes and the device name.
    QTextCodec* codec = textCodec();
    return codec ? codec->fromUnicode(s) : s.toLatin1();
}

// Returns the 20 raw bytes; callers apply toHex() where the relay wants text.
QByteArray sha1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

char upperHexDigit(int v)
{
    // The mask lets callers pass the whole value for the low digit: for 0xCE, k >> 4 gives 'C' and
    // k itself gives 'E'.
    return "0123456789ABCDEF"[v & 0x0F];
}

// Value of one hexadecimal digit of either case, -1 for anything else.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads every hexadecimal digit of 'text' in order, skipping all other
// characters, and pairs them from the start into bytes.
QByteArray hexDigitsToBytes(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() / 2);
    // -1 means that no first digit is pending. A digit left without a partner at the end is
    // dropped: "4F-5" gives the single byte 0x4F.
    int high = -1;
    for (char c : text) {
        const int v = hexValue(c);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.append(char((high << 4) | v));
            high = -1;
        }
    }
    return out;
}

// handleReply() picks these by index, so the order ties each word to its error code.
const char* const PasswordErrorWords[] = {"USER_AUTHENTICATION_FAILED", "APLIC_AUTHORIZE_FAILED"};
// The order must follow the ErrorCodes values from PLC_IS_NOT_ONLINE (8) to PAYMENT_REQUIRED (12),
// because handleReply() adds the index to 8.
const char* const SelectErrorWords[] = {"PLC_IS_NOT_ONLINE", "PLC_AUTHORIZE_FAILED", "MANY_USERS_SIMULTANEOUSLY",
                                        "WWW_SERVICE_FAILED", "PAYMENT_REQUIRED"};

} // namespace

TecoRouteComm::TecoRouteComm(const QString& url, const QString& user, const QString& userPassword,
                             const QString& plcName, const QString& reserved)
    : QObject(nullptr)
    , m_url(url)
    , m_user(user)
    , m_userPassword(userPassword)
    , m_plcName(plcName)
    , m_reserved(reserved)
{
    // Nothing is connected to the signal yet, so this sends no request.
    setCommState(NotConnected);
    m_received.clear();
    m_id = -1;
}

// Sends no Close request; a client that should sign off needs quit() before it is destroyed.
TecoRouteComm::~TecoRouteComm()
{
    // Replies still running go with the network object; nothing is waiting
    // for them once the client itself is being destroyed.
    m_current = nullptr;
}

void TecoRouteComm::setCommState(TRouteCommState state)
{
    // Stored before the signal, because the connected request runs inside the emit and may move
    // the state on: setCommState(Select) can return with m_commState already at Data. Storing it
    // afterwards would overwrite that.
    m_commState = state;
    emit commStateChanged(state);
}

void TecoRouteComm::abort()
{
    // The flag is set before the wake-up is queued, so a wait that ends because of it finds
    // isAborted() true. The queued call runs wakeWait() in the client's own thread, the one that
    // sets and clears m_waitLoop, so that pointer needs no lock.
    m_aborted.store(true, std::memory_order_relaxed);
    QMetaObject::invokeMethod(this, "wakeWait", Qt::QueuedConnection);
}

void TecoRouteComm::wakeWait()
{
    // Null when no wait is running and during a wait on the main thread, which checks the abort
    // flag in its own condition instead.
    if (m_waitLoop)
        m_waitLoop->quit();
}

// ---------------------------------------------------------------------------
// Texts

QString TecoRouteComm::errorText(int code)
{
    switch (code) {
    case ErrHttpCommunication:
        return QCoreApplication::translate("TecoRouteComm", "Chyba komunikace se serverem TecoRoute.");
    case ErrHttpStatus:
        return QCoreApplication::translate("TecoRouteComm", "Chybný status v 'HTTP response' serveru TecoRoute.");
    case ErrContentLength:
        return QCoreApplication::translate("TecoRouteComm",
                                           "Neočekávaná délka dat v 'HTTP response' serveru TecoRoute.");
    case ErrReplyPswHash:
        return QCoreApplication::translate("TecoRouteComm", "Chybná hodnota hash v 'HTTP response' ve stavu 'Password'.");
    case ErrReplyPlcName:
        return QCoreApplication::translate("TecoRouteComm", "Chybné jméno zařízení v 'HTTP response' ve stavu 'Select'.");
    case USER_AUTHENTICATION_FAILED:
        return QCoreApplication::translate("TecoRouteComm", "Chybné jméno nebo heslo uživatele serveru TecoRoute.");
    case APLIC_AUTHORIZE_FAILED:
        return QCoreApplication::translate("TecoRouteComm", "Nepovolená aplikace serveru TecoRoute.");
    case PLC_IS_NOT_ONLINE:
        return QCoreApplication::translate("TecoRouteComm", "Zařízení není připojeno k serveru TecoRoute.");
    case PLC_AUTHORIZE_FAILED:
        return QCoreApplication::translate("TecoRouteComm", "Pro zařízení není uživatel registrován.");
    case MANY_USERS_SIMULTANEOUSLY:
        return QCoreApplication::translate("TecoRouteComm", "Pro zařízení byl překročen povolený počet uživatelů.");
    case WWW_SERVICE_FAILED:
        return QCoreApplication::translate("TecoRouteComm", "Selhala ověřovací služba TecoRoute.");
    case PAYMENT_REQUIRED:
        return QCoreApplication::translate("TecoRouteComm", "Předplatné služby TecoRoute skončilo.");
    default:
        return QCoreApplication::translate("TecoRouteComm", "Neočekávaná chyba v komunikaci se serverem TecoRoute.");
    }
}

QString TecoRouteComm::stateName(int state)
{
    switch (state) {
    case NotConnected:
        return QStringLiteral("NotConnected");
    case Connect:
        return QStringLiteral("Connect");
    case Password:
        return QStringLiteral("Password");
    case Select:
        return QStringLiteral("Select");
    case Data:
        return QStringLiteral("Data");
    case Close:
        return QStringLiteral("Close");
    default:
        return QStringLiteral("Undef");
    }
}

// ---------------------------------------------------------------------------
// Name encoding

int TecoRouteComm::encodeName(const char* src, char* out, int size)
{
    // An area this small is left untouched, without even a NUL, so the caller must check for a
    // return of 0.
    if (size <= 2 || !out)
        return 0;
    // The random first byte is written out as the first two digits and starts the chain, so the
    // same name gives a different text on each call.
    int k = QRandomGenerator::global()->bounded(256);
    int written = 0;
    out[written++] = upperHexDigit(k >> 4);
    out[written++] = upperHexDigit(k);
    // Two digits per byte and the closing NUL must fit into the area.
    for (const char* p = src; p && *p && written + 2 < size; ++p) {
        // Each output byte depends on the one before it. With key 0x10 and the name "AB" (0x41,
        // 0x42): 0x10 - 0x41 - 1 gives 0xCE, then 0xCE - 0x42 - 1 gives 0x8B, so the text is
        // "10CE8B". Those 6 digits and the NUL need a size of 7.
        k = (k - quint8(*p) - 1) & 0xFF;
        out[written++] = upperHexDigit(k >> 4);
        out[written++] = upperHexDigit(k);
    }
    out[written] = '\0';
    return written;
}

int TecoRouteComm::decodeName(const char* hex, char* out, int size)
{
    if (size <= 2 || !out)
        return 0;
    // Stays 0 when the key pair is missing or not hexadecimal; the result is then an empty,
    // terminated string.
    int count = 0;
    if (hex && hex[0] && hex[1]) {
        const int h0 = hexValue(hex[0]);
        const int l0 = hexValue(hex[1]);
        if (h0 >= 0 && l0 >= 0) {
            int p = (h0 << 4) | l0;
            // Each pair gives one byte; the closing NUL must fit as well.
            for (const char* q = hex + 2; q[0] && q[1] && count + 1 < size; q += 2) {
                const int h = hexValue(q[0]);
                const int l = hexValue(q[1]);
                // The first pair that is not hexadecimal ends the name; the bytes decoded so far
                // are kept.
                if (h < 0 || l < 0)
                    break;
                const int v = (h << 4) | l;
                // Reverses the encoding step from two neighbouring pairs: for "10CE", 0x10 - 0xCE
                // - 1 is -191, which masked to 8 bits is 0x41, 'A'.
                out[count++] = char((p - v - 1) & 0xFF);
                p = v;
            }
        }
    }
    out[count] = '\0';
    return count;
}

QByteArray TecoRouteComm::encodeName(const QByteArray& name)
{
    return encodeName(name, quint8(QRandomGenerator::global()->bounded(256)));
}

// With a given first key the output is fixed, which makes it repeatable; the overload above draws
// the key at random. An empty name still gives the two key digits.
QByteArray TecoRouteComm::encodeName(const QByteArray& name, quint8 firstKey)
{
    // The name ends at its first NUL, as the relay's C strings do.
    const int len = qMax(0, int(qstrnlen(name.constData(), uint(name.size()))));
    QByteArray out;
    out.reserve(2 + 2 * len);
    int k = firstKey;
    out.append(upperHexDigit(k >> 4));
    out.append(upperHexDigit(k));
    for (int i = 0; i < len; ++i) {
        // Same chain as in the fixed-area form, and both must stay in step with decodeName().
        k = (k - quint8(name.at(i)) - 1) & 0xFF;
        out.append(upperHexDigit(k >> 4));
        out.append(upperHexDigit(k));
    }
    return out;
}

// Gives an empty array when the key pair is missing or invalid. An odd last digit is ignored, as
// the loop needs a full pair.
QByteArray TecoRouteComm::decodeName(const QByteArray& hex)
{
    QByteArray out;
    if (hex.size() < 2)
        return out;
    const int h0 = hexValue(hex.at(0));
    const int l0 = hexValue(hex.at(1));
    if (h0 < 0 || l0 < 0)
        return out;
    out.reserve(hex.size() / 2);
    int p = (h0 << 4) | l0;
    for (int i = 2; i + 1 < hex.size(); i += 2) {
        const int h = hexValue(hex.at(i));
        const int l = hexValue(hex.at(i + 1));
        if (h < 0 || l < 0)
            break; // the line end after the name
        const int v = (h << 4) | l;
        out.append(char((p - v - 1) & 0xFF));
        p = v;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Hashes

QByteArray TecoRouteComm::passwordHash() const
{
    // Valid only once Connect has stored a challenge; its first 8 bytes act as the salt in front
    // of the password.
    return sha1(m_challenge.left(8) + toText(m_userPassword));
}

QByteArray TecoRouteComm::serverProofHash() const
{
    // Built from the first 8 hexadecimal digits of the password hash, as text and in lower case,
    // followed by the user name. The Password reply must start with this hash, so the relay has to
    // work from the same password hash to pass the check.
    return sha1(passwordHash().toHex().left(8) + toText(m_user));
}

QByteArray TecoRouteComm::closeHash() const
{
    // Uses the challenge of the latest Connect, so a Close sent before a new log-in still belongs
    // to the old session.
    return sha1(m_challenge.left(8) + QByteArrayLiteral("RelayHubKx"));
}

// ---------------------------------------------------------------------------
// Life

void TecoRouteComm::init()
{
    // Clears an earlier abort(); otherwise each request except Close would be refused.
    m_aborted.store(false, std::memory_order_relaxed);
    // Unlinked and inactive first, so that going back to NotConnected and replacing the network
    // object cannot send anything. This also lets init() be called again on a client in use.
    unlinkStateRequests();
    m_active = false;
    setCommState(NotConnected);
    dropNetwork();
    // Must follow dropNetwork(), which copies the old session's cookies into m_cookies; cleared
    // earlier, they would reach the new network object.
    m_cookies.clear();
    createNetwork();
    m_active = true;
    linkStateRequests();
}

void TecoRouteComm::quit()
{
    // Makes a second quit() harmless, and one without init() as well.
    if (!m_active)
        return;
    // Close goes out while the client is still active and linked, since sendRouteRequest() ignores
    // inactive clients. After routeClose() the state is already Close and no second one is sent.
    if (m_commState != Close)
        setCommState(Close);
    m_active = false;
    dropNetwork();
    m_cookies.clear();
    unlinkStateRequests();
}

void TecoRouteComm::routeClose()
{
    // Only signs off: the network object and the link stay, so quit() is still needed to release
    // them.
    setCommState(Close);
}

void TecoRouteComm::createNetwork()
{
    // Must run in the client's own thread, because the new object is its child. Callers see to it
    // that m_network is null beforehand, or the old object would stay alive until the client goes.
    m_network = new QNetworkAccessManager(this);
    if (!m_cookies.isEmpty())
        m_network->cookieJar()->setCookiesFromUrl(m_cookies, QUrl(m_url));
}

void TecoRouteComm::dropNetwork()
{
    if (!m_network)
        return;
    // A wait still under way (a nested call) ends now with its reply.
    if (QNetworkReply* running = m_current.data()) {
        // Clearing m_current tells the waiting call that its reply is no longer its own, so it
        // returns without touching m_lastError.
        m_current = nullptr;
        giveUp(running);
    }
    // Read before the delete, because the cookie jar goes with the network object.
    m_cookies = m_network->cookieJar()->cookiesForUrl(QUrl(m_url));
    delete m_network;
    m_network = nullptr;
}

void TecoRouteComm::giveUp(QNetworkReply* reply)
{
    // abort() emits finished() at once, which may wake a waiting loop, so the reply is deleted
    // later, from the event loop, and not under the code still using it.
    reply->abort();
    reply->deleteLater();
}

void TecoRouteComm::ensureNetwork()
{
    // Needed after a thread move, when event() has dropped the network object but the client is
    // still active.
    if (m_active && !m_network)
        createNetwork();
}

void TecoRouteComm::linkStateRequests()
{
    // A second connection would send each request twice.
    if (m_linked)
        return;
    // Direct, so that setCommState() returns only after the reply has been handled; routeConnect()
    // and sendEpsNetData() rely on this when they read the result straight afterwards.
    connect(this, &TecoRouteComm::commStateChanged, this, &TecoRouteComm::sendRouteRequest, Qt::DirectConnection);
    m_linked = true;
}

void TecoRouteComm::unlinkStateRequests()
{
    if (!m_linked)
        return;
    disconnect(this, &TecoRouteComm::commStateChanged, this, &TecoRouteComm::sendRouteRequest);
    m_linked = false;
}

// Qt delivers ThreadChange in the old thread, just before the object moves, so the network object
// is deleted in the thread it belongs to.
bool TecoRouteComm::event(QEvent* e)
{
    // The network object stays in the thread that made it: before the client
    // moves, it is dropped (keeping the session cookies) and the next request
    // builds a new one in the new thread.
    if (e->type() == QEvent::ThreadChange && m_network)
        dropNetwork();
    return QObject::event(e);
}

// ---------------------------------------------------------------------------
// Log-in and data

void TecoRouteComm::routeConnect()
{
    // Each step blocks until its reply is handled, and the next one is sent only after HttpDataOk.
    // The order is fixed: Password needs the challenge from Connect. On failure the state stays at
    // the step that failed.
    setCommState(Connect);
    if (m_lastError != HttpDataOk)
        return;
    setCommState(Password);
    if (m_lastError != HttpDataOk)
        return;
    setCommState(Select);
}

QStringList TecoRouteComm::getPlcItems()
{
    // Filled only by a successful Select for the name "?"; later log-ins leave the old list in
    // place.
    return m_plcItems;
}

bool TecoRouteComm::epsNetDataReady()
{
    // Stays true until the next sendEpsNetData() resets it; reading the data does not clear it.
    return m_dataReady;
}

QByteArray TecoRouteComm::getEpsNetData()
{
    // After a failed request this still holds the previous answer, so check epsNetDataReady()
    // first.
    return m_received;
}

void TecoRouteComm::sendEpsNetData(const char* epsNetData, int len)
{
    // Reset before any early return, so an old answer is not taken for the reply to this datagram.
    m_dataReady = false;
    if (isAborted())
        return;

    // Only a network error left by an earlier request leads to a new log-in; a bad status or
    // length does not. A datagram that fails below is not repeated: the next call reconnects and
    // then sends its own.
    if (m_lastError == ErrHttpCommunication) {
        // With the default timeouts and a silent relay, one attempt can take 1000 ms for Close and
        // 60000 ms for Connect, so four can block for about 244 seconds unless abort() is called.
        for (int attempt = 0; attempt < 4 && !isAborted(); ++attempt) {
            logger()->debug(QStringLiteral("TecoRoute server reconnect... id:") + QString::number(m_id));
            if (m_active) {
                if (m_commState != Close)
                    setCommState(Close);
                m_active = false;
                dropNetwork();
                unlinkStateRequests();
            }
            m_cookies.clear(); // a new log-in, a new session
            // Set while unlinked, so it only resets the state.
            setCommState(NotConnected);
            createNetwork();
            m_active = true;
            linkStateRequests();
            routeConnect();
            // handleReply() sets Data only when Select has confirmed the device name, so this one
            // check covers the whole log-in.
            if (m_commState == Data) {
                logger()->debug(QStringLiteral("TecoRoute server reconnection ok. id:") + QString::number(m_id));
                break;
            }
        }
    }

    if (m_commState == Data && !isAborted()) {
        // Borrows the caller's bytes without copying them. A null pointer or a length of 0 or less
        // sends a request with an empty body.
        m_toSend = (epsNetData && len > 0) ? QByteArray::fromRawData(epsNetData, len) : QByteArray();
        // The state is already Data; setting it again is what sends the datagram, as
        // commStateChanged is emitted each time.
        setCommState(Data);
        // Drops the borrowed pointer before the caller's buffer may go away.
        m_toSend = QByteArray();
    } else if (!isAborted()) {
        logger()->debug(QStringLiteral("There is not a connection to the TecoRoute server. id:") + QString::number(m_id));
    }
}

// ---------------------------------------------------------------------------
// Requests

void TecoRouteComm::sendRouteRequest(TecoRouteComm::TRouteCommState state)
{
    if (!m_active || state == NotConnected)
        return;
    // Close is let through after an abort, so the session can still be signed off. For the other
    // states the error is set here, which stops routeConnect() at this step.
    if (state != Close && isAborted()) {
        m_lastError = ErrHttpCommunication;
        m_networkErrorText = QStringLiteral("Request cancelled");
        return;
    }
    ensureNetwork();

    // Only one request is waited for at a time: a request made while another
    // one waits (a nested call) takes over, and the older one is dropped.
    if (QNetworkReply* older = m_current.data()) {
        m_current = nullptr;
        giveUp(older);
    }

    QString base = m_url;
    // Each path below starts with a slash, so a base ending in "//" must lose both to avoid a
    // doubled one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    QNetworkRequest request;
    // A redirect is not followed: its 3xx status comes back as the reply and ends as
    // ErrHttpStatus.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept-Language", "cs");
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; MANM)");

    QNetworkReply* reply = nullptr;
    switch (state) {
    case Connect: {
        request.setUrl(QUrl(base + QStringLiteral("/INDEX.XML")));
        request.setRawHeader("Accept", "*/*");
        request.setRawHeader("Connection", "Keep-Alive");
        request.setRawHeader("x-aplic", m_aplicId);
        request.setRawHeader("s-tcm", m_sTcm);
        request.setRawHeader("n-user", encodeName(m_user.toUtf8()));
        reply = m_network->get(request);
        break;
    }
    case Password:
    case Select: {
        // Both bodies end with CR LF. The password hash always makes 42 bytes (40 digits and the
        // line end); a 3-byte device name makes 2 + 6 + 2 = 10.
        const QByteArray body = state == Password ? passwordHash().toHex() + "\r\n"
                                                  : encodeName(toText(m_plcName)) + "\r\n";
        request.setUrl(QUrl(base + (state == Password ? QStringLiteral("/IAM.TXT") : QStringLiteral("/PLC.TXT"))));
        request.setRawHeader("Connection", "Keep-Alive");
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Content-Type", "text/plain");
        request.setRawHeader("Content-Length", QByteArray::number(body.size()));
        reply = m_network->put(request, body);
        break;
    }
    // The datagram travels as the body of a GET, which get() cannot carry, hence the custom
    // request. The array passed on is a real copy, so nothing keeps pointing at the caller's
    // bytes.
    case Data: {
        request.setUrl(QUrl(base + QStringLiteral("/DATA.BIN")));
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Content-Type", "binary");
        request.setRawHeader("Content-Length", QByteArray::number(m_toSend.size()));
        request.setRawHeader("u-tcm", "U-TCM");
        request.setRawHeader("e-tcm", "0");
        // QNetworkAccessManager copies the body before it returns.
        reply = m_network->sendCustomRequest(request, "GET", QByteArray(m_toSend.constData(), m_toSend.size()));
        break;
    }
    // Has no body; the hash in the u-tcm header ties the sign-off to the session's challenge.
    case Close: {
        request.setUrl(QUrl(base + QStringLiteral("/CLOSE.TXT")));
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Connection", "Close");
        request.setRawHeader("Content-Type", "text/plain");
        request.setRawHeader("u-tcm", closeHash().toHex());
        reply = m_network->put(request, QByteArray());
        break;
    }
    // Already turned away at the top; listed so that the switch covers each state and reply is set
    // whenever the code goes on below it.
    case NotConnected:
        return;
    }

    reply->setProperty(ReplyStateProperty, int(state));
    // Nothing is read until the reply ends, so bytesAvailable() is the total received so far.
    // Passing 1 MiB aborts the reply, which then counts as a 200 reply that broke off, a
    // communication error.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MaxReplyBytes)
            reply->abort();
    });
    // Must be set before the wait, which takes a different m_current as a sign that the request
    // was replaced.
    m_current = reply;
    waitForReply(reply, state == Close ? m_closeTimeoutMs : m_requestTimeoutMs);
}

void TecoRouteComm::waitForReply(QNetworkReply* reply, int timeoutMs)
{
    // Events handled during the wait may drop the network object and delete the reply; the guard
    // then turns null instead of dangling.
    QPointer<QNetworkReply> guard(reply);
    // A Close keeps waiting on the main thread although the client is aborted, so it is told apart
    // here.
    const bool isClose = reply->property(ReplyStateProperty).toInt() == Close;

    bool shutdown = false;
    if (!reply->isFinished() && (isClose || !isAborted()) && onMainThread()) {
        // The window keeps painting and a close waits until the reply is in;
        // a shutdown ends the wait at once.
        EventLoopWait::until(
            [&] { return !guard || m_current != guard || guard->isFinished() || (!isClose && isAborted()); },
            qMax(0, timeoutMs));
        shutdown = EventLoopWait::shutdownRequested();
    } else if (!reply->isFinished() && (isClose || !isAborted())) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // finished() cannot slip by between the check above and this connect: the reply lives in
        // this thread and its signals need the loop to run.
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Waits can nest, so the outer loop is remembered and put back; abort() wakes the
        // innermost one.
        QEventLoop* outer = m_waitLoop;
        m_waitLoop = &loop;
        timer.start(qMax(0, timeoutMs));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waitLoop = outer;
    }

    // Gone with the network object, or taken over by a newer request.
    if (!guard || m_current != guard)
        return;

    // Replies are handled here, on the waiting call's own stack, never from
    // within the network object's signals: a caller may end the connection
    // from the data signal.
    if (guard->isFinished()) {
        httpReplyFinished(guard);
        return;
    }

    // No reply in time, or the wait was cut short: the request is given up,
    // and its reply, should it still come, is not taken for a later one.
    m_current = nullptr;
    // Set as a network error, so the next sendEpsNetData() logs in again.
    m_lastError = ErrHttpCommunication;
    // Checked in this order because a shutdown or an abort also ends without a reply and would
    // otherwise be reported as a timeout.
    m_networkErrorText = shutdown      ? QStringLiteral("Request ended by the shutdown")
                         : isAborted() ? QStringLiteral("Request cancelled")
                                       : QStringLiteral("No reply within %1 ms").arg(timeoutMs);
    logger()->debug(QStringLiteral("Communication Error (httpReplyFinished id:%1): %2").arg(m_id).arg(m_networkErrorText));
    giveUp(guard);
}

void TecoRouteComm::httpReplyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Cleared before the reply is handled, so a request made from the data signal does not find
    // this finished reply and abort it.
    if (reply == m_current)
        m_current = nullptr;

    // Everything needed is taken now; the reply is released before anything
    // is signalled.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for no status line received.
    const int statusCode = status.isValid() ? status.toInt() : 0;
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    const int state = reply->property(ReplyStateProperty).toInt();
    bool ok = false;
    // A missing or unreadable length counts as 0, which Connect, Password and Select then reject
    // as ErrContentLength.
    qint64 contentLength = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || contentLength < 0)
        contentLength = 0;
    // Reads one byte past the limit so that an oversized body shows: 1048576 bytes pass, 1048577
    // do not. An aborted reply is closed and gives an empty body.
    const QByteArray body = reply->isOpen() ? reply->read(MaxReplyBytes + 1) : QByteArray();
    reply->deleteLater();

    // A status line that was received decides; only without one (or when a
    // 200 reply broke off) is it a network error.
    if (statusCode == 0 || (statusCode == 200 && error != QNetworkReply::NoError)) {
        m_lastError = ErrHttpCommunication;
        m_networkErrorText = errorString;
        logger()->debug(
            QStringLiteral("Communication Error (httpReplyFinished id:%1): %2").arg(m_id).arg(m_networkErrorText));
        return;
    }

    // Not touched by network errors, so httpStatus() may still show the status of an earlier
    // reply.
    m_httpStatus = statusCode;
    // A 404, for example, ends here although Qt also reports an error for it, and so does not
    // trigger the reconnect in sendEpsNetData().
    if (m_httpStatus != 200) {
        m_lastError = ErrHttpStatus;
        logger()->debug(QStringLiteral("Status Code Error (httpReplyFinished) status: %1").arg(m_httpStatus));
        return;
    }

    if (body.size() > MaxReplyBytes) {
        m_lastError = ErrHttpCommunication;
        m_networkErrorText = QStringLiteral("Reply of more than %1 bytes").arg(MaxReplyBytes);
        logger()->debug(
            QStringLiteral("Communication Error (httpReplyFinished id:%1): %2").arg(m_id).arg(m_networkErrorText));
        return;
    }
    handleReply(state, contentLength, body);
}

// Judges a complete 200 reply by the state it was requested in and leaves the verdict in
// m_lastError. Apart from a confirmed Select, which moves on to Data, m_commState is left alone.
void TecoRouteComm::handleReply(int state, qint64 contentLength, const QByteArray& body)
{
    const auto lengthError = [this, contentLength](const char* stateText) {
        m_lastError = ErrContentLength;
        logger()->debug(QStringLiteral("Content Length Error in State '%1' (httpReplyFinished id:%2) ContentLength: %3")
                            .arg(QLatin1String(stateText))
                            .arg(m_id)
                            .arg(contentLength));
    };

    switch (state) {
    case Connect:
        // Only the first 8 bytes of the challenge are used; a body that
        // does not carry them is too short whatever its header says.
        if (contentLength < 18 || body.size() < 8) {
            lengthError("Connect");
            return;
        }
        // Kept for the password hash of the next step and for the hash sent with Close.
        m_challenge = body;
        m_lastError = HttpDataOk;
        return;

    case Password:
        if (contentLength < 24) {
            lengthError("Password");
            return;
        }
        // The announced length picks the reading: 42 or more is taken as the hexadecimal proof, 24
        // to 41 as an error word.
        if (contentLength >= 42) {
            const QByteArray proof = hexDigitsToBytes(body);
            // Only the first 20 decoded bytes have to match; further digits are ignored.
            m_lastError = proof.startsWith(serverProofHash()) ? HttpDataOk : ErrReplyPswHash;
            return;
        }
        if (body.startsWith(PasswordErrorWords[0])) {
            m_lastError = USER_AUTHENTICATION_FAILED;
        } else if (body.startsWith(PasswordErrorWords[1])) {
            m_lastError = APLIC_AUTHORIZE_FAILED;
        } else {
            lengthError("Password");
        }
        return;

    case Select: {
        if (contentLength < 2) {
            lengthError("Select");
            return;
        }
        // The bound is the size of SelectErrorWords and must change with it.
        for (int i = 0; i < 5; ++i) {
            if (body.startsWith(SelectErrorWords[i])) {
                // Index 2, MANY_USERS_SIMULTANEOUSLY, gives 8 + 2 = 10.
                m_lastError = PLC_IS_NOT_ONLINE + i;
                return;
            }
        }
        m_lastError = HttpDataOk;
        // Asking for "?" lists the devices instead of choosing one, so the state stays Select and
        // no datagram can be sent.
        if (m_plcName == QLatin1String("?")) {
            m_plcItems = QString::fromUtf8(body).split(QStringLiteral("\n\r"), Qt::SkipEmptyParts);
            return;
        }
        const QByteArray name = toText(m_plcName);
        // A prefix match, so the decoded text may go on after the name. The state is assigned
        // directly because setCommState(Data) would send an empty datagram at once; listeners of
        // commStateChanged hear of Data only with the first real one.
        if (decodeName(body).startsWith(name))
            m_commState = Data; // quietly: no request follows
        else
            m_lastError = ErrReplyPlcName;
        return;
    }

    case Data:
        m_lastError = HttpDataOk;
        m_received = body;
        // Set before the signal, so a receiver can already use epsNetDataReady() and
        // getEpsNetData(). An empty body counts as an answer too, as Data does not check the
        // length.
        m_dataReady = true;
        // Passes m_received itself by reference, so a directly connected receiver that changes it
        // also changes what getEpsNetData() returns. It stays the last step, as the receiver may
        // end the connection.
        emit epsNetDataReceived(m_received);
        return;

    case Close:
        m_lastError = HttpDataOk;
        return;

    default:
        return;
    }
}
