/*
 * Combines a node's own attributes, its structure and its children into title, visibility,
 * selection and comparison result. Selecting goes down the tree, while changes come up by signals:
 * a structure tells its node, the node tells its parent, and so on to the top-level node. Each
 * node caches which of its children differ and checks that cache against the controller's compare
 * epoch and the menu's filter before use, so one changed value does not force a walk through the
 * whole tree.
 */
#include "PLCMenuItem.h"

#include "PLC.h"
#include "PLCMenu.h"
#include "PLCStructure.h"

PLCMenuItem::PLCMenuItem(PLC* plc, PLCMenuItem* parentItem, PLCStructure* structure,
                         Enums::ClassTypes classType, Enums::Visibility dfVisibility,
                         Enums::Authorizations dfAuthorization)
    : PLCItem(plc, nullptr)
    , m_classType(classType)
    , m_parentItem(parentItem)
    , m_structure(structure)
    , m_dfVisibility(dfVisibility)
    , m_dfAuthorization(dfAuthorization)
{
    if (!structure)
        return;
    connect(structure, &PLCStructure::visibleToUserChanged, this, &PLCMenuItem::visibleToUserChanged);
    connect(structure, &PLCStructure::isSelForBackupChanged, this, &PLCMenuItem::isSelForBackupChanged);
    const Enums::ClassTypes cls = Enums::classTypeOf(structure->type());
    if (cls == Enums::ClassState || cls == Enums::ClassParams) {
        if (auto* state = qobject_cast<PLCStrState*>(structure)) {
            connect(state, &PLCStrState::formatedValueChanged, this, &PLCMenuItem::valueChanged);
            // The null child says that the change is the node's own: no entry for a child is
            // refreshed, the result is only announced, and the parent then refreshes its entry for
            // this node.
            connect(state, &PLCStrState::compareResultChanged, this, [this] { childCompareResultChanged(nullptr); });
            connect(state, &PLCStrState::authorisationChanged, this, &PLCMenuItem::onStructureAuthorisationChanged);
        }
    }
}

PLCMenuItem::~PLCMenuItem()
{
    // Only the children are owned; the structure is left alone.
    qDeleteAll(m_children);
}

void PLCMenuItem::addChild(PLCMenuItem* child)
{
    // The index serves as the child's key in m_differing. It stays valid because children are only
    // appended.
    child->m_position = m_children.size();
    m_children.append(child);
    m_summaryValid = false;
    // The child is known here: a slot asking for its sender would search
    // every connection into this node, on every announcement.
    connect(child, &PLCMenuItem::visibleToUserChanged, this, [this, child] { childVisibleToUserChanged(child); });
    connect(child, &PLCMenuItem::isSelForBackupChanged, this, &PLCMenuItem::onChildIsSelForBackupChanged);
    connect(child, &PLCMenuItem::isSelForPrintChanged, this, &PLCMenuItem::onChildIsSelForPrintChanged);
    connect(child, &PLCMenuItem::compareResultChanged, this, [this, child] { childCompareResultChanged(child); });
}

Enums::ClassTypes PLCMenuItem::classType() const { return m_classType; }
PLCMenuItem* PLCMenuItem::parentItem() const { return m_parentItem; }
const QList<PLCMenuItem*>& PLCMenuItem::children() const { return m_children; }
PLCStructure* PLCMenuItem::structure() const { return m_structure; }
Enums::Visibility PLCMenuItem::dfVisibility() const { return m_dfVisibility; }
Enums::Authorizations PLCMenuItem::dfAuthorization() const { return m_dfAuthorization; }

bool PLCMenuItem::insideMonitoring() const
{
    // The walk starts at the node itself, so a monitoring node counts as inside.
    for (const PLCMenuItem* node = this; node; node = node->m_parentItem) {
        if (node->m_classType == Enums::ClassMonitor)
            return true;
    }
    return false;
}

QString PLCMenuItem::title() const
{
    if (!m_structure)
        return PLCItem::title();
    // A structure named "P1" with the title "Pressure" reads "P1 - Pressure" inside monitoring and
    // "P1" elsewhere.
    if (insideMonitoring())
        return m_structure->name() + QStringLiteral(" - ") + m_structure->title();
    return m_structure->name();
}

