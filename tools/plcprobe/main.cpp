// kelmaris-probe: connects to one controller the way the program does and
// prints its identity and chosen values, then writes values.
//
//   kelmaris-probe --host H --port P --level user|service|master|factory --password X
//                  [--read NAME]... [--write NAME=VALUE]...
//   kelmaris-probe --relay URL --user U --user-password P --plc NAME --level ... --password X ...
//   kelmaris-probe --register --host H --port P --level ... --password X
//
// Prints "deviceType: ", "softwareVersion: ", "serialNumber: ", "name: " and
// "realTime: " (ISO 8601) lines, then "NAME: <displayed value>" for each
// --read once its value has loaded; each --write is checked against the
// parameter's limits, queued and waited for. Exit status 0, else the
// controller's error code with its text on standard error.
//
// --register seeds the program's own data for a start that connects at once:
// it opens the program's database in the data directory as the program does,
// connects through the register (the controller's row with its password
// remembered and offered for connecting) and turns auto-connect on in the
// program's settings; it prints "registered: " with the serial number.

#include "KelmarisApp.h"
#include "ModelMetaTypes.h"
#include "AppLocations.h"
#include "AppSettings.h"
#include "PLCDb.h"
#include "ProgramVersion.h"
#include "RunApplication.h"
#include "Helpers.h"
#include "Enums.h"
#include "PLC.h"
#include "PLCStrParam.h"
#include "PLCStrParamTP_PHONENUM.h"
#include "PLCStrState.h"
#include "PLCMenuItem.h"
#include "ProbeValue.h"
#include "TEpsNetCommandData.h"
#include "TecoRouteComm.h"
#include "VerStamp.h"

#include <log4qt/logger.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

constexpr int ConnectTimeoutMs = 3000;
constexpr int WaitMs = 30000;

QString errorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("OK");
    case 1: return QStringLiteral("Nespecifikovaná chyba aplikace.");
    case 2: return QStringLiteral("Chyba komunikace se zařízením.");
    case 3: return QStringLiteral("Chybné heslo.");
    case 4: return QStringLiteral("Výrobní číslo zařízení není specifikované.");
    case 5: return QStringLiteral("Jméno zařízení není specifikované.");
    default: return QStringLiteral("Neznámá chyba.");
    }
}

bool levelOf(const QString& text, Enums::Authorizations* level)
{
    static const QHash<QString, Enums::Authorizations> levels{
        {QStringLiteral("user"), Enums::aut_User},
        {QStringLiteral("service"), Enums::aut_Service},
        {QStringLiteral("master"), Enums::aut_MasterService},
        {QStringLiteral("factory"), Enums::aut_Factory},
    };
    auto it = levels.constFind(text.toLower());
    if (it == levels.cend())
        return false;
    *level = it.value();
    return true;
}

// Whether a program write of the structure (or of a nested one) still waits.
bool writePending(const PLCStructure* structure)
{
    if (structure->writePending())
        return true;
    const QList<PLCStructure*> nested = structure->nestedStructures();
    for (const PLCStructure* n : nested) {
        if (writePending(n))
            return true;
    }
    return false;
}

class Probe
{
public:
    Probe()
        : out(stdout)
        , err(stderr)
    {
    }

    // The controller's error code with its text.
    int fail(int code)
    {
        err << "kelmaris-probe: " << errorText(code) << " (" << code << ")\n";
        err.flush();
        return code;
    }
    // A usage or input error of the probe itself.
    int usage(const QString& message)
    {
        err << "kelmaris-probe: " << message << "\n";
        err.flush();
        return 64;
    }

    QTextStream out;
    QTextStream err;
};

} // namespace

