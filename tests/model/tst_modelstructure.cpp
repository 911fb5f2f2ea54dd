// Structures: the value store and its write-pending rule, the record walks with
// their bounds checks, the update-period registry and timer, deep copy, the
// factory, and the parameter and state list.

#include "ModelTestSupport.h"

#include "PLC.h"
#include "PLCEnumItem.h"
#include "PLCParamStateList.h"
#include "PLCStrParam.h"
#include "PLCStrState.h"
#include "PLCStructure.h"
#include "PLCStructureItem.h"
#include "PLCUpdateScheduler.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <limits>
#include <memory>

using namespace ModelTest;

namespace {

// Must match the logged text word for word, because the tests below count its occurrences. %1
// takes the name of the record that the message is about.
const QString kWrongAddress = QStringLiteral("Wrong address of the structure \"%1\" item");

// A controller with one record "S" of 4 bytes: INT "A" at 0 and INT "B" at 2.
struct Fixture {
    // The controller goes on-line before the record exists, so writes and period registrations are
    // queued from the start. With false the same record sits on an off-line controller, where
    // requests are refused.
    explicit Fixture(bool online = true)
    {
        if (online)
            plc.setIsOnline(true);
        s.reset(makeStructure(&plc, Enums::TStatistic, QStringLiteral("S"), 4));
        addField(&plc, s.get(), QStringLiteral("A"), Enums::INT, 0, 2);
        addField(&plc, s.get(), QStringLiteral("B"), Enums::INT, 2, 2);
    }
    ~Fixture() { s.reset(); }

    // Declared before s, because a structure leaves the controller's request queues when it is
    // destroyed and so must go first.
    PLC plc;
    std::unique_ptr<PLCStructure> s;
};

// Feeds an item one title in one language. The reader has to stand on the TITLE start element
// before readText() gets it. The text goes into the XML unescaped, so it must not contain
// characters such as < or &.
void readTitle(PLCItem* item, const QString& lang, const QString& text)
{
    QXmlStreamReader reader(QStringLiteral("<TITLE lang=\"%1\">%2</TITLE>").arg(lang, text));
    reader.readNextStartElement();
    item->readText(reader);
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and a slot ending in _data
// supplies the rows for the slot of the same name. Each test builds its own controller, so none
// depends on what an earlier one left behind.
class TestModelStructure : public QObject
{
    Q_OBJECT

private slots:
    void writePendingRules();
    void writeWhileOffline();
    void setDataDuringPendingWrite();
    void fieldTraces();
    void periodSignalSequence();
    void periodTimerQueuesNextRead();
    void periodsOfManyStructuresOnOneTimer();
    void outOfRangeFieldsSkipped();
    void nestedFieldsBoundsChecked();
    void fewerBytesThanSize();
    void imageStartsFromControllerBytes();
    void deepCopy();
    void setAddressMovesNested();
    void visibleToUser_data();
    void visibleToUser();
    void isPassword();
    void factory_data();
    void factory();
    void waitForInitialLoading();
    void waitForInitialLoadingEndsEarly_data();
    void waitForInitialLoadingEndsEarly();
    void destroyedWhileQueued();
    void enumTexts();
    void duplicates();
    void paramStateList();
};

void TestModelStructure::writePendingRules()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    const QDateTime before = QDateTime::currentDateTime();
    bool changed = false;

    // The third argument asks for a write to the controller, the fourth reports whether the stored
    // value changed. A fifth argument of true, used further down, marks the value as coming from
    // the controller.
    s->setItemValue(QStringLiteral("A"), 5, true, &changed);
    QVERIFY(changed);
    QVERIFY(s->writePending());
    QCOMPARE(f.plc.writeRequests(), QList<PLCStructure*>{s});
    QCOMPARE(f.plc.writeRequestCount(), 1);
    const QDateTime written = s->lastUpdate();
    // Not strictly later: both times may fall into the same millisecond.
    QVERIFY(written.isValid() && written >= before);

    // The same value again: nothing changes, nothing is queued.
    s->setItemValue(QStringLiteral("A"), 5, true, &changed);
    // The flag was true from the first call, so this also proves that the call resets it when
    // nothing changes.
    QVERIFY(!changed);
    QCOMPARE(f.plc.writeRequestCount(), 1);
    QCOMPARE(s->lastUpdate(), written);

    // A value from the controller does not overwrite the pending write.
    s->setItemValue(QStringLiteral("A"), 7, false, &changed, true);
    QVERIFY(!changed);
    QCOMPARE(s->itemValue(QStringLiteral("A")), QVariant(5));

    // An unknown field stores, queues and reports nothing.
    s->setItemValue(QStringLiteral("Z"), 1, true, &changed);
    QVERIFY(!changed);
    QCOMPARE(s->itemValue(QStringLiteral("Z")), QVariant());

    // A second write before the updater ran stands in the queue twice.
    s->setItemValue(QStringLiteral("A"), 6, true, &changed);
    // The queue does not merge requests for the same structure: one entry comes from the value 5
    // and one from the value 6.
    QCOMPARE(f.plc.writeRequests(), (QList<PLCStructure*>{s, s}));

    // Once written, values from the controller are taken again.
    s->setWritePending(false);
    s->setItemValue(QStringLiteral("A"), 7, false, &changed, true);
    QVERIFY(changed);
    QCOMPARE(s->itemValue(QStringLiteral("A")), QVariant(7));
    // Still the two entries from the writes of 5 and 6: taking over the controller's 7 asks for no
    // write.
    QCOMPARE(f.plc.writeRequestCount(), 2);
}

// Off-line, a write is stored and marked pending but not queued. addWriteRequest() returns false
// then, and accepts the same structure once the controller is on-line.
void TestModelStructure::writeWhileOffline()
{
    Fixture f(false);
    bool changed = false;
    f.s->setItemValue(QStringLiteral("A"), 5, true, &changed);
    QVERIFY(changed);
    QVERIFY(f.s->writePending());
    QCOMPARE(f.plc.writeRequestCount(), 0);
    QVERIFY(!f.plc.addWriteRequest(f.s.get()));
    f.plc.setIsOnline(true);
    QVERIFY(f.plc.addWriteRequest(f.s.get()));
}

void TestModelStructure::setDataDuringPendingWrite()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    s->setItemValue(QStringLiteral("A"), 5);
    // Moved a minute back so that the later comparison can be strict without depending on the
    // resolution of the clock.
    s->setLastUpdate(QDateTime::currentDateTime().addSecs(-60));
    const QDateTime old = s->lastUpdate();

