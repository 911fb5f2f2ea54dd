// The TecoRoute relay client against the relay simulator, over real loopback
// HTTP: log-in, device list, data exchange, the reply faults and the waits.

#include "EpsNetBytes.h"
#include "LogCapture.h"
#include "PlcSimEngine.h"
#include "PlcSimRelayServer.h"
#include "PlcSimulator.h"
#include "TEpsNetComm.h"
#include "TEpsNetManager.h"
#include "TecoRouteComm.h"

#include <log4qt/listappender.h>
#include <log4qt/logger.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#include <vector>

namespace {

// Checks both ends of the relay protocol: what the client reports (error, state, answer bytes) and
// what the simulated relay recorded (method, path, headers, body, status). init() builds a new
// engine and relay for each test, so faults, sessions and recorded requests do not carry over.
// Tests queue faults on the relay, then call the client, whose calls block until the reply, an
// error or the time limit. Later tests hand the logged-in client to a TEpsNetManager, which keeps
// it on another thread until the manager is destroyed. Some tests exercise the simulator itself,
// by raw socket or as a process.
const QString User = QStringLiteral("novák");
// The accents make a mixed-up encoding visible: á is the two bytes C3 A1 in UTF-8 but the single
// byte E1 in windows-1250.
const QString Pass = QStringLiteral("tajné heslo");
const QString Plc = QStringLiteral("TČ Kotelna");

// The expected bytes for the password, for the user name in the relay's proof and for the
// controller name. The n-user header is the exception: there the user name is expected in UTF-8.
QByteArray win1250(const QString& s)
{
    return QTextCodec::codecForName("windows-1250")->fromUnicode(s);
}


// Gives the 20 raw bytes; the protocol texts carry them as 40 hex digits, so the callers add
// toHex().
QByteArray sha1(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha1);
}

// READN of one area as the EPSNET client sends it.
QByteArray readNDatagram(quint8 reg, quint16 offset, quint8 length, quint16 id)
{
    // The id ends up in the datagram, and the tests read it back from the answer with
    // answerDatagramId() to tell which request an answer belongs to.
    return TEpsNetComm::makeDatagram(TEpsNetComm::makeVarTelegram(0x6C, TEpsNetComm::pduReadN(reg, offset, length), 1, 0),
                                     id);
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A list and not a map, because compareHeaders() also checks the order in which the headers were
// sent.
const Headers Common = {
    {"Accept-Language", "cs"},
    {"Accept-Encoding", "gzip, deflate"},
    {"User-Agent", "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; MANM)"},
};

// The headers the client sets, in this order. The HTTP stack adds Host and
// Cookie, and writes Content-Length itself after the others (so only its
// value is compared), and may add Connection where the client set none.
void compareHeaders(const PlcSimRelayServer::Request& r, const Headers& expected)
{
    // QCOMPARE returns from this helper alone when it fails; the calling test is marked as failed
    // but runs on.
    const Headers want = Common + expected;
    Headers got;
    for (const auto& h : r.headers) {
        if (h.first == "Host" || h.first == "Cookie")
            continue;
        if (h.first == "Content-Length") {
            // The length listed by the caller, or the size of the recorded body when the caller
            // listed none.
            const QByteArray wanted = [&] {
                for (const auto& w : want)
                    if (w.first == "Content-Length")
                        return w.second;
                return QByteArray::number(r.body.size());
            }();
            QCOMPARE(h.second, wanted);
            continue;
        }
        got.append(h);
    }
    Headers ordered;
    for (const auto& w : want)
        if (w.first != "Content-Length")
            ordered.append(w);
    // One surplus header is tolerated, and only as a trailing Connection. For the connect request
    // 3 common and 5 own headers are expected; a ninth is dropped if it is Connection, otherwise
    // the comparison fails.
    if (got.size() == ordered.size() + 1 && got.last().first == "Connection")
        got.removeLast();
    QCOMPARE(got, ordered);
}


} // namespace

class TestRelay : public QObject
{
    Q_OBJECT

private:
    // The relay is given a raw pointer to this engine, so the engine has to outlive it. The
    // declaration order keeps that on destruction, and cleanup() repeats it by hand.
    std::unique_ptr<PlcSimEngine> mEngine;
    std::unique_ptr<PlcSimRelayServer> mRelay;

    // Returns a client that is ready but not logged in; the test calls routeConnect() itself,
    // after it has placed its faults and spies. The name "?" asks for the device list instead of a
    // controller.
    std::unique_ptr<TecoRouteComm> client(const QString& plcName = Plc, const QString& password = Pass)
    {
        auto c = std::make_unique<TecoRouteComm>(mRelay->url(), User, password, plcName, QString());
        // The id appears in the log lines that several tests compare as "id:1".
        c->setId(1);
        // Well below the default of 60000 ms, so that a reply that stays out by mistake does not
        // hold the run for a minute per request.
        c->setRequestTimeout(5000);
        // Without init() the client sends nothing, as requestTimeoutDefaults() shows.
        c->init();
        return c;
    }

    // Copies the matching requests in the order of arrival, so the result stays usable while the
    // relay goes on recording.
    QList<PlcSimRelayServer::Request> requestsTo(const QByteArray& path) const
    {
        QList<PlcSimRelayServer::Request> out;
        for (const auto& r : mRelay->requests())
            if (r.path == path)
                out.append(r);
        return out;
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant and needs the state type registered under
        // the name used in the signal.
        qRegisterMetaType<TecoRouteComm::TRouteCommState>("TecoRouteComm::TRouteCommState");
    }

    void init()
    {
        mEngine = std::make_unique<PlcSimEngine>();
        // Six bytes at register 4, offset 0x100. Reads of length 6 expect the whole word; a read
        // of 2 bytes at 0x102 expects "la".
        mEngine->setMemory(4, 0x100, QByteArray("relay!"));
        mRelay = std::make_unique<PlcSimRelayServer>();
        QVERIFY(mRelay->start());
        mRelay->addController(Plc, mEngine.get(), QStringLiteral("Kotelna, 2. patro"));
        // The last argument puts this controller offline: the device list shows it with a leading
        // 0 and selecting it gives PLC_IS_NOT_ONLINE.
        mRelay->addController(QStringLiteral("Sklep"), mEngine.get(), QString(), false);
        // Known to the relay but not granted to the user below, so it is missing from the device
        // list and selecting it gives PLC_AUTHORIZE_FAILED.
        mRelay->addController(QStringLiteral("Cizí"), mEngine.get());
        mRelay->addUser(User, Pass, {Plc, QStringLiteral("Sklep")});
    }

    void cleanup()
    {
        // The relay goes first because it still refers to the engine.
        mRelay.reset();
        mEngine.reset();
    }

