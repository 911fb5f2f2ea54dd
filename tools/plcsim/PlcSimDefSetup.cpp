/*
 * Turns the parsed command line into a running controller set-up. configure() works in a fixed
 * order: load the layout, set the identification, write the values, put the definition file on the
 * SD card, start the changing states. A failing step stops it with false and leaves what earlier
 * steps wrote to the engine. configure() has to run before startWebStore(), which falls back to
 * the SD directory remembered in mSdDir. When the SD card is temporary, SIGINT and SIGTERM are
 * routed through a pipe into the event loop, so that destructors still run.
 */
#include "PlcSimDefSetup.h"

#include "PlcSimAnimator.h"
#include "PlcSimEngine.h"
#include "PlcSimWebStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How the default changing states move.
constexpr double WaveAmplitude = 2.0;
constexpr int WavePeriodMs = 120000;
constexpr int TogglePeriodMs = 10000;
// Bounds the memory that readAll() can take for the values file, 1 MiB.
constexpr qint64 MaxValuesFileSize = 1024 * 1024;

QString opt(const char* name)
{
    return QString::fromLatin1(name);
}

// Element 0 is the read end watched by the event loop, element 1 the write end used by the signal
// handler. A negative read end means that the pipe has not been created yet.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so no Qt
// function may be called here. A failed write on a full pipe loses nothing, because the bytes
// already waiting wake the loop.
void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so that the temporary SD card is
// removed on the way out.
void quitEventLoopOnSignals()
{
    // Installs at most once and needs the application object as parent of the notifier. If the
    // pipe cannot be made, the signals keep their former handling.
    if (gSignalPipe[0] >= 0 || !QCoreApplication::instance() || ::pipe(gSignalPipe) != 0)
        return;
    ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
    // A signal that arrives before the event loop runs leaves its byte in the pipe, so the
    // notifier fires as soon as the loop starts.
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        // The byte has to be taken out, because the notifier keeps firing while the pipe is
        // readable.
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // The handlers go in last, since onQuitSignal() writes to a pipe that must exist by then.
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

PlcSimDefSetup::PlcSimDefSetup() = default;
// Defined here, where the types held by the unique_ptr members are complete. Members die in
// reverse order of declaration: web store, animator, temporary directory, then the layout, which
// the animator points to.
PlcSimDefSetup::~PlcSimDefSetup() = default;

void PlcSimDefSetup::addOptions(QCommandLineParser& p)
{
    p.addOptions({
        {opt("deffile"), opt("Lay the controller out from this definition file (XML or .def)."), opt("file")},
        {opt("name"), opt("Value of the name parameter."), opt("text")},
        {opt("serial"), opt("Value of the serial-number parameter."), opt("text")},
        {opt("password-user"), opt("The user password."), opt("text")},
        {opt("password-service"), opt("The service password."), opt("text")},
        {opt("password-master"), opt("The master-service password."), opt("text")},
        {opt("password-factory"), opt("The factory password."), opt("text")},
        {opt("values"), opt("Initial values, NAME=VALUE lines."), opt("file")},
        {opt("set"), opt("An initial value (repeatable)."), opt("name=value")},
        {opt("vary"), opt("A state that drifts slowly (repeatable)."), opt("name")},
        {opt("toggle"), opt("A BOOL state that switches every 10 s (repeatable)."), opt("name")},
        {opt("static"), opt("No changing states.")},
        {opt("vary-all"), opt("Every numeric state drifts and every BOOL state toggles.")},
        {opt("tick-ms"), opt("How often changing states change, in ms (default 1000, at least 10)."), opt("ms")},
        {opt("web-port"), opt("Serve the web store of definition files on this TCP port."), opt("port")},
        {opt("web-store"), opt("Root directory of the web store (<type>/<file>.def)."), opt("dir")},
        {opt("update-version"),
         opt("The web store also serves the program update: /KelmarisUpdate/KelmarisVer.txt holding this "
             "version and a stand-in installer /KelmarisUpdate/Kelmaris.msi.<cs|en|de>."),
         opt("version")},
    });
}

// Later steps overwrite earlier ones, so their order decides which option wins when two address
// the same memory.
bool PlcSimDefSetup::configure(const QCommandLineParser& p, PlcSimEngine& engine, QString* error)
{
    if (!p.isSet(opt("deffile"))) {
        // These options are resolved through the layout, so without a file they are refused
        // instead of being silently ignored.
        for (const char* needsFile : {"name", "serial", "values", "set", "vary", "toggle", "vary-all", "tick-ms",
                                      "password-user",
                                      "password-service", "password-master", "password-factory"}) {
            if (p.isSet(opt(needsFile))) {
                *error = QStringLiteral("--%1 needs --deffile").arg(opt(needsFile));
                return false;
            }
        }
        // Kept even without a definition file, so that startWebStore() can serve the DefFiles
        // directory of a given SD card.
        mSdDir = engine.sdCardDir();
        return true;
    }
    if (!mLayout.loadFile(p.value(opt("deffile")), error))
        return false;
    // One of the two options is enough to skip the step, because applyIdentification() sets type
    // and version together and would overwrite the given one. addOptions() does not define them,
    // so the caller's parser has to.
    if (!p.isSet(opt("device-type")) && !p.isSet(opt("sw-version")) && !mLayout.applyIdentification(engine, error))
        return false;
    mSummary << QStringLiteral("device type %1, software %2, %3 structures")
                    .arg(mLayout.deviceType(), mLayout.softwareVersion())
                    .arg(mLayout.structures().size());

    // Initial values: the values file, then --set, then the identity options.
    QList<QPair<QString, QString>> values;
    if (p.isSet(opt("values"))) {
        QFile file(p.value(opt("values")));
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxValuesFileSize) {
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
            return false;
        }
        if (!PlcSimDefLayout::parseValues(file.readAll(), &values, error))
            return false;
    }
    for (const QString& spec : p.values(opt("set"))) {
        const int eq = spec.indexOf(QLatin1Char('='));
        // Refuses both a missing "=" (-1) and an empty name (0). Only the first "=" separates:
        // "A=B=C" gives the name "A" and the value "B=C", and "A=" gives an empty value.
        if (eq <= 0) {
            *error = QStringLiteral("bad --set (NAME=VALUE): %1").arg(spec);
            return false;
        }
        values.append({spec.left(eq), spec.mid(eq + 1)});
    }
    if (!mLayout.applyValues(engine, values, error))
        return false;
    // Pairs each option with the "content" mark of its structure, so the options work whatever
    // name the file gives the parameter. They are written after the values list and therefore win
    // over a --values or --set entry for the same item.
    const QList<QPair<const char*, const char*>> identity = {
        {"name", "ContentName"},
        {"serial", "ContentSerialNumber"},
        {"password-user", "ContentPasswordUser"},
        {"password-service", "ContentPasswordService"},
        {"password-master", "ContentPasswordMasterService"},
        {"password-factory", "ContentPasswordFactory"},
    };
    for (const auto& id : identity) {
        if (p.isSet(opt(id.first)) && !mLayout.setContentValue(engine, opt(id.second), p.value(opt(id.first)), error))
            return false;
    }

    // The file on the SD card.
    mSdDir = engine.sdCardDir();
    // A directory the engine already has is used as it is and is not removed afterwards. Only the
    // temporary one needs the signal handling, as the default action of SIGINT would end the
    // process without running the destructor that deletes it.
    if (mSdDir.isEmpty()) {
        mTempSd = std::make_unique<QTemporaryDir>();
        if (!mTempSd->isValid()) {
            *error = QStringLiteral("cannot create a temporary SD-card directory");
            return false;
        }
        mSdDir = mTempSd->path();
        engine.setSdCardDir(mSdDir);
        quitEventLoopOnSignals();
    }
    if (!mLayout.installOnSdCard(mSdDir, error))
        return false;
    mSummary << QStringLiteral("SD card %1 holds //DefFiles/%2/%3.def")
                    .arg(mSdDir, mLayout.deviceType(), mLayout.fileName());

    // States that change.
    mAnimator = std::make_unique<PlcSimAnimator>(&engine, &mLayout);
    // With --static the animator exists but gets no states and is not started.
    if (!p.isSet(opt("static"))) {
        QStringList vary = p.values(opt("vary"));
        QStringList toggle = p.values(opt("toggle"));
        if (p.isSet(opt("vary-all"))) {
            for (const PlcSimDefLayout::Structure& s : mLayout.structures()) {
                // States named explicitly keep the movement chosen for them, so "--vary-all
                // --toggle X" does not add X a second time.
                if (!s.type.startsWith(QLatin1String("TS_")) || vary.contains(s.name) || toggle.contains(s.name))
                    continue;
                double now = 0;
                // Receives the message for states that have no single number, such as strings.
                // They are left out without failing the set-up.
                QString notNumeric;
                if (s.type == QLatin1String("TS_BOOL"))
                    toggle << s.name;
                else if (mLayout.numberValue(engine, s.name, &now, &notNumeric))
                    vary << s.name;
            }
        }
        // The defaults apply only when nothing was picked; a single --vary or --toggle replaces
        // both of them. A file without a matching type simply contributes no state.
        if (vary.isEmpty() && toggle.isEmpty()) {
            if (const auto* s = mLayout.firstOfType(QStringLiteral("TS_REAL")))
                vary << s->name;
            if (const auto* s = mLayout.firstOfType(QStringLiteral("TS_BOOL")))
                toggle << s->name;
        }
        for (const QString& name : vary) {
            if (!mAnimator->addWave(name, WaveAmplitude, WavePeriodMs, error))
                return false;
        }
        for (const QString& name : toggle) {
            if (!mAnimator->addToggle(name, TogglePeriodMs, error))
                return false;
        }
        int tickMs = 1000;
        if (p.isSet(opt("tick-ms"))) {
            // Text that is not a number clears ok; zero and negative intervals are refused
            // separately.
            bool ok = false;
            tickMs = p.value(opt("tick-ms")).toInt(&ok);
            if (!ok || tickMs <= 0) {
                *error = QStringLiteral("bad --tick-ms: %1").arg(p.value(opt("tick-ms")));
                return false;
            }
        }
        // Started only after the states are registered, and not at all when there are none, as in
        // a file without TS_REAL and TS_BOOL structures.
        if (mAnimator->count() > 0) {
            mAnimator->start(tickMs);
            mSummary << QStringLiteral("changing states: %1").arg((vary + toggle).join(QStringLiteral(", ")));
        }
    }
    return true;
}