    // Little-endian INTs: 01 00 is 1 for "A" and 02 00 is 2 for "B".
    const QByteArray bytes = QByteArray::fromHex("01000200");
    s->setData(bytes, true);
    QCOMPARE(s->itemValue(QStringLiteral("A")), QVariant(5));
    // The pending write holds back the whole record, not just the written field: "B" was never set
    // and stays an invalid QVariant. The raw bytes and the time of the update are taken over all
    // the same.
    QCOMPARE(s->itemValue(QStringLiteral("B")), QVariant());
    QCOMPARE(s->initialData(), bytes);
    QVERIFY(s->lastUpdate() > old);

    // The held-back bytes are not decoded later by themselves. They have to arrive again after the
    // flag is cleared.
    s->setWritePending(false);
    s->setData(bytes, true);
    QCOMPARE(s->itemValue(QStringLiteral("A")), QVariant(1));
    QCOMPARE(s->itemValue(QStringLiteral("B")), QVariant(2));
}

void TestModelStructure::fieldTraces()
{
    Fixture f;
    LogCapture log;
    f.s->setData(QByteArray::fromHex("01000200"), true);
    f.s->setData(QByteArray::fromHex("01000200"), true); // unchanged values trace again
    QCOMPARE(log.count(QStringLiteral("from PLC: S A INT 1")), 2);
    QCOMPARE(log.count(QStringLiteral("from PLC: S B INT 2")), 2);
    f.s->setItemValue(QStringLiteral("B"), 9);
    QVERIFY(log.contains(QStringLiteral("to PLC: S B INT 9")));

    // Stored data and offline values make no traces.
    log.clear();
    // The write of "B" left the record pending, which would keep the next bytes from being
    // decoded. Without this line the missing traces would prove nothing about stored data.
    f.s->setWritePending(false);
    f.s->setData(QByteArray::fromHex("03000400"), false);
    // From here on the values differ from the stored ones, 5 and 6 from the controller's side and
    // then 1 as a write, so the silence comes from being off-line and not from unchanged values.
    f.plc.setIsOnline(false);
    f.s->setData(QByteArray::fromHex("05000600"), true);
    f.s->setItemValue(QStringLiteral("A"), 1);
    QCOMPARE(log.messages(), QStringList());
}

// The effective period is the shortest one registered, and the signal comes when that minimum
// changes, not at each registration. Handles count up from 1, and 0 as a period means that none is
// registered.
void TestModelStructure::periodSignalSequence()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    QSignalSpy periods(s, &PLCStructure::updatePeriodChanged);

    QCOMPARE(s->registerUpdatePeriod(500), 1u);
    QCOMPARE(s->updatePriority(), PLCStructure::High);
    QCOMPARE(f.plc.readRequests(PLCStructure::High), QList<PLCStructure*>{s});
    QCOMPARE(s->registerUpdatePeriod(100), 2u);
    QCOMPARE(s->registerUpdatePeriod(100), 3u);
    QCOMPARE(s->updatePeriod(), 100u);
    // Already High: queued once only.
    QCOMPARE(f.plc.readRequests(PLCStructure::High), QList<PLCStructure*>{s});

    // Handle 3 still holds 100 after this, so no signal comes. Dropping 3 brings the period back
    // to 500, the unknown 99 changes nothing, and dropping 1 leaves 0. With the two registrations
    // that changed the minimum this gives 500, 100, 500, 0.
    s->unregisterUpdatePeriod(2);
    s->unregisterUpdatePeriod(3);
    s->unregisterUpdatePeriod(99); // unknown handle
    s->unregisterUpdatePeriod(1);

    QList<uint> seen;
    for (const QList<QVariant>& args : qAsConst(periods))
        seen << args.at(0).toUInt();
    QCOMPARE(seen, (QList<uint>{500, 100, 500, 0}));
    QCOMPARE(s->updatePeriod(), 0u);
    QCOMPARE(s->registerUpdatePeriod(10), 4u); // handles are never reused
}

