/*
 * Turns a definition file into objects held by a PLC in one streaming pass: readXml() pulls
 * tokens, startElement() and endElement() pick a handler by tag name, and the handlers build the
 * objects. Four pointers carry the context between tags: the outer structure, the nested
 * structure, the enumeration value and the unit now open. Units and enumeration values go to the
 * PLC at their start tag, a structure only at its end tag, when its content is complete. Unit ids
 * are looked up while a structure is read, so a unit must be known to the PLC before a structure
 * names it.
 */
#include "PLCDefFileReader.h"

#include "EventLoopPacer.h"
#include "Helpers.h"
#include "PLC.h"
#include "PLCEnumItem.h"
#include "PLCMenu.h"
#include "PLCParamStateList.h"
#include "PLCStrHistory.h"
#include "PLCStrTG_GRAPH2D.h"
#include "PLCStructure.h"
#include "PLCStructureItem.h"
#include "PLCUnitItem.h"

#include <QLocale>

#include <log4qt/logger.h>

namespace {

// Element names.
const QLatin1String kKelmaris("KELMARIS");
const QLatin1String kStructure("STRUCTURE");
const QLatin1String kItem("ITEM");
const QLatin1String kEnum("ENUM");
const QLatin1String kUnit("UNIT");
const QLatin1String kMenu("MENU");
const QLatin1String kTitle("TITLE");
const QLatin1String kHelp("HELP");
const QLatin1String kTitleAxisX("TITLE_AXIS_X");
const QLatin1String kTitleAxisY("TITLE_AXIS_Y");
const QLatin1String kLanguage("LANGUAGE");

// Attribute names.
const QLatin1String kDevice("device");
const QLatin1String kVersion("version");
const QLatin1String kFileName("fileName");
const QLatin1String kName("name");
const QLatin1String kType("type");
const QLatin1String kLocation("location");
const QLatin1String kAddress("address");
const QLatin1String kSize("size");
const QLatin1String kUnitId("unitId");
const QLatin1String kPrecision("precision");
const QLatin1String kVis("vis");
const QLatin1String kAut("aut");
const QLatin1String kContent("content");
const QLatin1String kUnitXId("unitXId");
const QLatin1String kUnitYId("unitYId");
const QLatin1String kBit("bit");
const QLatin1String kArrSize("arrSize");
const QLatin1String kArrRows("arrRows");
const QLatin1String kArrCols("arrCols");
const QLatin1String kStrSize("strSize");
const QLatin1String kValue("value");
const QLatin1String kId("id");
const QLatin1String kCode("code");

QString missing(QLatin1String attribute)
{
    return QStringLiteral("The attribute \"%1\" is missing.").arg(attribute);
}

QString wrongValue(QLatin1String attribute)
{
    return QStringLiteral("The attribute \"%1\" has a wrong value.").arg(attribute);
}

// Text that is no decimal number gives 0, and so does an absent attribute. Callers that must tell
// absent from 0 ask hasAttribute() first.
int toInt(const QStringRef& text)
{
    return text.toInt(nullptr, 10);
}

// A minus sign makes the conversion fail: "-1" gives 0 here, where toInt() gives -1.
uint toUInt(const QStringRef& text)
{
    return text.toUInt(nullptr, 10);
}

} // namespace

// Reads the text elements (TITLE, HELP, TITLE_AXIS_X, TITLE_AXIS_Y) into the
// text tables of the items, exactly as PLCItem::readText does, but derives the
// language key from each distinct "lang" text only once: building a QLocale
// and its BCP 47 name for every element is the dearest step of a large file.
// The tables are filled through this scratch item with PLCItem's assignment,
// which copies the four tables (they are implicitly shared) and the owner.
class PLCDefFileTextReader : public PLCItem
{
public:
    PLCDefFileTextReader()
        : PLCItem(nullptr, nullptr)
    {
    }

