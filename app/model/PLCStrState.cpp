/*
 * Turns the items of a structure into a value with text, visibility, access level and comparison
 * result. Setters and controller reads meet in setItemValue(), which lets the base class store the
 * item and then emits the signals that follow from the change. Texts are made on demand by
 * valueText() according to the kind, with withUnit() adding the unit. For comparison, a state
 * finds its namesake in the compared controller, remembers it in counterpartIn() and listens to
 * it, so that a change on either side leads to compareResultChanged. Values may arrive on another
 * thread, but comparison is done on the thread this object belongs to.
 */
#include "PLCStrState.h"

#include "PLC.h"
#include "PLCUnitItem.h"

#include <QThread>
#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QMetaMethod>

namespace PLCItemNames {
// These strings are constructed during start-up. The initialiser of a static object in another
// source file may run earlier, so it must not use them.
const QString VAL = QStringLiteral("VAL");
const QString VIS = QStringLiteral("VIS");
const QString AUTH = QStringLiteral("AUTH");
const QString MN_VAL = QStringLiteral("MN_VAL");
const QString MX_VAL = QStringLiteral("MX_VAL");
const QString ITM_VIS = QStringLiteral("ITM_VIS");
const QString PHONENUMBER = QStringLiteral("PHONENUMBER");
const QString STATUS = QStringLiteral("STATUS");
const QString VALY = QStringLiteral("VALY");
const QString VALX = QStringLiteral("VALX");
const QString STEPX = QStringLiteral("STEPX");
const QString COMR = QStringLiteral("COMR");
const QString CODE = QStringLiteral("CODE");
const QString MN_VALX = QStringLiteral("MN_VALX");
const QString MX_VALX = QStringLiteral("MX_VALX");
const QString MN_VALY = QStringLiteral("MN_VALY");
const QString MX_VALY = QStringLiteral("MX_VALY");
const QString Head = QStringLiteral("Head");
const QString SIGNATURE = QStringLiteral("SIGNATURE");
const QString ID = QStringLiteral("ID");
const QString DATETIME = QStringLiteral("DATETIME");
const QString ISACTIVE = QStringLiteral("ISACTIVE");
const QString ISALARM = QStringLiteral("ISALARM");
const QString RISE = QStringLiteral("RISE");
const QString FALL = QStringLiteral("FALL");
} // namespace PLCItemNames

using namespace PLCItemNames;

namespace {

bool isRealKind(int type)
{
    return type == Enums::TP_REAL || type == Enums::TS_REAL || type == Enums::TP_LREAL
        || type == Enums::TS_LREAL;
}

bool isPasswordContent(int content)
{
    return content == Enums::ContentPasswordUser || content == Enums::ContentPasswordService
        || content == Enums::ContentPasswordMasterService || content == Enums::ContentPasswordFactory;
}

} // namespace

PLCStrState::PLCStrState(PLC* plc, Enums::SymbTypes type)
    : PLCStructure(plc, type)
{
    if (!plc)
        return;
    // A state follows just the comparison signal for its own class, matching the choice in
    // compareController(). Other kinds, and states without a controller, follow none.
    switch (Enums::classTypeOf(type)) {
    case Enums::ClassState:
        connect(plc, &PLC::compareToPLCStateChanged, this, &PLCStrState::onCompareToPLCChanged);
        break;
    case Enums::ClassParams:
        connect(plc, &PLC::compareToPLCParamsChanged, this, &PLCStrState::onCompareToPLCChanged);
        break;
    default:
        break;
    }
}

QVariant PLCStrState::value() const
{
    return storedValue(VAL);
}

void PLCStrState::setValue(QVariant value)
{
    writeItem(VAL, value);
}

bool PLCStrState::visible() const
{
    return storedValue(VIS).toBool();
}

void PLCStrState::setVisible(bool visible)
{
    writeItem(VIS, QVariant(visible));
}

Enums::Authorizations PLCStrState::authorisation() const
{
    const QVariant level = storedValue(AUTH);
    // Without a stored level the structure counts as factory level, so visibleToUser() then asks
    // for that level instead of letting everybody see it.
    if (!level.isValid())
        return Enums::aut_Factory;
    return static_cast<Enums::Authorizations>(level.toInt());
}

void PLCStrState::setAuthorisation(Enums::Authorizations level)
{
    writeItem(AUTH, QVariant(static_cast<int>(level)));
}

