// PLC: connecting, identification, password, the updater thread and the clock.

#include "EpsNetBytes.h"
#include "PLC.h"

#include "EventLoopPacer.h"
#include "EventLoopWait.h"
#include "PLCDefFile.h"
#include "PLCDefFileReader.h"
#include "PLCParamStateList.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PLCUpdater.h"
#include "SEHThread.h"
#include "TEpsNetManager.h"
#include "TecoRouteComm.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// Name of the program's worker threads, as crash reports show it.
const char* const kThreadName = "Kelmaris";

constexpr int IdentRegister = 3;
constexpr int IdentSize = 13;
constexpr int ClockRegister = 2;
constexpr int ClockOffset = 5;
constexpr int ClockSize = 8;
constexpr int FirstLoadTimeoutMs = 30000;
constexpr int RelayTimeoutMs = 10000;
constexpr int ClockTickMs = 1000;
// Reading a large definition file lets the window repaint at least this often.
constexpr int ParseTurnMs = 20;
// While the clock is unknown it is asked for again, at most this often.
constexpr qint64 ClockRetryMs = 10000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digit, digit, ".", digit, digit, ".", digit, digit.
bool isVersionText(const QByteArray& text)
{
    if (text.size() != 8)
        return false;
    for (int i = 0; i < 8; ++i) {
        const bool ok = (i == 2 || i == 5) ? text.at(i) == '.' : isDigit(text.at(i));
        if (!ok)
            return false;
    }
    return true;
}

Enums::ContentTypes passwordContent(Enums::Authorizations authorization, bool* found)
{
    *found = true;
    switch (authorization) {
    case Enums::aut_User:
        return Enums::ContentPasswordUser;
    case Enums::aut_Service:
        return Enums::ContentPasswordService;
    case Enums::aut_MasterService:
        return Enums::ContentPasswordMasterService;
    case Enums::aut_Factory:
        return Enums::ContentPasswordFactory;
    default:
        *found = false;
        return Enums::ContentNone;
    }
}

// The hour of a local date-time, for noticing that a full hour was passed.
QDateTime hourOf(const QDateTime& time)
{
    return QDateTime(time.date(), QTime(time.time().hour(), 0), time.timeSpec());
}

} // namespace

// ---- source address -------------------------------------------------------------

quint8 PLC::nextSourceAddress()
{
    static std::atomic<int> counter{0};
    int current = counter.load();
    int next;
    do {
        next = current % 255 + 1;
    } while (!counter.compare_exchange_weak(current, next));
    return quint8(next);
}

// ---- updater thread ---------------------------------------------------------------

void PLC::startUpdater()
{
    stopUpdater();
    m_updaterThread = new SEHThread(kThreadName, this);
    auto* updater = new PLCUpdater(this);
    m_updaterThread->start(QThread::LowPriority);
    updater->moveToThread(m_updaterThread);
    connect(this, &PLC::readOrWriteRequestReady, updater, &PLCUpdater::synchronizeStructureValue,
            Qt::QueuedConnection);
    QMutexLocker locker(&m_readQueueMutex);
    m_updater = updater;
}

void PLC::stopUpdater()
{
    PLCUpdater* updater = nullptr;
    {
        QMutexLocker locker(&m_readQueueMutex);
        updater = m_updater;
    }
    if (updater) {
        disconnect(this, &PLC::readOrWriteRequestReady, updater, nullptr);
        // Deleted inside its thread, after the step it may be running; until
        // then structures that go away still leave its batch.
        if (m_updaterThread && m_updaterThread->isRunning()) {
            QMetaObject::invokeMethod(updater, "destroy", Qt::BlockingQueuedConnection);
        } else {
            forgetUpdater(updater);
            delete updater;
        }
    }
    if (m_updaterThread) {
        m_updaterThread->quit();
        m_updaterThread->wait();
        delete m_updaterThread;
        m_updaterThread = nullptr;
    }
}