QString PLCMenuItem::help() const
{
    return m_structure ? m_structure->help() : PLCItem::help();
}

bool PLCMenuItem::visibleToUser() const
{
    // The order of the tests matters: the node's own visibility and authorization can hide it
    // whatever it contains, and only then do class, structure and children decide.
    if (m_dfVisibility == Enums::vis_No)
        return false;
    const PLC* owner = plc();
    if (m_dfAuthorization != Enums::aut_None && (!owner || owner->authorization() < m_dfAuthorization))
        return false;
    // These two classes show without a look at their contents. A history node without children
    // goes on to the tests below and, having no structure either, is hidden.
    if ((m_classType == Enums::ClassHistory && !m_children.isEmpty()) || m_classType == Enums::ClassMonitor)
        return true;
    if (m_structure) {
        if (!m_structure->visibleToUser())
            return false;
        const PLCMenu* menu = owner ? owner->menu() : nullptr;
        // With the menu's filter on, a structure without initial data is hidden even if it is
        // visible by itself.
        if (menu && menu->visibleOnlyInitializedStructures() && m_structure->initialData().isEmpty())
            return false;
        return true;
    }
    for (const PLCMenuItem* child : m_children) {
        if (child->visibleToUser())
            return true;
    }
    return false;
}

bool PLCMenuItem::isSelForBackup() const
{
    if (m_structure)
        return m_structure->isSelForBackup();
    // A folder counts as selected only when all its children are; an empty folder therefore counts
    // as selected.
    for (const PLCMenuItem* child : m_children) {
        if (!child->isSelForBackup())
            return false;
    }
    return true;
}

void PLCMenuItem::setIsSelForBackup(bool selected)
{
    // The backup flag lives in the structure, so nodes that share a structure share the selection.
    // A node with a structure does not pass the call on to its children.
    if (m_structure) {
        m_structure->setIsSelForBackup(selected);
        return;
    }
    for (PLCMenuItem* child : qAsConst(m_children))
        child->setIsSelForBackup(selected);
}

bool PLCMenuItem::isSelForPrint() const
{
    if (m_structure)
        return m_isSelForPrint;
    for (const PLCMenuItem* child : m_children) {
        if (!child->isSelForPrint())
            return false;
    }
    return true;
}

void PLCMenuItem::setIsSelForPrint(bool selected)
{
    if (m_structure) {
        // Unlike the backup flag, this one belongs to the node. It is set before the signal
        // because the parent's slot counts the selected children by asking them again.
        m_isSelForPrint = selected;
        emit isSelForPrintChanged(selected);
        return;
    }
    // The folder emits nothing here itself; its slot reacts to the signals of the children.
    for (PLCMenuItem* child : qAsConst(m_children))
        child->setIsSelForPrint(selected);
}

void PLCMenuItem::onChildIsSelForBackupChanged(bool newState)
{
    int selected = 0;
    for (const PLCMenuItem* child : qAsConst(m_children)) {
        if (child->isSelForBackup())
            ++selected;
    }
    // A folder announces its first selected child and the loss of its last one.
    if ((!newState && selected == 0) || (newState && selected == 1))
        emit isSelForBackupChanged(newState);
}

void PLCMenuItem::onChildIsSelForPrintChanged(bool newState)
{
    // The count includes the change just made. With two children that have structures, selecting
    // the first gives 1 and emits true, selecting the second gives 2 and emits nothing; clearing
    // both reaches 0 and emits false.
    int selected = 0;
    for (const PLCMenuItem* child : qAsConst(m_children)) {
        if (child->isSelForPrint())
            ++selected;
    }
    if ((!newState && selected == 0) || (newState && selected == 1))
        emit isSelForPrintChanged(newState);
}

void PLCMenuItem::onChildVisibleToUserChanged(bool visible)
{
    Q_UNUSED(visible)
    childVisibleToUserChanged(qobject_cast<PLCMenuItem*>(sender()));
}

void PLCMenuItem::childVisibleToUserChanged(PLCMenuItem* child)
{
    // A hidden structure node reports crIdentical, so a change of visibility can add or remove the
    // child's entry in the summary.
    if (child && child->m_parentItem == this)
        refreshChild(child);
    emit visibleToUserChanged(visibleToUser());
}

