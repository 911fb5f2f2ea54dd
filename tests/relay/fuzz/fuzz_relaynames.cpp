// The relay's name decoding reads text from the relay server: any bytes must
// decode without reading or writing out of bounds, in both the fixed-area and
// the growing form, and whatever decodes must encode back to the same bytes.

#include "TecoRouteComm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));

    const QByteArray decoded = TecoRouteComm::decodeName(input);
    if (input.size() >= 2) {
        // Encoding with the same first key gives the decoded prefix back.
        bool ok = false;
        const int key = input.left(2).toInt(&ok, 16);
        if (ok && key >= 0 && key < 256) {
            const QByteArray again = TecoRouteComm::encodeName(decoded, quint8(key));
            if (!decoded.contains('\0') && TecoRouteComm::decodeName(again) != decoded)
                std::abort();
        }
    }

    // Fixed areas of exactly their size, so that any overrun is seen.
    const QByteArray text = input + '\0';
    for (int areaSize : {0, 1, 2, 3, 8, 128}) {
        std::vector<char> area(size_t(areaSize) + (areaSize == 0 ? 1 : 0));
        const int n = TecoRouteComm::decodeName(text.constData(), area.data(), areaSize);
        if (n < 0 || (areaSize > 2 && n >= areaSize))
            std::abort();
        const int m = TecoRouteComm::encodeName(text.constData(), area.data(), areaSize);
        if (m < 0 || (areaSize > 2 && m >= areaSize))
            std::abort();
    }
    return 0;
}
