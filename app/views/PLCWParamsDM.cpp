/*
 * Turns the visible children of a menu folder into a flat table and keeps it current.
 * rebuildRows() fills the row list and its reverse lookup, index() puts the row's object into each
 * index, and stateOf() and folderOf() read it back for data() and flags(). Value signals arrive
 * queued at refreshSource(), which repaints one row, while changes of folder, visibility or
 * comparison reset the model. The row list and the lookup must change together and only within a
 * reset once a view is attached.
 */
#include "PLCWParamsDM.h"

#include "PLC.h"
#include "PLCMenuItem.h"
#include "PLCStrParamTP_PHONENUM.h"
#include "PLCStrState.h"

#include <QColor>
#include <QPixmap>

namespace {

const QColor kNewStructureColor(0, 187, 0);
const QColor kDifferentColor(255, 0, 0);

QPixmap cachedPixmap(const char* path)
{
    // Keeps nothing itself; the static in each calling function holds the loaded picture.
    return QPixmap(QLatin1String(path));
}

const QPixmap& folderPixmap()
{
    // Loaded on the first call, not at program start, because a QPixmap needs a running
    // QGuiApplication.
    static const QPixmap p = cachedPixmap(":/Images/folder.png");
    return p;
}

const QPixmap& folderEnterPixmap()
{
    static const QPixmap p = cachedPixmap(":/Images/folderEnter.png");
    return p;
}

const QPixmap& phonePixmap()
{
    static const QPixmap p = cachedPixmap(":/Images/phone.png");
    return p;
}

const QPixmap& programPixmap()
{
    static const QPixmap p = cachedPixmap(":/Images/weekTimeTable.png");
    return p;
}

// The picture of a value cell, or null.
const QPixmap* valuePixmap(const PLCStrState* state)
{
    // These are the same two types that flags() treats as popup types.
    switch (state->type()) {
    case Enums::TP_PHONENUM:
        return &phonePixmap();
    case Enums::TP_T_PROG:
        return &programPixmap();
    default:
        return nullptr;
    }
}

} // namespace

PLCWParamsDM::PLCWParamsDM(PLC* plc, PLCMenuItem* folder, bool isParams)
    : m_plc(plc)
    , m_folder(folder)
    , m_isParams(isParams)
{
    // No reset is announced because no view can be attached during construction.
    rebuildRows();
    connectFolder();
    if (m_plc) {
        if (m_isParams)
            connect(m_plc, &PLC::compareToPLCParamsChanged, this, &PLCWParamsDM::onCompareToPLCChanged);
        else
            connect(m_plc, &PLC::compareToPLCStateChanged, this, &PLCWParamsDM::onCompareToPLCChanged);
        // A log-in at another level shows and hides rows.
        connect(m_plc, &PLC::authorizationChanged, this, &PLCWParamsDM::onVisibleToUserChanged,
                Qt::QueuedConnection);
        // Queued: the controller passes its language on to the controllers
        // it is compared with after announcing it, and the compared column
        // shows their texts.
        connect(m_plc, &PLC::localeChanged, this, &PLCWParamsDM::onLocaleChanged, Qt::QueuedConnection);
    }
}

PLCWParamsDM::~PLCWParamsDM() = default;

PLCStrState* PLCWParamsDM::stateOf(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    // createIndex() was given a QObject*, so the void pointer must be cast back to exactly that
    // type before going on to a derived class. Only indexes made by this model may be passed in.
    auto* object = static_cast<QObject*>(index.internalPointer());
    if (!object || object->inherits("PLCMenuItem"))
        return nullptr;
    // A structure of another kind gives null; its row then shows no data and cannot be edited.
    return qobject_cast<PLCStrState*>(object);
}

PLCMenuItem* PLCWParamsDM::folderOf(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    auto* object = static_cast<QObject*>(index.internalPointer());
    if (!object || !object->inherits("PLCMenuItem"))
        return nullptr;
    // The class name was checked above, so the static cast fits.
    return static_cast<PLCMenuItem*>(object);
}

void PLCWParamsDM::rebuildRows()
{
    // Both containers are rebuilt together, so that m_rowOf gives i for the object at m_rows[i].
    // The objects belong to others; only their addresses are kept.
    m_rows.clear();
    m_rowOf.clear();
    if (!m_folder)
        return;
    const QList<PLCMenuItem*>& children = m_folder->children();
    m_rows.reserve(children.size());
    for (PLCMenuItem* child : children) {
        // Hidden children take no row, so a row number is not a position in the folder: with
        // children A, hidden B and C, C is row 1.
        if (!child->visibleToUser())
            continue;
        // The structure stands for its item where there is one, since value signals come from the
        // structure and are looked up by its address.
        QObject* object = child->structure() ? static_cast<QObject*>(child->structure()) : child;
        if (m_rowOf.contains(object))
            continue; // the same structure twice in a folder is shown once
        // The size before the append is the row that the object is about to get.
        m_rowOf.insert(object, m_rows.size());
        m_rows.append(object);
    }
}

