/*
 * Makes the command record copyable although its QObject base is not, names the command types, and
 * registers the record types with Qt. The copy constructor relies on assignment, so a new field
 * has to be added to one list only.
 */
#include "TEpsNetCommandData.h"

#include "TEpsNetAnswerData.h"

#include <mutex>

TEpsNetCommandData::TEpsNetCommandData() = default;

TEpsNetCommandData::TEpsNetCommandData(const TEpsNetCommandData& other)
    : QObject()
{
    *this = other;
}

TEpsNetCommandData& TEpsNetCommandData::operator=(const TEpsNetCommandData& other)
{
    if (this != &other) {
        datagramId = other.datagramId;
        // Only the pointer is copied: both commands then refer to the same answer record, and
        // neither deletes it.
        answer = other.answer;
        type = other.type;
        params = other.params;
        commandId = other.commandId;
    }
    return *this;
}

TEpsNetCommandData::~TEpsNetCommandData() = default;

QString TEpsNetCommandData::typeName(int type)
{
    switch (type) {
    case CONNECT: return QStringLiteral("CONNECT");
    case SETID: return QStringLiteral("SETID");
    case READN: return QStringLiteral("READN");
    case WRITEN: return QStringLiteral("WRITEN");
    case READB: return QStringLiteral("READB");
    case READBD: return QStringLiteral("READBD");
    case READ_FILE: return QStringLiteral("READ_FILE");
    default: return QString();
    }
}

void registerEpsNetMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<TEpsNetCommandData>("TEpsNetCommandData");
        qRegisterMetaType<TEpsNetAnswerData>("TEpsNetAnswerData");
        qRegisterMetaType<TEpsNetAnswerData::ErrorCodes>("TEpsNetAnswerData::ErrorCodes");
    });
}
