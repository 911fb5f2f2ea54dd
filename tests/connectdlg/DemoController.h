#pragma once

// The demo controller of the connect tests: the simulator laid out from the
// demo definition file, over UDP and through its TecoRoute relay, which lists
// it under its serial number beside an off-line controller.

#include "DemoSimSetup.h"
#include "PlcSimDefLayout.h"
#include "PlcSimRelayServer.h"
#include "PlcSimulator.h"

#include <QTemporaryDir>
#include <QtTest>

namespace DemoController {

const QString kName = QStringLiteral("Demo TQ");
const QString kSerial = QStringLiteral("SN-00042");
const QString kServicePassword = QStringLiteral("2222");
const QString kRelayUser = QStringLiteral("novak");
const QString kRelayPassword = QStringLiteral("heslo");
const QString kOffline = QStringLiteral("TC-CHATA");
const QString kOfflineDescription = QStringLiteral("Chata Lipno");

} // namespace DemoController

class DemoSimulator
{
public:
    // Call from initTestCase() (QVERIFY inside).
    void start()
    {
        using namespace DemoController;
        QVERIFY(mSdCard.isValid());
        QVERIFY(sim.start());
        QString error;
        QVERIFY2(installDemoLayout(layout, sim.engine(), mSdCard.path(), &error), qPrintable(error));
        const QList<QPair<QString, QString>> values = {
            {QStringLiteral("ContentName"), kName},
            {QStringLiteral("ContentSerialNumber"), kSerial},
            {QStringLiteral("ContentPasswordUser"), QStringLiteral("1111")},
            {QStringLiteral("ContentPasswordService"), kServicePassword},
            {QStringLiteral("ContentPasswordMasterService"), QStringLiteral("3333")},
            {QStringLiteral("ContentPasswordFactory"), QStringLiteral("4444")},
        };
        QVERIFY2(applyDemoValues(layout, sim.engine(), values, &error), qPrintable(error));

        QVERIFY(relay.start());
        relay.addController(kSerial, &sim.engine(), kName);
        relay.addController(kOffline, &sim.engine(), kOfflineDescription, false);
        relay.addUser(kRelayUser, kRelayPassword, {kSerial, kOffline});
    }

    // Back to a well-behaved controller and relay.
    void reset()
    {
        sim.engine().clearFaults();
        relay.clearFaults();
        relay.setDeviceList(QByteArray());
    }

    PlcSimulator sim;
    PlcSimDefLayout layout;
    PlcSimRelayServer relay;

private:
    QTemporaryDir mSdCard;
};
