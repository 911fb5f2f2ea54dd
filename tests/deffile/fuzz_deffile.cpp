// libFuzzer target: the definition-file parser on plain XML. Every input must
// end in a clean success or a logged failure; after a success the built model
// is exercised (display texts, visibility, menu sums, decoding) to reach the
// code that trusts the parsed data.

#include "PLC.h"
#include "PLCDefFileReader.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCParamStateList.h"
#include "PLCStrHistory.h"
#include "PLCStrState.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

void walk(const PLCMenuItem* item)
{
    item->title();
    item->help();
    item->visibleToUser();
    item->compareResult();
    item->isSelForBackup();
    for (const PLCMenuItem* child : item->children())
        walk(child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz_deffile";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);

    PLC plc;
    plc.setParamStateList(new PLCParamStateList(&plc));
    plc.setAuthorization(Enums::aut_Factory);
    PLCDefFileReader reader(&plc);
    // The seeds all carry this base name, so that they get past the root checks.
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!reader.readXml(xml, QStringLiteral("02050703")))
        return 0;

    const QList<PLCStructure*> structures = plc.structures();
    for (PLCStructure* structure : structures) {
        structure->setData(QByteArray(structure->size(), '\x5a'), true);
        if (auto* state = qobject_cast<PLCStrState*>(structure)) {
            state->formatedValue();
            state->visibleToUser();
        }
    }
    if (PLCStrHistory* history = plc.historyTemplate()) {
        history->setData(QByteArray(history->size(), '\x01'), true);
        history->name();
    }
    if (const PLCMenu* menu = plc.menu()) {
        for (const PLCMenuItem* item : menu->children())
            walk(item);
    }
    return 0;
}
