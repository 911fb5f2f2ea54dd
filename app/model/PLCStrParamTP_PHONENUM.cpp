/*
 * Presents a phone number whose data lies one level down, in a nested structure. Getters and
 * setters pass straight through to that structure, which does the storing and the writing. In the
 * other direction, an update of the nested structure arrives as a queued call to
 * onValueStructureChanged(), which compares number and status with those last announced and emits
 * this object's own signals. Without a nested structure, the getters give an empty number and
 * status 0, and the setters do nothing.
 */
#include "PLCStrParamTP_PHONENUM.h"

#include "PLC.h"

using namespace PLCItemNames;

PLCStrParamTP_PHONENUM::PLCStrParamTP_PHONENUM(PLC* plc, Enums::SymbTypes type)
    : PLCStrParam(plc, type)
{
}

PLCStrState* PLCStrParamTP_PHONENUM::valueStructure() const
{
    return qobject_cast<PLCStrState*>(structure(VAL));
}

QString PLCStrParamTP_PHONENUM::phoneNumber() const
{
    const PLCStrState* nested = valueStructure();
    return nested ? const_cast<PLCStrState*>(nested)->itemValue(PHONENUMBER).toString() : QString();
}

ushort PLCStrParamTP_PHONENUM::status() const
{
    const PLCStrState* nested = valueStructure();
    return nested ? static_cast<ushort>(const_cast<PLCStrState*>(nested)->itemValue(STATUS).toUInt() & 0xFFFFu) : 0;
}

void PLCStrParamTP_PHONENUM::setPhoneNumber(QString phoneNumber)
{
    if (PLCStrState* nested = valueStructure()) {
        bool changed = false;
        // No signal of this object is emitted here. It follows from onValueStructureChanged() once
        // the nested structure announces its update.
        nested->setItemValue(PHONENUMBER, phoneNumber, true, &changed, false);
    }
}

void PLCStrParamTP_PHONENUM::setStatus(ushort status)
{
    if (PLCStrState* nested = valueStructure()) {
        bool changed = false;
        nested->setItemValue(STATUS, QVariant(static_cast<int>(status)), true, &changed, false);
    }
}

bool PLCStrParamTP_PHONENUM::addStructure(PLCStructure* structure)
{
    if (!PLCStrParam::addStructure(structure))
        return false;
    // Relay changes of the nested value as the outer structure's own signals,
    // so that views of the phone number follow reads and edits.
    if (structure->name() == VAL) {
        if (auto* nested = qobject_cast<PLCStrState*>(structure)) {
            // Queued, so the slot runs later from this object's event loop and reads the number
            // and status held by then. When several updates are waiting, the first call announces
            // the latest state and the others find nothing new.
            connect(nested, &PLCStructure::lastUpdateChanged, this,
                    &PLCStrParamTP_PHONENUM::onValueStructureChanged, Qt::QueuedConnection);
        }
    }
    return true;
}

void PLCStrParamTP_PHONENUM::onValueStructureChanged()
{
    const QString number = phoneNumber();
    const ushort bits = status();
    const bool numberChanged = number != m_lastPhoneNumber;
    const bool statusChanged_ = bits != m_lastStatus;
    // Both values are remembered before the first signal, so a listener that leads back here does
    // not cause a second announcement. The remembered values start as an empty number and 0, so a
    // first update bringing just those stays silent.
    m_lastPhoneNumber = number;
    m_lastStatus = bits;
    if (numberChanged)
        emit phoneNumberChanged(number);
    if (statusChanged_)
        emit statusChanged(bits);
    if (numberChanged || statusChanged_) {
        emit formatedValueChanged(formatedValue());
        emit compareResultChanged(compareResult());
    }
}

QString PLCStrParamTP_PHONENUM::formatedValue(bool withUnit) const
{
    Q_UNUSED(withUnit)
    return phoneNumber();
}

void PLCStrParamTP_PHONENUM::formatedTexts(const QVariant& value, QString* withUnit, QString* withoutUnit) const
{
    Q_UNUSED(value)
    *withoutUnit = phoneNumber();
    *withUnit = *withoutUnit;
}

// The inherited comparison goes by the shown text, which here is the number alone. This one also
// sees a difference in the status word.
PLCStrState::CompareResults PLCStrParamTP_PHONENUM::compareResult() const
{
    PLC* owner = const_cast<PLCStrParamTP_PHONENUM*>(this)->plc();
    PLCStrState* otherState = nullptr;
    CompareResults result = crInvalid;
    if (!comparePreamble(owner ? owner->compareToPLCParams() : nullptr, otherState, result))
        return result;
    auto* other = qobject_cast<PLCStrParamTP_PHONENUM*>(otherState);
    if (!other)
        return crDifferentDataType;
    if (other->phoneNumber() != phoneNumber() || other->status() != status())
        return crDifferentValue;
    return crIdentical;
}