    // Expects the reader on a start tag and leaves it on the matching end tag. A child element
    // inside the text raises an error on the reader.
    void read(QXmlStreamReader& reader, PLCItem* target)
    {
        // Taken before readElementText(), which moves the reader on and so drops the attributes of
        // the start tag.
        const QXmlStreamAttributes attributes = reader.attributes();
        const QLatin1String lang("lang");
        if (!attributes.hasAttribute(lang)) {
            reader.raiseError(QStringLiteral("The attribute \"lang\" is missing."));
            return;
        }
        const QString code = attributes.value(lang).toString();
        auto key = m_keys.constFind(code);
        if (key == m_keys.constEnd())
            key = m_keys.insert(code, languageKey(QLocale(code)));

        const QString text = reader.readElementText();
        // The reader is on the end tag by now, which bears the same name as the start tag.
        const QStringRef name = reader.name();
        QHash<QString, QString>* table = nullptr;
        if (name == kTitle)
            table = &m_titles;
        else if (name == kHelp)
            table = &m_helps;
        else if (name == kTitleAxisX)
            table = &m_titlesAxisX;
        else if (name == kTitleAxisY)
            table = &m_titlesAxisY;
        if (!table)
            return;

        // The base reference selects PLCItem's assignment. The assignment operator of this class
        // would hide it and accepts no plain PLCItem.
        PLCItem& scratch = *this;
        // Copying the target first keeps the texts it already has in other languages and clears
        // out those of the previous target. `table` points at a member of this object, so it stays
        // valid across the assignment.
        scratch = *target;
        table->insert(*key, text);
        *target = scratch;
    }

private:
    QHash<QString, QString> m_keys; // "lang" text -> language key
};

PLCDefFileReader::PLCDefFileReader(PLC* plc)
    : m_plc(plc)
    , m_texts(std::make_unique<PLCDefFileTextReader>())
{
    Q_ASSERT(plc);
}

// Defaulted here and not in the header, because unique_ptr needs the complete PLCDefFileTextReader
// to delete it.
PLCDefFileReader::~PLCDefFileReader() = default;

bool PLCDefFileReader::read(const QByteArray& data, const QString& fileName)
{
    // The decoded bytes are not examined here; data that does not give well-formed XML shows up as
    // a parser error in readXml().
    return readXml(decrypt(data), fileName);
}

bool PLCDefFileReader::readXml(const QByteArray& xml, const QString& fileName)
{
    m_fileName = fileName;
    // A failed pass can leave m_enum and m_unit pointing at items that the caller has since
    // cleared from the PLC, so a reader used again must start without them.
    m_top = nullptr;
    m_nested = nullptr;
    m_enum = nullptr;
    m_unit = nullptr;
    m_reader.clear();
    m_reader.addData(xml);

    // atEnd() also turns true after raiseError(), which is how an error in a handler stops the
    // loop.
    while (!m_reader.atEnd()) {
        m_reader.readNext();
        if (m_reader.isStartElement())
            startElement();
        // A text element or the menu has been read through its end tag by
        // now; that end tag is seen here and needs nothing.
        if (m_reader.isEndElement())
            endElement();
        // No handler is under way here, but a structure may be open that the PLC does not know
        // yet.
        if (m_pacer)
            m_pacer->step();
    }

    // A document that breaks off early counts as an error too. On success every structure has
    // therefore met its end tag, and m_top and m_nested are null.
    if (!m_reader.hasError())
        return true;

    // Structures still open belong to nobody yet.
    delete m_nested;
    m_nested = nullptr;
    // Deleting the outer structure would not reach the nested one, which joins it only at its own
    // end tag.
    delete m_top;
    m_top = nullptr;

    m_errorString = m_reader.errorString();
    m_errorLine = m_reader.lineNumber();
    m_errorColumn = m_reader.columnNumber();
    // One pass, so that a "%2" inside the message (a name from the file) stays.
    const QString entry = QStringLiteral("Error in the definition file.\n\n%1\nLine: %2, Column: %3")
                              .arg(m_errorString, QString::number(m_errorLine), QString::number(m_errorColumn));
    m_plc->logger()->error(entry);
    return false;
}

void PLCDefFileReader::raise(const QString& message)
{
    // Raising does not leave the handler: code after the call still runs unless the handler
    // returns, and a later call replaces the message.
    m_reader.raiseError(message);
}

PLCStructure* PLCDefFileReader::openStructure() const
{
    // While a nested structure is open, items, enumeration values and texts belong to it; after
    // its end tag they go to the outer one again. Null means that no structure is open.
    return m_nested ? m_nested : m_top;
}

