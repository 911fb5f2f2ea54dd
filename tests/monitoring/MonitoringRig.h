#pragma once

// What the recorder tests share: the in-process simulator laid out from the
// demo definition file, a fresh copy of the shipped empty database per test,
// a controller record connected to the simulator, copies of its states as
// the device tree makes them, and plain SQL reads of the rows.

#include "AppLocations.h"
#include "DBMSqlDatabase.h"
#include "DBMSys.h"
#include "ModelMetaTypes.h"
#include "PLCDb.h"
#include "PLCStrState.h"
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

namespace MonitoringTest {

using SqlTest::cell;
using SqlTest::count;
using SqlTest::exec;

const QString kVersion = QStringLiteral("02.05.07");
const QString kServicePassword = QStringLiteral("2222");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// One stored row of a monitoring.
struct StoredRow
{
    QString name;
    QDateTime time;
    QByteArray value;
    int id = 0; // the order in which the rows were stored
    bool isGap() const { return value == QByteArray(16, char(0xFF)); }
};

// Where the gap rows stand among `rows`.
inline QList<int> gapIndexes(const QList<StoredRow>& rows)
{
    QList<int> gaps;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).isGap())
            gaps << i;
    }
    return gaps;
}

// The rows of a value set (of one name when given), by time and ID.
inline QList<StoredRow> rows(int group, const QString& name = QString())
{
    QSqlQuery q(QSqlDatabase::database());
    QString sql = QStringLiteral("SELECT [Name], [DateTime], [Value], [ID] FROM [PLCStruct] WHERE [group] = %1").arg(group);
    if (!name.isEmpty())
        sql += QStringLiteral(" AND [Name] = '%1'").arg(name);
    sql += QStringLiteral(" ORDER BY [DateTime], [ID]");
    QList<StoredRow> out;
    if (!q.exec(sql))
        return out;
    while (q.next())
        out.append({q.value(0).toString(), QDateTime::fromString(q.value(1).toString(), kDateTimeFormat),
                     q.value(2).toByteArray(), q.value(3).toInt()});
    return out;
}

class Rig
{
public:
    // Simulator, definition file on its SD card and in the local cache,
    // database model. Call from initTestCase().
    bool setUp()
    {
        registerModelMetaTypes();
        qunsetenv("KELMARIS_DEFFILES_URL");
        if (!sdCard.isValid() || !dir.isValid() || !sim.start())
            return false;
        QString error;
        const QString demo =
            qEnvironmentVariable("KELMARIS_SOURCE_DIR") + QStringLiteral("/data/deffiles/1F40/02050703.xml");
        if (!layout.loadFile(demo, &error) || !layout.installOnSdCard(sdCard.path(), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        sim.engine().setSdCardDir(sdCard.path());
        const QString cache = AppLocations::defFilesDir() + QStringLiteral("/1F40");
        QDir().mkpath(cache);
        QFile file(cache + QStringLiteral("/02050703.def"));
        if (!file.open(QIODevice::WriteOnly) || file.write(layout.storedFile()) < 0)
            return false;
        file.close();
        if (!model.load(AppLocations::databaseModelFile()))
            return false;
        DBMSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), &model);
        return true;
    }

    // A fresh copy of the empty database and a simulator without faults.
    bool freshDatabase()
    {
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
        const QString file = databaseFile();
        QFile::remove(file);
        if (!QFile::copy(AppLocations::shippedDatabaseFile(), file))
            return false;
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        db.setDatabaseName(file);
        if (!db.open())
            return false;
        PlcSimEngine& engine = sim.engine();
        engine.clearFaults();
        engine.clearRequests();
        QString error;
        return layout.applyIdentification(engine, &error)
            && layout.setContentValue(engine, QStringLiteral("ContentName"), QStringLiteral("Demo TQ"), &error)
            && layout.setContentValue(engine, QStringLiteral("ContentSerialNumber"), QStringLiteral("SN-1"), &error)
            && layout.setContentValue(engine, QStringLiteral("ContentPasswordService"), kServicePassword, &error);
    }

    QString databaseFile() const { return dir.filePath(QStringLiteral("Kelmaris.db3")); }

    bool connect(PLCDb& plc)
    {
        return plc.connectEpsNet(Enums::aut_Service, kServicePassword, QStringLiteral("127.0.0.1"), sim.port(), 2000,
                                 false, true);
    }

    bool setValue(const QString& name, const QString& value)
    {
        QString error;
        const bool ok = layout.setValue(sim.engine(), name, value, &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    }

    // The states of a kind in file order ("TS_REAL").
    QStringList statesOfType(const QString& type) const
    {
        QStringList names;
        for (const PlcSimDefLayout::Structure& s : layout.structures()) {
            if (s.type == type)
                names << s.name;
        }
        return names;
    }

    // A copy of the controller's state, as the device tree adds it; renamed
    // when `as` is given.
    static PLCStrState* copyOf(PLC& plc, const QString& name, const QString& as = QString())
    {
        PLCStrState* original = plc.stateByName(name);
        if (!original)
            return nullptr;
        auto* copy = qobject_cast<PLCStrState*>(PLCStructure::create(original->type(), &plc));
        *copy = *original;
        if (!as.isEmpty())
            copy->m_name = as;
        return copy;
    }

    // Connects `plc` and starts a run of its first `states` REAL states;
    // null when that fails.
    PLCMonitoringDb* startRun(PLCDb& plc, int states, QStringList* names)
    {
        *names = statesOfType(QStringLiteral("TS_REAL")).mid(0, states);
        if (!connect(plc))
            return nullptr;
        PLCMonitoringDb* m = plc.createMonitoring(QStringLiteral("run"), QString());
        for (const QString& name : qAsConst(*names)) {
            if (!m->addParamState(copyOf(plc, name)))
                return nullptr;
        }
        return m->start() ? m : nullptr;
    }

    PlcSimulator sim;
    PlcSimDefLayout layout;
    QTemporaryDir sdCard;
    QTemporaryDir dir;
    DBMSys model;
};

} // namespace MonitoringTest