void PLC::forgetUpdater(PLCUpdater* updater)
{
    QMutexLocker locker(&m_readQueueMutex);
    if (m_updater == updater)
        m_updater = nullptr;
}

// ---- connecting -------------------------------------------------------------------

// Everything the connect waits for (the controller's answers, the definition
// file, the first values) is waited for serving events without user input,
// so the window keeps painting and its busy bar moving; between the steps the
// events waiting are served the same way. A shutdown ends each of these waits
// at once, and the connect with it.
bool PLC::connectPLC(Enums::Authorizations authorization, QString password, const QString& ip, ushort port,
                     int timeoutMs)
{
    const QPointer<PLC> self(this);
    const bool connected = connectSteps(authorization, password, ip, port, timeoutMs);
    if (!connected && self && EventLoopWait::shutdownRequested())
        logger()->info(QStringLiteral("Connecting to the PLC was ended by the shutdown."));
    return connected;
}

bool PLC::connectSteps(Enums::Authorizations authorization, const QString& password, const QString& ip,
                       ushort port, int timeoutMs)
{
    const QPointer<PLC> self(this);
    // Serves the events waiting now; false when they deleted this object.
    auto serve = [&self] {
        EventLoopWait::serveWaiting();
        return !self.isNull();
    };

    // 1. The communication manager.
    if (!serve())
        return false;
    if (!m_route) {
        clear();
        setConnType(Enums::ConnectionUDP);
        setIp(ip);
        setPort(port);
        setManager(new TEpsNetManager(ip, port, nextSourceAddress(), 0, timeoutMs));
    } else {
        setManager(new TEpsNetManager(m_route, nextSourceAddress(), 0, timeoutMs));
    }

    // 2. and 3. The lists and the updater thread.
    if (!serve())
        return false;
    createLists();
    startUpdater();

    // 4. CONNECT, at most twice.
    if (!serve())
        return false;
    bool connected = false;
    for (int attempt = 0; attempt < 2 && !connected; ++attempt) {
        TEpsNetAnswerData answer;
        if (!exchangeServingEvents(
                [](TEpsNetManager* manager, TEpsNetAnswerData* a) { manager->connectPLC(a); }, &answer))
            return false;
        connected = answer.errorCode == TEpsNetAnswerData::CONNECT_OK;
    }
    if (!connected) {
        clear();
        setLastError(2);
        return false;
    }

    // 5. to 9. Identification.
    setIsOnline(true);
    if (!identify())
        return false;

    // 10. to 12. The definition file.
    if (!serve())
        return false;
    QByteArray data;
    QString fileName;
    const bool found = loadDefFileOnThread(&data, &fileName);
    if (!self)
        return false;
    if (!found || !parseDefFilePaced(data, fileName)) {
        if (!self)
            return false;
        // A shutdown ended the search or the reading: no missing file.
        const bool shutdown = EventLoopWait::shutdownRequested();
        if (!shutdown)
            logger()->error(QStringLiteral("The definition file is inaccessible. (PLC version: %1)"), m_softwareVersion);
        clear();
        setLastError(shutdown ? 2 : 1);
        return false;
    }

    // 13. Name and serial number follow their parameters.
    if (!serve())
        return false;
    bool nameWired = false;
    bool serialWired = false;
    const QList<PLCStructure*> all = structures();
    for (PLCStructure* structure : all) {
        if (nameWired && serialWired)
            break;
        const char* slot = nullptr;
        if (!serialWired && structure->contentType() == Enums::ContentSerialNumber) {
            slot = SLOT(onParamSerialNumberValueChanged(QVariant));
            serialWired = true;
        } else if (!nameWired && structure->contentType() == Enums::ContentName) {
            slot = SLOT(onParamNameValueChanged(QVariant));
            nameWired = true;
        }
        if (slot && !connect(structure, SIGNAL(valueChanged(QVariant)), this, slot)) {
            // Neither a state nor a parameter: the file is unusable here.
            setLastError(1);
            return false;
        }
    }

    // 14. and 15. The password of the level.
    if (!serve())
        return false;
    bool loadFailed = false;
    const bool passwordOk = checkPassword(authorization, password, &loadFailed);
    if (!self)
        return false;
    if (!passwordOk) {
        clear();
        if (loadFailed) {
            setLastError(2);
        } else {
            logger()->debug(QStringLiteral("Wrong password."));
            setLastError(3);
        }
        return false;
    }
    setPassword(password);
    setAuthorization(authorization);

    // 16. Name and serial number. Failures here leave the connection up.
    if (!serve())
        return false;
    PLCStrParam* nameParam = paramByContent(Enums::ContentName);
    PLCStrParam* serialParam = paramByContent(Enums::ContentSerialNumber);
    if (!nameParam || !serialParam) {
        setLastError(1);
        return false;
    }
    const QPointer<PLCStrParam> nameGuard(nameParam);
    const QPointer<PLCStrParam> serialGuard(serialParam);
    const bool loaded = serialParam->waitForInitialLoading(FirstLoadTimeoutMs) && serialGuard && nameGuard
                        && nameParam->waitForInitialLoading(FirstLoadTimeoutMs);
    if (!self)
        return false;
    if (!loaded || !nameGuard || !serialGuard) {
        setLastError(2);
        return false;
    }
    const QString nameText = nameParam->value().toString();
    const QString serialText = serialParam->value().toString();
    if (nameText.isEmpty()) {
        setLastError(5);
        return false;
    }
    if (serialText.isEmpty()) {
        setLastError(4);
        return false;
    }
    setName(nameText);
    setSerialNumber(serialText);

    // 17. The clock.
    if (!serve())
        return false;
    startRealTime();
    if (!self)
        return false;
    // A shutdown during the clock's read has aborted the connection.
    if (EventLoopWait::shutdownRequested()) {
        setLastError(2);
        return false;
    }
    emit isInitChanged(isInit());
    return true;
}

