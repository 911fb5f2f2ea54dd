// libFuzzer target for the EPSNET answer readers.
//
// Input: one control byte, then the answer datagram. Control bit 0 selects
// the multi-telegram reader, bit 1 a CONNECT request, bit 2 a request id that
// differs from the datagram's own.

#include "TEpsNetComm.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const QByteArray datagram(reinterpret_cast<const char*>(data + 1), int(size - 1));

    TEpsNetCommandData request;
    request.type = (control & 2) ? TEpsNetCommandData::CONNECT : TEpsNetCommandData::READN;
    const int id = TEpsNetComm::answerDatagramId(datagram);
    request.datagramId = quint16(id < 0 ? 0 : id);
    if (control & 4)
        request.datagramId = quint16(request.datagramId + 1);

    TEpsNetAnswerData answer;
    QVector<int> sizes;
    const bool ours = (control & 1) ? TEpsNetComm::readMultiAnswer(datagram, request, answer, &sizes)
                                    : TEpsNetComm::readSingleAnswer(datagram, request, answer);
    // Invariants: a foreign answer changes nothing; no reader invents bytes.
    if (!ours && (answer.errorCode != TEpsNetAnswerData::DATA_OK || !answer.data.isEmpty()))
        std::abort();
    if (answer.data.size() > datagram.size())
        std::abort();
    int sum = 0;
    for (int s : sizes)
        sum += s;
    if (sum != answer.data.size() && (control & 1))
        std::abort();

    // The telegram-level helpers on the same bytes.
    QList<char> telegram;
    for (int i = 6; i < datagram.size(); ++i)
        telegram.append(datagram.at(i));
    TEpsNetComm::checkFcs(telegram);
    if (TEpsNetComm::telegramData(telegram).size() > telegram.size())
        std::abort();
    TEpsNetComm::telegramLength(datagram, 6);
    TEpsNetComm::telegramLength(datagram, datagram.size());
    return 0;
}