int main(int argc, char* argv[])
{
    bool registering = false;
    for (int i = 1; i < argc; ++i)
        registering = registering || std::strcmp(argv[i], "--register") == 0;
    // Registering works on the program's own database and settings: through
    // its application object, without a window.
    std::unique_ptr<QCoreApplication> application;
    if (registering) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The program's version: the database's version is checked against it.
        VerStamp::registerProgram(programVersionItems());
        registerApplicationMetaTypes();
        auto* program = new KelmarisApp(argc, argv);
        application.reset(program);
        if (!program->init()) {
            QTextStream(stderr) << "kelmaris-probe: the program's database cannot be opened; see "
                                << AppLocations::logFile() << "\n";
            return 1;
        }
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kelmaris-probe"));
        registerModelMetaTypes();
    }
    QCoreApplication& app = *application;
    cacheLocalTimeZone();
    Log4Qt::Logger::rootLogger()->setLevel(Log4Qt::Level::WARN_INT);
    Probe probe;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Connects to a controller, prints its identity and values."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Controller IP address."), QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Controller UDP port."), QStringLiteral("P"));
    const QCommandLineOption relay(QStringLiteral("relay"), QStringLiteral("TecoRoute relay URL."), QStringLiteral("URL"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Relay user."), QStringLiteral("U"));
    const QCommandLineOption userPassword(QStringLiteral("user-password"), QStringLiteral("Relay user's password."),
                                          QStringLiteral("P"));
    const QCommandLineOption plcName(QStringLiteral("plc"), QStringLiteral("Controller name at the relay."),
                                     QStringLiteral("NAME"));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("user, service, master or factory."),
                                   QStringLiteral("LEVEL"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password of the level."),
                                      QStringLiteral("X"));
    const QCommandLineOption read(QStringLiteral("read"), QStringLiteral("Print a value (repeatable)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption write(QStringLiteral("write"), QStringLiteral("Write a value (repeatable)."),
                                   QStringLiteral("NAME=VALUE"));
    const QCommandLineOption registerOption(
        QStringLiteral("register"),
        QStringLiteral("Enter the controller into the program's register (password remembered) and turn "
                       "auto-connect on."));
    parser.addOptions({host, port, relay, user, userPassword, plcName, level, password, read, write, registerOption});
    parser.process(app);

    Enums::Authorizations authorization = Enums::aut_User;
    if (!levelOf(parser.value(level), &authorization))
        return probe.usage(QStringLiteral("--level must be user, service, master or factory"));
    const bool viaRelay = parser.isSet(relay);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!viaRelay && (!parser.isSet(host) || !portOk || portNumber == 0 || portNumber > 65535))
        return probe.usage(QStringLiteral("give --host and --port, or --relay, --user, --user-password and --plc"));
    if (viaRelay && (!parser.isSet(user) || !parser.isSet(plcName)))
        return probe.usage(QStringLiteral("--relay needs --user, --user-password and --plc"));
    QList<QPair<QString, QString>> writes;
    const QStringList writeArgs = parser.values(write);
    for (const QString& w : writeArgs) {
        const int eq = w.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return probe.usage(QStringLiteral("--write takes NAME=VALUE, not \"%1\"").arg(w));
        writes.append({w.left(eq), w.mid(eq + 1)});
    }

    if (registering) {
        if (viaRelay || !parser.values(read).isEmpty() || !writeArgs.isEmpty())
            return probe.usage(QStringLiteral("--register takes --host, --port, --level and --password only"));
        PLCDb plc;
        if (!plc.connectEpsNet(authorization, parser.value(password), parser.value(host), ushort(portNumber),
                               ConnectTimeoutMs, true, true))
            return probe.fail(plc.lastError() ? plc.lastError() : 1);
        plc.stopCommunication();
        appSettings.setValue(QStringLiteral("autoConnect"), true);
        appSettings.sync();
        if (appSettings.status() != QSettings::NoError)
            return probe.usage(QStringLiteral("the settings %1 cannot be written").arg(appSettings.fileName()));
        probe.out << "registered: " << plc.serialNumber() << "\n";
        probe.out.flush();
        return 0;
    }

    PLC plc;
    const bool connected =
        viaRelay ? plc.connectPLCByTecoRoute(parser.value(relay), parser.value(user), parser.value(userPassword),
                                             parser.value(plcName), authorization, parser.value(password))
                 : plc.connectPLC(authorization, parser.value(password), parser.value(host), ushort(portNumber),
                                  ConnectTimeoutMs);
    if (!connected)
        return probe.fail(plc.lastError() ? plc.lastError() : 1);

    QTextStream& out = probe.out;
    out << "deviceType: " << plc.deviceType() << "\n";
    out << "softwareVersion: " << plc.softwareVersion() << "\n";
    out << "serialNumber: " << plc.serialNumber() << "\n";
    out << "name: " << plc.name() << "\n";
    out << "realTime: " << plc.realTime().toString(Qt::ISODateWithMs) << "\n";
    out.flush();

    const QStringList reads = parser.values(read);
    for (const QString& name : reads) {
        PLCStrState* state = plc.stateByName(name);
        if (!state)
            return probe.usage(QStringLiteral("no state or parameter \"%1\"").arg(name));
        if (!state->waitForInitialLoading(WaitMs))
            return probe.fail(2);
        out << name << ": " << state->formatedValue() << "\n";
        out.flush();
    }

    for (const auto& w : qAsConst(writes)) {
        PLCStrParam* param = plc.paramByName(w.first);
        if (!param)
            return probe.usage(QStringLiteral("no parameter \"%1\"").arg(w.first));
        if (!param->waitForInitialLoading(WaitMs))
            return probe.fail(2);
        if (auto* phone = qobject_cast<PLCStrParamTP_PHONENUM*>(param)) {
            phone->setPhoneNumber(w.second);
        } else {
            QString why;
            const QVariant value = ProbeValue::parse(param, w.second, &why);
            if (!value.isValid())
                return probe.usage(QStringLiteral("%1: %2").arg(w.first, why));
            if (!param->isValueValid(value))
                return probe.usage(QStringLiteral("%1: %2 is out of range").arg(w.first, w.second));
            param->setValue(value);
        }
        // Written once the queue is empty and the controller took the write.
        QElapsedTimer waited;
        waited.start();
        while (plc.writeRequestCount() > 0 || writePending(param)) {
            if (waited.elapsed() > WaitMs || !plc.isOnline())
                return probe.fail(2);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    plc.stopCommunication();
    return 0;
}
