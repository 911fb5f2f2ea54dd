/*
 * Builds the menu tree from the XML stream in a single loop and answers questions about its top
 * level. The loop keeps the innermost open item as the current node: a start tag hangs a new node
 * below it, an end tag steps back to its parent. Data names are resolved against the controller's
 * structures during reading, so these must be known to the controller before the menu is read.
 */
#include "PLCMenu.h"

#include "EventLoopPacer.h"
#include "PLC.h"
#include "PLCMenuItem.h"
#include "PLCStructure.h"

#include <QXmlStreamReader>

namespace {

const QString kItem = QStringLiteral("ITEM");
const QString kMenu = QStringLiteral("MENU");
const QString kTitle = QStringLiteral("TITLE");
const QString kHelp = QStringLiteral("HELP");
const QString kData = QStringLiteral("data");
const QString kClass = QStringLiteral("class");
const QString kVis = QStringLiteral("vis");
const QString kAut = QStringLiteral("aut");
const QString kHistory = QStringLiteral("HISTORY");

// `absent` stands in for a missing attribute only; for one that is present, the result of
// Enums::keyToValue() is taken as it is.
int enumAttribute(const QXmlStreamAttributes& attributes, const QString& name, const char* enumName,
                  int absent)
{
    if (!attributes.hasAttribute(name))
        return absent;
    return Enums::keyToValue(enumName, attributes.value(name).toString());
}

} // namespace

PLCMenu::PLCMenu(PLC* plc)
    : QObject(plc)
    , m_plc(plc)
{
}

PLCMenu::~PLCMenu()
{
    // The nodes are created without a QObject parent, so Qt does not delete them with the menu.
    // Each node deletes its own children in turn.
    qDeleteAll(m_children);
}

const QList<PLCMenuItem*>& PLCMenu::children() const
{
    return m_children;
}

bool PLCMenu::visibleOnlyInitializedStructures() const
{
    return m_visibleOnlyInitializedStructures;
}

void PLCMenu::setVisibleOnlyInitializedStructures(bool visibleOnly)
{
    if (m_visibleOnlyInitializedStructures == visibleOnly)
        return;
    // The nodes need no call to drop their cached comparison summaries: each summary remembers the
    // flag it was built with and is rebuilt when the two differ.
    m_visibleOnlyInitializedStructures = visibleOnly;
    emit visibleOnlyInitializedStructuresChanged(visibleOnly);
}

void PLCMenu::addChild(PLCMenuItem* item)
{
    m_children.append(item);
}

PLCMenuItem* PLCMenu::childByClassType(Enums::ClassTypes classType) const
{
    // Looks at the top level only; a node of that class deeper in the tree is not found.
    for (PLCMenuItem* child : m_children) {
        if (child->classType() == classType)
            return child;
    }
    return nullptr;
}

bool PLCMenu::hasMonitoring() const
{
    const PLCMenuItem* node = childByClassType(Enums::ClassMonitor);
    return node && node->visibleToUser();
}

bool PLCMenu::hasHistory() const
{
    const PLCMenuItem* node = childByClassType(Enums::ClassHistory);
    return node && node->visibleToUser();
}

void PLCMenu::read(QXmlStreamReader& reader, EventLoopPacer* pacer)
{
    PLCMenuItem* current = nullptr;
    int depth = 0;
    // atEnd() is also true once an error is raised, so a TITLE without "lang", refused in
    // readText(), ends the loop here.
    while (!reader.atEnd()) {
        if (pacer)
            pacer->step();
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringRef name = reader.name();
            if (name == kItem) {
                const QXmlStreamAttributes attributes = reader.attributes();
                PLCStructure* structure = nullptr;
                if (attributes.hasAttribute(kData)) {
                    const QString data = attributes.value(kData).toString();
                    structure = m_plc ? m_plc->structureByName(data) : nullptr;
                    // HISTORY may match no structure and still gets a node, with a null structure.
                    // Another unknown name stops the reading; nodes added before that stay in the
                    // tree.
                    if (!structure && data != kHistory) {
                        reader.raiseError(QStringLiteral("A menu item contains an unknown parameter \"%1\".").arg(data));
                        return;
                    }
                }
                // Counts the open items: the 64th nested level is accepted, the 65th raises the
                // error before a node is created.
                if (++depth > MaxDepth) {
                    reader.raiseError(QStringLiteral("The menu is nested too deeply."));
                    return;
                }
                const auto classType = static_cast<Enums::ClassTypes>(
                    enumAttribute(attributes, kClass, "ClassTypes", Enums::ClassUnknown));
                const auto vis = static_cast<Enums::Visibility>(
                    enumAttribute(attributes, kVis, "Visibility", Enums::vis_None));
                const auto aut = static_cast<Enums::Authorizations>(
                    enumAttribute(attributes, kAut, "Authorizations", Enums::aut_None));
                auto* node = new PLCMenuItem(m_plc, current, structure, classType, vis, aut);
                // The constructor has set only the link upwards. addChild() adds the link down,
                // the ownership and, below another node, the position and the signal connections.
                if (current)
                    current->addChild(node);
                else
                    addChild(node);
                current = node;
            } else if (name == kTitle || name == kHelp) {
                // A text outside every ITEM has no node to belong to: passed over.
                if (current)
                    current->readText(reader);
            }
        } else if (reader.isEndElement()) {
            const QStringRef name = reader.name();
            if (name == kMenu)
                return;
            if (name == kItem && current) {
                // After a top-level item this is null again, so the next ITEM becomes a top-level
                // node too.
                current = current->parentItem();
                --depth;
            }
        }
    }
}