bool PlcSimDefSetup::startWebStore(const QCommandLineParser& p, QString* error)
{
    if (!p.isSet(opt("web-port")))
        return true;
    bool ok = false;
    // toUInt() already refuses negative numbers, and the range check keeps the later cast to
    // quint16 from wrapping: 65537 would become port 1. Port 0 passes and leaves the choice to the
    // system.
    const uint port = p.value(opt("web-port")).toUInt(&ok);
    if (!ok || port > 0xFFFF) {
        *error = QStringLiteral("bad --web-port: %1").arg(p.value(opt("web-port")));
        return false;
    }
    QString root = p.value(opt("web-store"));
    // An explicit --web-store wins. Otherwise the store shares the SD card's files, so the
    // definition file installed by configure() can be fetched from it at once.
    if (root.isEmpty() && !mSdDir.isEmpty())
        root = mSdDir + QStringLiteral("/DefFiles");
    if (root.isEmpty()) {
        *error = QStringLiteral("--web-port needs --web-store, --sdcard or --deffile");
        return false;
    }
    mWeb = std::make_unique<PlcSimWebStore>();
    mWeb->setRootDir(root);
    // Bound to the loopback address, so the store can be reached from this machine only.
    if (!mWeb->listen(QHostAddress::LocalHost, quint16(port))) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(mWeb->errorString());
        return false;
    }
    if (p.isSet(opt("update-version")))
        mWeb->setUpdateVersion(p.value(opt("update-version")));
    mSummary << QStringLiteral("web store %1 serves %2").arg(mWeb->baseUrl(), root);
    return true;
}
