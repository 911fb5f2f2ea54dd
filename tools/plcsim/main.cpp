// kelmaris-plcsim: a simulated Tecomat controller speaking EPSNET over UDP.

#include "PlcSimDefSetup.h"
#include "PlcSimEngine.h"
#include "PlcSimFault.h"
#include "PlcSimGraphAgent.h"
#include "PlcSimHistory.h"
#include "PlcSimRelayServer.h"
#include "PlcSimUdpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTextStream>

#include <cstdio>

namespace {

// One shared stream, created on first use; the Qt::endl at the end of each message flushes it, so
// a program reading the output through a pipe sees each line at once.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Base 0 takes the base from the prefix: "256" and "0x100" both give 256, while a leading zero
// means octal, so "010" gives 8. Empty text, a sign that makes the number negative, and values
// above the limit fail, and then the output value is left untouched.
bool parseUInt(const QString& text, uint max, uint* value)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 0);
    if (!ok || v > max)
        return false;
    *value = v;
    return true;
}

// Memory, identification, clock, SD card and faults from the command line.
bool configureEngine(const QCommandLineParser& p, PlcSimEngine& engine, QString* error)
{
    // Works through the options in a fixed order and returns at the first bad one with its
    // message. What was applied before stays in the engine, which does no harm because the caller
    // exits on failure.
    uint deviceType = 0;
    // The prefix makes the digits hexadecimal without the user writing it: "0F00" is read as
    // 0x0F00, which is 3840. A value that already carries "0x" is refused, since the doubled
    // prefix does not parse.
    if (!parseUInt(p.value(QStringLiteral("device-type")).prepend(QStringLiteral("0x")), 0xFFFF, &deviceType)) {
        *error = QStringLiteral("bad --device-type: %1").arg(p.value(QStringLiteral("device-type")));
        return false;
    }
    engine.setIdentification(quint16(deviceType), p.value(QStringLiteral("sw-version")));

    for (const QString& spec : p.values(QStringLiteral("image"))) {
        // Only the first colon separates, so the file name may hold further ones: "5:C:/reg5.bin"
        // gives register 5 and the file "C:/reg5.bin".
        const int colon = spec.indexOf(QLatin1Char(':'));
        uint reg = 0;
        if (colon < 0 || !parseUInt(spec.left(colon), 255, &reg)) {
            *error = QStringLiteral("bad --image (REG:FILE): %1").arg(spec);
            return false;
        }
        QFile file(spec.mid(colon + 1));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        // Reads at most one register's worth of memory; the rest of a longer file is ignored.
        engine.setRegisterImage(quint8(reg), file.read(PlcSimEngine::MemorySize));
    }

    // Handled after the images, so single bytes can be laid over an image whatever the order of
    // the options on the command line.
    for (const QString& spec : p.values(QStringLiteral("memory"))) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        uint reg = 0, offset = 0;
        // value(2) gives an empty string when the part is missing, so this is fine ahead of the
        // size check; the indexed accesses below rely on that check coming first in the condition.
        const QByteArray hex = parts.value(2).toLatin1();
        // fromHex skips characters that are not hex digits instead of failing, so the result is
        // turned back into text and compared. "12zz" comes back as "12" and is refused; an odd
        // count such as "123" comes back as "0123" and is refused too. Upper-case digits are
        // accepted because the input is lowered for the comparison.
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (parts.size() != 3 || !parseUInt(parts[0], 255, &reg) || !parseUInt(parts[1], 0xFFFF, &offset)
            || bytes.toHex() != hex.toLower()) {
            *error = QStringLiteral("bad --memory (REG:OFFSET:HEXBYTES): %1").arg(spec);
            return false;
        }
        engine.setMemory(quint8(reg), quint16(offset), bytes);
    }

    if (p.isSet(QStringLiteral("clock"))) {
        const QDateTime dt = QDateTime::fromString(p.value(QStringLiteral("clock")), Qt::ISODate);
        if (!dt.isValid()) {
            *error = QStringLiteral("bad --clock: %1").arg(p.value(QStringLiteral("clock")));
            return false;
        }
        engine.setClock(dt);
    }

    if (p.isSet(QStringLiteral("sdcard")))
        engine.setSdCardDir(p.value(QStringLiteral("sdcard")));

    if (p.isSet(QStringLiteral("latency-ms"))) {
        uint latency = 0;
        // At most 60000 ms, one minute; the bound also keeps the conversion to int below within
        // range.
        if (!parseUInt(p.value(QStringLiteral("latency-ms")), 60000, &latency)) {
            *error = QStringLiteral("bad --latency-ms: %1").arg(p.value(QStringLiteral("latency-ms")));
            return false;
        }
        engine.setLatencyMs(int(latency));
    }

    for (const QString& spec : p.values(QStringLiteral("fault"))) {
        // The last "@" separates the fault from the choice of requests. Without one the fault
        // counts as "*", the same as writing "@*".
        const int at = spec.lastIndexOf(QLatin1Char('@'));
        bool ok = false;
        const PlcSimFault fault = PlcSimFault::parse(at < 0 ? spec : spec.left(at), &ok);
        const QString when = at < 0 ? QStringLiteral("*") : spec.mid(at + 1);
        uint nth = 0;
        // A plain number selects one request by its index and skips this block. Anything else is
        // tried as a match: in "sd1refusal@writen#2" the number test fails on "writen#2", the part
        // before "#" is parsed as the match, and the count becomes 2.
        if (ok && when != QLatin1String("*") && !parseUInt(when, 0x7FFFFFFF, &nth)) {
            // MATCH[#COUNT]: the next COUNT requests of a service or address.
            const int hash = when.indexOf(QLatin1Char('#'));
            PlcSimEngine::RequestMatch match;
            uint count = 1;
            if (!PlcSimEngine::RequestMatch::parse(hash < 0 ? when : when.left(hash), &match)
                || (hash >= 0 && (!parseUInt(when.mid(hash + 1), 0x7FFFFFFF, &count) || count == 0))) {
                *error = QStringLiteral("bad --fault: %1").arg(spec);
                return false;
            }
            // The count was limited to 0x7FFFFFFF above so that it fits an int, and zero was
            // refused. The continue keeps a matched fault from also being added by index below.
            engine.addMatchedFault(fault, match, int(count));
            continue;
        }
        // Reached with ok false when the fault text itself was bad, because the block above is
        // entered only for a fault that parsed.
        if (!ok) {
            *error = QStringLiteral("bad --fault: %1").arg(spec);
            return false;
        }
        // "lonee5@3" hits only the request with index 3, the fourth one; "lonee5" and "lonee5@*"
        // stay in force.
        if (when == QLatin1String("*"))
            engine.addPersistentFault(fault);
        else
            engine.addFault(fault, int(nth));
    }
    return true;
}