bool PLCStrState::nullValue() const
{
    return m_nullValue;
}

void PLCStrState::setNullValue(bool nullValue)
{
    m_nullValue = nullValue;
}

void PLCStrState::writeItem(const QString& itemName, const QVariant& value)
{
    bool changed = false;
    // The common way of the setters: the value is meant for the controller and does not come from
    // it. The call is virtual, so signals added by a derived class are emitted too.
    setItemValue(itemName, value, true, &changed, false);
}

QString PLCStrState::formatedValue() const
{
    return formatedValue(true);
}

QString PLCStrState::formatedValue(bool withUnit) const
{
    return this->withUnit(valueText(value()), withUnit);
}

// Formats the value passed in, which need not be the one held, and makes the text once for both
// results.
void PLCStrState::formatedTexts(const QVariant& value, QString* withUnit, QString* withoutUnit) const
{
    *withoutUnit = valueText(value);
    *withUnit = this->withUnit(*withoutUnit, true);
}

QString PLCStrState::withUnit(const QString& text, bool withUnit) const
{
    const PLCUnitItem* u = unit();
    if (!withUnit || !u)
        return text;
    return text + QLatin1Char(' ') + u->title();
}

QString PLCStrState::valueText(const QVariant& value) const
{
    const PLC* owner = plc();
    // The controller's locale decides decimal and group separators; a state without a controller
    // uses the application's default locale.
    const QLocale locale = owner ? owner->locale() : QLocale();

    switch (type()) {
    case Enums::TP_BOOL:
    case Enums::TS_BOOL:
    case Enums::TP_SHORT_ENUM:
    case Enums::TP_LONG_ENUM:
        return enumText(value.toUInt());

    case Enums::TP_INT:
    case Enums::TP_SINT:
    case Enums::TP_DINT:
    case Enums::TS_INT:
    case Enums::TS_SINT:
    case Enums::TS_DINT:
        return locale.toString(value.toInt());

    case Enums::TP_UINT:
    case Enums::TP_USINT:
    case Enums::TP_UDINT:
    case Enums::TS_UINT:
    case Enums::TS_USINT:
    case Enums::TS_UDINT:
        // Unsigned kinds need their own conversion: 4294967295 does not fit the signed one above.
        return locale.toString(value.toUInt());

    case Enums::TP_REAL:
    case Enums::TS_REAL:
    case Enums::TP_LREAL:
    case Enums::TS_LREAL:
        return locale.toString(value.toDouble(), 'f', precision());

    case Enums::TP_STRING4:
    case Enums::TP_STRING8:
    case Enums::TP_STRING16:
    case Enums::TP_STRING20:
    case Enums::TP_STRING40:
    case Enums::TP_STRING80:
    case Enums::TP_STRING120:
    case Enums::TP_STRING160:
    case Enums::TP_STRINGPHONENUMBER:
        // A stored backup must not show the controller's passwords.
        if (isPasswordContent(contentType()) && !(owner && owner->isOnline()))
            return QStringLiteral("********");
        return value.toString();

    case Enums::TP_PHONENUM:
    case Enums::TPhoneNumber:
    case Enums::TP_T_PROG:
        // These kinds have no single value to show here; PLCStrParamTP_PHONENUM overrides the
        // formatting to show its number.
        return QString();

    case Enums::TP_TIME:
    case Enums::TS_TIME:
        return timeToText(value.toInt());

    case Enums::TP_DATE:
    case Enums::TS_DATE:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));

    case Enums::TP_DATE_TIME:
    case Enums::TS_DATE_TIME: {
        // The controller's wall-clock reading, shown without a zone shift.
        QDateTime dt = value.toDateTime();
        // Setting the time spec keeps the clock digits and changes just the zone they are read in,
        // whereas a conversion with toUTC() would shift them.
        dt.setTimeSpec(Qt::UTC);
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }

    case Enums::TP_IP: {
        // The most significant part comes first: parts 1 and 2 give 1 * 256 + 2 = 258. An empty
        // list leaves 0.
        quint32 address = 0;
        const QVariantList parts = value.toList();
        for (const QVariant& part : parts)
            address = address * 256u + part.toUInt();
        return QHostAddress(address).toString();
    }

    case Enums::TP_RMADR: {
        // The hexadecimal digits of the parts are joined without separator or padding: 10 and 3
        // give "A3".
        QString text;
        const QVariantList parts = value.toList();
        for (const QVariant& part : parts)
            text += QString::number(part.toUInt(), 16);
        return text.toUpper();
    }

    default:
        return value.toString();
    }
}