void PLCWParamsDM::disconnectFolder()
{
    // Only the stored handles are disconnected; the controller connections made in the constructor
    // must outlast a change of folder.
    for (const QMetaObject::Connection& c : qAsConst(m_folderConnections))
        disconnect(c);
    m_folderConnections.clear();
}

void PLCWParamsDM::connectFolder()
{
    // Makes a repeated call harmless: without it, each further call would double the repaints for
    // every value.
    disconnectFolder();
    if (!m_folder)
        return;
    // The folder passes on a change of any child's visibility (a hidden
    // child may become visible); a child passes on its structure's.
    m_folderConnections.append(connect(m_folder, &PLCMenuItem::visibleToUserChanged, this,
                                       &PLCWParamsDM::onVisibleToUserChanged, Qt::QueuedConnection));
    // Hidden children are connected as well. refreshSource() ignores them while they have no row,
    // and onVisibleToUserChanged() can show them later without connecting again.
    for (PLCMenuItem* child : m_folder->children()) {
        PLCStructure* structure = child->structure();
        if (!structure)
            continue;
        // The source is bound into the call: QObject::sender() walks every
        // connection of the model, thousands in a large folder.
        const QObject* source = structure;
        // The pointer serves only as a lookup key and is never dereferenced, so a late queued call
        // cannot touch a deleted structure.
        auto refresh = [this, source] { refreshSource(source); };
        // Tested before PLCStrState because the phone type derives from it; in the other order
        // phone numbers would take the valueChanged branch.
        if (auto* phone = qobject_cast<PLCStrParamTP_PHONENUM*>(structure)) {
            // A phone number lives in a nested structure: the outer one never
            // announces valueChanged, only these.
            m_folderConnections.append(
                connect(phone, &PLCStrParamTP_PHONENUM::phoneNumberChanged, this, refresh, Qt::QueuedConnection));
            m_folderConnections.append(
                connect(phone, &PLCStrParamTP_PHONENUM::statusChanged, this, refresh, Qt::QueuedConnection));
            m_folderConnections.append(
                connect(phone, &PLCStrState::formatedValueChanged, this, refresh, Qt::QueuedConnection));
        } else if (auto* state = qobject_cast<PLCStrState*>(structure)) {
            m_folderConnections.append(connect(state, &PLCStrState::valueChanged, this, refresh, Qt::QueuedConnection));
        }
    }
}

void PLCWParamsDM::setFolder(PLCMenuItem* folder)
{
    // A reset invalidates the views' current cell, which is why PLCWParams picks a row again after
    // each walk.
    beginResetModel();
    m_folder = folder;
    rebuildRows();
    connectFolder();
    endResetModel();
}

int PLCWParamsDM::rowOfObject(const QObject* object) const
{
    // Unknown objects, hidden children and null all give -1.
    return m_rowOf.value(object, -1);
}

QModelIndex PLCWParamsDM::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    // Carrying the object in the index lets the static stateOf() and folderOf() work without
    // access to the model's rows.
    return createIndex(row, column, m_rows.at(row));
}

int PLCWParamsDM::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int PLCWParamsDM::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QModelIndex PLCWParamsDM::indexOf(PLCStrState* state) const
{
    const int row = rowOfObject(state);
    return row < 0 ? QModelIndex() : index(row, ColCode);
}

QModelIndex PLCWParamsDM::indexOf(PLCMenuItem* item) const
{
    const int row = rowOfObject(item);
    return row < 0 ? QModelIndex() : index(row, ColCode);
}

void PLCWParamsDM::refreshRow(const QModelIndex& index)
{
    if (!index.isValid() || index.model() != this)
        return;
    emit dataChanged(this->index(index.row(), ColCode), this->index(index.row(), ColUnit));
}

