#pragma once

// A simulated controller laid out from the demo definition file, with its
// history area, and a second definition file of another software version
// whose history record has one more value (between two others) and another
// text for event 20. Both files lie on the simulator's SD card.

#include "AppLocations.h"
#include "ModelMetaTypes.h"
#include "PLC.h"
#include "PlcSimDefLayout.h"
#include "PlcSimHistory.h"
#include "PlcSimulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace HistoryTest {

const QString kName = QStringLiteral("Demo <TQ> & Co");
const QString kSerial = QStringLiteral("SN-00042");
const QString kUserPassword = QStringLiteral("1111");
const QString kServicePassword = QStringLiteral("2222");
const QString kVersion = QStringLiteral("02.05.07");
const QString kOtherVersion = QStringLiteral("02.06.00");
constexpr int TimeoutMs = 2000;
// Generated records start here, one every 37 minutes.
const QDateTime kStart(QDate(2024, 12, 30), QTime(8, 0), Qt::UTC);

inline QByteArray demoXml()
{
    QFile file(qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Version 02.06.00: H_T_RET between H_T_FLOW and H_T_DHW (stored after the
// other values) and another text for event 20.
inline QByteArray otherXml()
{
    QByteArray xml = demoXml();
    xml.replace("fileName=\"02050703\"", "fileName=\"02060001\"");
    const QByteArray flowEnd = "<ITEM name=\"VAL\" type=\"REAL\" address=\"28\" size=\"4\"/>\n    </STRUCTURE>\n";
    const int at = xml.indexOf(flowEnd);
    if (at < 0)
        return QByteArray();
    xml.insert(at + flowEnd.size(),
               "    <STRUCTURE name=\"H_T_RET\" type=\"TS_REAL\" location=\"D\" address=\"44\" size=\"4\" unitId=\"1\" "
               "precision=\"1\" vis=\"vis_Yes\" aut=\"aut_User\">\n"
               "      <TITLE lang=\"cs\">Teplota zpátečky</TITLE><TITLE lang=\"en\">Return temperature</TITLE>\n"
               "      <ITEM name=\"VAL\" type=\"REAL\" address=\"44\" size=\"4\"/>\n"
               "    </STRUCTURE>\n");
    xml.replace("<TITLE lang=\"cs\">Odmrazování</TITLE><TITLE lang=\"en\">Defrosting</TITLE>",
                "<TITLE lang=\"cs\">Odtávání</TITLE><TITLE lang=\"en\">De-icing</TITLE>");
    return xml;
}

class Rig
{
public:
    // Starts the simulator as the demo controller with an empty history.
    void start()
    {
        registerModelMetaTypes();
        qunsetenv("KELMARIS_DEFFILES_URL");
        QVERIFY(sd.isValid());
        QVERIFY(sim.start());
        sim.engine().setSdCardDir(sd.path());
        QString error;
        QVERIFY2(demo.load(demoXml(), &error), qPrintable(error));
        QVERIFY2(other.load(otherXml(), &error), qPrintable(error));
        QCOMPARE(other.softwareVersion(), kOtherVersion);
        QVERIFY2(demo.installOnSdCard(sd.path(), &error), qPrintable(error));
        QVERIFY2(other.installOnSdCard(sd.path(), &error), qPrintable(error));
        useVersion(demo);
    }

    // The controller runs the software of `layout` from now on (its history
    // area stays as it is).
    void useVersion(const PlcSimDefLayout& layout)
    {
        QString error;
        PlcSimEngine& engine = sim.engine();
        QVERIFY2(layout.applyIdentification(engine, &error), qPrintable(error));
        for (const auto& value : {qMakePair(QStringLiteral("ContentName"), kName),
                                  qMakePair(QStringLiteral("ContentSerialNumber"), kSerial),
                                  qMakePair(QStringLiteral("ContentPasswordUser"), kUserPassword),
                                  qMakePair(QStringLiteral("ContentPasswordService"), kServicePassword)}) {
            QVERIFY2(layout.setContentValue(engine, value.first, value.second, &error), qPrintable(error));
        }
        const int count = history.isAttached() ? history.count() : 0;
        QVERIFY2(history.attach(&engine, layout, &error, count), qPrintable(error));
    }

    // Appends n generated records.
    void appendRecords(int n)
    {
        QString error;
        QVERIFY2(history.appendGenerated(n, kStart, &error), qPrintable(error));
    }

    bool connect(PLC& plc, Enums::Authorizations level = Enums::aut_User)
    {
        const QString password = level == Enums::aut_Service ? kServicePassword : kUserPassword;
        return plc.connectPLC(level, password, QStringLiteral("127.0.0.1"), sim.port(), TimeoutMs);
    }

    PlcSimulator sim;
    PlcSimDefLayout demo;
    PlcSimDefLayout other;
    PlcSimHistory history;
    QTemporaryDir sd;

};

} // namespace HistoryTest