// Three conditions must hold in turn. The base class must agree; the VIS item must be set unless
// the definition says vis_Yes; and the AUTH item is consulted when the definition names no level
// of its own (aut_None). In that last case a state without a controller is hidden.
bool PLCStrState::visibleToUser() const
{
    if (!PLCStructure::visibleToUser())
        return false;
    if (dfVisibility() != Enums::vis_Yes && !visible())
        return false;
    if (dfAuthorization() == Enums::aut_None) {
        const PLC* owner = plc();
        return owner && owner->authorization() >= authorisation();
    }
    return true;
}

void PLCStrState::setItemValue(const QString& itemName, QVariant value, bool toPLC, bool* changed,
                               bool fromPLC)
{
    // A real value is announced only when its shown text changes. The old
    // text is made only once the value did change: most reads bring the
    // value already held.
    QVariant oldValue;
    const bool isVal = itemName == VAL;
    const bool isReal = isVal && isRealKind(type());
    // Must be fetched before the base class call below, which replaces the stored value.
    if (isReal)
        oldValue = storedValue(VAL);

    bool localChanged = false;
    bool* changedOut = changed ? changed : &localChanged;
    PLCStructure::setItemValue(itemName, value, toPLC, changedOut, fromPLC);
    if (!*changedOut)
        return;

    if (isVal) {
        // A value nothing follows (a history record's, say) is not formatted,
        // compared or announced at all.
        static const QMetaMethod valueSignal = QMetaMethod::fromSignal(&PLCStrState::valueChanged);
        // The signal look-ups are made once and kept, as this code runs for each changed value.
        static const QMetaMethod textSignal = QMetaMethod::fromSignal(&PLCStrState::formatedValueChanged);
        static const QMetaMethod compareSignal = QMetaMethod::fromSignal(&PLCStrState::compareResultChanged);
        const bool toText = isSignalConnected(textSignal);
        const bool toCompare = isSignalConnected(compareSignal);
        if (!toText && !toCompare && !isSignalConnected(valueSignal))
            return;
        // With one decimal, a step from 20.01 to 20.04 keeps the text "20.0" and stays silent,
        // though the new value is stored; a further step to 20.06 shows "20.1" and is announced.
        // The first value has no valid predecessor and skips this test.
        if (isReal && oldValue.isValid() && formatedValue(false) == valueText(oldValue))
            return;
        emit valueChanged(value);
        if (toText)
            emit formatedValueChanged(formatedValue());
        // The compared controller belongs to the GUI thread, which may delete
        // it at any time: values read by the updater compare over there.
        if (!toCompare)
            return;
        // The queued call is bound to this object: it runs on the object's own thread, is dropped
        // if the object is deleted first, and works out the result when it runs, not now.
        if (QThread::currentThread() == thread())
            emit compareResultChanged(compareResult());
        else
            QMetaObject::invokeMethod(
                this, [this] { emit compareResultChanged(compareResult()); }, Qt::QueuedConnection);
    } else if (itemName == VIS) {
        // The VIS item is one of the conditions in visibleToUser(), so both signals are due.
        emit visibleChanged(visible());
        emit visibleToUserChanged(visibleToUser());
    } else if (itemName == AUTH) {
        // A new level can change visibleToUser() as well, but just this signal is emitted. Whoever
        // depends on the visibility has to follow both, as PLCMenuItem does with its own slot for
        // the level.
        emit authorisationChanged(authorisation());
    }
}

PLC* PLCStrState::compareController() const
{
    PLC* owner = const_cast<PLCStrState*>(this)->plc();
    if (!owner)
        return nullptr;
    // States and parameters may be compared with different controllers. For other kinds null is
    // returned, which comparePreamble() turns into crInvalid.
    switch (Enums::classTypeOf(type())) {
    case Enums::ClassState:
        return owner->compareToPLCState();
    case Enums::ClassParams:
        return owner->compareToPLCParams();
    default:
        return nullptr;
    }
}

PLCStrState* PLCStrState::stateIn(PLC* other) const
{
    return other ? other->stateByName(name()) : nullptr;
}

