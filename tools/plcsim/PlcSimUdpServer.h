#ifndef PLCSIMUDPSERVER_H
#define PLCSIMUDPSERVER_H

#include <QHostAddress>
#include <QObject>

class PlcSimEngine;
class QUdpSocket;

/// The UDP front of the simulated controller: every datagram received is
/// handed to the engine, and its answer goes back to the sender, late or
/// twice when a fault says so.
class PlcSimUdpServer : public QObject
{
    Q_OBJECT

public:
    explicit PlcSimUdpServer(PlcSimEngine* engine, QObject* parent = nullptr);
    ~PlcSimUdpServer() override;

    /// Binds the socket; port 0 lets the system choose. False when the bind failed.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    /// Prints one line per request (its bytes and services) and answer on the
    /// debug output.
    void setVerbose(bool verbose) { mVerbose = verbose; }
    /// The services of a request datagram: "CONNECT", "READN 3:0+13", ...
    static QString describe(const QByteArray& datagram);

signals:
    void requestHandled(int index);

private slots:
    void readPending();

private:
    void send(const QByteArray& datagram, const QHostAddress& to, quint16 port);

    PlcSimEngine* mEngine;
    QUdpSocket* mSocket;
    bool mVerbose = false;
};

#endif // PLCSIMUDPSERVER_H