// The TecoRoute relay in front of the same engine: accounts, controller
// names and relay faults from the command line. Every account may reach
// every controller name, and each name is this one simulated controller.
bool configureRelay(const QCommandLineParser& p, PlcSimEngine& engine, PlcSimRelayServer& relay, QString* error)
{
    // The names are collected while the controllers are added, because each account registered
    // further down is given the complete list.
    QStringList controllers;
    QStringList specs = p.values(QStringLiteral("relay-controller"));
    // The default applies only when the option is absent; naming any controller replaces it, so
    // PLC1 must then be listed explicitly to stay available.
    if (specs.isEmpty())
        specs << QStringLiteral("PLC1");
    for (const QString& spec : specs) {
        // NAME[;DESCRIPTION[;offline]]
        const QStringList parts = spec.split(QLatin1Char(';'));
        // The third field may only be the word "offline". "PLC1;;offline" is accepted with an
        // empty description, "PLC1;Boiler;off" is refused, and so is an empty name or a fourth
        // field.
        const bool offline = parts.size() > 2 && parts.at(2) == QLatin1String("offline");
        if (parts.first().isEmpty() || parts.size() > 3 || (parts.size() == 3 && !offline)) {
            *error = QStringLiteral("bad --relay-controller (NAME[;DESCRIPTION[;offline]]): %1").arg(spec);
            return false;
        }
        // The default text stands in only for a missing field; "PLC1;" has an empty second field
        // and gets an empty description.
        const QString description = parts.size() > 1 ? parts.at(1) : QStringLiteral("kelmaris-plcsim");
        relay.addController(parts.first(), &engine, description, !offline);
        controllers << parts.first();
    }
    if (p.isSet(QStringLiteral("relay-device-list"))) {
        QFile list(p.value(QStringLiteral("relay-device-list")));
        if (!list.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read --relay-device-list: %1").arg(list.fileName());
            return false;
        }
        // At most 1 MiB is taken from the file; the bytes are passed on unparsed, so a
        // deliberately malformed list reaches the client as it is.
        relay.setDeviceList(list.read(1024 * 1024));
    }

    QStringList users = p.values(QStringLiteral("relay-user"));
    // As with the controllers, the default account exists only when no other is given.
    if (users.isEmpty())
        users << QStringLiteral("demo:demo");
    for (const QString& spec : users) {
        const int colon = spec.indexOf(QLatin1Char(':'));
        // Refuses both a missing colon (-1) and an empty user name (0). The first colon separates,
        // so a password may contain colons or be empty: "novak:a:b" is user novak with password
        // "a:b".
        if (colon <= 0) {
            *error = QStringLiteral("bad --relay-user (USER:PASSWORD): %1").arg(spec);
            return false;
        }
        relay.addUser(spec.left(colon), spec.mid(colon + 1), controllers);
    }

    for (const QString& spec : p.values(QStringLiteral("relay-fault"))) {
        bool ok = false;
        // The step and the repeat count are part of the text and are read by the parser, so the
        // fault is added as it comes back.
        const PlcSimRelayServer::Fault fault = PlcSimRelayServer::Fault::parse(spec, &ok);
        if (!ok) {
            *error = QStringLiteral("bad --relay-fault: %1").arg(spec);
            return false;
        }
        relay.addFault(fault);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must exist before the sockets and timers below, which depend on its event dispatcher, and
    // before the parser reads the arguments from it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelmaris-plcsim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "A simulated heat-pump controller answering EPSNET over UDP.\n\n"
        "Example, a controller of device type 0F00, software 01.02.03, with 16 bytes\n"
        "at register 4 offset 0x100, a memory image for register 5 and an SD card:\n"
        "  kelmaris-plcsim --port 50000 --device-type 0F00 --sw-version 01.02.03 \\\n"
        "      --memory 4:0x100:00112233445566778899aabbccddeeff --image 5:reg5.bin \\\n"
        "      --sdcard ./sdcard\n\n"
        "Laid out from a definition file, with identity, values and the web store:\n"
        "  kelmaris-plcsim --port 50000 --deffile share/kelmaris/DefFiles/1F40/02050703.def \\\n"
        "      --name Demo --serial 12345 --password-user 1111 --set DHW_SETPOINT=48.5 --web-port 8080\n\n"
        "Register 3 offset 0 holds the identification record, register 2 offset 5 the\n"
        "running clock. Faults: KIND[=ARG][/TELEGRAM][@REQUEST|@*], KIND one of\n"
        "noanswer, late, duplicate, foreignid, badfcs, lemismatch, truncate, shortdata,\n"
        "longdata, fewertelegrams, lonee5, sd1refusal, openstatus, readstatus,\n"
        "filesizelie, blockcountlie; REQUEST counts from 0, * means every request.\n"
        "In place of @REQUEST, @MATCH[#COUNT] applies the fault to the next COUNT\n"
        "(default 1) requests that match: MATCH is a service (readn, readb, writen,\n"
        "readbd, file), an address REG:OFFSET whose byte a memory request touches, or\n"
        "both (writen:4:0x44); e.g. sd1refusal@writen#2 refuses the next two writes.\n\n"
        "The same controller through a TecoRoute relay on HTTP port 61682, for the\n"
        "account novak/heslo, under the name PLC1:\n"
        "  kelmaris-plcsim --port 50000 --relay-port 61682 --relay-user novak:heslo \\\n"
        "      --relay-controller PLC1\n"
        "Relay faults: KIND[=ARG]:STEP[*COUNT], KIND one of status, short, wrongproof,\n"
        "word, wrongname, drop, withhold, late, emptydata, huge; STEP one of any,\n"
        "connect, password, select, data, close; COUNT -1 means every request."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("UDP port (0: any free port)."), QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("device-type"), QStringLiteral("Device type, 4 hex digits."), QStringLiteral("hex"), QStringLiteral("0F00")},
        {QStringLiteral("sw-version"), QStringLiteral("Software version, NN.NN.NN."), QStringLiteral("text"), QStringLiteral("01.00.00")},
        {QStringLiteral("memory"), QStringLiteral("Bytes at a register and offset (repeatable)."), QStringLiteral("reg:offset:hex")},
        {QStringLiteral("image"), QStringLiteral("A register's memory image, up to 64 KiB (repeatable)."), QStringLiteral("reg:file")},
        {QStringLiteral("clock"), QStringLiteral("Start the controller clock at this ISO date-time."), QStringLiteral("datetime")},
        {QStringLiteral("sdcard"), QStringLiteral("Directory that stands for the SD card."), QStringLiteral("dir")},
        {QStringLiteral("fault"), QStringLiteral("Inject a fault (repeatable, see above)."), QStringLiteral("spec")},
        {QStringLiteral("verbose"), QStringLiteral("Print every request and answer.")},
        {QStringLiteral("latency-ms"), QStringLiteral("Delay every answer as a line of this many milliseconds one way would (round trip twice that)."), QStringLiteral("ms")},
        {QStringLiteral("relay-port"), QStringLiteral("Also serve a TecoRoute relay on this HTTP port (0: any free port)."), QStringLiteral("port")},
        {QStringLiteral("relay-user"), QStringLiteral("Relay account (repeatable; default demo:demo)."), QStringLiteral("user:password")},
        {QStringLiteral("relay-controller"), QStringLiteral("Name of the controller at the relay, with a description and the word offline for a controller the relay reports off line (repeatable; default PLC1)."), QStringLiteral("name[;description[;offline]]")},
        {QStringLiteral("relay-device-list"), QStringLiteral("Send this file verbatim as the relay's device list."), QStringLiteral("file")},
        {QStringLiteral("relay-fault"), QStringLiteral("Inject a relay fault (repeatable, see above)."), QStringLiteral("spec")},
    });
    // The helpers register their own options here, ahead of process(), which ends the program on
    // an option it does not know and prints the help from what has been registered.
    PlcSimDefSetup::addOptions(p);
    PlcSimGraphAgent::addOptions(p);
    PlcSimHistory::addOptions(p);
    // Does not return for --help or a malformed command line. Values are only checked later, by
    // the configure functions.
    p.process(app);

    // Declared ahead of the graph agent and both fronts, which hold pointers to it; locals are
    // destroyed in reverse order, so the engine outlives them.
    PlcSimEngine engine;
    PlcSimDefSetup defSetup;
    QString error;
    PlcSimHistory history;
    // The order matters: the engine takes its basic options first, then the definition setup works
    // on it, and the history needs the layout, which is fetched only after that setup succeeded.
    // The chain stops at the first failure, so the message belongs to that step.
    if (!configureEngine(p, engine, &error) || !defSetup.configure(p, engine, &error)
        || !history.configure(p, engine, defSetup.layout(), &error)) {
        err() << "kelmaris-plcsim: " << error << Qt::endl;
        // Exit status 2 stands for a bad option or configuration; 1 is kept for a port or server
        // that could not be started.
        return 2;
    }
    // The 2-D graphs of the definition file answer their handshake.
    PlcSimGraphAgent graphs(&engine, defSetup.layout());
    graphs.start();
    if (!graphs.configure(p, &error)) {
        err() << "kelmaris-plcsim: " << error << Qt::endl;
        return 2;
    }

    // Takes a literal IP address; host names are not resolved, so a name such as "myhost" leaves
    // the address null and is reported below.
    const QHostAddress address(p.value(QStringLiteral("address")));
    uint port = 0;
    // The limit of 0xFFFF guarantees that the conversion to quint16 loses nothing; 0 passes and
    // leaves the choice of port to the system.
    if (address.isNull() || !parseUInt(p.value(QStringLiteral("port")), 0xFFFF, &port)) {
        err() << "kelmaris-plcsim: bad --address or --port" << Qt::endl;
        return 2;
    }

    // Fronts: each serves the same engine.
    PlcSimUdpServer udp(&engine);
    // Set before the socket is bound, so the very first request is printed as well.
    udp.setVerbose(p.isSet(QStringLiteral("verbose")));
    if (!udp.listen(address, quint16(port))) {
        err() << "kelmaris-plcsim: cannot bind UDP " << address.toString() << ':' << port << ": "
              << udp.errorString() << Qt::endl;
        return 1;
    }
    // Prints the port actually bound, not the one asked for: with --port 0 this line is how the
    // user or a calling script learns the number.
    out() << "kelmaris-plcsim: EPSNET on udp " << address.toString() << ':' << udp.port() << Qt::endl;
    if (!defSetup.startWebStore(p, &error)) {
        err() << "kelmaris-plcsim: " << error << Qt::endl;
        return 1;
    }
    for (const QString& line : defSetup.summary() + graphs.summary())
        out() << "kelmaris-plcsim: " << line << Qt::endl;

    // The object exists in any case, but without --relay-port it is neither configured nor
    // started, and the other relay options then have no effect or check.
    PlcSimRelayServer relay;
    if (p.isSet(QStringLiteral("relay-port"))) {
        uint relayPort = 0;
        // Accounts, controllers and faults are in place before the relay starts to listen, so the
        // first client already finds them.
        if (!parseUInt(p.value(QStringLiteral("relay-port")), 0xFFFF, &relayPort)
            || !configureRelay(p, engine, relay, &error)) {
            // The text is still empty if the port itself was bad, because earlier failures have
            // already returned and only configureRelay can fill it here; that tells the two cases
            // apart.
            err() << "kelmaris-plcsim: " << (error.isEmpty() ? QStringLiteral("bad --relay-port") : error) << Qt::endl;
            return 2;
        }
        // Listens on the same address as the UDP front; only the port differs.
        if (!relay.start(address, quint16(relayPort))) {
            err() << "kelmaris-plcsim: cannot listen for the relay on " << address.toString() << ':' << relayPort
                  << Qt::endl;
            return 1;
        }
        out() << "kelmaris-plcsim: TecoRoute relay on " << relay.url() << Qt::endl;
    }

    // The UDP front lives on this thread and answers only while this loop runs, so nothing that
    // blocks may be placed between the bind and this line. The relay is served from its own
    // thread.
    return app.exec();
}