// Remembers the result of the look-up by name for one compared controller. The flag
// m_hasCounterpart tells two null cases apart: with the flag set, the counterpart has since been
// deleted and is looked up again; with it clear, none was found, and that answer stands until
// dropCounterpart() runs or another controller is passed.
PLCStrState* PLCStrState::counterpartIn(PLC* compareTo) const
{
    if (!compareTo) {
        if (m_counterpartOf || m_hasCounterpart)
            dropCounterpart();
        return nullptr;
    }
    // Another compared controller, or the counterpart was deleted with its
    // structures: look it up again.
    if (m_counterpartOf != compareTo || (m_hasCounterpart && !m_counterpart)) {
        dropCounterpart();
        PLCStrState* other = stateIn(compareTo);
        m_counterpartOf = compareTo;
        m_counterpart = other;
        m_hasCounterpart = other != nullptr;
        if (other) {
            auto* self = const_cast<PLCStrState*>(this);
            // The starting point for onCounterpartLastUpdateChanged(), which reacts when this
            // state flips.
            m_counterpartLoaded = other->lastUpdate().isValid();
            m_counterpartValueConnection =
                connect(other, &PLCStrState::formatedValueChanged, self, &PLCStrState::onCounterpartValueChanged);
            m_counterpartUpdateConnection = connect(other, &PLCStructure::lastUpdateChanged, self,
                                                    &PLCStrState::onCounterpartLastUpdateChanged);
        }
    }
    return m_counterpart;
}

void PLCStrState::dropCounterpart() const
{
    // The old connections go first; otherwise a later look-up would add new ones beside them and a
    // former counterpart would go on calling the slots.
    disconnect(m_counterpartValueConnection);
    disconnect(m_counterpartUpdateConnection);
    m_counterpartOf = nullptr;
    m_counterpart = nullptr;
    m_hasCounterpart = false;
    m_counterpartLoaded = false;
}

void PLCStrState::onCounterpartValueChanged()
{
    // A queued call posted before the disconnect can still arrive, so a sender other than the
    // current counterpart is ignored.
    if (sender() && sender() == m_counterpart.data())
        emit compareResultChanged(compareResult());
}

void PLCStrState::onCounterpartLastUpdateChanged(const QDateTime& lastUpdate)
{
    // Reacts when the counterpart goes from never read to read, or back, since that moves the
    // result into or out of crNewStructure. Repeated reads leave the validity alone and end here;
    // changed values come through onCounterpartValueChanged().
    if (!sender() || sender() != m_counterpart.data() || lastUpdate.isValid() == m_counterpartLoaded)
        return;
    m_counterpartLoaded = lastUpdate.isValid();
    emit compareResultChanged(compareResult());
}

PLCStrState* PLCStrState::comparedState() const
{
    return counterpartIn(compareController());
}

// Settles the cases in which values cannot be compared and returns false with the result set: no
// controller gives crInvalid, a missing or never read counterpart crNewStructure, another kind
// crDifferentDataType. On true, `other` is not null and of the same kind, and `result` is left as
// it was, so the caller must decide it.
bool PLCStrState::comparePreamble(PLC* compareTo, PLCStrState*& other, CompareResults& result) const
{
    if (!compareTo) {
        result = crInvalid;
        return false;
    }
    other = counterpartIn(compareTo);
    if (!other || !other->lastUpdate().isValid()) {
        result = crNewStructure;
        return false;
    }
    if (other->type() != type()) {
        result = crDifferentDataType;
        return false;
    }
    return true;
}

PLCStrState::CompareResults PLCStrState::compareResult() const
{
    PLCStrState* other = nullptr;
    CompareResults result = crInvalid;
    if (!comparePreamble(compareController(), other, result))
        return result;
    // A password is shown masked wherever the controller is not connected
    // (a backup always): the texts themselves decide.
    if (isPasswordContent(contentType()) || isPasswordContent(other->contentType()))
        return other->value().toString() == value().toString() ? crIdentical : crDifferentValue;
    // Equal means shown alike. With one decimal on both sides, 7.31 and 7.34 both read "7.3" and
    // are identical. Each side uses its own unit, precision and locale, so a difference in one of
    // these can also give crDifferentValue.
    return other->formatedValue(true) == formatedValue(true) ? crIdentical : crDifferentValue;
}

void PLCStrState::onCompareToPLCChanged()
{
    // Forgets the old counterpart before anything is announced. The call to comparedState() in the
    // next line then looks up the new one and connects to it, so listeners of both signals already
    // meet the new pairing.
    dropCounterpart();
    emit comparedStateChanged(comparedState());
    emit compareResultChanged(compareResult());
}
