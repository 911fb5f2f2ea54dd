#ifndef PLCSIMULATOR_H
#define PLCSIMULATOR_H

#include "PlcSimEngine.h"

#include <QHostAddress>
#include <memory>

class PlcSimUdpServer;
class QThread;

/// A simulated controller served over UDP from a thread of its own, for tests
/// and benchmarks that run it in-process.
class PlcSimulator
{
public:
    PlcSimulator();
    ~PlcSimulator();
    PlcSimulator(const PlcSimulator&) = delete;
    PlcSimulator& operator=(const PlcSimulator&) = delete;

    /// Starts the thread and binds the socket (port 0: the system chooses).
    bool start(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    void stop();
    quint16 port() const { return mPort; }
    QHostAddress address() const { return mAddress; }
    PlcSimEngine& engine() { return mEngine; }

private:
    PlcSimEngine mEngine;
    std::unique_ptr<QThread> mThread;
    PlcSimUdpServer* mServer = nullptr;
    QHostAddress mAddress;
    quint16 mPort = 0;
};

#endif // PLCSIMULATOR_H