QVariant PLCWParamsDM::data(const QModelIndex& index, int role) const
{
    // The row check catches an index kept from before a reset that shortened the list, so its old
    // pointer is not followed.
    if (!index.isValid() || index.model() != this || index.row() >= m_rows.size())
        return QVariant();
    const int column = index.column();

    // Folder rows are finished here, so they never reach the comparison colours below.
    if (PLCMenuItem* folder = folderOf(index)) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // A folder has text in the title column alone; its code and value cells carry pictures
            // instead.
            return column == ColTitle ? QVariant(folder->title()) : QVariant();
        case Qt::DecorationRole:
            if (column == ColCode)
                return folderPixmap();
            if (column == ColValue)
                return folderEnterPixmap();
            return QVariant();
        case Qt::SizeHintRole:
            if (column == ColCode)
                return folderPixmap().size();
            if (column == ColValue)
                return folderEnterPixmap().size();
            return QVariant();
        default:
            return QVariant();
        }
    }

    PLCStrState* state = stateOf(index);
    if (!state)
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const bool edit = role == Qt::EditRole;
        switch (column) {
        case ColCode:
            return state->name();
        case ColTitle:
            return state->title();
        case ColValue:
            // Painting gets the formatted text, while an editor gets the raw value to work on.
            return edit ? state->value() : QVariant(state->formatedValue(false));
        case ColCompared: {
            PLCStrState* compared = state->comparedState();
            // Without a counterpart the cell stays empty, also when the structure counts as new in
            // the comparison.
            if (!compared || state->compareResult() == PLCStrState::crNewStructure)
                return QVariant();
            return edit ? compared->value() : QVariant(compared->formatedValue(false));
        }
        case ColUnit:
            return state->unitTitle();
        default:
            return QVariant();
        }
    }
    case Qt::DecorationRole:
        if (column == ColValue) {
            if (const QPixmap* p = valuePixmap(state))
                return *p;
        }
        return QVariant();
    case Qt::SizeHintRole:
        // Cells with a picture ask for the picture's size; the others leave the size to the view.
        if (column == ColValue) {
            if (const QPixmap* p = valuePixmap(state))
                return p->size();
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == ColValue)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::WhatsThisRole: {
        const QString help = state->help();
        return help.isEmpty() ? QVariant() : QVariant(help);
    }
    case Qt::ForegroundRole:
        // The column is not looked at, so the colour applies to the whole row. Results not listed
        // keep the view's normal colour.
        switch (state->compareResult()) {
        case PLCStrState::crNewStructure:
            return kNewStructureColor;
        case PLCStrState::crDifferentValue:
        case PLCStrState::crDifferentDataType:
            return kDifferentColor;
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant PLCWParamsDM::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColCode:
        return tr("Kód");
    case ColTitle:
        return tr("Název");
    case ColValue:
        return tr("Hodnota");
    case ColCompared:
        return tr("Porovnávaná hodnota");
    case ColUnit:
        return tr("Jednotka");
    default:
        return QVariant();
    }
}

Qt::ItemFlags PLCWParamsDM::flags(const QModelIndex& index) const
{
    // Selection is taken away from every cell and given back to the value column only, so a
    // selected cell is always a value cell.
    Qt::ItemFlags f = QAbstractTableModel::flags(index) & ~Qt::ItemIsSelectable;
    if (!index.isValid() || index.column() != ColValue)
        return f;
    f |= Qt::ItemIsSelectable;
    PLCStrState* state = stateOf(index);
    // Folder rows and all rows of a state page stay selectable but cannot be edited.
    if (!state || !m_isParams)
        return f;
    const Enums::SymbTypes type = state->type();
    const bool popup = type == Enums::TP_T_PROG || type == Enums::TP_PHONENUM;
    // Popup types count as editable offline too, because their content can be seen only by opening
    // the editor. An offline phone number opens in PLCWPHONENUMEdit with its fields and OK
    // disabled, while a parameter of a non-popup type does not open at all.
    if ((m_plc && m_plc->isOnline()) || popup)
        f |= Qt::ItemIsEditable;
    return f;
}

void PLCWParamsDM::onValueChanged()
{
    // sender() is set only while a signal is being delivered; a plain call gives null, which
    // matches no row.
    refreshSource(sender());
}

void PLCWParamsDM::refreshSource(const QObject* source)
{
    // Only the raw pointer: a queued signal may come from a structure that
    // has been deleted since.
    const int row = rowOfObject(source);
    if (row < 0)
        return;
    // The whole row is announced, not just the value, because a new value can change the
    // comparison result and with it the colour of every cell.
    emit dataChanged(index(row, ColCode), index(row, ColUnit));
}

void PLCWParamsDM::onLocaleChanged()
{
    // Titles, enumeration and number texts and units follow the controller's
    // language; the code is the structure's name and the headers are the
    // program's own texts.
    if (m_rows.isEmpty())
        return;
    // One range covers all rows and leaves out the code column: ten rows announce (0, ColTitle) to
    // (9, ColUnit). With no rows the last index would be invalid, hence the check before.
    emit dataChanged(index(0, ColTitle), index(m_rows.size() - 1, ColUnit));
}

void PLCWParamsDM::onVisibleToUserChanged()
{
    beginResetModel();
    // The row numbers shift when a child appears or goes, so this needs a full reset, not a
    // dataChanged.
    rebuildRows();
    endResetModel();
}

void PLCWParamsDM::onCompareToPLCChanged()
{
    // The rows themselves stay the same; the empty reset makes the views read the compared values
    // and colours of all cells again.
    beginResetModel();
    endResetModel();
}