bool PLCDefFileReader::readBounded(const QXmlStreamAttributes& attributes, QLatin1String name, int max,
                                   int& out)
{
    // An absent attribute is no error and leaves `out` at the caller's default. With a `max` of
    // 65536, "65536" passes while "65537" and "-1" are refused.
    if (!attributes.hasAttribute(name))
        return true;
    const int value = toInt(attributes.value(name));
    if (value < 0 || value > max) {
        raise(wrongValue(name));
        return false;
    }
    out = value;
    return true;
}

void PLCDefFileReader::startElement()
{
    // The name refers to the reader's own buffer, so it must not be used after a handler such as
    // readText() has moved the reader on.
    const QStringRef name = m_reader.name();
    if (name == kStructure)
        readStructure();
    else if (name == kItem)
        readItem();
    else if (name == kEnum)
        readEnum();
    else if (name == kTitle || name == kHelp || name == kTitleAxisX || name == kTitleAxisY)
        readText();
    else if (name == kUnit)
        readUnit();
    else if (name == kLanguage)
        readLanguage();
    else if (name == kMenu)
        readMenu();
    else if (name == kKelmaris)
        readRoot();
    // Any other element is passed over; its children are still read.
}

void PLCDefFileReader::endElement()
{
    // Items and languages are complete at their start tag and need nothing here. For a unit only
    // the pointer is dropped, since the PLC has the object; left set, it would catch the texts of
    // later structures.
    const QStringRef name = m_reader.name();
    if (name == kStructure)
        endStructure();
    else if (name == kEnum)
        endEnum();
    else if (name == kUnit)
        m_unit = nullptr;
}

void PLCDefFileReader::readRoot()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();

    // All four checks run; the last message raised is the one reported.
    if (!attributes.hasAttribute(kDevice))
        raise(QStringLiteral("The attribute \"device\" is missing."));

    const QString device = attributes.value(kDevice).toString();
    // A PLC without a device type takes the one from the file, and keeps it even when a check
    // below fails. Otherwise the two must match exactly.
    if (m_plc->deviceType().isEmpty())
        m_plc->setDeviceType(device);
    else if (device != m_plc->deviceType())
        raise(QStringLiteral("The definition file is not valid for this device type."));

    if (!attributes.hasAttribute(kVersion) || toInt(attributes.value(kVersion)) != 1)
        raise(QStringLiteral("Unknown version of definition file."));

    if (!attributes.hasAttribute(kFileName) || attributes.value(kFileName) != m_fileName)
        raise(QStringLiteral("The definition file was renamed."));
}

void PLCDefFileReader::readStructure()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    // All checks that return early come before the structure is created, so none of them has
    // anything to delete.
    for (QLatin1String required : {kName, kType, kLocation, kAddress, kSize}) {
        if (!attributes.hasAttribute(required)) {
            raise(missing(required));
            return;
        }
    }
    if (m_nested) {
        // Structures nest one level deep only.
        raise(QStringLiteral("The structure \"%1\" is nested too deeply.")
                  .arg(attributes.value(kName).toString()));
        return;
    }
    const int address = toInt(attributes.value(kAddress));
    if (address < 0) {
        raise(wrongValue(kAddress));
        return;
    }
    int size = 0;
    if (!readBounded(attributes, kSize, MaxStructureSize, size))
        return;

    // A type that is no key gives a plain structure. Enums::SymbTypes cannot
    // hold -1, so such a structure is built as the kind without a class.
    const int typeKey = Enums::keyToValue("SymbTypes", attributes.value(kType).toString());
    const auto type = typeKey < 0 ? Enums::TSysState : static_cast<Enums::SymbTypes>(typeKey);
    // The new structure is put in m_top or m_nested before anything below can raise an error, so
    // the failure path of readXml() finds and deletes it.
    PLCStructure* structure = PLCStructure::create(type, m_plc);
    if (!m_top)
        m_top = structure;
    else
        m_nested = structure;

    structure->m_name = attributes.value(kName).toString();
    structure->m_location = attributes.value(kLocation).toString();
    structure->m_address = address;
    structure->m_size = size;

    if (attributes.hasAttribute(kUnitId)) {
        const uint id = toUInt(attributes.value(kUnitId));
        if (PLCUnitItem* unit = m_plc->unit(id))
            structure->m_unit = unit;
        else
            raise(QStringLiteral("Undefined unit id \"%1\".").arg(id));
    }
    // Text outside the range of an unsigned short gives 0: "70000" is stored as 0, not cut down to
    // its low bits.
    if (attributes.hasAttribute(kPrecision))
        structure->m_precision = attributes.value(kPrecision).toUShort(nullptr, 10);
    if (attributes.hasAttribute(kVis)) {
        structure->m_dfVisibility = static_cast<Enums::Visibility>(
            Enums::keyToValue("Visibility", attributes.value(kVis).toString()));
    }
    if (attributes.hasAttribute(kAut)) {
        structure->m_dfAuthorization = static_cast<Enums::Authorizations>(
            Enums::keyToValue("Authorizations", attributes.value(kAut).toString()));
    }
    if (attributes.hasAttribute(kContent)) {
        // A text that is no content key gives the structure no role.
        const int content = Enums::keyToValue("ContentTypes", attributes.value(kContent).toString());
        if (content >= 0) {
            // Needs m_name, which was set above: the PLC records the role by the structure's name.
            structure->m_contentType = static_cast<Enums::ContentTypes>(content);
            m_plc->setStructureNameByContent(structure->m_contentType, structure->m_name);
        }
    }

    if (type == Enums::TG_GRAPH2D) {
        auto* graph = qobject_cast<PLCStrTG_GRAPH2D*>(structure);
        // Both axes are checked even if the first id is undefined, and also if the cast gave no
        // graph to store them in.
        for (QLatin1String attribute : {kUnitXId, kUnitYId}) {
            if (!attributes.hasAttribute(attribute))
                continue;
            const uint id = toUInt(attributes.value(attribute));
            PLCUnitItem* unit = m_plc->unit(id);
            if (!unit) {
                raise(QStringLiteral("Undefined unit id \"%1\".").arg(id));
                continue;
            }
            if (graph) {
                if (attribute == kUnitXId)
                    graph->m_unitAxisX = unit;
                else
                    graph->m_unitAxisY = unit;
            }
        }
    }
}

