/*
 * Owns one engine and, while started, a worker thread with a UDP server on it. Starting first
 * stops an earlier run, then creates the server, moves it over and binds it there. Stopping takes
 * the reverse path and may be repeated.
 */
#include "PlcSimulator.h"

#include "PlcSimUdpServer.h"

#include <QThread>

PlcSimulator::PlcSimulator() = default;

PlcSimulator::~PlcSimulator()
{
    stop();
}

bool PlcSimulator::start(const QHostAddress& address, quint16 port)
{
    stop();
    mThread = std::make_unique<QThread>();
    mThread->setObjectName(QStringLiteral("plcsim"));
    mThread->start();
    // The server is handed to the simulator's thread before it binds, so that
    // its socket is served there from the start.
    auto* server = new PlcSimUdpServer(&mEngine);
    server->moveToThread(mThread.get());
    bool ok = false;
    // Blocks until the bind is done, so the locals captured by reference stay valid and the result
    // is known.
    QMetaObject::invokeMethod(
        server, [&] { ok = server->listen(address, port); }, Qt::BlockingQueuedConnection);
    mServer = server;
    mAddress = address;
    mPort = ok ? server->port() : 0;
    if (!ok)
        stop();
    return ok;
}

void PlcSimulator::stop()
{
    if (!mThread)
        return;
    if (mServer) {
        PlcSimUdpServer* server = mServer;
        // The server must be deleted on its own thread while that event loop still runs, hence
        // before quit.
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        mServer = nullptr;
    }
    mThread->quit();
    mThread->wait();
    mThread.reset();
    mPort = 0;
}
