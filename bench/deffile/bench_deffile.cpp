// Definition-file parse against a bare XML pass over the same bytes.
//
//   bench_deffile [structures]   (default 13000, about 10.7 MB of XML)

#include "PLC.h"
#include "PLCDefFileReader.h"
#include "PLCParamStateList.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>

namespace {

// Builds a synthetic definition file in memory and compares the time PLCDefFileReader needs for it
// with that of a plain QXmlStreamReader loop. main calls generate once, outside the timing, and
// hands the same bytes to barePass and parse in five alternating rounds. Both return nanoseconds
// and pass a count back through a pointer, tokens or structures, which main prints beside the best
// times. The ratio of the two best times is the result.
const char* const kLanguages[] = {"cs", "en", "de"};

// A file of `count` structures of the kinds a heat pump has: reals with
// limits, enumerations and strings, each titled and explained in three
// languages, and a menu that lists them all.
QByteArray generate(int count)
{
    QByteArray xml;
    // For the default count this reserves 18.2 million bytes, more than the file needs, so
    // appending does not keep moving the buffer.
    xml.reserve(count * 1400);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<KELMARIS device=\"1F40\" version=\"1\" fileName=\"99999999\">\n";
    for (const char* lang : kLanguages)
        xml += QByteArray("<LANGUAGE code=\"") + lang + "\" name=\"" + lang + "\"/>\n";
    // The TP_REAL structures refer to this unit by unitId 1.
    xml += "<UNIT id=\"1\"><TITLE lang=\"cs\">°C</TITLE><TITLE lang=\"en\">°C</TITLE><TITLE lang=\"de\">°C</TITLE></UNIT>\n";

    for (int i = 0; i < count; ++i) {
        const QByteArray name = "P" + QByteArray::number(i);
        // Each structure takes 12 bytes directly after the previous one: P0 lies at 65536, P1 at
        // 65548, P2 at 65560. The size attribute below has to match this step.
        const QByteArray address = QByteArray::number(65536 + i * 12);
        // The kinds take turns, so each makes up a third of the file: P0 is a real, P1 an
        // enumeration, P2 a string, P3 a real again.
        const int kind = i % 3;
        xml += "<STRUCTURE name=\"" + name + "\" type=\"";
        xml += kind == 0 ? "TP_REAL" : kind == 1 ? "TP_SHORT_ENUM" : "TP_STRING8";
        xml += "\" location=\"M\" address=\"" + address + "\" size=\"12\" precision=\"1\" vis=\"vis_Yes\" aut=\"aut_User\"";
        if (kind == 0)
            xml += " unitId=\"1\"";
        xml += ">\n";
        for (const char* lang : kLanguages) {
            xml += QByteArray("  <TITLE lang=\"") + lang + "\">Parametr číslo " + QByteArray::number(i) + "</TITLE>\n";
            xml += QByteArray("  <HELP lang=\"") + lang
                + "\">Nápověda k parametru, která popisuje jeho význam a rozsah hodnot.</HELP>\n";
        }
        if (kind == 0) {
            // Value, lower and upper limit are 4 bytes each at offsets 0, 4 and 8 and fill the 12
            // bytes exactly; the other kinds use only the first 1 or 8.
            xml += "  <ITEM name=\"VAL\" type=\"REAL\" address=\"" + address + "\" size=\"4\"/>\n";
            xml += "  <ITEM name=\"MN_VAL\" type=\"REAL\" address=\"" + QByteArray::number(65536 + i * 12 + 4)
                + "\" size=\"4\"/>\n";
            xml += "  <ITEM name=\"MX_VAL\" type=\"REAL\" address=\"" + QByteArray::number(65536 + i * 12 + 8)
                + "\" size=\"4\"/>\n";
        } else if (kind == 1) {
            xml += "  <ITEM name=\"VAL\" type=\"USINT\" address=\"" + address + "\" size=\"1\"/>\n";
            for (int v = 0; v < 3; ++v) {
                xml += "  <ENUM value=\"" + QByteArray::number(v) + "\">";
                for (const char* lang : kLanguages)
                    xml += QByteArray("<TITLE lang=\"") + lang + "\">Volba " + QByteArray::number(v) + "</TITLE>";
                xml += "</ENUM>\n";
            }
        } else {
            xml += "  <ITEM name=\"VAL\" type=\"STRING\" address=\"" + address + "\" size=\"8\" strSize=\"8\"/>\n";
        }
        xml += "</STRUCTURE>\n";
    }

    // The menu comes after the structures and names each of them once, so the parser also has to
    // handle as many references as there are structures.
    xml += "<MENU>\n<ITEM class=\"ClassParams\"><TITLE lang=\"cs\">Parametry</TITLE>\n";
    for (int i = 0; i < count; ++i)
        xml += "  <ITEM data=\"P" + QByteArray::number(i) + "\"/>\n";
    xml += "</ITEM>\n</MENU>\n</KELMARIS>\n";
    return xml;
}

// Reads every token but none of the names, attributes or texts, so this is the cost of tokenizing
// alone. Malformed XML also ends the loop, because atEnd becomes true on an error; the message
// then tells why the count is short.
qint64 barePass(const QByteArray& xml, int* tokens)
{
    QElapsedTimer timer;
    timer.start();
    QXmlStreamReader reader(xml);
    int count = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++count;
    }
    const qint64 ns = timer.nsecsElapsed();
    if (reader.hasError())
        std::fprintf(stderr, "bare pass: %s\n", qPrintable(reader.errorString()));
    *tokens = count;
    return ns;
}

