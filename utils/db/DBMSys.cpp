/*
 * Reads a database model from an XML file into flat lists of tables, columns, enum entries,
 * relations, indexes and keys, and answers lookups on them. load() walks the stream and hands a
 * list section to loadItems(), which has loadItem() build one heap object per entry; they share
 * the reader m_xml and its current position. Tables, columns and indexes refer to their parts by a
 * first position and a count, so the order of entries in the file carries meaning. The lists own
 * the items, so pointers handed out by lookups die with the model object.
 */
#include "DBMSys.h"

#include <QFile>

// Tag names are compared case-sensitively with the file. The plural ones open a list section, the
// singular ones wrap a single entry in it.
const QString DBMSys::m_xmlIDHeader = QStringLiteral("Header");
const QString DBMSys::m_xmlIDTables = QStringLiteral("Tables");
const QString DBMSys::m_xmlIDTable = QStringLiteral("Table");
const QString DBMSys::m_xmlIDColumns = QStringLiteral("Columns");
const QString DBMSys::m_xmlIDColumn = QStringLiteral("Column");
const QString DBMSys::m_xmlIDEnums = QStringLiteral("Enums");
const QString DBMSys::m_xmlIDEnum = QStringLiteral("Enum");
const QString DBMSys::m_xmlIDRelations = QStringLiteral("Relations");
const QString DBMSys::m_xmlIDRelation = QStringLiteral("Relation");
const QString DBMSys::m_xmlIDIndexs = QStringLiteral("Indexes");
const QString DBMSys::m_xmlIDIndex = QStringLiteral("Index");
const QString DBMSys::m_xmlIDKeys = QStringLiteral("Keys");
const QString DBMSys::m_xmlIDKey = QStringLiteral("Key");

