/*
 * Compares two week programs entry by entry, because this kind's shown text is empty and the
 * inherited text comparison would miss their differences.
 */
#include "PLCStrParamTP_T_PROG.h"

#include "PLC.h"

PLCStrParamTP_T_PROG::PLCStrParamTP_T_PROG(PLC* plc, Enums::SymbTypes type)
    : PLCStrParam(plc, type)
{
}

PLCStrState::CompareResults PLCStrParamTP_T_PROG::compareResult() const
{
    PLC* owner = const_cast<PLCStrParamTP_T_PROG*>(this)->plc();
    PLCStrState* other = nullptr;
    CompareResults result = crInvalid;
    if (!comparePreamble(owner ? owner->compareToPLCParams() : nullptr, other, result))
        return result;

    const QVariantList mine = value().toList();
    const QVariantList theirs = other->value().toList();
    // Lengths are compared first so that theirs.at(i) below stays within the list.
    if (mine.size() != theirs.size())
        return crDifferentValue;
    for (int i = 0; i < mine.size(); ++i) {
        if (mine.at(i).toInt() != theirs.at(i).toInt())
            return crDifferentValue;
    }
    return crIdentical;
}