    void texts()
    {
        QCOMPARE(TecoRouteComm::errorText(0), QStringLiteral("Neočekávaná chyba v komunikaci se serverem TecoRoute."));
        // Codes outside the table, here 13 above and -1 below, fall back to the text of code 0.
        QCOMPARE(TecoRouteComm::errorText(13), TecoRouteComm::errorText(0));
        QCOMPARE(TecoRouteComm::errorText(-1), TecoRouteComm::errorText(0));
        QCOMPARE(TecoRouteComm::errorText(1), QStringLiteral("Chyba komunikace se serverem TecoRoute."));
        QCOMPARE(TecoRouteComm::errorText(4),
                 QStringLiteral("Chybná hodnota hash v 'HTTP response' ve stavu 'Password'."));
        QCOMPARE(TecoRouteComm::errorText(12), QStringLiteral("Předplatné služby TecoRoute skončilo."));
        const QStringList names = {"NotConnected", "Connect", "Password", "Select", "Data", "Close"};
        // The position in the list is the numeric state, so this also pins the order of the states
        // from 0 for NotConnected to 5 for Close.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(TecoRouteComm::stateName(i), names[i]);
        QCOMPARE(TecoRouteComm::stateName(7), QStringLiteral("Undef"));
        QCOMPARE(TecoRouteComm::stateName(-1), QStringLiteral("Undef"));
    }

    // ---- name encoding ------------------------------------------------------