// Every call fills a new controller, so no round finds structures left by an earlier one. Setting
// up the controller, its state list and the reader stays outside the timing.
qint64 parse(const QByteArray& xml, int* structures)
{
    PLC plc;
    plc.setParamStateList(new PLCParamStateList(&plc));
    PLCDefFileReader reader(&plc);
    QElapsedTimer timer;
    timer.start();
    // The name is the one generate writes into the fileName attribute.
    const bool ok = reader.readXml(xml, QStringLiteral("99999999"));
    const qint64 ns = timer.nsecsElapsed();
    if (!ok)
        std::fprintf(stderr, "parse failed: %s\n", qPrintable(reader.errorString()));
    *structures = plc.structures().size();
    return ns; // the controller's teardown is not timed
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number gives 0 and is raised to one structure.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 13000;
    const QByteArray xml = generate(count);

    // Best of a few rounds each, alternating, so that caches and the
    // allocator are warm for both.
    qint64 bestBare = -1;
    // -1 stands for no round yet, so the first time is taken as it is.
    qint64 bestParse = -1;
    int tokens = 0;
    int structures = 0;
    for (int round = 0; round < 5; ++round) {
        const qint64 bare = barePass(xml, &tokens);
        const qint64 full = parse(xml, &structures);
        bestBare = bestBare < 0 ? bare : std::min(bestBare, bare);
        bestParse = bestParse < 0 ? full : std::min(bestParse, full);
    }

    const double ratio = double(bestParse) / double(bestBare);
    // The structure count comes from the controller after the last parse and should equal the
    // requested count; a lower one means the times do not cover the whole file.
    std::printf("definition file: %.1f MB, %d structures, %d tokens\n", xml.size() / 1e6, structures, tokens);
    std::printf("bare QXmlStreamReader pass: %8.1f ms\n", bestBare / 1e6);
    std::printf("PLCDefFileReader parse:     %8.1f ms\n", bestParse / 1e6);
    // The verdict is only printed; the exit code stays 0 when the goal is missed.
    std::printf("ratio: %.2f (goal: at most 3.00) %s\n", ratio, ratio <= 3.0 ? "OK" : "OVER");
    return 0;
}