namespace {

// Means that no key is demanded: loadHeader() then accepts whatever DataKey the file carries.
const uint kNoDataKey = uint(-1);

// The part [first, first + count) of a list of the given size that exists;
// the model file gives firsts and counts, which need not fit the lists.
struct Span
{
    qint64 begin;
    // One past the last position; equal to begin when the span is empty.
    qint64 end;
};

// With size 10, first 8 and count 5 give [8, 10), and first 12 gives the empty [10, 10). The
// 64-bit parameters keep first + count from wrapping for large unsigned values.
Span clamp(qint64 first, qint64 count, int size)
{
    const qint64 begin = qBound<qint64>(0, first, size);
    const qint64 end = qBound<qint64>(begin, first + count, size);
    return {begin, end};
}

template <class Item>
void deleteAll(QList<Item*>& list)
{
    qDeleteAll(list);
    list.clear();
}

// Gives the label getters, which return references, an object that outlives the call when no entry
// is found.
const QString& emptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

DBMSys::~DBMSys()
{
    deleteAll(m_tabs);
    deleteAll(m_cols);
    deleteAll(m_enums);
    deleteAll(m_rels);
    deleteAll(m_inxs);
    deleteAll(m_keys);
}

bool DBMSys::load(const QString& fileName)
{
    return load(fileName, kNoDataKey);
}

// Returns false with m_errorString set if the file can't be opened, the XML is malformed or the
// header key differs. Items read before an error stay in the lists, so check the result before
// using lookups.
bool DBMSys::load(const QString& fileName, uint dataKey)
{
    m_errorString.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = file.errorString();
        return false;
    }
    m_xml.clear();
    m_xml.setDevice(&file);
    while (!m_xml.atEnd()) {
        // Elements with other names, such as the root, are simply passed over, and the search goes
        // on among their children.
        if (m_xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = m_xml.name();
        if (name == m_xmlIDHeader) {
            // raiseError() makes atEnd() true, which ends the loop and sends a key mismatch
            // through the same error path as malformed XML.
            if (!loadHeader(dataKey))
                m_xml.raiseError(QStringLiteral("Error in header"));
        } else if (name == m_xmlIDTables) {
            loadItems(m_xmlIDTable, TabItem(), m_tabs);
        } else if (name == m_xmlIDColumns) {
            loadItems(m_xmlIDColumn, ColItem(), m_cols);
        } else if (name == m_xmlIDEnums) {
            loadItems(m_xmlIDEnum, EnumItem(), m_enums);
        } else if (name == m_xmlIDRelations) {
            loadItems(m_xmlIDRelation, RelItem(), m_rels);
        } else if (name == m_xmlIDIndexs) {
            loadItems(m_xmlIDIndex, InxItem(), m_inxs);
        } else if (name == m_xmlIDKeys) {
            loadItems(m_xmlIDKey, KeyItem(), m_keys);
        }
    }
    // The error text and position must be read before setDevice(), which resets the reader. The
    // device is detached because file is a local object and m_xml outlives it.
    const bool failed = m_xml.hasError();
    if (failed) {
        m_errorString = QStringLiteral("%1 (line %2, column %3)")
                            .arg(m_xml.errorString())
                            .arg(m_xml.lineNumber())
                            .arg(m_xml.columnNumber());
    }
    m_xml.setDevice(nullptr);
    file.close();
    return !failed;
}

bool DBMSys::loadHeader(uint dataKey)
{
    QString field;
    m_xml.readNext();
    while (!m_xml.atEnd()) {
        if (m_xml.isStartElement()) {
            field = m_xml.name().toString();
        } else if (m_xml.isEndElement() && m_xml.name() == m_xmlIDHeader) {
            break;
        } else if (m_xml.isCharacters() && !field.isNull()) {
            m_header.addValue(QStringRef(&field), m_xml.text().toString().trimmed());
            field = QString();
        }
        m_xml.readNext();
    }
    return dataKey == kNoDataKey || dataKey == m_header.DataKey;
}

template <class Item>
void DBMSys::loadItems(const QString& itemName, const Item& prototype, QList<Item*>& list)
{
    // Copied, because name() refers to reader data that changes with the next readNext().
    const QString listName = m_xml.name().toString();
    m_xml.readNext();
    while (!m_xml.atEnd()) {
        if (m_xml.isEndElement() && m_xml.name() == listName)
            break;
        // The item's own start tag is skipped; the first field tag inside it triggers loadItem(),
        // which reads up to the item's end tag. An item without any field elements therefore adds
        // nothing to the list.
        if (m_xml.isStartElement() && m_xml.name() != itemName)
            loadItem(itemName, prototype, list);
        m_xml.readNext();
    }
}

// Expects the reader on the start tag of the item's first field and leaves it on the item's end
// tag. If the XML breaks off in between, the partly filled item is still appended, so the list
// owns it.
template <class Item>
void DBMSys::loadItem(const QString& itemName, const Item& prototype, QList<Item*>& list)
{
    Item* item = prototype.createClone();
    QString field;
    while (!m_xml.atEnd()) {
        if (m_xml.isStartElement()) {
            field = m_xml.name().toString();
        } else if (m_xml.isEndElement() && m_xml.name() == itemName) {
            break;
        } else if (m_xml.isCharacters() && !field.isNull()) {
            item->addValue(QStringRef(&field), m_xml.text().toString().trimmed());
            // A null name marks that no field is open, so the whitespace between elements is not
            // taken for a value.
            field = QString();
        }
        m_xml.readNext();
    }
    list.append(item);
}

// ---- lookups ----------------------------------------------------------------

uint DBMSys::columnCount(const TabItem* table) const
{
    if (!table)
        return 0;
    const Span span = clamp(table->ColFirst, table->ColCount, m_cols.size());
    return uint(span.end - span.begin);
}

const TabItem* DBMSys::getTabItem(uint table) const
{
    return at(m_tabs, table);
}

const TabItem* DBMSys::getTabItem(const QString& code) const
{
    for (const TabItem* t : m_tabs) {
        if (t->Code.compare(code, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

const ColItem* DBMSys::getColItem(uint position) const
{
    return at(m_cols, position);
}

const ColItem* DBMSys::getColItem(uint table, uint column) const
{
    return getColItem(getTabItem(table), column);
}

const ColItem* DBMSys::getColItem(const TabItem* table, uint column) const
{
    // Without this check a column number past the table's end would reach the columns of another
    // table. With ColFirst 20, column 3 is position 23; the sum is done in 64 bits so that it
    // can't wrap.
    if (!table || column >= table->ColCount)
        return nullptr;
    return at(m_cols, qint64(table->ColFirst) + column);
}

const ColItem* DBMSys::getColItem(uint table, const QString& code) const
{
    return getColItem(getTabItem(table), code);
}

const ColItem* DBMSys::getColItem(const TabItem* table, const QString& code) const
{
    if (!table)
        return nullptr;
    const Span span = clamp(table->ColFirst, table->ColCount, m_cols.size());
    for (qint64 i = span.begin; i < span.end; ++i) {
        const ColItem* c = m_cols.at(int(i));
        if (c->Code.compare(code, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

const EnumItem* DBMSys::getEnumItem(uint position) const
{
    return at(m_enums, position);
}

const RelItem* DBMSys::getRelItem(uint position) const
{
    return at(m_rels, position);
}

const InxItem* DBMSys::getInxItem(uint position) const
{
    return at(m_inxs, position);
}

const InxItem* DBMSys::getInxItem(uint table, uint index) const
{
    return getInxItem(getTabItem(table), index);
}

const InxItem* DBMSys::getInxItem(const TabItem* table, uint index) const
{
    if (!table || index >= table->InxCount)
        return nullptr;
    return at(m_inxs, qint64(table->InxFirst) + index);
}

const KeyItem* DBMSys::getKeyItem(uint position) const
{
    return at(m_keys, position);
}

const KeyItem* DBMSys::getKeyItem(uint table, uint index, uint key) const
{
    return getKeyItem(getTabItem(table), index, key);
}

const KeyItem* DBMSys::getKeyItem(const TabItem* table, uint index, uint key) const
{
    const InxItem* inx = getInxItem(table, index);
    // Two steps: with InxFirst 4 and KeyFirst 9 in the index found, index 1 is position 5 in
    // m_inxs and its key 2 is position 11 in m_keys.
    if (!inx || key >= inx->KeyCount)
        return nullptr;
    return at(m_keys, qint64(inx->KeyFirst) + key);
}

// Returns a position in the whole index list, not the number within the table, so it fits
// getInxItem(position) but not getInxItem(table, index). The result is -1 for an unknown table or
// one without a primary index.
int DBMSys::getPrimaryInxNr(uint table) const
{
    const TabItem* t = getTabItem(table);
    if (!t)
        return -1;
    const Span span = clamp(t->InxFirst, t->InxCount, m_inxs.size());
    for (qint64 i = span.begin; i < span.end; ++i) {
        if (m_inxs.at(int(i))->Primary)
            return int(i);
    }
    return -1;
}

const InxItem* DBMSys::getPrimaryInxItem(uint table) const
{
    const int pos = getPrimaryInxNr(table);
    return pos < 0 ? nullptr : at(m_inxs, pos);
}

const ColItem* DBMSys::getColID(uint table) const
{
    return getColID(getTabItem(table));
}

const ColItem* DBMSys::getColID(const TabItem* table) const
{
    if (!table)
        return nullptr;
    const Span span = clamp(table->ColFirst, table->ColCount, m_cols.size());
    for (qint64 i = span.begin; i < span.end; ++i) {
        const ColItem* c = m_cols.at(int(i));
        // flagNotIdentity overrules flagIdentity when a column has both; the first column left is
        // taken.
        if ((c->Flag & DBMEnum::flagIdentity) && !(c->Flag & DBMEnum::flagNotIdentity))
            return c;
    }
    return nullptr;
}

const EnumItem* DBMSys::findEnumItem(const ColItem* column, const QString& value) const
{
    // A negative EnumFirst must be turned away here, since clamp() would move it to 0: -1 with
    // count 3 would yield positions 0 and 1, entries that are not the column's own.
    if (!column || !(column->Flag & DBMEnum::flagEnum) || value.isEmpty() || column->EnumFirst < 0)
        return nullptr;
    bool ok = false;
    const qint64 number = column->Type == DBMEnum::dtNumber ? value.toLongLong(&ok, 10) : 0;
    const Span span = clamp(column->EnumFirst, column->EnumCount, m_enums.size());
    for (qint64 i = span.begin; i < span.end; ++i) {
        const EnumItem* e = m_enums.at(int(i));
        // Character values must match exactly, including case. Numbers are compared as integers,
        // so "007" finds the entry 7, and text that is no decimal integer is looked up as 0.
        // Columns of other types find nothing.
        if (column->Type == DBMEnum::dtChar) {
            if (e->Value.toString() == value)
                return e;
        } else if (column->Type == DBMEnum::dtNumber) {
            if (e->Value.toLongLong() == (ok ? number : 0))
                return e;
        }
    }
    return nullptr;
}

const EnumItem* DBMSys::findEnumItem(uint table, uint column, const QString& value) const
{
    return findEnumItem(getColItem(table, column), value);
}

const QString& DBMSys::getEnumLabel(const ColItem* column, const QString& value) const
{
    const EnumItem* e = findEnumItem(column, value);
    // Both branches are const lvalues, so the reference is bound to stored text and not to a
    // temporary. A label stays valid as long as the model.
    return e ? e->Label : emptyText();
}

const QString& DBMSys::getEnumLabel(uint table, uint column, const QString& value) const
{
    return getEnumLabel(getColItem(table, column), value);
}

const QString& DBMSys::getEnumShortLabel(const ColItem* column, const QString& value) const
{
    const EnumItem* e = findEnumItem(column, value);
    return e ? e->ShortLabel : emptyText();
}

const QString& DBMSys::getEnumShortLabel(uint table, uint column, const QString& value) const
{
    return getEnumShortLabel(getColItem(table, column), value);
}