bool PLC::identify()
{
    const QPointer<PLC> self(this);
    EventLoopWait::serveWaiting();
    if (!self)
        return false;
    TEpsNetAnswerData answer;
    if (!exchangeServingEvents(
            [](TEpsNetManager* manager, TEpsNetAnswerData* a) {
                manager->readN(uchar(IdentRegister), 0, IdentSize, a);
            },
            &answer))
        return false;
    EventLoopWait::serveWaiting();
    if (!self)
        return false;
    if (answer.errorCode != TEpsNetAnswerData::DATA_OK) {
        clear();
        setLastError(2);
        return false;
    }
    const QByteArray record = epsNetBytes(answer.data);
    auto refuse = [this](const char* why) {
        logger()->debug(QString::fromLatin1(why));
        clear();
        setLastError(1);
        return false;
    };
    if (record.size() < IdentSize)
        return refuse("The PLC does not return 13 bytes as was expected.");
    if (record.at(0) != 0)
        return refuse("The PLC signature (00?\?\?\?) doesn't match.");

    const quint16 type = quint16(uchar(record.at(1)) | (uchar(record.at(2)) << 8));
    setDeviceType(QStringLiteral("%1").arg(type, 4, 16, QLatin1Char('0')).toUpper());

    // The version text runs from byte 3 to the first zero byte; it must be
    // exactly the eight checked characters (it names the definition file).
    QByteArray version = record.mid(3);
    const int end = version.indexOf('\0');
    if (end >= 0)
        version.truncate(end);
    if (!isVersionText(record.mid(3, 8)) || !isVersionText(version))
        return refuse("The PLC version format is incorrect.");
    m_softwareVersion = QString::fromLatin1(version);
    emit softwareVersionChanged(m_softwareVersion);
    return true;
}