void PLCDefFileReader::readItem()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (QLatin1String required : {kName, kType, kAddress, kSize}) {
        if (!attributes.hasAttribute(required)) {
            raise(missing(required));
            return;
        }
    }
    PLCStructure* structure = openStructure();
    if (!structure) {
        raise(QStringLiteral("The element \"ITEM\" stands outside of a structure."));
        return;
    }

    // The file gives item addresses on the same scale as structure addresses, and the item keeps
    // the distance: a structure at 100 and an item at 104 give offset 4.
    const int address = toInt(attributes.value(kAddress));
    if (address < 0) {
        raise(wrongValue(kAddress));
        return;
    }
    int size = 0;
    int arrSize = 0;
    int arrRows = 0;
    int arrCols = 0;
    int strSize = 0;
    // Evaluation stops at the first bad attribute, so its message is the one reported. Rows and
    // columns may go up to 65536 * 8 = 524288, the other values up to 65536. Absent attributes
    // stay 0.
    if (!readBounded(attributes, kSize, MaxItemSize, size)
        || !readBounded(attributes, kArrSize, MaxItemSize, arrSize)
        || !readBounded(attributes, kArrRows, MaxItemSize * 8, arrRows)
        || !readBounded(attributes, kArrCols, MaxItemSize * 8, arrCols)
        || !readBounded(attributes, kStrSize, MaxItemSize, strSize))
        return;

    auto* item = new PLCStructureItem;
    // Item names are stored in upper case, unlike structure names, which stay as written.
    item->m_name = attributes.value(kName).toString().toUpper();
    item->m_type = Enums::keyToValue("DataTypes", attributes.value(kType).toString());
    // Both addresses are non-negative ints, so the difference cannot overflow.
    item->m_offset = address - structure->address();
    item->m_size = size;
    item->m_arrSize = arrSize;
    item->m_arrRows = arrRows;
    item->m_arrCols = arrCols;
    item->m_strSize = strSize;
    if (attributes.hasAttribute(kBit))
        item->m_bit = toInt(attributes.value(kBit));
    if (attributes.hasAttribute(kPrecision))
        item->m_precision = toInt(attributes.value(kPrecision));
    // Kept as a number and not looked up, so an id without a unit raises no error here, unlike in
    // readStructure().
    if (attributes.hasAttribute(kUnitId))
        item->m_unitId = toInt(attributes.value(kUnitId));

    // A refused item still belongs to this method. The PLC is told of the item only after the
    // structure took it, so it never holds a deleted one.
    if (!structure->addItem(item)) {
        delete item;
        raise(QStringLiteral("A wrong item definition."));
        return;
    }
    m_plc->addStructureItem(item);
}