// A read is asked for a period after the last load, not at a fixed beat. The timer asks at Normal
// priority, whereas the registration itself asks at High.
void TestModelStructure::periodTimerQueuesNextRead()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    s->registerUpdatePeriod(50);
    // What the updater does after a read: back to Idle, then the bytes.
    s->setUpdatePriority(PLCStructure::Idle);
    // The bytes from the controller start the 50 ms period. The priority must be Idle by now, or
    // the change to Normal could not be told from the request made by the registration.
    s->setData(QByteArray::fromHex("01000200"), true);
    QTRY_COMPARE_WITH_TIMEOUT(s->updatePriority(), PLCStructure::Normal, 10000);
    QCOMPARE(f.plc.readRequests(PLCStructure::Normal), QList<PLCStructure*>{s});

    // Without periods the timer stays quiet.
    s->unregisterUpdatePeriod(1);
    // The timer had raised the priority to Normal, so it is put back before checking that it stays
    // Idle.
    s->setUpdatePriority(PLCStructure::Idle);
    s->setData(QByteArray::fromHex("01000200"), true);
    // Four times the former period, enough for a timer still running to show itself.
    QTest::qWait(200);
    QCOMPARE(s->updatePriority(), PLCStructure::Idle);
}

// The controller's structures share one timer: each still asks for its next
// read a period after its last load (less at most a twentieth, the slack of
// Qt's coarse timers), in the order the periods end; a structure withdrawn or
// deleted meanwhile is not asked.
void TestModelStructure::periodsOfManyStructuresOnOneTimer()
{
    PLC plc;
    plc.setIsOnline(true);
    struct Case
    {
        const char* name;
        uint period;
    };
    // The periods are deliberately not in ascending order, so the expected order B, C, A cannot
    // come from the order of creation or of loading. The last two would end between B and C if
    // they were not taken out.
    const Case cases[] = {{"A", 90}, {"B", 30}, {"C", 60}, {"GONE", 45}, {"WITHDRAWN", 40}};
    QStringList asked;
    QHash<QString, qint64> askedAfter;
    QElapsedTimer clock;
    // Declared after the controller and after the variables the lambda below refers to, so the
    // structures are destroyed while those still exist.
    std::vector<std::unique_ptr<PLCStructure>> structures;
    std::vector<uint> handles;
    for (const Case& c : cases) {
        structures.emplace_back(makeStructure(&plc, Enums::TStatistic, QString::fromLatin1(c.name), 2));
        PLCStructure* s = structures.back().get();
        addField(&plc, s, QStringLiteral("A"), Enums::INT, 0, 2);
        handles.push_back(s->registerUpdatePeriod(c.period));
        // Registering has raised the priority to High. It goes back to Idle before the signal is
        // connected, so that this change is not recorded.
        s->setUpdatePriority(PLCStructure::Idle);
        // s is captured by value because the loop variable is gone when the timer fires. Only
        // Normal counts as a request by the timer: the High that follows a withdrawal must not
        // appear in the list.
        connect(s, &PLCStructure::updatePriorityChanged, this, [&, s](PLCStructure::Priorities p) {
            if (p == PLCStructure::Normal) {
                asked << s->name();
                askedAfter.insert(s->name(), clock.elapsed());
            }
        });
    }
    // Started before the first load, so a measured time is never shorter than the time since the
    // structure's own load.
    clock.start();
    for (auto& s : structures)
        s->setData(QByteArray::fromHex("0100"), true); // loaded: the periods start
    QCOMPARE(plc.updateScheduler()->scheduledCount(), 5);
    structures[3].reset();                           // GONE
    structures[4]->unregisterUpdatePeriod(handles[4]); // WITHDRAWN: asked at once, at High
    QCOMPARE(structures[4]->updatePriority(), PLCStructure::High);
    // Both ways out remove the entry at once, not when the period would have ended: 5 less the
    // deleted and the withdrawn structure.
    QCOMPARE(plc.updateScheduler()->scheduledCount(), 3);

    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 3, 10000);
    QCOMPARE(asked, (QStringList{"B", "C", "A"}));
    for (const Case& c : cases) {
        // The deleted and the withdrawn structure have no entry and are passed over. The integer
        // division gives lower limits of 29 ms for 30, 57 ms for 60 and 86 ms for 90.
        if (askedAfter.contains(QLatin1String(c.name)))
            QVERIFY2(askedAfter.value(QLatin1String(c.name)) >= c.period - c.period / 20, c.name);
    }
    // An entry is used up when it fires. The next period needs a new load, and none has come here.
    QCOMPARE(plc.updateScheduler()->scheduledCount(), 0);

    // A new load starts a whole period again; a load before the period
    // ended moves it on. The period is long beside the pause between the
    // loads, so that a slow machine cannot end it in between.
    const uint longPeriod = 1000;
    PLCStructure* b = structures[1].get();
    // The 30 ms registration has to go first, because the shortest period wins and the new 1000 ms
    // would otherwise have no effect.
    b->unregisterUpdatePeriod(handles[1]);
    handles[1] = b->registerUpdatePeriod(longPeriod);
    b->setUpdatePriority(PLCStructure::Idle);
    asked.clear();
    clock.restart();
    b->setData(QByteArray::fromHex("0200"), true);
    QTest::qWait(100);
    QVERIFY(asked.isEmpty());
    b->setData(QByteArray::fromHex("0300"), true);
    const qint64 secondLoad = clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{"B"}, 10000);
    // With the second load at 100 ms the limit is 100 + 1000 - 50 = 1050 ms. A period still
    // counted from the first load would end near 1000 ms and fail here.
    QVERIFY(askedAfter.value(QStringLiteral("B")) >= secondLoad + longPeriod - longPeriod / 20);
    // Catches a second request, which would come if the first load's period had been kept beside
    // the new one.
    QTest::qWait(50);
    QCOMPARE(asked, QStringList{"B"});
}