bool PLC::exchangeServingEvents(const std::function<void(TEpsNetManager*, TEpsNetAnswerData*)>& command,
                                TEpsNetAnswerData* answer)
{
    TEpsNetManager* const manager = m_manager;
    if (!manager) {
        // Gone with a disconnect served meanwhile.
        answer->errorCode = TEpsNetAnswerData::ERR_ABORT;
        return true;
    }
    std::atomic<int>* const inside = &m_servedExchanges;
    inside->fetch_add(1);
    const QPointer<PLC> self(this);
    EventLoopWait::runElsewhere(
        [manager, &command, answer, inside] {
            command(manager, answer);
            // The last touch of this object: once the count is down, the
            // manager (and this object) may go.
            inside->fetch_sub(1);
        },
        [this, self, manager] {
            // The program is closing: the command ends at once (and every
            // later one of this connection), its caller sees ERR_ABORT.
            if (self && m_manager == manager)
                manager->abort();
        });
    return !self.isNull();
}

void PLC::waitForServedExchanges()
{
    // Called after the manager's abort: a command ends within one look of its
    // wait for the answer.
    while (m_servedExchanges.load() > 0)
        QThread::msleep(1);
}

bool PLC::loadDefFileOnThread(QByteArray* data, QString* fileName)
{
    auto* thread = new SEHThread(kThreadName);
    PLCDefFile defFile(this);
    defFile.moveToThread(thread);
    thread->start(QThread::InheritPriority);
    std::atomic<bool> finished{false};
    connect(&defFile, &PLCDefFile::finished, &defFile, [&finished] { finished.store(true); }, Qt::DirectConnection);
    QMetaObject::invokeMethod(&defFile, "loadDefFile", Qt::QueuedConnection);
    // The search reads the controller's SD card through the manager and may
    // ask the web store; a shutdown aborts the manager's reads (the web
    // store's wait ends on it by itself), and the search then ends at once.
    const QPointer<PLC> self(this);
    TEpsNetManager* const manager = m_manager;
    EventLoopWait::untilDone([&finished] { return finished.load(); },
                             [this, self, manager] {
                                 if (self && manager && m_manager == manager)
                                     manager->abort();
                             });
    thread->quit();
    thread->wait();
    delete thread;
    *data = defFile.data();
    *fileName = defFile.fileName();
    return defFile.result();
}

bool PLC::parseDefFile(const QByteArray& data, const QString& fileName)
{
    PLCDefFileReader reader(this);
    return reader.read(data, fileName);
}

bool PLC::parseDefFilePaced(const QByteArray& data, const QString& fileName)
{
    // Thousands of structures take a second or more to build; the rest of the
    // connect turns the event loop between its steps, the parse as it goes.
    // User input stays excluded, as while the file was searched for.
    EventLoopPacer pacer(ParseTurnMs);
    PLCDefFileReader reader(this);
    reader.setPacer(&pacer);
    return reader.read(data, fileName);
}

bool PLC::connectPLCByTecoRoute(const QString& url, const QString& user, const QString& userPassword,
                                const QString& plcName, Enums::Authorizations authorization,
                                const QString& password)
{
    clear();
    setConnType(Enums::ConnectionTecoRoute);
    setUrl(url);
    setUser(user);
    setUserPassword(userPassword);
    auto* route = new TecoRouteComm(url, user, userPassword, plcName, password);
    setRoute(route);
    route->setId(1);
    route->init();
    // The connection dialog has tried this log-in before; a failed one shows
    // as CONNECT without answer.
    route->routeConnect();
    return connectPLC(authorization, password, QString(), 0, RelayTimeoutMs);
}

bool PLC::openOffline(const QString& deviceType, const QString& softwareVersion)
{
    createLists();
    setDeviceType(deviceType);
    setSoftwareVersion(softwareVersion);
    if (!loadDefFile()) {
        setLastError(1);
        return false;
    }
    return true;
}

bool PLC::checkPassword(Enums::Authorizations authorization, const QString& password)
{
    bool loadFailed = false;
    const bool ok = checkPassword(authorization, password, &loadFailed);
    if (loadFailed)
        setLastError(2);
    return ok;
}

