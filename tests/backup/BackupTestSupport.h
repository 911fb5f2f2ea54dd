#pragma once

// What the backup tests share: a fresh copy of the shipped empty database for
// each test, the demo controller on the in-process simulator (its definition
// file on the simulated SD card and in the local cache), and small SQL
// helpers for the rows a test arranges or checks.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "DemoSimSetup.h"
#include "PLCDb.h"
#include "PLCStructure.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "SqlTestSupport.h"

namespace BackupTest {

using SqlTest::cell;
using SqlTest::count;
using SqlTest::exec;

const QString kName = QStringLiteral("Demo TQ");
const QString kSerial = QStringLiteral("SN-00042");
const QString kDeviceType = QStringLiteral("1F40");
const QString kVersion = QStringLiteral("02.05.07");
const QString kServicePassword = QStringLiteral("2222");
const QString kFactoryPassword = QStringLiteral("4444");
constexpr int TimeoutMs = 2000;
// Watchdog for values the updater reads in the background.
constexpr int LoadWaitMs = 15000;

inline int insert(const QString& sql)
{
    QSqlQuery q(QSqlDatabase::database());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return 0;
    }
    return q.lastInsertId().toInt();
}

inline int insertPLC(const QString& deviceType, const QString& serial, const QString& name = QStringLiteral("Stored"))
{
    return insert(QStringLiteral("INSERT INTO [PLC] ([DeviceType], [SerialNumber], [Name], [VersionSW], [IP], [Port], "
                                 "[LastUser], [LastUpdate], [LastLanguage]) VALUES ('%1', '%2', '%3', '%4', "
                                 "'10.0.0.9', 61682, 1, '2020-01-01 10:00:00.000', 'cs-CZ')")
                      .arg(deviceType, serial, name, kVersion));
}

// A backup of the register row `plc` made by hand: kind "F" or "P", class 0
// or 1, its values as name → bytes. Returns the PLCBackup ID.
inline int insertBackup(int plc, const QString& type, int dataType, const QList<QPair<QString, QByteArray>>& values,
                        const QString& version = kVersion, const QString& name = QStringLiteral("Backup"),
                        const QString& when = QStringLiteral("2024-05-06 07:08:09.000"))
{
    const int group = insert(
        QStringLiteral("INSERT INTO [PLCStructGroup] ([PLC], [VersionSW]) VALUES (%1, '%2')").arg(plc).arg(version));
    const int id = insert(QStringLiteral("INSERT INTO [PLCBackup] ([Name], [Description], [group], [Type], [DataType], "
                                         "[DateTime]) VALUES ('%1', 'About %1', %2, '%3', %4, '%5')")
                              .arg(name)
                              .arg(group)
                              .arg(type)
                              .arg(dataType)
                              .arg(when));
    for (const auto& value : values) {
        QSqlQuery q(QSqlDatabase::database());
        q.prepare(QStringLiteral("INSERT INTO [PLCStruct] ([group], [Name], [Value]) VALUES (?, ?, ?)"));
        q.addBindValue(group);
        q.addBindValue(value.first);
        q.addBindValue(value.second);
        if (!q.exec())
            qWarning("%s", qPrintable(q.lastError().text()));
    }
    return id;
}