void TestModelStructure::outOfRangeFieldsSkipped()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    addField(&f.plc, s, QStringLiteral("C"), Enums::INT, 3, 2);  // one byte past the record
    addField(&f.plc, s, QStringLiteral("D"), Enums::INT, -1, 1); // before it
    // A BOOL with size 0: offset plus size is 4 and seems to fit, yet its bit lies in byte 4,
    // outside the record.
    addField(&f.plc, s, QStringLiteral("E"), Enums::BOOL, 4, 0, 0);
    LogCapture log;

    // Five bytes for a record of four. "C" at bytes 3 to 4 would fit the data, so it is the
    // record's size that has to stop it.
    s->setData(QByteArray::fromHex("0100020003"), true);
    QCOMPARE(s->itemValue(QStringLiteral("A")), QVariant(1));
    QCOMPARE(s->itemValue(QStringLiteral("B")), QVariant(2));
    QCOMPARE(s->itemValue(QStringLiteral("C")), QVariant());
    QCOMPARE(s->itemValue(QStringLiteral("D")), QVariant());
    QCOMPARE(s->itemValue(QStringLiteral("E")), QVariant());
    QVERIFY(s->lastUpdate().isValid());
    // One message for each of "C", "D" and "E". The good fields beside them are decoded as usual.
    QCOMPARE(log.count(kWrongAddress.arg(QStringLiteral("S"))), 3);

    log.clear();
    s->setWritePending(false);
    QByteArray image;
    s->toByteArray(image);
    // The image has the record's size, and the three bad fields neither lengthen it nor alter it.
    // Encoding reports them again, once each.
    QCOMPARE(image.toHex(), QByteArray("01000200"));
    QCOMPARE(log.count(kWrongAddress.arg(QStringLiteral("S"))), 3);
}

void TestModelStructure::nestedFieldsBoundsChecked()
{
    PLC plc;
    // The root lies at address 100. A nested record's place in the root's bytes is its own address
    // less the root's, so the one at 102 starts at byte 2.
    std::unique_ptr<PLCStructure> root(makeStructure(&plc, Enums::TStatistic, QStringLiteral("R"), 4, 100));
    addField(&plc, root.get(), QStringLiteral("X"), Enums::USINT, 0, 1);

    // Inside its own record but reaching past the root's image.
    PLCStructure* inner = makeStructure(&plc, Enums::TStatistic, QStringLiteral("N"), 4, 102);
    addField(&plc, inner, QStringLiteral("IN"), Enums::USINT, 1, 1);
    // Bytes 2 to 3 of a 4-byte record are in range there, but in the root they become bytes 4 to
    // 5, past its end.
    addField(&plc, inner, QStringLiteral("OUT"), Enums::UINT, 2, 2);
    QVERIFY(root->addStructure(inner));
    // Starting before the root, and far beyond any 32-bit sum.
    PLCStructure* below = makeStructure(&plc, Enums::TStatistic, QStringLiteral("L"), 4, 98);
    addField(&plc, below, QStringLiteral("V"), Enums::USINT, 0, 1);
    QVERIFY(root->addStructure(below));
    PLCStructure* far = makeStructure(&plc, Enums::TStatistic, QStringLiteral("F"), std::numeric_limits<int>::max(),
                                      std::numeric_limits<int>::max());
    // The place in the root is 2147483647 - 100 + 2147483646, about twice what a 32-bit int holds.
    // The check has to add in a wider type, or the sum wraps round.
    addField(&plc, far, QStringLiteral("W"), Enums::USINT, std::numeric_limits<int>::max() - 1, 1);
    QVERIFY(root->addStructure(far));

    LogCapture log;
    root->setData(QByteArray::fromHex("0a0b0c0d"), false);
    QCOMPARE(root->itemValue(QStringLiteral("X")), QVariant(10u));
    // Byte 2 for the record plus 1 for the field is byte 3 of the root, 0x0d.
    QCOMPARE(inner->itemValue(QStringLiteral("IN")), QVariant(13u));
    QCOMPARE(inner->itemValue(QStringLiteral("OUT")), QVariant());
    QCOMPARE(below->itemValue(QStringLiteral("V")), QVariant());
    QCOMPARE(far->itemValue(QStringLiteral("W")), QVariant());
    // A nested record gets its time of update even when none of its fields could be decoded, as
    // with "L".
    QVERIFY(inner->lastUpdate().isValid() && below->lastUpdate().isValid());
    QVERIFY(log.contains(kWrongAddress.arg(QStringLiteral("N"))));
    QVERIFY(log.contains(kWrongAddress.arg(QStringLiteral("L"))));
    QVERIFY(log.contains(kWrongAddress.arg(QStringLiteral("F"))));

    inner->setItemValue(QStringLiteral("IN"), 0xEEu, false);
    inner->setItemValue(QStringLiteral("OUT"), 0xFFFFu, false);
    below->setItemValue(QStringLiteral("V"), 0xFFu, false);
    log.clear();
    QByteArray image;
    root->toByteArray(image);
    // "IN" replaces byte 3. The bytes 0b and 0c have no valid field over them and come from the
    // loaded data.
    QCOMPARE(image.toHex(), QByteArray("0a0b0cee"));
    // The encode walk names the outermost record.
    QCOMPARE(log.count(kWrongAddress.arg(QStringLiteral("R"))), 3);
}

