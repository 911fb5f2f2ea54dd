/*
 * Copies an answer field by field because the QObject base cannot be copied: the copy constructor
 * starts a parentless object and runs the assignment, so a new field has to be added there too.
 */
#include "TEpsNetAnswerData.h"

#include <QMetaEnum>

TEpsNetAnswerData::TEpsNetAnswerData() = default;

TEpsNetAnswerData::TEpsNetAnswerData(const TEpsNetAnswerData& other)
    : QObject()
{
    *this = other;
}

TEpsNetAnswerData& TEpsNetAnswerData::operator=(const TEpsNetAnswerData& other)
{
    if (this != &other) {
        type = other.type;
        data = other.data;
        errorCode = other.errorCode;
        commandId = other.commandId;
    }
    return *this;
}

TEpsNetAnswerData::~TEpsNetAnswerData() = default;

QString TEpsNetAnswerData::errorName(int code)
{
    const QMetaEnum me = QMetaEnum::fromType<ErrorCodes>();
    return QString::fromLatin1(me.valueToKey(code));
}
