#include "PlcSimUdpServer.h"

#include "PlcSimEngine.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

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

void PlcSimUdpServer::readPending()
{
    while (mSocket->hasPendingDatagrams()) {
        const QNetworkDatagram in = mSocket->receiveDatagram();
        if (!in.isValid())
            continue;
        const QByteArray request = in.data();
        const PlcSimEngine::Reply reply = mEngine->handle(
            request, QStringLiteral("%1:%2").arg(in.senderAddress().toString()).arg(in.senderPort()));
        const int index = reply.requestIndex;
        if (mVerbose) {
            qInfo().noquote() << QStringLiteral("request  %1 from %2:%3: %4")
                                     .arg(index)
                                     .arg(in.senderAddress().toString())
                                     .arg(in.senderPort())
                                     .arg(QString::fromLatin1(request.toHex(' ')));
            qInfo().noquote() << QStringLiteral("answer   %1%2: %3")
                                     .arg(index)
                                     .arg(reply.delayMs ? QStringLiteral(" (late %1 ms)").arg(reply.delayMs) : QString())
                                     .arg(reply.datagram.isEmpty() ? QStringLiteral("none")
                                                                   : QString::fromLatin1(reply.datagram.toHex(' ')));
        }
        emit requestHandled(index);
        if (reply.datagram.isEmpty())
            continue;
        const QHostAddress to = in.senderAddress();
        const quint16 toPort = quint16(in.senderPort());
        for (int i = 0; i < reply.copies; ++i) {
            if (reply.delayMs > 0) {
                QPointer<PlcSimUdpServer> self(this);
                const QByteArray d = reply.datagram;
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