// A short block is no error for the whole record: the fields it covers completely are decoded and
// the others keep their value, here none at all.
void TestModelStructure::fewerBytesThanSize()
{
    Fixture f;
    f.s->setData(QByteArray::fromHex("0100"), true);
    QCOMPARE(f.s->itemValue(QStringLiteral("A")), QVariant(1));
    QCOMPARE(f.s->itemValue(QStringLiteral("B")), QVariant());
    // More bytes than the record: the rest is kept but not decoded.
    f.s->setData(QByteArray::fromHex("030004000500"), true);
    QCOMPARE(f.s->itemValue(QStringLiteral("B")), QVariant(4));
    QCOMPARE(f.s->initialData().size(), 6);
    QByteArray image;
    f.s->toByteArray(image);
    QCOMPARE(image.toHex(), QByteArray("03000400"));
}

// An image is built on the last bytes from the controller, and the fields are then written over
// them. So a write does not disturb bits and bytes that the record's description leaves out.
void TestModelStructure::imageStartsFromControllerBytes()
{
    PLC plc;
    std::unique_ptr<PLCStructure> s(makeStructure(&plc, Enums::TStatistic, QStringLiteral("S"), 4));
    addField(&plc, s.get(), QStringLiteral("F"), Enums::BOOL, 0, 1, 0);
    // "F" and "G" share byte 0 as its lowest and highest bit. Bits 1 to 6 and the whole of byte 1
    // belong to no field.
    addField(&plc, s.get(), QStringLiteral("G"), Enums::BOOL, 0, 1, 7);
    addField(&plc, s.get(), QStringLiteral("A"), Enums::UINT, 2, 2);

    // Before any data the uncovered bytes are zeros.
    QByteArray image;
    s->setItemValue(QStringLiteral("A"), 0x1234u, false);
    s->toByteArray(image);
    QCOMPARE(image.toHex(), QByteArray("00003412"));

    s->setData(QByteArray::fromHex("abbbccdd"), true);
    // Here false is the value, not the write flag. The flag keeps its default, which marks the
    // record as pending.
    s->setItemValue(QStringLiteral("F"), false);
    image.clear();
    s->toByteArray(image);
    // Bit 0 cleared; the other bits of byte 0 and the uncovered byte 1 are
    // the controller's.
    QCOMPARE(image.toHex(), QByteArray("aabbccdd"));

    // Bytes loaded from the store give the values, but the bytes and bits
    // that no field covers stay the controller's.
    s->setWritePending(false);
    // Stored bytes must not become the new base. Here they set "F" to true, and "G" and "A" to
    // zero.
    s->setData(QByteArray::fromHex("01110000"), false);
    image.clear();
    s->toByteArray(image);
    // Byte 0 starts from the controller's ab, loses bit 7 and keeps bit 0: 1010 1011 becomes 0010
    // 1011, which is 2b. Byte 1 stays bb and does not take the stored 11.
    QCOMPARE(image.toHex(), QByteArray("2bbb0000"));
}

void TestModelStructure::deepCopy()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    s->m_precision = 3;
    s->m_contentType = Enums::ContentName;
    // Lies over the same two bytes as "B", so both read 2 from the data below.
    PLCStructure* nested = makeStructure(&f.plc, Enums::TStatistic, QStringLiteral("N"), 2, 2);
    addField(&f.plc, nested, QStringLiteral("NV"), Enums::UINT, 0, 2);
    QVERIFY(s->addStructure(nested));
    auto* enumItem = new PLCEnumItem(&f.plc);
    enumItem->m_value = 1;
    f.plc.addEnumItem(enumItem);
    s->addEnumItem(enumItem);
    readTitle(s, QStringLiteral("cs"), QStringLiteral("Záznam"));

    s->registerUpdatePeriod(700);
    // Differs from the High set by the registration, so the copy must have taken the current
    // priority.
    s->setUpdatePriority(PLCStructure::Low);
    s->setIsSelForBackup(true);
    s->setData(QByteArray::fromHex("01000200"), true);
    // Must follow setData(): with a write already pending the bytes would not be decoded, and "B"
    // and "NV" would stay empty.
    s->setItemValue(QStringLiteral("A"), 8);
    QVERIFY(s->writePending());

    // Assignment fills an existing object, so the copy is first created with the type of the
    // original.
    std::unique_ptr<PLCStructure> copy(PLCStructure::create(s->type(), &f.plc));
    *copy = *s;
    QCOMPARE(copy->name(), QStringLiteral("S"));
    QCOMPARE(copy->title(), QStringLiteral("Záznam"));
    QCOMPARE(copy->size(), 4);
    QCOMPARE(copy->precision(), ushort(3));
    QCOMPARE(copy->contentType(), Enums::ContentName);
    QCOMPARE(copy->itemValue(QStringLiteral("A")), QVariant(8));
    QCOMPARE(copy->itemValue(QStringLiteral("B")), QVariant(2));
    QCOMPARE(copy->initialData(), s->initialData());
    QCOMPARE(copy->lastUpdate(), s->lastUpdate());
    QCOMPARE(copy->updatePeriod(), 700u);
    QCOMPARE(copy->updatePriority(), PLCStructure::Low);
    QVERIFY(copy->isSelForBackup());
    // The values are copied, the duty to write them is not: that stays with the original, which
    // stands in the controller's queue.
    QVERIFY(!copy->writePending());
    // The original's period runs; the copy's does not.
    QVERIFY(f.plc.updateScheduler()->isScheduled(s));
    QVERIFY(!f.plc.updateScheduler()->isScheduled(copy.get()));
    // Enumeration items are shared, not cloned: the copy lists the same pointer. Fields and nested
    // structures, checked next, are objects of its own.
    QCOMPARE(copy->enumItems(), QList<PLCEnumItem*>{enumItem});

    QVERIFY(copy->item(QStringLiteral("A")) != s->item(QStringLiteral("A")));
    QCOMPARE(copy->item(QStringLiteral("B"))->offset(), 2);
    PLCStructure* nestedCopy = copy->structure(QStringLiteral("N"));
    QVERIFY(nestedCopy && nestedCopy != nested);
    QCOMPARE(nestedCopy->itemValue(QStringLiteral("NV")), QVariant(2u));
    QCOMPARE(copy->nestedStructures(), QList<PLCStructure*>{nestedCopy});

    // The copy is independent: its own image and values.
    QByteArray a, b;
    s->toByteArray(a);
    copy->toByteArray(b);
    QCOMPARE(b, a);
    copy->setItemValue(QStringLiteral("A"), 1, false);
    QCOMPARE(s->itemValue(QStringLiteral("A")), QVariant(8));

    // The copy's fields and nested copies go with it (the leak checker watches).
    copy.reset();
    // Reads a field of the original after the copy is gone, which would go wrong if the two shared
    // their field objects.
    QCOMPARE(s->item(QStringLiteral("A"))->size(), 2);
}