// Little-endian REAL values, as the controller keeps them.
inline QByteArray reals(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float v : values) {
        quint32 bits;
        memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i)
            bytes.append(char((bits >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// The simulated demo controller and the database of one test program.
class Fixture
{
public:
    // Once per test program: the simulator and the database on a copy of
    // the shipped file.
    void initTestCase()
    {
        startSimulator();
        QVERIFY(mDir.isValid());
        QVERIFY2(mModel.load(AppLocations::databaseModelFile()), qPrintable(AppLocations::databaseModelFile()));
        DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &mModel);
    }

    // The demo controller on the simulator, its definition file on the SD
    // card and in the local cache.
    void startSimulator()
    {
        qunsetenv("KELMARIS_DEFFILES_URL");
        QVERIFY(mSdCard.isValid());
        QVERIFY(mSim.start());
        QString error;
        QVERIFY2(installDemoLayout(mLayout, mSim.engine(), mSdCard.path(), &error), qPrintable(error));
        cacheDefinitionFile(mLayout.storedFile(), mLayout.fileName());

        QVERIFY2(readDemoValues(&mDemoValues, &error), qPrintable(error));
    }

    // Before each test: a fresh database and the demo controller's values.
    void init()
    {
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
        QFile::remove(databaseFile());
        QVERIFY(QFile::copy(AppLocations::shippedDatabaseFile(), databaseFile()));
        QFile(databaseFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        db.setDatabaseName(databaseFile());
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        resetSimulator();
    }

    // The demo values, identity and passwords; no faults, an empty log.
    void resetSimulator()
    {
        PlcSimEngine& engine = mSim.engine();
        engine.clearFaults();
        engine.clearRequests();
        QString error;
        QVERIFY(mLayout.applyIdentification(engine, &error));
        QVERIFY2(mLayout.applyValues(engine, mDemoValues, &error), qPrintable(error));
        setValue(QStringLiteral("ContentName"), kName);
        setValue(QStringLiteral("ContentSerialNumber"), kSerial);
        setValue(QStringLiteral("ContentPasswordService"), kServicePassword);
        setValue(QStringLiteral("ContentPasswordFactory"), kFactoryPassword);
    }

    void cleanup()
    {
        // No test leaves a transaction open.
        QVERIFY(!QSqlDatabase::database().rollback());
    }

    QString databaseFile() const { return mDir.filePath(QStringLiteral("Kelmaris.db3")); }

    void setValue(const QString& content, const QString& value)
    {
        QString error;
        QVERIFY2(mLayout.setContentValue(mSim.engine(), content, value, &error), qPrintable(error));
    }
    void setTarget(const QString& target, const QString& value)
    {
        QString error;
        QVERIFY2(mLayout.setValue(mSim.engine(), target, value, &error), qPrintable(error));
    }
    double number(const QString& target)
    {
        double value = 0;
        QString error;
        if (!mLayout.numberValue(mSim.engine(), target, &value, &error))
            qWarning("%s", qPrintable(error));
        return value;
    }

    bool connect(PLCDb& plc, Enums::Authorizations authorization = Enums::aut_Service)
    {
        const QString password = authorization == Enums::aut_Factory ? kFactoryPassword : kServicePassword;
        return plc.connectEpsNet(authorization, password, QStringLiteral("127.0.0.1"), mSim.port(), TimeoutMs, false,
                                 true);
    }

    // Register and offset of the first byte of a structure.
    bool area(const QString& name, quint8* reg, quint16* offset) const
    {
        const PlcSimDefLayout::Structure* s = mLayout.structure(name);
        return s && PlcSimDefLayout::memoryArea(s->location, s->address, s->size, reg, offset);
    }
    // From now on the structure's reads get no answer, and the controller
    // holds no value of it: a backup of it waits in vain. A read answered
    // before the fault may still be applied after it: the updater applies a
    // batch's values one by one, and a structure asked for at two
    // priorities stands in a batch twice, or in the next one too. So the
    // value is forgotten only once a read of the structure has met the
    // fault: the updater sends a batch only after it has applied the one
    // before.
    bool silence(PLCDb& plc, const QString& name)
    {
        quint8 reg = 0;
        quint16 offset = 0;
        PLCStructure* structure = plc.structureByName(name);
        if (!structure || !structure->waitForInitialLoading(LoadWaitMs) || !area(name, &reg, &offset))
            return false;
        PlcSimEngine& engine = mSim.engine();
        PlcSimEngine::RequestMatch match;
        match.reg = reg;
        match.offset = offset;
        engine.addMatchedFault(PlcSimFault::NoAnswer, match, 1000000);
        const int faultFrom = engine.requestCount();
        // Asked for anew, so that a read of it goes out.
        structure->setUpdatePriority(PLCStructure::Idle);
        structure->setUpdatePriority(PLCStructure::High);
        const bool met = QTest::qWaitFor(
            [&] {
                const QList<PlcSimRequest> requests = engine.requests();
                for (auto it = requests.crbegin(); it != requests.crend() && it->index >= faultFrom; ++it) {
                    if (match.matches(*it))
                        return true;
                }
                return false;
            },
            LoadWaitMs);
        if (!met) {
            qWarning("no read of %s met the fault", qPrintable(name));
            return false;
        }
        // Not asked for again here (each unanswered read holds the updater
        // until its time-out): the backup asks for it itself.
        structure->setUpdatePriority(PLCStructure::Idle);
        structure->setLastUpdate(QDateTime());
        return true;
    }
    QByteArray memory(const QString& name) const
    {
        quint8 reg = 0;
        quint16 offset = 0;
        const PlcSimDefLayout::Structure* s = mLayout.structure(name);
        if (!s || !area(name, &reg, &offset))
            return QByteArray();
        return const_cast<PlcSimulator&>(mSim).engine().memory(reg, offset, s->size);
    }

    // Puts a definition file in its stored form into the local cache.
    static void cacheDefinitionFile(const QByteArray& stored, const QString& fileName)
    {
        const QString dir = AppLocations::defFilesDir() + QStringLiteral("/1F40");
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + QLatin1Char('/') + fileName + QStringLiteral(".def"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QList<QPair<QString, QString>> mDemoValues;
    QTemporaryDir mSdCard;
    QTemporaryDir mDir;
    DBMSys mModel;
};

} // namespace BackupTest