void PLCDefFileReader::readEnum()
{
    if (!openStructure()) {
        raise(QStringLiteral("The element \"ENUM\" stands outside of a structure."));
        return;
    }
    // The PLC gets the item at once, so nothing has to be deleted when the value turns out to be
    // missing. Setting m_enum directs the texts that follow to this item.
    auto* item = new PLCEnumItem(m_plc);
    m_enum = item;
    m_plc->addEnumItem(item);

    const QXmlStreamAttributes attributes = m_reader.attributes();
    if (!attributes.hasAttribute(kValue))
        raise(QStringLiteral("The attribute \"value\" is missing."));
    else
        item->m_value = toUInt(attributes.value(kValue));
}

void PLCDefFileReader::endEnum()
{
    // The structure receives the value only now, after its texts have been read. Clearing m_enum
    // sends later texts to the structure again.
    PLCStructure* structure = openStructure();
    if (m_enum && structure)
        structure->addEnumItem(m_enum);
    m_enum = nullptr;
}

void PLCDefFileReader::readUnit()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    if (!attributes.hasAttribute(kId)) {
        raise(QStringLiteral("The attribute \"id\" is missing."));
        return;
    }
    auto* unit = new PLCUnitItem(m_plc);
    // Set before addUnit(), because the PLC is asked for units by this id.
    unit->m_id = toUInt(attributes.value(kId));
    m_unit = unit;
    m_plc->addUnit(unit);
}

void PLCDefFileReader::readText()
{
    // The innermost element wins. An enumeration value always stands inside a structure, so asking
    // for the structure first would give it the texts of its values.
    PLCItem* target = nullptr;
    if (m_unit)
        target = m_unit;
    else if (m_enum)
        target = m_enum;
    else
        target = openStructure();
    if (!target) {
        raise(QStringLiteral("The element \"%1\" stands outside of a structure.")
                  .arg(m_reader.name().toString()));
        return;
    }
    m_texts->read(m_reader, target);
}

void PLCDefFileReader::readLanguage()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    const QString code = attributes.value(kCode).toString();
    const QString name = attributes.value(kName).toString();
    // An absent attribute reads as empty text, so this test covers missing and empty alike.
    if (code.isEmpty() || name.isEmpty()) {
        raise(QStringLiteral("A wrong language definition."));
        return;
    }
    // The code is brought to its BCP 47 form, so that "de_DE" is registered as "de".
    m_plc->addLanguage(QLocale(code).bcp47Name(), name);
}

void PLCDefFileReader::readMenu()
{
    auto* menu = new PLCMenu(m_plc);
    // The PLC has the menu before it is filled, so a menu cut short by an error is not left with
    // this reader.
    m_plc->setMenu(menu);
    menu->read(m_reader, m_pacer);
}

void PLCDefFileReader::endStructure()
{
    // Both levels share one tag name; an open nested structure means that this end tag is its own.
    // The pointer is cleared before the hand-over, so a refused structure is deleted here and not
    // again in readXml().
    if (m_nested) {
        PLCStructure* nested = m_nested;
        m_nested = nullptr;
        if (!m_top || !m_top->addStructure(nested)) {
            delete nested;
            raise(QStringLiteral("A wrong parameter structure definition."));
        }
        return;
    }
    if (!m_top)
        return;

    PLCStructure* structure = m_top;
    m_top = nullptr;

    // The history structure becomes the PLC's template for decoding records and does not enter the
    // parameter list.
    if (structure->type() == Enums::T_HISTORY) {
        auto* history = qobject_cast<PLCStrHistory*>(structure);
        if (history) {
            // A second template replaces (and deletes) the first.
            m_plc->setHistoryTemplate(history);
        } else {
            delete structure;
        }
        return;
    }

    PLCParamStateList* list = m_plc->paramStateList();
    if (!list || !list->add(structure)) {
        delete structure;
        raise(QStringLiteral("A wrong parameter definition."));
        return;
    }
    // Reached only by structures the list has accepted; nested structures and the history template
    // get no priority from this reader.
    structure->setUpdatePriority(PLCStructure::Low);
}