void TestModelStructure::setAddressMovesNested()
{
    Fixture f;
    PLCStructure* nested = makeStructure(&f.plc, Enums::TStatistic, QStringLiteral("N"), 2, 2);
    QVERIFY(f.s->addStructure(nested));
    QSignalSpy spy(f.s.get(), &PLCStructure::addressChanged);
    // The signal comes even though this address moves nothing: the nested record ends at 12, just
    // 10 above where it was created.
    f.s->setAddress(0);
    QCOMPARE(spy.count(), 1);
    f.s->setAddress(10);
    QCOMPARE(f.s->address(), 10);
    QCOMPARE(nested->address(), 12);
    QCOMPARE(spy.last().at(0).toInt(), 10);
    // Field offsets count from the start of their record, so a move leaves them alone, while
    // nested records hold absolute addresses and are shifted.
    QCOMPARE(f.s->item(QStringLiteral("B"))->offset(), 2);
}

void TestModelStructure::visibleToUser_data()
{
    // The enumerations travel as int, which Qt Test can store in a column without a metatype
    // registration, and are cast back in the test.
    QTest::addColumn<int>("visibility");
    QTest::addColumn<int>("needed");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("visible");
    // A hidden structure stays hidden even at the highest level used here, so the visibility is
    // decided before the authorization.
    QTest::newRow("hidden at factory") << int(Enums::vis_No) << int(Enums::aut_None) << int(Enums::aut_Factory) << false;
    QTest::newRow("no level needed, none given") << int(Enums::vis_None) << int(Enums::aut_None) << int(Enums::aut_None) << true;
    QTest::newRow("vis_Yes like vis_None") << int(Enums::vis_Yes) << int(Enums::aut_None) << int(Enums::aut_User) << true;
    QTest::newRow("service at service") << int(Enums::vis_None) << int(Enums::aut_Service) << int(Enums::aut_Service) << true;
    QTest::newRow("service at factory") << int(Enums::vis_Yes) << int(Enums::aut_Service) << int(Enums::aut_Factory) << true;
    QTest::newRow("service at user") << int(Enums::vis_None) << int(Enums::aut_Service) << int(Enums::aut_User) << false;
}

void TestModelStructure::visibleToUser()
{
    QFETCH(int, visibility);
    QFETCH(int, needed);
    QFETCH(int, level);
    QFETCH(bool, visible);
    Fixture f;
    f.s->m_dfVisibility = Enums::Visibility(visibility);
    f.s->m_dfAuthorization = Enums::Authorizations(needed);
    QSignalSpy spy(f.s.get(), &PLCStructure::visibleToUserChanged);
    f.plc.setAuthorization(Enums::Authorizations(level));
    QCOMPARE(f.s->visibleToUser(), visible);
    // A change of level is announced once with the resulting visibility, also when that is false.
    // The row with aut_None is left out of the signal check.
    if (level != Enums::aut_None) {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), visible);
    }
}

void TestModelStructure::isPassword()
{
    Fixture f;
    // What a structure is for is found through the controller's table of names by content, not
    // through its type: "S" is an ordinary record and still counts as a password.
    f.plc.setStructureNameByContent(Enums::ContentPasswordFactory, QStringLiteral("S"));
    f.plc.setStructureNameByContent(Enums::ContentName, QStringLiteral("NAME"));
    QVERIFY(f.s->isPassword());
    std::unique_ptr<PLCStructure> name(makeStructure(&f.plc, Enums::TP_STRING16, QStringLiteral("NAME"), 16));
    QVERIFY(!name->isPassword());
}