bool PLC::checkPassword(Enums::Authorizations authorization, const QString& password, bool* loadFailed)
{
    *loadFailed = false;
    bool hasContent = false;
    const Enums::ContentTypes content = passwordContent(authorization, &hasContent);
    if (!hasContent)
        return true;
    const QString name = m_structureNamesByContent.value(content);
    if (name.isEmpty())
        return true;
    PLCStrParam* param = paramByName(name);
    if (!param) {
        logger()->debug(QStringLiteral("The parametr \"%1\" is not defined."), name);
        return false;
    }
    // A password that never loaded reads "" and would let an empty one pass.
    if (isOnline() && !param->waitForInitialLoading(FirstLoadTimeoutMs)) {
        *loadFailed = true;
        return false;
    }
    return param->value().toString() == password;
}

bool PLC::login(Enums::Authorizations authorization, const QString& password)
{
    if (m_softwareVersion.isEmpty()) {
        setLastError(1);
        return false;
    }
    bool loadFailed = false;
    if (!checkPassword(authorization, password, &loadFailed)) {
        setLastError(loadFailed ? 2 : 3);
        return false;
    }
    setPassword(password);
    setAuthorization(authorization);
    return true;
}

// ---- clock --------------------------------------------------------------------------

void PLC::startRealTime()
{
    if (m_manager)
        connect(m_manager, &TEpsNetManager::answerReady, this, &PLC::onRealTimeFromPLCRead, Qt::UniqueConnection);
    readRealTimeFromPLC();
    connect(m_realTimeTimer, &QTimer::timeout, this, &PLC::onRealTimeTimerTimeout, Qt::UniqueConnection);
    m_realTimeTimer->start(ClockTickMs);
}

void PLC::readRealTimeFromPLC()
{
    if (!m_manager)
        return;
    m_lastClockAttempt = QDateTime::currentDateTime();
    TEpsNetAnswerData answer;
    // A silent controller keeps the answer for its whole time-out: the
    // window goes on painting meanwhile.
    if (!exchangeServingEvents(
            [](TEpsNetManager* manager, TEpsNetAnswerData* a) {
                manager->readN(uchar(ClockRegister), ushort(ClockOffset), ClockSize, a);
            },
            &answer))
        return;
    onRealTimeFromPLCRead(answer);
}

void PLC::onRealTimeFromPLCRead(TEpsNetAnswerData answer)
{
    if (answer.errorCode != TEpsNetAnswerData::DATA_OK || answer.data.size() < ClockSize)
        return;
    auto b = [&answer](int i) { return int(qint8(answer.data.at(i))); };
    const QDate date(2000 + b(7), b(6), b(5));
    const QTime time(b(3), b(2), b(1), b(0) * 10);
    const QDateTime clock(date, time, Qt::LocalTime);
    if (!clock.isValid()) {
        logger()->debug(QStringLiteral("The PLC clock record is not a valid date and time."));
        return;
    }
    setRealTime(clock);
    m_lastClockUpdate = QDateTime::currentDateTime();
}

void PLC::onRealTimeTimerTimeout()
{
    // Offline there is no manager to ask, and nothing to follow.
    if (!isOnline() || !m_manager)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    if (!m_realTime.isValid() || !m_lastClockUpdate.isValid()) {
        if (!m_lastClockAttempt.isValid() || m_lastClockAttempt.msecsTo(now) >= ClockRetryMs)
            readRealTimeFromPLC();
        return;
    }
    const QDateTime previous = m_realTime;
    setRealTime(m_realTime.addMSecs(m_lastClockUpdate.msecsTo(now)));
    m_lastClockUpdate = now;
    // Read again at every full hour of the controller's own time, also when
    // a late tick stepped over it.
    if (hourOf(m_realTime) != hourOf(previous))
        readRealTimeFromPLC();
}