    void nameCodec_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one") << QByteArray("A");
        // The longest name that fits the 128-byte area: 2 key digits + 2 * 62 digits + the closing
        // zero = 127. One more byte would need 129.
        QTest::newRow("62 bytes") << QByteArray(62, 'x');
        QTest::newRow("windows-1250") << win1250(QStringLiteral("Čerpadlo žluťoučký kůň"));
        QTest::newRow("all bytes") << [] {
            QByteArray b;
            // Starts at 1 because zero ends a name in the fixed-area form and so cannot be part of
            // it.
            for (int i = 1; i < 256; ++i)
                b.append(char(i));
            return b;
        }();
    }

    void nameCodec()
    {
        QFETCH(QByteArray, name);
        // Growing form, checked against the relay's own decoder too.
        for (int key : {0, 1, 0x7F, 0xFF}) {
            const QByteArray enc = TecoRouteComm::encodeName(name, quint8(key));
            // Two hex digits for the key, then two for each byte of the name: an empty name gives
            // 2 digits, 62 bytes give 126.
            QCOMPARE(enc.size(), 2 + 2 * name.size());
            QVERIFY(enc == enc.toUpper());
            QCOMPARE(TecoRouteComm::decodeName(enc), name);
            // The relay has its own codec. Crossing the two in both directions catches a mistake
            // that the client's encoder and decoder share and that would cancel out in a plain
            // round trip.
            QCOMPARE(PlcSimRelayServer::decodeName(enc), name);
            QCOMPARE(TecoRouteComm::decodeName(PlcSimRelayServer::encodeName(name, quint8(key))), name);
        }
        // Two encodings with different first keys differ in every digit pair.
        const QByteArray a = TecoRouteComm::encodeName(name, 0x10);
        const QByteArray b = TecoRouteComm::encodeName(name, 0x11);
        // Steps by whole digit pairs. An empty name still has one pair, 10 against 11; longer
        // names show that the first key influences the encoding up to the last byte.
        for (int i = 0; i < a.size(); i += 2)
            QVERIFY(a.mid(i, 2) != b.mid(i, 2));

        // The fixed 128-byte area, sized exactly so that the sanitizer sees any overrun.
        if (name.size() <= 62) {
            // The filler makes a missing terminator show: without a written zero, the byte behind
            // the text would still be '#'.
            std::vector<char> area(128, '#');
            const QByteArray src = name + '\0';
            const int n = TecoRouteComm::encodeName(src.constData(), area.data(), 128);
            QCOMPARE(n, 2 + 2 * name.size());
            QCOMPARE(area[size_t(n)], '\0');
            std::vector<char> back(128, '#');
            // The returned length does not count the terminator, which therefore sits at index m.
            const int m = TecoRouteComm::decodeName(area.data(), back.data(), 128);
            QCOMPARE(QByteArray(back.data(), m), name);
            QCOMPARE(back[size_t(m)], '\0');
        }
    }

    void nameCodecFixedAreaEdges()
    {
        // Two bytes cannot hold the key digits and the terminator, so both calls return 0 and
        // leave the area as it was.
        char two[2] = {'#', '#'};
        QCOMPARE(TecoRouteComm::encodeName("abc", two, 2), 0);
        QCOMPARE(two[0], '#');
        QCOMPARE(TecoRouteComm::decodeName("0011", two, 2), 0);
        QCOMPARE(two[0], '#');

        // The smallest usable area: an empty name takes two key digits and the zero at index 2.
        char three[3];
        QCOMPARE(TecoRouteComm::encodeName("", three, 3), 2);
        QCOMPARE(three[2], '\0');

        // 63 bytes and more no longer fit 128 bytes: cut, never overrun.
        const QByteArray longName(200, 'y');
        std::vector<char> area(128);
        const int n = TecoRouteComm::encodeName(longName.constData(), area.data(), 128);
        // Has to come before the next line: on failure QVERIFY leaves the test, so area[n] is read
        // with an index inside the area.
        QVERIFY(n < 128);
        QCOMPARE(area[size_t(n)], '\0');
        // The growing form is not cut: 200 bytes give 2 + 400 = 402 digits. The limit then applies
        // on the decoding side.
        const QByteArray hex = TecoRouteComm::encodeName(longName, 0x42);
        std::vector<char> out(128);
        const int m = TecoRouteComm::decodeName(hex.constData(), out.data(), 128);
        QVERIFY(m < 128);
        QCOMPARE(out[size_t(m)], '\0');
        // What was cut must still be a correct beginning of the name, so the cut may not leave a
        // wrong last byte.
        QCOMPARE(QByteArray(out.data(), m), longName.left(m));
    }

    // ---- log-in -------------------------------------------------------------

    void loginHappyPath()
    {
        auto c = client();
        // Has to be attached before routeConnect(), which runs the complete log-in before it
        // returns.
        QSignalSpy states(c.get(), &TecoRouteComm::commStateChanged);
        c->routeConnect();
        QCOMPARE(c->lastError(), int(TecoRouteComm::HttpDataOk));
        QCOMPARE(c->commState(), TecoRouteComm::Data);
        // Connect, Password, Select signalled; Data entered quietly.
        QCOMPARE(states.size(), 3);

        const auto log = mRelay->requests();
        // One request per log-in step, in the order connect, password, select; the indexes used
        // below rely on this count.
        QCOMPARE(log.size(), 3);
        for (const auto& r : log)
            QCOMPARE(r.replyStatus, 200);

        const auto& connect = log[0];
        QCOMPARE(connect.method, QByteArray("GET"));
        QCOMPARE(connect.path, QByteArray("/INDEX.XML"));
        QVERIFY(connect.body.isEmpty());
        // The n-user value is taken from the request itself, so this call checks its presence and
        // place, while its content is decoded separately below.
        compareHeaders(connect, {{"Accept", "*/*"},
                                 {"Connection", "Keep-Alive"},
                                 {"x-aplic", "Kelmaris v2.0.1"},
                                 {"s-tcm", "1"},
                                 {"n-user", connect.header("n-user")}});
        QCOMPARE(PlcSimRelayServer::decodeName(connect.header("n-user")), User.toUtf8());

        // The proof, computed here on its own from the relay's challenge.
        const QByteArray challenge = connect.replyBody.left(8);
        // The first 8 bytes of the connect reply are the challenge. Hashing them with the password
        // proves knowledge of it without sending it, and the result changes with the challenge.
        const QByteArray h1 = sha1(challenge + win1250(Pass)).toHex();
        const auto& password = log[1];
        QCOMPARE(password.method, QByteArray("PUT"));
        QCOMPARE(password.path, QByteArray("/IAM.TXT"));
        QCOMPARE(password.body, h1 + "\r\n");
        // 40 hex digits and the line end, the same 42 that Content-Length has to announce.
        QCOMPARE(password.body.size(), 42);
        compareHeaders(password, {{"Connection", "Keep-Alive"},
                                  {"Cache-Control", "no-cache"},
                                  {"Content-Type", "text/plain"},
                                  {"Content-Length", "42"}});
        // The relay's proof in return: it hashes the first 8 digits of the client's hash with the
        // user name. A reply with another hash makes the client stop with ErrReplyPswHash.
        QCOMPARE(password.replyBody, sha1(h1.left(8) + win1250(User)).toHex() + "\r\n");

        const auto& select = log[2];
        QCOMPARE(select.method, QByteArray("PUT"));
        QCOMPARE(select.path, QByteArray("/PLC.TXT"));
        QVERIFY(select.body.endsWith("\r\n"));
        // The line end is not part of the encoded name and is removed before decoding.
        QCOMPARE(PlcSimRelayServer::decodeName(select.body.chopped(2)), win1250(Plc));
        compareHeaders(select, {{"Connection", "Keep-Alive"},
                                {"Cache-Control", "no-cache"},
                                {"Content-Type", "text/plain"},
                                {"Content-Length", QByteArray::number(select.body.size())}});

        // Data and Close, header by header.
        const QByteArray request = readNDatagram(4, 0x100, 6, 0);
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(c->epsNetDataReady());
        QVERIFY(c->getEpsNetData().contains("relay!"));
        // quit() follows a close that was already sent; the total of 5 requests below shows that
        // it does not send a second one.
        c->routeClose();
        c->quit();
        const auto all = mRelay->requests();
        QCOMPARE(all.size(), 5);
        const auto& data = all[3];
        QCOMPARE(data.method, QByteArray("GET"));
        QCOMPARE(data.path, QByteArray("/DATA.BIN"));
        // The EPSNET datagram travels unchanged as the body of a GET.
        QCOMPARE(data.body, request);
        compareHeaders(data, {{"Cache-Control", "no-cache"},
                              {"Content-Type", "binary"},
                              {"Content-Length", QByteArray::number(request.size())},
                              {"u-tcm", "U-TCM"},
                              {"e-tcm", "0"}});
        const auto& close = all[4];
        QCOMPARE(close.method, QByteArray("PUT"));
        QCOMPARE(close.path, QByteArray("/CLOSE.TXT"));
        QVERIFY(close.body.isEmpty());
        // The u-tcm value is a hash over the connect challenge, so the client has to keep the
        // challenge until the session ends. Data requests carry a fixed text under the same header
        // name.
        compareHeaders(close, {{"Cache-Control", "no-cache"},
                               {"Connection", "Close"},
                               {"Content-Type", "text/plain"},
                               {"u-tcm", sha1(challenge + "RelayHubKx").toHex()}});
        QCOMPARE(close.replyStatus, 200);
        QCOMPARE(mRelay->sessionCount(), 0);
    }

    void deviceList()
    {
        // With "?" the log-in ends successfully in state Select, because no controller has been
        // chosen.
        auto c = client(QStringLiteral("?"));
        c->routeConnect();
        QCOMPARE(c->lastError(), int(TecoRouteComm::HttpDataOk));
        QCOMPARE(c->commState(), TecoRouteComm::Select);
        // The fields are the online flag, the name and the description. A controller without a
        // description keeps its last semicolon, and the one not granted to the user is left out.
        QCOMPARE(c->getPlcItems(),
                 QStringList({QStringLiteral("1;TČ Kotelna;Kotelna, 2. patro"), QStringLiteral("0;Sklep;")}));
        // Nothing goes out in state Select.
        const QByteArray request = readNDatagram(4, 0, 1, 0);
        const int before = mRelay->requestCount();
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(!c->epsNetDataReady());
        QCOMPARE(mRelay->requestCount(), before);
    }

    // Every reply fault and refusal of the relay: the specified code, the
    // state where the log-in stopped and no request after the failing one.
    void loginErrors_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("plc");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("state");
        // The number of requests the relay must have seen, or -1 where it cannot be foretold and
        // is not checked.
        QTest::addColumn<int>("requests");

        using T = TecoRouteComm;
        // A fault reads kind=argument:step, with *count for repeats. The expected request count
        // follows from the step: 1 for connect, 2 for password, 3 for select.
        QTest::newRow("404 connect") << "status=404:connect" << Pass << Plc << int(T::ErrHttpStatus) << int(T::Connect) << 1;
        QTest::newRow("500 password") << "status=500:password" << Pass << Plc << int(T::ErrHttpStatus) << int(T::Password) << 2;
        QTest::newRow("404 select") << "status=404:select" << Pass << Plc << int(T::ErrHttpStatus) << int(T::Select) << 3;
        QTest::newRow("connect 17 bytes") << "short=17:connect" << Pass << Plc << int(T::ErrContentLength) << int(T::Connect) << 1;
        // The lower limit of the connect reply: 17 bytes are refused, while 18 are enough for the
        // whole log-in to go through.
        QTest::newRow("connect 18 bytes") << "short=18:connect" << Pass << Plc << int(T::HttpDataOk) << int(T::Data) << 3;
        QTest::newRow("password 23 bytes") << "short=23:password" << Pass << Plc << int(T::ErrContentLength) << int(T::Password) << 2;
        // These 25 characters are no word the client knows, so the reply counts as one of wrong
        // length although it is longer than the 23 bytes of the row above.
        QTest::newRow("password other text") << "word=SOMETHING_ELSE_WENT_WRONG:password" << Pass << Plc
                                             << int(T::ErrContentLength) << int(T::Password) << 2;
        // One byte short of a complete proof, which is 40 hex digits and the line end.
        QTest::newRow("password 41 bytes") << "short=41:password" << Pass << Plc << int(T::ErrContentLength) << int(T::Password) << 2;
        QTest::newRow("wrong proof") << "wrongproof:password" << Pass << Plc << int(T::ErrReplyPswHash) << int(T::Password) << 2;
        QTest::newRow("user word") << "word=USER_AUTHENTICATION_FAILED:password" << Pass << Plc
                                   << int(T::USER_AUTHENTICATION_FAILED) << int(T::Password) << 2;
        QTest::newRow("aplic word") << "word=APLIC_AUTHORIZE_FAILED:password" << Pass << Plc
                                    << int(T::APLIC_AUTHORIZE_FAILED) << int(T::Password) << 2;
        // No fault here: the relay itself finds that the proof does not match the user's password.
        // The offline and foreign controller rows also rely on the relay's own checks.
        QTest::newRow("wrong password") << "" << "špatné" << Plc << int(T::USER_AUTHENTICATION_FAILED) << int(T::Password) << 2;
        QTest::newRow("select 1 byte") << "short=1:select" << Pass << Plc << int(T::ErrContentLength) << int(T::Select) << 3;
        QTest::newRow("not online word") << "word=PLC_IS_NOT_ONLINE:select" << Pass << Plc << int(T::PLC_IS_NOT_ONLINE) << int(T::Select) << 3;
        QTest::newRow("authorize word") << "word=PLC_AUTHORIZE_FAILED:select" << Pass << Plc << int(T::PLC_AUTHORIZE_FAILED) << int(T::Select) << 3;
        QTest::newRow("many users") << "word=MANY_USERS_SIMULTANEOUSLY:select" << Pass << Plc << int(T::MANY_USERS_SIMULTANEOUSLY) << int(T::Select) << 3;
        QTest::newRow("www service") << "word=WWW_SERVICE_FAILED:select" << Pass << Plc << int(T::WWW_SERVICE_FAILED) << int(T::Select) << 3;
        QTest::newRow("payment") << "word=PAYMENT_REQUIRED:select" << Pass << Plc << int(T::PAYMENT_REQUIRED) << int(T::Select) << 3;
        QTest::newRow("offline controller") << "" << Pass << "Sklep" << int(T::PLC_IS_NOT_ONLINE) << int(T::Select) << 3;
        QTest::newRow("foreign controller") << "" << Pass << "Cizí" << int(T::PLC_AUTHORIZE_FAILED) << int(T::Select) << 3;
        QTest::newRow("wrong name echo") << "wrongname:select" << Pass << Plc << int(T::ErrReplyPlcName) << int(T::Select) << 3;
        // Repeated without limit, since the HTTP stack resends a dropped request by itself. How
        // often it does so is its own affair, hence -1 for the request count.
        QTest::newRow("dropped connect") << "drop:connect*-1" << Pass << Plc << int(T::ErrHttpCommunication) << int(T::Connect) << -1;
        QTest::newRow("withheld connect") << "withhold:connect" << Pass << Plc << int(T::ErrHttpCommunication) << int(T::Connect) << 1;
        QTest::newRow("withheld password") << "withhold:password" << Pass << Plc << int(T::ErrHttpCommunication) << int(T::Password) << 2;
        QTest::newRow("huge connect reply") << "huge:connect" << Pass << Plc << int(T::ErrHttpCommunication) << int(T::Connect) << 1;
        // The reply comes after 3000 ms, but loginErrors() lowers the wait to 400 ms for this row,
        // so the client has given up before.
        QTest::newRow("late select") << "late=3000:select" << Pass << Plc << int(T::ErrHttpCommunication) << int(T::Select) << 3;
    }

    void loginErrors()
    {
        QFETCH(QString, fault);
        QFETCH(QString, password);
        QFETCH(QString, plc);
        QFETCH(int, error);
        QFETCH(int, state);
        QFETCH(int, requests);

        if (!fault.isEmpty()) {
            bool ok = false;
            // The parse result is verified right after, so that a mistyped row fails instead of
            // running without its fault.
            mRelay->addFault(PlcSimRelayServer::Fault::parse(fault, &ok));
            QVERIFY(ok);
        }
        auto c = client(plc, password);
        // Short waits only where the reply is meant not to come in time.
        if (fault.startsWith(QLatin1String("withhold")) || fault.startsWith(QLatin1String("late")))
            c->setRequestTimeout(400);
        c->routeConnect();
        QCOMPARE(c->lastError(), error);
        QCOMPARE(int(c->commState()), state);
        // Shows that the client stops at the failing step: a 500 on the password, for example,
        // leaves 2 requests and no select.
        if (requests >= 0)
            QCOMPARE(mRelay->requestCount(), requests);
        if (error != TecoRouteComm::HttpDataOk)
            QVERIFY(!TecoRouteComm::errorText(error).isEmpty());
    }

    // ---- data ---------------------------------------------------------------

    void withheldDataReplyIsAFailure()
    {
        auto c = client();
        c->routeConnect();
        QCOMPARE(c->commState(), TecoRouteComm::Data);
        // Lowered after the log-in, so that the three log-in requests still have the full 5000 ms.
        c->setRequestTimeout(300);
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold, PlcSimRelayServer::DataStep));
        const QByteArray request = readNDatagram(4, 0x100, 6, 7);
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(!c->epsNetDataReady());
        QCOMPARE(c->lastError(), int(TecoRouteComm::ErrHttpCommunication));

        // A late reply to the first request is never taken for the second.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Late, PlcSimRelayServer::DataStep, 900));
        const QByteArray second = readNDatagram(4, 0x100, 2, 8);
        // The relay answers after 900 ms but the wait ends after 300 ms, so this answer can turn
        // up while the third request is already waiting.
        c->sendEpsNetData(second.constData(), second.size()); // reconnects, then times out
        QVERIFY(!c->epsNetDataReady());
        // Longer than the 900 ms delay, so the wait for the third answer spans the moment at which
        // the second one would arrive.
        c->setRequestTimeout(5000);
        const QByteArray third = readNDatagram(4, 0x102, 2, 9);
        c->sendEpsNetData(third.constData(), third.size());
        QVERIFY(c->epsNetDataReady());
        // The id 9 rules out the late answer, which belongs to id 8. The bytes differ as well:
        // offset 0x102 holds "la", offset 0x100 "re".
        QCOMPARE(TEpsNetComm::answerDatagramId(c->getEpsNetData()), 9);
        QVERIFY(c->getEpsNetData().contains("la"));
    }

    void droppedConnectionReconnects()
    {
        LogCapture log;
        auto c = client();
        c->routeConnect();
        QCOMPARE(c->commState(), TecoRouteComm::Data);
        // The HTTP stack resends a dropped request by itself: drop them all
        // until the client has seen the error.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Drop, PlcSimRelayServer::DataStep, 0, -1));
        const QByteArray request = readNDatagram(4, 0x100, 6, 1);
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(!c->epsNetDataReady());
        QCOMPARE(c->lastError(), int(TecoRouteComm::ErrHttpCommunication));
        // The failure leaves the state at Data and starts no new log-in; the reconnection is made
        // by the next sendEpsNetData().
        QCOMPARE(c->commState(), TecoRouteComm::Data);

        mRelay->clearFaults();
        // Empties the record so that the path list below starts with the reconnection.
        mRelay->clearRequests();
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(c->epsNetDataReady());
        QCOMPARE(c->lastError(), int(TecoRouteComm::HttpDataOk));
        QVERIFY(c->getEpsNetData().contains("relay!"));
        QCOMPARE(log.countStartingWith(QStringLiteral("Communication Error (httpReplyFinished id:1): ")), 1);
        QCOMPARE(log.countStartingWith(QStringLiteral("TecoRoute server reconnect... id:1")), 1);
        QCOMPARE(log.countStartingWith(QStringLiteral("TecoRoute server reconnection ok. id:1")), 1);
        QStringList paths;
        for (const auto& r : mRelay->requests())
            paths << QString::fromLatin1(r.path);
        // A reconnection first closes the old session, then runs the complete log-in and only then
        // sends the data request that set it off.
        QCOMPARE(paths, QStringList({"/CLOSE.TXT", "/INDEX.XML", "/IAM.TXT", "/PLC.TXT", "/DATA.BIN"}));
    }

    void lostSessionReconnects()
    {
        auto c = client();
        c->routeConnect();
        QCOMPARE(c->commState(), TecoRouteComm::Data);
        // One data request is still served. The three sends below meet a living session, a lost
        // one and a renewed one, and the caller has to repeat the failed send itself.
        mRelay->loseSessionAfter(1);
        const QByteArray request = readNDatagram(4, 0x100, 6, 1);
        c->sendEpsNetData(request.constData(), request.size()); // served, then the session is gone
        QVERIFY(c->epsNetDataReady());
        c->sendEpsNetData(request.constData(), request.size()); // the relay drops it
        QVERIFY(!c->epsNetDataReady());
        c->sendEpsNetData(request.constData(), request.size()); // logs in again
        QVERIFY(c->epsNetDataReady());
        QVERIFY(c->getEpsNetData().contains("relay!"));
    }

    void emptyDataBody()
    {
        auto c = client();
        c->routeConnect();
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::EmptyData, PlcSimRelayServer::DataStep));
        int received = 0;
        // Sender and receiver live on the same thread, so the slot runs inside sendEpsNetData()
        // and the counter is final when that call returns.
        connect(c.get(), &TecoRouteComm::epsNetDataReceived, this, [&received](QByteArray&) { ++received; });
        const QByteArray request = readNDatagram(4, 0x100, 6, 1);
        c->sendEpsNetData(request.constData(), request.size());
        // The reply is stored as it came: an empty datagram, which the EPSNET
        // client rejects as too short.
        QVERIFY(c->epsNetDataReady());
        QVERIFY(c->getEpsNetData().isEmpty());
        QCOMPARE(received, 1);
    }

    void notConnectedSendsNothing()
    {
        LogCapture log;
        // A refused selection leaves the client in Select, so this is a log-in that never reached
        // Data.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::HttpStatus, PlcSimRelayServer::SelectStep, 404));
        auto c = client();
        c->routeConnect();
        QCOMPARE(c->lastError(), int(TecoRouteComm::ErrHttpStatus));
        QCOMPARE(c->commState(), TecoRouteComm::Select);
        QVERIFY(log.messages().contains(QStringLiteral("Status Code Error (httpReplyFinished) status: 404")));
        const int before = mRelay->requestCount();
        const QByteArray request = readNDatagram(4, 0, 1, 0);
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(!c->epsNetDataReady());
        // Unlike a failure in state Data, this does not lead to a reconnection: the send is
        // refused locally and logged.
        QCOMPARE(mRelay->requestCount(), before);
        QVERIFY(log.messages().contains(QStringLiteral("There is not a connection to the TecoRoute server. id:1")));
    }

    void closeSendsOneClose()
    {
        auto c = client();
        c->routeConnect();
        c->routeClose();
        // Close is reached by routeClose() alone. The two quit() calls that follow find the
        // session closed and add no request.
        QCOMPARE(c->commState(), TecoRouteComm::Close);
        c->quit();
        c->quit();
        QCOMPARE(requestsTo("/CLOSE.TXT").size(), 1);
        QCOMPARE(requestsTo("/CLOSE.TXT").first().replyStatus, 200);

        // quit alone closes as well.
        auto d = client();
        d->routeConnect();
        d->quit();
        // One close from each client: c closed by routeClose(), d by quit().
        QCOMPARE(requestsTo("/CLOSE.TXT").size(), 2);
        QCOMPARE(mRelay->sessionCount(), 0);
        // After quit no state change sends anything.
        const int before = mRelay->requestCount();
        d->routeConnect();
        // quit() is final for a client: a later routeConnect() sends nothing, so a new session
        // needs a new client.
        QCOMPARE(mRelay->requestCount(), before);
    }

    // A slot of the data signal may end the connection at once.
    void quitFromDataSignal()
    {
        auto c = client();
        c->routeConnect();
        TecoRouteComm* raw = c.get();
        // The slot runs while the client is still handling the reply, so quit() re-enters it. The
        // stored answer has to survive that and the close request must still go out once.
        connect(raw, &TecoRouteComm::epsNetDataReceived, this, [raw](QByteArray&) { raw->quit(); });
        const QByteArray request = readNDatagram(4, 0x100, 6, 1);
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY(c->epsNetDataReady());
        QVERIFY(c->getEpsNetData().contains("relay!"));
        QCOMPARE(requestsTo("/CLOSE.TXT").size(), 1);
        // Carries out pending deleteLater() calls now, while the client still exists, since no
        // event loop of the application runs here to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void serverAddressForms()
    {
        // A trailing slash of the base address is not doubled.
        TecoRouteComm c(mRelay->url() + QStringLiteral("/"), User, Pass, Plc, QString());
        // Built without client(), so init() has to be called by hand and the default request
        // timeout applies.
        c.init();
        c.routeConnect();
        QCOMPARE(c.commState(), TecoRouteComm::Data);
        QCOMPARE(mRelay->requests().first().path, QByteArray("/INDEX.XML"));
        c.quit();

        // No usable address: a communication error at once.
        TecoRouteComm bad(QString(), User, Pass, Plc, QString());
        bad.init();
        bad.routeConnect();
        QCOMPARE(bad.lastError(), int(TecoRouteComm::ErrHttpCommunication));
        // The state shows that the attempt ended at the first step.
        QCOMPARE(bad.commState(), TecoRouteComm::Connect);
    }

    void contentLengthLogLines()
    {
        // Created before the log-in so that it catches the line written while the reply is
        // checked.
        LogCapture log;
        // 17 bytes is the longest connect reply that is still refused; the log line has to name
        // this length.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::ShortBody, PlcSimRelayServer::ConnectStep, 17));
        auto c = client();
        c->routeConnect();
        QVERIFY(log.messages().contains(
            QStringLiteral("Content Length Error in State 'Connect' (httpReplyFinished id:1) ContentLength: 17")));
    }

    // ---- waits --------------------------------------------------------------

    void abortEndsTheWait()
    {
        auto c = client();
        c->routeConnect();
        QCOMPARE(c->commState(), TecoRouteComm::Data);
        // With the default of 60000 ms the timeout cannot be what ends the wait within the 30 s
        // allowed below; it has to be the abort.
        c->setRequestTimeout(TecoRouteComm::DefaultRequestTimeoutMs);
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold, PlcSimRelayServer::DataStep));

        TecoRouteComm* raw = c.get();
        // sendEpsNetData() blocks the test's own thread, so the abort has to come from another
        // one. The 300 ms let the request get under way first.
        QThread* aborter = QThread::create([raw] {
            QThread::msleep(300);
            raw->abort();
        });
        aborter->start();
        QElapsedTimer elapsed;
        elapsed.start();
        const QByteArray request = readNDatagram(4, 0x100, 6, 1);
        c->sendEpsNetData(request.constData(), request.size());
        QVERIFY2(elapsed.elapsed() < 30000, "the wait did not end on abort");
        // The thread has to be finished before it is deleted and before the client is used again.
        aborter->wait();
        delete aborter;
        QVERIFY(!c->epsNetDataReady());
        QCOMPARE(c->lastError(), int(TecoRouteComm::ErrHttpCommunication));

        // Aborted: nothing more is sent, no reconnection is tried, but the
        // closing request still goes out.
        const int before = mRelay->requestCount();
        c->sendEpsNetData(request.constData(), request.size());
        // The abort is lasting: a later send does not even produce a request, in contrast to a
        // send after an ordinary failure.
        QCOMPARE(mRelay->requestCount(), before);
        c->quit();
        QCOMPARE(requestsTo("/CLOSE.TXT").size(), 1);
    }

    void requestTimeoutDefaults()
    {
        // This address is not contacted, because init() is not called and the client therefore
        // sends nothing.
        TecoRouteComm c(QStringLiteral("http://127.0.0.1:1"), User, Pass, Plc, QString());
        QCOMPARE(c.requestTimeout(), 60000);
        QCOMPARE(c.closeTimeout(), 1000);
        QCOMPARE(c.commState(), TecoRouteComm::NotConnected);
        QCOMPARE(c.id(), -1);
        QCOMPARE(c.lastError(), int(TecoRouteComm::HttpDataOk));
        // Not initialised: nothing is sent and nothing blocks.
        c.routeConnect();
        // The state still moves on to Select although no request went out, so the state alone does
        // not prove a log-in.
        QCOMPARE(c.commState(), TecoRouteComm::Select);
    }

    void unreachableRelay()
    {
        // Nothing listens there: a network error, not a 60 s wait.
        quint16 port = mRelay->port();
        // The port number is taken beforehand, and the address built from it then points to a port
        // on which the relay no longer listens.
        mRelay->stop();
        TecoRouteComm c(QStringLiteral("http://127.0.0.1:%1").arg(port), User, Pass, Plc, QString());
        c.init();
        QElapsedTimer t;
        t.start();
        c.routeConnect();
        QCOMPARE(c.lastError(), int(TecoRouteComm::ErrHttpCommunication));
        QCOMPARE(c.commState(), TecoRouteComm::Connect);
        QVERIFY(!c.networkErrorText().isEmpty());
        // Half of the default wait, which applies here because no timeout is set: a refused
        // connection has to be reported directly.
        QVERIFY(t.elapsed() < 30000);
    }
    // ---- the relay simulator itself -----------------------------------------

    // Requests the relay must refuse, sent raw: status and reason.
    void simulatorChecksRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        const QByteArray common = "Accept-Language: cs\r\nAccept-Encoding: gzip, deflate\r\n"
                                  "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; MANM)\r\n";
        const QByteArray connectTail = "Accept: */*\r\nConnection: Keep-Alive\r\nx-aplic: Kelmaris v2.0.1\r\n";
        // Each row is meant to break one rule, and the reason text tells which rule refused it; a
        // bare status 400 would not tell these cases apart.
        QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << 400 << QByteArray("bad request line");
        QTest::newRow("unknown path") << QByteArray("GET /X HTTP/1.1\r\n\r\n") << 404 << QByteArray("unknown path");
        QTest::newRow("wrong method") << QByteArray("POST /INDEX.XML HTTP/1.1\r\n\r\n") << 405 << QByteArray("method");
        QTest::newRow("wrong s-tcm") << "GET /INDEX.XML HTTP/1.1\r\n" + common + connectTail + "s-tcm: 2\r\nn-user: 00\r\n\r\n"
                                     << 400 << QByteArray("header s-tcm");
        QTest::newRow("missing n-user") << "GET /INDEX.XML HTTP/1.1\r\n" + common + connectTail + "s-tcm: 1\r\n\r\n"
                                        << 400 << QByteArray("relay headers");
        // The same headers as in the other connect rows, with the first two exchanged, so the
        // relay reports position 0.
        QTest::newRow("order") << "GET /INDEX.XML HTTP/1.1\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: cs\r\n"
                                  "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; MANM)\r\n"
                                      + connectTail + "s-tcm: 1\r\nn-user: 00\r\n\r\n"
                               << 400 << QByteArray("header 0");
        // The announced body is not sent, so the relay has to refuse on the Content-Length value
        // without waiting for the bytes.
        QTest::newRow("huge body") << QByteArray("PUT /IAM.TXT HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n") << 413
                                   << QByteArray("bad body length");
    }

    void simulatorChecksRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        // A plain socket, because Qt's HTTP classes could not send a broken request line or
        // headers in a wrong order.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, mRelay->port());
        QVERIFY(socket.waitForConnected(10000));
        socket.write(request);
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        // The reply may arrive in pieces, so reading goes on until the end of the headers and the
        // reason have been seen. It gives up after 20 s, or when nothing more comes and the
        // connection is no longer open.
        while (!reply.contains("\r\n\r\n") || !reply.contains(reason)) {
            if (t.elapsed() > 20000 || (!socket.waitForReadyRead(1000) && socket.state() != QAbstractSocket::ConnectedState))
                break;
            reply += socket.readAll();
        }
        // Picks up what arrived between the last read and a closed connection.
        reply += socket.readAll();
        QVERIFY2(reply.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), reply.constData());
        QVERIFY2(reply.contains(reason), reply.constData());
    }

    void faultParsing()
    {
        bool ok = false;
        // The complete form: kind, argument, step and repeat count. The shorter forms below leave
        // out the count, or everything but the kind.
        auto f = PlcSimRelayServer::Fault::parse(QStringLiteral("status=404:data*3"), &ok);
        QVERIFY(ok);
        QCOMPARE(f.kind, PlcSimRelayServer::Fault::HttpStatus);
        QCOMPARE(f.step, PlcSimRelayServer::DataStep);
        QCOMPARE(f.arg, 404);
        QCOMPARE(f.count, 3);
        f = PlcSimRelayServer::Fault::parse(QStringLiteral("word=PAYMENT_REQUIRED:select"), &ok);
        QVERIFY(ok);
        QCOMPARE(f.text, QByteArray("PAYMENT_REQUIRED"));
        f = PlcSimRelayServer::Fault::parse(QStringLiteral("withhold"), &ok);
        QVERIFY(ok);
        // Without a step the fault applies to whichever request comes next.
        QCOMPARE(f.step, PlcSimRelayServer::AnyStep);
        // In turn: nothing at all, an unknown kind, an argument that is no number, an unknown
        // step, a word without its text and a repeat count that is no number.
        for (const char* bad : {"", "nonsense", "status=x", "drop:nowhere", "word:select", "late=5:data*z"}) {
            PlcSimRelayServer::Fault::parse(QString::fromLatin1(bad), &ok);
            QVERIFY2(!ok, bad);
        }
    }

    // ---- through the communication manager ----------------------------------

    // The relay client logs in on this thread, is moved into the communication
    // thread and back; the same simulated controller answers over UDP and
    // through the relay at once.
    void readnThroughManager()
    {
        // A second simulator with an engine of its own. Registering that engine with the relay
        // gives two ways to the same memory.
        PlcSimulator udp;
        QVERIFY(udp.start());
        mRelay->addController(QStringLiteral("Dvůr"), &udp.engine());
        mRelay->addUser(QStringLiteral("dvur"), Pass, {QStringLiteral("Dvůr")});
        udp.engine().setMemory(4, 0x300, QByteArray("both ways"));

        // Not made by client(), because this user and controller differ from the ones it fills in.
        TecoRouteComm route(mRelay->url(), QStringLiteral("dvur"), Pass, QStringLiteral("Dvůr"), QString());
        route.setId(1);
        route.setRequestTimeout(10000);
        route.init();
        route.routeConnect();
        QCOMPARE(route.commState(), TecoRouteComm::Data);
        {
            // The managers live in this inner block. Leaving it destroys them, and the checks
            // after it cover what that does to the client: closed, and back on this thread.
            TEpsNetManager relay(&route, 1, 0, 10000);
            TEpsNetManager direct(QStringLiteral("127.0.0.1"), udp.port(), 2, 0, 10000);
            // While the manager exists the client belongs to another thread, so the test talks to
            // the manager and leaves the client alone.
            QVERIFY(route.thread() != QThread::currentThread());

            TEpsNetAnswerData a;
            relay.readN(4, 0x300, 9, &a);
            QCOMPARE(a.errorCode, int(TEpsNetAnswerData::DATA_OK));
            QCOMPARE(epsNetBytes(a.data), QByteArray("both ways"));

            // Written over UDP, read through the relay, and the other way round.
            TEpsNetAnswerData w;
            direct.writeN(4, 0x310, QList<char>({'u', 'd', 'p'}), &w);
            QCOMPARE(w.errorCode, int(TEpsNetAnswerData::DATA_OK));
            TEpsNetAnswerData r;
            relay.readN(4, 0x310, 3, &r);
            QCOMPARE(r.errorCode, int(TEpsNetAnswerData::DATA_OK));
            QCOMPARE(epsNetBytes(r.data), QByteArray("udp"));
            TEpsNetAnswerData w2;
            relay.writeN(4, 0x320, QList<char>({'h', 't', 't', 'p'}), &w2);
            QCOMPARE(w2.errorCode, int(TEpsNetAnswerData::DATA_OK));
            TEpsNetAnswerData r2;
            direct.readN(4, 0x320, 4, &r2);
            QCOMPARE(epsNetBytes(r2.data), QByteArray("http"));
            // Reads the engine directly, which shows that the write through the relay reached the
            // controller's memory.
            QCOMPARE(udp.engine().memory(4, 0x320, 4), QByteArray("http"));

            // Both ways at the same time.
            int udpGood = 0;
            // The counter is a plain int: the other thread writes it, and this one reads it only
            // after wait() has returned, so no lock is needed.
            QThread* other = QThread::create([&direct, &udpGood] {
                for (int i = 0; i < 20; ++i) {
                    TEpsNetAnswerData x;
                    direct.readN(4, 0x300, 9, &x);
                    udpGood += x.errorCode == TEpsNetAnswerData::DATA_OK && epsNetBytes(x.data) == "both ways";
                }
            });
            other->start();
            int relayGood = 0;
            // The two loops read different addresses with different contents, so an answer handed
            // to the wrong side would be noticed.
            for (int i = 0; i < 20; ++i) {
                TEpsNetAnswerData x;
                relay.readN(4, 0x320, 4, &x);
                relayGood += x.errorCode == TEpsNetAnswerData::DATA_OK && epsNetBytes(x.data) == "http";
            }
            QVERIFY(other->wait(120000));
            delete other;
            QCOMPARE(udpGood, 20);
            QCOMPARE(relayGood, 20);
        }
        // Back on the creator's thread, closed once, and deletable here.
        QCOMPARE(route.thread(), QThread::currentThread());
        QCOMPARE(route.commState(), TecoRouteComm::Close);
        QCOMPARE(requestsTo("/CLOSE.TXT").size(), 1);
        QCOMPARE(requestsTo("/CLOSE.TXT").first().replyStatus, 200);
        QCOMPARE(mRelay->sessionCount(), 0);
    }

    // Only one blocking command at a time goes through the relay: callers on
    // three threads all get their own data, even when the first is slow.
    void relayMutexSerialises()
    {
        QByteArray image;
        // The values run 0, 7, 14 and so on modulo 256 and repeat only after 256 bytes. The twelve
        // blocks read below end at offset 240, so no two of them are alike and a swapped answer
        // shows.
        for (int i = 0; i < 300; ++i)
            image.append(char(i * 7));
        mEngine->setMemory(5, 0, image);
        auto route = client();
        route->routeConnect();
        QCOMPARE(route->commState(), TecoRouteComm::Data);
        // Delays one data reply by 300 ms, time enough for the other threads to ask for the relay
        // while it is busy.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Late, PlcSimRelayServer::DataStep, 300));
        {
            TEpsNetManager relay(route.get(), 1, 0, 10000);
            QList<QThread*> threads;
            QList<TEpsNetAnswerData> answers;
            for (int i = 0; i < 3; ++i)
                answers.append(TEpsNetAnswerData());
            for (int i = 0; i < 3; ++i) {
                // The list was filled completely before this address is taken; appending
                // afterwards could move the elements and leave the threads with stale pointers.
                TEpsNetAnswerData* answer = &answers[i];
                // The pointer and the index are captured by value, because both loop variables
                // change or end before the thread has finished.
                threads.append(QThread::create([&relay, answer, i] {
                    for (int k = 0; k < 4; ++k) {
                        TEpsNetAnswerData one;
                        // Thread i reads 10 bytes at i * 100 + k * 10; thread 2 reads offsets 200,
                        // 210, 220 and 230.
                        relay.readN(5, ushort(i * 100 + k * 10), 10, &one);
                        if (one.errorCode != TEpsNetAnswerData::DATA_OK) {
                            // Written on failure only. After success the code keeps its initial
                            // value, which the check below expects to be DATA_OK.
                            answer->errorCode = one.errorCode;
                            return;
                        }
                        answer->data += one.data;
                    }
                }));
            }
            for (QThread* t : threads)
                t->start();
            for (QThread* t : threads) {
                // The answers may be read only after the threads have ended, so the comparison is
                // a separate loop behind this one.
                QVERIFY(t->wait(120000));
                delete t;
            }
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(answers[i].errorCode, int(TEpsNetAnswerData::DATA_OK));
                // The four blocks in the order in which the thread appended them.
                QByteArray want;
                for (int k = 0; k < 4; ++k)
                    want += image.mid(i * 100 + k * 10, 10);
                QCOMPARE(epsNetBytes(answers[i].data), want);
            }
        }
        QCOMPARE(route->thread(), QThread::currentThread());
    }

    // A relay that does not answer is a communication error, and an abort
    // (as the manager's teardown sends) ends the wait at once.
    void relayWithoutReply()
    {
        auto route = client();
        route->routeConnect();
        QCOMPARE(route->commState(), TecoRouteComm::Data);
        route->setRequestTimeout(300);
        // Repeated without limit, because a second try would otherwise be answered;
        // managerFaults() shows that the manager does send again.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold, PlcSimRelayServer::DataStep, 0, -1));
        {
            TEpsNetManager relay(route.get(), 1, 0, 10000);
            TEpsNetAnswerData a;
            relay.readN(4, 0x100, 6, &a);
            QVERIFY(a.errorCode != TEpsNetAnswerData::DATA_OK);
            // The line before accepts every failure; this one pins the code that a silent relay
            // has to produce.
            QCOMPARE(a.errorCode, int(TEpsNetAnswerData::ERR_COMMUNICATION));
        }
        QCOMPARE(route->thread(), QThread::currentThread());
    }

    void abortEndsRelayCommand()
    {
        auto route = client();
        route->routeConnect();
        route->setRequestTimeout(TecoRouteComm::DefaultRequestTimeoutMs);
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold, PlcSimRelayServer::DataStep, 0, -1));
        // The closing request stays unanswered too, so the teardown has to get by with its own
        // short wait, 1000 ms by default.
        mRelay->addFault(PlcSimRelayServer::Fault(PlcSimRelayServer::Fault::Withhold, PlcSimRelayServer::CloseStep, 0, -1));
        QElapsedTimer elapsed;
        {
            TEpsNetManager relay(route.get(), 1, 0, 10000);
            TEpsNetAnswerData a;
            // readN() blocks its caller, so it runs on a thread of its own and leaves this one
            // free to call abort().
            QThread* caller = QThread::create([&relay, &a] { relay.readN(4, 0x100, 6, &a); });
            caller->start();
            // The abort must hit a wait that is under way. The request in the relay's record shows
            // that it has been sent.
            QTRY_VERIFY_WITH_TIMEOUT(!requestsTo("/DATA.BIN").isEmpty(), 30000);
            // Read again only after the block has ended, so the measured time includes the
            // destruction of the manager.
            elapsed.start();
            route->abort();
            QVERIFY(caller->wait(30000));
            delete caller;
            QVERIFY(a.errorCode != TEpsNetAnswerData::DATA_OK);
        }
        // The teardown waited for the unanswered Close at most its short wait.
        QVERIFY2(elapsed.elapsed() < 30000, "abort did not end the relay wait");
        // The abort does not suppress the closing request, and an unanswered one is not repeated.
        QCOMPARE(requestsTo("/CLOSE.TXT").size(), 1);
        QCOMPARE(route->thread(), QThread::currentThread());
    }

    // The command-line simulator serves one controller over UDP and through
    // its relay at once.
    void commandLineSimulator()
    {
        QProcess sim;
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 lets the system choose free ports, so both have to be read from the output. The
        // memory argument is hexadecimal: 63 6c 69 are the bytes of "cli".
        sim.start(QStringLiteral(KELMARIS_PLCSIM_PATH),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--relay-port"), QStringLiteral("0"),
                   QStringLiteral("--relay-user"), QStringLiteral("novak:heslo"), QStringLiteral("--relay-controller"),
                   QStringLiteral("Dvur"), QStringLiteral("--memory"), QStringLiteral("4:0x100:636c69")});
        QVERIFY(sim.waitForStarted(30000));
        QString output;
        const QRegularExpression udpLine(QStringLiteral("EPSNET on udp 127\\.0\\.0\\.1:(\\d+)"));
        const QRegularExpression relayLine(QStringLiteral("TecoRoute relay on (http://\\S+)"));
        QElapsedTimer t;
        t.start();
        // The two lines may arrive in separate pieces, so the collected output is matched again
        // after each read until both are present or 60 s have passed.
        while (!(udpLine.match(output).hasMatch() && relayLine.match(output).hasMatch()) && t.elapsed() < 60000) {
            // No output within a second is harmless as long as the process runs; once it has
            // ended, nothing more can come.
            if (!sim.waitForReadyRead(1000) && sim.state() != QProcess::Running)
                break;
            output += QString::fromUtf8(sim.readAllStandardOutput());
        }
        const auto udp = udpLine.match(output);
        const auto relayUrl = relayLine.match(output);
        // The message carries both output channels, so a simulator that ended early tells the
        // reason itself.
        QVERIFY2(udp.hasMatch() && relayUrl.hasMatch(), qPrintable(output + QString::fromUtf8(sim.readAllStandardError())));

        TecoRouteComm route(relayUrl.captured(1), QStringLiteral("novak"), QStringLiteral("heslo"), QStringLiteral("Dvur"),
                            QString());
        route.init();
        route.routeConnect();
        QCOMPARE(route.lastError(), int(TecoRouteComm::HttpDataOk));
        QCOMPARE(route.commState(), TecoRouteComm::Data);
        {
            TEpsNetManager relay(&route, 1, 0, 10000);
            TEpsNetManager direct(QStringLiteral("127.0.0.1"), quint16(udp.captured(1).toUInt()), 2, 0, 10000);
            TEpsNetAnswerData a;
            relay.readN(4, 0x100, 3, &a);
            QCOMPARE(a.errorCode, int(TEpsNetAnswerData::DATA_OK));
            QCOMPARE(epsNetBytes(a.data), QByteArray("cli"));
            TEpsNetAnswerData w;
            // Overwrites the start value over UDP; the relay read that follows has to see the new
            // bytes, which proves that both ways serve one controller.
            direct.writeN(4, 0x100, QList<char>({'u', 'd', 'p'}), &w);
            QCOMPARE(w.errorCode, int(TEpsNetAnswerData::DATA_OK));
            TEpsNetAnswerData b;
            relay.readN(4, 0x100, 3, &b);
            QCOMPARE(epsNetBytes(b.data), QByteArray("udp"));
        }
        // Ending the manager closed the session. That has to happen before kill(), while the relay
        // can still answer.
        QCOMPARE(route.commState(), TecoRouteComm::Close);
        sim.kill();
        // The process has to be gone before the QProcess object is destroyed.
        QVERIFY(sim.waitForFinished(30000));
    }

    void managerFaults_data()
    {
        // The fault may be empty, loseAfter is 0 where the session is kept, and ok tells whether
        // the first read succeeds.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("loseAfter");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty data body") << "emptydata:data" << 0 << false;
        QTest::newRow("status 500 once is sent again") << "status=500:data" << 0 << true;
        // Together with the row above this fixes the number of tries: one error is covered by a
        // second sending, two errors in a row are reported.
        QTest::newRow("status 500 twice") << "status=500:data*2" << 0 << false;
        QTest::newRow("one drop is resent") << "drop:data" << 0 << true;
        QTest::newRow("lost session") << "" << 1 << true;
        // 200 ms lie well within the 5000 ms set by client(), so the delay must not show in the
        // result.
        QTest::newRow("late within the wait") << "late=200:data" << 0 << true;
    }

    void managerFaults()
    {
        QFETCH(QString, fault);
        QFETCH(int, loseAfter);
        QFETCH(bool, ok);
        auto route = client();
        route->routeConnect();
        QCOMPARE(route->commState(), TecoRouteComm::Data);
        if (!fault.isEmpty())
            mRelay->addFault(PlcSimRelayServer::Fault::parse(fault));
        if (loseAfter > 0)
            mRelay->loseSessionAfter(loseAfter);
        // Declared after the client and therefore destroyed before it, which the manager needs
        // because it uses the client until its end.
        TEpsNetManager relay(route.get(), 1, 0, 10000);
        TEpsNetAnswerData a;
        relay.readN(4, 0x100, 6, &a);
        if (ok) {
            QCOMPARE(a.errorCode, int(TEpsNetAnswerData::DATA_OK));
            QCOMPARE(epsNetBytes(a.data), QByteArray("relay!"));
        } else {
            QVERIFY(a.errorCode != TEpsNetAnswerData::DATA_OK);
            // A failed read delivers no partial data.
            QVERIFY(a.data.isEmpty());
        }
        // Whatever happened, the next command goes through.
        mRelay->clearFaults();
        TEpsNetAnswerData b;
        // In the lost-session row this is the read that meets the missing session, if the first
        // one was the request still served; it has to succeed through a new log-in.
        relay.readN(4, 0x100, 6, &b);
        QCOMPARE(b.errorCode, int(TEpsNetAnswerData::DATA_OK));
        QCOMPARE(epsNetBytes(b.data), QByteArray("relay!"));
    }
};

// Provides a QCoreApplication, which the sockets and timers need, without requiring a display.
QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