void TestModelStructure::factory_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    // className() gives the class that the factory really created. A subclass without Q_OBJECT
    // would report the name of its base here.
    QTest::newRow("TS_BOOL") << int(Enums::TS_BOOL) << "PLCStrState";
    QTest::newRow("TS_LREAL") << int(Enums::TS_LREAL) << "PLCStrState";
    QTest::newRow("TP_INT") << int(Enums::TP_INT) << "PLCStrParam";
    QTest::newRow("TP_LREAL") << int(Enums::TP_LREAL) << "PLCStrParam";
    QTest::newRow("TP_PHONENUM") << int(Enums::TP_PHONENUM) << "PLCStrParamTP_PHONENUM";
    QTest::newRow("TP_T_PROG") << int(Enums::TP_T_PROG) << "PLCStrParamTP_T_PROG";
    QTest::newRow("TG_GRAPH2D") << int(Enums::TG_GRAPH2D) << "PLCStrTG_GRAPH2D";
    QTest::newRow("T_HISTORY") << int(Enums::T_HISTORY) << "PLCStrHistory";
    QTest::newRow("T_HISTORY_HEAD") << int(Enums::T_HISTORY_HEAD) << "PLCStrHistoryHead";
    QTest::newRow("TStatistic") << int(Enums::TStatistic) << "PLCStructure";
    QTest::newRow("TSysState") << int(Enums::TSysState) << "PLCStructure";
    // A number outside the known types still yields a usable plain structure, and type() returns
    // the -1 unchanged.
    QTest::newRow("-1") << -1 << "PLCStructure";
}

void TestModelStructure::factory()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    PLC plc;
    std::unique_ptr<PLCStructure> s(PLCStructure::create(Enums::SymbTypes(type), &plc));
    QCOMPARE(QString::fromLatin1(s->metaObject()->className()), className);
    QCOMPARE(int(s->type()), type);
    // Without a parent the caller owns the new structure, so the unique_ptr here cannot cause a
    // second delete.
    QVERIFY(!s->parent());
}

void TestModelStructure::waitForInitialLoading()
{
    Fixture f(false);
    LogCapture log;
    // Off-line no value can come, so the wait fails. It has raised the priority to High, but the
    // controller took no read request.
    QVERIFY(!f.s->waitForInitialLoading(50));
    QCOMPARE(f.s->updatePriority(), PLCStructure::High);
    QCOMPARE(f.plc.readRequests(PLCStructure::High), QList<PLCStructure*>());
    QVERIFY(log.contains(QStringLiteral("Waiting for the initial loading of the Structure \"S\" failed.")));

    f.s->setUpdatePriority(PLCStructure::Lowest);
    // Data from the store counts as loaded too. The wait then returns at once and leaves the
    // priority at Lowest instead of raising it.
    f.s->setData(QByteArray::fromHex("01000200"), false);
    QVERIFY(f.s->waitForInitialLoading(30000));
    QCOMPARE(f.s->updatePriority(), PLCStructure::Lowest);
}

// The wait turns the event loop: what runs meanwhile ends it at once, by a
// value, by the controller going off-line or by deleting the structure
// (after which nothing of it is touched).
void TestModelStructure::waitForInitialLoadingEndsEarly_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("a value comes") << "value" << true;
    QTest::newRow("the controller goes off-line") << "off-line" << false;
    QTest::newRow("the structure is deleted") << "deleted" << false;
}

