#pragma once

// Pieces the simulator benchmarks share (header-only; include it from a
// bench's .cpp as "../common/BenchSupport.h").

#include "PlcSimDefLayout.h"
#include "PlcSimEngine.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <vector>

namespace bench {

// The start of a generated definition file: name, serial number and one user
// password as text parameters, then `count` states of mixed sizes (REAL,
// UDINT, UINT, USINT) from the second page on. With titled, the file
// declares Czech and each state gets the title "Stav <n>". The caller adds
// what follows the states and closes the root element.
inline QByteArray definitionFileHead(int count, const char* versionFile, bool titled)
{
    QByteArray xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += QByteArray("<KELMARIS device=\"1F40\" version=\"1\" fileName=\"") + versionFile + "\">\n";
    if (titled)
        xml += "<LANGUAGE code=\"cs\" name=\"Čeština\"/>\n";
    auto text = [&xml](const char* name, const char* type, int address, int size, const char* content) {
        xml += QStringLiteral("<STRUCTURE name=\"%1\" type=\"%2\" location=\"M\" address=\"%3\" size=\"%4\" "
                              "vis=\"vis_Yes\" aut=\"aut_User\" content=\"%5\">"
                              "<ITEM name=\"VAL\" type=\"STRING\" address=\"%3\" size=\"%4\" strSize=\"%4\"/>"
                              "</STRUCTURE>\n")
                   .arg(QLatin1String(name), QLatin1String(type))
                   .arg(address)
                   .arg(size)
                   .arg(QLatin1String(content))
                   .toUtf8();
    };
    text("PAR_NAME", "TP_STRING20", 65536, 20, "ContentName");
    text("PAR_SERIAL", "TP_STRING16", 65556, 16, "ContentSerialNumber");
    text("PSW_USER", "TP_STRING8", 65572, 8, "ContentPasswordUser");
    int address = 65536 + 256;
    static const struct
    {
        const char* kind;
        const char* type;
        int size;
    } kinds[] = {{"TS_REAL", "REAL", 4}, {"TS_UDINT", "UDINT", 4}, {"TS_UINT", "UINT", 2}, {"TS_USINT", "USINT", 1}};
    for (int i = 0; i < count; ++i) {
        const auto& k = kinds[i % 4];
        xml += QStringLiteral("<STRUCTURE name=\"S%1\" type=\"%2\" location=\"M\" address=\"%3\" size=\"%4\" "
                              "vis=\"vis_Yes\" aut=\"aut_User\">%6<ITEM name=\"VAL\" type=\"%5\" address=\"%3\" "
                              "size=\"%4\"/></STRUCTURE>\n")
                   .arg(i)
                   .arg(QLatin1String(k.kind))
                   .arg(address)
                   .arg(k.size)
                   .arg(QLatin1String(k.type))
                   .arg(titled ? QStringLiteral("<TITLE lang=\"cs\">Stav %1</TITLE>").arg(i) : QString())
                   .toUtf8();
        address += k.size;
        if (address % 65536 > 65000)
            address = (address / 65536 + 1) * 65536; // the next page
    }
    return xml;
}

// The identification and the name "Bench", serial number "1" and the user
// password on the engine.
inline bool setBenchIdentity(const PlcSimDefLayout& layout, PlcSimEngine& engine, const QString& userPassword,
                             QString* error)
{
    return layout.applyIdentification(engine, error)
           && layout.setContentValue(engine, QStringLiteral("ContentName"), QStringLiteral("Bench"), error)
           && layout.setContentValue(engine, QStringLiteral("ContentSerialNumber"), QStringLiteral("1"), error)
           && layout.setContentValue(engine, QStringLiteral("ContentPasswordUser"), userPassword, error);
}

// The middle value (the upper of the two middle ones), 0 for none.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
