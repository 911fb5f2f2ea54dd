/*
 * Turns datagrams into engine calls and the engine's replies back into datagrams. The socket's
 * readyRead signal drives the receive loop, which passes the bytes and the sender's address to the
 * engine, announces the request index, and then sends the reply at once or from a timer. Nothing
 * is kept between requests here except the verbose flag. The object works on the thread it lives
 * on, which must run an event loop for both receiving and delayed sending.
 */
#include "PlcSimUdpServer.h"

#include "PlcSimEngine.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

// The socket is a child of this object, so it moves along when the server is moved to another
// thread and is deleted with it. The engine is only pointed to and must outlive the server.
PlcSimUdpServer::PlcSimUdpServer(PlcSimEngine* engine, QObject* parent)
    : QObject(parent)
    , mEngine(engine)
    , mSocket(new QUdpSocket(this))
{
    connect(mSocket, &QUdpSocket::readyRead, this, &PlcSimUdpServer::readPending);
}

PlcSimUdpServer::~PlcSimUdpServer() = default;

bool PlcSimUdpServer::listen(const QHostAddress& address, quint16 port)
{
    return mSocket->bind(address, port);
}

quint16 PlcSimUdpServer::port() const
{
    return mSocket->localPort();
}

QString PlcSimUdpServer::errorString() const
{
    return mSocket->errorString();
}

// The datagram is parsed again here, independent of any engine, which is why the method can be
// static.
QString PlcSimUdpServer::describe(const QByteArray& datagram)
{
    const PlcSimRequest request = PlcSimEngine::parseRequest(datagram);
    if (!request.wellFormed)
        return QStringLiteral("malformed");
    QStringList names;
    for (const PlcSimTelegram& t : request.telegrams) {
        // An SD1 telegram is recognised by its delimiter, because its kind cannot be read from the
        // first byte of a service message as in the switch below.
        if (t.startDelimiter == 0x10) {
            names.append(QStringLiteral("CONNECT"));
            continue;
        }
        switch (t.service()) {
        case 0x0B:
            // Service message 0B 03 00 00 0D becomes "READN 3:0+13": register 3, offset 0 from two
            // bytes with the low one first, length 13.
            names.append(QStringLiteral("READN %1:%2+%3").arg(t.reg()).arg(t.offset()).arg(t.length()));
            break;
        case 0x0F:
            names.append(QStringLiteral("READB"));
            break;
        case 0x0C:
            names.append(QStringLiteral("WRITEN %1:%2").arg(t.reg()).arg(t.offset()));
            break;
        case 0x90:
            names.append(QStringLiteral("READBD"));
            break;
        case 0x08:
            names.append(QStringLiteral("SETID"));
            break;
        case 0x28:
            names.append(QStringLiteral("FILE"));
            break;
        default:
            // An empty service message reads as service 0 and ends up here as "service 0x00"; the
            // code is padded to two hex digits.
            names.append(QStringLiteral("service 0x%1").arg(t.service(), 2, 16, QLatin1Char('0')));
            break;
        }
    }
    return names.join(QLatin1Char(' '));
}

void PlcSimUdpServer::readPending()
{
    // One readyRead can stand for several queued datagrams, so the queue is drained; a datagram
    // left behind could wait without a new signal.
    while (mSocket->hasPendingDatagrams()) {
        const QNetworkDatagram in = mSocket->receiveDatagram();
        if (!in.isValid())
            continue;
        const QByteArray request = in.data();
        const PlcSimEngine::Reply reply = mEngine->handle(
            request, QStringLiteral("%1:%2").arg(in.senderAddress().toString()).arg(in.senderPort()));
        const int index = reply.requestIndex;
        if (mVerbose) {
            qInfo().noquote() << QStringLiteral("request  %1 from %2:%3: %4 [%5]")
                                     .arg(index)
                                     .arg(in.senderAddress().toString())
                                     .arg(in.senderPort())
                                     .arg(QString::fromLatin1(request.toHex(' ')), describe(request));
            qInfo().noquote() << QStringLiteral("answer   %1%2: %3")
                                     .arg(index)
                                     .arg(reply.delayMs ? QStringLiteral(" (late %1 ms)").arg(reply.delayMs) : QString())
                                     .arg(reply.datagram.isEmpty() ? QStringLiteral("none")
                                                                   : QString::fromLatin1(reply.datagram.toHex(' ')));
        }
        // Emitted before anything is sent, and also for requests that get no answer, so a listener
        // must not take it as a sign that the answer is out.
        emit requestHandled(index);
        if (reply.datagram.isEmpty())
            continue;
        const QHostAddress to = in.senderAddress();
        const quint16 toPort = quint16(in.senderPort());
        for (int i = 0; i < reply.copies; ++i) {
            if (reply.delayMs > 0) {
                QPointer<PlcSimUdpServer> self(this);
                const QByteArray d = reply.datagram;
                // The timer keeps the loop free, so a later request may be answered before a
                // delayed one. The bytes and the address are captured by value because the reply
                // and the incoming datagram are gone by then. With this object as context, the
                // timer does not fire after its destruction.
                QTimer::singleShot(reply.delayMs, this, [self, d, to, toPort] {
                    if (self)
                        self->send(d, to, toPort);
                });
            } else {
                send(reply.datagram, to, toPort);
            }
        }
    }
}

void PlcSimUdpServer::send(const QByteArray& datagram, const QHostAddress& to, quint16 port)
{
    mSocket->writeDatagram(datagram, to, port);
}