void PLCMenuItem::onStructureAuthorisationChanged()
{
    // Only the cached summaries above this node are brought up to date; no signal is emitted on
    // this path.
    refreshAncestors();
}

PLCStrState::CompareResults PLCMenuItem::compareResult() const
{
    if (m_structure) {
        // A difference the user may not see must not mark the folders above it.
        if (!visibleToUser())
            return PLCStrState::crIdentical;
        const Enums::ClassTypes cls = Enums::classTypeOf(m_structure->type());
        if (cls == Enums::ClassState || cls == Enums::ClassParams) {
            if (const auto* state = qobject_cast<const PLCStrState*>(m_structure))
                return state->compareResult();
        }
        // A structure of another class has no comparison result of its own and reports that of its
        // children.
        return childrenResult();
    }
    // A folder: a child that differs is visible, and so is the folder unless
    // its own attributes hide it.
    const PLCStrState::CompareResults result = childrenResult();
    if (result == PLCStrState::crIdentical)
        return result;
    if (m_dfVisibility == Enums::vis_No)
        return PLCStrState::crIdentical;
    const PLC* owner = plc();
    if (m_dfAuthorization != Enums::aut_None && (!owner || owner->authorization() < m_dfAuthorization))
        return PLCStrState::crIdentical;
    return result;
}

bool PLCMenuItem::summaryOutdated() const
{
    if (!m_summaryValid)
        return true;
    const PLC* owner = plc();
    const PLCMenu* menu = owner ? owner->menu() : nullptr;
    // Without a controller the epoch counts as 0 here and in rebuildSummary(), so such a summary
    // stays valid until a child is added.
    return (owner ? owner->compareEpoch() : 0) != m_summaryEpoch
        || (menu && menu->visibleOnlyInitializedStructures()) != m_summaryOnlyInitialized;
}

void PLCMenuItem::rebuildSummary() const
{
    const PLC* owner = plc();
    const PLCMenu* menu = owner ? owner->menu() : nullptr;
    m_summaryEpoch = owner ? owner->compareEpoch() : 0;
    m_summaryOnlyInitialized = menu && menu->visibleOnlyInitializedStructures();
    m_summaryValid = true;
    m_differing.clear();
    // Asking a child may rebuild its summary in turn, but only where that one is outdated; current
    // branches answer from their cache.
    for (const PLCMenuItem* child : m_children) {
        const PLCStrState::CompareResults result = child->compareResult();
        if (result == PLCStrState::crDifferentValue || result == PLCStrState::crDifferentDataType)
            m_differing.insert(child->m_position, result);
    }
}

void PLCMenuItem::refreshChild(const PLCMenuItem* child) const
{
    // A full rebuild asks this child as well, so no separate update is needed after it.
    if (summaryOutdated()) {
        rebuildSummary();
        return;
    }
    const PLCStrState::CompareResults result = child->compareResult();
    if (result == PLCStrState::crDifferentValue || result == PLCStrState::crDifferentDataType)
        m_differing.insert(child->m_position, result);
    else
        m_differing.remove(child->m_position);
}

void PLCMenuItem::refreshAncestors() const
{
    // Works from the bottom up, because each parent's entry is taken from the node's result, which
    // must already reflect the level below.
    for (const PLCMenuItem* node = this; node->m_parentItem; node = node->m_parentItem)
        node->m_parentItem->refreshChild(node);
}

PLCStrState::CompareResults PLCMenuItem::childrenResult() const
{
    // Children with crNewStructure or crInvalid do not count.
    if (summaryOutdated())
        rebuildSummary();
    // The map is ordered by position, so the topmost differing child decides, not the graver
    // result. If child 1 has crDifferentDataType and child 2 crDifferentValue, the folder reports
    // the former; once child 1 matches, its entry goes and child 2 decides.
    return m_differing.isEmpty() ? PLCStrState::crIdentical : m_differing.first();
}

void PLCMenuItem::onCompareResultChanged()
{
    childCompareResultChanged(qobject_cast<PLCMenuItem*>(sender()));
}

void PLCMenuItem::childCompareResultChanged(PLCMenuItem* child)
{
    // The entry is refreshed before the signal goes out: the emitted result is read from the
    // summary, and the parent's handler asks this node for it again.
    if (child && child->m_parentItem == this)
        refreshChild(child);
    emit compareResultChanged(compareResult());
}