void TestModelStructure::waitForInitialLoadingEndsEarly()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, loaded);
    constexpr int BoundMs = 60000;
    Fixture f;
    // Becomes null when the structure is deleted during the wait, which the last check uses.
    QPointer<PLCStructure> s(f.s.get());
    // Fires inside the event loop that waitForInitialLoading() turns, so the variables captured by
    // reference are still alive.
    QTimer::singleShot(50, [&] {
        if (meanwhile == QLatin1String("value"))
            f.s->setData(QByteArray::fromHex("01000200"), false);
        else if (meanwhile == QLatin1String("off-line"))
            f.plc.setIsOnline(false);
        else
            f.s.reset();
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(s->waitForInitialLoading(BoundMs), loaded);
    // Half the bound is far above the 50 ms of the timer, even on a slow machine, yet proves that
    // the event ended the wait and not the timeout.
    QVERIFY2(clock.elapsed() < BoundMs / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(s.isNull(), meanwhile == QLatin1String("deleted"));
}

void TestModelStructure::destroyedWhileQueued()
{
    Fixture f;
    PLCStructure* s = f.s.get();
    s->setUpdatePriority(PLCStructure::Low);
    // Raising the priority does not remove the entry from the Low queue, so the structure now
    // stands in two read queues as well as twice in the write queue.
    s->setUpdatePriority(PLCStructure::High);
    s->setItemValue(QStringLiteral("A"), 1);
    s->setItemValue(QStringLiteral("A"), 2);
    QCOMPARE(f.plc.writeRequestCount(), 2);
    QCOMPARE(f.plc.readRequests(PLCStructure::Low).size(), 1);
    // Destruction has to clear every one of these entries. A single one left would be a dangling
    // pointer for whoever works through the queue next.
    f.s.reset();
    QCOMPARE(f.plc.writeRequestCount(), 0);
    QVERIFY(f.plc.writeRequests().isEmpty());
    QVERIFY(f.plc.readRequests(PLCStructure::Low).isEmpty());
    QVERIFY(f.plc.readRequests(PLCStructure::High).isEmpty());
}

void TestModelStructure::enumTexts()
{
    Fixture f;
    // Builds an item with a Czech and a German text and enters it both with the controller and in
    // the structure.
    auto makeEnum = [&](uint value, const QString& cs, const QString& de) {
        auto* item = new PLCEnumItem(&f.plc);
        item->m_value = value;
        readTitle(item, QStringLiteral("cs"), cs);
        readTitle(item, QStringLiteral("de"), de);
        f.plc.addEnumItem(item);
        f.s->addEnumItem(item);
        return item;
    };
    PLCEnumItem* on = makeEnum(1, QStringLiteral("Zapnuto"), QStringLiteral("Ein"));
    PLCEnumItem* off = makeEnum(0, QStringLiteral("Vypnuto"), QStringLiteral("Aus"));
    PLCEnumItem* auto_ = makeEnum(10, QStringLiteral("Automaticky"), QStringLiteral("Automatisch"));

    // Entered as 1, 0, 10 but listed by value.
    QCOMPARE(f.s->enumItems(), (QList<PLCEnumItem*>{off, on, auto_}));
    QCOMPARE(f.s->enumText(1), QStringLiteral("Zapnuto"));
    // The text is chosen when it is asked for, so items read before the change of language follow
    // it.
    f.plc.setLocale(QLocale(QStringLiteral("de")));
    QCOMPARE(f.s->enumText(10), QStringLiteral("Automatisch"));

    LogCapture log;
    // Null and not merely empty, so a caller can tell an unknown value from an item without text.
    QVERIFY(f.s->enumText(7).isNull());
    QVERIFY(log.contains(QStringLiteral("The structure \"S\" contains an unknown enum value \"7\".")));
}

void TestModelStructure::duplicates()
{
    Fixture f;
    LogCapture log;
    // Lives on the stack, which is fine because a refused item stays with the caller. The first
    // "A" with its size of 2 remains in place.
    PLCStructureItem again;
    again.m_name = QStringLiteral("A");
    QVERIFY(!f.s->addItem(&again));
    QCOMPARE(f.s->item(QStringLiteral("A"))->size(), 2);
    QVERIFY(log.contains(QStringLiteral("The strukture item \"A\" is defined more than once.")));

    PLCStructure* nested = makeStructure(&f.plc, Enums::TStatistic, QStringLiteral("N"), 2);
    // Held by a unique_ptr because addStructure() does not take over a structure it refuses, while
    // the accepted one belongs to the record.
    std::unique_ptr<PLCStructure> twin(makeStructure(&f.plc, Enums::TStatistic, QStringLiteral("N"), 2));
    QVERIFY(f.s->addStructure(nested));
    QVERIFY(!f.s->addStructure(twin.get()));
    QVERIFY(log.contains(QStringLiteral("The structure \"N\" is defined more than once.")));
}

void TestModelStructure::paramStateList()
{
    PLC plc;
    auto* list = new PLCParamStateList(&plc);
    plc.setParamStateList(list);
    // A list alone is not enough: the controller counts as initialised once the list has
    // structures in it.
    QVERIFY(!plc.isInit());
    QVERIFY(!plc.structureByName(QStringLiteral("X")));

    PLCStructure* param = makeStructure(&plc, Enums::TP_INT, QStringLiteral("P"), 2);
    PLCStructure* state = makeStructure(&plc, Enums::TS_REAL, QStringLiteral("T"), 4);
    PLCStructure* graph = makeStructure(&plc, Enums::TG_GRAPH2D, QStringLiteral("G"), 4);
    PLCStructure* stat = makeStructure(&plc, Enums::TStatistic, QStringLiteral("M"), 4);
    // Same name as param, so the list refuses it. The QPointer later shows whether it was wrongly
    // deleted along with the list.
    QPointer<PLCStructure> twin = makeStructure(&plc, Enums::TP_INT, QStringLiteral("P"), 2);
    QVERIFY(list->add(param));
    QVERIFY(!list->add(twin));
    QVERIFY(list->add(state) && list->add(graph) && list->add(stat));
    QCOMPARE(list->count(), 4);
    QVERIFY(plc.isInit());

    QCOMPARE(plc.paramByName(QStringLiteral("P")), qobject_cast<PLCStrParam*>(param));
    // The cast gives null if a parameter is not a state by class, so the lookup by name is held to
    // the class hierarchy, whatever that is.
    QCOMPARE(plc.stateByName(QStringLiteral("P")), qobject_cast<PLCStrState*>(param));
    QVERIFY(!plc.paramByName(QStringLiteral("T")));
    QVERIFY(plc.stateByName(QStringLiteral("T")));
    // A graph is found among the states and not among the parameters, while the plain record "M"
    // is found by structureByName() alone.
    QVERIFY(plc.stateByName(QStringLiteral("G")));
    QVERIFY(!plc.paramByName(QStringLiteral("G")));
    QCOMPARE(plc.structureByName(QStringLiteral("M")), stat);
    QVERIFY(!plc.stateByName(QStringLiteral("M")));
    // Names are case-sensitive.
    QVERIFY(!plc.structureByName(QStringLiteral("p")));
    QCOMPARE(plc.structures().size(), 4);

    int destroyed = 0;
    for (PLCStructure* s : plc.structures())
        connect(s, &PLCStructure::beforeDestroy, this, [&destroyed] { ++destroyed; });
    // Removing the list destroys the structures it holds, and each of the four announces it
    // through beforeDestroy.
    plc.setParamStateList(nullptr);
    QCOMPARE(destroyed, 4);
    QVERIFY(twin); // refused, so not the list's
    delete twin.data();
    QVERIFY(plc.structures().isEmpty());
}

// Provides a QCoreApplication without a GUI, whose event loop the timers and waits above need. The
// moc file is included after it because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestModelStructure)
#include "tst_modelstructure.moc"
